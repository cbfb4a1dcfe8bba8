// SQLite revenue contracts: creation with the obligations, and the filtered
// list with the obligations of each listed contract.
#include <algorithm>
#include <map>
#include <string>

#include "engine/domains/revenue/repository.hpp"
#include "engine/domains/revenue/rows.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::revenue {

namespace {

using storage::Connection;
using storage::SqlParam;
using storage::SqlParams;
using storage::SqliteAccessError;

// Creates, updates and reads revenue contracts in SQLite. Writes prepare their texts and ids
// first, then run in a write unit that ends by loading the contract again, so the caller receives
// what the tables hold. A new contract starts as 'draft' and its obligations start with nothing
// recognised. Single reads take a pooled connection and turn a missing row into an empty optional.
// The list builds its WHERE clause from the filter, then fetches the obligations of the whole page
// in batches rather than contract by contract.
constexpr std::string_view kInsertContract =
    "INSERT INTO revenue_contracts (id, contract_number, customer_id, order_id, invoice_id, transaction_price, "
    "currency, status, effective_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?)";
// Eight placeholders for nine columns: recognized_amount is the literal '0', since revenue is
// raised later by recognition. The parameter lists built in create_contract must follow this
// order.
constexpr std::string_view kInsertObligation =
    "INSERT INTO performance_obligations (id, contract_id, description, standalone_selling_price, "
    "allocated_amount, recognition_method, recognized_amount, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, '0', ?, ?)";
// The always-true condition gives the statement a WHERE clause even when no filter is set, so each
// filter can be added as a further condition.
constexpr std::string_view kListBase = "SELECT * FROM revenue_contracts WHERE 1=1";
// The filters a page of several walks by, the rarer first: an order and an
// invoice name one sale, a customer has a few contracts, a status is shared
// by the whole table.
constexpr std::string_view kContractWalks[] = {"order_id", "invoice_id", "customer_id", "status"};

// Contract ids bound to one obligation query: well under SQLite's limit of
// bound parameters.
constexpr std::size_t kObligationChunk = 500;

// Parsed on first use and kept for the life of the program, so the returned reference stays valid.
const CurrencyCode& default_currency() {
  static const CurrencyCode usd = CurrencyCode::parse("USD").value();
  return usd;
}

// An absent value is bound as SQL NULL, which the row mapper reads back as an empty optional. A
// price of zero is stored as text and stays distinct from no price.
SqlParam optional_decimal(const std::optional<Decimal>& value) {
  if (value) return SqlParam(value->to_string());
  return SqlParam(nullptr);
}

// Gives every contract its obligations, reading them for at most
// kObligationChunk contracts per query.
Status<SqliteAccessError> attach_obligations(Connection& c, std::vector<RevenueContract>& contracts) {
  // Rows of different contracts arrive mixed, sorted by creation time, so they are grouped by
  // contract id first. A contract's id falls in one batch, so its rows come from one query and
  // keep their created_at, id order when appended.
  std::map<std::string, std::vector<PerformanceObligation>> by_contract;
  // With 1200 contracts the batches are 0 to 499, 500 to 999 and 1000 to 1199, three queries in
  // all. An empty list skips the loop, so no query with an empty IN list is built.
  for (std::size_t first = 0; first < contracts.size(); first += kObligationChunk) {
    const std::size_t last = std::min(contracts.size(), first + kObligationChunk);
    std::string sql = "SELECT * FROM performance_obligations WHERE contract_id IN (";
    SqlParams params;
    for (std::size_t i = first; i < last; ++i) {
      sql += i == first ? "?" : ", ?";
      params.push_back(contracts[i].id.to_string());
    }
    sql += ") ORDER BY created_at, id";
    KR_ASSIGN(std::vector<PerformanceObligation> rows,
              storage::select_rows<PerformanceObligation>(c, sql, params, row_to_performance_obligation));
    for (PerformanceObligation& o : rows) by_contract[o.contract_id.to_string()].push_back(std::move(o));
  }
  // A contract with no group keeps the empty list its row mapper gave it. The group is moved out,
  // not copied, so a contract id must appear once in the input.
  for (RevenueContract& contract : contracts) {
    auto found = by_contract.find(contract.id.to_string());
    if (found != by_contract.end()) contract.obligations = std::move(found->second);
  }
  return Unit{};
}

}  // namespace

Result<RevenueContract, CommerceError> SqliteRevenueRecognitionRepository::create_contract(
    CreateRevenueContract input) const {
  KR_TRY(validate_new_revenue_contract(input));
  // Fixed once: the unit may run several times under the busy retry.
  const std::string id = Uuid::new_v4().to_string();
  // One instant feeds the generated contract number and both timestamps of each row, so contract
  // and obligations carry the same creation time.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  const std::string number = input.contract_number ? *input.contract_number : generate_contract_number(now);
  const CurrencyCode currency = input.currency.value_or(default_currency());
  // Ten values for the ten placeholders of kInsertContract, in column order. The status is a
  // literal in the SQL, so the effective date follows directly after the currency.
  const SqlParams contract_params = {
      id,
      number,
      input.customer_id.to_string(),
      storage::optional_uuid_param(input.order_id),
      storage::optional_uuid_param(input.invoice_id),
      input.transaction_price.to_string(),
      currency.to_string(),
      input.effective_date.to_string(),
      now_text,
      now_text,
  };
  // Built before the unit starts, so the obligation ids too stay the same when the unit is run
  // again.
  std::vector<SqlParams> obligation_params;
  for (const CreatePerformanceObligation& o : input.obligations)
    obligation_params.push_back({Uuid::new_v4().to_string(), id, o.description,
                                 optional_decimal(o.standalone_selling_price), o.allocated_amount.to_string(),
                                 write_recognition_method_json(o.recognition_method), now_text, now_text});
  // The callback reads the prepared parameters and must not move from them, because a second run
  // needs them intact. A failed obligation insert returns its error from the unit, so a contract
  // is not kept with part of its obligations.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<RevenueContract, SqliteAccessError> {
    KR_TRY(storage::run_statement(c, kInsertContract, contract_params));
    for (const SqlParams& params : obligation_params) {
      KR_TRY(storage::run_statement(c, kInsertObligation, params));
    }
    return load_revenue_contract(c, id);
  });
}

Result<std::vector<RevenueContract>, CommerceError> SqliteRevenueRecognitionRepository::list_contracts(
    RevenueContractFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q{std::string(kListBase)};
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.order_id) q.equal("order_id", filter.order_id->to_string());
  if (filter.invoice_id) q.equal("invoice_id", filter.invoice_id->to_string());
  if (filter.status) q.equal("status", std::string(revenue_contract_status_text(*filter.status)));
  q.walk_rarest(kContractWalks);
  if (filter.effective_from) q.at_least("effective_date", filter.effective_from->to_string());
  if (filter.effective_to) q.at_most("effective_date", filter.effective_to->to_string());
  // Matches the text anywhere in the contract number. The ESCAPE clause names the backslash, which
  // must be the character escape_like_pattern puts before wildcards, so that a typed % or _ is
  // searched for literally.
  if (filter.search) {
    q.where("contract_number LIKE ? ESCAPE '\\'", {"%" + storage::escape_like_pattern(*filter.search) + "%"});
  }
  // Continues after the last row of the previous page and must mirror the ORDER BY below. With a
  // cursor at time T and id m, rows older than T qualify, and rows at T qualify if their id is
  // below m. Comparing the time alone would drop the remaining rows that share T.
  if (filter.cursor) {
    q.where("(created_at < ? OR (created_at = ? AND id < ?))",
            {filter.cursor->created_at, filter.cursor->created_at, filter.cursor->id});
  }
  q.append(" ORDER BY created_at DESC, id DESC");
  // A cursor already marks the starting point, so the offset is ignored when one is given;
  // applying both would skip rows.
  q.page(filter.limit, filter.cursor ? std::nullopt : filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto contracts =
      storage::select_rows<RevenueContract>(connection.get(), q.sql(), q.params(), row_to_revenue_contract);
  if (!contracts.ok()) return Err(storage::map_sqlite_error(std::move(contracts).error()));
  // Uses the connection that read the contracts, so the page needs one connection from the pool.
  auto attached = attach_obligations(connection.get(), contracts.value());
  if (!attached.ok()) return Err(storage::map_sqlite_error(std::move(attached).error()));
  return std::move(contracts).value();
}

Result<std::optional<RevenueContract>, CommerceError> SqliteRevenueRecognitionRepository::get_contract(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto contract = load_revenue_contract(connection.get(), id.to_string());
  if (!contract.ok()) {
    // A missing contract is an ordinary answer here, so it becomes an empty optional. Other
    // failures are still reported as errors.
    if (contract.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<RevenueContract>();
    return Err(storage::map_sqlite_error(std::move(contract).error()));
  }
  return std::optional<RevenueContract>(std::move(contract).value());
}

Result<std::optional<PerformanceObligation>, CommerceError> SqliteRevenueRecognitionRepository::get_obligation(
    const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  auto obligation = load_performance_obligation(connection.get(), id.to_string());
  if (!obligation.ok()) {
    if (obligation.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<PerformanceObligation>();
    return Err(storage::map_sqlite_error(std::move(obligation).error()));
  }
  return std::optional<PerformanceObligation>(std::move(obligation).value());
}

Result<RevenueContract, CommerceError> SqliteRevenueRecognitionRepository::update_contract(
    const Uuid& id, UpdateRevenueContract input) const {
  const std::string id_text = id.to_string();
  const std::string now_text = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<RevenueContract, SqliteAccessError> {
    // Read inside the unit, so the transition check and the kept values rest on the row that this
    // same unit updates. An unknown id ends the update with the no-row error.
    KR_ASSIGN(const RevenueContract current, load_revenue_contract(c, id_text));
    const RevenueContractStatus status = input.status.value_or(current.status);
    // When the input has no status, the current one stands on both sides of the check. An edit of
    // the date alone therefore depends on can_transition_to accepting an unchanged status.
    if (!can_transition_to(current.status, status)) {
      return Err(SqliteAccessError::boxed(CommerceError::conflict(
          "revenue contract cannot transition from " + std::string(revenue_contract_status_text(current.status)) +
          " to " + std::string(revenue_contract_status_text(status)))));
    }
    // An absent link keeps the stored one, so this update can set or replace an order or invoice
    // but not clear it.
    const std::optional<Uuid> order = input.order_id ? input.order_id : current.order_id;
    const std::optional<Uuid> invoice = input.invoice_id ? input.invoice_id : current.invoice_id;
    const Date effective = input.effective_date.value_or(current.effective_date);
    KR_TRY(storage::run_statement(
        c,
        "UPDATE revenue_contracts SET order_id = ?, invoice_id = ?, status = ?, effective_date = ?, updated_at = ? "
        "WHERE id = ?",
        {storage::optional_uuid_param(order), storage::optional_uuid_param(invoice),
         std::string(revenue_contract_status_text(status)), effective.to_string(), now_text, id_text}));
    return load_revenue_contract(c, id_text);
  });
}

Result<std::vector<PerformanceObligation>, CommerceError> SqliteRevenueRecognitionRepository::list_obligations(
    const Uuid& contract_id) const {
  // An unknown contract id gives an empty list, the same answer as a contract without obligations.
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) { return load_contract_obligations(c, contract_id.to_string()); });
}

}  // namespace kestrune::revenue
