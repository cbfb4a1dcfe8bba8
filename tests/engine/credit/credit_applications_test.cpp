// Credit applications: submission, review with its account step, which
// applications may be reviewed at all, withdrawal, the stored spellings the
// reader accepts, and that sensitive fields stay out of messages.
#include <gtest/gtest.h>

#include <regex>

#include "tests/engine/credit/credit_test_support.hpp"

namespace kestrune::credit::testing {
namespace {

// Both values contain the word that SensitiveFieldsStayOutOfMessages searches for. A replacement
// must keep that word, or that test passes without checking anything.
constexpr const char* kTaxId = "TAX-7731-SECRET";
constexpr const char* kBankReference = "IBAN-DE44-SECRET";

class CreditApplications : public Credit {
 protected:
  // Sends an application with the optional business fields filled in. The requested limit of 5000
  // differs from the limits approved in the tests, so the two cannot be mistaken for each other.
  CreditApplication submit(const Uuid& customer, const char* requested = "5000") {
    CreateCreditApplication input;
    input.customer_id = customer;
    input.requested_limit = dec(requested);
    input.business_name = "Acme";
    input.tax_id = kTaxId;
    input.bank_reference = kBankReference;
    input.years_in_business = 7;
    input.annual_revenue = dec("125000.50");
    auto submitted = repo_->submit_application(input);
    // A non-fatal check, because gtest's ASSERT macros need a function returning void. After a
    // failure the caller gets a default application and the test goes on, already marked as
    // failed.
    EXPECT_TRUE(submitted.ok()) << submitted.error();
    return submitted.ok() ? submitted.value() : CreditApplication{};
  }
  // Returns the result unchecked, so callers can test refusals as well as successes. Without a
  // limit, approved_limit stays unset, which is different from a limit of zero.
  Result<CreditApplication, CommerceError> review(const CreditApplication& a, CreditApplicationStatus decision,
                                                  std::optional<const char*> limit = std::nullopt) {
    ReviewCreditApplication input;
    input.id = a.id;
    input.status = decision;
    if (limit) input.approved_limit = dec(*limit);
    input.reviewed_by = "analyst";
    input.decision_notes = "notes";
    return repo_->review_application(input);
  }
  // Writes the status directly to the row, bypassing the review rules, so a test can store a
  // spelling or reach a state without going through the repository.
  void set_status(const CreditApplication& a, const std::string& status) {
    ASSERT_EQ(exec("UPDATE credit_applications SET status = '" + status + "' WHERE id = '" + a.id.to_string() + "'"),
              SQLITE_OK);
  }
};

TEST_F(CreditApplications, SubmittedApplicationIsPendingWithANumber) {
  const CreditApplication a = submit(Uuid::new_v4());
  EXPECT_EQ(a.status, CreditApplicationStatus::Pending);
  // The number is a fixed prefix, eight digits and six uppercase hexadecimal digits.
  EXPECT_TRUE(std::regex_match(a.application_number, std::regex("CAPP-[0-9]{8}-[0-9A-F]{6}")))
      << a.application_number;
  // Skips the five characters of "CAPP-" and takes the eight date digits. They must match the day
  // of submitted_at, so number and timestamp have to agree even around midnight.
  EXPECT_EQ(a.application_number.substr(5, 8), a.submitted_at.format("%Y%m%d"));
  EXPECT_EQ(a.submitted_at, a.created_at);
  EXPECT_EQ(a.created_at, a.updated_at);
  // One check for all four review fields: if any of them is set, the whole condition is true and
  // the test fails.
  EXPECT_FALSE(a.approved_limit || a.reviewed_by || a.reviewed_at || a.decision_notes);
  EXPECT_EQ(a.years_in_business, 7);
  // Compared as text so that the trailing zero of 125000.50 must be kept.
  EXPECT_EQ(a.annual_revenue->to_string(), "125000.50");
  EXPECT_EQ(a.tax_id, kTaxId);
}

TEST_F(CreditApplications, ApprovalOpensAnAccountAtTheApprovedLimit) {
  const Uuid customer = Uuid::new_v4();
  const CreditApplication a = submit(customer);
  auto approved = review(a, CreditApplicationStatus::Approved, "2500");
  ASSERT_TRUE(approved.ok()) << approved.error();
  EXPECT_EQ(approved->status, CreditApplicationStatus::Approved);
  // The limit granted is the reviewer's 2500, not the 5000 the customer asked for.
  EXPECT_EQ(approved->approved_limit, dec("2500"));
  EXPECT_EQ(approved->reviewed_by, "analyst");
  EXPECT_EQ(text("SELECT substr(updated_at, -1) FROM credit_applications"), "Z");
  // The test never opens an account for this customer, so the one found here was created by the
  // approval.
  const CreditAccount opened = account(customer);
  EXPECT_EQ(opened.credit_limit, dec("2500"));
  EXPECT_EQ(opened.available_credit, dec("2500"));
  EXPECT_EQ(opened.currency.to_string(), "USD");
}

TEST_F(CreditApplications, ApprovalChangesAnExistingLimitWithAJournalRow) {
  const CreditAccount existing = open("1000");
  const CreditApplication a = submit(existing.customer_id);
  // The two intermediate decisions keep the application open; if either closed it, the approval
  // below would be refused.
  ASSERT_TRUE(review(a, CreditApplicationStatus::UnderReview).ok());
  ASSERT_TRUE(review(a, CreditApplicationStatus::MoreInfoNeeded).ok());
  ASSERT_TRUE(review(a, CreditApplicationStatus::Approved, "3000").ok());
  EXPECT_EQ(account(existing.customer_id).credit_limit, dec("3000"));
  // The journal records the change, not the new limit: 3000 minus 1000 gives 2000.
  EXPECT_EQ(text("SELECT transaction_type || ' ' || amount || ' ' || notes FROM credit_transactions"),
            "limit_change 2000 Credit application approved");
}

TEST_F(CreditApplications, DecisionsWithoutAnApprovedLimitLeaveAccountsAlone) {
  const CreditAccount existing = open("1000");
  const CreditApplication first = submit(existing.customer_id);
  // An approval without a limit still succeeds, but there is nothing to apply to the account.
  ASSERT_TRUE(review(first, CreditApplicationStatus::Approved).ok());
  const CreditApplication second = submit(Uuid::new_v4());
  // A limit given with a decision other than approval is stored on the application and goes no
  // further, so this customer gets no account.
  ASSERT_TRUE(review(second, CreditApplicationStatus::UnderReview, "10").ok());
  ASSERT_TRUE(review(second, CreditApplicationStatus::Rejected).ok());
  // The one account is the existing one, with its old limit and no journal entry.
  EXPECT_EQ(value("SELECT COUNT(*) FROM credit_accounts"), 1);
  EXPECT_EQ(account(existing.customer_id).credit_limit, dec("1000"));
  EXPECT_EQ(journal_rows(), 0);
  // The later review without a limit cleared the earlier one.
  EXPECT_FALSE(repo_->get_application(second.id).value()->approved_limit.has_value());
}

// A decided or withdrawn application cannot be reviewed again, so a repeated
// approval never grants credit twice and a withdrawal stays final.
TEST_F(CreditApplications, OnlyOpenApplicationsAreReviewed) {
  // The stored spelling next to the name used in the message. They differ for "DENIED", which is
  // reported as "rejected", so the message is built from the parsed status and not from the raw
  // text.
  struct Case {
    const char* stored;
    const char* shown;
  };
  for (const Case& c : {Case{"approved", "approved"}, Case{"rejected", "rejected"}, Case{"DENIED", "rejected"},
                        Case{"withdrawn", "withdrawn"}}) {
    const Uuid customer = Uuid::new_v4();
    const CreditApplication a = submit(customer);
    set_status(a, c.stored);
    // Taken after the status is forced, so the comparison below covers only what the refused
    // review might have written.
    const std::string before = snapshot();
    EXPECT_EQ(failure(review(a, CreditApplicationStatus::Approved, "9999")),
              std::string("Validation error: Cannot review application in ") + c.shown + " status");
    EXPECT_EQ(snapshot(), before) << c.stored;
  }
  // The same refusal when the status was reached through withdraw_application instead of a direct
  // write.
  const CreditApplication withdrawn = submit(Uuid::new_v4());
  ASSERT_TRUE(repo_->withdraw_application(withdrawn.id).ok());
  EXPECT_EQ(failure(review(withdrawn, CreditApplicationStatus::Approved, "1")),
            "Validation error: Cannot review application in withdrawn status");
  // A default application has an id that matches no row, and this is reported as not found, not as
  // a wrong status.
  EXPECT_EQ(failure(review(CreditApplication{}, CreditApplicationStatus::Approved)), "Record not found");
}

// When the account step fails, the decision is not kept either: repeating
// the review then repeats the whole of it.
TEST_F(CreditApplications, ReviewIsOneUnitWithItsAccountStep) {
  const CreditApplication a = submit(Uuid::new_v4());
  // The customer has no account yet, so approval must insert one, and that insert is now made to
  // fail.
  refuse("INSERT", "credit_accounts");
  const std::string before = snapshot();
  // The error of the failing step reaches the caller unchanged.
  EXPECT_EQ(failure(review(a, CreditApplicationStatus::Approved, "2500")), "Validation error: step refused");
  EXPECT_EQ(snapshot(), before);
  // Still pending, so the application remains open and the review can be repeated.
  EXPECT_EQ(repo_->get_application(a.id).value()->status, CreditApplicationStatus::Pending);
}

TEST_F(CreditApplications, WithdrawingAnApprovedApplicationLeavesTheAccount) {
  const Uuid customer = Uuid::new_v4();
  const CreditApplication a = submit(customer);
  ASSERT_TRUE(review(a, CreditApplicationStatus::Approved, "700").ok());
  // Withdrawal is accepted even after approval. It changes the application only: the account
  // opened with 700 keeps its limit.
  auto withdrawn = repo_->withdraw_application(a.id);
  ASSERT_TRUE(withdrawn.ok()) << withdrawn.error();
  EXPECT_EQ(withdrawn->status, CreditApplicationStatus::Withdrawn);
  EXPECT_EQ(account(customer).credit_limit, dec("700"));
  EXPECT_EQ(failure(repo_->withdraw_application(Uuid::new_v4())), "Record not found");
}

TEST_F(CreditApplications, StoredStatusSpellings) {
  // An empty reads means that the reader must refuse the spelling.
  struct Case {
    const char* stored;
    std::optional<CreditApplicationStatus> reads;
  };
  // Some statuses have a second word as well as spelling variants: "DENIED" reads as rejected and
  // "info_needed" as more info needed. A near miss such as "approve" is refused, not guessed.
  const Case cases[] = {{"DENIED", CreditApplicationStatus::Rejected},
                        {"moreinfoneeded", CreditApplicationStatus::MoreInfoNeeded},
                        {"info_needed", CreditApplicationStatus::MoreInfoNeeded},
                        {"UnderReview", CreditApplicationStatus::UnderReview},
                        {"approve", std::nullopt}};
  for (const Case& c : cases) {
    const CreditApplication a = submit(Uuid::new_v4());
    set_status(a, c.stored);
    auto read = repo_->get_application(a.id);
    if (c.reads) {
      ASSERT_TRUE(read.ok()) << c.stored;
      // Two steps of access: the result holds an optional, which in turn holds the application.
      EXPECT_EQ((*read)->status, *c.reads) << c.stored;
    } else {
      EXPECT_NE(failure(read).find("CreditApplicationStatus for credit_application.status: 'approve' - Matching "
                                   "variant not found"),
                std::string::npos);
    }
    // Clears the table so that a row with an unreadable status does not stay behind for the next
    // case.
    ASSERT_EQ(exec("DELETE FROM credit_applications"), SQLITE_OK);
  }
}

TEST_F(CreditApplications, ListFiltersByStatusNewestFirst) {
  CreditApplication apps[3];
  for (int i = 0; i < 3; ++i) {
    apps[i] = submit(Uuid::new_v4());
    // Gives each application its own day, because rows submitted in quick succession would not
    // have a dependable order by time.
    ASSERT_EQ(exec("UPDATE credit_applications SET submitted_at = '2024-03-0" + std::to_string(i + 1) +
                   "T00:00:00+00:00' WHERE id = '" + apps[i].id.to_string() + "'"),
              SQLITE_OK);
  }
  // Rejecting the middle one leaves the newest and the oldest pending, so the result checks both
  // the filter and the order.
  ASSERT_TRUE(review(apps[1], CreditApplicationStatus::Rejected).ok());
  CreditApplicationFilter pending;
  pending.status = CreditApplicationStatus::Pending;
  auto listed = repo_->list_applications(pending);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, apps[2].id);
  EXPECT_EQ((*listed)[1].id, apps[0].id);
  CreditApplicationFilter one;
  one.limit = 1;
  EXPECT_EQ(repo_->list_applications(one)->size(), 1u);
  EXPECT_EQ(repo_->list_applications(CreditApplicationFilter{})->size(), 3u);
}

// Failures of the operations that carry the sensitive fields do not quote them.
TEST_F(CreditApplications, SensitiveFieldsStayOutOfMessages) {
  const CreditApplication a = submit(Uuid::new_v4());
  set_status(a, "approved");
  // Must come after submit(), which itself inserts into this table.
  refuse("INSERT", "credit_applications");
  CreateCreditApplication input;
  input.customer_id = Uuid::new_v4();
  input.requested_limit = dec("1");
  input.tax_id = kTaxId;
  input.bank_reference = kBankReference;
  // Two different failures are gathered: the submission stops at the refused insert, and the
  // review stops because the application is already approved.
  const std::string messages = failure(repo_->submit_application(input)) + failure(review(a, CreditApplicationStatus::Approved, "1"));
  EXPECT_EQ(messages.find("SECRET"), std::string::npos) << messages;
  // Guards the check above: if both calls had succeeded there would be no error text, and finding
  // no sensitive value in it would prove nothing.
  EXPECT_NE(messages, "<ok><ok>");
}

}  // namespace
}  // namespace kestrune::credit::testing
