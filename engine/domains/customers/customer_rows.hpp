// The statements and row mapping that several customer operations share:
// reading a customers row, the insert of a new customer, and the checked,
// version-guarded UPDATE of one customer. Internal to the customers module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/domains/customers/row_support.hpp"

namespace kestrune::customers {

// The status column: exact length, ASCII case-insensitive; anything else
// fails the row with the CustomerStatus row-parse message.
Result<CustomerStatus, SqliteAccessError> parse_customer_status_column(std::string_view text);

// One customers row, columns read by name; `version` is not read.
Result<Customer, SqliteAccessError> map_customer_row(const Statement& row);

// "SELECT * FROM customers WHERE id = ?" on `connection`; no row is the
// no-row failure.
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
