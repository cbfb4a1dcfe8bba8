// Purchase-order records: the status and payment-terms texts and their
// readers, the status machine, which statuses take receipts, and the shape
// of generated order numbers and supplier codes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/purchase_order_model.hpp"

namespace kestrune::procurement {
namespace {

using S = PurchaseOrderStatus;

// Checks the model's plain functions without a database: texts are parsed to enum values and
// written back, and rules about statuses are compared with tables written out here. Loops cast
// each index below the count constant to its enum, so they rely on enumerators numbered from 0
// without gaps. A new status is therefore tested as soon as the count includes it, and any move it
// allows has to be added to the table.
TEST(PurchaseOrderStatusText, ReadsAnyLetterCaseAndBothSpellingsOfCancelled) {
  const std::vector<std::pair<std::string, S>> cases = {
      {"draft", S::Draft},
      {"Draft", S::Draft},
      {"DRAFT", S::Draft},
      {"pending_APPROVAL", S::PendingApproval},
      {"canceled", S::Cancelled},
      {"Canceled", S::Cancelled},
      {"CANCELLED", S::Cancelled},
      {"on_hold", S::OnHold},
      // The Kelvin sign lower-cases to "k" under the full Unicode mapping.
      {"AC\xE2\x84\xAANOWLEDGED", S::Acknowledged},
  };
  for (const auto& [text, status] : cases) {
    auto parsed = parse_purchase_order_status(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), status) << text;
  }
}

TEST(PurchaseOrderStatusText, RefusesBlanksAndUnknownTextsRepeatingTheInputAsGiven) {
  // Blanks are not trimmed and no prefix is accepted, so "cancel" fails as well. For the empty
  // text the message ends right after the colon and space.
  for (const std::string text : {"draft ", " draft", "", "Shipped", "cancel"}) {
    auto parsed = parse_purchase_order_status(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "Unknown purchase order status: " + text);
  }
}

TEST(PurchaseOrderStatusText, EveryStatusReadsBackFromItsText) {
  for (std::size_t i = 0; i < kPurchaseOrderStatusCount; ++i) {
    const auto status = static_cast<S>(i);
    auto parsed = parse_purchase_order_status(purchase_order_status_text(status));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), status);
  }
  // The spelling with one "l" is only read, never written: it comes back as "cancelled".
  EXPECT_EQ(purchase_order_status_text(parse_purchase_order_status("canceled").value()), "cancelled");
}

TEST(PurchaseOrderStatusMachine, AllowsExactlyTheListedMoves) {
  // Pairs are (from, to). Completed and Cancelled never appear as `from`, so they are final, and
  // no status may move to itself. An order on hold can be resumed at four statuses or cancelled,
  // but a partially received one cannot be put on hold.
  const std::set<std::pair<S, S>> allowed = {
      {S::Draft, S::PendingApproval},          {S::Draft, S::Cancelled},
      {S::PendingApproval, S::Approved},       {S::PendingApproval, S::Cancelled},
      {S::PendingApproval, S::OnHold},         {S::Approved, S::Sent},
      {S::Approved, S::Cancelled},             {S::Approved, S::OnHold},
      {S::Sent, S::Acknowledged},              {S::Sent, S::PartiallyReceived},
      {S::Sent, S::Received},                  {S::Sent, S::Cancelled},
      {S::Sent, S::OnHold},                    {S::Acknowledged, S::PartiallyReceived},
      {S::Acknowledged, S::Received},          {S::Acknowledged, S::Cancelled},
      {S::Acknowledged, S::OnHold},            {S::PartiallyReceived, S::Received},
      {S::PartiallyReceived, S::Cancelled},    {S::Received, S::Completed},
      {S::OnHold, S::PendingApproval},         {S::OnHold, S::Approved},
      {S::OnHold, S::Sent},                    {S::OnHold, S::Acknowledged},
      {S::OnHold, S::Cancelled},
  };
  // Walks every pair, not just the listed ones, so an extra move in the model fails here just as a
  // missing one does.
  for (std::size_t a = 0; a < kPurchaseOrderStatusCount; ++a) {
    for (std::size_t b = 0; b < kPurchaseOrderStatusCount; ++b) {
      const auto from = static_cast<S>(a);
      const auto to = static_cast<S>(b);
      EXPECT_EQ(can_transition_to(from, to), allowed.count({from, to}) == 1)
          << purchase_order_status_text(from) << " -> " << purchase_order_status_text(to);
    }
  }
}

TEST(PurchaseOrderStatusMachine, OnlyOrdersWithTheSupplierTakeReceipts) {
  // Received still takes receipts although everything has arrived by its name; Completed, OnHold
  // and Cancelled do not.
  const std::set<S> taking = {S::Sent, S::Acknowledged, S::PartiallyReceived, S::Received};
  for (std::size_t i = 0; i < kPurchaseOrderStatusCount; ++i) {
    const auto status = static_cast<S>(i);
    EXPECT_EQ(accepts_receipts(status), taking.count(status) == 1) << purchase_order_status_text(status);
  }
}

TEST(PaymentTermsText, ReadsAsciiCaseInsensitivelyWithTheShortForms) {
  // The underscore before the number is optional, so "net30" and "Net_30" read the same, and "cod"
  // and "lc" stand for the longer terms.
  const std::vector<std::pair<std::string, PaymentTerms>> cases = {
      {"net30", PaymentTerms::Net30},          {"NET30", PaymentTerms::Net30},
      {"Net_30", PaymentTerms::Net30},         {"net15", PaymentTerms::Net15},
      {"NET_90", PaymentTerms::Net90},         {"cod", PaymentTerms::CashOnDelivery},
      {"COD", PaymentTerms::CashOnDelivery},   {"lc", PaymentTerms::LetterOfCredit},
      {"2/10_NET_30", PaymentTerms::TwoTenNet30}, {"Due_On_Receipt", PaymentTerms::DueOnReceipt},
  };
  for (const auto& [text, terms] : cases) {
    auto parsed = parse_payment_terms(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, terms) << text;
  }
  // A blank does not replace the underscore, trailing blanks are not trimmed, and an unlisted
  // number of days is refused. The parser answers with an empty optional, not with an error text.
  for (const std::string text : {"net 30", "net_30 ", "net", "", "net_120"}) {
    EXPECT_FALSE(parse_payment_terms(text).has_value()) << text;
  }
  // Each text that is written must also be readable, or stored terms could not be loaded again.
  for (std::size_t i = 0; i < kPaymentTermsCount; ++i) {
    const auto terms = static_cast<PaymentTerms>(i);
    EXPECT_EQ(parse_payment_terms(payment_terms_text(terms)), terms);
  }
}

TEST(DocumentNumbers, JoinPrefixSecondAndTheUuidsFirstEightCharacters) {
  // The .999 checks that the fraction is cut off: rounding up would end the time in 06 instead of
  // 05.
  const Instant at = Instant::from_unix_seconds(1704164645, 999000000);  // 2024-01-02T03:04:05.999Z
  // The upper-case start of the id checks that the number is built from lower-case digits:
  // 0A1B2C3D becomes 0a1b2c3d.
  const Uuid salt = Uuid::parse("0A1B2C3D-4e5f-4a6b-8c7d-9e0f1a2b3c4d").value();
  EXPECT_EQ(po_number_from(at, salt), "PO-20240102030405-0a1b2c3d");
  EXPECT_EQ(supplier_code_from(at, salt), "SUP-20240102030405-0a1b2c3d");

  const std::regex po("^PO-\\d{14}-[0-9a-f]{8}$");
  const std::regex sup("^SUP-\\d{14}-[0-9a-f]{8}$");
  const std::string number = generate_po_number();
  const std::string code = generate_supplier_code();
  EXPECT_TRUE(std::regex_match(number, po)) << number;
  EXPECT_TRUE(std::regex_match(code, sup)) << code;
  // 3 for "PO-", 14 digits of time, 1 hyphen and 8 hex digits make 26; "SUP-" is one longer.
  EXPECT_EQ(number.size(), 26u);
  EXPECT_EQ(code.size(), 27u);
  // Both calls usually fall in the same second, so the part taken from the id has to keep the
  // numbers apart.
  EXPECT_NE(generate_po_number(), generate_po_number());
}

}  // namespace
}  // namespace kestrune::procurement
