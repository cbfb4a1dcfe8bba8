// JSON column decoders and the CartAddress writer.
#include "engine/storage/row_parse_json.hpp"

#include <functional>
#include <initializer_list>

#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"

namespace kestrune::storage {

namespace {

using json::Decoder;
using json::JsonError;
using json::Value;

// The first 50 bytes of the value, backed off to a character boundary.
std::string_view excerpt(std::string_view value) {
  // Past this check the value has at least 51 bytes, so reading value[50] below stays in bounds.
  if (value.size() <= kJsonExcerptBytes) return value;
  // The cut is the index of the first byte left out. While that byte is a UTF-8 continuation byte
  // (10xxxxxx) the cut moves back, so no character is split. With a two-byte character at indexes
  // 49 and 50, value[50] is a continuation byte, the cut drops to 49, and the excerpt keeps 49
  // bytes.
  std::size_t cut = kJsonExcerptBytes;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return value.substr(0, cut);
}

// Index 0 and Text are fixed, so the real column can be learned only from the message text.
SqliteAccessError failure(std::string_view value, std::string_view entity, std::string_view column,
                          const JsonError& error) {
  return SqliteAccessError::value_conversion(
      0, SqlValueType::Text, json_row_parse_message(value, entity, column, error.message()));
}

// The test for a held value comes first, so empty() is not called on an empty optional. A text of
// blanks is not absent and goes on to the JSON reader.
bool absent(const std::optional<std::string>& value) { return !value || value->empty(); }

// The position of a key here is its index in both tables of CartAddress::serialize, so a field
// added, dropped or moved must change in all three.
constexpr std::string_view kCartAddressKeys[] = {
    "first_name", "last_name", "company", "line1", "line2", "city",
    "state",      "postal_code", "country", "phone", "email"};

}  // namespace

// The dots follow the excerpt even when nothing was cut: value "{" in column "meta" of entity
// "cart" gives "Invalid JSON for cart.meta: '{...' - " and then the reason.
std::string json_row_parse_message(std::string_view value, std::string_view entity,
                                   std::string_view column, std::string_view reason) {
  std::string m = "Invalid JSON for ";
  m.append(entity).append(".").append(column).append(": '").append(excerpt(value));
  m.append("...' - ").append(reason);
  return m;
}

// Walks the keys with two parallel tables of pointers, one for optional fields and one for
// required ones. At each index exactly one of the two is non-null, which lets the loop choose by
// testing the required table alone.
std::string CartAddress::serialize() const {
  const std::optional<std::string>* values[] = {nullptr, nullptr, &company, nullptr, &line2, nullptr,
                                                &state,  nullptr, nullptr,  &phone,  &email};
  const std::string* required[] = {&first_name, &last_name, nullptr, &line1, nullptr, &city,
                                   nullptr,     &postal_code, &country, nullptr, nullptr};
  std::string out = "{";
  for (std::size_t i = 0; i < std::size(kCartAddressKeys); ++i) {
    if (i) out += ',';
    json::write_json_string(out, kCartAddressKeys[i]);
    out += ':';
    // A null entry here means values[i] is set, so the next branch may dereference it. That branch
    // tests the optional, not the pointer: an empty but present company is written as "", and only
    // a missing one as null.
    if (required[i]) {
      json::write_json_string(out, *required[i]);
    } else if (*values[i]) {
      json::write_json_string(out, **values[i]);
    } else {
      out += "null";
    }
  }
  out += '}';
  return out;
}

std::string serialize_string_list_json(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    json::write_json_string(out, values[i]);
  }
  out += ']';
  return out;
}

// The UUID texts are put between quotes without the JSON string writer, since hex digits and
// hyphens need no escaping.
std::string serialize_uuid_list_json(const std::vector<Uuid>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    out += values[i].to_string();
    out += '"';
  }
  out += ']';
  return out;
}

// Empty text gets no special treatment here and is handed to the parser; callers whose column may
// be empty use parse_optional_json_column.
Result<Value, SqliteAccessError> parse_json_value_sql(std::string_view value,
                                                      std::string_view entity,
                                                      std::string_view column) {
  auto parsed = json::parse(value);
  if (!parsed.ok()) return Err(failure(value, entity, column, parsed.error()));
  return std::move(parsed).value();
}

// A stored JSON null is not the same as a missing value: the text "null" yields an optional
// holding a JSON null, while SQL NULL and empty text yield an empty optional.
Result<std::optional<Value>, SqliteAccessError> parse_optional_json_column(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  if (absent(value)) return std::optional<Value>();
  KR_ASSIGN(Value v, parse_json_value_sql(*value, entity, column));
  return std::optional<Value>(std::move(v));
}

Result<std::vector<std::string>, SqliteAccessError> parse_string_list_json_sql(
    std::string_view value, std::string_view entity, std::string_view column) {
  std::vector<std::string> out;
  auto decoded = json::decode_text(value, [&](const Decoder& dec, const Value& v) {
    // KR_ASSIGN leaves this lambda on an element that is not a string, and the error travels
    // through sequence and decode_text to the check below. Strings already collected are then
    // dropped with the local vector.
    return dec.sequence(v, [&](const Value& element) -> Status<JsonError> {
      KR_ASSIGN(std::string s, dec.string(element));
      out.push_back(std::move(s));
      return Unit{};
    });
  });
  if (!decoded.ok()) return Err(failure(value, entity, column, decoded.error()));
  return out;
}

// Names no entity or column, unlike the decoders that go through failure().
SqliteAccessError wrap_json_error_as_sql_error(const json::JsonError& error) {
  return SqliteAccessError::boxed(CommerceError::database_error(error.message()));
}

Result<json::Value, std::string> json_document(std::string_view text) {
  auto value = json::parse(text);
  if (!value.ok()) return Err(value.error().message());
  return std::move(value).value();
}

Result<std::vector<json::Value>, std::string> json_array_elements(std::string_view text) {
  std::vector<json::Value> out;
  auto read =
      json::decode_text(text, [&out](const json::Decoder& dec, const json::Value& v) -> Status<json::JsonError> {
        return dec.sequence(v, [&out](const json::Value& item) -> Status<json::JsonError> {
          // Elements are copied out of the parsed document, so the result does not depend on its
          // lifetime. Their kinds are not checked and may be mixed.
          out.push_back(item);
          return Unit{};
        });
      });
  if (!read.ok()) return Err(read.error().message());
  return out;
}

Result<std::vector<Uuid>, json::JsonError> read_uuid_list_json(std::string_view text) {
  std::vector<Uuid> out;
  auto decoded = json::decode_text(text, [&](const Decoder& dec, const Value& v) {
    return dec.sequence(v, [&](const Value& element) -> Status<JsonError> {
      // The kind is checked before as_string() is called. A number or null is reported as a wrong
      // type, while a string that is no UUID gets the UUID parser's own reason.
      if (element.kind() != Value::Kind::String) return Err(dec.invalid_type(element, json::kExpectUuid));
      auto id = Uuid::parse(element.as_string());
      if (!id.ok()) return Err(dec.error_after(element, "UUID parsing failed: " + id.error()));
      out.push_back(id.value());
      return Unit{};
    });
  });
  if (!decoded.ok()) return Err(std::move(decoded).error());
  return out;
}

// Applies the same element rules as read_uuid_list_json but wraps the failure with entity and
// column; a change to what counts as a valid element belongs in both.
Result<std::vector<Uuid>, SqliteAccessError> parse_uuid_list_json_sql(std::string_view value,
                                                                      std::string_view entity,
                                                                      std::string_view column) {
  std::vector<Uuid> out;
  auto decoded = json::decode_text(value, [&](const Decoder& dec, const Value& v) {
    return dec.sequence(v, [&](const Value& element) -> Status<JsonError> {
      if (element.kind() != Value::Kind::String)
        return Err(dec.invalid_type(element, json::kExpectUuid));
      auto id = Uuid::parse(element.as_string());
      if (!id.ok()) return Err(dec.error_after(element, "UUID parsing failed: " + id.error()));
      out.push_back(id.value());
      return Unit{};
    });
  });
  if (!decoded.ok()) return Err(failure(value, entity, column, decoded.error()));
  return out;
}

Result<std::optional<CartAddress>, SqliteAccessError> parse_cart_address_json_sql(
    const std::optional<std::string>& value, std::string_view entity, std::string_view column) {
  if (absent(value)) return std::optional<CartAddress>();
  // Filled field by field while decoding and returned only once the whole decode succeeded, so a
  // half-read address never reaches the caller.
  CartAddress a;
  auto decoded = json::decode_text(*value, [&](const Decoder& dec, const Value& v) {
    // Builds a reader for one field. It holds references to the decoder and to a member of the
    // address, both of which outlive the decode_struct call that uses it.
    auto text = [&dec](std::string& into) {
      return [&dec, &into](const Value& x) -> Status<JsonError> {
        KR_ASSIGN(into, dec.string(x));
        return Unit{};
      };
    };
    auto optional_text = [&dec](std::optional<std::string>& into) {
      return [&dec, &into](const Value& x) -> Status<JsonError> {
        // Decoded into a local first, so the optional is set only when the text was read.
        KR_ASSIGN(std::string s, dec.string(x));
        into = std::move(s);
        return Unit{};
      };
    };
    using json::Presence;
    const json::RecordShape shape{"struct CartAddress"};
    // The names must match those written by serialize, or stored addresses no longer read back.
    // The order matters too, as it assigns the elements of the array form: element 0 is
    // first_name, element 10 is email.
    return json::decode_struct(
        dec, v, shape,
        {{"first_name", Presence::Required, text(a.first_name)},
         {"last_name", Presence::Required, text(a.last_name)},
         {"company", Presence::Optional, optional_text(a.company)},
         {"line1", Presence::Required, text(a.line1)},
         {"line2", Presence::Optional, optional_text(a.line2)},
         {"city", Presence::Required, text(a.city)},
         {"state", Presence::Optional, optional_text(a.state)},
         {"postal_code", Presence::Required, text(a.postal_code)},
         {"country", Presence::Required, text(a.country)},
         {"phone", Presence::Optional, optional_text(a.phone)},
         {"email", Presence::Optional, optional_text(a.email)}});
  });
  if (!decoded.ok()) return Err(failure(*value, entity, column, decoded.error()));
  return std::optional<CartAddress>(std::move(a));
}

}  // namespace kestrune::storage
