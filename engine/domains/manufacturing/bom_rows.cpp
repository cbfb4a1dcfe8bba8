/*
 * Moves BOMs and their components between SQLite rows and the model types. A BOM is read in
 * stages: its row is fetched as plain texts, its components are loaded by BOM id, and then the
 * texts are parsed into the result. Writes put the BOM row in before its components, and an update
 * merges the changes with the stored row. The functions work on the caller's connection and open
 * no transaction, so the caller decides what commits together.
 */
#include "engine/domains/manufacturing/bom_rows.hpp"

#include <utility>

#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"

namespace kestrune::manufacturing::bom_rows {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

constexpr std::string_view kBom = "bom";
constexpr std::string_view kComponent = "bom_component";

Result<std::optional<Uuid>, CommerceError> optional_uuid_field(const std::optional<std::string>& text,
                                                               std::string_view field) {
  // Null and empty text both mean no id. Other text must parse, so a malformed id is an error and
  // is not taken for a missing one.
  if (!text || text->empty()) return std::optional<Uuid>{};
  KR_ASSIGN(Uuid id, storage::parse_uuid_field(*text, kBom, field));
  return std::optional<Uuid>(id);
}

// Same rule as optional_uuid_field, but failing with the storage error type, which
// map_component_row needs as a row mapper.
Result<std::optional<Uuid>, SqliteAccessError> optional_uuid_sql(const std::optional<std::string>& text,
                                                                 std::string_view record, std::string_view column) {
  if (!text || text->empty()) return std::optional<Uuid>{};
  KR_ASSIGN(Uuid id, storage::parse_uuid_sql(*text, record, column));
  return std::optional<Uuid>(id);
}

}  // namespace

// Columns are read by position, so kComponentColumns must list them in this order, from id at 0 to
// updated_at at 10. The first column that fails to read or parse ends the mapping.
Result<BomComponent, SqliteAccessError> map_component_row(const Statement& row) {
  BomComponent c;
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id, kComponent, "id"));
  KR_ASSIGN(std::string bom_id, row.get_text(1));
  KR_ASSIGN(c.bom_id, storage::parse_uuid_sql(bom_id, kComponent, "bom_id"));
  KR_ASSIGN(std::optional<std::string> product, row.get_optional_text(2));
  KR_ASSIGN(c.component_product_id, optional_uuid_sql(product, kComponent, "component_product_id"));
  KR_ASSIGN(c.component_sku, row.get_optional_text(3));
  KR_ASSIGN(c.name, row.get_text(4));
  // The quantity is stored as decimal text, which spares it the rounding of binary floating point.
  KR_ASSIGN(std::string quantity, row.get_text(5));
  KR_ASSIGN(c.quantity, storage::parse_decimal_sql(quantity, kComponent, "quantity"));
  KR_ASSIGN(c.unit_of_measure, row.get_text(6));
  KR_ASSIGN(c.position, row.get_optional_text(7));
  KR_ASSIGN(c.notes, row.get_optional_text(8));
  KR_ASSIGN(std::string created_at, row.get_text(9));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created_at, kComponent, "created_at"));
  KR_ASSIGN(std::string updated_at, row.get_text(10));
  KR_ASSIGN(c.updated_at, storage::parse_datetime_sql(updated_at, kComponent, "updated_at"));
  return c;
}

namespace {

// Only an absent unit becomes "each"; an empty string that was given is kept.
std::string unit_or_each(const std::optional<std::string>& unit) { return unit ? *unit : std::string("each"); }

}  // namespace

CommerceError db_error(SqliteAccessError error) {
  // An error boxed by carry comes out unchanged, so the NotFound of write_bom_update is still
  // NotFound for the caller. Other storage errors become a database error with their rendered
  // text.
  if (const CommerceError* carried = error.boxed_error()) return *carried;
  return CommerceError::database(error.render());
}

// Wraps a domain error so that it can pass through functions that return storage errors; db_error
// unwraps it.
SqliteAccessError carry(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

Result<storage::PooledConnection, CommerceError> take_connection(const storage::DbPool& pool) {
  return storage::pooled(pool);
}

// Copies the columns without judging them: a null is accepted here, and bom_from_texts decides
// what it means. The bound 11 must agree with the size of BomTexts and the columns selected.
Result<BomTexts, SqliteAccessError> read_bom_texts(const Statement& row) {
  BomTexts texts;
  for (int i = 0; i < 11; ++i) {
    KR_ASSIGN(texts[static_cast<std::size_t>(i)], row.get_optional_text(i));
  }
  return texts;
}

Result<Bom, CommerceError> bom_from_texts(const BomTexts& t, std::vector<BomComponent> components) {
  // A null column reads as empty text. For the number, name and revision that is the final value,
  // while a null status becomes "" and is refused, since it matches none of the three words.
  auto text = [&](std::size_t i) -> std::string { return t[i] ? *t[i] : std::string(); };
  Bom b;
  KR_ASSIGN(b.id, storage::parse_uuid_field(text(0), kBom, "id"));
  b.components = std::move(components);
  b.bom_number = text(1);
  KR_ASSIGN(b.product_id, storage::parse_uuid_field(text(2), kBom, "product_id"));
  b.name = text(3);
  b.description = t[4];
  b.revision = text(5);
  auto status = parse_bom_status(text(6));
  if (!status.ok())
    return Err(CommerceError::database("Invalid bom.status '" + text(6) + "': " + std::move(status).error()));
  b.status = status.value();
  KR_ASSIGN(b.created_by, optional_uuid_field(t[7], "created_by"));
  KR_ASSIGN(b.updated_by, optional_uuid_field(t[8], "updated_by"));
  KR_ASSIGN(b.created_at, storage::parse_datetime_field(text(9), kBom, "created_at"));
  KR_ASSIGN(b.updated_at, storage::parse_datetime_field(text(10), kBom, "updated_at"));
  return b;
}

Result<std::vector<BomComponent>, CommerceError> read_components(Connection& connection, const Uuid& bom_id) {
  // Positions compare as text, so "10" comes before "2", and SQLite puts rows with a null position
  // first.
  auto rows = storage::select_rows<BomComponent>(
      connection,
      "SELECT " + std::string(kComponentColumns) +
          " FROM manufacturing_bom_components WHERE bom_id = ? ORDER BY position, created_at",
      {storage::SqlParam(bom_id.to_string())}, map_component_row);
  if (!rows.ok()) return Err(db_error(std::move(rows).error()));
  return std::move(rows).value();
}

Result<std::optional<Bom>, CommerceError> read_bom(Connection& connection, const Uuid& id) {
  // The lambda lets the statement go out of scope before the component query starts, and gathers
  // its storage errors for one conversion below.
  auto texts = [&]() -> Result<std::optional<BomTexts>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection.prepare_cached("SELECT " + std::string(kBomColumns) +
                                                     " FROM manufacturing_boms WHERE id = ?"));
    s.bind_text(1, id.to_string());
    return storage::first_row<BomTexts>(s, read_bom_texts);
  }();
  if (!texts.ok()) return Err(db_error(std::move(texts).error()));
  if (!texts.value()) return std::optional<Bom>{};
  const BomTexts& t = *texts.value();
  // The id is needed before the full parse, to look up the components. A component that fails to
  // load is therefore reported ahead of, say, a bad status in the BOM row.
  KR_ASSIGN(Uuid bom_id, storage::parse_uuid_field(t[0] ? *t[0] : std::string(), kBom, "id"));
  KR_ASSIGN(std::vector<BomComponent> components, read_components(connection, bom_id));
  KR_ASSIGN(Bom bom, bom_from_texts(t, std::move(components)));
  return std::optional<Bom>(std::move(bom));
}

// Returns the component built from the same values that are bound, without reading the row back.
// The time comes from the caller, so components created with a BOM carry its exact timestamps.
Result<BomComponent, SqliteAccessError> insert_component(Connection& connection, const Uuid& bom_id,
                                                         const CreateBomComponent& input, const Instant& now) {
  BomComponent c;
  c.id = Uuid::new_v4();
  c.bom_id = bom_id;
  c.component_product_id = input.component_product_id;
  c.component_sku = input.component_sku;
  c.name = input.name;
  c.quantity = input.quantity;
  c.unit_of_measure = unit_or_each(input.unit_of_measure);
  c.position = input.position;
  c.notes = input.notes;
  c.created_at = now;
  c.updated_at = now;
  const std::string at = now.to_rfc3339();
  KR_TRY(storage::run_statement(
      connection,
      "INSERT INTO manufacturing_bom_components (id, bom_id, component_product_id, component_sku, name, quantity, "
      "unit_of_measure, position, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {storage::SqlParam(c.id.to_string()), storage::SqlParam(bom_id.to_string()),
       storage::optional_uuid_param(c.component_product_id), storage::optional_text_param(c.component_sku),
       storage::SqlParam(c.name), storage::SqlParam(c.quantity.to_string()), storage::SqlParam(c.unit_of_measure),
       storage::optional_text_param(c.position), storage::optional_text_param(c.notes), storage::SqlParam(at),
       storage::SqlParam(at)}));
  return c;
}

Result<Bom, SqliteAccessError> insert_bom(Connection& connection, const CreateBom& input) {
  Bom b;
  b.id = Uuid::new_v4();
  b.bom_number = generate_bom_number();
  const Instant now = Instant::now();
  b.product_id = input.product_id;
  b.name = input.name;
  b.description = input.description;
  b.revision = input.revision ? *input.revision : std::string("A");
  b.status = BomStatus::Draft;
  b.created_by = input.created_by;
  b.created_at = now;
  b.updated_at = now;
  const std::string at = now.to_rfc3339();
  // The BOM row goes in first because component rows refer to it by foreign key. The literal
  // 'draft' must agree with b.status above, and updated_by is left out because a new BOM has no
  // editor yet.
  KR_TRY(storage::run_statement(
      connection,
      "INSERT INTO manufacturing_boms (id, bom_number, product_id, name, description, revision, status, created_by, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?)",
      {storage::SqlParam(b.id.to_string()), storage::SqlParam(b.bom_number),
       storage::SqlParam(b.product_id.to_string()), storage::SqlParam(b.name),
       storage::optional_text_param(b.description), storage::SqlParam(b.revision),
       storage::optional_uuid_param(b.created_by), storage::SqlParam(at), storage::SqlParam(at)}));
  if (input.components)
    for (const CreateBomComponent& component : *input.components) {
      // The first failing component ends the call. Rows already inserted are undone only if the
      // caller rolls back its transaction.
      KR_ASSIGN(BomComponent c, insert_component(connection, b.id, component, now));
      b.components.push_back(std::move(c));
    }
  return b;
}

// Reads the stored fields, merges the changes and writes the whole set back. Both steps must run
// in one write transaction, or a change made between them would be overwritten with old values.
Status<SqliteAccessError> write_bom_update(Connection& connection, const Uuid& id, const UpdateBom& changes) {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> revision;
  std::optional<std::string> status_text;
  {
    KR_ASSIGN(Statement s, connection.prepare_cached(
                               "SELECT name, description, revision, status FROM manufacturing_boms WHERE id = ?"));
    s.bind_text(1, id.to_string());
    auto read = [&]() -> Status<SqliteAccessError> {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(carry(CommerceError::not_found()));
      KR_ASSIGN(name, s.get_optional_text(0));
      KR_ASSIGN(description, s.get_optional_text(1));
      KR_ASSIGN(revision, s.get_optional_text(2));
      KR_ASSIGN(status_text, s.get_optional_text(3));
      return Unit{};
    };
    // The result is held until the statement has been reset, so the reset happens on failure too.
    // The read stops at its first row and would otherwise still be open during the UPDATE.
    auto done = read();
    s.reset();
    KR_TRY(std::move(done));
  }
  const std::string stored_status = status_text.value_or("");
  auto status = parse_bom_status(stored_status);
  // The stored status is checked even when the changes bring a new one, so a row whose status
  // cannot be read is refused and left as it was.
  if (!status.ok())
    return Err(carry(
        CommerceError::database("Invalid bom.status '" + stored_status + "': " + std::move(status).error())));
  const BomStatus new_status = changes.status.value_or(status.value());
  // Giving only revision "B" for a stored "Frame", "A", active writes "Frame", "B", active, clears
  // updated_by and renews updated_at. An absent description keeps the stored one, so this path can
  // empty a description but not set it back to null.
  return storage::run_statement(
      connection,
      "UPDATE manufacturing_boms SET name = ?, description = ?, revision = ?, status = ?, updated_by = ?, "
      "updated_at = ? WHERE id = ?",
      {storage::SqlParam(changes.name ? *changes.name : name.value_or("")),
       storage::optional_text_param(changes.description ? changes.description : description),
       storage::SqlParam(changes.revision ? *changes.revision : revision.value_or("")),
       storage::SqlParam(std::string(bom_status_text(new_status))), storage::optional_uuid_param(changes.updated_by),
       storage::SqlParam(Instant::now().to_rfc3339()), storage::SqlParam(id.to_string())});
}

}  // namespace kestrune::manufacturing::bom_rows
