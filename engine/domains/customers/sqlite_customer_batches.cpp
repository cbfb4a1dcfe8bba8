// SQLite customer batches: item by item through the single operations, or
// all or nothing in one transaction on one connection, plus the read of many
// customers by id with one statement.
#include <string>

#include "engine/domains/customers/customer_rows.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::now_text;
using storage::query_count;

namespace {

using storage::get_pooled_connection;
using storage::map_sqlite_error;
using storage::PooledConnection;

// There is no status condition, so the address of a soft-deleted customer still counts as taken: a
// soft delete changes status and updated_at and leaves the email in the row.
constexpr const char* kCountEmail = "SELECT COUNT(*) FROM customers WHERE email = ?";

using storage::placeholders;

}  // namespace

Result<BatchResult<Customer>, CommerceError> SqliteCustomerRepository::create_batch(
    std::vector<CreateCustomer> inputs) const {
  // Each input goes through the single create, with its validation and its own write unit, so one
  // refused customer does not undo those stored before it. Unlike update_batch and delete_batch,
  // no id callback is passed, because a customer that was not created has no id to report.
  return run_batch_items(std::move(inputs),
                         [this](CreateCustomer&& input) { return create(std::move(input)); });
}

Result<std::vector<Customer>, CommerceError> SqliteCustomerRepository::create_batch_atomic(
    std::vector<CreateCustomer> inputs) const {
  KR_TRY(check_batch_size(inputs.size()));
  // An empty batch succeeds at once, without taking a connection or opening a transaction.
  if (inputs.empty()) return std::vector<Customer>{};
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto created = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Customer>, SqliteAccessError> {
        std::vector<Customer> out;
        out.reserve(inputs.size());
        for (const CreateCustomer& input : inputs) {
          const Uuid id = Uuid::new_v4();
          const Instant now = Instant::now();
          // The count runs on the transaction's own connection, so it also sees rows inserted
          // earlier in this loop. With two inputs sharing one new address, the first finds 0 and
          // is inserted, the second finds 1 and fails, and the whole batch is undone.
          KR_ASSIGN(std::int64_t taken, query_count(c, kCountEmail, {input.email}));
          // The transaction body can only fail with a SqliteAccessError, so the domain error
          // travels boxed inside one until map_sqlite_error turns it into a CommerceError after
          // the transaction has ended.
          if (taken > 0)
            return Err(SqliteAccessError::boxed(CommerceError::email_already_exists(input.email)));
          KR_ASSIGN(Customer customer, insert_customer(c, id, input, now));
          out.push_back(std::move(customer));
        }
        return out;
      });
  if (!created.ok()) return Err(map_sqlite_error(std::move(created).error()));
  return std::move(created).value();
}

Result<BatchResult<Customer>, CommerceError> SqliteCustomerRepository::update_batch(
    std::vector<std::pair<Uuid, UpdateCustomer>> items) const {
  return run_batch_items(
      std::move(items),
      [this](std::pair<Uuid, UpdateCustomer>&& item) {
        // Only the changes are moved out of the pair. The id is passed by reference and stays
        // intact, so the callback below can still read it.
        return update(item.first, std::move(item.second));
      },
      [](const std::pair<Uuid, UpdateCustomer>& item) {
        return std::optional<std::string>(item.first.to_string());
      });
}

Result<std::vector<Customer>, CommerceError> SqliteCustomerRepository::update_batch_atomic(
    std::vector<std::pair<Uuid, UpdateCustomer>> items) const {
  KR_TRY(check_batch_size(items.size()));
  if (items.empty()) return std::vector<Customer>{};
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto updated = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<std::vector<Customer>, SqliteAccessError> {
        std::vector<Customer> out;
        out.reserve(items.size());
        for (const auto& [id, changes] : items) {
          KR_TRY(apply_customer_update(c, id, changes, now_text()));
          // Reading back inside the transaction returns the row as this item left it. An id listed
          // twice therefore gives two entries, the second showing both sets of changes.
          KR_ASSIGN(Customer customer, read_customer_by_id(c, id));
          out.push_back(std::move(customer));
        }
        return out;
      });
  if (!updated.ok()) return Err(map_sqlite_error(std::move(updated).error()));
  return std::move(updated).value();
}

Result<BatchResult<Uuid>, CommerceError> SqliteCustomerRepository::delete_batch(
    std::vector<Uuid> ids) const {
  return run_batch_items(
      std::move(ids),
      [this](Uuid&& id) -> Result<Uuid, CommerceError> {
        // delete_customer returns no value, so the id itself becomes the item's result. An id
        // without a row also counts as a success, since an UPDATE that matches nothing is not an
        // error.
        KR_TRY(delete_customer(id));
        return id;
      },
      [](const Uuid& id) { return std::optional<std::string>(id.to_string()); });
}

Status<CommerceError> SqliteCustomerRepository::delete_batch_atomic(std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return Unit{};
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto deleted = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
        // The timestamp must come first, because the placeholder of updated_at stands before the
        // IN list. Three ids give four parameters: the time, then the ids in order.
        SqlParams params{now_text()};
        for (const Uuid& id : ids) params.emplace_back(id.to_string());
        const std::string sql =
            "UPDATE customers SET status = 'deleted', updated_at = ? WHERE id IN (" +
            placeholders(ids.size()) + ")";
        KR_ASSIGN(Statement update, c.prepare(sql));
        bind_params(update, params);
        KR_TRY(update.execute());
        return Unit{};
      });
  if (!deleted.ok()) return Err(map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

// The result follows the rows found, not the ids asked for: an unknown id is simply absent, an id
// given twice yields one customer, and no order is promised. Soft-deleted customers are included,
// as the query has no status condition. Callers that need to pair ids with customers must match on
// the customer's id.
Result<std::vector<Customer>, CommerceError> SqliteCustomerRepository::get_batch(
    std::vector<Uuid> ids) const {
  KR_TRY(check_batch_size(ids.size()));
  if (ids.empty()) return std::vector<Customer>{};
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  SqlParams params;
  for (const Uuid& id : ids) params.emplace_back(id.to_string());
  const std::string sql =
      "SELECT * FROM customers WHERE id IN (" + placeholders(ids.size()) + ")";
  // The SQL text changes with the number of ids, so it is prepared directly instead of through the
  // statement cache. The statement is declared after the connection and is therefore destroyed
  // before the connection is released.
  auto select = connection->prepare(sql);
  if (!select.ok()) return Err(map_sqlite_error(std::move(select).error()));
  bind_params(*select, params);
  auto rows = collect_customers(*select);
  if (!rows.ok()) return Err(map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

}  // namespace kestrune::customers
