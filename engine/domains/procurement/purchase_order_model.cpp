// Texts of the purchase-order enumerations, the status machine, and the
// generated order numbers and supplier codes.
#include "engine/domains/procurement/purchase_order_model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"

namespace kestrune::procurement {

namespace {

using S = PurchaseOrderStatus;

// Positions must match the declaration order of the enumeration. An extra text does not compile,
// but a missing one does: the array is filled up with empty views, so a new status needs its text
// here and a higher count.
constexpr std::array<std::string_view, kPurchaseOrderStatusCount> kStatusTexts = {
    "draft", "pending_approval", "approved", "sent", "acknowledged", "partially_received",
    "received", "completed", "cancelled", "on_hold"};
// The full Unicode lower-casing matters here: the Kelvin sign lower-cases to
// "k", so "ACKNOWLEDGED" written with it is still a status.
constexpr EnumSpelling kStatusSpellings[] = {spelling("canceled", S::Cancelled)};
// Carries a refusal text because parse_purchase_order_status reports why it failed. kTermsTable
// has none, since parse_payment_terms only answers with an empty optional.
constexpr EnumTable<PurchaseOrderStatus> kStatusTable{{.texts = kStatusTexts, .spellings = kStatusSpellings,
                                                       .fold = TextFold::UnicodeLower,
                                                       .refusal = "Unknown purchase order status: "}};

// Same rule of position as kStatusTexts: "2/10_net_30" is seventh because TwoTenNet30 is the
// seventh enumerator.
constexpr std::array<std::string_view, kPaymentTermsCount> kTermsTexts = {
    "due_on_receipt", "net_15", "net_30", "net_45", "net_60", "net_90", "2/10_net_30",
    "prepaid", "cash_on_delivery", "letter_of_credit"};

// Texts also read as payment terms (older rows and imports wrote these);
// ASCII case is folded.
using PT = PaymentTerms;
constexpr EnumSpelling kTermsAliases[] = {spelling("net15", PT::Net15), spelling("net30", PT::Net30),
                                          spelling("net45", PT::Net45), spelling("net60", PT::Net60),
                                          spelling("net90", PT::Net90), spelling("cod", PT::CashOnDelivery),
                                          spelling("lc", PT::LetterOfCredit)};
constexpr EnumTable<PaymentTerms> kTermsTable{
    {.texts = kTermsTexts, .spellings = kTermsAliases, .fold = TextFold::AsciiCase}};

// Characters of the random UUID text that end a generated number.
constexpr std::size_t kNumberSuffixChars = 8;

// The time has whole seconds only, so the UUID part tells apart numbers made in the same second.
// With "PO-" the length is 3 + 14 + 1 + 8 = 26 characters, with "SUP-" 27.
std::string number_from(std::string_view prefix, const Instant& now, const Uuid& salt) {
  return std::string(prefix) + now.format("%Y%m%d%H%M%S") + "-" + salt.to_string().substr(0, kNumberSuffixChars);
}

}  // namespace

std::string_view purchase_order_status_text(PurchaseOrderStatus status) { return kStatusTable.text(status); }

Result<PurchaseOrderStatus, std::string> parse_purchase_order_status(std::string_view text) {
  return kStatusTable.parse(text);
}

std::vector<std::string> purchase_order_status_spellings() { return kStatusTable.spellings_by_value(); }

// No case lists its own status, so equal arguments give false. The switch has no default, which
// lets a compiler warn when a new status is not handled; the last return covers values outside the
// enumeration.
bool can_transition_to(PurchaseOrderStatus from, PurchaseOrderStatus to) {
  switch (from) {
    case S::Draft:
      return to == S::PendingApproval || to == S::Cancelled;
    case S::PendingApproval:
      return to == S::Approved || to == S::Cancelled || to == S::OnHold;
    case S::Approved:
      return to == S::Sent || to == S::Cancelled || to == S::OnHold;
    case S::Sent:
      // Acknowledgement may be skipped: goods can be booked on an order the supplier never
      // confirmed.
      return to == S::Acknowledged || to == S::PartiallyReceived || to == S::Received || to == S::Cancelled ||
             to == S::OnHold;
    case S::Acknowledged:
      return to == S::PartiallyReceived || to == S::Received || to == S::Cancelled || to == S::OnHold;
    case S::PartiallyReceived:
      // Once goods have arrived the order can no longer be put on hold, and after full receipt it
      // cannot be cancelled either.
      return to == S::Received || to == S::Cancelled;
    case S::Received:
      return to == S::Completed;
    case S::Completed:
    case S::Cancelled:
      return false;
    case S::OnHold:
      // The status before the hold is not known here, so each status that can lead to a hold is
      // allowed as a way back, whichever it was. An order held while pending may thus go straight
      // to sent.
      return to == S::PendingApproval || to == S::Approved || to == S::Sent || to == S::Acknowledged ||
             to == S::Cancelled;
  }
  return false;
}

// Received still counts, so a further receipt gets past this test after full delivery; completed
// and on_hold do not.
bool accepts_receipts(PurchaseOrderStatus status) {
  return status == S::Sent || status == S::Acknowledged || status == S::PartiallyReceived ||
         status == S::Received;
}

std::string_view payment_terms_text(PaymentTerms terms) { return kTermsTable.text(terms); }

std::optional<PaymentTerms> parse_payment_terms(std::string_view text) { return kTermsTable.find(text); }

// Depends on its arguments alone, so a fixed time and UUID always give the same number;
// generate_po_number supplies the changing values.
std::string po_number_from(const Instant& now, const Uuid& salt) { return number_from("PO-", now, salt); }

std::string generate_po_number() { return po_number_from(Instant::now(), Uuid::new_v4()); }

std::string supplier_code_from(const Instant& now, const Uuid& salt) { return number_from("SUP-", now, salt); }

std::string generate_supplier_code() { return supplier_code_from(Instant::now(), Uuid::new_v4()); }

}  // namespace kestrune::procurement
