// SQLite returns: create, get, update, list and count.
#include <utility>

#include "engine/domains/returns/repository.hpp"
#include "engine/domains/returns/return_writes.hpp"
#include "engine/domains/returns/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::returns {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;

// The filter's conditions in their fixed order; the cursor only when asked
// (a count is not paged).
void append_filter(storage::StatementBuilder& q, const ReturnFilter& filter, bool with_cursor) {
  // Conditions are added in the order of these lines and their values are bound in that same
  // order, so a filter with a customer and a status gives two conditions, customer first. An
  // absent field adds nothing.
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(return_status_text(*filter.status)));
  if (filter.reason) q.equal("reason", std::string(return_reason_text(*filter.reason)));
  // Both bounds are compared with created_at in their RFC 3339 form, so a date filter relies on
  // the stored texts being in that form too.
  if (filter.from_date) q.at_least("created_at", filter.from_date->to_rfc3339());
  if (filter.to_date) q.at_most("created_at", filter.to_date->to_rfc3339());
  if (with_cursor && filter.cursor) {
    // Keeps the rows that come after the cursor in newest-first order. With a cursor at time T and
    // id "b", a row at T with id "a" is kept, while "b" itself and "c" at T are left out. The time
    // is bound twice because the condition has two placeholders for it.
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
}

}  // namespace

Result<CreateReturnOutcome, CommerceError> SqliteReturnRepository::create_or_replay(CreateReturn request) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // One plain BEGIN IMMEDIATE without the unit's retry: a database that
  // stays busy past SQLite's own wait fails the create.
  auto outcome = storage::run_immediate_transaction(
      *connection, [&](Connection& c) { return create_return_in_transaction(c, request); });
  if (!outcome.ok()) return Err(storage::map_sqlite_error(std::move(outcome).error()));
  return std::move(outcome).value();
}

// Runs the same path as create_or_replay and hands back the record alone, so a caller that needs
// the rest of the outcome must call that method instead.
Result<Return, CommerceError> SqliteReturnRepository::create(CreateReturn request) const {
  KR_ASSIGN(CreateReturnOutcome outcome, create_or_replay(std::move(request)));
  return std::move(outcome.record);
}

Result<std::optional<Return>, CommerceError> SqliteReturnRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_return(c, id); });
}

Result<Return, CommerceError> SqliteReturnRepository::update(const Uuid& id, UpdateReturn changes) const {
  // The unit may run this lambda again after a busy database, so `changes` is passed on without
  // being moved from, and the time is taken inside so that a later attempt stamps its own.
  return storage::run_write_unit(pool_, [&](Connection& c) {
    return update_return_in_transaction(c, id, changes, Instant::now());
  });
}

Result<std::vector<Return>, CommerceError> SqliteReturnRepository::list(ReturnFilter filter) const {
  // The constant condition gives every filter condition something to follow, so an empty filter
  // still leaves a valid statement.
  storage::StatementBuilder q("SELECT * FROM returns WHERE 1=1");
  append_filter(q, filter, true);
  // This order must stay in step with the cursor condition in append_filter; id breaks ties
  // between equal created_at values, without which a page boundary could skip or repeat rows.
  q.append(" ORDER BY created_at DESC, id DESC");
  // A cursor already skips the earlier pages, so an offset on top of it would drop further rows.
  q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) -> Result<std::vector<Return>, SqliteAccessError> {
    KR_ASSIGN(std::vector<Return> rows, storage::select_rows<Return>(c, q.sql(), q.params(), map_return_row));
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const Return& r : rows) ids.push_back(r.id.to_string());
    // The items of the whole page are loaded in one call on the same connection and then handed
    // out to their returns, instead of one call per return.
    KR_ASSIGN(auto items, load_items_for_returns(c, ids));
    attach_items(rows, items);
    return rows;
  });
}

// Limit, offset and cursor are left out, so the number covers every matching return and does not
// shrink from page to page.
Result<std::int64_t, CommerceError> SqliteReturnRepository::count(ReturnFilter filter) const {
  storage::StatementBuilder q("SELECT COUNT(*) FROM returns WHERE 1=1");
  append_filter(q, filter, false);
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return storage::query_count(c, q.sql(), q.params()); });
}

}  // namespace kestrune::returns
