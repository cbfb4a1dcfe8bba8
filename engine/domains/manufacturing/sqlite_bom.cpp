// The BOM repository over SQLite: single operations and batches.
#include <unordered_map>
#include <utility>

#include "engine/domains/manufacturing/bom_repository.hpp"
#include "engine/domains/manufacturing/bom_rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::manufacturing {

using namespace bom_rows;
using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Keeps BOMs and their components in SQLite and builds the models back from the rows. The public
// methods run either a single statement or a body inside in_transaction; a body can only fail with
// a storage error, so core errors are wrapped by carry on the way in and come out again through
// db_error. One BOM is read by read_bom, while a page is mapped by listed_bom and gets its
// components from components_of. Writing batches come in two kinds: those that call the single
// operation for each item, and the atomic ones that put all items in one transaction.
constexpr std::size_t kComponentChunk = 500;

// One "BEGIN IMMEDIATE" ... "COMMIT" on the caller's connection, without
// deferral or retry; a failure rolls it back and is reported as a BOM error.
template <typename F>
auto in_transaction(Connection& connection, F&& body) -> Result<storage::detail::BodyValue<F>, CommerceError> {
  // A failure returned by the body and one of the transaction itself arrive here as the same type.
  // db_error then gives a carried core error back unchanged, so a not-found raised inside the body
  // is still a not-found for the caller.
  auto result = storage::run_immediate_transaction(connection, std::forward<F>(body));
  if (!result.ok()) return Err(db_error(std::move(result).error()));
  return std::move(result).value();
}

// A core error as the failure of a transaction body.
template <typename T>
Result<T, SqliteAccessError> carried(Result<T, CommerceError> result) {
  // The transaction helper only knows storage errors. Wrapping the core error lets a body fail
  // with it, and so roll back, without losing what it was.
  if (!result.ok()) return Err(carry(std::move(result).error()));
  return std::move(result).value();
}

// A missing BOM is a failure here, whereas read_bom reports it as an empty optional. Inside a
// transaction that failure also undoes the writes made before the read.
Result<Bom, SqliteAccessError> read_back(Connection& connection, const Uuid& id) {
  KR_ASSIGN(std::optional<Bom> bom, carried(read_bom(connection, id)));
  if (!bom) return Err(carry(CommerceError::not_found()));
  return std::move(*bom);
}

// The filter clauses of list and count, with their parameters.
void append_filter(storage::StatementBuilder& q, const BomFilter& filter) {
  // The statements given to this function end in "WHERE 1=1", so each clause can be added in the
  // same way whether or not another one came before it. list and count must both use this
  // function, or the total would not match the pages.
  if (filter.product_id) q.equal("product_id", filter.product_id->to_string());
  if (filter.status) q.equal("status", std::string(bom_status_text(*filter.status)));
  if (filter.search) {
    // Wildcards in the search text match themselves.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    // The pattern is passed twice because the clause has two placeholders. The parentheses keep
    // the OR together; without them a match on bom_number alone would get past the product and
    // status filters. The escape character is a single backslash in the SQL, so a search for 50%
    // has to arrive as %50\%%.
    q.where("(name LIKE ? ESCAPE '\\' OR bom_number LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
}

// Maps one row of a list query. It runs as a row callback and so reports storage errors, unlike
// bom_from_texts. The numeric indexes follow the order of kBomColumns (0 is id, 6 is status, 10 is
// updated_at), so a change to that column list has to be made here too. The components stay empty
// until list fills them in.
Result<Bom, SqliteAccessError> listed_bom(const Statement& row) {
  KR_ASSIGN(BomTexts t, read_bom_texts(row));
  // NULL in a required column is read as empty text: bom_number, name and revision then come back
  // empty, while the id, status and timestamps pass the empty text on to their parsers.
  auto text = [&](std::size_t i) -> std::string { return t[i] ? *t[i] : std::string(); };
  auto optional_uuid = [&](std::size_t i, std::string_view column) -> Result<std::optional<Uuid>, SqliteAccessError> {
    // NULL and empty text both mean that no user is recorded; other text has to parse as a UUID or
    // the row fails.
    if (!t[i] || t[i]->empty()) return std::optional<Uuid>{};
    KR_ASSIGN(Uuid id, storage::parse_uuid_sql(*t[i], "bom", column));
    return std::optional<Uuid>(id);
  };
  Bom b;
  KR_ASSIGN(b.id, storage::parse_uuid_sql(text(0), "bom", "id"));
  b.bom_number = text(1);
  KR_ASSIGN(b.product_id, storage::parse_uuid_sql(text(2), "bom", "product_id"));
  b.name = text(3);
  b.description = t[4];
  b.revision = text(5);
  auto status = parse_bom_status(text(6));
  if (!status.ok())
    return Err(storage::enum_failure(kBomStatusTypePath, "bom", "status", text(6), status.error()));
  b.status = status.value();
  KR_ASSIGN(b.created_by, optional_uuid(7, "created_by"));
  KR_ASSIGN(b.updated_by, optional_uuid(8, "updated_by"));
  KR_ASSIGN(b.created_at, storage::parse_datetime_sql(text(9), "bom", "created_at"));
  KR_ASSIGN(b.updated_at, storage::parse_datetime_sql(text(10), "bom", "updated_at"));
  return b;
}

// The components of a page of BOMs: one IN query per 500 BOMs.
Result<std::unordered_map<std::string, std::vector<BomComponent>>, CommerceError> components_of(
    Connection& connection, const std::vector<Bom>& boms) {
  std::unordered_map<std::string, std::vector<BomComponent>> by_bom;
  // Walks the page in half-open ranges: 1200 BOMs give [0, 500), [500, 1000) and [1000, 1200).
  // SQLite limits the number of parameters in one statement, so the ids cannot all go into a
  // single IN list of any length.
  for (std::size_t start = 0; start < boms.size(); start += kComponentChunk) {
    const std::size_t end = std::min(boms.size(), start + kComponentChunk);
    std::string sql = "SELECT " + std::string(kComponentColumns) + " FROM manufacturing_bom_components WHERE bom_id IN (";
    storage::SqlParams params;
    for (std::size_t i = start; i < end; ++i) {
      // The comparison is with start, not 0, because i keeps counting across chunks; the second
      // chunk begins at 500 and must not open its list with a comma.
      sql += i == start ? "?" : ", ?";
      params.emplace_back(boms[i].id.to_string());
    }
    // The order applies to the whole chunk, with the components of different BOMs mixed. Appending
    // them in row order below still leaves each BOM's own list sorted by position and then by
    // creation time.
    sql += ") ORDER BY position, created_at";
    // The lambda exists because KR_ASSIGN returns from the enclosing function, and these steps
    // fail with a storage error while components_of returns a core error. The statement is
    // prepared without the cache, as its text changes with the number of ids.
    auto rows = [&]() -> Result<std::vector<BomComponent>, SqliteAccessError> {
      KR_ASSIGN(Statement s, connection.prepare(sql));
      storage::bind_params(s, params);
      return storage::collect_rows<BomComponent>(s, map_component_row);
    }();
    if (!rows.ok()) return Err(db_error(std::move(rows).error()));
    // A BOM without components gets no entry in the map, so callers must look it up with find and
    // accept a miss.
    for (BomComponent& component : rows.value()) by_bom[component.bom_id.to_string()].push_back(std::move(component));
  }
  return by_bom;
}

}  // namespace

Result<Bom, CommerceError> SqliteBomRepository::create(CreateBom input) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // The BOM row and its components are written in one transaction, so a component that fails to
  // insert leaves no BOM behind.
  return in_transaction(*connection, [&](Connection& c) { return insert_bom(c, input); });
}

Result<std::optional<Bom>, CommerceError> SqliteBomRepository::get(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  return read_bom(*connection, id);
}

Result<std::optional<Bom>, CommerceError> SqliteBomRepository::get_by_number(const std::string& bom_number) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // Only the id is looked up by number; the BOM itself is then read by id, so both getters share
  // the same conversions and error messages. The lookup statement ends with the lambda, before
  // read_bom uses the connection.
  auto id_text = [&]() -> Result<std::optional<std::string>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached("SELECT id FROM manufacturing_boms WHERE bom_number = ?"));
    s.bind_text(1, bom_number);
    return storage::first_row<std::string>(s, [](const Statement& row) { return row.get_text(0); });
  }();
  if (!id_text.ok()) return Err(db_error(std::move(id_text).error()));
  if (!id_text.value()) return std::optional<Bom>{};
  KR_ASSIGN(Uuid id, storage::parse_uuid_field(*id_text.value(), "bom", "id"));
  return read_bom(*connection, id);
}

Result<Bom, CommerceError> SqliteBomRepository::update(const Uuid& id, UpdateBom changes) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  return in_transaction(*connection, [&](Connection& c) -> Result<Bom, SqliteAccessError> {
    // The whole BOM is read first, so that a BOM that does not read is
    // refused before it is written.
    KR_TRY(read_back(c, id));
    KR_TRY(write_bom_update(c, id, changes));
    // Returns what is stored after the merge, components included. If this read fails, the update
    // is rolled back.
    return read_back(c, id);
  });
}

Result<Bom, CommerceError> SqliteBomRepository::activate(const Uuid& id) const {
  UpdateBom changes;
  changes.status = BomStatus::Active;
  // Going through update means that an unknown id fails with not-found and that the other fields,
  // left unset, keep their stored values.
  return update(id, std::move(changes));
}

Status<CommerceError> SqliteBomRepository::delete_bom(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // The row is kept and only marked obsolete, and its components are not touched. An UPDATE that
  // matches no row is no error in SQLite and the number of changed rows is not looked at, so this
  // call does not report an unknown id.
  auto done = storage::run_statement(*connection,
                                     "UPDATE manufacturing_boms SET status = 'obsolete', updated_at = ? WHERE id = ?",
                                     {storage::SqlParam(Instant::now().to_rfc3339()), storage::SqlParam(id.to_string())});
  if (!done.ok()) return Err(db_error(std::move(done).error()));
  return Unit{};
}

Result<std::vector<Bom>, CommerceError> SqliteBomRepository::list(BomFilter filter) const {
  // Checked before a connection is taken, so a refused search text does not occupy the pool.
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT " + std::string(kBomColumns) + " FROM manufacturing_boms WHERE 1=1");
  append_filter(q, filter);
  // Without a limit the page has 100 rows, and without an offset it starts at the newest BOM.
  q.append(" ORDER BY created_at DESC").bound_page(static_cast<std::int64_t>(filter.limit.value_or(100)), static_cast<std::int64_t>(filter.offset.value_or(0)));
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto rows = storage::select_rows<Bom>(*connection, q.sql(), q.params(), listed_bom);
  if (!rows.ok()) return Err(db_error(std::move(rows).error()));
  std::vector<Bom> boms = std::move(rows).value();
  if (boms.empty()) return boms;
  KR_ASSIGN(auto by_bom, components_of(*connection, boms));
  // The loop goes over the BOMs and not over the map, because the map has no order and the page
  // must stay newest first. Moving the list out is fine, since each BOM id occurs once in the
  // page.
  for (Bom& bom : boms) {
    auto found = by_bom.find(bom.id.to_string());
    if (found != by_bom.end()) bom.components = std::move(found->second);
  }
  return boms;
}

Result<std::int64_t, CommerceError> SqliteBomRepository::count(BomFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT COUNT(*) FROM manufacturing_boms WHERE 1=1");
  // Limit and offset of the filter are ignored, so the result is the total over all pages.
  append_filter(q, filter);
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto n = storage::query_count(*connection, q.sql(), q.params());
  if (!n.ok()) return Err(db_error(std::move(n).error()));
  return n.value();
}

Result<BomComponent, CommerceError> SqliteBomRepository::add_component(const Uuid& bom_id,
                                                                       CreateBomComponent input) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto component = insert_component(*connection, bom_id, input, Instant::now());
  if (!component.ok()) return Err(db_error(std::move(component).error()));
  return std::move(component).value();
}

Result<BomComponent, CommerceError> SqliteBomRepository::update_component(const Uuid& component_id,
                                                                          UpdateBomComponent input) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  return in_transaction(*connection, [&](Connection& c) -> Result<BomComponent, SqliteAccessError> {
    // This replaces the component instead of merging: every editable column is written from the
    // input. An input without notes clears the stored notes, and one without a unit sets "each".
    // Only bom_id and created_at are not part of the input, so they are read from the row
    // afterwards.
    BomComponent out;
    out.id = component_id;
    out.component_product_id = input.component_product_id;
    out.component_sku = input.component_sku;
    out.name = input.name;
    out.quantity = input.quantity;
    out.unit_of_measure = input.unit_of_measure ? *input.unit_of_measure : std::string("each");
    out.position = input.position;
    out.notes = input.notes;
    out.updated_at = Instant::now();
    KR_TRY(storage::run_statement(
        c,
        "UPDATE manufacturing_bom_components SET component_product_id = ?, component_sku = ?, name = ?, "
        "quantity = ?, unit_of_measure = ?, position = ?, notes = ?, updated_at = ? WHERE id = ?",
        {storage::optional_uuid_param(out.component_product_id), storage::optional_text_param(out.component_sku),
         storage::SqlParam(out.name), storage::SqlParam(out.quantity.to_string()),
         storage::SqlParam(out.unit_of_measure), storage::optional_text_param(out.position),
         storage::optional_text_param(out.notes), storage::SqlParam(out.updated_at.to_rfc3339()),
         storage::SqlParam(component_id.to_string())}));
    KR_ASSIGN(Statement s,
              c.prepare_cached("SELECT bom_id, created_at FROM manufacturing_bom_components WHERE id = ?"));
    s.bind_text(1, component_id.to_string());
    // The reading steps sit in a lambda so that an early return on failure still passes through
    // the reset below. A missing row also shows up here: the UPDATE has then changed nothing, and
    // the no-row failure ends the transaction.
    auto read = [&]() -> Status<SqliteAccessError> {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) return Err(SqliteAccessError::no_row());
      KR_ASSIGN(std::string bom_id, s.get_text(0));
      KR_ASSIGN(std::string created_at, s.get_text(1));
      KR_ASSIGN(out.bom_id, carried(storage::parse_uuid_field(bom_id, "bom_component", "bom_id")));
      KR_ASSIGN(out.created_at, carried(storage::parse_datetime_field(created_at, "bom_component", "created_at")));
      return Unit{};
    };
    auto done = read();
    // The statement stops on its row without being stepped to the end, and it comes from the
    // cache. The reset ends the read before the transaction commits and leaves the statement ready
    // for its next use, whether the read succeeded or not.
    s.reset();
    KR_TRY(std::move(done));
    return out;
  });
}

Status<CommerceError> SqliteBomRepository::remove_component(const Uuid& component_id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  auto done = storage::run_statement(*connection, "DELETE FROM manufacturing_bom_components WHERE id = ?",
                                     {storage::SqlParam(component_id.to_string())});
  if (!done.ok()) return Err(db_error(std::move(done).error()));
  return Unit{};
}

Result<std::vector<BomComponent>, CommerceError> SqliteBomRepository::get_components(const Uuid& bom_id) const {
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  return read_components(*connection, bom_id);
}

// ---- Batches ----

Result<BatchResult<Bom>, CommerceError> SqliteBomRepository::create_batch(std::vector<CreateBom> inputs) const {
  // Each item runs through create with its own connection and transaction, so BOMs already created
  // stay when a later one fails. The last callback gives the id text of an item; a BOM not yet
  // created has none.
  return run_batch_items(
      std::move(inputs), [&](CreateBom&& input) { return create(std::move(input)); },
      [](const CreateBom&) { return std::optional<std::string>{}; });
}

Result<BatchResult<Bom>, CommerceError> SqliteBomRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateBom>> items) const {
  return run_batch_items(
      std::move(items), [&](std::pair<Uuid, UpdateBom>&& item) { return update(item.first, std::move(item.second)); },
      [](const std::pair<Uuid, UpdateBom>& item) { return std::optional<std::string>(item.first.to_string()); });
}

Result<BatchResult<Uuid>, CommerceError> SqliteBomRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [&](Uuid&& id) -> Result<Uuid, CommerceError> {
        // delete_bom returns no value, so the id itself is handed back as the result of the item.
        KR_TRY(delete_bom(id));
        return id;
      },
      [](const Uuid& id) { return std::optional<std::string>(id.to_string()); });
}

Result<std::vector<Bom>, CommerceError> SqliteBomRepository::create_batch_atomic(std::vector<CreateBom> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  if (inputs.empty()) return std::vector<Bom>{};
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // A failed insert rolls back all earlier ones of the batch. On success the BOMs are returned in
  // the order of the inputs.
  return in_transaction(*connection, [&](Connection& c) -> Result<std::vector<Bom>, SqliteAccessError> {
    std::vector<Bom> created;
    created.reserve(inputs.size());
    for (const CreateBom& input : inputs) {
      KR_ASSIGN(Bom bom, insert_bom(c, input));
      created.push_back(std::move(bom));
    }
    return created;
  });
}

Result<std::vector<Bom>, CommerceError> SqliteBomRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateBom>> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<Bom>{};
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // Every BOM, components included, is read back before the commit, so a
  // batch whose result cannot be read leaves nothing written.
  return in_transaction(*connection, [&](Connection& c) -> Result<std::vector<Bom>, SqliteAccessError> {
    std::vector<Bom> updated;
    updated.reserve(items.size());
    // Items are applied in order, each read back right after its own write. When an id occurs
    // twice, the second change merges into the result of the first, and the returned list holds
    // both states.
    for (const auto& [id, changes] : items) {
      KR_TRY(write_bom_update(c, id, changes));
      KR_ASSIGN(Bom bom, read_back(c, id));
      updated.push_back(std::move(bom));
    }
    return updated;
  });
}

Status<CommerceError> SqliteBomRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  std::string sql = "UPDATE manufacturing_boms SET status = 'obsolete', updated_at = ? WHERE id IN (";
  storage::SqlParams params;
  // The timestamp goes in first because its placeholder stands in the SET clause, ahead of the id
  // list. For two ids a and b the statement ends in "updated_at = ? WHERE id IN (?, ?)" and the
  // parameters are now, a, b.
  params.emplace_back(Instant::now().to_rfc3339());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(ids[i].to_string());
  }
  sql += ")";
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  KR_TRY(in_transaction(*connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_ASSIGN(Statement s, c.prepare(sql));
    storage::bind_params(s, params);
    KR_TRY(s.execute());
    return Unit{};
  }));
  return Unit{};
}

Result<std::vector<Bom>, CommerceError> SqliteBomRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Bom>{};
  // The IN query yields each matching row once and has no ORDER BY. The result therefore does not
  // promise the order of the ids, repeated ids give one BOM, and unknown ids are simply absent.
  std::string sql = "SELECT " + std::string(kBomColumns) + " FROM manufacturing_boms WHERE id IN (";
  storage::SqlParams params;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(ids[i].to_string());
  }
  sql += ")";
  KR_ASSIGN(storage::PooledConnection connection, take_connection(pool_));
  // All rows are collected as plain texts before any is converted. The query is then finished when
  // the component reads below use the same connection, and the conversion can report core errors
  // through bom_from_texts. One BOM that does not convert fails the whole call.
  auto rows = [&]() -> Result<std::vector<BomTexts>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare(sql));
    storage::bind_params(s, params);
    return storage::collect_rows<BomTexts>(s, read_bom_texts);
  }();
  if (!rows.ok()) return Err(db_error(std::move(rows).error()));
  std::vector<Bom> boms;
  boms.reserve(rows.value().size());
  for (const BomTexts& t : rows.value()) {
    KR_ASSIGN(Uuid id, storage::parse_uuid_field(t[0] ? *t[0] : std::string(), "bom", "id"));
    KR_ASSIGN(std::vector<BomComponent> components, read_components(*connection, id));
    KR_ASSIGN(Bom bom, bom_from_texts(t, std::move(components)));
    boms.push_back(std::move(bom));
  }
  return boms;
}

}  // namespace kestrune::manufacturing
