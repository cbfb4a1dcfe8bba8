// SQLite pick waves: creation with the order links, reads, lists, the status
// changes and the counts.
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/statement_builder.hpp"

namespace kestrune::fulfillment {

namespace {

using storage::SqlParam;
using storage::SqlParams;

// Stores pick waves in waves and their orders in wave_orders. create_wave writes the wave and its
// links in one write unit, starting it as 'draft', the literal that release_wave later looks for.
// The other status changes go through update_wave, one UPDATE and a read back. Orders are not part
// of the wave row beyond their count; get_wave_order_ids reads them from the link table.
constexpr std::string_view kInsertWave =
    "INSERT INTO waves (id, wave_number, warehouse_id, status, order_count, priority, notes, created_by, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', ?4, ?5, ?6, ?7, ?8, ?8)";
// One row for each order in a wave; wave_id is the id that kInsertWave stored.
constexpr std::string_view kInsertLink = "INSERT INTO wave_orders (wave_id, order_id) VALUES (?1, ?2)";

// One UPDATE of a wave, then the wave read back; `failure` when there is none.
Result<Wave, CommerceError> update_wave(const storage::DbPool& pool, std::string_view sql, const SqlParams& params,
                                        const std::string& id, std::string_view failure) {
  return storage::run_on_pooled_connection(pool, [&](storage::Connection& c) -> Result<Wave, storage::SqliteAccessError> {
    KR_TRY(storage::run_statement(c, sql, params));
    return rows::read_back(rows::wave_by_id(c, id), failure);
  });
}

}  // namespace

Result<Wave, CommerceError> SqliteFulfillmentRepository::create_wave(CreateWave input) const {
  const Instant now = Instant::now();
  const std::string created_at = now.to_rfc3339();
  // Made before the write unit because the wave row, the links and the final read back all need
  // the same id.
  const std::string id = Uuid::new_v4().to_string();
  const std::string number = new_wave_number(Instant::now());
  return storage::run_write_unit(pool_, [&](storage::Connection& c) -> Result<Wave, storage::SqliteAccessError> {
    // order_count is taken from the list and not from the links: three ids give a count of 3 and
    // three link inserts below. A missing priority is stored as 0, and ?8 fills both created_at
    // and updated_at.
    KR_TRY(storage::run_statement(c, kInsertWave,
                     {id, number, std::int64_t{input.warehouse_id}, static_cast<std::int64_t>(input.order_ids.size()),
                      std::int64_t{input.priority.value_or(0)}, storage::optional_text_param(input.notes),
                      storage::optional_text_param(input.created_by), created_at}));
    // Links follow the wave row they refer to. A failed link ends the unit with an error, and an
    // empty list simply creates a wave without orders.
    for (const Uuid& order : input.order_ids) KR_TRY(storage::run_statement(c, kInsertLink, {id, order.to_string()}));
    return rows::read_back(rows::wave_by_id(c, id), "Failed to create wave");
  });
}

Result<std::optional<Wave>, CommerceError> SqliteFulfillmentRepository::get_wave(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return rows::wave_by_id(c, id.to_string()); });
}

Result<std::optional<Wave>, CommerceError> SqliteFulfillmentRepository::get_wave_by_number(
    const std::string& number) const {
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) -> Result<std::optional<Wave>, storage::SqliteAccessError> {
    KR_ASSIGN(std::vector<Wave> found,
              storage::select_rows<Wave>(c, "SELECT * FROM waves WHERE wave_number = ?1", {number}, rows::map_wave));
    // An unknown number is an empty optional, not an error, as in get_wave.
    if (found.empty()) return std::optional<Wave>();
    return std::optional<Wave>(std::move(found.front()));
  });
}

Result<std::vector<Wave>, CommerceError> SqliteFulfillmentRepository::list_waves(WaveFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM waves WHERE 1=1");
  if (filter.warehouse_id) q.equal("warehouse_id", std::int64_t{*filter.warehouse_id});
  if (filter.status) q.equal("status", std::string(wave_status_text(*filter.status)));
  // Among waves of equal priority the newest comes first, the reverse of list_ship_tasks, which
  // starts with the oldest.
  q.append(" ORDER BY priority DESC, created_at DESC");
  q.optional_page(filter.limit, std::nullopt);
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return storage::select_rows<Wave>(c, q.sql(), q.params(), rows::map_wave); });
}

Result<Wave, CommerceError> SqliteFulfillmentRepository::release_wave(const Uuid& id) const {
  const std::string text = id.to_string();
  // The status condition lets just a draft be released. For a wave past draft the UPDATE matches
  // no row, so its started_at is kept and the read back returns the wave unchanged; the failure
  // text appears when the id has no row.
  return update_wave(pool_, "UPDATE waves SET status = ?1, started_at = ?2 WHERE id = ?3 AND status = 'draft'",
                     {std::string(wave_status_text(WaveStatus::Released)), Instant::now().to_rfc3339(), text}, text,
                     "Failed to release wave");
}

// Stamps completed_at with the time of this call and writes it together with the status.
// completed_pick_count is neither read nor changed.
Result<Wave, CommerceError> SqliteFulfillmentRepository::complete_wave(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_wave(pool_, "UPDATE waves SET status = ?1, completed_at = ?2 WHERE id = ?3",
                     {std::string(wave_status_text(WaveStatus::Completed)), Instant::now().to_rfc3339(), text}, text,
                     "Failed to complete wave");
}

// Changes the wave row alone; its links in wave_orders and its pick tasks are left as they are.
Result<Wave, CommerceError> SqliteFulfillmentRepository::cancel_wave(const Uuid& id) const {
  const std::string text = id.to_string();
  return update_wave(pool_, "UPDATE waves SET status = ?1 WHERE id = ?2",
                     {std::string(wave_status_text(WaveStatus::Cancelled)), text}, text, "Failed to cancel wave");
}

Result<std::vector<Uuid>, CommerceError> SqliteFulfillmentRepository::get_wave_order_ids(const Uuid& wave_id) const {
  // Just the texts are collected while the connection is in use; parsing them happens after it has
  // been given back.
  KR_ASSIGN(std::vector<std::string> texts,
            storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
              return storage::select_rows<std::string>(c, "SELECT order_id FROM wave_orders WHERE wave_id = ?1",
                                            {wave_id.to_string()},
                                            [](const storage::Statement& row) { return row.get_text(0); });
            }));
  std::vector<Uuid> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    // One malformed order id fails the whole call, so the caller does not get a partial list. A
    // wave without links gives an empty list.
    KR_ASSIGN(Uuid id, storage::parse_uuid_field(text, "wave_order", "order_id"));
    out.push_back(id);
  }
  return out;
}

Result<std::int64_t, CommerceError> SqliteFulfillmentRepository::count_waves(WaveFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM waves WHERE 1=1");
  if (filter.status) q.equal("status", std::string(wave_status_text(*filter.status)));
  return storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::fulfillment
