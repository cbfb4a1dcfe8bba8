// The kernel policy reader (see kernel_policy_reader.hpp), on the engine's
// typed JSON decoding so that its faults read and point like every other
// record reader's.
#include "bindings/commerce/kernel_policy_reader.hpp"

#include <map>
#include <set>

#include "engine/core/json_decode.hpp"

namespace kestrune::py {
namespace {

// An array of texts held as a sorted set: order and repeats do not matter.
Status<json::JsonError> read_text_set(const json::Decoder& dec, const json::Value& v,
                                      std::vector<std::string>& out) {
  // The set does both the sorting and the removal of repeats: ["b", "a", "b"] leaves here as "a",
  // "b". An empty array gives an empty list.
  std::set<std::string> texts;
  auto s = dec.sequence(v, [&](const json::Value& item) -> Status<json::JsonError> {
    auto text = dec.string(item);
    if (!text.ok()) return Err(std::move(text).error());
    texts.insert(std::move(text).value());
    return Unit{};
  });
  // A fault in one item returns before `out` is assigned, so the caller's list keeps what it held;
  // a good array replaces that content whole.
  if (!s.ok()) return s;
  out.assign(texts.begin(), texts.end());
  return Unit{};
}

// `out` must already hold its default when the field is built, because an absent member leaves it
// unwritten. The reader keeps references to `dec` and `out`, so the field must not outlive either
// of them.
json::Field flag_field(const json::Decoder& dec, std::string_view name, bool& out) {
  return json::Field{name, json::Presence::Defaulted,
                     [&dec, &out](const json::Value& v) -> Status<json::JsonError> {
                       auto b = dec.boolean(v);
                       if (!b.ok()) return Err(std::move(b).error());
                       out = b.value();
                       return Unit{};
                     }};
}

json::Field text_set_field(const json::Decoder& dec, std::string_view name,
                           std::vector<std::string>& out) {
  return json::Field{name, json::Presence::Defaulted,
                     [&dec, &out](const json::Value& v) { return read_text_set(dec, v, out); }};
}

// One rule, by the shared record rules (object or array form, fields in
// declaration order).
Status<json::JsonError> read_command_rule(const json::Decoder& dec, const json::Value& v,
                                          KernelCommandRule& rule) {
  const json::RecordShape shape{"struct KernelCommandPolicy"};
  // The array form matches values to fields by position, so the order of this list is part of the
  // accepted format: in `[["x"], true]` the `true` sets `requires_approval`. A field put in the
  // middle would shift the meaning of every later position.
  return json::decode_struct(
      dec, v, shape,
      {
          text_set_field(dec, "required_capabilities", rule.required_capabilities),
          flag_field(dec, "requires_approval", rule.requires_approval),
          flag_field(dec, "requires_tenant", rule.requires_tenant),
          flag_field(dec, "requires_store", rule.requires_store),
          text_set_field(dec, "allowed_tenant_ids", rule.allowed_tenant_ids),
          text_set_field(dec, "allowed_store_ids", rule.allowed_store_ids),
          flag_field(dec, "requires_agent_delegation", rule.requires_agent_delegation),
          flag_field(dec, "requires_signed_authority", rule.requires_signed_authority),
      });
}

}  // namespace

// Fills `policy` in place while the text is decoded. On a fault the half-filled policy is dropped
// and the caller gets the error text instead.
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
                          // Collected in a map first, so that the vector filled from it is sorted
                          // by command type with each type once, as KernelPolicyText promises.
                          std::map<std::string, KernelCommandRule> rules;
                          auto s = dec.map(v, [&](const std::string& key, const json::Value& value)
                                                  -> Status<json::JsonError> {
                            // A command type given twice keeps the later rule.
                            KernelCommandRule rule;
                            auto r = read_command_rule(dec, value, rule);
                            // One malformed rule fails the whole policy, even when a later rule
                            // for the same command type would have replaced it.
                            if (!r.ok()) return r;
                            // Assignment replaces the earlier rule whole and merges nothing:
                            // `{"requires_store": false}` followed by `{}` for the same type ends
                            // with `requires_store` true, since `rule` starts from the defaults
                            // each time.
                            rules[key] = std::move(rule);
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
                            // A key id given twice keeps the later text. The text is taken as it
                            // stands; its form as a key is not checked here.
                            keys[key] = std::move(k).value();
                            return Unit{};
                          });
                          if (!s.ok()) return s;
                          policy.trusted_authority_keys.assign(keys.begin(), keys.end());
                          return Unit{};
                        }},
        });
  });
  // Flattens the decoder's error to its message, the text that follows the caller's own prefix in
  // the ValueError.
  if (!status.ok()) return Err(status.error().message());
  return policy;
}

}  // namespace kestrune::py
