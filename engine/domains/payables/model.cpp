// Texts of the payables enumerations, the stored precision, document
// numbers and the three-way match.
#include "engine/domains/payables/model.hpp"

#include <cctype>
#include <utility>

#include "engine/core/enum_texts.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/payments/prepayments/model.hpp"

namespace kestrune::payables {

namespace {

template <typename E, std::size_t N>
std::optional<E> whole_text_ignoring_case(std::string_view text, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (str_eq_ignore_ascii_case(text, names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first `n` hex digits of a fresh random UUID, upper-cased.
std::string suffix(std::size_t n) {
  std::string text = Uuid::new_v4().to_string();
  text.resize(n);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

constexpr std::string_view kBillStatusTexts[] = {"draft", "pending", "approved", "partially_paid",
                                                 "paid",  "overdue", "cancelled", "disputed"};
constexpr std::string_view kBillStatusNames[] = {"Draft", "Pending", "Approved",  "PartiallyPaid",
                                                 "Paid",  "Overdue", "Cancelled", "Disputed"};
constexpr std::string_view kMethodTexts[] = {"check", "ach", "wire", "credit_card", "cash", "other"};
constexpr std::string_view kPaymentStatusTexts[] = {"pending", "processed", "cleared", "voided", "failed"};
constexpr std::string_view kRunStatusTexts[] = {"draft",      "pending",   "approved",
                                                "processing", "completed", "cancelled"};
constexpr std::string_view kMatchStatusTexts[] = {"not_required", "pending", "matched", "variance"};
constexpr std::string_view kObligationStatusTexts[] = {"pending", "scheduled", "partially_paid", "paid", "cancelled"};
constexpr std::string_view kCreditStatusTexts[] = {"open", "applied", "cancelled"};
constexpr std::string_view kTargetTypeTexts[] = {"bill", "payment_obligation"};
constexpr std::string_view kReturnStatusTexts[] = {"draft", "pending", "processed", "cancelled"};
constexpr std::string_view kReturnReasonTexts[] = {"defective", "overage", "wrong_item", "other"};

}  // namespace

std::string_view bill_status_text(BillStatus status) { return kBillStatusTexts[static_cast<std::size_t>(status)]; }
std::string_view bill_status_variant_name(BillStatus status) {
  return kBillStatusNames[static_cast<std::size_t>(status)];
}

Result<BillStatus, std::string> parse_bill_status(std::string_view text) {
  const std::string lowered = ascii_lower(trim_unicode_whitespace(text));
  if (lowered == "partiallypaid") return BillStatus::PartiallyPaid;
  if (lowered == "canceled") return BillStatus::Cancelled;
  for (std::size_t i = 0; i < std::size(kBillStatusTexts); ++i) {
    if (lowered == kBillStatusTexts[i]) return static_cast<BillStatus>(i);
  }
  return Err("Unknown bill status: " + std::string(text));
}

Decimal round_amount(const Decimal& value) {
  return value.round_dp_with_strategy(4, RoundingStrategy::MidpointAwayFromZero);
}
Decimal round_rate(const Decimal& value) {
  return value.round_dp_with_strategy(6, RoundingStrategy::MidpointAwayFromZero);
}

Instant day_start(const Instant& instant) { return instant.date().start_of_day_utc(); }
std::string day_start_text(const Instant& instant) { return instant.date().to_string() + "T00:00:00+00:00"; }

std::string generate_bill_number(const Instant& now) { return "BILL-" + now.format("%Y%m%d") + "-" + suffix(6); }
std::string generate_payment_number(const Instant& now) {
  return "APMT-" + now.format("%Y%m%d") + "-" + suffix(6);
}
std::string generate_run_number(const Instant& now) { return "RUN-" + now.format("%Y%m%d%H%M") + "-" + suffix(4); }

std::string_view payment_method_text(PaymentMethodAP method) {
  return kMethodTexts[static_cast<std::size_t>(method)];
}
std::optional<PaymentMethodAP> parse_payment_method(std::string_view text) {
  if (str_eq_ignore_ascii_case(text, "creditcard")) return PaymentMethodAP::CreditCard;
  return whole_text_ignoring_case<PaymentMethodAP>(text, kMethodTexts);
}
PaymentMethodAP payment_method_for_pay_bill(const std::optional<std::string>& text) {
  if (!text) return PaymentMethodAP::Check;
  const std::string lowered = ascii_lower(*text);
  for (std::size_t i = 0; i < 5; ++i) {
    if (lowered == kMethodTexts[i]) return static_cast<PaymentMethodAP>(i);
  }
  return PaymentMethodAP::Other;
}

std::string_view payment_status_text(PaymentStatusAP status) {
  return kPaymentStatusTexts[static_cast<std::size_t>(status)];
}
Result<PaymentStatusAP, std::string> parse_payment_status(std::string_view text) {
  const std::string lowered = ascii_lower(trim_unicode_whitespace(text));
  for (std::size_t i = 0; i < std::size(kPaymentStatusTexts); ++i) {
    if (lowered == kPaymentStatusTexts[i]) return static_cast<PaymentStatusAP>(i);
  }
  return Err("Unknown payment status: " + std::string(text));
}

std::string_view payment_run_status_text(PaymentRunStatus status) {
  return kRunStatusTexts[static_cast<std::size_t>(status)];
}
Result<PaymentRunStatus, std::string> parse_payment_run_status(std::string_view text) {
  const std::string lowered = ascii_lower(trim_unicode_whitespace(text));
  if (lowered == "canceled") return PaymentRunStatus::Cancelled;
  if (lowered == "inprogress" || lowered == "in_progress") return PaymentRunStatus::Processing;
  for (std::size_t i = 0; i < std::size(kRunStatusTexts); ++i) {
    if (lowered == kRunStatusTexts[i]) return static_cast<PaymentRunStatus>(i);
  }
  return Err("Unknown payment run status: " + std::string(text));
}

std::string_view three_way_match_status_text(ThreeWayMatchStatus status) {
  return kMatchStatusTexts[static_cast<std::size_t>(status)];
}

Result<bool, std::string> within_tolerance(const Decimal& expected, const Decimal& actual, const Decimal& tolerance) {
  if (expected.is_zero()) return actual.is_zero();
  KR_ASSIGN(Decimal diff, actual.checked_sub(expected));
  KR_ASSIGN(Decimal left, diff.abs().checked_mul(Decimal::from_i64(100)));
  KR_ASSIGN(Decimal right, expected.abs().checked_mul(tolerance));
  return left <= right;
}

namespace {

constexpr std::string_view kNotLinked = "bill line is not linked to a purchase order line";

}  // namespace

Result<ThreeWayMatchResult, std::string> match_bill_lines(const std::vector<MatchOrderLine>& order_lines,
                                                          const std::vector<MatchReceiptLine>& receipt_lines,
                                                          const std::vector<BillItem>& bill_lines,
                                                          const Decimal& tolerance) {
  ThreeWayMatchResult result;
  result.tolerance_percent = tolerance.is_negative() ? Decimal::zero() : tolerance;
  const Decimal& t = result.tolerance_percent;
  Decimal total_received;
  for (const MatchReceiptLine& r : receipt_lines) {
    KR_ASSIGN(total_received, total_received.checked_add(r.received_quantity));
  }
  for (const BillItem& item : bill_lines) {
    ThreeWayMatchLine line;
    line.po_line_id = item.po_line_id;
    line.bill_item_id = item.id;
    line.description = item.description;
    line.billed_quantity = item.quantity;
    line.billed_unit_cost = item.unit_price;
    const MatchOrderLine* order_line = nullptr;
    if (!item.po_line_id) {
      line.issues.emplace_back(kNotLinked);
    } else {
      for (const MatchReceiptLine& r : receipt_lines) {
        if (r.po_line_id == item.po_line_id) {
          KR_ASSIGN(line.received_quantity, line.received_quantity.checked_add(r.received_quantity));
        }
      }
      for (const MatchOrderLine& o : order_lines) {
        if (o.id == *item.po_line_id) {
          order_line = &o;
          break;
        }
      }
      if (order_line == nullptr) {
        line.issues.emplace_back(kNotLinked);
      } else {
        KR_ASSIGN(bool quantity_ok, within_tolerance(order_line->quantity_ordered, item.quantity, t));
        if (!quantity_ok) {
          line.issues.push_back("billed quantity " + item.quantity.to_string() + " differs from ordered quantity " +
                                order_line->quantity_ordered.to_string() + " beyond tolerance");
        }
        KR_ASSIGN(bool price_ok, within_tolerance(order_line->unit_cost, item.unit_price, t));
        if (!price_ok) {
          line.issues.push_back("billed unit price " + item.unit_price.to_string() +
                                " differs from ordered unit cost " + order_line->unit_cost.to_string() +
                                " beyond tolerance");
        }
        KR_ASSIGN(bool received_ok, within_tolerance(line.received_quantity, item.quantity, t));
        if (!received_ok) {
          if (!line.received_quantity.is_zero()) {
            line.issues.push_back("billed quantity " + item.quantity.to_string() + " differs from received quantity " +
                                  line.received_quantity.to_string() + " beyond tolerance");
          } else {
            line.issues.emplace_back("no quantity received against this purchase order line");
          }
        }
        line.ordered_quantity = order_line->quantity_ordered;
        line.ordered_unit_cost = order_line->unit_cost;
      }
    }
    KR_ASSIGN(line.quantity_variance, item.quantity.checked_sub(line.received_quantity));
    if (order_line != nullptr) {
      KR_ASSIGN(line.price_variance, item.unit_price.checked_sub(order_line->unit_cost));
    }
    line.matched = line.issues.empty();
    if (!line.matched) ++result.variance_line_count;
    result.lines.push_back(std::move(line));
  }
  if (total_received.is_zero()) {
    result.match_status = ThreeWayMatchStatus::Pending;
  } else {
    result.match_status = result.variance_line_count > 0 ? ThreeWayMatchStatus::Variance : ThreeWayMatchStatus::Matched;
  }
  return result;
}

std::string_view payment_obligation_status_text(PaymentObligationStatus status) {
  return kObligationStatusTexts[static_cast<std::size_t>(status)];
}
std::optional<PaymentObligationStatus> parse_payment_obligation_status(std::string_view text) {
  return whole_text_ignoring_case<PaymentObligationStatus>(text, kObligationStatusTexts);
}

Result<Decimal, std::string> obligation_outstanding(const PaymentObligation& o) {
  KR_ASSIGN(Decimal left, o.amount.checked_sub(o.amount_paid));
  if (left.is_negative()) return Decimal::zero();
  return left;
}

std::string_view vendor_credit_status_text(VendorCreditStatus status) {
  return kCreditStatusTexts[static_cast<std::size_t>(status)];
}
std::optional<VendorCreditStatus> parse_vendor_credit_status(std::string_view text) {
  return whole_text_ignoring_case<VendorCreditStatus>(text, kCreditStatusTexts);
}
std::string_view vendor_credit_target_type_text(VendorCreditTargetType type) {
  return kTargetTypeTexts[static_cast<std::size_t>(type)];
}
// One parser for both: a credit names its target as a prepayment application does.
std::optional<VendorCreditTargetType> parse_vendor_credit_target_type(std::string_view text) {
  auto parsed = payments::parse_prepayment_target_type(text);
  if (!parsed) return std::nullopt;
  return *parsed == payments::PrepaymentTargetType::Bill ? VendorCreditTargetType::Bill
                                                         : VendorCreditTargetType::PaymentObligation;
}

std::string_view vendor_return_status_text(VendorReturnStatus status) {
  return kReturnStatusTexts[static_cast<std::size_t>(status)];
}
std::optional<VendorReturnStatus> parse_vendor_return_status(std::string_view text) {
  return whole_text_ignoring_case<VendorReturnStatus>(text, kReturnStatusTexts);
}
std::string_view vendor_return_reason_text(VendorReturnReason reason) {
  return kReturnReasonTexts[static_cast<std::size_t>(reason)];
}
std::optional<VendorReturnReason> parse_vendor_return_reason(std::string_view text) {
  return whole_text_ignoring_case<VendorReturnReason>(text, kReturnReasonTexts);
}

std::string short_number(std::string_view prefix, const Uuid& id) {
  return std::string(prefix) + id.to_string().substr(0, 8);
}

}  // namespace kestrune::payables
