// SQLite credit applications: submission, reading, listing, review with its
// account step, and withdrawal. tax_id and bank_reference are written and
// read like any column but never put into a message.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/credit/repository.hpp"
#include "engine/domains/credit/rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::credit {

namespace {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;

// The status is fixed in the statement and takes no parameter. The review columns are left out,
// since review_application is what fills them.
constexpr std::string_view kInsertApplication =
    "INSERT INTO credit_applications (id, application_number, customer_id, requested_limit, status, business_name, "
    "tax_id, years_in_business, annual_revenue, bank_reference, trade_references, submitted_at, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, 'pending', ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// There is no COALESCE here, unlike in the account update: a missing approved limit or decision
// note is stored as NULL, replacing what was there.
constexpr std::string_view kReviewApplication =
    "UPDATE credit_applications SET approved_limit = ?, status = ?, reviewed_by = ?, "
    "reviewed_at = ?, decision_notes = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kWithdrawApplication =
    "UPDATE credit_applications SET status = 'withdrawn', updated_at = ? WHERE id = ?";

// The text is joined once, on the first call, and lives until the program ends, so handing out a
// reference is sound.
const std::string& application_by_id_sql() {
  static const std::string sql = std::string(kApplicationColumns) + " WHERE id = ?";
  return sql;
}

Result<std::optional<CreditApplication>, SqliteAccessError> find_application(Connection& c, const std::string& id) {
  KR_ASSIGN(storage::Statement select, c.prepare_cached(application_by_id_sql()));
  // SQLite counts bind parameters from 1, while result columns count from 0.
  select.bind_text(1, id);
  return storage::first_row<CreditApplication>(select, map_credit_application_row);
}

// For callers inside a unit, where a missing application has to end the unit with an error and not
// pass on as an empty value.
Result<CreditApplication, SqliteAccessError> require_application(Connection& c, const std::string& id) {
  KR_ASSIGN(std::optional<CreditApplication> application, find_application(c, id));
  if (!application) return Err(SqliteAccessError::no_row());
  return std::move(*application);
}

}  // namespace

// All values are fixed before the unit starts; its body only inserts them and reads the row back.
Result<CreditApplication, CommerceError> SqliteCreditRepository::submit_application(
    CreateCreditApplication input) const {
  const Instant now = Instant::now();
  const std::string id = Uuid::new_v4().to_string();
  const std::string now_text = now.to_rfc3339();
  const SqlParams params = {id,
                            credit_application_number(now, Uuid::new_v4()),
                            input.customer_id.to_string(),
                            input.requested_limit.to_string(),
                            storage::optional_text_param(input.business_name),
                            storage::optional_text_param(input.tax_id),
                            storage::optional_i32_param(input.years_in_business),
                            optional_decimal_param(input.annual_revenue),
                            storage::optional_text_param(input.bank_reference),
                            storage::optional_text_param(input.trade_references),
                            now_text,
                            now_text,
                            now_text};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditApplication, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertApplication, params));
    return require_application(c, id);
  });
}

Result<std::optional<CreditApplication>, CommerceError> SqliteCreditRepository::get_application(
    const Uuid& id) const {
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return find_application(c, id.to_string()); });
}

Result<std::vector<CreditApplication>, CommerceError> SqliteCreditRepository::list_applications(
    CreditApplicationFilter filter) const {
  storage::StatementBuilder q{std::string(kApplicationColumns)};
  q.append(" WHERE 1=1");
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.status) q.equal("status", std::string(credit_application_status_text(*filter.status)));
  q.append(" ORDER BY submitted_at DESC");
  // The page comes after the ORDER BY, as SQL requires, so it cuts the list sorted by newest
  // submission.
  q.optional_page(filter.limit, filter.offset);
  return storage::query_rows<CreditApplication>(pool_, q.sql(), q.params(), map_credit_application_row);
}

// Stores the decision and, for an approval with a limit, carries it over to the customer's
// account. Both happen in one unit, so a failure in the account step also fails the review.
Result<CreditApplication, CommerceError> SqliteCreditRepository::review_application(
    ReviewCreditApplication input) const {
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string id = input.id.to_string();
  // The account an approval may open; drawn once for every run of the unit.
  const std::string new_account_id = Uuid::new_v4().to_string();
  // reviewed_at and updated_at share one time, which is also the time given to the account step.
  const SqlParams params = {optional_decimal_param(input.approved_limit),
                            std::string(credit_application_status_text(input.status)),
                            input.reviewed_by,
                            now_text,
                            storage::optional_text_param(input.decision_notes),
                            now_text,
                            id};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditApplication, SqliteAccessError> {
    // Read inside the unit, so the status that is checked is the one the update replaces. The row
    // also supplies the customer for the account step.
    KR_ASSIGN(CreditApplication application, require_application(c, id));
    // Tested before the update, because kReviewApplication itself sets no condition on the status.
    if (!is_reviewable(application.status)) {
      return refused("Cannot review application in " +
                     std::string(credit_application_status_text(application.status)) + " status");
    }
    KR_TRY(storage::run_statement(c, kReviewApplication, params));
    // Only an approval that carries a limit reaches the account; every other decision is stored on
    // the application alone.
    if (input.status == CreditApplicationStatus::Approved && input.approved_limit) {
      const std::string customer = application.customer_id.to_string();
      KR_ASSIGN(std::optional<CreditAccount> account, find_account_by_customer(c, customer));
      if (account) {
        // The approved limit replaces the old one and is not added to it: an account at 1000 with
        // 2500 approved ends at 2500, and the journal gets 1500.
        KR_TRY(change_credit_limit(c, *account, *input.approved_limit, std::string(kApplicationApprovedReason), now));
      } else {
        // Only the customer and the limit are set; the other fields keep the defaults of
        // CreateCreditAccount.
        CreateCreditAccount opening;
        opening.customer_id = application.customer_id;
        opening.credit_limit = *input.approved_limit;
        KR_TRY(insert_credit_account(c, new_account_id, opening, now_text));
      }
    }
    // Read again, because `application` was loaded before the update and still shows the earlier
    // status.
    return require_application(c, id);
  });
}

Result<CreditApplication, CommerceError> SqliteCreditRepository::withdraw_application(const Uuid& id) const {
  const std::string id_text = id.to_string();
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<CreditApplication, SqliteAccessError> {
    // The two texts bind in statement order: the time for updated_at, then the id. An unknown id
    // changes no row, and the read below reports it.
    KR_TRY(storage::execute_with_two_text_params(c, kWithdrawApplication, now, id_text));
    return require_application(c, id_text);
  });
}

}  // namespace kestrune::credit
