// SQLite wishlists: create, read, update, list with items by chunked IN
// queries, delete, and adding and removing items.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/domains/customers/wishlists/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::collect_rows;
using storage::first_row;
using storage::flag_column;
using storage::flag_param;
using storage::i64_column;
using storage::now_text;
using storage::optional_i32_column;
using storage::optional_text_column;
using storage::optional_text_param;
using storage::pooled;
using storage::single_row;
using storage::text_column;

namespace {

constexpr const char* kEntity = "wishlist";
constexpr const char* kItemEntity = "wishlist_item";
constexpr const char* kInsertWishlist =
    "INSERT INTO wishlists (id, customer_id, name, is_public, created_at, updated_at)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectWishlist = "SELECT * FROM wishlists WHERE id = ?";
// Items oldest first; those of one instant in the order they were added (the
// number add_item gives each, which neither the random item id nor the
// text-keyed table's rowid would keep across a dump).
constexpr std::string_view kItemOrder = " ORDER BY added_at, added_sequence";
constexpr const char* kDeleteItems = "DELETE FROM wishlist_items WHERE wishlist_id = ?";
constexpr const char* kDeleteWishlist = "DELETE FROM wishlists WHERE id = ?";
// Selects only the id, because add_item needs to know whether there is a row and never reads its
// contents.
constexpr const char* kWishlistExists = "SELECT id FROM wishlists WHERE id = ?";
// The item's number is one more than the highest of its wishlist, read in
// the write unit that adds it.
constexpr const char* kInsertItem =
    "INSERT INTO wishlist_items (id, wishlist_id, product_id, variant_id, priority, quantity, "
    "added_at, notes, added_sequence)\n"
    "                 VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
    "(SELECT COALESCE(MAX(added_sequence), 0) + 1 FROM wishlist_items WHERE wishlist_id = ?))";
constexpr const char* kTouchWishlist = "UPDATE wishlists SET updated_at = ? WHERE id = ?";
constexpr const char* kSelectItem = "SELECT * FROM wishlist_items WHERE id = ?";
constexpr const char* kRemoveItem =
    "DELETE FROM wishlist_items WHERE wishlist_id = ? AND product_id = ?";

using storage::instant_of;

// Columns are read by name, so their order in the table does not matter. Items are left empty for
// the caller to fill, and an id or time that cannot be parsed fails the whole read instead of
// yielding a partial wishlist.
Result<Wishlist, SqliteAccessError> map_wishlist_row(const Statement& row) {
  Wishlist w;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(w.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(std::string customer_id, text_column(row, "customer_id"));
  KR_ASSIGN(w.customer_id, storage::parse_uuid_sql(customer_id, kEntity, "customer_id"));
  KR_ASSIGN(w.name, text_column(row, "name"));
  KR_ASSIGN(w.is_public, flag_column(row, "is_public"));
  KR_ASSIGN(w.created_at, instant_of(row, kEntity, "created_at"));
  KR_ASSIGN(w.updated_at, instant_of(row, kEntity, "updated_at"));
  return w;
}

Result<WishlistItem, SqliteAccessError> row_to_item(const Statement& row) {
  WishlistItem item;
  KR_ASSIGN(std::string product_id, text_column(row, "product_id"));
  KR_ASSIGN(item.product_id, storage::parse_uuid_sql(product_id, kItemEntity, "product_id"));
  KR_ASSIGN(item.variant_id, optional_text_column(row, "variant_id"));
  KR_ASSIGN(item.added_at, instant_of(row, kItemEntity, "added_at"));
  // The column is called notes while the field is called note; the insert in add_item uses the
  // same column name.
  KR_ASSIGN(item.note, optional_text_column(row, "notes"));
  KR_ASSIGN(std::int64_t quantity, i64_column(row, "quantity"));
  // A stored 4294967297, which is 2^32 + 1, would read back as 1. Quantities written by add_item
  // start as 32-bit unsigned values, so they come back unchanged.
  item.quantity = static_cast<std::uint32_t>(quantity);  // the low 32 bits
  KR_ASSIGN(item.priority, optional_i32_column(row, "priority"));
  return item;
}

// Expects the row to exist: with no row, single_row fails instead of returning an empty value.
// update relies on this to report an unknown id. Items are not loaded here.
Result<Wishlist, SqliteAccessError> read_wishlist_by_id(Connection& connection,
                                                        const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectWishlist));
  select.bind_text(1, id);
  return single_row<Wishlist>(select, map_wishlist_row);
}

Result<std::vector<WishlistItem>, SqliteAccessError> load_wishlist_items(Connection& connection,
                                                                         const std::string& id) {
  std::string sql = "SELECT * FROM wishlist_items WHERE wishlist_id = ?";
  sql += kItemOrder;
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, id);
  return collect_rows<WishlistItem>(select, row_to_item);
}

// Fills the items of every wishlist of a page with one query per chunk of ids.
Status<SqliteAccessError> attach_items(Connection& connection, std::vector<Wishlist>& page) {
  // Groups are keyed by the wishlist_id text as stored and looked up by the text of the parsed id.
  // The two meet because the writes in this repository store ids in their to_string form.
  std::unordered_map<std::string, std::vector<WishlistItem>> groups;
  std::vector<std::string> ids;
  ids.reserve(page.size());
  // ids runs parallel to page, so ids[i] is the text of page[i].id. The last loop depends on this,
  // and neither vector may be reordered in between.
  for (const Wishlist& w : page) ids.push_back(w.id.to_string());
  // Splits the ids into half-open ranges of at most kWishlistItemChunk. A page of 501 lists gives
  // 0 to 500 and 500 to 501, hence two queries, the second with a single placeholder.
  for (std::size_t start = 0; start < ids.size(); start += kWishlistItemChunk) {
    const std::size_t end = std::min(ids.size(), start + kWishlistItemChunk);
    std::string sql = "SELECT * FROM wishlist_items WHERE wishlist_id IN (";
    sql += storage::placeholders(end - start);
    sql += ')';
    sql += kItemOrder;
    KR_ASSIGN(Statement select, connection.prepare(sql));
    // SQLite numbers parameters from 1 and each chunk has a statement of its own, so the index
    // restarts: in the second chunk, where start is 500, ids[500] is bound as parameter 1.
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), ids[i]);
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(std::string wishlist_id, text_column(select, "wishlist_id"));
      KR_ASSIGN(WishlistItem item, row_to_item(select));
      // Rows of different lists arrive interleaved by time, but appending keeps the query's order
      // within each list. A list's id falls into a single chunk, so its items never have to be
      // merged from two queries.
      groups[wishlist_id].push_back(std::move(item));
    }
  }
  for (std::size_t i = 0; i < page.size(); ++i) {
    auto found = groups.find(ids[i]);
    // A list without items has no group and keeps its empty vector.
    if (found != groups.end()) page[i].items = std::move(found->second);
  }
  return Unit{};
}

// Runs one statement that returns no rows. The parameters must be in the order of the question
// marks in the SQL. How many rows were changed is not passed on, so callers cannot tell from the
// result whether anything matched.
Status<SqliteAccessError> execute_params(Connection& connection, const char* sql,
                                         const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  bind_params(statement, params);
  KR_TRY(statement.execute());
  return Unit{};
}

}  // namespace

Result<Wishlist, CommerceError> SqliteWishlistRepository::create(CreateWishlist input) const {
  const std::string id = Uuid::new_v4().to_string();
  // One timestamp serves both created_at and updated_at, so a new wishlist starts with the two
  // equal.
  const std::string now = now_text();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Wishlist, SqliteAccessError> {
    KR_TRY(execute_params(c, kInsertWishlist,
                          {id, input.customer_id.to_string(), input.name,
                           flag_param(input.is_public), now, now}));
    return read_wishlist_by_id(c, id);
  });
}

Result<std::optional<Wishlist>, CommerceError> SqliteWishlistRepository::get(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  const std::string id_text = id.to_string();
  // The lambda gives all the steps a common SqliteAccessError result, so KR_ASSIGN can leave early
  // from any of them and the conversion to CommerceError happens in one place below.
  auto run = [&]() -> Result<std::optional<Wishlist>, SqliteAccessError> {
    std::optional<Wishlist> found;
    {
      KR_ASSIGN(Statement select, connection->prepare_cached(kSelectWishlist));
      select.bind_text(1, id_text);
      KR_ASSIGN(found, first_row<Wishlist>(select, map_wishlist_row));
    }
    // An unknown id ends here as a success with an empty optional, and the item query is skipped.
    if (!found) return found;
    KR_ASSIGN(found->items, load_wishlist_items(*connection, id_text));
    return found;
  };
  auto result = run();
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

Result<Wishlist, CommerceError> SqliteWishlistRepository::update(const Uuid& id,
                                                                 UpdateWishlist changes) const {
  const std::string id_text = id.to_string();
  // Starting with updated_at means that the SET list is never empty, so a call without any changes
  // is still valid SQL and just moves the timestamp. Parameters are bound in text order: with only
  // is_public present they are the time, the flag and the id.
  storage::StatementBuilder q("UPDATE wishlists SET updated_at = ?");
  q.bind(now_text());
  if (changes.name) q.set("name", *changes.name);
  if (changes.is_public) q.set("is_public", flag_param(*changes.is_public));
  q.append(" WHERE id = ?");
  q.bind(id_text);
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Wishlist, SqliteAccessError> {
    {
      KR_ASSIGN(Statement update, c.prepare_cached(q.sql()));
      bind_params(update, q.params());
      KR_TRY(update.execute());
    }
    // An UPDATE on an unknown id changes nothing and raises no error; it is this read that fails
    // and makes the whole call report it.
    KR_ASSIGN(Wishlist w, read_wishlist_by_id(c, id_text));
    KR_ASSIGN(w.items, load_wishlist_items(c, id_text));
    return w;
  });
}

Result<std::vector<Wishlist>, CommerceError> SqliteWishlistRepository::list(
    WishlistFilter filter) const {
  storage::StatementBuilder q("SELECT * FROM wishlists WHERE 1=1");
  // Each filter is optional and the conditions are combined, so an empty filter pages through the
  // wishlists of all customers, public and private.
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.is_public) q.equal("is_public", flag_param(*filter.is_public));
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  auto run = [&]() -> Result<std::vector<Wishlist>, SqliteAccessError> {
    std::vector<Wishlist> page;
    {
      KR_ASSIGN(Statement select, connection->prepare_cached(q.sql()));
      bind_params(select, q.params());
      KR_ASSIGN(page, collect_rows<Wishlist>(select, map_wishlist_row));
    }
    // With no lists there are no ids to ask for, so the item step is skipped.
    if (page.empty()) return page;
    KR_TRY(attach_items(*connection, page));
    return page;
  };
  auto result = run();
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

Status<CommerceError> SqliteWishlistRepository::delete_wishlist(const Uuid& id) const {
  // Items and list go together: a failure between them must not leave a
  // list whose items are already gone.
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  const std::string id_text = id.to_string();
  // For an unknown id both deletes match no rows and the transaction still succeeds.
  auto deleted = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
        KR_TRY(execute_params(c, kDeleteItems, {id_text}));
        KR_TRY(execute_params(c, kDeleteWishlist, {id_text}));
        return Unit{};
      });
  if (!deleted.ok()) return Err(storage::map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

Result<WishlistItem, CommerceError> SqliteWishlistRepository::add_item(
    const Uuid& wishlist_id, AddWishlistItem input) const {
  const std::string item_id = Uuid::new_v4().to_string();
  const std::string list_id = wishlist_id.to_string();
  const std::string now = now_text();
  return storage::run_write_unit(
      pool_, [&](Connection& c) -> Result<WishlistItem, SqliteAccessError> {
        {
          // Checking first makes an unknown wishlist fail as a missing row, before anything is
          // written. The statement is destroyed at the end of the block, ahead of the insert.
          KR_ASSIGN(Statement exists, c.prepare_cached(kWishlistExists));
          exists.bind_text(1, list_id);
          KR_ASSIGN(bool has_row, exists.step());
          if (!has_row) return Err(SqliteAccessError::no_row());
        }
        // The order follows the columns of kInsertItem: id, wishlist, product, variant, priority,
        // quantity, time and note. The ninth value is the wishlist id again, for the subquery that
        // works out added_sequence.
        SqlParams params{item_id, list_id, input.product_id.to_string(),
                         optional_text_param(input.variant_id)};
        if (input.priority) {
          params.emplace_back(std::int64_t{*input.priority});
        } else {
          params.emplace_back(nullptr);
        }
        // Only an absent quantity becomes 1; an explicit 0 is stored as 0. Widening to 64 bits
        // keeps large unsigned values from turning negative.
        params.emplace_back(std::int64_t{input.quantity.value_or(kDefaultWishlistItemQuantity)});
        params.emplace_back(now);
        params.push_back(optional_text_param(input.note));
        params.emplace_back(list_id);
        // On an empty list MAX gives NULL, COALESCE turns that into 0 and the item gets number 1;
        // if the highest number is 5, the next is 6. No lookup for the product comes before this,
        // so the conflict for a product already on the list arises from the insert being refused.
        KR_TRY(execute_params(c, kInsertItem, params));
        // Uses the same text as the item's added_at, so the list's updated_at equals it exactly.
        KR_TRY(execute_params(c, kTouchWishlist, {now, list_id}));
        // The item is read back by its new id, so the caller gets what was stored, including the
        // default quantity.
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectItem));
        select.bind_text(1, item_id);
        return single_row<WishlistItem>(select, row_to_item);
      });
}

Status<CommerceError> SqliteWishlistRepository::remove_item(const Uuid& wishlist_id,
                                                            const Uuid& product_id) const {
  const std::string now = now_text();
  const std::string list_id = wishlist_id.to_string();
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  auto run = [&]() -> Status<SqliteAccessError> {
    KR_TRY(execute_params(*connection, kRemoveItem, {list_id, product_id.to_string()}));
    // Runs whether or not the delete matched a row, so removing a product that is not on the list
    // still moves the list's updated_at. For an unknown list neither statement matches anything
    // and the call succeeds.
    return execute_params(*connection, kTouchWishlist, {now, list_id});
  };
  auto removed = run();
  if (!removed.ok()) return Err(storage::map_sqlite_error(std::move(removed).error()));
  return Unit{};
}

}  // namespace kestrune::customers
