// SQLite customers: create, read, update, soft delete, list and count.
#include <string>

#include "engine/core/validators.hpp"
#include "engine/domains/customers/customer_rows.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/storage/json1_probe.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::flag_param;
using storage::now_text;
using storage::query_count;

namespace {

using storage::get_pooled_connection;
using storage::map_sqlite_error;
using storage::PooledConnection;

// Like the count used by the atomic batch, this ignores status, so an address stays reserved after
// its customer is soft-deleted.
constexpr const char* kEmailTaken = "SELECT EXISTS(SELECT 1 FROM customers WHERE email = ? LIMIT 1)";
constexpr const char* kSoftDelete = "UPDATE customers SET status = ?, updated_at = ? WHERE id = ?";

// Stops at the first field that fails, so the caller sees one error even if several fields are
// bad. A missing phone is accepted; one that is present must pass validation.
Status<CommerceError> validate_new_customer(const CreateCustomer& input) {
  KR_TRY(validate_email(input.email));
  KR_TRY(validate_text_length("customer.first_name", input.first_name, kMaxCustomerNameLength));
  KR_TRY(validate_text_length("customer.last_name", input.last_name, kMaxCustomerNameLength));
  if (input.phone) KR_TRY(validate_phone(*input.phone));
  return Unit{};
}

// Runs a lookup with a single text parameter. No matching row is a success holding an empty
// optional; an error means that the database access itself failed.
Result<std::optional<Customer>, CommerceError> select_one(const storage::DbPool& pool,
                                                          std::string_view sql,
                                                          std::string_view value) {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool));
  auto found = query_one_customer(*connection, sql, value);
  if (!found.ok()) return Err(map_sqlite_error(std::move(found).error()));
  return std::move(found).value();
}

// The WHERE conditions shared by list and count (e-mail, status, tag, opt-in).
void append_filter_conditions(const CustomerFilter& filter, bool json1, storage::StatementBuilder& q) {
  if (filter.email) q.where("email LIKE ?", {"%" + *filter.email + "%"});
  if (filter.status) {
    q.equal("status", std::string(customer_status_text(*filter.status)));
  } else {
    // Without a status filter, soft-deleted customers are hidden. They can be listed or counted
    // only by asking for the deleted status explicitly.
    q.where("status != 'deleted'");
  }
  if (filter.tag) {
    if (json1) {
      q.where("EXISTS (SELECT 1 FROM json_each(tags) WHERE value = ?)", {*filter.tag});
    } else {
      // Without the JSON functions the tag is searched in the stored JSON text, with its quotes
      // included so that only whole tags match. The tag vip becomes %"vip"%, which finds
      // ["new","vip"] but not ["vip2"].
      q.where("tags LIKE ?", {"%\"" + *filter.tag + "\"%"});
    }
  }
  // An absent option adds no condition, while a present false selects just the customers who have
  // not opted in.
  if (filter.accepts_marketing) q.equal("accepts_marketing", flag_param(*filter.accepts_marketing));
}

}  // namespace

Result<Customer, CommerceError> SqliteCustomerRepository::create(CreateCustomer input) const {
  // Validation runs before the write unit starts, so bad input is refused without touching the
  // database.
  KR_TRY(validate_new_customer(input));
  const Uuid id = Uuid::new_v4();
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Customer, SqliteAccessError> {
    const Instant now = Instant::now();
    {
      // SELECT EXISTS yields exactly one row holding 0 or 1, so a missing row is treated as a
      // failure and not as a free address. The enclosing block destroys this statement before the
      // insert runs on the same connection.
      KR_ASSIGN(Statement taken, connection.prepare_cached(kEmailTaken));
      taken.bind_text(1, input.email);
      KR_ASSIGN(bool has_row, taken.step());
      if (!has_row) return Err(SqliteAccessError::no_row());
      KR_ASSIGN(std::int64_t exists, taken.get_i64(0));
      if (exists != 0)
        return Err(SqliteAccessError::boxed(CommerceError::email_already_exists(input.email)));
    }
    return insert_customer(connection, id, input, now);
  });
}

Result<std::optional<Customer>, CommerceError> SqliteCustomerRepository::get(const Uuid& id) const {
  // The temporary text lives until the whole return expression has been evaluated, so the view
  // handed to select_one stays valid for the query.
  return select_one(pool_, kSelectCustomerById, id.to_text());
}

Status<CommerceError> SqliteCustomerRepository::get_into(const Uuid& id,
                                                         std::optional<Customer>& out) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const Uuid::Text id_text = id.to_text();
  auto read = read_one_customer(*connection, kSelectCustomerById, id_text, &id, out);
  if (!read.ok()) return Err(map_sqlite_error(std::move(read).error()));
  return Unit{};
}

Result<std::optional<Customer>, CommerceError> SqliteCustomerRepository::get_by_email(
    const std::string& email) const {
  return select_one(pool_, kSelectCustomerByEmail, email);
}

Result<Customer, CommerceError> SqliteCustomerRepository::update(const Uuid& id,
                                                                 UpdateCustomer changes) const {
  const std::string now = now_text();
  {
    // The block hands the connection back before get takes one of its own. Holding it across that
    // call would make one update need two pooled connections at once, which can stall when the
    // pool is exhausted.
    KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
    auto applied = apply_customer_update(*connection, id, changes, now);
    if (!applied.ok()) return Err(map_sqlite_error(std::move(applied).error()));
  }
  KR_ASSIGN(std::optional<Customer> updated, get(id));
  // An UPDATE that matches no row is not an error, so an unknown id shows up here, as an empty
  // read.
  if (!updated) return Err(CommerceError::customer_not_found(id.to_string()));
  return std::move(*updated);
}

Result<std::vector<Customer>, CommerceError> SqliteCustomerRepository::list(
    CustomerFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.email, "email"));
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const bool json1 = storage::probe_json1_support(*connection);
  // The always-true condition lets every later filter be added in the same way, whether or not it
  // is the first.
  storage::StatementBuilder q("SELECT * FROM customers WHERE 1=1");
  append_filter_conditions(filter, json1, q);
  // Continues after the last row of the previous page. For a cursor at 10:00 with id B, it keeps
  // rows created before 10:00 and rows created at 10:00 whose id sorts below B. The time is bound
  // twice because the condition compares it twice.
  if (filter.cursor) {
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  // The id breaks ties between customers created at the same instant. Columns and directions must
  // stay in step with the cursor condition above, or pages would repeat or skip rows.
  q.append(" ORDER BY created_at DESC, id DESC");
  // The offset is dropped when a cursor is given, since the cursor already skips the earlier rows
  // and an offset would skip further ones.
  q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);
  auto select = connection->prepare_cached(q.sql());
  if (!select.ok()) return Err(map_sqlite_error(std::move(select).error()));
  bind_params(*select, q.params());
  auto rows = collect_customers(*select);
  if (!rows.ok()) return Err(map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

// The row stays and only its status and updated_at change. The id is the sole condition, so
// deleting a customer again succeeds and moves updated_at once more, and an unknown id succeeds
// without effect.
Status<CommerceError> SqliteCustomerRepository::delete_customer(const Uuid& id) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  auto update = connection->prepare_cached(kSoftDelete);
  if (!update.ok()) return Err(map_sqlite_error(std::move(update).error()));
  update->bind_text(1, customer_status_text(CustomerStatus::Deleted))
      .bind_text(2, now_text())
      .bind_text(3, id.to_string());
  auto changed = update->execute();
  if (!changed.ok()) return Err(map_sqlite_error(std::move(changed).error()));
  return Unit{};
}

Result<std::int64_t, CommerceError> SqliteCustomerRepository::count(CustomerFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.email, "email"));
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const bool json1 = storage::probe_json1_support(*connection);
  storage::StatementBuilder q("SELECT COUNT(*) FROM customers WHERE 1=1");
  // Sharing the filter conditions with list keeps the two in agreement. Cursor, limit and offset
  // are ignored here, so the number covers all matching customers and not one page.
  append_filter_conditions(filter, json1, q);
  auto counted = query_count(*connection, q.sql(), q.params());
  if (!counted.ok()) return Err(map_sqlite_error(std::move(counted).error()));
  return counted.value();
}

}  // namespace kestrune::customers
