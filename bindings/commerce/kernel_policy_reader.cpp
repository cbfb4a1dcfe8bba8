// The kernel policy reader (see kernel_policy_reader.hpp), on the engine's
// typed JSON decoding so that its faults read and point like every other
// record reader's.
#include "bindings/commerce/kernel_policy_reader.hpp"

#include <map>

#include "engine/core/json_decode.hpp"

namespace kestrune::py {

Result<KernelPolicyText, std::string> read_kernel_policy(std::string_view text) {
  KernelPolicyText policy;
  auto status = json::decode_text(text, [&](const json::Decoder& dec, const json::Value& doc) {
    const json::RecordShape shape{"struct KernelPolicy"};
    return json::decode_struct(
        dec, doc, shape,
        {
            json::Field{"version", json::Presence::Required,
                        [&](const json::Value& v) -> Status<json::JsonError> {
                          auto s = dec.string(v);
                          if (!s.ok()) return Err(std::move(s).error());
                          policy.version = std::move(s).value();
                          return Unit{};
                        }},
            json::Field{"commands", json::Presence::Defaulted,
                        [&](const json::Value& v) -> Status<json::JsonError> {
                          std::map<std::string, json::Value> rules;
                          auto s = dec.map(v, [&](const std::string& key, const json::Value& rule)
                                                  -> Status<json::JsonError> {
                            rules[key] = rule;
                            return Unit{};
                          });
                          if (!s.ok()) return s;
                          policy.commands.assign(rules.begin(), rules.end());
                          return Unit{};
                        }},
            json::Field{"trusted_authority_keys", json::Presence::Defaulted,
                        [&](const json::Value& v) -> Status<json::JsonError> {
                          std::map<std::string, std::string> keys;
                          auto s = dec.map(v, [&](const std::string& key, const json::Value& value)
                                                  -> Status<json::JsonError> {
                            auto k = dec.string(value);
                            if (!k.ok()) return Err(std::move(k).error());
                            keys[key] = std::move(k).value();
                            return Unit{};
                          });
                          if (!s.ok()) return s;
                          policy.trusted_authority_keys.assign(keys.begin(), keys.end());
                          return Unit{};
                        }},
        });
  });
  if (!status.ok()) return Err(status.error().message());
  return policy;
}

}  // namespace kestrune::py
