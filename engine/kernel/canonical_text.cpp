// The kernel's canonical text writer.
#include "engine/kernel/canonical_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::kernel {

namespace {

// Objects up to this many members are ordered in a buffer on the stack.
constexpr std::size_t kStackMembers = 32;

// A key written as its own bytes between quotes, none of which sorts below
// the closing quote. For keys that all are so, the order of their bytes is
// the order of their rendered texts, and nothing needs rendering to sort.
bool rendered_as_is(std::string_view key) {
  for (const char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= '"' || c == '\\') return false;
  }
  return true;
}

template <typename T>
void append_integer(std::string& out, T n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void write_members_in_rendered_order(std::string& out, const json::Member* const* members, std::size_t count) {
  std::vector<std::pair<std::string, const json::Value*>> rendered;
  rendered.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::string key;
    json::write_canonical_json_string(key, members[k]->key);
    rendered.emplace_back(std::move(key), &members[k]->value);
  }
  std::sort(rendered.begin(), rendered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bool first = true;
  for (const auto& [key, member_value] : rendered) {
    if (!first) out += ',';
    first = false;
    out += key;
    out += ':';
    write_canonical_json_text(out, *member_value);
  }
}

}  // namespace

void write_canonical_json_text(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: out += "null"; return;
    case json::Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case json::Value::Kind::U64: append_integer(out, value.as_u64()); return;
    case json::Value::Kind::I64: append_integer(out, value.as_i64()); return;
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
      const json::Object& object = value.as_object();
      const json::Member* stack_order[kStackMembers];
      std::vector<const json::Member*> heap_order;
      const json::Member** order = stack_order;
      if (object.size() > kStackMembers) {
        heap_order.resize(object.size());
        order = heap_order.data();
      }
      const std::size_t count = json::sorted_unique_members(object, json::byte_key_less, order);
      out += '{';
      if (std::all_of(order, order + count, [](const json::Member* m) { return rendered_as_is(m->key); })) {
        for (std::size_t k = 0; k < count; ++k) {
          if (k > 0) out += ',';
          out += '"';
          out += order[k]->key;
          out += "\":";
          write_canonical_json_text(out, order[k]->value);
        }
      } else {
        write_members_in_rendered_order(out, order, count);
      }
      out += '}';
      return;
    }
  }
}

std::string canonical_json_text(const json::Value& value) {
  std::string out;
  out.reserve(1024);
  write_canonical_json_text(out, value);
  return out;
}

std::string sha256_hex(std::string_view text) { return crypto::sha256_hex(text); }

}  // namespace kestrune::kernel
