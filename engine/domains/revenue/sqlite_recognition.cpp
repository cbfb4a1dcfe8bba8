// SQLite revenue schedules and recognition. Recognition marks the due
// entries, raises the obligation's recognised amount, completes the
// contract and (under the auto-posting switch) books the ledger entry in one
// write unit. The entry is written with the ledger's building blocks on the
// unit's connection instead of through the ledger repository, whose
// creation and posting would commit on their own: a refused entry would
// otherwise leave revenue recognised that no entry records and that no
// later call would book again, since nothing is due any more.
#include <string>
#include <vector>

#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/domains/revenue/repository.hpp"
#include "engine/domains/revenue/rows.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::revenue {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// Builds, reads and recognises the revenue schedule of an obligation. Generating replaces the
// stored entries with a schedule computed from the allocated amount, the recognition method and
// the contract's terms, and is refused once an entry is recognised. Recognising adds up the
// deferred entries due by a date, marks them, raises the obligation's amount, may complete the
// contract, and then books the due sum. That order matters: the due sum must be taken before
// marking, and completion judged after the amount is raised. Domain refusals travel through the
// write units boxed in the storage error type.
constexpr std::string_view kMarkRecognized =
    "UPDATE revenue_schedule_entries SET status = 'recognized'\n"
    "WHERE obligation_id = ? AND status = 'deferred' AND period_start <= ?";
constexpr std::string_view kRecordRecognized =
    "UPDATE performance_obligations SET recognized_amount = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kCompleteContract =
    "UPDATE revenue_contracts SET status = 'completed', updated_at = ? WHERE id = ?";
constexpr std::string_view kNoSchedule = "no revenue schedule has been generated for this obligation";
constexpr std::string_view kCancelled = "cannot recognize revenue for a cancelled contract";
constexpr std::string_view kRecognizedEntries = "cannot regenerate a schedule with recognized revenue entries";
constexpr std::string_view kNoTimeSchedule = "cannot generate a time-based revenue schedule for this obligation";
constexpr std::string_view kInsertEntry =
    "INSERT INTO revenue_schedule_entries (obligation_id, period, period_start, amount, status) "
    "VALUES (?, ?, ?, ?, ?)";

struct ContractTerms {
  Date effective_date;
  CurrencyCode currency;
};

// What a schedule is built from besides the obligation: the contract's
// effective date and the currency whose places the monthly shares take.
Result<ContractTerms, SqliteAccessError> contract_terms(Connection& c, const std::string& contract_id) {
  // The mapper reads by position, so column 0 must stay the effective date and column 1 the
  // currency if the select list changes.
  KR_ASSIGN(std::vector<ContractTerms> rows,
            storage::select_rows<ContractTerms>(
                c, "SELECT effective_date, currency FROM revenue_contracts WHERE id = ?", {contract_id},
                [](const storage::Statement& row) -> Result<ContractTerms, SqliteAccessError> {
                  ContractTerms t;
                  KR_ASSIGN(std::string date, row.get_text(0));
                  KR_ASSIGN(t.effective_date, storage::parse_date_field(date, "revenue_contract", "effective_date"));
                  KR_ASSIGN(t.currency, storage::row_get_currency_code_by_index(row, 1));
                  return t;
                }));
  // The list read gives an empty vector for an unknown contract, so the no-row error is raised by
  // hand to match the single-row loads.
  if (rows.empty()) return Err(SqliteAccessError::no_row());
  return rows.front();
}
constexpr std::string_view kNoDeferredAccount =
    "auto-post revenue recognition requires an unearned_revenue account in the auto-posting config or chart of "
    "accounts";

// A write unit's callback can return only the storage error type, so a domain error such as a
// conflict is boxed in it to end the unit.
SqliteAccessError refused(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// A decimal overflow inside the unit, carried out of it as an internal
// error with the decimal type's text.
Result<Decimal, SqliteAccessError> exact(Result<Decimal, std::string> value) {
  if (!value.ok()) return Err(refused(CommerceError::internal(std::move(value).error())));
  return std::move(value).value();
}

// The total covers entries of any status and is zero for an empty list. Overflow ends the sum with
// an error instead of a wrong amount.
Result<Decimal, SqliteAccessError> sum_amounts(const std::vector<RevenueScheduleEntry>& entries) {
  Decimal total = Decimal::zero();
  for (const RevenueScheduleEntry& e : entries) {
    KR_ASSIGN(total, exact(total.checked_add(e.amount)));
  }
  return total;
}

// One obligation still short decides the answer: 100 of 100 together with 49.99 of 50 gives false.
// An obligation with nothing allocated counts as done, and a contract without obligations gives
// true.
bool fully_recognized(const RevenueContract& contract) {
  for (const PerformanceObligation& o : contract.obligations)
    if (o.recognized_amount < o.allocated_amount) return false;
  return true;
}

// Both sides are passed explicitly; the caller gives zero for the side the line does not use.
ledger::CreateJournalEntryLine entry_line(std::string description, const Uuid& account, const Decimal& debit,
                                          const Decimal& credit) {
  ledger::CreateJournalEntryLine line;
  line.account_id = account;
  line.debit_amount = debit;
  line.credit_amount = credit;
  line.description = std::move(description);
  return line;
}

// The configured deferred-revenue account, else the first active posting
// unearned_revenue account by number.
Result<Uuid, SqliteAccessError> deferred_revenue_account(Connection& c, const ledger::AutoPostingConfig& config) {
  // A configured account wins without a search. The lookup below runs only when none is set, and
  // finding nothing there refuses the booking, which fails the recognition around it.
  if (config.unearned_revenue_account_id) return *config.unearned_revenue_account_id;
  ledger::GlAccountFilter filter;
  filter.account_sub_type = ledger::GlAccountSubType::UnearnedRevenue;
  filter.is_posting = true;
  filter.status = ledger::GlAccountStatus::Active;
  filter.limit = 1;
  KR_ASSIGN(std::vector<ledger::GlAccount> found, ledger::select_accounts(c, filter));
  if (found.empty()) return Err(refused(CommerceError::validation_error(std::string(kNoDeferredAccount))));
  return found.front().id;
}

// Books `recognized` for the obligation when the active configuration asks
// for it: debit deferred revenue, credit sales revenue, posted at once.
Status<SqliteAccessError> book_recognition(Connection& c, const Uuid& obligation_id, const Decimal& recognized,
                                           const Date& through, const Instant& now, const std::string& now_text) {
  KR_ASSIGN(std::optional<ledger::AutoPostingConfig> config, ledger::read_active_auto_posting_config(c));
  // Booking nothing is a success, so recognition still goes through without a configuration or
  // with the switch off. The amount test covers a repeated call: with no entry newly due the
  // amount is zero and no empty journal entry is written.
  if (!config || !config->auto_post_revenue_recognition || !recognized.is_positive()) return Unit{};
  KR_ASSIGN(const Uuid deferred, deferred_revenue_account(c, *config));
  ledger::CreateJournalEntry entry;
  entry.description = "Revenue recognition for obligation " + obligation_id.to_string();
  // The entry is dated by the recognition date the caller gave, which may differ from the day of
  // the call that now stands for.
  entry.entry_date = through;
  entry.entry_type = ledger::JournalEntryType::Standard;
  entry.source_document_type = std::string(kRevenueRecognitionSourceType);
  entry.source_document_id = obligation_id;
  entry.auto_post = true;
  // The two lines carry the same amount on opposite sides, so the entry balances: recognising 200
  // debits deferred revenue by 200 and credits sales revenue by 200.
  entry.lines.push_back(entry_line("Deferred Revenue", deferred, recognized, Decimal::zero()));
  entry.lines.push_back(entry_line("Sales Revenue", config->sales_revenue_account_id, Decimal::zero(), recognized));
  // Inserting and posting are two steps on the unit's connection, the second using the id the
  // first stored. A failure in either is returned to recognize, so the marked entries are not kept
  // without their booking.
  KR_ASSIGN(const ledger::StoredJournalEntry stored, ledger::insert_journal_entry(c, entry, now));
  return ledger::post_journal_entry_on(c, stored.id, ledger::texts::kSystemPoster, now_text);
}

}  // namespace

Result<std::optional<RevenueSchedule>, CommerceError> SqliteRevenueRecognitionRepository::get_schedule(
    const Uuid& obligation_id) const {
  const std::string id_text = obligation_id.to_string();
  KR_ASSIGN(storage::PooledConnection connection, storage::pooled(pool_));
  // The reads sit in a lambda so that their storage errors leave by one path and are mapped once,
  // after it returns.
  auto read = [&]() -> Result<std::optional<RevenueSchedule>, SqliteAccessError> {
    auto obligation = load_performance_obligation(connection.get(), id_text);
    if (!obligation.ok()) {
      if (obligation.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<RevenueSchedule>();
      return Err(std::move(obligation).error());
    }
    KR_ASSIGN(std::vector<RevenueScheduleEntry> entries, load_schedule_entries(connection.get(), id_text));
    // An obligation with no entries gives the same empty result as an unknown obligation; callers
    // cannot tell the two apart here.
    if (entries.empty()) return std::optional<RevenueSchedule>();
    KR_ASSIGN(Decimal total, sum_amounts(entries));
    return std::optional<RevenueSchedule>(
        RevenueSchedule{obligation_id, obligation.value().recognition_method, std::move(entries), total});
  };
  auto schedule = read();
  if (!schedule.ok()) return Err(storage::map_sqlite_error(std::move(schedule).error()));
  return std::move(schedule).value();
}

Result<RevenueSchedule, CommerceError> SqliteRevenueRecognitionRepository::generate_schedule(
    const Uuid& obligation_id) const {
  const std::string id_text = obligation_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<RevenueSchedule, SqliteAccessError> {
    KR_ASSIGN(const PerformanceObligation obligation, load_performance_obligation(c, id_text));
    // Counted inside the unit that deletes the old entries, so the refusal and the deletion look
    // at the same state. One recognised entry is enough to refuse, since replacing it would lose
    // the record of revenue already taken.
    KR_ASSIGN(const std::int64_t recognized,
              storage::query_count(c,
                                   "SELECT COUNT(*) FROM revenue_schedule_entries WHERE obligation_id = ? AND "
                                   "status = 'recognized'",
                                   {id_text}));
    if (recognized >= 1) return Err(refused(CommerceError::conflict(std::string(kRecognizedEntries))));
    KR_ASSIGN(const ContractTerms terms, contract_terms(c, obligation.contract_id.to_string()));
    auto built = build_revenue_schedule(obligation.allocated_amount, obligation.recognition_method,
                                        terms.effective_date, terms.currency);
    if (!built.ok()) return Err(refused(CommerceError::internal(std::move(built).error())));
    std::vector<RevenueScheduleEntry> entries = std::move(built).value();
    // Some methods yield no entries, which is a refusal and not an empty schedule. It is checked
    // before the delete, so the old entries are not touched in that case.
    if (entries.empty()) return Err(refused(CommerceError::validation_error(std::string(kNoTimeSchedule))));
    // The whole schedule is cleared first, since a new one may have fewer periods: going from
    // twelve entries to six would otherwise leave periods of the old schedule behind.
    KR_TRY(storage::run_statement(c, "DELETE FROM revenue_schedule_entries WHERE obligation_id = ?", {id_text}));
    for (const RevenueScheduleEntry& e : entries) {
      KR_TRY(storage::run_statement(c, kInsertEntry,
                                    {id_text, std::int64_t{e.period}, e.period_start.to_string(), e.amount.to_string(),
                                     std::string(revenue_entry_status_text(e.status))}));
    }
    return RevenueSchedule{obligation_id, obligation.recognition_method, std::move(entries),
                           obligation.allocated_amount};
  });
}

Result<RevenueSchedule, CommerceError> SqliteRevenueRecognitionRepository::recognize(const Uuid& obligation_id,
                                                                                     const Date& through) const {
  // Fixed once: the unit may run several times under the busy retry.
  const std::string id_text = obligation_id.to_string();
  const std::string through_text = through.to_string();
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<RevenueSchedule, SqliteAccessError> {
    KR_ASSIGN(const PerformanceObligation obligation, load_performance_obligation(c, id_text));
    // Revenue of a cancelled contract is never earned: nothing is marked,
    // raised or posted.
    KR_ASSIGN(const RevenueContract owner, load_revenue_contract(c, obligation.contract_id.to_string()));
    if (owner.status == RevenueContractStatus::Cancelled) {
      return Err(refused(CommerceError::conflict(std::string(kCancelled))));
    }
    // Taken before marking, because the due sum depends on which entries are still deferred.
    // Without a schedule there is nothing to recognise, and the call is refused as a conflict.
    KR_ASSIGN(const std::vector<RevenueScheduleEntry> before, load_schedule_entries(c, id_text));
    if (before.empty()) return Err(refused(CommerceError::conflict(std::string(kNoSchedule))));
    // With deferred entries of 100 starting 1 January, 1 February and 1 March, a call through 10
    // February gives 200. A later call through 1 March adds the last 100, as an entry starting on
    // the given day is included. Entries recognised earlier are skipped, so repeating a call gives
    // zero.
    Decimal due = Decimal::zero();
    for (const RevenueScheduleEntry& e : before) {
      if (e.status != RevenueEntryStatus::Deferred || through < e.period_start) continue;
      KR_ASSIGN(due, exact(due.checked_add(e.amount)));
    }

    // Must select the same entries as the loop above: deferred, with a start no later than the
    // given date. The SQL compares dates as text, so the stored form has to sort in date order. If
    // the two conditions drift apart, the marked entries and the raised amount no longer match.
    KR_TRY(storage::run_statement(c, kMarkRecognized, {id_text, through_text}));
    // Adds to the amount already stored: 200 recognised earlier and 100 now due give 300. The sum
    // is bound as text, so the arithmetic stays in the decimal type.
    KR_ASSIGN(const Decimal recognized, exact(obligation.recognized_amount.checked_add(due)));
    KR_TRY(storage::run_statement(c, kRecordRecognized, {recognized.to_string(), now_text, id_text}));
    // Loaded again because owner still holds the amounts from before the update. Judged by those,
    // the call that recognises the last entry would find the contract unfinished.
    KR_ASSIGN(const RevenueContract contract, load_revenue_contract(c, obligation.contract_id.to_string()));
    // All obligations of the contract count, not just this one. A draft contract stays a draft
    // even when its amounts are fully recognised, since only an active one is completed.
    if (contract.status == RevenueContractStatus::Active && fully_recognized(contract)) {
      KR_TRY(storage::run_statement(c, kCompleteContract, {now_text, contract.id.to_string()}));
    }
    // Read after marking, so the returned entries show their new status. The total covers the
    // whole schedule, deferred entries included, and is not the amount recognised by this call.
    KR_ASSIGN(std::vector<RevenueScheduleEntry> after, load_schedule_entries(c, id_text));
    KR_ASSIGN(const Decimal total, sum_amounts(after));

    // Passes the newly due sum, not the running total: after 200 and then 100, the second booking
    // is 100. Booking 300 would count the first 200 twice.
    KR_TRY(book_recognition(c, obligation_id, due, through, now, now_text));
    return RevenueSchedule{obligation_id, obligation.recognition_method, std::move(after), total};
  });
}

}  // namespace kestrune::revenue
