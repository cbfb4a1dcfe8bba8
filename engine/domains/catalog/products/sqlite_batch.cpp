// Product batches. The item-by-item forms hand each item to the single
// operation and record its outcome; the atomic forms run every item's
// statements in one "BEGIN IMMEDIATE" transaction on one connection, so the
// first failing item leaves nothing of the batch behind.
#include "engine/domains/catalog/products/sqlite_repository.hpp"
#include "engine/domains/catalog/sql_result.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::catalog {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

using storage::placeholders;

// Gives run_batch_items the product id as the key of an update item. create_batch passes no such
// function, since its items have no id before they are inserted.
std::optional<std::string> key_of_pair(const std::pair<Uuid, UpdateProduct>& item) {
  return item.first.to_string();
}

std::optional<std::string> key_of_id(const Uuid& id) { return id.to_string(); }

}  // namespace

// Each item goes through create, which takes its own connection and transaction, so products
// already stored stay stored when a later item fails.
Result<BatchResult<Product>, CommerceError> SqliteProductRepository::create_batch(
    std::vector<CreateProduct> items) const {
  return run_batch_items(std::move(items), [this](CreateProduct&& item) { return create(item); });
}

// Returns the products in the order of items. Size and emptiness are checked first, so an
// oversized or empty batch takes no connection and opens no transaction.
Result<std::vector<Product>, CommerceError> SqliteProductRepository::create_batch_atomic(
    std::vector<CreateProduct> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<Product>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Product>, SqliteAccessError> {
        std::vector<Product> created;
        created.reserve(items.size());
        for (const CreateProduct& item : items) {
          // All items share connection c, so the slug and SKU checks see the rows that earlier
          // items have just inserted. Two items with the same slug fail at the second, and the
          // error leaves the lambda so that the transaction is not committed.
          KR_ASSIGN(Product p, product_sql::insert_new_product(c, item));
          created.push_back(std::move(p));
        }
        return created;
      }));
}

Result<BatchResult<Product>, CommerceError> SqliteProductRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateProduct>> items) const {
  // Every pair goes through the single update, so one item's failure does not undo the others.
  return run_batch_items(
      std::move(items),
      [this](std::pair<Uuid, UpdateProduct>&& item) { return update(item.first, item.second); },
      key_of_pair);
}

Result<std::vector<Product>, CommerceError> SqliteProductRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateProduct>> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<Product>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Product>, SqliteAccessError> {
        std::vector<Product> updated;
        updated.reserve(items.size());
        for (const auto& [id, changes] : items) {
          // Items are applied in order. An id listed twice is updated twice and has two entries in
          // the result.
          KR_ASSIGN(Product p, product_sql::apply_product_update(c, id, changes));
          updated.push_back(std::move(p));
        }
        return updated;
      }));
}

Result<BatchResult<Uuid>, CommerceError> SqliteProductRepository::delete_batch(std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [this](Uuid&& id) -> Result<Uuid, CommerceError> {
        // delete_product returns no value, so the id itself is handed back as the outcome of a
        // successful item.
        KR_TRY(delete_product(id));
        return id;
      },
      key_of_id);
}

// Archives the products instead of removing their rows. They drop out of list and count unless the
// filter asks for a status, but get_batch still returns them.
Status<CommerceError> SqliteProductRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The text holds one placeholder per id and so changes with the batch size, which is why ids
  // must not be empty here.
  const std::string sql =
      "UPDATE products SET status = 'archived', updated_at = ? WHERE id IN (" + placeholders(ids.size()) + ")";
  // Taken once, before the transaction, so all products archived by the call carry the same
  // updated_at.
  const std::string now = Instant::now().to_rfc3339();
  KR_TRY(mapped(storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Status<SqliteAccessError> {
        KR_ASSIGN(Statement archive, c.prepare(sql));
        archive.bind_text(1, now);
        // Parameter 1 is the timestamp, so the ids start at 2: ids[0] binds to 2 and ids[1] to 3.
        for (std::size_t i = 0; i < ids.size(); ++i)
          archive.bind_text(static_cast<int>(i + 2), ids[i].to_string());
        // An id that matches no row is not a failure; the statement simply archives the others.
        KR_TRY(archive.execute());
        return Unit{};
      })));
  return Unit{};
}

// The result need not line up with ids. Rows come in whatever order the database yields them,
// unknown ids are left out, and an id given twice returns its product once. Callers must match by
// product id and not by position.
Result<std::vector<Product>, CommerceError> SqliteProductRepository::get_batch(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Product>();
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda keeps every step in the storage error type, so that a single call to mapped
  // converts whichever failure occurs.
  auto read = [&]() -> Result<std::vector<Product>, SqliteAccessError> {
    KR_ASSIGN(Statement select,
              connection->prepare("SELECT * FROM products WHERE id IN (" + placeholders(ids.size()) + ")"));
    for (std::size_t i = 0; i < ids.size(); ++i)
      select.bind_text(static_cast<int>(i + 1), ids[i].to_string());
    std::vector<Product> out;
    out.reserve(ids.size());
    // Resolved once before the loop, since the positions stay the same for all rows of this
    // statement.
    KR_ASSIGN(const product_sql::ProductColumns columns, product_sql::product_columns(select));
    while (true) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(Product p, product_sql::map_product_row(select, columns));
      out.push_back(std::move(p));
    }
    return out;
  };
  return mapped(read());
}

}  // namespace kestrune::catalog
