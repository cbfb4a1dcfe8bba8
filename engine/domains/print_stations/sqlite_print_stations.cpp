// SQLite print stations: pairing, reading and revoking stations, and the
// job queue (enqueue, poll for the oldest queued job, complete, list).
#include <string>

#include "engine/domains/print_stations/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::print_stations {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kStationEntity = "print_station";
constexpr std::string_view kJobEntity = "print_job";

// revoked is written as the literal 0, and last_seen_at is left out of the column list because a
// new station has not polled yet; next_job is where that column gets its value.
constexpr std::string_view kInsertStation =
    "INSERT INTO print_stations (id, name, token_hash, printers, revoked, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, 0, ?, ?)";
constexpr std::string_view kSelectStation = "SELECT * FROM print_stations WHERE id = ?";
constexpr std::string_view kListStations = "SELECT * FROM print_stations ORDER BY created_at DESC";
// Sets the flag whatever it was before, so revoking twice leaves the station revoked and only
// moves updated_at.
constexpr std::string_view kRevokeStation = "UPDATE print_stations SET revoked = 1, updated_at = ? WHERE id = ?";
constexpr std::string_view kStationRevoked = "SELECT revoked FROM print_stations WHERE id = ?";
constexpr std::string_view kTouchStation =
    "UPDATE print_stations SET last_seen_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kInsertJob =
    "INSERT INTO print_jobs (id, station_id, printer_name, payload_kind, payload, status, created_at) "
    "VALUES (?, ?, ?, ?, ?, 'queued', ?)";
constexpr std::string_view kSelectJob = "SELECT * FROM print_jobs WHERE id = ?";
// Oldest first, one row at most. Two queued jobs of a station with the same created_at have no
// defined order between them.
constexpr std::string_view kOldestQueuedJob =
    "SELECT id FROM print_jobs WHERE station_id = ? AND status = 'queued' ORDER BY created_at ASC LIMIT 1";
// The WHERE tests only the id, not the status. This relies on next_job having just selected that
// id as queued inside the same write unit.
constexpr std::string_view kPickUpJob = "UPDATE print_jobs SET status = 'picked_up', picked_up_at = ? WHERE id = ?";
constexpr std::string_view kCompleteJob = "UPDATE print_jobs SET status = ? WHERE id = ?";
constexpr std::string_view kStationRevokedMessage = "station is revoked";

// Builds a station from the row the statement stands on; the caller must have stepped it to a row
// first. token_hash is not among the resolved columns, so the mapped station does not carry it.
Result<PrintStation, SqliteAccessError> map_print_station_row(const Statement& row) {
  const std::string_view e = kStationEntity;
  int id = 0, name = 0, printers = 0, revoked = 0, last_seen = 0, created = 0, updated = 0;
  // The queries use SELECT *, so positions are looked up by column name and the order of the
  // table's columns does not matter. The zeros above are placeholders until this call has filled
  // them in.
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"name", &name},
                                        {"printers", &printers},
                                        {"revoked", &revoked},
                                        {"last_seen_at", &last_seen},
                                        {"created_at", &created},
                                        {"updated_at", &updated}}));
  PrintStation s;
  // A string_view owns no characters, so each view is parsed into the record here, before the
  // caller steps the statement to another row.
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(s.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(s.name, row.get_text(name));
  KR_ASSIGN(std::string_view printers_json, row.get_text_view(printers));
  KR_ASSIGN(s.printers, storage::parse_string_list_json_sql(printers_json, e, "printers"));
  KR_ASSIGN(std::int64_t revoked_value, row.get_i64(revoked));
  // Any non-zero integer counts as revoked, not just the 1 that kRevokeStation writes.
  s.revoked = revoked_value != 0;
  // Read as optional because the column stays without a value until the station's first poll.
  KR_ASSIGN(std::optional<std::string> last_seen_text, row.get_optional_text(last_seen));
  KR_ASSIGN(s.last_seen_at, storage::parse_optional_datetime_sql(last_seen_text, e, "last_seen_at"));
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(s.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::string_view updated_text, row.get_text_view(updated));
  KR_ASSIGN(s.updated_at, storage::parse_datetime_sql(updated_text, e, "updated_at"));
  return s;
}

// Builds a job from the current row in the same way as map_print_station_row. printer_name and
// picked_up_at may be absent: the first when the job named no printer, the second while the job is
// still queued.
Result<PrintJob, SqliteAccessError> map_print_job_row(const Statement& row) {
  const std::string_view e = kJobEntity;
  int id = 0, station = 0, printer = 0, kind = 0, payload = 0, status = 0, created = 0, picked = 0;
  KR_TRY(storage::resolve_columns(row, {{"id", &id},
                                        {"station_id", &station},
                                        {"printer_name", &printer},
                                        {"payload_kind", &kind},
                                        {"payload", &payload},
                                        {"status", &status},
                                        {"created_at", &created},
                                        {"picked_up_at", &picked}}));
  PrintJob j;
  KR_ASSIGN(std::string_view id_text, row.get_text_view(id));
  KR_ASSIGN(j.id, storage::parse_uuid_sql(id_text, e, "id"));
  KR_ASSIGN(std::string_view station_text, row.get_text_view(station));
  KR_ASSIGN(j.station_id, storage::parse_uuid_sql(station_text, e, "station_id"));
  KR_ASSIGN(j.printer_name, row.get_optional_text(printer));
  KR_ASSIGN(std::string_view kind_text, row.get_text_view(kind));
  // A kind text that matches no known kind is a failure, not a default value, and status below is
  // treated alike. In list_jobs one such row therefore fails the whole list.
  auto parsed_kind = parse_print_payload_kind(kind_text);
  if (!parsed_kind) return Err(storage::no_matching_variant(kPrintPayloadKindTypePath, "print_job", "payload_kind",
                                                            kind_text));
  j.payload_kind = *parsed_kind;
  KR_ASSIGN(j.payload, row.get_text(payload));
  KR_ASSIGN(std::string_view status_text, row.get_text_view(status));
  auto parsed_status = parse_print_job_status(status_text);
  if (!parsed_status) return Err(storage::no_matching_variant(kPrintJobStatusTypePath, "print_job", "status",
                                                              status_text));
  j.status = *parsed_status;
  KR_ASSIGN(std::string_view created_text, row.get_text_view(created));
  KR_ASSIGN(j.created_at, storage::parse_datetime_sql(created_text, e, "created_at"));
  KR_ASSIGN(std::optional<std::string> picked_text, row.get_optional_text(picked));
  KR_ASSIGN(j.picked_up_at, storage::parse_optional_datetime_sql(picked_text, e, "picked_up_at"));
  return j;
}

// The one row of `sql` for `id`; no row is the no-row failure (NotFound).
template <typename T, typename Map>
Result<T, SqliteAccessError> load_one(Connection& c, std::string_view sql, const std::string& id, Map map) {
  // The mapper runs while the statement still stands on its row, so what it returns must own its
  // data; s is gone once this function returns.
  KR_ASSIGN(Statement s, c.prepare_cached(sql));
  s.bind_text(1, id);
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return map(s);
}

// The write operations call this on their own connection after writing, so it sees the change they
// have just made although it is not committed yet.
Result<PrintStation, SqliteAccessError> load_print_station(Connection& c, const std::string& id) {
  return load_one<PrintStation>(c, kSelectStation, id, map_print_station_row);
}

Result<PrintJob, SqliteAccessError> load_print_job(Connection& c, const std::string& id) {
  return load_one<PrintJob>(c, kSelectJob, id, map_print_job_row);
}

// Whether the station is revoked, or none when there is no such station.
Result<std::optional<bool>, SqliteAccessError> station_revoked(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kStationRevoked));
  s.bind_text(1, id);
  KR_ASSIGN(bool has_row, s.step());
  if (!has_row) return std::optional<bool>();
  // Index 0 is enough here, since kStationRevoked selects a single column.
  KR_ASSIGN(std::int64_t revoked, s.get_i64(0));
  return std::optional<bool>(revoked != 0);
}

// Code inside a write unit can only fail with a SqliteAccessError, so the Conflict meant for the
// caller travels boxed in one. enqueue_job and next_job share it and so refuse with the same
// message.
Err<SqliteAccessError> revoked_failure() {
  return Err(SqliteAccessError::boxed(CommerceError::conflict(std::string(kStationRevokedMessage))));
}

}  // namespace

// The id, time, token and hash are made before the write unit and only read inside it, so running
// the lambda again would write the same values.
Result<PairStationResult, CommerceError> SqlitePrintStationRepository::pair(PairStation input) const {
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  // Only the hash goes into the row. The plain token leaves through the result of this call and
  // cannot be read back later by get_station or list_stations.
  std::string token = new_pairing_token();
  const std::string token_hash = pairing_token_hash(token);
  const std::string printers = storage::serialize_string_list_json(input.printers);
  KR_ASSIGN(PrintStation station,
            storage::run_write_unit(pool_, [&](Connection& c) -> Result<PrintStation, SqliteAccessError> {
              KR_ASSIGN(Statement insert, c.prepare_cached(kInsertStation));
              // The numbers follow the question marks in kInsertStation, not the columns. now is
              // bound twice, so created_at and updated_at start out equal.
              insert.bind_text(1, id)
                  .bind_text(2, input.name)
                  .bind_text(3, token_hash)
                  .bind_text(4, printers)
                  .bind_text(5, now)
                  .bind_text(6, now);
              KR_TRY(insert.execute());
              return load_print_station(c, id);
            }));
  return PairStationResult{std::move(station), std::move(token)};
}

Result<std::vector<PrintStation>, CommerceError> SqlitePrintStationRepository::list_stations() const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda gathers the storage failures of preparing, stepping and mapping in one Result,
  // which is then converted to a CommerceError in a single place.
  auto read = [&]() -> Result<std::vector<PrintStation>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(kListStations));
    std::vector<PrintStation> out;
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      // A row that cannot be mapped ends the read with its error; the stations gathered so far are
      // dropped, not returned as a partial list.
      KR_ASSIGN(PrintStation station, map_print_station_row(s));
      out.push_back(std::move(station));
    }
    return out;
  };
  auto stations = read();
  if (!stations.ok()) return Err(storage::map_sqlite_error(std::move(stations).error()));
  return std::move(stations).value();
}

Result<std::optional<PrintStation>, CommerceError> SqlitePrintStationRepository::get_station(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto station = load_print_station(connection.get(), id.to_string());
  if (station.ok()) return std::optional<PrintStation>(std::move(station).value());
  // Only the missing row becomes an empty optional. Any other failure, such as an unreadable
  // column, is still reported as an error.
  if (station.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<PrintStation>();
  return Err(storage::map_sqlite_error(std::move(station).error()));
}

// For an unknown id the UPDATE changes no row and still succeeds; it is the read-back that then
// fails with the no-row error.
Result<PrintStation, CommerceError> SqlitePrintStationRepository::revoke_station(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PrintStation, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(kRevokeStation));
    update.bind_text(1, now).bind_text(2, id_text);
    KR_TRY(update.execute());
    return load_print_station(c, id_text);
  });
}

Result<PrintJob, CommerceError> SqlitePrintStationRepository::enqueue_job(const Uuid& station_id,
                                                                         EnqueuePrintJob input) const {
  const std::string job_id = Uuid::new_v4().to_string();
  const std::string station = station_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PrintJob, SqliteAccessError> {
    // The check and the insert share one write unit, so the revoked flag tested here belongs to
    // the same transaction as the new job.
    KR_ASSIGN(std::optional<bool> revoked, station_revoked(c, station));
    // Must come before the next test, because dereferencing an empty optional is undefined.
    if (!revoked) return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    if (*revoked) return revoked_failure();
    KR_ASSIGN(Statement insert, c.prepare_cached(kInsertJob));
    // 'queued' is a literal in the SQL and takes no number, so created_at is the seventh column
    // but parameter 6.
    insert.bind_text(1, job_id)
        .bind_text(2, station)
        .bind_optional_text(3, input.printer_name)
        .bind_text(4, print_payload_kind_text(input.payload_kind))
        .bind_text(5, input.payload)
        .bind_text(6, now);
    KR_TRY(insert.execute());
    return load_print_job(c, job_id);
  });
}

// Polling writes as well as reads, hence the write unit: it stamps the station, takes the oldest
// queued job and marks it picked up. With jobs queued at 10:00 and 10:05, the first poll returns
// the 10:00 job, the second the 10:05 one and the third nothing.
Result<std::optional<PrintJob>, CommerceError> SqlitePrintStationRepository::next_job(const Uuid& station_id) const {
  const std::string station = station_id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(
      pool_, [&](Connection& c) -> Result<std::optional<PrintJob>, SqliteAccessError> {
        KR_ASSIGN(std::optional<bool> revoked, station_revoked(c, station));
        // Only a station known to be revoked is refused. An unknown id passes, unlike in
        // enqueue_job, and the touch below then changes no row.
        if (revoked && *revoked) return revoked_failure();
        // Done before the search, so a poll that finds no job still refreshes last_seen_at.
        KR_ASSIGN(Statement touch, c.prepare_cached(kTouchStation));
        touch.bind_text(1, now).bind_text(2, now).bind_text(3, station);
        KR_TRY(touch.execute());
        std::string job_id;
        {
          // The inner block ends the SELECT before the UPDATE of the same table is prepared.
          // job_id is declared outside it because it must outlive the statement.
          KR_ASSIGN(Statement oldest, c.prepare_cached(kOldestQueuedJob));
          oldest.bind_text(1, station);
          KR_ASSIGN(bool has_row, oldest.step());
          // An empty queue is a successful result, not an error, so the touch above is not undone
          // by a failure.
          if (!has_row) return std::optional<PrintJob>();
          KR_ASSIGN(job_id, oldest.get_text(0));
        }
        KR_ASSIGN(Statement pick, c.prepare_cached(kPickUpJob));
        pick.bind_text(1, now).bind_text(2, job_id);
        KR_TRY(pick.execute());
        // Loaded after the update, so the returned job already shows picked_up and its pick-up
        // time.
        KR_ASSIGN(PrintJob job, load_print_job(c, job_id));
        return std::optional<PrintJob>(std::move(job));
      });
}

// success selects between the two final statuses, printed and failed; picked_up_at keeps its
// value. As in revoke_station, an unknown id shows up only when the job is read back.
Result<PrintJob, CommerceError> SqlitePrintStationRepository::complete_job(const Uuid& job_id, bool success) const {
  const std::string id = job_id.to_string();
  const PrintJobStatus status = success ? PrintJobStatus::Printed : PrintJobStatus::Failed;
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<PrintJob, SqliteAccessError> {
    KR_ASSIGN(Statement update, c.prepare_cached(kCompleteJob));
    update.bind_text(1, print_job_status_text(status)).bind_text(2, id);
    KR_TRY(update.execute());
    return load_print_job(c, id);
  });
}

Result<std::vector<PrintJob>, CommerceError> SqlitePrintStationRepository::list_jobs(const Uuid& station_id,
                                                                                     PrintJobFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM print_jobs WHERE station_id = ?");
  // Binds the question mark already in the text above. It must come before any filter value so
  // that the parameters keep the order of their placeholders.
  q.bind(station_id.to_string());
  // The status condition has to be added before ORDER BY is appended, as SQL allows no further
  // conditions after it. Without a status, jobs in every status are listed.
  if (filter.status) q.equal("status", std::string(print_job_status_text(*filter.status)));
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto read = [&]() -> Result<std::vector<PrintJob>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(q.sql()));
    // The SQL text varies with the filter, so the values come from the builder that wrote the text
    // and the two cannot drift apart.
    storage::bind_params(s, q.params());
    std::vector<PrintJob> out;
    for (;;) {
      KR_ASSIGN(bool has_row, s.step());
      if (!has_row) break;
      KR_ASSIGN(PrintJob job, map_print_job_row(s));
      out.push_back(std::move(job));
    }
    return out;
  };
  auto jobs = read();
  if (!jobs.ok()) return Err(storage::map_sqlite_error(std::move(jobs).error()));
  return std::move(jobs).value();
}

}  // namespace kestrune::print_stations
