// The statements and row mapping that several customer operations share:
// reading a customers row, the insert of a new customer, and the checked,
// version-guarded UPDATE of one customer. Internal to the customers module.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

// The status column: exact length, ASCII case-insensitive; anything else
// fails the row with the CustomerStatus row-parse message.
Result<CustomerStatus, SqliteAccessError> parse_customer_status_column(std::string_view text);

// The columns map_customer_row reads, in table order.
enum CustomerColumn : std::size_t {
  kCustomerId, kCustomerEmail, kCustomerFirstName, kCustomerLastName, kCustomerPhone,
  kCustomerStatus, kCustomerAcceptsMarketing, kCustomerEmailVerified, kCustomerTags,
  kCustomerMetadata, kCustomerDefaultShipping, kCustomerDefaultBilling, kCustomerCreatedAt,
  kCustomerUpdatedAt, kCustomerColumnCount
};
// Where each of those columns stands in a result, indexed by CustomerColumn.
using CustomerColumns = std::array<int, kCustomerColumnCount>;

// The single-row reads name their columns in CustomerColumn order, so the
// mapper knows where each stands without asking SQLite for names.
// string_view constants: the statement cache is looked up by the text with
// its length known, not measured on every call.
inline constexpr std::string_view kSelectCustomerById =
    "SELECT id, email, first_name, last_name, phone, status, accepts_marketing, email_verified, "
    "tags, metadata, default_shipping_address_id, default_billing_address_id, created_at, "
    "updated_at FROM customers WHERE id = ?";
inline constexpr std::string_view kSelectCustomerByEmail =
    "SELECT id, email, first_name, last_name, phone, status, accepts_marketing, email_verified, "
    "tags, metadata, default_shipping_address_id, default_billing_address_id, created_at, "
    "updated_at FROM customers WHERE email = ?";
inline constexpr CustomerColumns kNamedCustomerColumns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// The positions of the customer columns in `row`'s result, found by name
// (ASCII case ignored, first match wins); a missing one is the
// invalid-column-name failure. For results of "SELECT *" and the like.
Result<CustomerColumns, SqliteAccessError> customer_columns(const Statement& row);

// One customers row, columns read at the given positions; `version` is not read.
Result<Customer, SqliteAccessError> map_customer_row(const Statement& row,
                                                     const CustomerColumns& at);

// Every row of a started customers query whose columns are found by name
// (once, on the first row), mapped in order; the first failure ends it.
Result<std::vector<Customer>, SqliteAccessError> collect_customers(Statement& statement);

// The first row of one of the single-row reads above with `param` bound, or none.
Result<std::optional<Customer>, SqliteAccessError> query_one_customer(Connection& connection,
                                                                      std::string_view sql,
                                                                      std::string_view param);
// The same, read into `out` (emptied first; on failure it may hold a partly
// read customer). When `param` is the text of an id, `param_id` may give that
// id: a row whose id has the same text takes it without parsing it again.
Status<SqliteAccessError> read_one_customer(Connection& connection, std::string_view sql,
                                            std::string_view param, const Uuid* param_id,
                                            std::optional<Customer>& out);

// The customer with `id` on `connection`; no row is the no-row failure.
Result<Customer, SqliteAccessError> read_customer_by_id(Connection& connection, const Uuid& id);

// Inserts an active customer with the given id and instant text and returns
// the record built from the written values.
Result<Customer, SqliteAccessError> insert_customer(Connection& connection, const Uuid& id,
                                                    const CreateCustomer& input,
                                                    const Instant& now);

// Reads the version (CustomerNotFound when there is no row), checks and
// assembles the present fields in their fixed order (validators and the
// e-mail owner check, errors boxed), and runs the UPDATE under
// "WHERE id = ? AND version = ?" (VersionConflict when nothing changed).
Status<SqliteAccessError> apply_customer_update(Connection& connection, const Uuid& id,
                                                const UpdateCustomer& changes,
                                                const std::string& now);

}  // namespace kestrune::customers
