// The kernel's canonical text writer.
#include "engine/kernel/canonical_text.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::kernel {

void write_canonical_json_text(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: out += "null"; return;
    case json::Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case json::Value::Kind::U64: out += std::to_string(value.as_u64()); return;
    case json::Value::Kind::I64: out += std::to_string(value.as_i64()); return;
    case json::Value::Kind::F64:
      if (!std::isfinite(value.as_f64())) out += "null";
      else json::append_ecmascript_number(out, value.as_f64());
      return;
    case json::Value::Kind::String: json::write_canonical_json_string(out, value.as_string()); return;
    case json::Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const json::Value& item : value.as_array()) {
        if (!first) out += ',';
        first = false;
        write_canonical_json_text(out, item);
      }
      out += ']';
      return;
    }
    case json::Value::Kind::Object: {
      // Last occurrence of each key wins, then order by rendered key text.
      std::vector<const json::Member*> members;
      json::sorted_unique_members(value.as_object(), json::byte_key_less, members);
      std::vector<std::pair<std::string, const json::Value*>> rendered;
      rendered.reserve(members.size());
      for (const json::Member* m : members) {
        std::string key;
        json::write_canonical_json_string(key, m->key);
        rendered.emplace_back(std::move(key), &m->value);
      }
      std::sort(rendered.begin(), rendered.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [key, member_value] : rendered) {
        if (!first) out += ',';
        first = false;
        out += key;
        out += ':';
        write_canonical_json_text(out, *member_value);
      }
      out += '}';
      return;
    }
  }
}

std::string canonical_json_text(const json::Value& value) {
  std::string out;
  write_canonical_json_text(out, value);
  return out;
}

std::string sha256_hex(std::string_view text) { return crypto::sha256_hex(text); }

}  // namespace kestrune::kernel
