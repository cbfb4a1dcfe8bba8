// Credit memos: creation and numbering, application within the memo's and
// the invoice's remaining amounts, voiding, lists, and the settlement that
// adds each application to what the invoice already has paid.
#include <regex>

#include "engine/domains/invoicing/repository.hpp"
#include "tests/engine/receivables/receivables_test_support.hpp"

namespace kestrune::invoicing {
namespace {

class CreditMemos : public testing::ReceivablesStore {
 protected:
  // Creates a memo that a test can use at once. The ASSERT macros can't be used in a function that
  // returns a value, so a failure is recorded with EXPECT and a default memo is returned; the test
  // then carries on and its later checks may fail as a consequence.
  CreditMemo memo(const Uuid& customer, const std::string& amount) {
    auto m = ar_->create_credit_memo(CreateCreditMemo{customer, testing::dec(amount), CreditMemoReason::Damaged, {}, {}});
    EXPECT_TRUE(m.ok()) << m.error();
    return m.ok() ? m.value() : CreditMemo{};
  }
  // Hands back the whole result, so the same helper serves tests that expect success and tests
  // that compare a refusal's message.
  Result<CreditMemo, CommerceError> apply(const CreditMemo& m, const Uuid& invoice, const std::string& amount) {
    return ar_->apply_credit_memo(ApplyCreditMemo{m.id, invoice, testing::dec(amount)});
  }
};

TEST_F(CreditMemos, CreationStoresAnOpenMemoWithItsNumber) {
  CreditMemo m = memo(ann_, "25.50");
  // The number is "CM-", eight digits of date and six upper-case hexadecimal digits. The next
  // check takes eight characters from index 3, just past the prefix, and compares them with
  // today's date.
  EXPECT_TRUE(std::regex_match(m.credit_memo_number, std::regex("^CM-\\d{8}-[0-9A-F]{6}$"))) << m.credit_memo_number;
  EXPECT_EQ(m.credit_memo_number.substr(3, 8), Instant::now().format("%Y%m%d"));
  EXPECT_EQ(m.status, CreditMemoStatus::Open);
  auto stored = ar_->get_credit_memo(m.id);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  // Amounts keep the scale they were given: 25.50 is not shortened to 25.5, while the applied
  // amount starts as a plain 0.
  EXPECT_EQ((*stored)->amount.to_string(), "25.50");
  EXPECT_EQ((*stored)->unapplied_amount.to_string(), "25.50");
  EXPECT_EQ((*stored)->applied_amount.to_string(), "0");
  EXPECT_EQ((*stored)->reason, CreditMemoReason::Damaged);
  auto by_number = ar_->get_credit_memo_by_number(m.credit_memo_number);
  ASSERT_TRUE(by_number.ok() && by_number->has_value());
  EXPECT_EQ((*by_number)->id, m.id);
  // Lookup by number is case-sensitive. Lowering the text always changes it, because the "CM"
  // prefix has letters even when the suffix happens to be all digits.
  std::string lower = m.credit_memo_number;
  // std::tolower is undefined for negative values other than EOF, and a plain char may be signed,
  // hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(ar_->get_credit_memo_by_number(lower)->has_value());
  // An original invoice that does not exist is refused by the foreign key.
  auto orphan = ar_->create_credit_memo(
      CreateCreditMemo{ann_, testing::dec("1"), CreditMemoReason::Other, Uuid::new_v4(), {}});
  ASSERT_FALSE(orphan.ok());
  // A constraint failure in the database reaches the caller as a validation error carrying
  // SQLite's own text.
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
}

TEST_F(CreditMemos, CreationTakesWholeCentsOnly) {
  // Too fine an amount is refused and not rounded: 0.004 does not become 0.00, nor 10.005 a
  // neighbouring cent.
  for (const char* amount : {"0.004", "0.000000001", "10.005", "1.001"}) {
    auto refused = ar_->create_credit_memo(
        CreateCreditMemo{ann_, testing::dec(amount), CreditMemoReason::Other, {}, {}});
    ASSERT_FALSE(refused.ok()) << amount;
    EXPECT_EQ(refused.error().message(), "Validation error: Credit memo amount cannot have more than 2 decimal places");
  }
  EXPECT_EQ(rows("ar_credit_memos"), 0);
  // Trailing zeros are no places: stored as given.
  EXPECT_EQ(memo(ann_, "1.250").amount.to_string(), "1.250");
  EXPECT_EQ(rows("ar_credit_memos"), 1);
}

TEST_F(CreditMemos, ApplicationsMoveTheMemoAndTheInvoice) {
  // The invoice is larger than the memo, so the memo runs out first and its status can be told
  // apart from the invoice's.
  const Uuid inv = invoice(ann_, "200.00");
  CreditMemo m = memo(ann_, "100");
  auto first = apply(m, inv, "30");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->status, CreditMemoStatus::PartiallyApplied);
  EXPECT_EQ(first->applied_amount.to_string(), "30");
  EXPECT_EQ(first->unapplied_amount.to_string(), "70");
  EXPECT_EQ(column(inv, "amount_paid"), "30");
  // 200.00 - 30 keeps the two decimals of the larger scale, whereas the amount paid reads 30 as it
  // was given.
  EXPECT_EQ(column(inv, "balance_due"), "170.00");
  EXPECT_EQ(column(inv, "status"), "partially_paid");
  auto second = apply(m, inv, "70");
  ASSERT_TRUE(second.ok()) << second.error();
  // 30 + 70 uses up the memo. Its status follows its own remainder, not the invoice, which still
  // has 100.00 due.
  EXPECT_EQ(second->status, CreditMemoStatus::FullyApplied);
  EXPECT_EQ(second->unapplied_amount.to_string(), "0");
  // The returned memo could be right while the row is not, so the stored status is read back as
  // well.
  EXPECT_EQ(text("SELECT status FROM ar_credit_memos WHERE id = '" + m.id.to_string() + "'"), "fully_applied");
  EXPECT_EQ(rows("ar_credit_memo_applications"), 2);
  // A used-up memo is refused because of its status, before the amount is compared with what is
  // left; otherwise the message would speak of the unapplied balance.
  EXPECT_EQ(apply(m, inv, "1").error().message(), "Validation error: Credit memo cannot be applied");
}

TEST_F(CreditMemos, RefusalsWriteNothing) {
  const Uuid inv = invoice(ann_, "50.00");
  const Uuid bobs = invoice(bob_, "500.00");
  CreditMemo m = memo(ann_, "100");
  // The calls run while the array is being built, in the order written, and the loop further down
  // merely compares their outcomes.
  struct Case {
    std::string what;
    Result<CreditMemo, CommerceError> result;
    std::string message;
  };
  // The messages also fix the order of the checks. A negative amount on an unknown memo reports
  // the amount, so that check precedes the lookup. 100.01 against Bob's invoice reports the memo's
  // limit, so that check precedes the customer match. The last case asks for 60, within the memo's
  // 100 but above the invoice's 50.00.
  Case cases[] = {
      {"zero", apply(m, inv, "0"), "Validation error: Credit memo application amount must be greater than zero"},
      {"negative, unknown memo", ar_->apply_credit_memo(ApplyCreditMemo{Uuid::new_v4(), inv, testing::dec("-1")}),
       "Validation error: Credit memo application amount must be greater than zero"},
      {"unknown memo", ar_->apply_credit_memo(ApplyCreditMemo{Uuid::new_v4(), inv, testing::dec("1")}),
       "Record not found"},
      {"beyond the memo", apply(m, bobs, "100.01"), "Validation error: Amount exceeds unapplied balance"},
      {"unknown invoice", apply(m, Uuid::new_v4(), "1"), "Record not found"},
      {"other customer", apply(m, bobs, "10"), "Validation error: Credit memo and invoice customer must match"},
      {"beyond the invoice", apply(m, inv, "60"), "Validation error: Credit amount exceeds invoice balance due"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.ok()) << c.what;
    EXPECT_EQ(c.result.error().message(), c.message) << c.what;
  }
  // After all the refusals there is no application row, and both the invoice's balance and the
  // memo's remainder are as they were.
  EXPECT_EQ(rows("ar_credit_memo_applications"), 0);
  EXPECT_EQ(column(inv, "balance_due"), "50.00");
  EXPECT_EQ(ar_->get_credit_memo(m.id)->value().unapplied_amount.to_string(), "100");
}

TEST_F(CreditMemos, VoidingOnlyAnUnappliedMemo) {
  CreditMemo open = memo(ann_, "100");
  auto voided = ar_->void_credit_memo(open.id);
  ASSERT_TRUE(voided.ok()) << voided.error();
  EXPECT_EQ(voided->status, CreditMemoStatus::Voided);
  // The three ways to fail have different errors: already voided is a conflict, a memo with
  // applications is a validation error, and an unknown id is not found.
  EXPECT_EQ(ar_->void_credit_memo(open.id).error().message(), "Conflict: Credit memo not found or already voided");
  // The whole 100 is still unapplied here, so it is the voided status that blocks the application.
  EXPECT_EQ(apply(open, invoice(ann_, "10"), "1").error().message(), "Validation error: Credit memo cannot be applied");
  CreditMemo used = memo(ann_, "100");
  // One application of 5 is enough to rule out voiding, even with 95 left on the memo.
  ASSERT_TRUE(apply(used, invoice(ann_, "10"), "5").ok());
  EXPECT_EQ(ar_->void_credit_memo(used.id).error().message(),
            "Validation error: Cannot void credit memo with applications");
  EXPECT_EQ(ar_->void_credit_memo(Uuid::new_v4()).error().message(), "Record not found");
  // A voided memo keeps its remainder and is still listed as unapplied.
  auto listed = ar_->list_credit_memos_for_customer(ann_);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(CreditMemos, UnappliedListCutsAfterFiltering) {
  const Uuid inv = invoice(ann_, "1000");
  CreditMemo a = memo(ann_, "10");
  CreditMemo b = memo(ann_, "20");
  // Fixed issue dates make the newest-first order certain: b on 2 January comes before a on 1
  // January.
  exec("UPDATE ar_credit_memos SET issue_date = '2026-01-01T00:00:00+00:00' WHERE id = '" + a.id.to_string() + "'");
  exec("UPDATE ar_credit_memos SET issue_date = '2026-01-02T00:00:00+00:00' WHERE id = '" + b.id.to_string() + "'");
  CreditMemo used = memo(ann_, "5");
  ASSERT_TRUE(apply(used, inv, "5").ok());  // newest, nothing left
  CreditMemoFilter filter;
  filter.customer_id = ann_;
  filter.only_unapplied = true;
  // Without the filter the order is used, b, a. Cutting to two before dropping used-up memos would
  // leave just b; filtering first gives b and a.
  filter.limit = 2;
  auto listed = ar_->list_credit_memos(filter);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, b.id);
  EXPECT_EQ((*listed)[1].id, a.id);
}

TEST_F(CreditMemos, StoredTextsThatDoNotParseFailTheRead) {
  CreditMemo m = memo(ann_, "1");
  // Written straight to the table, past the repository, because 'closed' is not a status it knows.
  // The read must fail and not fall back to some default status.
  exec("UPDATE ar_credit_memos SET status = 'closed' WHERE id = '" + m.id.to_string() + "'");
  auto got = ar_->get_credit_memo(m.id);
  ASSERT_FALSE(got.ok());
  // The text is compared in full, so the field name and the offending value are part of what
  // callers see.
  EXPECT_EQ(got.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::accounts_receivable::CreditMemoStatus for "
            "credit_memo.status: 'closed' - Matching variant not found");
  // Letter case in the stored status is ignored when it is read: 'OPEN' is accepted as open.
  exec("UPDATE ar_credit_memos SET status = 'OPEN' WHERE id = '" + m.id.to_string() + "'");
  EXPECT_EQ(ar_->get_credit_memo(m.id)->value().status, CreditMemoStatus::Open);
  // The trigger's "Z" form of updated_at reads back.
  EXPECT_EQ(text("SELECT updated_at FROM ar_credit_memos WHERE id = '" + m.id.to_string() + "'").back(), 'Z');
}

// What record_payment put on the invoice stays: a memo adds to it.
TEST_F(CreditMemos, AMemoAddsToWhatWasPaidBefore) {
  // The 40 has no application row behind it. Rebuilding the paid amount from applications alone
  // would give 60 and leave 40 due; adding the memo to the stored amount gives 40 + 60 = 100 and
  // closes the invoice.
  InvoiceSeed seed;
  seed.total = "100";
  seed.paid = "40";
  seed.balance = "60";
  seed.status = "partially_paid";
  const Uuid inv = invoice(ann_, seed);
  CreditMemo m = memo(ann_, "60");
  ASSERT_TRUE(apply(m, inv, "60").ok());
  EXPECT_EQ(column(inv, "amount_paid"), "100");
  EXPECT_EQ(column(inv, "balance_due"), "0");
  EXPECT_EQ(column(inv, "status"), "paid");
}

}  // namespace
}  // namespace kestrune::invoicing

namespace kestrune::invoicing {
namespace {

// The two writers of amount_paid through their own entry points: a payment
// recorded on the invoice, then a memo applied and a payment spread over it.
// Neither may replace what the other wrote.
TEST_F(CreditMemos, RecordedPaymentsSurviveMemosAndApplications) {
  // Built on the fixture's own pool, so both repositories work on the same invoices.
  SqliteInvoiceRepository invoices(pool_);
  const Uuid inv = invoice(ann_, "100");
  RecordInvoicePayment forty;
  forty.amount = testing::dec("40");
  auto paid = invoices.record_payment(inv, forty);
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(paid->status, InvoiceStatus::PartiallyPaid);

  CreditMemo m = memo(ann_, "60");
  // The recorded 40 plus the memo's 60 settles the 100. Had the memo replaced the amount, the
  // invoice would show 60 paid and stay partially paid.
  ASSERT_TRUE(apply(m, inv, "60").ok());
  auto after_memo = invoices.get(inv);
  ASSERT_TRUE(after_memo.ok() && after_memo->has_value());
  EXPECT_EQ((*after_memo)->amount_paid.to_string(), "100");
  EXPECT_EQ((*after_memo)->balance_due.to_string(), "0");
  EXPECT_EQ((*after_memo)->status, InvoiceStatus::Paid);

  // A second invoice: 25 recorded, then 50 of a payment applied and removed.
  const Uuid other = invoice(ann_, "100");
  RecordInvoicePayment twenty_five;
  twenty_five.amount = testing::dec("25");
  ASSERT_TRUE(invoices.record_payment(other, twenty_five).ok());
  const Uuid pay = payment("50", ann_);
  auto made = ar_->apply_payment(ApplyPayment{pay, {{other, testing::dec("50")}}});
  ASSERT_TRUE(made.ok()) << made.error();
  // 25 recorded + 50 applied.
  EXPECT_EQ(column(other, "amount_paid"), "75");
  // Removal takes off just the 50 of this application. The recorded 25 remains, so the invoice has
  // 75 due and stays partially paid instead of going back to sent.
  ASSERT_TRUE(ar_->unapply_payment(made->front().id).ok());
  EXPECT_EQ(column(other, "amount_paid"), "25");
  EXPECT_EQ(column(other, "balance_due"), "75");
  EXPECT_EQ(column(other, "status"), "partially_paid");
}

}  // namespace
}  // namespace kestrune::invoicing
