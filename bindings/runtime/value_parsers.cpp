// Shared argument parsers (see value_parsers.hpp).
#include "bindings/runtime/value_parsers.hpp"

#include "bindings/runtime/errors.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::py {

bool parse_json_arg(std::string_view text, std::string_view label, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) {
    std::string m = "Invalid ";
    m += label;
    m += " JSON: ";
    m += parsed.error().message();
    raise_value_error(m);
    return false;
  }
  out = std::move(parsed).value();
  return true;
}

std::string serialize_json_text_value(const json::Value& value) {
  return json::to_compact_sorted(value);
}

}  // namespace kestrune::py
