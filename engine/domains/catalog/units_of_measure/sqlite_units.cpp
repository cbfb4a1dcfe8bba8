// Unit classes and units of measure over SQLite.
//
// The two deletes count their dependents and delete inside one "BEGIN
// IMMEDIATE" transaction: with the count and the delete as separate
// autocommit statements, a unit (or rule) written by another connection in
// between would be cascaded away with its class (or left naming a unit that
// is gone).
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/domains/catalog/units_of_measure/sqlite_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// These two names go into the parse errors of the mappers below, to tell a bad class row from a
// bad unit row.
constexpr std::string_view kClassRecord = "unit_class";
constexpr std::string_view kUnitRecord = "uom";
// Shared by create_uom and set_base_uom, which both end by reading the unit back through
// read_back; the id has to stay the single parameter.
constexpr std::string_view kSelectUnit = "SELECT * FROM units_of_measure WHERE id = ?";

// Maps the current row, looking columns up by name. The signature is the one read_all and
// read_back expect of their `map` argument, so the same function serves the list and the read
// after a write.
Result<UnitClass, SqliteAccessError> map_unit_class_row(const Statement& row, const ColumnIndex& cols) {
  UnitClass c;
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, kClassRecord, "id"));
  KR_ASSIGN(c.name, text_at(row, cols, "name"));
  KR_ASSIGN(c.description, optional_text_at(row, cols, "description"));
  // Null for a class without a base unit. create_class leaves the column out of its insert, and
  // set_base_uom is what fills it.
  KR_ASSIGN(std::optional<std::string> base, optional_text_at(row, cols, "base_uom_id"));
  KR_ASSIGN(c.base_uom_id, storage::parse_optional_uuid_sql(base, kClassRecord, "base_uom_id"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created_text, kClassRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(c.updated_at, storage::parse_datetime_sql(updated_text, kClassRecord, "updated_at"));
  return c;
}

// Same contract as the class mapper: the first column that is missing or does not parse ends the
// mapping with an error.
Result<UnitOfMeasure, SqliteAccessError> map_unit_of_measure_row(const Statement& row, const ColumnIndex& cols) {
  UnitOfMeasure u;
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(u.id, storage::parse_uuid_sql(id_text, kUnitRecord, "id"));
  KR_ASSIGN(std::string class_text, text_at(row, cols, "unit_class_id"));
  KR_ASSIGN(u.unit_class_id, storage::parse_uuid_sql(class_text, kUnitRecord, "unit_class_id"));
  KR_ASSIGN(u.name, text_at(row, cols, "name"));
  KR_ASSIGN(u.abbreviation, text_at(row, cols, "abbreviation"));
  // The factor is stored as text and parsed straight into a decimal, so it does not pass through a
  // binary float on the way.
  KR_ASSIGN(std::string factor_text, text_at(row, cols, "factor"));
  KR_ASSIGN(u.factor, storage::parse_decimal_sql(factor_text, kUnitRecord, "factor"));
  // The flag is an integer column, hence the two steps: the name gives the index, the index gives
  // the number. Zero is false and any other number is true.
  KR_ASSIGN(int base_index, cols("is_base"));
  KR_ASSIGN(std::int32_t is_base, row.get_i32(base_index));
  u.is_base = is_base != 0;
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(u.created_at, storage::parse_datetime_sql(created_text, kUnitRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(u.updated_at, storage::parse_datetime_sql(updated_text, kUnitRecord, "updated_at"));
  return u;
}

// Steps `select` to its end and maps each row. Parameters must be bound before the call, and T has
// to be spelled out by the caller since it cannot be deduced from `map`. No rows give an empty
// vector; the first step or mapping that fails discards the rows gathered so far and returns the
// error.
template <typename T, typename Map>
Result<std::vector<T>, SqliteAccessError> read_all(Statement& select, Map map) {
  std::vector<T> out;
  const ColumnIndex columns(select);
  while (true) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(T record, map(select, columns));
    out.push_back(std::move(record));
  }
  return out;
}

// Reads one record by id after a write. `c` has to be the connection of the running write unit,
// because the change may not be committed yet, and `sql` must take the id as parameter 1. T is
// named by the caller, as with read_all.
template <typename T, typename Map>
Result<T, SqliteAccessError> read_back(Connection& c, std::string_view sql, const std::string& id, Map map) {
  KR_ASSIGN(Statement select, c.prepare_cached(sql));
  select.bind_text(1, id);
  KR_ASSIGN(bool has_row, select.step());
  // boxed() carries a domain error through the storage error type, which is what the write unit's
  // lambda has to return.
  if (!has_row) return boxed(CommerceError::not_found());
  return map(select, ColumnIndex(select));
}

// Counts the dependents with `count_sql`; refuses with `conflict` when there
// are any, else runs `delete_sql`. Both on one connection in one transaction.
Status<CommerceError> delete_unless_referenced(const storage::DbPool& pool, std::string_view count_sql,
                                               std::string_view delete_sql, const std::string& id,
                                               const char* conflict) {
  // One connection is held for both statements; the transaction that joins them belongs to it.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool));
  KR_TRY(mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    // With three units in a class the count is 3, so the conflict is returned before the delete is
    // even prepared. With 0 the delete runs. An id that does not exist also counts 0, deletes
    // nothing and ends in success.
    KR_ASSIGN(std::int64_t dependents, count_with_text_param(c, count_sql, id));
    if (dependents > 0) return boxed(CommerceError::conflict(conflict));
    KR_ASSIGN(Statement remove, c.prepare_cached(delete_sql));
    remove.bind_text(1, id);
    KR_TRY(remove.execute());
    return Unit{};
  })));
  return Unit{};
}

}  // namespace

// Hands the repository out behind its interface, so callers need not know the SQLite class. The
// pool handle is moved into it.
std::unique_ptr<UnitOfMeasureRepository> make_sqlite_unit_of_measure_repository(storage::DbPool pool) {
  return std::make_unique<SqliteUnitOfMeasureRepository>(std::move(pool));
}

// Inserts the class and reads it back in one write unit. The name is passed on unchecked, so
// whatever refuses an empty or duplicate one has to be the table itself.
Result<UnitClass, CommerceError> SqliteUnitOfMeasureRepository::create_class(const CreateUnitClass& input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<UnitClass, SqliteAccessError> {
    KR_ASSIGN(Statement insert, c.prepare_cached("INSERT INTO unit_classes (id, name, description, created_at, "
                                                 "updated_at) VALUES (?, ?, ?, ?, ?)"));
    // An absent description is passed on as an optional rather than turned into empty text, and
    // the mapper reads the column back as an optional too.
    insert.bind_text(1, id).bind_text(2, input.name).bind_optional_text(3, input.description);
    insert.bind_text(4, now).bind_text(5, now);
    KR_TRY(insert.execute());
    return read_back<UnitClass>(c, "SELECT * FROM unit_classes WHERE id = ?", id, map_unit_class_row);
  });
}

Result<std::vector<UnitClass>, CommerceError> SqliteUnitOfMeasureRepository::list_classes() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<UnitClass>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached("SELECT * FROM unit_classes ORDER BY name"));
    return read_all<UnitClass>(select, map_unit_class_row);
  };
  return mapped(read());
}

// Counts units alone. Conversion rules name units, not classes, so they come into play earlier: a
// unit used by a rule cannot be removed by delete_uom, and while it stays the class stays too.
Status<CommerceError> SqliteUnitOfMeasureRepository::delete_class(const Uuid& id) const {
  return delete_unless_referenced(pool_, "SELECT COUNT(*) FROM units_of_measure WHERE unit_class_id = ?",
                                  "DELETE FROM unit_classes WHERE id = ?", id.to_string(),
                                  "unit class still has units of measure");
}

// The new unit is written with is_base as a literal 0, even when it is the first of its class;
// making it the base takes a separate set_base_uom. The class id is not looked up here before the
// insert.
Result<UnitOfMeasure, CommerceError> SqliteUnitOfMeasureRepository::create_uom(const CreateUnitOfMeasure& input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<UnitOfMeasure, SqliteAccessError> {
    KR_ASSIGN(Statement insert,
              c.prepare_cached("INSERT INTO units_of_measure (id, unit_class_id, name, abbreviation, factor, is_base, "
                               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"));
    insert.bind_text(1, id)
        .bind_text(2, input.unit_class_id.to_string())
        .bind_text(3, input.name)
        .bind_text(4, input.abbreviation)
        .bind_text(5, input.factor.to_string())
        .bind_text(6, now)
        .bind_text(7, now);
    KR_TRY(insert.execute());
    return read_back<UnitOfMeasure>(c, kSelectUnit, id, map_unit_of_measure_row);
  });
}

Result<std::vector<UnitOfMeasure>, CommerceError> SqliteUnitOfMeasureRepository::list_uoms(
    const UnitOfMeasureFilter& filter) const {
  // The class filter adds one placeholder, and the bind further down tests the same condition. The
  // two must stay in step, or the statement runs with a missing or a surplus parameter.
  std::string sql = filter.class_id ? "SELECT * FROM units_of_measure WHERE unit_class_id = ? ORDER BY name"
                                    : "SELECT * FROM units_of_measure ORDER BY name";
  // Has to follow the ORDER BY already in the text. Nothing is bound for limit or offset later, so
  // they become part of the SQL, and different pages are different statements to the cache.
  storage::append_limit_offset(sql, filter.limit, filter.offset);
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<UnitOfMeasure>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    if (filter.class_id) select.bind_text(1, filter.class_id->to_string());
    return read_all<UnitOfMeasure>(select, map_unit_of_measure_row);
  };
  return mapped(read());
}

// Moves the base mark within the unit's class. The fact is kept twice, as is_base on the units and
// as base_uom_id on the class, so the three updates share one write unit. With kg as base and g
// chosen, the first update sets both to 0, the second sets g to 1, and the third points the class
// at g.
Result<UnitOfMeasure, CommerceError> SqliteUnitOfMeasureRepository::set_base_uom(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<UnitOfMeasure, SqliteAccessError> {
    std::string class_id;
    {
      // The inner scope ends this lookup before the updates begin, leaving just class_id. An
      // unknown unit returns NotFound here, before anything has been written.
      KR_ASSIGN(Statement select, c.prepare_cached("SELECT unit_class_id FROM units_of_measure WHERE id = ?"));
      select.bind_text(1, id_text);
      KR_ASSIGN(bool found, select.step());
      if (!found) return boxed(CommerceError::not_found());
      KR_ASSIGN(class_id, select.get_text(0));
    }
    // Must come before the mark: run afterwards, it would clear the chosen unit as well. It covers
    // the whole class, so each unit in it gets a new updated_at, whether or not its flag changed.
    KR_ASSIGN(Statement clear,
              c.prepare_cached("UPDATE units_of_measure SET is_base = 0, updated_at = ? WHERE unit_class_id = ?"));
    clear.bind_text(1, now).bind_text(2, class_id);
    KR_TRY(clear.execute());
    KR_ASSIGN(Statement mark, c.prepare_cached("UPDATE units_of_measure SET is_base = 1, updated_at = ? WHERE id = ?"));
    mark.bind_text(1, now).bind_text(2, id_text);
    KR_TRY(mark.execute());
    // Keeps the class's own reference in line with the flag just set. Leaving it out would have
    // the class still name the former base unit.
    KR_ASSIGN(Statement record,
              c.prepare_cached("UPDATE unit_classes SET base_uom_id = ?, updated_at = ? WHERE id = ?"));
    record.bind_text(1, id_text).bind_text(2, now).bind_text(3, class_id);
    KR_TRY(record.execute());
    return read_back<UnitOfMeasure>(c, kSelectUnit, id_text, map_unit_of_measure_row);
  });
}

// ?1 is used twice so that one bound id is compared with both ends of a rule. A rule that converts
// a unit to itself is still one row and counts once.
Status<CommerceError> SqliteUnitOfMeasureRepository::delete_uom(const Uuid& id) const {
  return delete_unless_referenced(
      pool_, "SELECT COUNT(*) FROM unit_conversion_rules WHERE from_uom_id = ?1 OR to_uom_id = ?1",
      "DELETE FROM units_of_measure WHERE id = ?", id.to_string(),
      "unit of measure is still referenced by a conversion rule");
}

}  // namespace kestrune::catalog
