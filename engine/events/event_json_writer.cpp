// The event JSON writer: one pass straight into the caller's buffer, walking
// the kind's field table. Members are written in declaration order after the
// "type" member; a field without a value is written as null, never left out.
#include <charconv>
#include <tuple>

#include "engine/core/json_write.hpp"
#include "engine/events/event_fields.hpp"
#include "engine/events/event_kinds.hpp"

namespace kestrune::events {

namespace {

// Turns a commerce event into one JSON object appended to the caller's string. serialize writes
// the "type" member, then visits the payload with KindWriter, which expands the kind's field table
// into one write_field call per entry. write_field picks the output form at compile time from the
// field's Wire value. Because "type" comes first, each field can start with a comma and no
// first-member case is needed.
constexpr char kHex[] = "0123456789abcdef";

void append_uuid(std::string& out, const Uuid& id) {
  // 32 hex digits, 4 dashes and 2 quotes fill the 38 bytes exactly.
  char buf[38];
  std::size_t n = 0;
  buf[n++] = '"';
  const auto& b = id.bytes();
  for (std::size_t i = 0; i < Uuid::kSize; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) buf[n++] = '-';
    buf[n++] = kHex[b[i] >> 4];
    buf[n++] = kHex[b[i] & 0xF];
  }
  buf[n++] = '"';
  out.append(buf, n);
}

template <typename T>
void append_integer(std::string& out, T value) {
  // The longest 64-bit value takes 20 characters, sign included, so to_chars has room and its
  // error code is not consulted. It writes no terminating NUL; r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// Copies the text without escaping, so it suits only forms that hold no quote, backslash or
// control character. Free text goes through write_json_string instead.
void append_quoted_ascii(std::string& out, std::string_view text) {
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

template <typename Kind, typename Member, Wire W>
void write_field(std::string& out, const Kind& kind, const FieldDef<Kind, Member, W>& field) {
  out.push_back(',');
  out.push_back('"');
  out.append(field.name);
  out.append("\":");
  const Member& v = kind.*(field.member);
  if constexpr (W == Wire::Uuid) {
    append_uuid(out, v);
  } else if constexpr (W == Wire::OptionalUuid) {
    if (v) append_uuid(out, *v); else out.append("null");
  } else if constexpr (W == Wire::Decimal) {
    append_quoted_ascii(out, v.to_string());
  } else if constexpr (W == Wire::Text) {
    json::write_json_string(out, v);
  } else if constexpr (W == Wire::OptionalText) {
    if (v) json::write_json_string(out, *v); else out.append("null");
  } else if constexpr (W == Wire::Timestamp) {
    append_quoted_ascii(out, v.to_rfc3339_z());
  } else if constexpr (W == Wire::Date) {
    append_quoted_ascii(out, v.to_string());
  } else if constexpr (W == Wire::Currency) {
    append_quoted_ascii(out, v.view());
  } else if constexpr (W == Wire::OptionalU8) {
    if (v) append_integer(out, static_cast<unsigned>(*v)); else out.append("null");
  } else if constexpr (W == Wire::I32 || W == Wire::I64 || W == Wire::U32 || W == Wire::U64 || W == Wire::Count) {
    append_integer(out, v);
  } else if constexpr (W == Wire::TextList) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      json::write_json_string(out, v[i]);
    }
    out.push_back(']');
  } else {
    // A Wire value that has no branch above stops the build here.
    static_assert(W == Wire::Enumeration);
    // The enumerator's value is the index into written, so the two must keep the same order.
    append_quoted_ascii(out, EventEnumNames<Member>::written[static_cast<std::size_t>(v)]);
  }
}

struct KindWriter {
  std::string& out;
  template <typename Kind>
  void operator()(const Kind& kind) const {
    // The comma fold runs left to right, which keeps the members in table order.
    std::apply([&](const auto&... field) { (write_field(out, kind, field), ...); }, KindFields<Kind>::fields);
  }
};

}  // namespace

// Appends to out without clearing it, so text already there stays in front of the object.
void CommerceEvent::serialize(std::string& out) const {
  out.append("{\"type\":\"");
  out.append(json_tag());
  out.push_back('"');
  std::visit(KindWriter{out}, payload_);
  out.push_back('}');
}

}  // namespace kestrune::events
