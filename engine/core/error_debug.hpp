// Internal helper of the error types: builds their diagnostic (debug) texts in
// one shape, `Name`, `Name { field: value, ... }` or `Name(inner)`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::error_debug {

class Record {
 public:
  explicit Record(std::string_view name) : out_(name) {}
  // A text field, quoted and escaped.
  Record& text(std::string_view field, std::string_view value);
  // A field already rendered (UUIDs, numbers, nested debug texts).
  Record& raw(std::string_view field, std::string_view value);
  Record& num(std::string_view field, std::int64_t value);
  Record& unum(std::string_view field, std::uint64_t value);
  std::string str() const { return fields_ ? out_ + " }" : out_; }

 private:
  void open(std::string_view field);
  std::string out_;
  bool fields_ = false;
};

// `Name(inner)`.
inline std::string tuple(std::string_view name, std::string_view inner) {
  std::string out(name);
  out += '(';
  out += inner;
  out += ')';
  return out;
}

}  // namespace kestrune::error_debug
