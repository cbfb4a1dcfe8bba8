// SQLite customer addresses: add, list, rewrite, delete and default
// selection, keeping the addresses' default flags and the customer's two
// default pointers in step.
#include <string>

#include "engine/domains/customers/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;
using storage::bind_params;
using storage::collect_rows;
using storage::flag_column;
using storage::now_text;
using storage::optional_text_column;
using storage::query_count;
using storage::single_row;
using storage::text_column;

namespace {

using storage::get_pooled_connection;
using storage::map_sqlite_error;
using storage::PooledConnection;

constexpr const char* kEntity = "customer_address";
// Shared by update_address and set_default_address, so a wrong owner reads the same from both.
constexpr const char* kNotOwner = "Address does not belong to customer";

constexpr const char* kInsertAddress =
    "INSERT INTO customer_addresses (id, customer_id, address_type, first_name, last_name, "
    "company, line1, line2, city, state, postal_code, country, phone, is_default, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kSelectAddress = "SELECT * FROM customer_addresses WHERE id = ?";
// No ORDER BY, so callers are promised no particular order.
constexpr const char* kSelectAddresses = "SELECT * FROM customer_addresses WHERE customer_id = ?";
// Gives zero both for an unknown address and for one that belongs to another customer;
// update_address cannot tell the two apart.
constexpr const char* kCountOwned =
    "SELECT COUNT(*) FROM customer_addresses WHERE id = ? AND customer_id = ?";
// Leaves out customer_id, address_type and is_default. Because a rewrite cannot alter them, it
// never has to touch default flags or the customer's pointers.
constexpr const char* kRewriteAddress =
    "UPDATE customer_addresses SET first_name = ?, last_name = ?, company = ?, line1 = ?, "
    "line2 = ?, city = ?, state = ?, postal_code = ?, country = ?, phone = ?, updated_at = ? "
    "WHERE id = ?";
// delete_address reads these columns by position (0, 1, 2), so their order here must match the
// reads there.
constexpr const char* kSelectForDelete =
    "SELECT customer_id, address_type, is_default FROM customer_addresses WHERE id = ?";
// Clears only the pointers that name the deleted address; a customer none of
// whose pointers names it is left untouched (updated_at included).
constexpr const char* kClearPointersNaming =
    "UPDATE customers SET "
    "default_shipping_address_id = CASE WHEN default_shipping_address_id = ?1 THEN NULL "
    "ELSE default_shipping_address_id END, "
    "default_billing_address_id = CASE WHEN default_billing_address_id = ?1 THEN NULL "
    "ELSE default_billing_address_id END, "
    "updated_at = ?2 "
    "WHERE id = ?3 AND (default_shipping_address_id = ?1 OR default_billing_address_id = ?1)";
constexpr const char* kDeleteAddress = "DELETE FROM customer_addresses WHERE id = ?";
constexpr const char* kSelectOwner = "SELECT customer_id FROM customer_addresses WHERE id = ?";
// Sets the flag on one row only; clearing the competing rows is a separate step that has to come
// first.
constexpr const char* kFlagDefault = "UPDATE customer_addresses SET is_default = 1 WHERE id = ?";

// Picks the rows whose default flag gives way to a new default of this type. A new shipping
// default clears the shipping and "both" rows and leaves billing-only rows alone.
const char* clear_flags_sql(AddressType type) {
  switch (type) {
    case AddressType::Shipping:
      return "UPDATE customer_addresses SET is_default = 0 WHERE customer_id = ? AND "
             "(address_type = 'shipping' OR address_type = 'both')";
    case AddressType::Billing:
      return "UPDATE customer_addresses SET is_default = 0 WHERE customer_id = ? AND "
             "(address_type = 'billing' OR address_type = 'both')";
    // Leaves the switch for the statement below, which clears each flag the customer has, since a
    // default for both uses competes with all types.
    case AddressType::Both:
      break;
  }
  return "UPDATE customer_addresses SET is_default = 0 WHERE customer_id = ?";
}

// Reads columns by name and stops at the first failure, so a caller gets either a complete address
// or an error. Company, line2, state and phone may be NULL; the other text columns are read as
// required.
Result<CustomerAddress, SqliteAccessError> map_address_row(const Statement& row) {
  CustomerAddress a;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(a.id, storage::parse_uuid_sql(id, kEntity, "id"));
  KR_ASSIGN(std::string customer_id, text_column(row, "customer_id"));
  KR_ASSIGN(a.customer_id, storage::parse_uuid_sql(customer_id, kEntity, "customer_id"));
  KR_ASSIGN(std::string type_text, text_column(row, "address_type"));
  // A type text the parser does not know fails the row; no default type is put in its place.
  std::optional<AddressType> type = parse_address_type(type_text);
  if (!type)
    return Err(storage::no_matching_variant(kAddressTypeTypePath, "customer_address", "address_type", type_text));
  a.address_type = *type;
  KR_ASSIGN(a.first_name, text_column(row, "first_name"));
  KR_ASSIGN(a.last_name, text_column(row, "last_name"));
  KR_ASSIGN(a.company, optional_text_column(row, "company"));
  KR_ASSIGN(a.line1, text_column(row, "line1"));
  KR_ASSIGN(a.line2, optional_text_column(row, "line2"));
  KR_ASSIGN(a.city, text_column(row, "city"));
  KR_ASSIGN(a.state, optional_text_column(row, "state"));
  KR_ASSIGN(a.postal_code, text_column(row, "postal_code"));
  KR_ASSIGN(a.country, text_column(row, "country"));
  KR_ASSIGN(a.phone, optional_text_column(row, "phone"));
  KR_ASSIGN(a.is_default, flag_column(row, "is_default"));
  KR_ASSIGN(std::string created_at, text_column(row, "created_at"));
  KR_ASSIGN(a.created_at, storage::parse_datetime_sql(created_at, kEntity, "created_at"));
  KR_ASSIGN(std::string updated_at, text_column(row, "updated_at"));
  KR_ASSIGN(a.updated_at, storage::parse_datetime_sql(updated_at, kEntity, "updated_at"));
  return a;
}

// Works on whatever connection it is given, so inside a transaction it returns the row with the
// changes made so far.
Result<CustomerAddress, SqliteAccessError> read_address(Connection& connection,
                                                        const std::string& id) {
  KR_ASSIGN(Statement select, connection.prepare_cached(kSelectAddress));
  select.bind_text(1, id);
  return single_row<CustomerAddress>(select, map_address_row);
}

// Runs any statement with a single id parameter. The id may be a customer's or an address's,
// depending on the SQL, and matching no row is not an error.
Status<SqliteAccessError> run_with_id(Connection& connection, const char* sql,
                                      const std::string& id) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  statement.bind_text(1, id);
  KR_TRY(statement.execute());
  return Unit{};
}

// Clears the flags of `type`, flags the address, then points the customer at it.
Status<SqliteAccessError> make_default(Connection& connection, const std::string& customer_id,
                                       const std::string& address_id, AddressType type,
                                       const std::string& now) {
  // Clearing comes before flagging because the address itself is usually among the cleared rows;
  // the other way round its new flag would be wiped at once. Callers run this inside a
  // transaction, so the state between the steps is not committed.
  KR_TRY(run_with_id(connection, clear_flags_sql(type), customer_id));
  KR_TRY(run_with_id(connection, kFlagDefault, address_id));
  std::string sql;
  SqlParams params;
  // Each case sets the SQL and its parameters together, and the list must follow the order of that
  // statement's placeholders. The customer's updated_at moves in each case.
  switch (type) {
    case AddressType::Shipping:
      sql = "UPDATE customers SET default_shipping_address_id = ?, updated_at = ? WHERE id = ?";
      params = {address_id, now, customer_id};
      break;
    case AddressType::Billing:
      sql = "UPDATE customers SET default_billing_address_id = ?, updated_at = ? WHERE id = ?";
      params = {address_id, now, customer_id};
      break;
    case AddressType::Both:
      sql = "UPDATE customers SET default_shipping_address_id = ?, default_billing_address_id = ?, "
            "updated_at = ? WHERE id = ?";
      // The address id appears twice because the statement sets two pointer columns from it.
      params = {address_id, address_id, now, customer_id};
      break;
  }
  KR_ASSIGN(Statement pointer, connection.prepare_cached(sql));
  bind_params(pointer, params);
  KR_TRY(pointer.execute());
  return Unit{};
}

// Lets a closure whose error type is SqliteAccessError return a domain error such as a failed
// ownership check. It leaves the closure by the same route as a database error, so the transaction
// ends without committing.
SqliteAccessError boxed(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

}  // namespace

Result<CustomerAddress, CommerceError> SqliteCustomerRepository::add_address(
    CreateCustomerAddress input) const {
  // Runs before a connection is taken, so invalid input never occupies one from the pool.
  KR_TRY(validate_customer_address(input));
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const std::string id = Uuid::new_v4().to_string();
  const std::string customer_id = input.customer_id.to_string();
  const std::string now = now_text();
  // An address without a type serves both uses. If it is also the default, both of the customer's
  // pointers move to it.
  const AddressType type = input.address_type.value_or(AddressType::Both);
  // The insert, the flag changes and the pointer update belong together: if a later step fails,
  // the new address is not kept either.
  auto added = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<CustomerAddress, SqliteAccessError> {
        KR_ASSIGN(Statement insert, c.prepare_cached(kInsertAddress));
        insert.bind_text(1, id)
            .bind_text(2, customer_id)
            .bind_text(3, address_type_text(type))
            .bind_text(4, input.first_name)
            .bind_text(5, input.last_name)
            .bind_optional_text(6, input.company)
            .bind_text(7, input.line1)
            .bind_optional_text(8, input.line2)
            .bind_text(9, input.city)
            .bind_optional_text(10, input.state)
            .bind_text(11, input.postal_code)
            .bind_text(12, input.country)
            .bind_optional_text(13, input.phone)
            .bind_int(14, input.is_default ? 1 : 0)
            .bind_text(15, now)
            .bind_text(16, now);
        KR_TRY(insert.execute());
        // Must follow the insert, since it updates the new row and points the customer at it. The
        // row goes in with flag 1, is cleared to 0 with its competitors and is set back to 1,
        // which leaves it as the flagged one among them.
        if (input.is_default) KR_TRY(make_default(c, customer_id, id, type, now));
        // Read last, so the returned address shows the flag as make_default left it.
        return read_address(c, id);
      });
  if (!added.ok()) return Err(map_sqlite_error(std::move(added).error()));
  return std::move(added).value();
}

Result<std::vector<CustomerAddress>, CommerceError> SqliteCustomerRepository::get_addresses(
    const Uuid& customer_id) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  // Errors are mapped step by step here because this function returns CommerceError while the
  // statement calls report SqliteAccessError.
  auto select = connection->prepare_cached(kSelectAddresses);
  if (!select.ok()) return Err(map_sqlite_error(std::move(select).error()));
  select->bind_text(1, customer_id.to_string());
  // A customer without addresses, or an unknown customer id, gives an empty list.
  auto rows = collect_rows<CustomerAddress>(*select, map_address_row);
  if (!rows.ok()) return Err(map_sqlite_error(std::move(rows).error()));
  return std::move(rows).value();
}

Result<CustomerAddress, CommerceError> SqliteCustomerRepository::update_address(
    const Uuid& address_id, CreateCustomerAddress input) const {
  // The same check as for a new address: the caller supplies a full set of fields, and an optional
  // field left out is stored as NULL, not kept.
  KR_TRY(validate_customer_address(input));
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const std::string now = now_text();
  const std::string id = address_id.to_string();
  // The closure gives its steps a common SqliteAccessError return type, so each can leave early
  // and the mapping to CommerceError is done once below.
  auto run = [&]() -> Result<CustomerAddress, SqliteAccessError> {
    KR_ASSIGN(std::int64_t owned, query_count(*connection, kCountOwned,
                                              {id, input.customer_id.to_string()}));
    // Stops before the rewrite, so the row stays unchanged when the customer in the input does not
    // own it. An unknown address id ends here too, with this validation error.
    if (owned == 0) return Err(boxed(CommerceError::validation(kNotOwner)));
    KR_ASSIGN(Statement update, connection->prepare_cached(kRewriteAddress));
    update.bind_text(1, input.first_name)
        .bind_text(2, input.last_name)
        .bind_optional_text(3, input.company)
        .bind_text(4, input.line1)
        .bind_optional_text(5, input.line2)
        .bind_text(6, input.city)
        .bind_optional_text(7, input.state)
        .bind_text(8, input.postal_code)
        .bind_text(9, input.country)
        .bind_optional_text(10, input.phone)
        .bind_text(11, now)
        .bind_text(12, id);
    KR_TRY(update.execute());
    // The result comes from the table, so it shows the type, default flag and created_at that the
    // rewrite left alone, whatever the input said about type and default.
    return read_address(*connection, id);
  };
  auto updated = run();
  if (!updated.ok()) return Err(map_sqlite_error(std::move(updated).error()));
  return std::move(updated).value();
}

Status<CommerceError> SqliteCustomerRepository::delete_address(const Uuid& address_id) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const std::string id = address_id.to_string();
  auto deleted = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
        const std::string now = now_text();
        // Declared outside the block because it is still needed after the select statement has
        // ended.
        std::string customer_id;
        {
          // The owner has to be read before the row goes, since the pointer update finds the
          // customer by it. The block ends the select before the writes start.
          KR_ASSIGN(Statement select, c.prepare_cached(kSelectForDelete));
          select.bind_text(1, id);
          KR_ASSIGN(bool has_row, select.step());
          // An unknown address is an error here, and nothing has been written yet at this point.
          if (!has_row) return Err(SqliteAccessError::no_row());
          KR_ASSIGN(customer_id, select.get_text(0));
          KR_ASSIGN(std::string type_text, select.get_text(1));
          KR_ASSIGN(std::int32_t is_default, select.get_i32(2));
          // A flagged row must carry a readable type, as every reader demands.
          if (is_default != 0 && !parse_address_type(type_text))
            return Err(boxed(CommerceError::database(
                "Invalid " + std::string(kAddressTypeTypePath) +
                " for customer_address.address_type: '" + type_text +
                "\' - " + std::string(kMatchingVariantNotFound))));
        }
        // Bound by number because the address id is used several times. With shipping pointing at
        // A and billing at B, deleting A sets shipping to NULL and keeps B; with both at A, both
        // become NULL.
        KR_ASSIGN(Statement clear, c.prepare_cached(kClearPointersNaming));
        clear.bind_text(1, id).bind_text(2, now).bind_text(3, customer_id);
        KR_TRY(clear.execute());
        // Comes after the pointers are cleared, so no statement leaves the customer pointing at a
        // deleted row. The default flag disappears with the row, and no other address is promoted
        // in its place.
        KR_TRY(run_with_id(c, kDeleteAddress, id));
        return Unit{};
      });
  if (!deleted.ok()) return Err(map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

Status<CommerceError> SqliteCustomerRepository::set_default_address(const Uuid& customer_id,
                                                                    const Uuid& address_id,
                                                                    AddressType address_type) const {
  KR_ASSIGN(PooledConnection connection, get_pooled_connection(pool_));
  const std::string customer = customer_id.to_string();
  const std::string id = address_id.to_string();
  // The ownership check and the changes run in one immediate transaction, which takes SQLite's
  // write lock at the start, so no other writer can alter the address between them.
  auto done = storage::run_immediate_transaction(
      *connection, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
        const std::string now = now_text();
        {
          KR_ASSIGN(Statement select, c.prepare_cached(kSelectOwner));
          select.bind_text(1, id);
          KR_ASSIGN(bool has_row, select.step());
          // An unknown address fails as a missing row, unlike one owned by another customer, which
          // gets the validation error below.
          if (!has_row) return Err(SqliteAccessError::no_row());
          KR_ASSIGN(std::string owner, select.get_text(0));
          // Compared as text, which works because add_address stores the customer id in the same
          // to_string form.
          if (owner != customer) return Err(boxed(CommerceError::validation(kNotOwner)));
        }
        // The caller's address_type decides which flags are cleared and which pointers move:
        // Shipping leaves the billing pointer as it is, and Both sets the two to this address.
        KR_TRY(make_default(c, customer, id, address_type, now));
        return Unit{};
      });
  if (!done.ok()) return Err(map_sqlite_error(std::move(done).error()));
  return Unit{};
}

}  // namespace kestrune::customers
