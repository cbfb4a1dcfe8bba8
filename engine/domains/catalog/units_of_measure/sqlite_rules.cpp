// Unit conversion rules over SQLite: created under the shared write unit,
// listed whole, deleted by id. Only the pairing of type and product is
// enforced; units, factor and duplicates are stored as given.
#include "engine/core/enum_texts.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/domains/catalog/units_of_measure/sqlite_repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// The row mapper hands this to the storage parsers together with the column name. The refusal of
// an unknown rule_type spells the same text as a literal, so a rename has to change both places.
constexpr std::string_view kRecord = "conversion_rule";

// Columns are found by name through `cols`, so SELECT * works whatever order the table declares
// them in. Ids, factor and both times are stored as text and parsed one by one; the first column
// that fails ends the mapping with its error, and no half-filled rule gets out.
Result<UnitConversionRule, SqliteAccessError> map_unit_conversion_rule_row(const Statement& row, const ColumnIndex& cols) {
  UnitConversionRule r;
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(r.id, storage::parse_uuid_sql(id_text, kRecord, "id"));
  KR_ASSIGN(std::string type_text, text_at(row, cols, "rule_type"));
  // The parser's own reason is dropped. The error built instead names the type path, the record,
  // the column and the stored text, so a bad row can be traced from the message.
  auto type = parse_conversion_rule_type(type_text);
  if (!type) {
    return Err(storage::no_matching_variant(kConversionRuleTypeTypePath, "conversion_rule", "rule_type", type_text));
  }
  r.rule_type = *type;
  // The one column here that may be null: a null gives an empty optional, which is how create_rule
  // stores SYSTEM rules. Text that is present still has to parse as a UUID.
  KR_ASSIGN(std::optional<std::string> product, optional_text_at(row, cols, "product_id"));
  KR_ASSIGN(r.product_id, storage::parse_optional_uuid_sql(product, kRecord, "product_id"));
  KR_ASSIGN(std::string from_text, text_at(row, cols, "from_uom_id"));
  KR_ASSIGN(r.from_uom_id, storage::parse_uuid_sql(from_text, kRecord, "from_uom_id"));
  KR_ASSIGN(std::string to_text, text_at(row, cols, "to_uom_id"));
  KR_ASSIGN(r.to_uom_id, storage::parse_uuid_sql(to_text, kRecord, "to_uom_id"));
  KR_ASSIGN(std::string factor_text, text_at(row, cols, "factor"));
  KR_ASSIGN(r.factor, storage::parse_decimal_sql(factor_text, kRecord, "factor"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(r.created_at, storage::parse_datetime_sql(created_text, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(r.updated_at, storage::parse_datetime_sql(updated_text, kRecord, "updated_at"));
  return r;
}

}  // namespace

// Checks the pairing before a connection is used, then inserts and reads the row back in one write
// unit. The caller gets the rule as parsed from the table, not a copy of the input.
Result<UnitConversionRule, CommerceError> SqliteUnitOfMeasureRepository::create_rule(
    const CreateUnitConversionRule& input) const {
  if (input.rule_type == ConversionRuleType::Sku && !input.product_id)
    return Err(CommerceError::validation_error("SKU conversion rules require a product_id"));
  if (input.rule_type == ConversionRuleType::System && input.product_id)
    return Err(CommerceError::validation_error("SYSTEM conversion rules must not carry a product_id"));
  // Id and time are fixed outside the lambda, so running it again would write the same values. One
  // `now` serves both time columns, so a new rule has created_at equal to updated_at.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<UnitConversionRule, SqliteAccessError> {
    KR_ASSIGN(Statement insert,
              c.prepare_cached("INSERT INTO unit_conversion_rules (id, rule_type, product_id, from_uom_id, to_uom_id, "
                               "factor, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, id).bind_text(2, conversion_rule_type_text(input.rule_type));
    // Parameter 3 is bound on both branches, so the stored value does not depend on what the
    // cached statement held before.
    if (input.product_id) insert.bind_text(3, input.product_id->to_string());
    else insert.bind_null(3);
    insert.bind_text(4, input.from_uom_id.to_string())
        .bind_text(5, input.to_uom_id.to_string())
        .bind_text(6, input.factor.to_string())
        .bind_text(7, now)
        .bind_text(8, now);
    KR_TRY(insert.execute());
    // Runs on the connection that made the insert, which can see the row before it is committed. A
    // pooled connection taken here instead might not.
    KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM unit_conversion_rules WHERE id = ?"));
    select.bind_text(1, id);
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return boxed(CommerceError::not_found());
    return map_unit_conversion_rule_row(select, ColumnIndex(select));
  });
}

// Newest first and without a limit. One row that cannot be mapped fails the whole list instead of
// being skipped.
Result<std::vector<UnitConversionRule>, CommerceError> SqliteUnitOfMeasureRepository::list_rules() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<UnitConversionRule>, SqliteAccessError> {
    KR_ASSIGN(Statement select,
              connection->prepare_cached("SELECT * FROM unit_conversion_rules ORDER BY created_at DESC"));
    std::vector<UnitConversionRule> out;
    // The names are resolved once, before the first step, and reused for each row of the result.
    const ColumnIndex columns(select);
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(UnitConversionRule r, map_unit_conversion_rule_row(select, columns));
      out.push_back(std::move(r));
    }
    return out;
  };
  return mapped(read());
}

// The number of deleted rows is not looked at, so an id without a rule ends in success too, and a
// repeated delete does no harm.
Status<CommerceError> SqliteUnitOfMeasureRepository::delete_rule(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto run = [&]() -> Status<SqliteAccessError> {
    KR_ASSIGN(Statement remove, connection->prepare_cached("DELETE FROM unit_conversion_rules WHERE id = ?"));
    remove.bind_text(1, id.to_string());
    KR_TRY(remove.execute());
    return Unit{};
  };
  return mapped(run());
}

}  // namespace kestrune::catalog
