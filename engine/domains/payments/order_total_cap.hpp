// The order-total cap: a payment may not take its order's counted payments
// above the order's total. For an order made from a cart the total is the
// cart's grand total, what its checkout answered as the amount to charge:
// the order's lines carry no shipping, the cart's grand total does. It runs on the caller's connection inside the
// caller's write unit ("BEGIN IMMEDIATE"), so the sum and the caller's insert
// or update see one state of the order's payments.
//
// Counted are the payments of the order in the statuses pending, processing,
// requires_action, completed, partially_refunded and refunded, each with its
// whole amount (refunds are not subtracted); failed, cancelled and disputed
// payments do not count. Currencies are not compared. An amount that brings
// the sum exactly to the total passes.
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::payments {

// What the cap does when no order row has the id. Each caller asks for its
// own rule: recording a payment from the Payments API lets the payment pass
// (nothing else checks the order), the kernel's payments.create refuses it
// as NotFound.
enum class UnknownOrder : std::uint8_t { Pass, NotFound };

// Success, or a failure that rolls the caller's unit back: the boxed
// CaptureExceedsOrderTotal (or NotFound, by `unknown_order`), a row-parse
// failure of a stored total or amount, an SQL failure, or a decimal
// overflow of the sum. `exclude_payment_id`, when given, is left out of the
// sum (the payment being completed).
Status<storage::SqliteAccessError> ensure_payment_within_order_total(
    storage::Connection& connection, std::string_view order_id,
    std::optional<std::string_view> exclude_payment_id, const Decimal& amount,
    UnknownOrder unknown_order = UnknownOrder::Pass);

}  // namespace kestrune::payments
