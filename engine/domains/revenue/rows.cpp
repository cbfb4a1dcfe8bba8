// Row mapping of revenue contracts, performance obligations and schedule
// entries, and the reads on a held connection that the operations share.
#include "engine/domains/revenue/rows.hpp"

#include <limits>

#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"

namespace kestrune::revenue {

namespace {

using storage::SqliteAccessError;
using storage::Statement;

// Turns SELECT * rows into contract, obligation and schedule entry values, and runs the queries
// that feed those mappers. A mapper reads columns by name and stops at the first that fails, so a
// caller gets a complete value or an error, not a half-filled one. The load functions work on
// whatever connection they are handed, so a caller inside a write unit sees its own uncommitted
// changes through them. Loading a contract takes two queries, one for the row and one for its
// obligations.
constexpr std::string_view kContractRecord = "revenue_contract";
constexpr std::string_view kObligationRecord = "performance_obligation";
constexpr std::string_view kEntryRecord = "revenue_schedule_entry";

// The id is matched as text, so callers must pass the same form that was stored, which is the
// to_string() form of the Uuid.
constexpr std::string_view kSelectContract = "SELECT * FROM revenue_contracts WHERE id = ?";
// Obligations created in one call share a created_at, so the id breaks the tie and keeps the order
// the same from one read to the next. The batched query behind the contract list sorts the same
// way; change both together.
constexpr std::string_view kSelectContractObligations =
    "SELECT * FROM performance_obligations WHERE contract_id = ? ORDER BY created_at, id";
constexpr std::string_view kSelectObligation = "SELECT * FROM performance_obligations WHERE id = ?";
constexpr std::string_view kSelectEntries =
    "SELECT * FROM revenue_schedule_entries WHERE obligation_id = ? ORDER BY period";

using storage::decimal_of, storage::instant_of, storage::opt_uuid_of, storage::uuid_of;

}  // namespace

Result<RevenueContract, SqliteAccessError> row_to_revenue_contract(const Statement& row) {
  const std::string_view r = kContractRecord;
  RevenueContract c;
  KR_ASSIGN(c.id, uuid_of(row, r, "id"));
  KR_ASSIGN(c.contract_number, storage::text_column(row, "contract_number"));
  KR_ASSIGN(c.customer_id, uuid_of(row, r, "customer_id"));
  KR_ASSIGN(c.order_id, opt_uuid_of(row, r, "order_id"));
  KR_ASSIGN(c.invoice_id, opt_uuid_of(row, r, "invoice_id"));
  KR_ASSIGN(c.transaction_price, decimal_of(row, r, "transaction_price"));
  KR_ASSIGN(std::string currency_text, storage::text_column(row, "currency"));
  KR_ASSIGN(c.currency, storage::parse_currency_code_field(currency_text, r));
  KR_ASSIGN(c.status,
            storage::enum_of(row, r, "status", kRevenueContractStatusTypePath, parse_revenue_contract_status));
  KR_ASSIGN(c.effective_date, storage::date_of(row, r, "effective_date"));
  KR_ASSIGN(c.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(c.updated_at, instant_of(row, r, "updated_at"));
  return c;
}

Result<PerformanceObligation, SqliteAccessError> row_to_performance_obligation(const Statement& row) {
  const std::string_view r = kObligationRecord;
  PerformanceObligation o;
  // Read before the other columns, so in a row with several bad values this is the one the error
  // names. A NULL price is a valid state and gives an empty optional, not a failure.
  KR_ASSIGN(std::optional<std::string> ssp, storage::optional_text_column(row, "standalone_selling_price"));
  KR_ASSIGN(o.standalone_selling_price, storage::parse_optional_decimal_sql(ssp, r, "standalone_selling_price"));
  KR_ASSIGN(o.id, uuid_of(row, r, "id"));
  KR_ASSIGN(o.contract_id, uuid_of(row, r, "contract_id"));
  KR_ASSIGN(o.description, storage::text_column(row, "description"));
  KR_ASSIGN(o.allocated_amount, decimal_of(row, r, "allocated_amount"));
  KR_ASSIGN(o.recognized_amount, decimal_of(row, r, "recognized_amount"));
  KR_ASSIGN(std::string method_text, storage::text_column(row, "recognition_method"));
  // The method is stored as JSON, so a bad value yields a JSON error. It is wrapped with the
  // stored text, the record and the column name to come out as a row-parse failure like those of
  // the other columns.
  auto method = read_recognition_method_json(method_text);
  if (!method.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(method_text, r, "recognition_method", method.error())));
  o.recognition_method = method.value();
  KR_ASSIGN(o.created_at, instant_of(row, r, "created_at"));
  KR_ASSIGN(o.updated_at, instant_of(row, r, "updated_at"));
  return o;
}

Result<RevenueScheduleEntry, SqliteAccessError> row_to_revenue_schedule_entry(const Statement& row) {
  const std::string_view r = kEntryRecord;
  RevenueScheduleEntry e;
  // Held as unsigned 32 bits: a stored value outside that range fails the
  // row instead of wrapping around.
  KR_ASSIGN(int index, row.column_index("period"));
  KR_ASSIGN(std::int64_t period, row.get_i64(index));
  // The bounds are inclusive: 0 and 4294967295 pass, while -1 and 4294967296 fail. Without the
  // check the cast below would turn 4294967296 into period 0.
  if (period < 0 || period > std::numeric_limits<std::uint32_t>::max())
    return Err(SqliteAccessError::integer_out_of_range(index, period));
  e.period = static_cast<std::uint32_t>(period);
  KR_ASSIGN(e.period_start, storage::date_of(row, r, "period_start"));
  KR_ASSIGN(e.amount, decimal_of(row, r, "amount"));
  KR_ASSIGN(e.status,
            storage::enum_of(row, r, "status", kRevenueEntryStatusTypePath, parse_revenue_entry_status));
  return e;
}

// The contract row is read first, so an unknown id ends here with the no-row error and the
// obligation query is not run. An existing contract without obligations succeeds with an empty
// list. A failure in either query fails the whole load.
Result<RevenueContract, SqliteAccessError> load_revenue_contract(storage::Connection& connection,
                                                                 const std::string& id_text) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kSelectContract));
  storage::bind_params(statement, {id_text});
  KR_ASSIGN(RevenueContract contract, storage::single_row<RevenueContract>(statement, row_to_revenue_contract));
  KR_ASSIGN(contract.obligations, load_contract_obligations(connection, id_text));
  return contract;
}

Result<std::vector<PerformanceObligation>, SqliteAccessError> load_contract_obligations(
    storage::Connection& connection, const std::string& contract_id_text) {
  return storage::select_rows<PerformanceObligation>(connection, kSelectContractObligations, {contract_id_text},
                                                     row_to_performance_obligation);
}

Result<PerformanceObligation, SqliteAccessError> load_performance_obligation(storage::Connection& connection,
                                                                             const std::string& id_text) {
  // Goes through single_row, which reports a missing row as an error, where the list reads below
  // give an empty vector instead.
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(kSelectObligation));
  storage::bind_params(statement, {id_text});
  return storage::single_row<PerformanceObligation>(statement, row_to_performance_obligation);
}

Result<std::vector<RevenueScheduleEntry>, SqliteAccessError> load_schedule_entries(
    storage::Connection& connection, const std::string& obligation_id_text) {
  return storage::select_rows<RevenueScheduleEntry>(connection, kSelectEntries, {obligation_id_text},
                                                    row_to_revenue_schedule_entry);
}

}  // namespace kestrune::revenue
