// Reading a page of records with the lines of the whole page: one statement
// for the page and one for the lines of every record on it, whatever the
// page's length. A statement per record made a page of 50 carts cost 101
// statements where two do.
//
// The lines statement takes the page's ids as one JSON array, bound to its
// only parameter and read by "<owner column> IN (SELECT value FROM
// json_each(?))": its text is the same for a page of any length, so it is
// prepared once and cached, and no page meets SQLite's bound on the
// variables of one statement.
//
//   KR_ASSIGN(std::vector<Cart> carts, storage::select_rows<Cart>(c, page_sql, params, map_cart_row));
//   KR_TRY(storage::attach_page_lines(c, carts, &Cart::items, &CartItem::cart_id, kSelectPageItems,
//                                     map_item_row));
//
// Each record's lines keep the order the statement gives them, so a
// statement ordered as the single record's read (ORDER BY created_at, rowid)
// hands each record the lines that read gives, in its order.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::storage {

// The ids as a JSON array of their texts: ["<uuid>","<uuid>",...].
std::string json_id_array(const std::vector<Uuid>& ids);

// Runs `sql` (its one parameter the JSON array of the records' ids), maps
// each row with `map` and hands each record the lines whose `owner` is its
// id, into its member `lines`, in the statement's order. A record without
// lines gets none; the first row that does not map fails the read.
template <typename Record, typename Line, typename Map>
Status<SqliteAccessError> attach_page_lines(Connection& connection, std::vector<Record>& records,
                                            std::vector<Line> Record::*lines, Uuid Line::*owner,
                                            std::string_view sql, Map&& map) {
  if (records.empty()) return Unit{};
  std::vector<Uuid> ids;
  ids.reserve(records.size());
  for (const Record& record : records) ids.push_back(record.id);
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, json_id_array(ids));
  std::unordered_map<Uuid, std::vector<Line>> by_owner;
  by_owner.reserve(records.size());
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(Line line, map(select));
    Uuid key = line.*owner;
    by_owner[key].push_back(std::move(line));
  }
  for (Record& record : records) {
    auto found = by_owner.find(record.id);
    if (found == by_owner.end()) {
      (record.*lines).clear();
    } else {
      record.*lines = std::move(found->second);
    }
  }
  return Unit{};
}

// Runs `body` on `connection` inside one read transaction, so that the page
// and the lines read after it see one state of the file (a line added
// between the two statements would otherwise show beside a page that
// predates it). A connection already inside a transaction runs `body` in
// that one. `body` returns a Result<T, SqliteAccessError>.
template <typename F>
auto in_one_snapshot(Connection& connection, F&& body) -> decltype(body()) {
  if (connection.in_transaction()) return body();
  {
    KR_ASSIGN(Statement begin, connection.prepare_cached("BEGIN"));
    KR_TRY(begin.execute());
  }
  auto result = body();
  // A read transaction has nothing to write back: its end fails only on a
  // connection that is already broken, and after a failed body the failure
  // reported is the body's own.
  auto end = connection.prepare_cached(result.ok() ? "COMMIT" : "ROLLBACK");
  if (!end.ok()) {
    if (result.ok()) return Err(std::move(end).error());
    return result;
  }
  auto ended = end.value().execute();
  if (result.ok() && !ended.ok()) return Err(std::move(ended).error());
  return result;
}

}  // namespace kestrune::storage
