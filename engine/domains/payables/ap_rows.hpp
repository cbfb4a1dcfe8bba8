// Row readers of bills, bill lines, payments, allocations and payment runs,
// and the steps the accounts payable operations share on a connection they
// already hold: reading a bill, adding a line, recomputing a bill's totals
// and setting its status after its payments changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/payables/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::payables {

Result<Bill, storage::SqliteAccessError> map_bill_row(const storage::Statement& row);
Result<BillItem, storage::SqliteAccessError> map_bill_item_row(const storage::Statement& row);
Result<BillPayment, storage::SqliteAccessError> map_bill_payment_row(const storage::Statement& row);
Result<BillPaymentAllocation, storage::SqliteAccessError> map_allocation_row(const storage::Statement& row);
Result<PaymentRun, storage::SqliteAccessError> map_payment_run_row(const storage::Statement& row);

// The bill, or the access layer's no-row failure (NotFound once mapped).
Result<Bill, storage::SqliteAccessError> load_bill(storage::Connection& connection, const Uuid& id);
Result<std::optional<Bill>, storage::SqliteAccessError> find_bill(storage::Connection& connection, const Uuid& id);
Result<std::optional<BillPayment>, storage::SqliteAccessError> find_payment(storage::Connection& connection,
                                                                            const Uuid& id);
Result<std::optional<PaymentRun>, storage::SqliteAccessError> find_payment_run(storage::Connection& connection,
                                                                               const Uuid& id);

// Inserts a line of the bill (next line number, amount, tax, stored
// precision) and reads it back; the caller recomputes the totals.
Result<BillItem, storage::SqliteAccessError> insert_bill_item(storage::Connection& connection, const Uuid& bill_id,
                                                             const CreateBillItem& item, const std::string& now);

// Subtotal and tax from the lines, paid from the allocations of live
// payments, due as the difference; written rounded to 4 places. An unknown
// bill writes nothing.
Status<storage::SqliteAccessError> recalculate_bill_totals(storage::Connection& connection, const Uuid& bill_id);

inline storage::SqliteAccessError boxed(CommerceError error) {
  return storage::SqliteAccessError::boxed(std::move(error));
}
// A decimal result outside the range, as a unit failure carrying the
// decimal type's text.
inline Result<Decimal, storage::SqliteAccessError> checked(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(boxed(CommerceError::validation_error(std::move(value).error())));
  return std::move(value).value();
}

// Whether an insert failed on the UNIQUE constraint of `column` ("table.column").
bool is_unique_clash(const storage::SqliteAccessError& error, std::string_view column);

}  // namespace kestrune::payables
