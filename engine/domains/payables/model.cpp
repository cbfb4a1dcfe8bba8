// Texts of the payables enumerations, the stored precision, document
// numbers and the three-way match.
#include "engine/domains/payables/model.hpp"

#include <cctype>
#include <utility>

#include "engine/core/enum_table.hpp"
#include "engine/domains/payments/prepayments/model.hpp"

namespace kestrune::payables {

namespace {

// The first `n` hex digits of a fresh random UUID, upper-cased.
std::string suffix(std::size_t n) {
  // The text starts with eight hex digits before its first dash, so n must not exceed 8; callers
  // ask for 4 or 6.
  std::string text = Uuid::new_v4().to_string();
  text.resize(n);
  // The cast to unsigned char is required because toupper is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The tables receive texts without enumerators, so position alone ties a text to its value. Each
// array must keep the order of its enumeration, and a new value needs its text at the same place.
// These texts are also what the row readers expect in the database, so changing one makes stored
// rows unreadable.
constexpr std::string_view kBillStatusTexts[] = {"draft", "pending", "approved", "partially_paid",
                                                 "paid",  "overdue", "cancelled", "disputed"};
// Parallel to the stored texts above and in the same order. It serves only
// bill_status_variant_name; parsing goes through the other table.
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

// The bill, payment and run statuses are read trimmed, ASCII case folded,
// and refused naming the text as given; the others fold ASCII case alone.
constexpr EnumSpelling kBillStatusSpellings[] = {spelling("partiallypaid", BillStatus::PartiallyPaid),
                                                 spelling("canceled", BillStatus::Cancelled)};
constexpr EnumTable<BillStatus> kBillStatusTable{
    {.texts = kBillStatusTexts, .spellings = kBillStatusSpellings, .fold = TextFold::AsciiCase,
     .trim = TextTrim::UnicodeWhitespace, .refusal = "Unknown bill status: "}};
constexpr EnumTable<BillStatus> kBillStatusNameTable{{.texts = kBillStatusNames}};
constexpr EnumSpelling kMethodSpellings[] = {spelling("creditcard", PaymentMethodAP::CreditCard)};
constexpr EnumTable<PaymentMethodAP> kMethodTable{
    {.texts = kMethodTexts, .spellings = kMethodSpellings, .fold = TextFold::AsciiCase}};
// Paying a bill takes the stored texts alone; anything else is Other.
constexpr EnumTable<PaymentMethodAP> kPayBillMethodTable{{.texts = kMethodTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<PaymentStatusAP> kPaymentStatusTable{
    {.texts = kPaymentStatusTexts, .fold = TextFold::AsciiCase, .trim = TextTrim::UnicodeWhitespace,
     .refusal = "Unknown payment status: "}};
constexpr EnumSpelling kRunStatusSpellings[] = {spelling("canceled", PaymentRunStatus::Cancelled),
                                                spelling("inprogress", PaymentRunStatus::Processing),
                                                spelling("in_progress", PaymentRunStatus::Processing)};
constexpr EnumTable<PaymentRunStatus> kRunStatusTable{
    {.texts = kRunStatusTexts, .spellings = kRunStatusSpellings, .fold = TextFold::AsciiCase,
     .trim = TextTrim::UnicodeWhitespace, .refusal = "Unknown payment run status: "}};
constexpr EnumTable<ThreeWayMatchStatus> kMatchStatusTable{{.texts = kMatchStatusTexts}};
constexpr EnumTable<PaymentObligationStatus> kObligationStatusTable{
    {.texts = kObligationStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<VendorCreditStatus> kCreditStatusTable{{.texts = kCreditStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<VendorCreditTargetType> kTargetTypeTable{{.texts = kTargetTypeTexts}};
constexpr EnumTable<VendorReturnStatus> kReturnStatusTable{{.texts = kReturnStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<VendorReturnReason> kReturnReasonTable{{.texts = kReturnReasonTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view bill_status_text(BillStatus status) { return kBillStatusTable.text(status); }
std::string_view bill_status_variant_name(BillStatus status) { return kBillStatusNameTable.text(status); }
// Fails with a message that includes the refused text. The payment and run status parsers do the
// same, whereas the parsers returning an optional only report that nothing matched.
Result<BillStatus, std::string> parse_bill_status(std::string_view text) { return kBillStatusTable.parse(text); }

// Fixes amounts, quantities and unit prices at four places, with halves going away from zero:
// 1.00005 becomes 1.0001 and -1.00005 becomes -1.0001. Whatever is written or compared with stored
// amounts should pass through here, or it may differ in the last place.
Decimal round_amount(const Decimal& value) {
  return value.round_dp_with_strategy(4, RoundingStrategy::MidpointAwayFromZero);
}
// Same rounding at six places for rates, so 8.1234565 becomes 8.123457.
Decimal round_rate(const Decimal& value) {
  return value.round_dp_with_strategy(6, RoundingStrategy::MidpointAwayFromZero);
}

Instant day_start(const Instant& instant) { return instant.date().start_of_day_utc(); }
// Spells out midnight with a fixed +00:00 offset, the text counterpart of day_start for the same
// date.
std::string day_start_text(const Instant& instant) { return instant.date().to_string() + "T00:00:00+00:00"; }

// Joins the day and six random hex digits, for example BILL-20240305-3FA9C1. That leaves about
// 16.7 million endings per day, so a repeat is unlikely but possible, and uniqueness must come
// from the database.
std::string generate_bill_number(const Instant& now) { return "BILL-" + now.format("%Y%m%d") + "-" + suffix(6); }
std::string generate_payment_number(const Instant& now) {
  return "APMT-" + now.format("%Y%m%d") + "-" + suffix(6);
}
// Run numbers carry hour and minute as well, which makes up for the shorter ending of four digits,
// or 65,536 values per minute.
std::string generate_run_number(const Instant& now) { return "RUN-" + now.format("%Y%m%d%H%M") + "-" + suffix(4); }

std::string_view payment_method_text(PaymentMethodAP method) { return kMethodTable.text(method); }
std::optional<PaymentMethodAP> parse_payment_method(std::string_view text) { return kMethodTable.find(text); }
// Never fails: no text means Check, and an unknown text means Other. As only case is folded, "ACH"
// is recognised but " ach" with a leading space becomes Other.
PaymentMethodAP payment_method_for_pay_bill(const std::optional<std::string>& text) {
  if (!text) return PaymentMethodAP::Check;
  return kPayBillMethodTable.find(*text).value_or(PaymentMethodAP::Other);
}

std::string_view payment_status_text(PaymentStatusAP status) { return kPaymentStatusTable.text(status); }
Result<PaymentStatusAP, std::string> parse_payment_status(std::string_view text) {
  return kPaymentStatusTable.parse(text);
}

std::string_view payment_run_status_text(PaymentRunStatus status) { return kRunStatusTable.text(status); }
Result<PaymentRunStatus, std::string> parse_payment_run_status(std::string_view text) {
  return kRunStatusTable.parse(text);
}

std::string_view three_way_match_status_text(ThreeWayMatchStatus status) { return kMatchStatusTable.text(status); }

// Tests whether actual lies within tolerance percent of expected, on either side and with the
// limit included. Both sides are multiplied out, so no division can round the result. Expected
// 100, actual 105 and tolerance 5 compare 500 <= 500 and pass; actual 106 gives 600 and fails. An
// error means that the arithmetic overflowed, not that the values differ.
Result<bool, std::string> within_tolerance(const Decimal& expected, const Decimal& actual, const Decimal& tolerance) {
  // No percentage of zero leaves any room, so an expected zero accepts only an actual zero.
  if (expected.is_zero()) return actual.is_zero();
  KR_ASSIGN(Decimal diff, actual.checked_sub(expected));
  KR_ASSIGN(Decimal left, diff.abs().checked_mul(Decimal::from_i64(100)));
  KR_ASSIGN(Decimal right, expected.abs().checked_mul(tolerance));
  return left <= right;
}

namespace {

constexpr std::string_view kNotLinked = "bill line is not linked to a purchase order line";

}  // namespace

// Checks each bill line against its order line and the receipts for that order line, collecting
// every issue instead of stopping at the first. Mismatches are data in the result; the error case
// is left for arithmetic out of range. With 10 ordered, 8 received, 10 billed and tolerance 5, the
// order check passes, but the receipt check compares 200 with 40 and reports an issue, with a
// quantity variance of 2.
Result<ThreeWayMatchResult, std::string> match_bill_lines(const std::vector<MatchOrderLine>& order_lines,
                                                          const std::vector<MatchReceiptLine>& receipt_lines,
                                                          const std::vector<BillItem>& bill_lines,
                                                          const Decimal& tolerance) {
  ThreeWayMatchResult result;
  // A negative tolerance would refuse even equal values, since 0 <= a negative number is false. It
  // is treated as zero, which demands an exact match.
  result.tolerance_percent = tolerance.is_negative() ? Decimal::zero() : tolerance;
  // Refers to the adjusted value, so the comparisons below use the same tolerance that the result
  // reports.
  const Decimal& t = result.tolerance_percent;
  Decimal total_received;
  // This total covers all receipt lines, including those that no bill line refers to. It only
  // decides between Pending and a real verdict at the end.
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
    // Points into order_lines, which stays unchanged during the loop. It remains null for a line
    // without a usable order line, and the price variance below depends on that.
    const MatchOrderLine* order_line = nullptr;
    if (!item.po_line_id) {
      line.issues.emplace_back(kNotLinked);
    } else {
      // Goods may arrive in several deliveries, so the receipts for one order line are added up: 6
      // and 4 count as 10 received.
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
      // A link to an order line that is not in the list is reported like a missing link, and the
      // ordered quantity and cost are left unset.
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
          // A separate message for nothing received at all. It is reached only when the billed
          // quantity is not zero, because zero against zero passes the check.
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
    // Measured against what was received, not what was ordered. A positive value means more was
    // billed than arrived; for an unlinked line it equals the whole billed quantity.
    KR_ASSIGN(line.quantity_variance, item.quantity.checked_sub(line.received_quantity));
    if (order_line != nullptr) {
      KR_ASSIGN(line.price_variance, item.unit_price.checked_sub(order_line->unit_cost));
    }
    // Must come after all checks, because a line matches exactly when no issue was recorded. The
    // count has to be taken before the line is moved into the result.
    line.matched = line.issues.empty();
    if (!line.matched) ++result.variance_line_count;
    result.lines.push_back(std::move(line));
  }
  // Until something is received the verdict is Pending, even if lines already show issues. Those
  // lines and their count are still returned.
  if (total_received.is_zero()) {
    result.match_status = ThreeWayMatchStatus::Pending;
  } else {
    result.match_status = result.variance_line_count > 0 ? ThreeWayMatchStatus::Variance : ThreeWayMatchStatus::Matched;
  }
  return result;
}

std::string_view payment_obligation_status_text(PaymentObligationStatus status) {
  return kObligationStatusTable.text(status);
}
std::optional<PaymentObligationStatus> parse_payment_obligation_status(std::string_view text) {
  return kObligationStatusTable.find(text);
}

// What is left to pay, held at zero when more than the amount was paid: 100 owed with 120 paid
// gives 0, not -20.
Result<Decimal, std::string> obligation_outstanding(const PaymentObligation& o) {
  KR_ASSIGN(Decimal left, o.amount.checked_sub(o.amount_paid));
  if (left.is_negative()) return Decimal::zero();
  return left;
}

std::string_view vendor_credit_status_text(VendorCreditStatus status) { return kCreditStatusTable.text(status); }
std::optional<VendorCreditStatus> parse_vendor_credit_status(std::string_view text) {
  return kCreditStatusTable.find(text);
}
std::string_view vendor_credit_target_type_text(VendorCreditTargetType type) { return kTargetTypeTable.text(type); }
// One parser for both: a credit names its target as a prepayment application does.
std::optional<VendorCreditTargetType> parse_vendor_credit_target_type(std::string_view text) {
  auto parsed = payments::parse_prepayment_target_type(text);
  if (!parsed) return std::nullopt;
  // Everything the shared parser accepts other than Bill becomes PaymentObligation. If that parser
  // gains another target type, this choice must be extended too.
  return *parsed == payments::PrepaymentTargetType::Bill ? VendorCreditTargetType::Bill
                                                         : VendorCreditTargetType::PaymentObligation;
}

std::string_view vendor_return_status_text(VendorReturnStatus status) { return kReturnStatusTable.text(status); }
std::optional<VendorReturnStatus> parse_vendor_return_status(std::string_view text) {
  return kReturnStatusTable.find(text);
}
std::string_view vendor_return_reason_text(VendorReturnReason reason) { return kReturnReasonTable.text(reason); }
std::optional<VendorReturnReason> parse_vendor_return_reason(std::string_view text) {
  return kReturnReasonTable.find(text);
}

// Takes the first eight characters of the given id, so the same id always yields the same number,
// unlike the generated numbers above with their fresh random ending.
std::string short_number(std::string_view prefix, const Uuid& id) {
  return std::string(prefix) + id.to_string().substr(0, 8);
}

}  // namespace kestrune::payables
