// Foreign-exchange revaluation: every active posting account kept in a
// currency other than the base one is valued at the stored rate of its
// pair, and the differences to the carried balances are booked in one
// posted adjusting entry against the FX gain/loss account. The balances are
// read and the entry booked in one write unit: of several runs racing for
// one date, the first books the adjustment and the others then find it
// carried and book nothing, as a second run in sequence does.
//
// Only rates a user or a feed stored count. The sample rates the schema
// ships (source 'seed') are a convenience for lookups and conversions; a
// ledger valued at them would book gains that no market gave, so a pair
// that has only sample rows has no rate here.
//
// The foreign balance counts the lines of entries whose balance effect
// stands: posted ones, and reversed ones, whose posted reversing entry
// carries the opposite. A voided entry's effect was undone, so it stays
// out. The revaluation lines themselves never count, so a second run at
// unchanged rates finds nothing to adjust.
#include <string>
#include <utility>

#include "engine/core/currency_parse.hpp"
#include "engine/core/error_nested.hpp"
#include "engine/domains/ledger/entry_writes.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/ledger/rows.hpp"
#include "engine/domains/ledger/system_entries.hpp"
#include "engine/domains/ledger/unit_reads.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::ledger {

using storage::Connection;
using storage::SqlParam;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Accounts are read in pages of this size until a short page, so no account
// is left out however large the chart grows.
constexpr std::uint32_t kAccountPageSize = 500;

constexpr std::string_view kForeignSumSql =
    "SELECT decimal_sum(l.debit_amount), decimal_sum(l.credit_amount) FROM gl_journal_entry_lines l JOIN "
    "gl_journal_entries je ON l.journal_entry_id = je.id WHERE l.account_id = ?1 AND je.status IN ('posted', "
    "'reversed') AND (l.reference_type IS NULL OR l.reference_type != ?2)";
constexpr std::string_view kRateSql =
    "SELECT rate FROM exchange_rates WHERE base_currency = ?1 AND quote_currency = ?2 AND source != ?3";
// The source of the schema's sample rates, which revaluation leaves out.
constexpr std::string_view kSampleRateSource = "seed";

SqliteAccessError refused(CommerceError error) { return SqliteAccessError::boxed(std::move(error)); }

// The decimal type's own text ("Addition overflowed", ...) as a refusal,
// raised before anything is booked.
template <typename T>
Result<T, SqliteAccessError> arithmetic(Result<T, std::string> r) {
  if (!r.ok()) return Err(refused(CommerceError::validation_error(std::move(r).error())));
  return std::move(r).value();
}

bool credit_normal(GlAccountType type) { return normal_balance_for(type) == NormalBalance::Credit; }

Result<std::optional<Decimal>, SqliteAccessError> stored_rate(Connection& c, const std::string& base,
                                                             const std::string& quote) {
  KR_ASSIGN(Statement s, c.prepare_cached(kRateSql));
  s.bind_text(1, base).bind_text(2, quote).bind_text(3, kSampleRateSource);
  return storage::first_row<Decimal>(s, [](const Statement& row) { return storage::converted_at(row, 0, Decimal::parse); });
}

// Base units per unit of `currency`: the direct pair, else the inverse of a
// non-zero reverse pair; sample rows count as no row.
Result<Decimal, SqliteAccessError> rate_for(Connection& c, const CurrencyCode& currency, const CurrencyCode& base) {
  KR_ASSIGN(std::optional<Decimal> direct, stored_rate(c, currency.to_string(), base.to_string()));
  if (direct) return *direct;
  KR_ASSIGN(std::optional<Decimal> reverse, stored_rate(c, base.to_string(), currency.to_string()));
  if (reverse && !reverse->is_zero()) return arithmetic(Decimal::one().checked_div(*reverse));
  return Err(refused(CommerceError::validation_error(std::string(texts::kNoExchangeRate) + currency.to_string() +
                                                     " -> " + base.to_string())));
}

// The account's line, or none when it has neither a foreign nor a carried
// balance (such an account needs no rate).
Result<std::optional<RevaluationLine>, SqliteAccessError> revalue_account(Connection& c, const GlAccount& account,
                                                                         const CurrencyCode& base) {
  KR_ASSIGN(Statement s, c.prepare_cached(kForeignSumSql));
  s.bind_text(1, account.id.to_string()).bind_text(2, std::string(texts::kFxRevaluationReference));
  KR_ASSIGN(bool has_row, s.step());
  Decimal debits, credits;
  if (has_row) {
    KR_ASSIGN(debits, storage::converted_at(s, 0, Decimal::parse));
    KR_ASSIGN(credits, storage::converted_at(s, 1, Decimal::parse));
  }
  s.reset();
  KR_ASSIGN(Decimal foreign, arithmetic(balance_change(account.account_type, debits, credits)));
  if (foreign.is_zero() && account.current_balance.is_zero()) return std::optional<RevaluationLine>();

  RevaluationLine line;
  line.account_id = account.id;
  line.account_number = account.account_number;
  line.account_name = account.name;
  line.currency = account.currency;
  line.normal_balance = normal_balance_for(account.account_type);
  line.foreign_balance = foreign;
  line.carrying_value = account.current_balance;
  KR_ASSIGN(line.rate, rate_for(c, account.currency, base));
  KR_ASSIGN(Decimal product, arithmetic(foreign.checked_mul(line.rate)));
  line.revalued_value = product.round_dp_with_strategy(currency_scale(base), RoundingStrategy::MidpointNearestEven);
  KR_ASSIGN(line.adjustment, arithmetic(line.revalued_value.checked_sub(line.carrying_value)));
  line.unrealized_gain_loss = credit_normal(account.account_type) ? -line.adjustment : line.adjustment;
  return std::optional<RevaluationLine>(std::move(line));
}

}  // namespace

Result<std::vector<CreateJournalEntryLine>, CommerceError> build_fx_revaluation_lines(
    const std::vector<RevaluationLine>& lines, const Uuid& gain_loss_account_id) {
  std::vector<CreateJournalEntryLine> out;
  Decimal net;
  for (const RevaluationLine& r : lines) {
    if (r.adjustment.is_zero()) continue;
    const Decimal amount = r.adjustment.abs();
    CreateJournalEntryLine line;
    line.account_id = r.account_id;
    line.description = std::string(texts::kFxRevaluationOf) + r.account_number + " (" + r.currency.to_string() + ")";
    line.reference_type = std::string(texts::kFxRevaluationReference);
    line.reference_id = r.account_id;
    // A gain moves the account on its normal side, a loss the other way.
    const bool debit = r.adjustment.is_positive() != (r.normal_balance == NormalBalance::Credit);
    auto moved = debit ? net.checked_add(amount) : net.checked_sub(amount);
    if (!moved.ok()) return Err(CommerceError::validation_error(std::move(moved).error()));
    net = std::move(moved).value();
    line.debit_amount = debit ? amount : Decimal::zero();
    line.credit_amount = debit ? Decimal::zero() : amount;
    out.push_back(std::move(line));
  }
  if (!net.is_zero()) {
    CreateJournalEntryLine balancing;
    balancing.account_id = gain_loss_account_id;
    balancing.description = std::string(texts::kUnrealizedFxGainLoss);
    balancing.reference_type = std::string(texts::kFxRevaluationReference);
    balancing.debit_amount = net.is_negative() ? net.abs() : Decimal::zero();
    balancing.credit_amount = net.is_positive() ? net : Decimal::zero();
    out.push_back(std::move(balancing));
  }
  return out;
}

namespace {

// The run on the unit's connection: the lines, and the entry booked when
// any line has an adjustment (its id in `booked`).
Result<RevaluationResult, SqliteAccessError> revalue_on(Connection& c, const Date& as_of_date,
                                                        std::optional<Currency> base_currency, const Instant& now,
                                                        const std::string& now_text, std::optional<Uuid>& booked) {
  booked.reset();
  if (!base_currency) {
    KR_ASSIGN(Statement s, c.prepare_cached("SELECT base_currency FROM store_currency_settings LIMIT 1"));
    KR_ASSIGN(std::optional<std::string> stored,
              storage::first_row<std::string>(s, [](const Statement& row) { return row.get_text(0); }));
    if (!stored) {
      base_currency = Currency::USD;
    } else {
      auto parsed = currency_from_text(*stored);
      if (!parsed.ok())
        return Err(refused(CommerceError::database_error(std::string(texts::kInvalidStoreBaseCurrency) +
                                                         debug_quoted(*stored) + ": " + std::move(parsed).error())));
      base_currency = parsed.value();
    }
  }
  const std::string_view base_text = currency_text(*base_currency);
  auto base_code = CurrencyCode::parse(base_text);
  if (!base_code.ok())
    return Err(refused(CommerceError::validation_error("Base currency " + std::string(base_text) +
                                                       " is not a valid ISO code: " + base_code.error().message())));
  const CurrencyCode base = base_code.value();

  RevaluationResult result;
  result.as_of_date = as_of_date;
  result.base_currency = base;
  GlAccountFilter page;
  page.status = GlAccountStatus::Active;
  page.is_posting = true;
  page.limit = kAccountPageSize;
  page.offset = 0;
  for (;;) {
    KR_ASSIGN(std::vector<GlAccount> accounts, select_accounts(c, page));
    for (const GlAccount& account : accounts) {
      if (account.currency == base) continue;
      KR_ASSIGN(std::optional<RevaluationLine> line, revalue_account(c, account, base));
      if (line) result.lines.push_back(std::move(*line));
    }
    if (accounts.size() < kAccountPageSize) break;
    *page.offset += kAccountPageSize;
  }

  bool any_adjustment = false;
  for (const RevaluationLine& line : result.lines) {
    KR_ASSIGN(result.total_unrealized_gain_loss,
              arithmetic(result.total_unrealized_gain_loss.checked_add(line.unrealized_gain_loss)));
    any_adjustment = any_adjustment || !line.adjustment.is_zero();
  }
  if (!any_adjustment) return result;

  std::optional<Uuid> gain_loss;
  KR_ASSIGN(std::optional<AutoPostingConfig> config, read_active_auto_posting_config(c));
  if (config && config->fx_gain_loss_account_id) gain_loss = config->fx_gain_loss_account_id;
  for (GlAccountSubType sub : {GlAccountSubType::OtherExpense, GlAccountSubType::OtherRevenue}) {
    if (gain_loss) break;
    GlAccountFilter fallback;
    fallback.status = GlAccountStatus::Active;
    fallback.is_posting = true;
    fallback.account_sub_type = sub;
    fallback.limit = 1;
    KR_ASSIGN(std::vector<GlAccount> found, select_accounts(c, fallback));
    if (!found.empty()) gain_loss = found.front().id;
  }
  if (!gain_loss) return Err(refused(CommerceError::validation_error(std::string(texts::kNoFxGainLossAccount))));

  CreateJournalEntry input;
  input.description = std::string(texts::kFxRevaluationAsOf) + as_of_date.to_string();
  input.entry_date = as_of_date;
  input.entry_type = JournalEntryType::Adjusting;
  input.source_document_type = std::string(texts::kFxRevaluationReference);
  input.auto_post = true;
  auto lines = build_fx_revaluation_lines(result.lines, *gain_loss);
  if (!lines.ok()) return Err(refused(std::move(lines).error()));
  input.lines = std::move(lines).value();
  KR_ASSIGN(const StoredJournalEntry stored, insert_journal_entry(c, input, now));
  if (stored.is_balanced) KR_TRY(post_journal_entry_on(c, stored.id, texts::kSystemPoster, now_text));
  booked = stored.id;
  return result;
}

}  // namespace

Result<RevaluationResult, CommerceError> SqliteGeneralLedgerRepository::revalue_fx(
    const Date& as_of_date, std::optional<Currency> base_currency) const {
  // Fixed once: the unit may run several times under the busy retry.
  const Instant now = Instant::now();
  const std::string now_text = now.to_rfc3339();
  std::optional<Uuid> booked;
  KR_ASSIGN(RevaluationResult result, storage::run_write_unit(pool_, [&](Connection& c) {
              return revalue_on(c, as_of_date, base_currency, now, now_text, booked);
            }));
  if (booked) {
    KR_ASSIGN(JournalEntry entry, read_back_entry(*booked));
    result.journal_entry = std::move(entry);
  }
  return result;
}

}  // namespace kestrune::ledger
