// The general ledger's Python-facing records and the method entry points
// that the method table of general_ledger_api.cpp lists. Each record keeps only what Python reads, already
// in its Python form (texts, floats), converted once while the shared mutex
// is held: the objects are snapshots that never reach back into storage.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/domains/ledger/model.hpp"

namespace kestrune::py {

struct GlAccountPy {
  std::string id;
  std::string account_number;
  std::string name;
  std::string account_type;  // variant name: "Asset", ...
  double current_balance = 0;
  std::string status;  // variant name: "Active", ...
};

struct GlPeriodPy {
  std::string id;
  std::string period_name;
  std::int32_t fiscal_year = 0;
  std::int32_t period_number = 0;
  std::string start_date;
  std::string end_date;
  std::string status;  // stored form: "open", ...
  std::optional<std::string> closed_by;
};

// Also what the revaluation and month-end close results hand out for the
// entries they book.
struct JournalEntryPy {
  std::string id;
  std::string entry_number;
  std::string description;
  std::string status;  // variant name: "Posted", ...
  std::string entry_date;
};

// Money values stay exact: decimal texts, never floats.
struct RevaluationLinePy {
  std::string account_id;
  std::string account_number;
  std::string account_name;
  std::string currency;
  std::string normal_balance;  // "debit" or "credit"
  std::string foreign_balance;
  std::string carrying_value;
  std::string rate;
  std::string revalued_value;
  std::string adjustment;
  std::string unrealized_gain_loss;
};

struct RevaluationResultPy {
  std::string as_of_date;
  std::string base_currency;
  std::string total_unrealized_gain_loss;
  std::vector<RevaluationLinePy> lines;
  std::optional<JournalEntryPy> journal_entry;
};

struct TrialBalancePy {
  double total_debits = 0;
  double total_credits = 0;
  bool is_balanced = true;
};

GlAccountPy gl_account_to_py(const ledger::GlAccount& account);
GlPeriodPy gl_period_to_py(const ledger::GlPeriod& period);
// The entry's lines are not looked at.
JournalEntryPy journal_entry_to_py(const ledger::JournalEntry& entry);
TrialBalancePy trial_balance_to_py(const ledger::TrialBalance& report);
RevaluationResultPy revaluation_result_to_py(const ledger::RevaluationResult& result);

// The account type a caller names: the text lower-cased, then one of
// "liability", "equity", "revenue", "expense"; anything else is an asset.
ledger::GlAccountType lenient_account_type(std::string_view text);

KPY_API_METHOD(gl_create_account);
inline constexpr Param kGlCreateAccountParams[] = {
    {"account_number", "str"},
    {"name", "str"},
    {"account_type", "str @GlAccountType"},
    {"description", "str | None", "None"},
};
KPY_API_METHOD(gl_get_account);
inline constexpr Param kGlGetAccountParams[] = {{"id", "str"}};
KPY_API_METHOD(gl_get_account_by_number);
inline constexpr Param kGlGetAccountByNumberParams[] = {{"account_number", "str"}};
KPY_API_NOARGS(gl_list_accounts);
KPY_API_METHOD(gl_get_journal_entry);
inline constexpr Param kGlGetJournalEntryParams[] = {{"id", "str"}};
KPY_API_METHOD(gl_post_journal_entry);
inline constexpr Param kGlPostJournalEntryParams[] = {{"id", "str"}, {"posted_by", "str"}};
KPY_API_METHOD(gl_get_trial_balance);
inline constexpr Param kGlGetTrialBalanceParams[] = {{"as_of_date", "str | None", "None"}};
KPY_API_NOARGS(gl_initialize_chart_of_accounts);
KPY_API_METHOD(gl_create_period);
inline constexpr Param kGlCreatePeriodParams[] = {
    {"period_name", "str"},
    {"fiscal_year", "int"},
    {"period_number", "int"},
    {"start_date", "str"},
    {"end_date", "str"},
};
KPY_API_METHOD(gl_open_period);
inline constexpr Param kGlOpenPeriodParams[] = {{"id", "str"}};
KPY_API_METHOD(gl_revalue);
inline constexpr Param kGlRevalueParams[] = {{"as_of_date", "str"}, {"base_currency", "str | None", "None"}};
KPY_API_METHOD(gl_close_month);
inline constexpr Param kGlCloseMonthParams[] = {
    {"period_id", "str"},
    {"dry_run", "bool | None", "None"},
    {"skip_depreciation", "bool | None", "None"},
    {"skip_revenue_recognition", "bool | None", "None"},
    {"skip_fx_revaluation", "bool | None", "None"},
    {"skip_period_close", "bool | None", "None"},
    {"closed_by", "str | None", "None"},
};

}  // namespace kestrune::py
