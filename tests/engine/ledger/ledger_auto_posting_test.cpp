// The six automatic postings: which accounts each debits and credits, the
// entry's texts and links, the date taken in the source's own offset, and
// the refusals that leave the ledger untouched.
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/ledger/ledger_test_support.hpp"

namespace kestrune::ledger {
namespace {

using testing::dec;
using testing::day;
using testing::Ledger;

using AutoPost = Result<JournalEntry, CommerceError> (GeneralLedgerRepository::*)(const Uuid&) const;

// Public so that the table of members below can name the makers.
class LedgerAutoPosting : public Ledger {
 public:
  // March and May 2024 have periods and April has none. The tests use that gap, and dates in 2025,
  // to tell a wrongly dated entry from a right one.
  void SetUp() override {
    Ledger::SetUp();
    period("2024-03-01", "2024-03-31");
    period("2024-05-01", "2024-05-31");
    cash_ = account("1010", GlAccountType::Asset);
    ar_ = account("1200", GlAccountType::Asset);
    inventory_ = account("1300", GlAccountType::Asset);
    ap_ = account("2010", GlAccountType::Liability);
    sales_ = account("4010", GlAccountType::Revenue);
    cogs_ = account("5010", GlAccountType::Expense);
    bad_debt_ = account("5020", GlAccountType::Expense);
  }
  // May be called again within a test: the newer configuration replaces the active one. Without
  // the bad debt account, write-offs are the one posting that is refused for its configuration.
  void configure(bool with_bad_debt = true) {
    SetAutoPostingConfig in;
    in.config_name = "main";
    in.cash_account_id = cash_.id;
    in.accounts_receivable_account_id = ar_.id;
    in.inventory_account_id = inventory_.id;
    in.accounts_payable_account_id = ap_.id;
    in.sales_revenue_account_id = sales_.id;
    in.cogs_account_id = cogs_.id;
    if (with_bad_debt) in.bad_debt_expense_account_id = bad_debt_.id;
    auto r = repo_->set_auto_posting_config(in);
    ASSERT_TRUE(r.ok()) << r.error();
  }

  // Adds the quotes and escapes nothing, so the texts passed in must not contain a single quote
  // themselves.
  static std::string q(const std::string& s) { return "'" + s + "'"; }

  // Inserts a source row directly and returns its id. Amount and date go in as raw text, so that
  // tests can store values which do not parse. The number is built from the new id and stays
  // unique; the 'x' stamps do not matter to the posting.
  Uuid invoice(const std::string& total, const std::string& date) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO invoices (id, invoice_number, customer_id, invoice_date, due_date, total, created_at, "
         "updated_at) VALUES (" + q(id.to_string()) + ", " + q("INV-" + id.to_string()) + ", 'c', " + q(date) +
         ", " + q(date) + ", " + q(total) + ", 'x', 'x')"));
    return id;
  }
  // An empty paid_at is stored as NULL, the case in which the posting falls back on created_at.
  // That is why this maker takes both dates.
  Uuid payment(const std::string& amount, const std::string& paid_at, const std::string& created_at) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO payments (id, payment_number, amount, paid_at, created_at, updated_at) VALUES (" +
         q(id.to_string()) + ", " + q("PAY-" + id.to_string()) + ", " + q(amount) + ", " +
         (paid_at.empty() ? std::string("NULL") : q(paid_at)) + ", " + q(created_at) + ", 'x')"));
    return id;
  }
  Uuid bill(const std::string& total, const std::string& date) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO ap_bills (id, bill_number, supplier_id, bill_date, due_date, total_amount, created_at, "
         "updated_at) VALUES (" + q(id.to_string()) + ", " + q("B-" + id.to_string()) + ", 's', " + q(date) + ", " +
         q(date) + ", " + q(total) + ", 'x', 'x')"));
    return id;
  }
  Uuid bill_payment(const std::string& amount, const std::string& date) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO ap_payments (id, payment_number, supplier_id, payment_date, amount, created_at, updated_at) "
         "VALUES (" + q(id.to_string()) + ", " + q("BP-" + id.to_string()) + ", 's', " + q(date) + ", " +
         q(amount) + ", 'x', 'x')"));
    return id;
  }
  // This table has no separate business date, so the date goes into created_at. With a quantity of
  // 1 the unit cost equals the total, which keeps the row consistent.
  Uuid cost(const std::string& total, const std::string& date, const std::string& type) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO cost_transactions (id, sku, transaction_type, quantity, unit_cost, total_cost, created_at) "
         "VALUES (" + q(id.to_string()) + ", 'SKU', " + q(type) + ", '1', " + q(total) + ", " + q(total) + ", " +
         q(date) + ")"));
    return id;
  }
  Uuid write_off(const std::string& amount, const std::string& date) {
    // The write-off names an invoice, so one is inserted first. Its own total and date are fixed
    // and valid, so a bad value passed to this maker sits in the write-off alone.
    const Uuid inv = invoice("1", "2024-05-01T00:00:00Z");
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(0, exec("INSERT INTO ar_write_offs (id, write_off_number, invoice_id, customer_id, amount, write_off_date, "
         "created_at) VALUES (" + q(id.to_string()) + ", " + q("WO-" + id.to_string()) + ", " + q(inv.to_string()) +
         ", 'c', " + q(amount) + ", " + q(date) + ", 'x')"));
    return id;
  }

  GlAccount cash_, ar_, inventory_, ap_, sales_, cogs_, bad_debt_;
};

// One row per automatic posting, so that the tests can run the same checks over all six.
struct Member {
  const char* name;
  AutoPost op;
  // Gives the makers one common signature, although some need more arguments; the lambdas in the
  // table fill those in.
  std::function<Uuid(LedgerAutoPosting&, const std::string& amount, const std::string& date)> make;
  std::string description;
  std::string document_type;
  std::string debit_label, credit_label;
  // Pointers to members instead of accounts: the table is built without a fixture, and the ids
  // become known when a test applies the pointer to itself after SetUp.
  GlAccount LedgerAutoPosting::*debit;
  GlAccount LedgerAutoPosting::*credit;
  std::string invalid_date;  // the error prefix of an unreadable date
};

std::vector<Member> members() {
  return {
      {"invoice", &GeneralLedgerRepository::auto_post_invoice,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) { return f.invoice(a, d); },
       "Invoice ", "invoice", "Accounts Receivable", "Sales Revenue", &LedgerAutoPosting::ar_, &LedgerAutoPosting::sales_,
       "invalid invoice_date "},
      {"payment", &GeneralLedgerRepository::auto_post_payment,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) {
         // The creation date lies in 2000, where no period exists. A posting that used it in place
         // of paid_at would be refused.
         return f.payment(a, d, "2000-01-01T00:00:00Z");
       },
       "Payment ", "payment", "Cash", "Accounts Receivable", &LedgerAutoPosting::cash_, &LedgerAutoPosting::ar_, "invalid payment date "},
      {"bill", &GeneralLedgerRepository::auto_post_ap_bill,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) { return f.bill(a, d); }, "Bill ",
       "bill", "Inventory/Expense", "Accounts Payable", &LedgerAutoPosting::inventory_, &LedgerAutoPosting::ap_, "invalid bill_date "},
      {"bill payment", &GeneralLedgerRepository::auto_post_ap_payment,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) { return f.bill_payment(a, d); },
       "Bill Payment ", "bill_payment", "Accounts Payable", "Cash", &LedgerAutoPosting::ap_, &LedgerAutoPosting::cash_,
       "invalid payment date "},
      {"cost transaction", &GeneralLedgerRepository::auto_post_cost_transaction,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) { return f.cost(a, d, "issue"); },
       "Inventory Cost ", "cost_transaction", "COGS", "Inventory", &LedgerAutoPosting::cogs_, &LedgerAutoPosting::inventory_,
       "invalid created_at "},
      {"write-off", &GeneralLedgerRepository::auto_post_ar_write_off,
       [](LedgerAutoPosting& f, const std::string& a, const std::string& d) { return f.write_off(a, d); },
       "Write-off ", "write_off", "Bad Debt Expense", "Accounts Receivable", &LedgerAutoPosting::bad_debt_, &LedgerAutoPosting::ar_,
       "invalid write_off_date "},
  };
}

// Applies the same expectations to all six postings; what differs between them comes from the
// table.
TEST_F(LedgerAutoPosting, EachMemberBooksItsTwoLinesDatedInTheSourceOffset) {
  configure();
  for (const Member& m : members()) {
    SCOPED_TRACE(m.name);
    // 23:30 at -05:00 is already 2024-04-01 in UTC, where no period exists.
    const Uuid id = m.make(*this, "250.00", "2024-03-31T23:30:00-05:00");
    // unique_ptr has no ->* operator, hence the get(). The parentheses are needed because the call
    // binds tighter than ->*.
    auto r = (repo_.get()->*m.op)(id);
    ASSERT_TRUE(r.ok()) << r.error();
    const JournalEntry& e = r.value();
    EXPECT_EQ(e.entry_date, day("2024-03-31"));
    EXPECT_EQ(e.status, JournalEntryStatus::Posted);
    EXPECT_EQ(e.posted_by, "system");
    // Automatic entries are told apart by posted_by and their document link, not by the source,
    // which reads Manual here.
    EXPECT_EQ(e.source, JournalEntrySource::Manual);
    EXPECT_EQ(e.entry_type, JournalEntryType::Standard);
    EXPECT_EQ(e.description, m.description + id.to_string());
    EXPECT_EQ(e.source_document_type, m.document_type);
    EXPECT_EQ(e.source_document_id, id);
    ASSERT_EQ(e.lines.size(), 2u);
    // Looks the expected account up in this fixture, where SetUp has put the created accounts.
    const GlAccount& debit = this->*(m.debit);
    const GlAccount& credit = this->*(m.credit);
    EXPECT_EQ(e.lines[0].account_id, debit.id);
    EXPECT_EQ(e.lines[0].description, m.debit_label);
    // Compared as text, because "250.00" also shows that the amount kept its two decimals on the
    // way through.
    EXPECT_EQ(e.lines[0].debit_amount.to_string(), "250.00");
    EXPECT_TRUE(e.lines[0].credit_amount.is_zero());
    EXPECT_EQ(e.lines[1].account_id, credit.id);
    EXPECT_EQ(e.lines[1].description, m.credit_label);
    EXPECT_EQ(e.lines[1].credit_amount.to_string(), "250.00");
    EXPECT_TRUE(e.lines[1].debit_amount.is_zero());
  }
}

TEST_F(LedgerAutoPosting, UnreadableDatesNameTheirColumn) {
  configure();
  for (const Member& m : members()) {
    SCOPED_TRACE(m.name);
    // Taken anew for each posting; the count after the three bad dates must be the same.
    const long long before = count("gl_journal_entries");
    // A date without a time, a valid instant with something behind it, and a wrong separator. The
    // last two show that the whole text must fit, not just its start.
    for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
             {"2024-05-10", "premature end of input"},
             {"2024-05-10T09:00:00Zjunk", "trailing input"},
             {"2024-05-10X09:00:00Z", "input contains invalid characters"}}) {
      const Uuid id = m.make(*this, "10", text);
      auto r = (repo_.get()->*m.op)(id);
      ASSERT_FALSE(r.ok());
      // The message is put together from the column's prefix, the stored text and the reason, as
      // in "invalid invoice_date 2024-05-10: premature end of input".
      EXPECT_EQ(r.error().message(), "Database error: " + m.invalid_date + text + ": " + reason);
    }
    EXPECT_EQ(count("gl_journal_entries"), before);
  }
}

// Goes through the refusals in the order in which the postings check: configuration, source row,
// amount and period.
TEST_F(LedgerAutoPosting, RefusalsBookNothing) {
  // Not configured: checked before the source is looked for.
  for (const Member& m : members()) {
    // The id is unknown as well, so the answer shows which check comes first; the other order
    // would say "Record not found".
    auto r = (repo_.get()->*m.op)(Uuid::new_v4());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Validation error: Auto-posting not configured") << m.name;
  }
  configure(/*with_bad_debt=*/false);
  // Again an unknown id: the missing bad debt account is reported before the write-off is looked
  // for.
  auto no_bad_debt = repo_->auto_post_ar_write_off(Uuid::new_v4());
  ASSERT_FALSE(no_bad_debt.ok());
  EXPECT_EQ(no_bad_debt.error().message(), "Validation error: Bad debt expense account not configured");
  // Replaces the configuration with a complete one, so that the write-off can reach the later
  // checks too.
  configure();
  for (const Member& m : members()) {
    SCOPED_TRACE(m.name);
    auto missing = (repo_.get()->*m.op)(Uuid::new_v4());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Record not found");
    // A line must have a positive amount on exactly one side. Zero gives it none and -5 is not
    // positive, so both end in the same kind of error.
    for (const char* amount : {"0", "-5"}) {
      const Uuid id = m.make(*this, amount, "2024-05-10T09:00:00Z");
      auto r = (repo_.get()->*m.op)(id);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), CommerceError::Kind::JournalLineNotSingleSided) << r.error();
    }
    // A good amount with a date outside both periods, so that the period is the one thing left to
    // refuse.
    const Uuid no_period = m.make(*this, "5", "2025-01-10T09:00:00Z");
    auto r = (repo_.get()->*m.op)(no_period);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Validation error: No period found for date 2025-01-10");
  }
  // Counted once at the end over all the refusals; the receivables balance shows that no account
  // was changed on the way either.
  EXPECT_EQ(count("gl_journal_entries"), 0);
  EXPECT_EQ(balance(ar_), "0");
}

TEST_F(LedgerAutoPosting, UnreadableAmountIsAConversionErrorOfTheFirstColumn) {
  configure();
  for (const Member& m : members()) {
    // A decimal comma is not accepted. The date is valid, so the amount is the one unreadable
    // value in the row.
    auto r = (repo_.get()->*m.op)(m.make(*this, "12,50", "2024-05-10T09:00:00Z"));
    ASSERT_FALSE(r.ok()) << m.name;
    // Index 0 holds for all six because the amount comes first in each of their SELECT lists; keep
    // it there when adding columns.
    EXPECT_EQ(r.error().message().rfind("Database error: Conversion error from type Text at index: 0, ", 0), 0u)
        << m.name << ": " << r.error();
  }
  EXPECT_EQ(count("gl_journal_entries"), 0);
}

// "issue" and "sale" debit COGS and credit inventory. The other texts tried here book the reverse,
// and so do "Issue" and "SALE", because the comparison is case-sensitive.
TEST_F(LedgerAutoPosting, CostDirectionFollowsTheExactType) {
  configure();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"issue", true}, {"sale", true}, {"receipt", false}, {"transfer", false}, {"Issue", false}, {"SALE", false}};
  for (const auto& [type, to_cogs] : cases) {
    SCOPED_TRACE(type);
    auto r = repo_->auto_post_cost_transaction(cost("7", "2024-05-10T09:00:00Z", type));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().lines.size(), 2u);
    EXPECT_EQ(r.value().lines[0].account_id, to_cogs ? cogs_.id : inventory_.id);
    EXPECT_EQ(r.value().lines[0].description, to_cogs ? "COGS" : "Inventory");
    // The credit goes to the other account of the pair, so the two lines swap as a whole.
    EXPECT_EQ(r.value().lines[1].account_id, to_cogs ? inventory_.id : cogs_.id);
  }
}

TEST_F(LedgerAutoPosting, PaymentWithoutPaidAtIsDatedByItsCreation) {
  configure();
  // Without a payment date, 08:00 at +02:00 on 20 May is taken from created_at, in its own offset.
  auto r = repo_->auto_post_payment(payment("12.50", "", "2024-05-20T08:00:00+02:00"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().entry_date, day("2024-05-20"));
  // Both dates fall into existing periods, so either could be booked; the entry date alone tells
  // that paid_at wins.
  auto paid = repo_->auto_post_payment(payment("12.50", "2024-05-21T08:00:00Z", "2024-03-02T08:00:00Z"));
  ASSERT_TRUE(paid.ok()) << paid.error();
  EXPECT_EQ(paid.value().entry_date, day("2024-05-21"));
}

// The postings keep no record of what has been booked. Callers who must not book a document twice
// have to see to that themselves.
TEST_F(LedgerAutoPosting, RepeatedCallsBookSeparateEntries) {
  configure();
  const Uuid id = invoice("250.00", "2024-05-10T09:00:00Z");
  auto first = repo_->auto_post_invoice(id);
  auto second = repo_->auto_post_invoice(id);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.value().entry_number, second.value().entry_number);
  // Two entries of 250.00 add up to 500.00. Both balances are positive, since each account is
  // moved on its normal side: receivables by a debit, sales by a credit.
  EXPECT_EQ(balance(ar_), "500.00");
  EXPECT_EQ(balance(sales_), "500.00");
}

TEST_F(LedgerAutoPosting, WriteOffReadsTheDateTimeReceivablesStore) {
  // Receivables keep write_off_date as a date-time; a plain date is refused.
  configure();
  auto r = repo_->auto_post_ar_write_off(write_off("40", "2024-05-15T10:00:00+00:00"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().entry_date, day("2024-05-15"));
  EXPECT_EQ(balance(bad_debt_), "40");
  // Receivables normally stand in debit. The invoice behind the write-off was inserted as a row
  // but not posted, so the credit of 40 takes the balance from 0 to -40.
  EXPECT_EQ(balance(ar_), "-40");
}

}  // namespace
}  // namespace kestrune::ledger
