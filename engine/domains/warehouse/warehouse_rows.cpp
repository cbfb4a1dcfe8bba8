// Row mappers of warehouses and zones, and the JSON form of a warehouse's
// address.
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/json_decode.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/warehouse/rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::warehouse {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// These names go into the error details of the row mappers below, to tell which kind of record
// held a bad value.
constexpr std::string_view kWarehouse = "warehouse";
constexpr std::string_view kZone = "warehouse_zone";

}  // namespace

// SQLite keeps the last rowid per connection, so call this on the connection that ran the INSERT
// and before it inserts anything else. A connection that has not inserted yet reports 0, which
// passes the range check.
Result<std::int32_t, SqliteAccessError> last_insert_key(storage::Connection& connection) {
  const std::int64_t id = sqlite3_last_insert_rowid(connection.handle());
  // Rowids have 64 bits and keys here 32. 2147483647 is returned as it is, while 2147483648
  // becomes an error instead of being cast to a different, negative key.
  if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(0, id));
  return static_cast<std::int32_t>(id);
}

// Writes the members in a fixed order and keeps absent optional ones as null, so the object has
// the same seven keys whatever the address holds. The keys must match those in
// read_warehouse_address_json.
std::string write_warehouse_address_json(const WarehouseAddress& a) {
  std::string out = "{";
  auto member = [&out](std::string_view key, const std::string* value) {
    // Only the opening brace is in the buffer before the first member, so a size of 1 means no
    // comma is due.
    if (out.size() > 1) out += ',';
    json::write_json_string(out, key);
    out += ':';
    if (value) json::write_json_string(out, *value);
    else out += "null";
  };
  // Returns a pointer to the string inside the caller's optional. The parameter has to stay a
  // reference, since a copy would be gone before member reads through the pointer.
  auto optional = [](const std::optional<std::string>& v) { return v ? &*v : nullptr; };
  member("street1", &a.street1);
  member("street2", optional(a.street2));
  member("city", &a.city);
  member("state", &a.state);
  member("postal_code", &a.postal_code);
  member("country", &a.country);
  member("phone", optional(a.phone));
  out += '}';
  return out;
}

Result<WarehouseAddress, SqliteAccessError> read_warehouse_address_json(std::string_view text) {
  using json::Decoder;
  using json::JsonError;
  using json::Presence;
  using json::Value;
  WarehouseAddress a;
  auto decoded = json::decode_text(text, [&](const Decoder& dec, const Value& v) {
    // The returned closure outlives this call, but it refers to a field of the address and to the
    // decoder, and both live until decode_struct has returned.
    auto required = [&dec](std::string& into) {
      return [&dec, &into](const Value& x) -> Status<JsonError> {
        KR_ASSIGN(into, dec.string(x));
        return Unit{};
      };
    };
    // Decodes into a local string first, so a value of the wrong type leaves the optional empty.
    auto optional = [&dec](std::optional<std::string>& into) {
      return [&dec, &into](const Value& x) -> Status<JsonError> {
        KR_ASSIGN(std::string s, dec.string(x));
        into = std::move(s);
        return Unit{};
      };
    };
    const json::RecordShape shape{"struct WarehouseAddress"};
    return json::decode_struct(dec, v, shape,
                               {{"street1", Presence::Required, required(a.street1)},
                                {"street2", Presence::Optional, optional(a.street2)},
                                {"city", Presence::Required, required(a.city)},
                                {"state", Presence::Required, required(a.state)},
                                {"postal_code", Presence::Required, required(a.postal_code)},
                                {"country", Presence::Required, required(a.country)},
                                {"phone", Presence::Optional, optional(a.phone)}});
  });
  // Fields may already be filled when decoding fails, but the half-read address is dropped and
  // only the error leaves. This function receives the text without its row, so the column index is
  // a fixed 0 and the column is named in the message instead.
  if (!decoded.ok()) {
    return Err(SqliteAccessError::value_conversion(
        0, storage::SqlValueType::Text,
        storage::json_row_parse_message(text, kWarehouse, "address_json", decoded.error().message())));
  }
  return a;
}

// Columns are fetched by name, so a query must return these names but may order them freely. The
// first column that fails ends the mapping with its error, and no partly filled warehouse is
// returned.
Result<Warehouse, SqliteAccessError> read_warehouse_row(const Statement& row) {
  Warehouse w;
  KR_ASSIGN(w.id, storage::i32_column(row, "id"));
  KR_ASSIGN(w.code, text_column(row, "code"));
  KR_ASSIGN(w.name, text_column(row, "name"));
  KR_ASSIGN(std::string type, text_column(row, "warehouse_type"));
  // An unknown type is an error that carries the stored text; it is not replaced by a default
  // type.
  auto parsed = parse_warehouse_type(type);
  if (!parsed) {
    return Err(storage::no_matching_variant(kWarehouseTypeTypePath, "warehouse", "warehouse_type", type));
  }
  w.warehouse_type = *parsed;
  KR_ASSIGN(std::string address, text_column(row, "address_json"));
  KR_ASSIGN(w.address, read_warehouse_address_json(address));
  KR_ASSIGN(w.timezone, optional_text_column(row, "timezone"));
  KR_ASSIGN(w.is_active, storage::flag_column(row, "is_active", storage::Flag::kOneI64));
  KR_ASSIGN(w.created_at, storage::instant_of(row, kWarehouse, "created_at"));
  KR_ASSIGN(w.updated_at, storage::instant_of(row, kWarehouse, "updated_at"));
  return w;
}

// Follows the same pattern as read_warehouse_row: lookup by name, stopping at the first failure.
// The zone keeps only the id of its warehouse, and no updated_at is read.
Result<WarehouseZone, SqliteAccessError> read_warehouse_zone_row(const Statement& row) {
  WarehouseZone z;
  KR_ASSIGN(z.id, storage::i32_column(row, "id"));
  KR_ASSIGN(z.warehouse_id, storage::i32_column(row, "warehouse_id"));
  KR_ASSIGN(z.code, text_column(row, "code"));
  KR_ASSIGN(z.name, text_column(row, "name"));
  KR_ASSIGN(z.description, optional_text_column(row, "description"));
  KR_ASSIGN(z.is_active, storage::flag_column(row, "is_active", storage::Flag::kOneI64));
  KR_ASSIGN(z.created_at, storage::instant_of(row, kZone, "created_at"));
  return z;
}

}  // namespace kestrune::warehouse
