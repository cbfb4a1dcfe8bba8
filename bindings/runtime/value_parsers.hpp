// The shared parsers that give argument texts their meaning (JSON documents,
// and the identifier, decimal, date, instant and currency parsers), and the
// JSON writer for results. A parser returns false with ValueError set; the
// label names the argument as users read it ("metadata", "kernel command").
#pragma once

#include <string>
#include <string_view>

#include "engine/core/json.hpp"

namespace kestrune::py {

// One JSON value; ValueError "Invalid <label> JSON: <reason at line L column C>".
bool parse_json_arg(std::string_view text, std::string_view label, json::Value& out);

// Compact text with object members in ascending key order.
std::string serialize_json_text_value(const json::Value& value);

}  // namespace kestrune::py
