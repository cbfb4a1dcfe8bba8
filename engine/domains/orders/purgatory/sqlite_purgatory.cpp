// SQLite storage of purgatory orders and their lines.
#include <unordered_map>

#include "engine/core/json_write.hpp"
#include "engine/domains/orders/purgatory/repository.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

// Keeps staged channel orders in two tables, purgatory_orders and purgatory_line_items, and
// carries them from ingest to posted. Ingest writes an unposted order with its lines, map_line
// settles one line per call, and post checks the lines before it sets the flag. These three end by
// reloading the order inside their own write unit, so the caller gets what that unit stored. Reads
// borrow a pooled connection and share the same two row mappers; list fetches lines in chunks
// instead of once per order.
std::uint64_t PurgatoryOrder::unresolved_count() const {
  std::uint64_t n = 0;
  for (const PurgatoryLineItem& line : items)
    if (!line.is_resolved()) ++n;
  return n;
}

// The empty check is needed because an order without lines has an unresolved count of 0 and would
// otherwise pass. With three lines, one mapped, one ignored and one untouched, the count is 1 and
// the order is not ready.
bool PurgatoryOrder::is_ready_to_post() const { return !items.empty() && unresolved_count() == 0; }

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kOrderRecord = "purgatory_order";
constexpr std::string_view kLineRecord = "purgatory_line";
constexpr std::string_view kSelectOrder = "SELECT * FROM purgatory_orders WHERE id = ?";
constexpr std::string_view kSelectLines =
    "SELECT * FROM purgatory_line_items WHERE purgatory_order_id = ? ORDER BY external_sku";
// Number of orders whose lines one IN query in list fetches. Each order takes one bound parameter,
// so this also bounds the parameters per statement: 501 orders need two queries, of 500 and 1.
constexpr std::size_t kLineLoadChunk = 500;

class PurgatoryStore final : public PurgatoryRepository {
 public:
  explicit PurgatoryStore(storage::DbPool pool) : pool_(std::move(pool)) {}
  Result<PurgatoryOrder, CommerceError> ingest(IngestPurgatoryOrder input) const override;
  Result<std::optional<PurgatoryOrder>, CommerceError> get(const Uuid& id) const override;
  Result<std::vector<PurgatoryOrder>, CommerceError> list(PurgatoryOrderFilter filter) const override;
  Result<PurgatoryOrder, CommerceError> map_line(const Uuid& id, const Uuid& line_id,
                                                 MapPurgatoryLine changes) const override;
  Result<PurgatoryOrder, CommerceError> post(const Uuid& id) const override;
  Status<CommerceError> delete_order(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

// The statement must be standing on a row. Columns are found by name because the queries use
// SELECT *, so their position in the table does not matter. The items stay empty; the callers add
// the lines. The first failed read or parse returns at once, so no half-filled order gets out.
Result<PurgatoryOrder, SqliteAccessError> map_order(const Statement& row) {
  int id, channel, external_id, external_status, posted, hold, metadata, created, updated;
  KR_TRY(storage::resolve_columns(row, {{"id", &id}, {"channel_id", &channel}, {"external_order_id", &external_id},
                                        {"external_status", &external_status}, {"is_posted", &posted},
                                        {"hold_reason", &hold}, {"metadata", &metadata},
                                        {"created_at", &created}, {"updated_at", &updated}}));
  PurgatoryOrder order;
  KR_ASSIGN(std::string id_text, row.get_text(id));
  KR_ASSIGN(order.id, storage::parse_uuid_sql(id_text, kOrderRecord, "id"));
  KR_ASSIGN(std::optional<std::string> channel_text, row.get_optional_text(channel));
  KR_ASSIGN(order.channel_id, storage::parse_optional_uuid_sql(channel_text, kOrderRecord, "channel_id"));
  KR_ASSIGN(order.external_order_id, row.get_text(external_id));
  KR_ASSIGN(order.external_status, row.get_optional_text(external_status));
  KR_ASSIGN(order.is_posted, storage::flag_at(row, posted, storage::Flag::kNonZeroI64));
  KR_ASSIGN(order.hold_reason, row.get_optional_text(hold));
  // Read as required text, unlike the optional columns above. Ingest binds serialized JSON here
  // even when the input carries null metadata.
  KR_ASSIGN(std::string metadata_text, row.get_text(metadata));
  KR_ASSIGN(order.metadata, storage::parse_json_value_sql(metadata_text, kOrderRecord, "metadata"));
  KR_ASSIGN(std::string created_text, row.get_text(created));
  KR_ASSIGN(order.created_at, storage::parse_datetime_sql(created_text, kOrderRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, row.get_text(updated));
  KR_ASSIGN(order.updated_at, storage::parse_datetime_sql(updated_text, kOrderRecord, "updated_at"));
  return order;
}

// Follows the same pattern as map_order. A line with no product_id and both flags false is
// unresolved, which is how ingest stores a line that came without a product.
Result<PurgatoryLineItem, SqliteAccessError> map_line_row(const Statement& row) {
  int id, order_id, sku, product, quantity, ignore, non_physical;
  KR_TRY(storage::resolve_columns(row, {{"id", &id}, {"purgatory_order_id", &order_id},
                                        {"external_sku", &sku}, {"product_id", &product},
                                        {"quantity", &quantity}, {"ignore_item", &ignore},
                                        {"non_physical", &non_physical}}));
  PurgatoryLineItem line;
  KR_ASSIGN(std::string id_text, row.get_text(id));
  KR_ASSIGN(line.id, storage::parse_uuid_sql(id_text, kLineRecord, "id"));
  KR_ASSIGN(std::string order_text, row.get_text(order_id));
  KR_ASSIGN(line.purgatory_order_id, storage::parse_uuid_sql(order_text, kLineRecord, "purgatory_order_id"));
  KR_ASSIGN(line.external_sku, row.get_text(sku));
  KR_ASSIGN(std::optional<std::string> product_text, row.get_optional_text(product));
  KR_ASSIGN(line.product_id, storage::parse_optional_uuid_sql(product_text, kLineRecord, "product_id"));
  KR_ASSIGN(std::string quantity_text, row.get_text(quantity));
  KR_ASSIGN(line.quantity, storage::parse_decimal_sql(quantity_text, kLineRecord, "quantity"));
  KR_ASSIGN(line.ignore_item, storage::flag_at(row, ignore, storage::Flag::kNonZeroI64));
  KR_ASSIGN(line.non_physical, storage::flag_at(row, non_physical, storage::Flag::kNonZeroI64));
  return line;
}

// The order with its lines; the no-row failure when there is no order.
Result<PurgatoryOrder, SqliteAccessError> load_purgatory_order(Connection& connection, const Uuid& id) {
  const std::string text = id.to_string();
  PurgatoryOrder order;
  {
    // The block ends this statement's life before the line query is prepared.
    KR_ASSIGN(Statement select, connection.prepare_cached(kSelectOrder));
    select.bind_text(1, text);
    KR_ASSIGN(bool has_row, select.step());
    // A missing order is an error at this level, which makes a surrounding write unit fail. The
    // get method turns the same error back into an empty optional.
    if (!has_row) return Err(SqliteAccessError::no_row());
    KR_ASSIGN(order, map_order(select));
  }
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectLines));
  select.bind_text(1, text);
  // Lines are appended as the query delivers them, so the ascending external_sku order of items
  // comes from the ORDER BY alone.
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(PurgatoryLineItem line, map_line_row(select));
    order.items.push_back(std::move(line));
  }
  return order;
}

Result<PurgatoryOrder, CommerceError> PurgatoryStore::ingest(IngestPurgatoryOrder input) const {
  // Checked before any connection is used, so a rejected order costs no write unit.
  if (input.lines.empty()) return Err(CommerceError::validation("an ingested order requires at least one line"));
  // The id, time and metadata text are fixed outside the lambda because the write unit may run it
  // again; a second attempt then writes the same order id and timestamps. Line ids are drawn
  // inside and may differ between attempts.
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  const std::string metadata = json::to_compact_sorted(input.metadata);
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<PurgatoryOrder, SqliteAccessError> {
    {
      // The order row goes in before its lines, so they refer to a row that exists. is_posted is a
      // literal 0, and hold_reason is not among the columns, so ingest sets no hold.
      KR_ASSIGN(Statement insert, connection.prepare_cached(
                                      "INSERT INTO purgatory_orders (id, channel_id, external_order_id, "
                                      "external_status, is_posted, metadata, created_at, updated_at) "
                                      "VALUES (?, ?, ?, ?, 0, ?, ?, ?)"));
      insert.bind_text(1, id.to_string());
      if (input.channel_id) insert.bind_text(2, input.channel_id->to_string());
      else insert.bind_null(2);
      insert.bind_text(3, input.external_order_id).bind_optional_text(4, input.external_status);
      insert.bind_text(5, metadata).bind_text(6, now).bind_text(7, now);
      KR_TRY(insert.execute());
    }
    KR_ASSIGN(Statement insert, connection.prepare_cached(
                                    "INSERT INTO purgatory_line_items (id, purgatory_order_id, external_sku, "
                                    "product_id, quantity, ignore_item, non_physical) VALUES (?, ?, ?, ?, ?, 0, 0)"));
    for (const IngestPurgatoryLine& line : input.lines) {
      // SQLite refuses new bindings on a statement that has run and not been reset. On the first
      // pass this changes nothing.
      insert.reset();
      insert.bind_text(1, Uuid::new_v4().to_string()).bind_text(2, id.to_string()).bind_text(3, line.external_sku);
      // A line that arrives with a product counts as resolved from the start. If every line does,
      // the order can be posted straight after ingest.
      if (line.product_id) insert.bind_text(4, line.product_id->to_string());
      else insert.bind_null(4);
      // Bound as text, matching map_line_row, which parses the quantity from text and not from a
      // floating-point number.
      insert.bind_text(5, line.quantity.to_string());
      KR_TRY(insert.execute());
    }
    // The reload returns the lines sorted by external_sku, which may differ from the order in the
    // input.
    return load_purgatory_order(connection, id);
  });
}

Result<std::optional<PurgatoryOrder>, CommerceError> PurgatoryStore::get(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto order = load_purgatory_order(*connection, id);
  if (!order.ok()) {
    // Only the missing row means "not found"; any other storage failure is mapped and passed on.
    if (order.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<PurgatoryOrder>();
    return Err(storage::map_sqlite_error(std::move(order).error()));
  }
  return std::optional<PurgatoryOrder>(std::move(order).value());
}

Result<std::vector<PurgatoryOrder>, CommerceError> PurgatoryStore::list(PurgatoryOrderFilter filter) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The constant condition gives the later filters something to follow, whether or not a channel
  // is given.
  storage::StatementBuilder q("SELECT * FROM purgatory_orders WHERE 1=1");
  if (filter.channel_id) q.equal("channel_id", filter.channel_id->to_string());
  // This condition is added on every call. An absent filter becomes 0, so one call returns posted
  // or unposted orders, not a mix of both.
  q.equal("is_posted", std::int64_t{filter.is_posted.value_or(false) ? 1 : 0});
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  std::vector<PurgatoryOrder> orders;
  {
    KR_ASSIGN(Statement select, mapped(connection->prepare_cached(q.sql())));
    storage::bind_params(select, q.params());
    for (;;) {
      KR_ASSIGN(bool has_row, mapped(select.step()));
      if (!has_row) break;
      KR_ASSIGN(PurgatoryOrder order, mapped(map_order(select)));
      orders.push_back(std::move(order));
    }
  }
  // Maps an order id to its slot in orders. Lines of many orders arrive mixed, and this places
  // them without disturbing the newest-first sequence.
  std::unordered_map<Uuid, std::size_t> position;
  for (std::size_t i = 0; i < orders.size(); ++i) position[orders[i].id] = i;
  for (std::size_t start = 0; start < orders.size(); start += kLineLoadChunk) {
    const std::size_t end = std::min(orders.size(), start + kLineLoadChunk);
    // The SQL text depends on the chunk size, since it holds one placeholder per order. Sorting
    // covers the whole chunk, but an order's lines all come from one chunk and are appended in
    // turn, so each items list is still ascending by external_sku.
    KR_ASSIGN(Statement select,
              mapped(connection->prepare("SELECT * FROM purgatory_line_items WHERE purgatory_order_id IN (" +
                                         placeholders(end - start) + ") ORDER BY external_sku")));
    // SQLite numbers parameters from 1 in each statement, so in the second chunk the order at
    // index 500 binds to parameter 1.
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), orders[i].id.to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, mapped(select.step()));
      if (!has_row) break;
      KR_ASSIGN(PurgatoryLineItem line, mapped(map_line_row(select)));
      auto found = position.find(line.purgatory_order_id);
      if (found != position.end()) orders[found->second].items.push_back(std::move(line));
    }
  }
  return orders;
}

Result<PurgatoryOrder, CommerceError> PurgatoryStore::map_line(const Uuid& id, const Uuid& line_id,
                                                               MapPurgatoryLine changes) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<PurgatoryOrder, SqliteAccessError> {
    // Builds the SET list from the fields that were given, with values kept in the same sequence
    // for binding. For ignore_item true and non_physical false, sets is "ignore_item = ?,
    // non_physical = ?" and params starts with "1", "0".
    std::string sets;
    std::vector<std::string> params;
    auto assign = [&](const char* column, std::string value) {
      if (!sets.empty()) sets += ", ";
      sets += column;
      sets += " = ?";
      params.push_back(std::move(value));
    };
    // An absent product_id means no change, so this can set or replace a mapping but not clear
    // one.
    if (changes.product_id) assign("product_id", changes.product_id->to_string());
    if (changes.ignore_item) assign("ignore_item", *changes.ignore_item ? "1" : "0");
    if (changes.non_physical) assign("non_physical", *changes.non_physical ? "1" : "0");
    // With no fields given there is nothing to put after SET and the statement would be invalid
    // SQL, so it is skipped.
    if (!params.empty()) {
      // The ids must follow the SET values, line first, to match the WHERE clause. Requiring both
      // means a line of another order matches no row; that is not an error, and the order is
      // returned with its lines unchanged.
      params.push_back(line_id.to_string());
      params.push_back(id.to_string());
      KR_ASSIGN(Statement update, connection.prepare_cached("UPDATE purgatory_line_items SET " + sets +
                                                            " WHERE id = ? AND purgatory_order_id = ?"));
      bind_texts(update, params);
      KR_TRY(update.execute());
    }
    {
      // Runs even if no line was changed. For an unknown order it updates no row, and the reload
      // below then reports the failure.
      KR_ASSIGN(Statement touch, connection.prepare_cached("UPDATE purgatory_orders SET updated_at = ? WHERE id = ?"));
      touch.bind_text(1, now).bind_text(2, id.to_string());
      KR_TRY(touch.execute());
    }
    return load_purgatory_order(connection, id);
  });
}

Result<PurgatoryOrder, CommerceError> PurgatoryStore::post(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<PurgatoryOrder, SqliteAccessError> {
    // Loaded inside the write unit so that the checks and the update belong to the same unit, and
    // a retry checks again on fresh data.
    KR_ASSIGN(PurgatoryOrder order, load_purgatory_order(connection, id));
    // The lambda's error type is SqliteAccessError, so boxed carries the domain error through it.
    // This test comes first, so a second post reports the conflict whatever state the lines are
    // in.
    if (order.is_posted) return boxed(CommerceError::conflict("order is already posted"));
    if (!order.is_ready_to_post()) {
      return boxed(CommerceError::validation(std::to_string(order.unresolved_count()) + " line(s) still unresolved"));
    }
    {
      KR_ASSIGN(Statement update, connection.prepare_cached(
                                      "UPDATE purgatory_orders SET is_posted = 1, hold_reason = NULL, "
                                      "updated_at = ? WHERE id = ?"));
      update.bind_text(1, now).bind_text(2, id.to_string());
      KR_TRY(update.execute());
    }
    // Loaded again because the copy above still has the old flag, hold and updated_at.
    return load_purgatory_order(connection, id);
  });
}

Status<CommerceError> PurgatoryStore::delete_order(const Uuid& id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Status<SqliteAccessError> {
    // Lines are deleted before their order so that none refers to an order already gone. Both
    // statements take the order id as their single parameter, and deleting no rows counts as
    // success.
    for (std::string_view sql : {std::string_view("DELETE FROM purgatory_line_items WHERE purgatory_order_id = ?"),
                                 std::string_view("DELETE FROM purgatory_orders WHERE id = ?")}) {
      KR_ASSIGN(Statement remove, connection.prepare_cached(sql));
      remove.bind_text(1, id.to_string());
      KR_TRY(remove.execute());
    }
    return Unit{};
  });
}

}  // namespace

std::unique_ptr<PurgatoryRepository> make_sqlite_purgatory_repository(storage::DbPool pool) {
  return std::make_unique<PurgatoryStore>(std::move(pool));
}

}  // namespace kestrune::orders
