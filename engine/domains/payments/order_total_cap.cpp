// The order-total cap of payments.
#include "engine/domains/payments/order_total_cap.hpp"

#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::payments {

namespace {

// The order's total, and the grand total of the cart it was made from (NULL
// for an order not made from a cart).
constexpr std::string_view kSelectOrderTotal =
    "SELECT o.total_amount, c.grand_total FROM orders o LEFT JOIN carts c ON c.id = o.cart_id WHERE o.id = ?";

// The counted statuses, quoted and joined from their text forms.
const std::string& counted_payments_sql() {
  // The lambda runs once, on the first call, and later calls return the same string, so the cached
  // statement is looked up by an unchanging text. The list comes out as 'pending', 'processing'
  // and so on. Adding a status to the array makes its payments use up room under the cap.
  static const std::string sql = [] {
    const PaymentTransactionStatus counted[] = {
        PaymentTransactionStatus::Pending,   PaymentTransactionStatus::Processing,
        PaymentTransactionStatus::RequiresAction, PaymentTransactionStatus::Completed,
        PaymentTransactionStatus::PartiallyRefunded, PaymentTransactionStatus::Refunded};
    std::string s = "SELECT id, amount FROM payments WHERE order_id = ? AND status IN (";
    bool first = true;
    for (PaymentTransactionStatus status : counted) {
      if (!first) s += ", ";
      first = false;
      s += '\'';
      s += payment_status_text(status);
      s += '\'';
    }
    s += ")";
    return s;
  }();
  return sql;
}

}  // namespace

// Picks one total, adds up the counted payments row by row, then tests that sum plus the new
// amount. It only reads, so the caller must do its own insert or update afterwards in the same
// unit.
Status<storage::SqliteAccessError> ensure_payment_within_order_total(
    storage::Connection& connection, std::string_view order_id,
    std::optional<std::string_view> exclude_payment_id, const Decimal& amount,
    UnknownOrder unknown_order) {
  using storage::SqliteAccessError;
  KR_ASSIGN(storage::Statement total_query, connection.prepare_cached(kSelectOrderTotal));
  total_query.bind_text(1, order_id);
  KR_ASSIGN(bool has_order, total_query.step());
  // With Pass, an unknown order ends the check here and the amount is not compared with anything.
  if (!has_order) {
    if (unknown_order == UnknownOrder::NotFound)
      return Err(SqliteAccessError::boxed(CommerceError::not_found()));
    return Unit{};
  }
  // Result columns count from 0 while bound parameters count from 1, so 1 is the cart's grand
  // total. It is NULL when the join finds no cart, and the order's own total is then used.
  KR_ASSIGN(std::optional<std::string> cart_total_text, total_query.get_optional_text(1));
  Decimal total;
  if (cart_total_text) {
    KR_ASSIGN(total, storage::parse_decimal_sql(*cart_total_text, "cart", "grand_total"));
  } else {
    KR_ASSIGN(std::string total_text, total_query.get_text(0));
    KR_ASSIGN(total, storage::parse_decimal_sql(total_text, "order", "total_amount"));
  }
  total_query.reset();

  KR_ASSIGN(storage::Statement payments, connection.prepare_cached(counted_payments_sql()));
  payments.bind_text(1, order_id);
  Decimal captured;
  for (;;) {
    KR_ASSIGN(bool has_row, payments.step());
    if (!has_row) break;
    KR_ASSIGN(std::string_view id, payments.get_text_view(0));
    // This compares text, so the caller must pass the id spelled as the column stores it. The
    // skipped row's amount is not even parsed.
    if (exclude_payment_id && id == *exclude_payment_id) continue;
    KR_ASSIGN(std::string_view amount_text, payments.get_text_view(1));
    KR_ASSIGN(Decimal counted, storage::parse_decimal_sql(amount_text, "payment", "amount"));
    // Added in Decimal rather than with SQL SUM, which would turn text amounts into floating
    // point.
    auto sum = captured.checked_add(counted);
    if (!sum.ok()) return Err(SqliteAccessError::boxed(CommerceError::validation(sum.error())));
    captured = sum.value();
  }
  auto with_new = captured.checked_add(amount);
  if (!with_new.ok())
    return Err(SqliteAccessError::boxed(CommerceError::validation(with_new.error())));
  // With a total of 100 and counted payments of 60 and 30, a new 10 gives 100 and passes, while
  // 10.01 gives 100.01 and is refused. The error reports 90 as the captured sum, without the new
  // amount.
  if (with_new.value() > total) {
    KR_ASSIGN(Uuid order_uuid, storage::parse_uuid_sql(order_id, "order", "id"));
    return Err(SqliteAccessError::boxed(CommerceError::capture_exceeds_order_total(
        order_uuid.to_string(), total.to_string(), captured.to_string(), amount.to_string())));
  }
  return Unit{};
}

}  // namespace kestrune::payments
