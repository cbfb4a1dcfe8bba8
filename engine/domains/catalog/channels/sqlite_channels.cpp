// Sales channels over SQLite. Every write is one shared write unit that reads
// its row back before committing; update and delete check the API lock inside
// that same transaction, so no other writer can set or clear it in between.
#include "engine/core/enum_texts.hpp"
#include "engine/core/json_write.hpp"
#include "engine/domains/catalog/channels/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// Stores channels as rows of one table and decodes them back into Channel values. Writers prepare
// ids, times and JSON texts first, then hand run_write_unit a lambda that may run more than once;
// reads borrow a pooled connection and use mapped to turn a storage error into a CommerceError.
// Full rows are decoded by map_channel_row, so get, list and the read-backs of create, update and
// set_lock agree on the result. Update and delete_channel call check_unlocked first; set_lock
// leaves it out, since a locked channel could otherwise never be unlocked.
constexpr std::string_view kRecord = "channel";
// Selecting * works because map_channel_row finds its columns by name, so their order in the table
// does not matter.
constexpr std::string_view kSelectById = "SELECT * FROM channels WHERE id = ?";

// Builds the JSON array by hand and leaves quoting and escaping to write_json_string. Tags a and b
// give ["a","b"]; no tags give [], so the column holds a valid array in either case.
std::string tags_json(const std::vector<std::string>& tags) {
  std::string out = "[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ',';
    json::write_json_string(out, tags[i]);
  }
  out += ']';
  return out;
}

// Decodes one full row. The first column that fails to read or parse ends the mapping with its
// error, so a half-filled Channel is never returned.
Result<Channel, SqliteAccessError> map_channel_row(const Statement& row, const ColumnIndex& cols) {
  Channel c;
  KR_ASSIGN(std::string id_text, text_at(row, cols, "id"));
  KR_ASSIGN(c.id, storage::parse_uuid_sql(id_text, kRecord, "id"));
  KR_ASSIGN(c.name, text_at(row, cols, "name"));
  KR_ASSIGN(std::string type_text, text_at(row, cols, "channel_type"));
  auto type = parse_channel_type(type_text);
  // A stored text outside the known forms is an error; keeping the default SalesChannel would
  // report a kind the row does not hold.
  if (!type) return Err(storage::no_matching_variant(kChannelTypeTypePath, "channel", "channel_type", type_text));
  c.channel_type = *type;
  KR_ASSIGN(c.integration, optional_text_at(row, cols, "integration"));
  KR_ASSIGN(std::string status_text, text_at(row, cols, "status"));
  auto status = parse_channel_status(status_text);
  if (!status) return Err(storage::no_matching_variant(kChannelStatusTypePath, "channel", "status", status_text));
  c.status = *status;
  KR_ASSIGN(std::int64_t locked, i64_at(row, cols, "api_locked"));
  // Any nonzero value counts as locked, the same test check_unlocked makes, so the flag shown to
  // callers agrees with the refusal of their writes.
  c.api_locked = locked != 0;
  KR_ASSIGN(std::optional<std::string> warehouse, optional_text_at(row, cols, "default_warehouse_id"));
  KR_ASSIGN(c.default_warehouse_id, storage::parse_optional_uuid_sql(warehouse, kRecord, "default_warehouse_id"));
  KR_ASSIGN(std::string tags_text, text_at(row, cols, "tags"));
  KR_ASSIGN(c.tags, storage::parse_string_list_json_sql(tags_text, kRecord, "tags"));
  KR_ASSIGN(std::string metadata_text, text_at(row, cols, "metadata"));
  KR_ASSIGN(c.metadata, storage::parse_json_value_sql(metadata_text, kRecord, "metadata"));
  KR_ASSIGN(std::string created_text, text_at(row, cols, "created_at"));
  KR_ASSIGN(c.created_at, storage::parse_datetime_sql(created_text, kRecord, "created_at"));
  KR_ASSIGN(std::string updated_text, text_at(row, cols, "updated_at"));
  KR_ASSIGN(c.updated_at, storage::parse_datetime_sql(updated_text, kRecord, "updated_at"));
  return c;
}

// A missing row is a success holding an empty optional: get passes that on as it is, while
// read_back turns it into NotFound.
Result<std::optional<Channel>, SqliteAccessError> select_channel(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement select, c.prepare_cached(kSelectById));
  select.bind_text(1, id);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::optional<Channel>();
  KR_ASSIGN(Channel channel, map_channel_row(select, ColumnIndex(select)));
  return std::optional<Channel>(std::move(channel));
}

// The row read back inside a write unit; NotFound when it is gone.
Result<Channel, SqliteAccessError> read_back(Connection& c, const std::string& id) {
  KR_ASSIGN(std::optional<Channel> channel, select_channel(c, id));
  // boxed lets a CommerceError travel as the SqliteAccessError that the lambda of a write unit has
  // to return.
  if (!channel) return boxed(CommerceError::not_found());
  return std::move(*channel);
}

// The lock check of update and delete: NotFound, or Conflict while locked.
Status<SqliteAccessError> check_unlocked(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement select, c.prepare_cached("SELECT api_locked FROM channels WHERE id = ?"));
  select.bind_text(1, id);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return boxed(CommerceError::not_found());
  // Result columns count from 0 while bound parameters count from 1; api_locked is the only column
  // selected.
  KR_ASSIGN(std::int64_t locked, select.get_i64(0));
  if (locked != 0) return boxed(CommerceError::conflict("channel is API-locked"));
  return Unit{};
}

}  // namespace

std::unique_ptr<ChannelRepository> make_sqlite_channel_repository(storage::DbPool pool) {
  return std::make_unique<SqliteChannelRepository>(std::move(pool));
}

Result<Channel, CommerceError> SqliteChannelRepository::create(const CreateChannel& input) const {
  // Id and time are fixed before the unit starts, so a retried attempt inserts the same row under
  // the same id. The one time fills both created_at and updated_at, which therefore start equal.
  const std::string id = Uuid::new_v4().to_string();
  const std::string now = Instant::now().to_rfc3339();
  const std::string tags = tags_json(input.tags);
  const std::string metadata = json::to_compact_sorted(input.metadata);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Channel, SqliteAccessError> {
    // Status and lock are literals because CreateChannel carries neither. That leaves nine
    // parameters for eleven columns, so default_warehouse_id, the seventh column, is parameter 5.
    KR_ASSIGN(Statement insert,
              c.prepare_cached("INSERT INTO channels (id, name, channel_type, integration, status, api_locked, "
                               "default_warehouse_id, tags, metadata, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, 'active', 0, ?, ?, ?, ?, ?)"));
    insert.bind_text(1, id)
        .bind_text(2, input.name)
        .bind_text(3, channel_type_text(input.channel_type))
        .bind_optional_text(4, input.integration);
    if (input.default_warehouse_id) insert.bind_text(5, input.default_warehouse_id->to_string());
    else insert.bind_null(5);
    insert.bind_text(6, tags).bind_text(7, metadata).bind_text(8, now).bind_text(9, now);
    KR_TRY(insert.execute());
    return read_back(c, id);
  });
}

Result<std::optional<Channel>, CommerceError> SqliteChannelRepository::get(const Uuid& id) const {
  // The connection stays in this local until the function returns, so it outlives the statement
  // prepared inside select_channel.
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(select_channel(*connection, id.to_string()));
}

Result<Channel, CommerceError> SqliteChannelRepository::update(const Uuid& id, const UpdateChannel& input) const {
  const std::string id_text = id.to_string();
  // Opening with updated_at gives the SET list a first term, so the statement is valid even when
  // no field is given; such a call only moves the time. Parameters must follow the order of the
  // text: with a name and tags given they are time, name, tags, id.
  storage::StatementBuilder q("UPDATE channels SET updated_at = ?");
  q.bind(Instant::now().to_rfc3339());
  if (input.name) q.set("name", *input.name);
  if (input.integration) q.set("integration", *input.integration);
  // A deleted channel can be set back to active here, because check_unlocked looks at the lock and
  // not at the status.
  if (input.status) q.set("status", std::string(channel_status_text(*input.status)));
  if (input.default_warehouse_id) q.set("default_warehouse_id", input.default_warehouse_id->to_string());
  if (input.tags) q.set("tags", tags_json(*input.tags));
  if (input.metadata) q.set("metadata", json::to_compact_sorted(*input.metadata));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Channel, SqliteAccessError> {
    KR_TRY(check_unlocked(c, id_text));
    KR_ASSIGN(Statement update, c.prepare_cached(q.sql()));
    storage::bind_params(update, q.params());
    KR_TRY(update.execute());
    return read_back(c, id_text);
  });
}

Result<std::vector<Channel>, CommerceError> SqliteChannelRepository::list(const ChannelFilter& filter) const {
  // This fixed condition opens the WHERE clause, so the filters below can each be added as one
  // more condition and only narrow the list.
  storage::StatementBuilder q("SELECT * FROM channels WHERE status != 'deleted'");
  if (filter.channel_type) q.equal("channel_type", std::string(channel_type_text(*filter.channel_type)));
  if (filter.status) q.equal("status", std::string(channel_status_text(*filter.status)));
  if (filter.integration) q.equal("integration", *filter.integration);
  if (filter.api_locked) q.equal("api_locked", std::int64_t{*filter.api_locked ? 1 : 0});
  // A type of channel has a few; a status is shared by all.
  constexpr std::string_view kChannelWalks[] = {"channel_type", "status"};
  q.walk_rarest(kChannelWalks);
  q.append(" ORDER BY created_at DESC").page(filter.limit, filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The inner lambda lets KR_ASSIGN return a SqliteAccessError, which mapped then converts in one
  // place. One row that fails to decode fails the whole list.
  auto read = [&]() -> Result<std::vector<Channel>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(q.sql()));
    storage::bind_params(select, q.params());
    std::vector<Channel> out;
    // Built once for the statement and shared by its rows, since the column positions do not
    // change between steps.
    const ColumnIndex columns(select);
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(Channel c, map_channel_row(select, columns));
      out.push_back(std::move(c));
    }
    return out;
  };
  return mapped(read());
}

Status<CommerceError> SqliteChannelRepository::delete_channel(const Uuid& id) const {
  const std::string id_text = id.to_string();
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    KR_TRY(check_unlocked(c, id_text));
    // Only the status is written: the row stays readable through get, and its product mappings are
    // not touched. Deleting an unlocked channel that is already deleted succeeds again.
    KR_ASSIGN(Statement retire, c.prepare_cached("UPDATE channels SET status = 'deleted' WHERE id = ?"));
    retire.bind_text(1, id_text);
    KR_TRY(retire.execute());
    return Unit{};
  }));
  return Unit{};
}

Result<Channel, CommerceError> SqliteChannelRepository::set_lock(const Uuid& id, bool locked) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Channel, SqliteAccessError> {
    // An unknown id matches no row, which is no error to SQLite; read_back then finds nothing and
    // ends the unit with NotFound. Setting the lock to the value it already has still moves
    // updated_at.
    KR_ASSIGN(Statement update,
              c.prepare_cached("UPDATE channels SET api_locked = ?, updated_at = ? WHERE id = ?"));
    update.bind_int(1, locked ? 1 : 0).bind_text(2, now).bind_text(3, id_text);
    KR_TRY(update.execute());
    return read_back(c, id_text);
  });
}

}  // namespace kestrune::catalog
