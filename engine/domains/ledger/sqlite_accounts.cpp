// SQLite accounts: create, read, partial update, lists, delete, the default
// chart and the two account batches. Every statement runs in autocommit
// mode; nothing here opens a transaction.
#include <array>
#include <string>
#include <utility>

#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

namespace {

// The column order is that of kAccountSelect, and create_account binds its fifteen values in the
// same order. A column added or moved here has to change in the value list too, and in the select
// and its reader if it is to be read back.
constexpr std::string_view kInsertAccount =
    "INSERT INTO gl_accounts (id, account_number, name, description, account_type, account_sub_type, "
    "parent_account_id, is_header, is_posting, normal_balance, currency, status, current_balance, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

// One row of the default chart. The views point at string literals, so nothing is owned here;
// initialize_chart_of_accounts copies them into strings.
struct ChartTemplate {
  std::string_view number;
  std::string_view name;
  std::string_view description;
  GlAccountType type;
  std::optional<GlAccountSubType> sub_type;  // none on the header accounts
};

// The chart is built once, on the first call, and handed out by reference. The size 13 has to
// match the rows: with fewer rows the rest would be value-initialised, and an entry with an empty
// number and no sub type would be created as a header account. Each header stands before its
// detail accounts, which is also the order of creation.
const std::array<ChartTemplate, 13>& default_chart() {
  static const std::array<ChartTemplate, 13> chart = {{
      {"1000", "Assets", "All asset accounts", GlAccountType::Asset, std::nullopt},
      {"1010", "Cash", "Cash and cash equivalents", GlAccountType::Asset, GlAccountSubType::Cash},
      {"1100", "Accounts Receivable", "Customer receivables", GlAccountType::Asset,
       GlAccountSubType::AccountsReceivable},
      {"1200", "Inventory", "Merchandise inventory", GlAccountType::Asset, GlAccountSubType::Inventory},
      {"2000", "Liabilities", "All liability accounts", GlAccountType::Liability, std::nullopt},
      {"2010", "Accounts Payable", "Supplier payables", GlAccountType::Liability, GlAccountSubType::AccountsPayable},
      {"3000", "Equity", "Owner's equity accounts", GlAccountType::Equity, std::nullopt},
      {"3100", "Retained Earnings", "Accumulated profits", GlAccountType::Equity, GlAccountSubType::RetainedEarnings},
      {"4000", "Revenue", "All revenue accounts", GlAccountType::Revenue, std::nullopt},
      {"4010", "Sales Revenue", "Product sales", GlAccountType::Revenue, GlAccountSubType::SalesRevenue},
      {"5000", "Expenses", "All expense accounts", GlAccountType::Expense, std::nullopt},
      {"5010", "Cost of Goods Sold", "Direct cost of products sold", GlAccountType::Expense,
       GlAccountSubType::CostOfGoodsSold},
      {"5900", "Bad Debt Expense", "Uncollectible accounts written off", GlAccountType::Expense,
       GlAccountSubType::OtherExpense},
  }};
  return chart;
}

}  // namespace

// The id and the timestamps are made here and the normal balance is derived from the account type,
// so a caller supplies none of them. The account returned is read back from the table, not
// assembled from the input.
Result<GlAccount, CommerceError> SqliteGeneralLedgerRepository::create_account(const CreateGlAccount& input) const {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  const CurrencyCode currency = input.currency.value_or(CurrencyCode::parse("USD").value());
  // The two flags default separately, header to false and posting to true. A caller that sets only
  // is_header therefore gets an account that is both, which is why the default chart sets the
  // pair. The balance starts as the text "0", and both timestamps take the same instant.
  KR_TRY(storage::execute_autocommit(
      pool_, kInsertAccount,
      {SqlParam(id.to_string()), SqlParam(input.account_number), SqlParam(input.name),
       storage::optional_text_param(input.description),
       SqlParam(std::string(gl_account_type_text(input.account_type))),
       input.account_sub_type ? SqlParam(std::string(gl_account_sub_type_text(*input.account_sub_type)))
                              : SqlParam(nullptr),
       storage::optional_uuid_param(input.parent_account_id), storage::flag_param(input.is_header.value_or(false)),
       storage::flag_param(input.is_posting.value_or(true)),
       SqlParam(std::string(normal_balance_text(normal_balance_for(input.account_type)))),
       SqlParam(currency.to_string()), SqlParam(std::string(gl_account_status_text(GlAccountStatus::Active))),
       SqlParam(std::string("0")), SqlParam(now), SqlParam(now)}));
  // The insert is already committed at this point, so an error from this read does not mean that
  // the account was not created.
  KR_ASSIGN(std::optional<GlAccount> account, get_account(id));
  if (!account) return Err(CommerceError::not_found());
  return std::move(*account);
}

// An unknown id is an empty optional, not an error. create_account and update_account turn it into
// not_found, while get_accounts_batch skips it.
Result<std::optional<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::get_account(const Uuid& id) const {
  return storage::query_optional_row<GlAccount>(pool_, std::string(kAccountSelect) + " WHERE id = ?1",
                                                {SqlParam(id.to_string())}, gl_account_from_row);
}

Result<std::optional<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::get_account_by_number(
    const std::string& account_number) const {
  return storage::query_optional_row<GlAccount>(pool_, std::string(kAccountSelect) + " WHERE account_number = ?1",
                                                {SqlParam(account_number)}, gl_account_from_row);
}

// Only the fields present in the input are written. An absent field means "leave as it is", so
// this method cannot set a description or a parent back to NULL.
Result<GlAccount, CommerceError> SqliteGeneralLedgerRepository::update_account(const Uuid& id,
                                                                               const UpdateGlAccount& input) const {
  std::string assignments;
  SqlParams params;
  // Adds one "column = ?" and its value together. The placeholders carry no numbers, so values
  // bind purely by position: name and status give "name = ?, status = ?" with the parameters name,
  // status, id. Column names come only from the literals below; input text is always bound.
  auto assign = [&](std::string_view column, SqlParam value) {
    if (!assignments.empty()) assignments += ", ";
    assignments += column;
    assignments += " = ?";
    params.push_back(std::move(value));
  };
  if (input.name) assign("name", SqlParam(*input.name));
  if (input.description) assign("description", SqlParam(*input.description));
  if (input.parent_account_id) assign("parent_account_id", SqlParam(input.parent_account_id->to_string()));
  if (input.status) assign("status", SqlParam(std::string(gl_account_status_text(*input.status))));
  // With no field present there is no SET list to write, and the statement would not parse. Such a
  // call just reads the account.
  if (!assignments.empty()) {
    // The id goes last because its placeholder, in the WHERE clause, is the last one in the text.
    params.emplace_back(id.to_string());
    KR_TRY(storage::execute_autocommit(pool_, "UPDATE gl_accounts SET " + assignments + " WHERE id = ?", params));
  }
  // An UPDATE that matches no row still succeeds in SQLite, so this read is what reports an
  // unknown id.
  KR_ASSIGN(std::optional<GlAccount> account, get_account(id));
  if (!account) return Err(CommerceError::not_found());
  return std::move(*account);
}

// Works on a connection the caller already holds and leaves the error unmapped, so it can also run
// inside a transaction. list_accounts wraps it for the pool.
Result<std::vector<GlAccount>, SqliteAccessError> select_accounts(Connection& connection,
                                                                  const GlAccountFilter& filter) {
  // The condition that is always true keeps the statement valid when no filter is set and gives
  // the others something to follow.
  storage::StatementBuilder q{std::string(std::string(kAccountSelect) + " WHERE 1=1")};
  if (filter.account_type) q.equal("account_type", std::string(gl_account_type_text(*filter.account_type)));
  if (filter.account_sub_type) {
    q.equal("account_sub_type", std::string(gl_account_sub_type_text(*filter.account_sub_type)));
  }
  if (filter.parent_account_id) q.equal("parent_account_id", filter.parent_account_id->to_string());
  if (filter.status) q.equal("status", std::string(gl_account_status_text(*filter.status)));
  // An optional flag has three states: unset adds no condition, while false selects the accounts
  // that do not take postings.
  if (filter.is_posting) q.equal("is_posting", storage::flag_param(*filter.is_posting));
  if (filter.is_header) q.equal("is_header", storage::flag_param(*filter.is_header));
  if (filter.search) {
    // The search text is matched literally: "%" and "_" in it are characters
    // to find, not wildcards.
    const std::string pattern = "%" + storage::escape_like_pattern(*filter.search) + "%";
    // The pattern is passed twice, once for each placeholder. The parentheses matter because AND
    // binds tighter than OR: without them, a match on account_number would bypass the other
    // filters. A search for "10_" becomes "%10\_%".
    q.where("(name LIKE ? ESCAPE '\\' OR account_number LIKE ? ESCAPE '\\')", {pattern, pattern});
  }
  q.append(" ORDER BY account_number");
  // Paging follows the ordering, as SQL requires, and relies on it for pages that follow on from
  // one another.
  q.page(filter.limit, filter.offset);
  return storage::select_rows<GlAccount>(connection, q.sql(), q.params(), gl_account_from_row);
}

Result<std::vector<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::list_accounts(
    const GlAccountFilter& filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  return storage::run_on_pooled_connection(pool_, [&](Connection& c) { return select_accounts(c, filter); });
}

Result<std::vector<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::list_all_accounts() const {
  return list_accounts(GlAccountFilter{});
}

// An account that any journal line refers to is refused with kAccountInUse. An id without a row
// passes the count with zero, deletes nothing and returns success.
Status<CommerceError> SqliteGeneralLedgerRepository::delete_account(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  const std::string id_text = id.to_string();
  auto count =
      storage::query_count(*connection, "SELECT COUNT(*) FROM gl_journal_entry_lines WHERE account_id = ?1",
                           {SqlParam(id_text)});
  if (!count.ok()) return Err(storage::map_sqlite_error(std::move(count).error()));
  if (count.value() > 0) return Err(CommerceError::validation_error(std::string(texts::kAccountInUse)));
  auto deleted = storage::run_statement(*connection, "DELETE FROM gl_accounts WHERE id = ?1", {SqlParam(id_text)});
  if (!deleted.ok()) return Err(storage::map_sqlite_error(std::move(deleted).error()));
  return Unit{};
}

// Can be repeated: a number already in the table is skipped and its account left untouched,
// whatever its name or type. The result holds only the accounts created by this call, so a second
// run returns an empty list. Each account is committed on its own; after a failure the earlier
// ones stay, and the next run adds the rest.
Result<std::vector<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::initialize_chart_of_accounts() const {
  std::vector<GlAccount> created;
  for (const ChartTemplate& t : default_chart()) {
    KR_ASSIGN(std::optional<GlAccount> existing, get_account_by_number(std::string(t.number)));
    if (existing) continue;
    CreateGlAccount input;
    input.account_number = std::string(t.number);
    input.name = std::string(t.name);
    input.description = std::string(t.description);
    input.account_type = t.type;
    input.account_sub_type = t.sub_type;
    // A missing sub type marks a header. "1000" becomes a header without posting, "1010" with its
    // Cash sub type a posting account.
    const bool header = !t.sub_type.has_value();
    input.is_header = header;
    input.is_posting = !header;
    KR_ASSIGN(GlAccount account, create_account(input));
    created.push_back(std::move(account));
  }
  return created;
}

// Each input stands alone, and a failure is recorded under its index while the loop goes on. If
// the second of three inputs fails, the result has two successes and one failure with index 1, and
// the call itself still succeeds.
Result<BatchResult<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::create_accounts_batch(
    const std::vector<CreateGlAccount>& inputs) const {
  BatchResult<GlAccount> result;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto created = create_account(inputs[i]);
    if (created.ok())
      result.add_success(std::move(created).value());
    else
      result.add_failure(BatchItemError::from_error(i, std::nullopt, created.error()));
  }
  return result;
}

// Accounts come back in the order of the ids, with unknown ids left out, so positions need not
// line up with the input. An id given twice yields its account twice. Unlike in
// create_accounts_batch, the first error ends the whole call.
Result<std::vector<GlAccount>, CommerceError> SqliteGeneralLedgerRepository::get_accounts_batch(
    const std::vector<Uuid>& ids) const {
  std::vector<GlAccount> found;
  for (const Uuid& id : ids) {
    KR_ASSIGN(std::optional<GlAccount> account, get_account(id));
    if (account) found.push_back(std::move(*account));
  }
  return found;
}

}  // namespace kestrune::ledger
