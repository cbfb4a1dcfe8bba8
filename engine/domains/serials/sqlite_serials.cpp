// SQLite serial numbers: creation (one by one, in runs with history, in
// batches), reads, partial updates, the filtered list and count, deletion
// and validation.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json_write.hpp"
#include "engine/domains/serials/repository.hpp"
#include "engine/domains/serials/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::serials {

namespace {

using storage::Connection;
using storage::PooledConnection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

// Page size that list() uses when the filter sets no limit. The lookups built on list() inherit
// it.
constexpr std::uint32_t kDefaultSerialPage = 100;

// The twelve placeholders are filled by position, so a new column needs its value at the same
// place in the list that create() passes.
constexpr std::string_view kInsertSerial =
    "INSERT INTO serial_numbers (id, serial, sku, status, lot_id, lot_number, current_location_id,\n"
    "manufactured_at, notes, attributes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Notes and attributes are not named here, so rows from a run get whatever the table gives those
// columns by default.
constexpr std::string_view kInsertRunSerial =
    "INSERT INTO serial_numbers (\n"
    "                    id, serial, sku, status, lot_id, lot_number, current_location_id,\n"
    "                    manufactured_at, created_at, updated_at\n"
    "                ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectBySerial = "SELECT * FROM serial_numbers WHERE serial = ?";

// Turns the storage layer's error type into the domain's and passes a success through unchanged.
// Code that works on a raw connection needs it, because the public methods return CommerceError.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

using storage::placeholders;

// The WHERE part shared by the list and the count, with its values in order.
struct Conditions {
  // Stays empty when no filter is set, so it can be appended to a SELECT as it is. Otherwise it
  // starts with WHERE.
  std::string sql;
  SqlParams params;

  // Each condition adds its placeholders and its values in the same step, which keeps both in the
  // same order. With sku "A1" and a lot number "L7" the text is "WHERE sku = ? AND lot_number = ?"
  // and the values are "A1", "L7".
  explicit Conditions(const SerialFilter& f) {
    if (f.serial) add("serial = ?", *f.serial);
    // The prefix is matched literally: "%", "_" and "\" in it are escaped,
    // so "SN_1" does not also find "SNX1".
    if (f.serial_prefix) add("serial LIKE ? ESCAPE '\\'", storage::escape_like_pattern(*f.serial_prefix) + "%");
    if (f.sku) add("sku = ?", *f.sku);
    if (f.status) add("status = ?", std::string(serial_status_text(*f.status)));
    // An absent list means any status, while a present but empty list means no status at all. IN
    // (NULL) is never true, so the empty list matches no rows. Setting both status and statuses
    // requires a row to meet both.
    if (f.statuses) {
      if (f.statuses->empty()) {
        append("status IN (NULL)");
      } else {
        append("status IN (" + placeholders(f.statuses->size()) + ")");
        for (SerialStatus s : *f.statuses) params.emplace_back(std::string(serial_status_text(s)));
      }
    }
    if (f.lot_id) add("lot_id = ?", f.lot_id->to_string());
    if (f.lot_number) add("lot_number = ?", *f.lot_number);
    if (f.current_location_id) {
      append("current_location_id = ?");
      params.emplace_back(std::int64_t{*f.current_location_id});
    }
    if (f.current_owner_id) add("current_owner_id = ?", f.current_owner_id->to_string());
    if (f.current_owner_type) add("current_owner_type = ?", *f.current_owner_type);
    if (f.warranty_id) add("warranty_id = ?", f.warranty_id->to_string());
    // Has three states: unset adds no condition, true requires a warranty and false requires that
    // there is none. No value is bound, so only append() is called.
    if (f.has_warranty) append(*f.has_warranty ? "warranty_id IS NOT NULL" : "warranty_id IS NULL");
    // The bounds of both date ranges are inclusive. They are compared as text, which follows time
    // order only while stored and bound values use the same format. A NULL date fails the
    // comparison, so undated units drop out once a bound is set.
    if (f.manufactured_after) add("manufactured_at >= ?", f.manufactured_after->to_rfc3339());
    if (f.manufactured_before) add("manufactured_at <= ?", f.manufactured_before->to_rfc3339());
    if (f.sold_after) add("sold_at >= ?", f.sold_after->to_rfc3339());
    if (f.sold_before) add("sold_at <= ?", f.sold_before->to_rfc3339());
  }
  void append(const std::string& condition) {
    sql += sql.empty() ? "WHERE " : " AND ";
    sql += condition;
  }
  // For conditions with exactly one placeholder. Use append() and push the values yourself when
  // there are none or several.
  void add(const std::string& condition, std::string value) {
    append(condition);
    params.emplace_back(std::move(value));
  }
};

Result<std::vector<SerialNumber>, CommerceError> select_serials(const storage::DbPool& pool, const std::string& sql,
                                                               const SqlParams& params) {
  return storage::query_rows<SerialNumber>(pool, sql, params, map_serial_row);
}

}  // namespace

// Inserts the unit as available and returns it as read back from the table, so the caller sees the
// stored form. A caller's serial is used as given; without one, a number is generated. No history
// entry is written here, unlike in create_with_history().
Result<SerialNumber, CommerceError> SqliteSerialRepository::create(CreateSerialNumber input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  std::string serial = input.serial ? std::move(*input.serial) : generate_serial_number();
  // Missing attributes are stored as the JSON text "null", not as an SQL NULL.
  std::string attributes = input.attributes ? json::to_compact(*input.attributes) : std::string("null");
  {
    // The inner block gives the connection back before get() asks the pool for one, so this call
    // never holds two at once.
    KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_TRY(mapped(storage::run_statement(
        *connection, kInsertSerial,
        {id.to_string(), serial, input.sku, status_param(SerialStatus::Available),
         storage::optional_uuid_param(input.lot_id), storage::optional_text_param(input.lot_number),
         storage::optional_i32_param(input.current_location_id),
         input.manufactured_at ? SqlParam(input.manufactured_at->to_rfc3339()) : SqlParam(nullptr),
         storage::optional_text_param(input.notes), attributes, now, now})));
  }
  KR_ASSIGN(std::optional<SerialNumber> created, get(id));
  if (!created) return Err(CommerceError::not_found());
  return std::move(*created);
}

// Creates a run of units, each with a "created" history entry, in one transaction. The result is
// built in memory from the values written and is not read back. A quantity of 0 gives an empty
// list.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::create_with_history(
    CreateSerialRun input) const {
  // Must come before the reserve() below, where a negative quantity cast to size_t would become a
  // huge number.
  if (input.quantity < 0) {
    return Err(CommerceError::validation_error("Serial run quantity must not be negative"));
  }
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<SerialNumber>, SqliteAccessError> {
        // Taken once, so every unit and history entry of the run carries the same time. Sorting by
        // created_at therefore does not tell the units of one run apart.
        const Instant now = Instant::now();
        const std::string now_text = now.to_rfc3339();
        std::vector<SerialNumber> out;
        out.reserve(static_cast<std::size_t>(input.quantity));
        for (std::int32_t i = 1; i <= input.quantity; ++i) {
          SerialNumber s;
          s.id = Uuid::new_v4();
          // Prefixed numbers count from 1 in each call and are padded to six digits: prefix "SN"
          // gives "SN-000001" for the first unit and "SN-000042" for the 42nd. Longer numbers are
          // kept whole, so 1000000 is not cut.
          if (input.serial_prefix) {
            std::string number = std::to_string(i);
            if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
            s.serial = *input.serial_prefix + "-" + number;
          } else {
            s.serial = generate_serial_number();
          }
          KR_TRY(storage::run_statement(
              c, kInsertRunSerial,
              {s.id.to_string(), s.serial, input.sku, status_param(SerialStatus::Available),
               storage::optional_uuid_param(input.lot_id), storage::optional_text_param(input.lot_number),
               storage::optional_i32_param(input.current_location_id),
               input.manufactured_at ? SqlParam(input.manufactured_at->to_rfc3339()) : SqlParam(nullptr),
               now_text, now_text}));
          // Written on the same connection as the unit, so both belong to the same transaction.
          HistoryWrite entry;
          entry.serial_id = s.id;
          entry.event_type = SerialEventType::Created;
          KR_TRY(insert_history(c, entry, now_text));
          s.sku = input.sku;
          s.status = SerialStatus::Available;
          s.lot_id = input.lot_id;
          s.lot_number = input.lot_number;
          s.current_location_id = input.current_location_id;
          s.manufactured_at = input.manufactured_at;
          s.created_at = now;
          s.updated_at = now;
          out.push_back(std::move(s));
        }
        return out;
      }));
}

// A missing row is a success holding an empty optional, not an error. The callers decide what
// absence means: create() and update() turn it into not_found.
Result<std::optional<SerialNumber>, CommerceError> SqliteSerialRepository::get(const Uuid& id) const {
  return storage::query_optional_row<SerialNumber>(pool_, "SELECT * FROM serial_numbers WHERE id = ?",
                                                   {id.to_string()}, map_serial_row);
}

Result<std::optional<SerialNumber>, CommerceError> SqliteSerialRepository::get_by_serial(
    const std::string& serial) const {
  return storage::query_optional_row<SerialNumber>(pool_, kSelectBySerial, {serial}, map_serial_row);
}

// Writes only the fields that are present, then reads the row back. An absent field means "leave
// as it is", so this call cannot reset a column to NULL.
Result<SerialNumber, CommerceError> SqliteSerialRepository::update(const Uuid& id, UpdateSerialNumber changes) const {
  // Setting updated_at first means the SET list is never empty and every later column can start
  // with a comma. Changing status and notes gives "SET updated_at = ?, status = ?, notes = ? WHERE
  // id = ?".
  std::string sql = "UPDATE serial_numbers SET updated_at = ?";
  SqlParams params = {Instant::now().to_rfc3339()};
  // The column name goes into the SQL text unescaped, so pass only literals, as the calls below
  // do. Values are always bound.
  auto set = [&](const char* column, SqlParam value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  if (changes.status) set("status", status_param(*changes.status));
  if (changes.current_location_id) set("current_location_id", std::int64_t{*changes.current_location_id});
  if (changes.lot_id) set("lot_id", changes.lot_id->to_string());
  if (changes.warranty_id) set("warranty_id", changes.warranty_id->to_string());
  if (changes.notes) set("notes", *changes.notes);
  if (changes.attributes) set("attributes", json::to_compact(*changes.attributes));
  sql += " WHERE id = ?";
  // The id belongs to the last placeholder, so it must be added after all column values.
  params.emplace_back(id.to_string());
  KR_TRY(storage::execute_autocommit(pool_, sql, params));
  KR_ASSIGN(std::optional<SerialNumber> updated, get(id));
  // An unknown id is noticed here, when the row cannot be read back.
  if (!updated) return Err(CommerceError::not_found());
  return std::move(*updated);
}

// Returns the newest units first, one page at a time. Limit and offset are bound after the filter
// values because their placeholders come last in the statement.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::list(SerialFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.serial_prefix, "serial_prefix"));
  Conditions where(filter);
  std::string sql = "SELECT * FROM serial_numbers " + where.sql + " ORDER BY created_at DESC LIMIT ? OFFSET ?";
  where.params.emplace_back(std::int64_t{filter.limit.value_or(kDefaultSerialPage)});
  where.params.emplace_back(std::int64_t{filter.offset.value_or(0)});
  return select_serials(pool_, sql, where.params);
}

// Counts all rows that match the filter. Limit and offset are ignored, so the result is the total
// across pages: 250 matches give 250 even when list() returns 100.
Result<std::int64_t, CommerceError> SqliteSerialRepository::count(SerialFilter filter) const {
  const Conditions where(filter);
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::query_count(*connection, "SELECT COUNT(*) FROM serial_numbers " + where.sql, where.params));
}

Status<CommerceError> SqliteSerialRepository::delete_serial(const Uuid& id) const {
  // The checks and the three deletions form one transaction: a unit that
  // gains history or changes status meanwhile is not deleted half-way.
  KR_ASSIGN(PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string id_text = id.to_string();
  // The lambda has to return the storage error type, so domain errors travel through it in wrapped
  // form and mapped() converts the outcome outside.
  return mapped(storage::run_immediate_transaction(*connection, [&](Connection& c) -> Status<SqliteAccessError> {
    // Reads through the transaction's own connection. Calling get() here would take another one
    // from the pool and read outside the transaction.
    KR_ASSIGN(std::optional<SerialNumber> serial, query_serial(c, id));
    if (!serial) return boxed(CommerceError::not_found());
    if (serial->status != SerialStatus::Available) {
      return invalid("Can only delete serials with 'available' status");
    }
    // Entries of type "created" do not count as history, so a unit whose only entry is its
    // creation can still be deleted.
    KR_ASSIGN(std::int64_t events,
              storage::query_count(c, "SELECT COUNT(*) FROM serial_history WHERE serial_id = ? AND event_type != ?",
                                   {id_text, std::string("created")}));
    if (events > 0) return invalid("Cannot delete serial with transaction history");
    // The dependent rows go first, so at no step does a history entry or reservation point to a
    // unit that is gone.
    KR_TRY(storage::run_statement(c, "DELETE FROM serial_history WHERE serial_id = ?", {id_text}));
    KR_TRY(storage::run_statement(c, "DELETE FROM serial_reservations WHERE serial_id = ?", {id_text}));
    KR_TRY(storage::run_statement(c, "DELETE FROM serial_numbers WHERE id = ?", {id_text}));
    return Unit{};
  }));
}

// An unknown serial is a successful result with an error text inside; only a failed lookup returns
// an error. Valid means just that the serial exists, whatever its status, so callers who care must
// check the status too.
Result<SerialValidation, CommerceError> SqliteSerialRepository::validate(const std::string& serial) const {
  KR_ASSIGN(std::optional<SerialNumber> found, get_by_serial(serial));
  SerialValidation v;
  if (!found) {
    v.error = "Serial number not found";
    return v;
  }
  v.valid = true;
  v.serial_id = found->id;
  v.sku = found->sku;
  v.status = found->status;
  return v;
}

// Oldest units come first, the reverse of list(), so stock is offered in order of creation.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::get_available_for_sku(
    const std::string& sku, std::uint32_t limit) const {
  return select_serials(pool_, "SELECT * FROM serial_numbers WHERE sku = ? AND status = ? ORDER BY created_at ASC LIMIT ?",
                        {sku, status_param(SerialStatus::Available), std::int64_t{limit}});
}

// Sets no limit, so a lot of 250 units yields only the 100 newest.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::list_for_lot(const Uuid& lot_id) const {
  SerialFilter filter;
  filter.lot_id = lot_id;
  return list(std::move(filter));
}

// Filters on owner id and owner type together, so an owner of another type with the same id is not
// matched. The default page size of list() applies.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::list_for_customer(
    const Uuid& customer_id) const {
  SerialFilter filter;
  filter.current_owner_id = customer_id;
  filter.current_owner_type = "customer";
  return list(std::move(filter));
}

// Items succeed or fail one by one: a failure does not undo earlier items or stop later ones. The
// call itself returns success even if all items fail, so callers must look at the failures.
Result<BatchResult<SerialNumber>, CommerceError> SqliteSerialRepository::create_batch(
    std::vector<CreateSerialNumber> items) const {
  // No size limit here: each item is its own statement.
  BatchResult<SerialNumber> result;
  result.succeeded.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto created = create(std::move(items[i]));
    if (created.ok()) {
      result.add_success(std::move(created).value());
    } else {
      // The position in the input identifies the failed item, since its contents have been moved
      // into create().
      result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
    }
  }
  return result;
}

// Rows come back in no set order and unknown ids are simply absent, so match results by id, not by
// position. An id given twice yields its row once.
Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::get_batch(const std::vector<Uuid>& ids) const {
  if (ids.empty()) return std::vector<SerialNumber>();
  SqlParams params;
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  return select_serials(pool_, "SELECT * FROM serial_numbers WHERE id IN (" + placeholders(ids.size()) + ")", params);
}

Result<std::vector<SerialNumber>, CommerceError> SqliteSerialRepository::get_batch_by_serials(
    const std::vector<std::string>& serials) const {
  // With nothing to look up, the answer is known without a query, and no IN list without
  // placeholders is built.
  if (serials.empty()) return std::vector<SerialNumber>();
  SqlParams params(serials.begin(), serials.end());
  return select_serials(pool_, "SELECT * FROM serial_numbers WHERE serial IN (" + placeholders(serials.size()) + ")",
                        params);
}

}  // namespace kestrune::serials
