// Records and rules of payables: supplier bills with their lines, bill
// payments with their allocations, payment runs, the aging figures, the
// three-way match of a bill against its purchase order and receipts, payment
// obligations, vendor credits and vendor returns.
//
// Amounts are exact decimals. Bill dates and payment dates are held as
// 00:00:00 UTC of their UTC calendar day; obligations hold plain dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::payables {


// ---- Bills ----

enum class BillStatus : std::uint8_t { Draft, Pending, Approved, PartiallyPaid, Paid, Overdue, Cancelled, Disputed };
inline constexpr std::string_view kBillStatusTypePath = "kestrune_core::models::accounts_payable::BillStatus";
// "draft", ..., "partially_paid", ...: the stored form.
std::string_view bill_status_text(BillStatus status);
// "Draft", ..., "PartiallyPaid", ...: the form Python shows.
std::string_view bill_status_variant_name(BillStatus status);
// Trims Unicode blanks, ignores ASCII case, accepts "partiallypaid" and
// "canceled"; otherwise "Unknown bill status: <text as given>".
Result<BillStatus, std::string> parse_bill_status(std::string_view text);

struct Bill {
  Uuid id;
  std::string bill_number;
  Uuid supplier_id;
  std::optional<std::string> supplier_name;
  std::optional<Uuid> purchase_order_id;
  BillStatus status = BillStatus::Draft;
  Instant bill_date;
  Instant due_date;
  std::optional<std::string> payment_terms;
  Decimal subtotal;
  Decimal tax_amount;
  Decimal shipping_amount;
  Decimal discount_amount;
  Decimal total_amount;
  Decimal amount_paid;
  Decimal amount_due;
  CurrencyCode currency;
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
  Instant created_at;
  Instant updated_at;
};

struct BillItem {
  Uuid id;
  Uuid bill_id;
  std::int32_t line_number = 0;
  std::string description;
  std::optional<std::string> account_code;
  Decimal quantity;
  Decimal unit_price;
  Decimal amount;
  std::optional<Decimal> tax_rate;  // percent
  Decimal tax_amount;
  std::optional<Uuid> po_line_id;
  Instant created_at;
};

struct CreateBillItem {
  std::string description;
  std::optional<std::string> account_code;
  Decimal quantity;
  Decimal unit_price;
  std::optional<Decimal> tax_rate;
  std::optional<Uuid> po_line_id;
};

struct CreateBill {
  std::vector<CreateBillItem> items;
  std::optional<std::string> bill_number;  // generated when absent
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  std::optional<Instant> bill_date;  // the creation instant
  Instant due_date;
  std::optional<std::string> payment_terms;
  std::optional<CurrencyCode> currency;  // USD
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
};

struct UpdateBill {
  std::optional<Instant> due_date;
  std::optional<std::string> payment_terms;
  std::optional<std::string> reference_number;
  std::optional<std::string> memo;
};

struct BillFilter {
  std::optional<Uuid> supplier_id;
  std::optional<BillStatus> status;
  std::optional<Uuid> purchase_order_id;
  std::optional<bool> overdue;  // only true narrows
  std::optional<Instant> bill_date_from;
  std::optional<Instant> bill_date_to;
  std::optional<Decimal> min_total;
  std::optional<Decimal> max_total;
  std::optional<std::uint32_t> limit;   // no default, no maximum
  std::optional<std::uint32_t> offset;
};

// Stored precision: line quantity, price, amount and tax, and the bill
// totals keep at most 4 places, a line's tax rate 6; ties round away from zero.
Decimal round_amount(const Decimal& value);
Decimal round_rate(const Decimal& value);

// 00:00:00 UTC of the instant's UTC day, as stored ("YYYY-MM-DDT00:00:00+00:00").
std::string day_start_text(const Instant& instant);
Instant day_start(const Instant& instant);

// "BILL-YYYYMMDD-XXXXXX" and "APMT-YYYYMMDD-XXXXXX": the UTC date and six
// upper-case hexadecimal digits of a fresh random UUID (not the record's id).
std::string generate_bill_number(const Instant& now);
std::string generate_payment_number(const Instant& now);
// "RUN-YYYYMMDDHHMM-XXXX".
std::string generate_run_number(const Instant& now);
// Inserts of a generated number that clashes with a stored one draw anew,
// this many inserts at most; a number the caller gave is never redrawn.
inline constexpr int kNumberAttempts = 5;

// ---- Payments ----

enum class PaymentMethodAP : std::uint8_t { Check, Ach, Wire, CreditCard, Cash, Other };
inline constexpr std::string_view kPaymentMethodTypePath = "kestrune_core::models::accounts_payable::PaymentMethodAP";
std::string_view payment_method_text(PaymentMethodAP method);
// Whole text, ASCII case ignored, "creditcard" too; otherwise none.
std::optional<PaymentMethodAP> parse_payment_method(std::string_view text);
// What pay_bill makes of its text: absent is check, an unknown text other.
PaymentMethodAP payment_method_for_pay_bill(const std::optional<std::string>& text);

enum class PaymentStatusAP : std::uint8_t { Pending, Processed, Cleared, Voided, Failed };
inline constexpr std::string_view kPaymentStatusTypePath = "kestrune_core::models::accounts_payable::PaymentStatusAP";
std::string_view payment_status_text(PaymentStatusAP status);
// Trims, ignores ASCII case; otherwise "Unknown payment status: <text as given>".
Result<PaymentStatusAP, std::string> parse_payment_status(std::string_view text);

struct BillPayment {
  Uuid id;
  std::string payment_number;
  Uuid supplier_id;
  Instant payment_date;
  PaymentMethodAP payment_method = PaymentMethodAP::Check;
  Decimal amount;
  CurrencyCode currency;
  std::optional<std::string> reference_number;
  std::optional<std::string> bank_account;
  std::optional<std::string> check_number;
  std::optional<std::string> memo;
  PaymentStatusAP status = PaymentStatusAP::Pending;
  Instant created_at;
  Instant updated_at;
};

struct BillPaymentAllocation {
  Uuid id;
  Uuid payment_id;
  Uuid bill_id;
  Decimal amount;
  Instant created_at;
};

struct CreateBillPaymentAllocation {
  Uuid bill_id;
  Decimal amount;
};

struct CreateBillPayment {
  Uuid supplier_id;
  std::optional<Instant> payment_date;
  PaymentMethodAP payment_method = PaymentMethodAP::Check;
  Decimal amount;
  std::optional<CurrencyCode> currency;
  std::optional<std::string> reference_number;
  std::optional<std::string> bank_account;
  std::optional<std::string> check_number;
  std::optional<std::string> memo;
  std::vector<CreateBillPaymentAllocation> allocations;
};

struct BillPaymentFilter {
  std::optional<Uuid> supplier_id;
  std::optional<PaymentStatusAP> status;
  std::optional<PaymentMethodAP> payment_method;
  std::optional<Instant> date_from;
  std::optional<Instant> date_to;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Payment runs ----

enum class PaymentRunStatus : std::uint8_t { Draft, Pending, Approved, Processing, Completed, Cancelled };
inline constexpr std::string_view kPaymentRunStatusTypePath =
    "kestrune_core::models::accounts_payable::PaymentRunStatus";
std::string_view payment_run_status_text(PaymentRunStatus status);
// Trims, ignores ASCII case, reads "canceled", "inprogress" and
// "in_progress"; otherwise "Unknown payment run status: <text as given>".
Result<PaymentRunStatus, std::string> parse_payment_run_status(std::string_view text);

struct PaymentRun {
  Uuid id;
  std::string run_number;
  PaymentRunStatus status = PaymentRunStatus::Draft;
  Instant payment_date;
  PaymentMethodAP payment_method = PaymentMethodAP::Ach;
  Decimal total_amount;
  std::int32_t payment_count = 0;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> approved_by;  // a label the host vouches for
  std::optional<Instant> approved_at;
  std::optional<Instant> processed_at;
  Instant created_at;
  Instant updated_at;
};

struct CreatePaymentRun {
  Instant payment_date;
  PaymentMethodAP payment_method = PaymentMethodAP::Ach;
  std::vector<Uuid> bill_ids;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
};

struct PaymentRunFilter {
  std::optional<PaymentRunStatus> status;
  std::optional<Instant> from_date;
  std::optional<Instant> to_date;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Aging ----

struct ApAgingSummary {
  Decimal current;
  Decimal days_1_30;
  Decimal days_31_60;
  Decimal days_61_90;
  Decimal days_over_90;
  Decimal total;
};

struct SupplierAging {
  Uuid supplier_id;
  std::optional<std::string> supplier_name;
  Decimal total_outstanding;
  Decimal overdue_amount;
  std::uint32_t open_bill_count = 0;
};

// ---- Three-way match ----

enum class ThreeWayMatchStatus : std::uint8_t { NotRequired, Pending, Matched, Variance };
std::string_view three_way_match_status_text(ThreeWayMatchStatus status);

struct ThreeWayMatchLine {
  std::optional<Uuid> po_line_id;
  Uuid bill_item_id;
  std::string description;
  std::optional<Decimal> ordered_quantity;
  std::optional<Decimal> ordered_unit_cost;
  Decimal received_quantity;
  Decimal billed_quantity;
  Decimal billed_unit_cost;
  Decimal quantity_variance;
  Decimal price_variance;
  bool matched = false;
  std::vector<std::string> issues;
};

struct ThreeWayMatchResult {
  ThreeWayMatchStatus match_status = ThreeWayMatchStatus::NotRequired;
  std::uint64_t variance_line_count = 0;
  Decimal tolerance_percent;
  std::vector<ThreeWayMatchLine> lines;
};

// The order line and receipt line fields the match compares with.
struct MatchOrderLine {
  Uuid id;
  Decimal quantity_ordered;
  Decimal unit_cost;
};
struct MatchReceiptLine {
  std::optional<Uuid> po_line_id;
  Decimal received_quantity;
};

// |actual - expected| x 100 <= |expected| x tolerance, exactly; against an
// expected zero only zero passes. Fails only on decimal overflow.
Result<bool, std::string> within_tolerance(const Decimal& expected, const Decimal& actual, const Decimal& tolerance);
// Compares every bill line with its order line and the quantities received
// for it; a negative tolerance applies as 0. Fails only on decimal overflow.
Result<ThreeWayMatchResult, std::string> match_bill_lines(const std::vector<MatchOrderLine>& order_lines,
                                                          const std::vector<MatchReceiptLine>& receipt_lines,
                                                          const std::vector<BillItem>& bill_lines,
                                                          const Decimal& tolerance);

// ---- Payment obligations ----

enum class PaymentObligationStatus : std::uint8_t { Pending, Scheduled, PartiallyPaid, Paid, Cancelled };
inline constexpr std::string_view kPaymentObligationStatusTypePath =
    "kestrune_core::models::payment_obligation::PaymentObligationStatus";
std::string_view payment_obligation_status_text(PaymentObligationStatus status);
// Whole text, ASCII case ignored; nothing else.
std::optional<PaymentObligationStatus> parse_payment_obligation_status(std::string_view text);

struct PaymentObligation {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  Decimal amount;
  Decimal amount_paid;
  CurrencyCode currency;
  Date due_date;
  PaymentObligationStatus status = PaymentObligationStatus::Pending;
  std::vector<Uuid> linked_bill_ids;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// amount - amount_paid, or 0 below zero.
Result<Decimal, std::string> obligation_outstanding(const PaymentObligation& o);

struct PaymentObligationDashboard {
  std::uint64_t open_count = 0;
  Decimal total_outstanding;
  std::uint64_t overdue_count = 0;
  Decimal overdue_amount;
};

struct CreatePaymentObligation {
  Uuid supplier_id;
  Decimal amount;
  Date due_date;
  std::optional<Uuid> purchase_order_id;
  std::optional<CurrencyCode> currency;
  std::optional<std::string> notes;
};

struct PaymentObligationFilter {
  std::optional<Uuid> supplier_id;
  std::optional<PaymentObligationStatus> status;
  std::optional<Date> due_before;  // inclusive
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Vendor credits ----

enum class VendorCreditStatus : std::uint8_t { Open, Applied, Cancelled };
inline constexpr std::string_view kVendorCreditStatusTypePath =
    "kestrune_core::models::vendor_credit::VendorCreditStatus";
inline constexpr std::string_view kVendorCreditTargetTypePath =
    "kestrune_core::models::vendor_credit::VendorCreditTargetType";
std::string_view vendor_credit_status_text(VendorCreditStatus status);
std::optional<VendorCreditStatus> parse_vendor_credit_status(std::string_view text);

// The same two targets, in the same order, as a prepayment application's.
enum class VendorCreditTargetType : std::uint8_t { Bill, PaymentObligation };
std::string_view vendor_credit_target_type_text(VendorCreditTargetType type);
std::optional<VendorCreditTargetType> parse_vendor_credit_target_type(std::string_view text);

struct VendorCredit {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> vendor_return_id;
  Decimal amount;
  Decimal remaining;
  CurrencyCode currency;
  VendorCreditStatus status = VendorCreditStatus::Open;
  std::optional<std::string> memo;
  Instant created_at;
  Instant updated_at;
};

struct VendorCreditApplication {
  Uuid id;
  Uuid vendor_credit_id;
  VendorCreditTargetType target_type = VendorCreditTargetType::Bill;
  Uuid target_id;
  Decimal amount;
  bool reversed = false;
  Instant created_at;
};

struct CreateVendorCredit {
  Uuid supplier_id;
  std::optional<Uuid> vendor_return_id;
  Decimal amount;
  std::optional<CurrencyCode> currency;
  std::optional<std::string> memo;
};

struct ApplyVendorCredit {
  VendorCreditTargetType target_type = VendorCreditTargetType::Bill;
  Uuid target_id;
  Decimal amount;
};

struct VendorCreditFilter {
  std::optional<Uuid> supplier_id;
  std::optional<VendorCreditStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Vendor returns ----

enum class VendorReturnStatus : std::uint8_t { Draft, Pending, Processed, Cancelled };
enum class VendorReturnReason : std::uint8_t { Defective, Overage, WrongItem, Other };
inline constexpr std::string_view kVendorReturnStatusTypePath =
    "kestrune_core::models::vendor_return::VendorReturnStatus";
inline constexpr std::string_view kVendorReturnReasonTypePath =
    "kestrune_core::models::vendor_return::VendorReturnReason";
std::string_view vendor_return_status_text(VendorReturnStatus status);
std::optional<VendorReturnStatus> parse_vendor_return_status(std::string_view text);
std::string_view vendor_return_reason_text(VendorReturnReason reason);
std::optional<VendorReturnReason> parse_vendor_return_reason(std::string_view text);

struct VendorReturnItem {
  Uuid id;
  Uuid vendor_return_id;
  Uuid product_id;
  std::string sku;
  Decimal quantity;
  Decimal unit_cost;
  VendorReturnReason reason = VendorReturnReason::Defective;
};

struct VendorReturn {
  Uuid id;
  std::string number;
  Uuid supplier_id;
  std::optional<Uuid> purchase_order_id;
  VendorReturnStatus status = VendorReturnStatus::Draft;
  CurrencyCode currency;
  std::vector<VendorReturnItem> items;
  bool credit_generated = false;
  std::optional<std::string> notes;
  std::optional<Instant> processed_at;
  Instant created_at;
  Instant updated_at;
};

struct CreateVendorReturnItem {
  Uuid product_id;
  Decimal quantity;
  Decimal unit_cost;
  VendorReturnReason reason = VendorReturnReason::Defective;
};

struct CreateVendorReturn {
  Uuid supplier_id;
  std::vector<CreateVendorReturnItem> items;
  std::optional<Uuid> purchase_order_id;
  std::optional<CurrencyCode> currency;
  std::optional<std::string> notes;
};

struct VendorReturnFilter {
  std::optional<Uuid> supplier_id;
  std::optional<VendorReturnStatus> status;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// "OBL-", "VC-" or "VR-" and the first 8 hex digits of the record's own id.
std::string short_number(std::string_view prefix, const Uuid& id);

}  // namespace kestrune::payables
