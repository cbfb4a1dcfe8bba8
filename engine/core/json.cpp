// The JSON reader: one pass over the text, building the value tree.
//
// The texts and positions of its faults are the ones users of the engine see
// ("expected value at line 1 column 1"). Two ways of pointing are used, as a
// streaming reader would: a fault found on looking at the next byte points
// at that byte (its column counted from 1), a fault found after consuming
// bytes points just past the last one consumed (the number of bytes read on
// that line). At the end of the text both point just past the last byte.
#include "engine/core/json.hpp"

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

namespace kestrune::json {

namespace {

constexpr const char kEofList[] = "EOF while parsing a list";
constexpr const char kEofObject[] = "EOF while parsing an object";
constexpr const char kEofString[] = "EOF while parsing a string";
constexpr const char kEofValue[] = "EOF while parsing a value";
constexpr const char kExpectedColon[] = "expected `:`";
constexpr const char kExpectedListCommaOrEnd[] = "expected `,` or `]`";
constexpr const char kExpectedObjectCommaOrEnd[] = "expected `,` or `}`";
constexpr const char kExpectedIdent[] = "expected ident";
constexpr const char kExpectedValue[] = "expected value";
constexpr const char kInvalidEscape[] = "invalid escape";
constexpr const char kInvalidNumber[] = "invalid number";
constexpr const char kNumberOutOfRange[] = "number out of range";
constexpr const char kInvalidUnicode[] = "invalid unicode code point";
constexpr const char kControlCharacter[] = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char kKeyMustBeString[] = "key must be a string";
constexpr const char kLoneLeadingSurrogate[] = "lone leading surrogate in hex escape";
constexpr const char kTrailingComma[] = "trailing comma";
constexpr const char kTrailingCharacters[] = "trailing characters";
constexpr const char kUnexpectedEndOfHexEscape[] = "unexpected end of hex escape";
constexpr const char kRecursionLimit[] = "recursion limit exceeded";

// Exponents are accumulated up to this size; anything larger already means
// an infinite or zero double.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Well-formed UTF-8 of Unicode scalar values (no surrogates, no overlongs).
bool valid_utf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) { ++i; continue; }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return false;
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// The scratch lists of the readers on one thread: one per nesting level,
// reused by every container opened at that level. They outlive a read, so
// reading many small documents (stored events, receipts) does not build and
// tear down the whole set each time nor regrow the lists from empty.
struct ReaderScratch {
  Array arrays[kMaxNestingDepth];
  Object objects[kMaxNestingDepth];
};

// A list that grew beyond this is given back after the read, so that one
// large document does not hold its memory for the life of the thread.
constexpr std::size_t kKeptScratchEntries = 64;

ReaderScratch& reader_scratch() {
  thread_local ReaderScratch scratch;
  return scratch;
}

class Reader {
 public:
  explicit Reader(std::string_view text)
      : s_(text.data()), n_(text.size()), scratch_arrays_(reader_scratch().arrays),
        scratch_objects_(reader_scratch().objects) {}
  // Leaves the levels it used empty (a failed read stops half-way).
  ~Reader() {
    for (int d = 0; d < levels_used_; ++d) {
      release(scratch_arrays_[d]);
      release(scratch_objects_[d]);
    }
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool value(Value& out, int depth);
  void skip_blanks() {
    while (i_ < n_) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else {
        break;
      }
    }
  }
  bool at_end() const { return i_ >= n_; }
  // The fault of a non-blank byte after the value.
  JsonError trailing_error() const { return JsonError(kTrailingCharacters, position_of(peek_index())); }
  JsonError take_error() { return std::move(error_); }

 private:
  // Where the reader stands: valid while no line break lies between the
  // start of the current line and i_, which holds outside of faults.
  Position here() const {
    return {line_, static_cast<std::uint32_t>(i_ - line_start_)};
  }
  std::size_t peek_index() const { return i_ < n_ ? i_ + 1 : n_; }
  // Position of a byte offset, counted afresh (faults may stand anywhere,
  // even just after a line break inside a string).
  Position position_of(std::size_t index) const {
    std::uint32_t line = 1;
    std::size_t start = 0;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        start = k + 1;
      }
    }
    return {line, static_cast<std::uint32_t>(index - start)};
  }
  bool fail_at(std::size_t index, const char* description) {
    error_ = JsonError(description, position_of(index));
    return false;
  }
  // A fault found by looking at the next byte, which stays unread.
  bool fail_peek(const char* description) { return fail_at(peek_index(), description); }
  // A fault found after consuming bytes up to i_.
  bool fail_here(const char* description) { return fail_at(i_, description); }

  bool ident(const char* rest);
  bool number(Value& out);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool hex4(std::uint32_t& out);
  bool array(Value& out, int depth);
  bool object(Value& out, int depth);

  const char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  JsonError error_;
  // The thread's scratch lists, and how many levels this read opened.
  Array* scratch_arrays_;
  Object* scratch_objects_;
  int levels_used_ = 0;

  template <typename List>
  static void release(List& list) {
    if (list.capacity() > kKeptScratchEntries) List().swap(list);
    else list.clear();
  }
  void use_level(int depth) {
    if (depth >= levels_used_) levels_used_ = depth + 1;
  }
};

bool Reader::value(Value& out, int depth) {
  skip_blanks();
  if (i_ >= n_) return fail_peek(kEofValue);
  Position start = here();
  char c = s_[i_];
  switch (c) {
    case 'n':
      ++i_;
      if (!ident("ull")) return false;
      out = Value();
      break;
    case 't':
      ++i_;
      if (!ident("rue")) return false;
      out = Value(true);
      break;
    case 'f':
      ++i_;
      if (!ident("alse")) return false;
      out = Value(false);
      break;
    case '"': {
      ++i_;
      std::string text;
      if (!string(text)) return false;
      out = Value(std::move(text));
      break;
    }
    case '[':
      if (!array(out, depth)) return false;
      break;
    case '{':
      if (!object(out, depth)) return false;
      break;
    default:
      if (c == '-' || is_digit(c)) {
        if (!number(out)) return false;
        break;
      }
      return fail_peek(kExpectedValue);
  }
  out.set_span(start, here());
  return true;
}

bool Reader::ident(const char* rest) {
  for (const char* p = rest; *p != '\0'; ++p) {
    if (i_ >= n_) return fail_here(kEofValue);
    if (s_[i_++] != *p) return fail_here(kExpectedIdent);
  }
  return true;
}

bool Reader::number(Value& out) {
  const std::size_t begin = i_;
  const bool negative = s_[i_] == '-';
  if (negative) ++i_;
  if (i_ >= n_) return fail_here(kEofValue);
  const char first = s_[i_++];
  std::uint64_t significand = 0;
  bool integer_overflow = false;
  bool nonzero = false;
  int integer_digits = 0;      // digits before the point, 0 for a lone "0"
  int leading_fraction_zeros = 0;
  if (first == '0') {
    if (i_ < n_ && is_digit(s_[i_])) return fail_peek(kInvalidNumber);
  } else if (is_digit(first)) {
    nonzero = true;
    significand = static_cast<std::uint64_t>(first - '0');
    integer_digits = 1;
    while (i_ < n_ && is_digit(s_[i_])) {
      auto digit = static_cast<std::uint64_t>(s_[i_] - '0');
      if (!integer_overflow &&
          significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        integer_overflow = true;
      }
      if (!integer_overflow) significand = significand * 10 + digit;
      ++integer_digits;
      ++i_;
    }
  } else {
    return fail_here(kInvalidNumber);
  }

  bool is_float = integer_overflow;
  if (i_ < n_ && s_[i_] == '.') {
    is_float = true;
    ++i_;
    const std::size_t digits = i_;
    bool seen_nonzero = false;
    while (i_ < n_ && is_digit(s_[i_])) {
      if (s_[i_] != '0') seen_nonzero = true;
      if (!seen_nonzero) ++leading_fraction_zeros;
      ++i_;
    }
    if (i_ == digits) return fail_peek(i_ < n_ ? kInvalidNumber : kEofValue);
    nonzero = nonzero || seen_nonzero;
  }
  std::int64_t exponent = 0;
  if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    bool negative_exponent = false;
    if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) {
      negative_exponent = s_[i_] == '-';
      ++i_;
    }
    if (i_ >= n_) return fail_here(kEofValue);
    if (!is_digit(s_[i_])) {
      ++i_;
      return fail_here(kInvalidNumber);
    }
    while (i_ < n_ && is_digit(s_[i_])) {
      exponent = exponent * 10 + (s_[i_] - '0');
      ++i_;
      if (exponent > std::numeric_limits<std::int32_t>::max()) {
        // No double reaches this far: a non-zero number growing without
        // bound is refused at once, anything else is zero.
        if (nonzero && !negative_exponent) return fail_here(kNumberOutOfRange);
        while (i_ < n_ && is_digit(s_[i_])) ++i_;
        exponent = kExponentCap;
        break;
      }
    }
    if (negative_exponent) exponent = -exponent;
  }

  if (!is_float) {
    if (!negative) {
      out = Value::from_u64(significand);
      return true;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (significand != 0 && significand <= kMinMagnitude) {
      out = Value::from_i64(significand == kMinMagnitude
                                ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(significand));
      return true;
    }
    // "-0" and integers below the signed range are doubles.
  }

  double d = 0.0;
  auto res = std::from_chars(s_ + begin, s_ + i_, d);
  if (res.ec == std::errc::result_out_of_range) {
    // Decimal order of magnitude decides between overflow and underflow.
    std::int64_t magnitude =
        (integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1)) + exponent;
    if (magnitude > 0) return fail_here(kNumberOutOfRange);
    d = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s_ + i_) {
    return fail_here(kInvalidNumber);
  }
  out = Value::from_f64(d);
  return true;
}

bool Reader::hex4(std::uint32_t& out) {
  if (n_ - i_ < 4) {
    i_ = n_;
    return fail_here(kEofString);
  }
  std::uint32_t v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(s_[i_ + k]);
    if (h < 0) ok = false;
    v = (v << 4) | static_cast<std::uint32_t>(h < 0 ? 0 : h);
  }
  i_ += 4;
  if (!ok) return fail_here(kInvalidEscape);
  out = v;
  return true;
}

bool Reader::escape(std::string& out) {
  if (i_ >= n_) return fail_here(kEofString);
  char c = s_[i_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail_here(kInvalidEscape);
  }
  std::uint32_t first = 0;
  if (!hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail_here(kLoneLeadingSurrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  // A leading surrogate must be followed by the escape of a trailing one.
  if (i_ >= n_) return fail_here(kEofString);
  if (s_[i_++] != '\\') return fail_here(kUnexpectedEndOfHexEscape);
  if (i_ >= n_) return fail_here(kEofString);
  if (s_[i_++] != 'u') return fail_here(kUnexpectedEndOfHexEscape);
  std::uint32_t second = 0;
  if (!hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail_here(kLoneLeadingSurrogate);
  append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return true;
}

bool Reader::string(std::string& out) {
  std::size_t run = i_;
  bool non_ascii = false;
  for (;;) {
    while (i_ < n_) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c >= 0x80) non_ascii = true;
      ++i_;
    }
    if (i_ >= n_) return fail_here(kEofString);
    char c = s_[i_];
    if (c == '"') {
      out.append(s_ + run, i_ - run);
      ++i_;
      if (non_ascii && !valid_utf8(reinterpret_cast<const unsigned char*>(out.data()), out.size()))
        return fail_here(kInvalidUnicode);
      return true;
    }
    if (c == '\\') {
      out.append(s_ + run, i_ - run);
      ++i_;
      if (!escape(out)) return false;
      run = i_;
      continue;
    }
    ++i_;
    return fail_here(kControlCharacter);
  }
}

bool Reader::array(Value& out, int depth) {
  if (depth >= kMaxNestingDepth) return fail_peek(kRecursionLimit);
  ++i_;
  // Elements gather on a per-depth scratch list, so the value's own vector
  // is allocated once at its final size.
  use_level(depth);
  Array& items = scratch_arrays_[depth];
  items.clear();
  bool first = true;
  for (;;) {
    skip_blanks();
    if (i_ >= n_) return fail_peek(kEofList);
    char c = s_[i_];
    if (c == ']') {
      ++i_;
      break;
    }
    if (!first) {
      if (c != ',') return fail_peek(kExpectedListCommaOrEnd);
      ++i_;
      skip_blanks();
      if (i_ >= n_) return fail_peek(kEofValue);
      if (s_[i_] == ']') return fail_peek(kTrailingComma);
    }
    first = false;
    items.emplace_back();
    if (!value(items.back(), depth + 1)) return false;
  }
  out = Value(Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
  items.clear();
  return true;
}

bool Reader::object(Value& out, int depth) {
  if (depth >= kMaxNestingDepth) return fail_peek(kRecursionLimit);
  ++i_;
  use_level(depth);
  Object& members = scratch_objects_[depth];
  members.clear();
  bool first = true;
  for (;;) {
    skip_blanks();
    if (i_ >= n_) return fail_peek(kEofObject);
    char c = s_[i_];
    if (c == '}') {
      ++i_;
      break;
    }
    if (!first) {
      if (c != ',') return fail_peek(kExpectedObjectCommaOrEnd);
      ++i_;
      skip_blanks();
      if (i_ >= n_) return fail_peek(kEofValue);
      c = s_[i_];
      if (c == '}') return fail_peek(kTrailingComma);
    }
    first = false;
    if (c != '"') return fail_peek(kKeyMustBeString);
    ++i_;
    Member& m = members.emplace_back();
    if (!string(m.key)) return false;
    skip_blanks();
    m.key_end = here();
    if (i_ >= n_) return fail_peek(kEofObject);
    if (s_[i_] != ':') return fail_peek(kExpectedColon);
    ++i_;
    if (!value(m.value, depth + 1)) return false;
  }
  out = Value(Object(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())));
  members.clear();
  return true;
}

}  // namespace

std::string JsonError::message() const {
  if (!position.known()) return description;
  std::string out = description;
  out += " at line ";
  out += std::to_string(position.line);
  out += " column ";
  out += std::to_string(position.column);
  return out;
}

Value Value::from_u64(std::uint64_t n) {
  Value v;
  v.v_ = n;
  return v;
}

Value Value::from_i64(std::int64_t n) {
  if (n >= 0) return from_u64(static_cast<std::uint64_t>(n));
  Value v;
  v.v_ = n;
  return v;
}

Value Value::from_f64(double d) {
  Value v;
  v.v_ = d;
  return v;
}

double Value::to_f64() const {
  switch (kind()) {
    case Kind::U64: return static_cast<double>(as_u64());
    case Kind::I64: return static_cast<double>(as_i64());
    case Kind::F64: return as_f64();
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& members = as_object();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::push_back(Value v) {
  Array& items = as_array();
  items.push_back(std::move(v));
  return items.back();
}

Value& Value::add(std::string key, Value v) {
  Object& members = as_object();
  members.push_back(Member{std::move(key), std::move(v), {}});
  return members.back().value;
}

Value& Value::set(std::string_view key, Value v) {
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return *existing;
  }
  return add(std::string(key), std::move(v));
}

bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

Result<LeadingValue, JsonError> parse_leading(std::string_view text) {
  Reader reader(text);
  LeadingValue out;
  if (!reader.value(out.value, 0)) return Err(reader.take_error());
  reader.skip_blanks();
  if (!reader.at_end()) {
    out.has_trailing = true;
    out.trailing = reader.trailing_error();
  }
  return out;
}

Result<Value, JsonError> parse(std::string_view text) {
  auto leading = parse_leading(text);
  if (!leading.ok()) return Err(std::move(leading).error());
  if (leading->has_trailing) return Err(std::move(leading->trailing));
  return std::move(leading->value);
}

}  // namespace kestrune::json
