// Python methods of GeneralLedgerApi: one general-ledger storage call each,
// no capability check (the ledger is always there). Only the revaluation and
// the month-end close (close_month.cpp), the two that publish events, and the
// two period methods put a prefix before the engine's text; the others raise
// the error's own display text.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/general_ledger/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/ledger/fx_revaluation_service.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/domains/pricing/currency.hpp"

namespace kestrune::py {
namespace {

using ledger::GlAccount;
using ledger::GlAccountStatus;
using ledger::GlAccountType;
using ledger::GlPeriod;
using ledger::JournalEntry;
using ledger::JournalEntryStatus;

// The third member is the text put before an engine error; it is empty for the methods that raise
// the error's own text. The parameter table is the one the method table lists too, so a lookup
// such as kCreateAccount["name"] and the published signature share one source.
constexpr Method kCreateAccount{"GeneralLedgerApi.create_account()", kGlCreateAccountParams, ""};
constexpr Method kGetAccount{"GeneralLedgerApi.get_account()", kGlGetAccountParams, ""};
constexpr Method kGetAccountByNumber{"GeneralLedgerApi.get_account_by_number()", kGlGetAccountByNumberParams,
                                     ""};
// No parameters, hence the empty table; the matching entry point is declared with KPY_API_NOARGS
// and reads no arguments.
constexpr Method kListAccounts{"GeneralLedgerApi.list_accounts()", {}, ""};
constexpr Method kGetJournalEntry{"GeneralLedgerApi.get_journal_entry()", kGlGetJournalEntryParams, ""};
constexpr Method kPostJournalEntry{"GeneralLedgerApi.post_journal_entry()", kGlPostJournalEntryParams, ""};
constexpr Method kGetTrialBalance{"GeneralLedgerApi.get_trial_balance()", kGlGetTrialBalanceParams, ""};
constexpr Method kInitializeChart{"GeneralLedgerApi.initialize_chart_of_accounts()", {}, ""};
// The trailing space belongs to the prefix, as the engine's text follows directly after it.
constexpr Method kCreatePeriod{"GeneralLedgerApi.create_period()", kGlCreatePeriodParams,
                               "Failed to create period: "};
constexpr Method kOpenPeriod{"GeneralLedgerApi.open_period()", kGlOpenPeriodParams,
                             "Failed to open period: "};
constexpr Method kRevalue{"GeneralLedgerApi.revalue()", kGlRevalueParams, "Failed to revalue: "};

// Python shows these enumerations by their variant names, not their stored
// forms; the period status alone keeps its stored form. The stub lists the
// texts a record reads from these same tables.
std::string_view account_type_name(GlAccountType t) {
  // Indexed by the enumerator's numeric value, so the names must stand in the enum's order: value
  // 2 reads "Equity". An added enumerator needs its name here as well, or the index runs past the
  // end of the array.
  static constexpr std::array<std::string_view, 5> kNames{"Asset", "Liability", "Equity", "Revenue", "Expense"};
  return kNames[static_cast<std::size_t>(t)];
}
std::string_view account_status_name(GlAccountStatus s) {
  // The same rule of order holds here: value 0 reads "Active" and 2 is the last valid index.
  static constexpr std::array<std::string_view, 3> kNames{"Active", "Inactive", "Archived"};
  return kNames[static_cast<std::size_t>(s)];
}
std::string_view entry_status_name(JournalEntryStatus s) {
  // Ordered by enumerator value as well; value 2 reads "Posted", which is what an entry shows once
  // its status has that value.
  static constexpr std::array<std::string_view, 5> kNames{"Draft", "Pending", "Posted", "Voided", "Reversed"};
  return kNames[static_cast<std::size_t>(s)];
}

// Keeps the order storage returned, and an empty input gives an empty list rather than None.
std::vector<GlAccountPy> accounts_to_py(const std::vector<GlAccount>& rows) {
  std::vector<GlAccountPy> out;
  out.reserve(rows.size());
  for (const GlAccount& a : rows) out.push_back(gl_account_to_py(a));
  return out;
}

// Py appears only in the return type and cannot be deduced, so callers spell it out, as in
// optional_to_py<GlAccountPy>(account, gl_account_to_py). Native and ToPy follow from the
// arguments.
template <typename Py, typename Native, typename ToPy>
std::optional<Py> optional_to_py(const std::optional<Native>& found, ToPy to_py) {
  // A row that was not found passes through as an empty optional, and to_py is never called
  // without a value.
  if (!found) return std::nullopt;
  return to_py(*found);
}

}  // namespace

// The balance becomes a float here, so a decimal such as 0.10 turns into the nearest double. It is
// meant for reading; code that needs exact money should not compute from this record.
GlAccountPy gl_account_to_py(const GlAccount& a) {
  return GlAccountPy{a.id.to_string(),
                     a.account_number,
                     a.name,
                     std::string(account_type_name(a.account_type)),
                     a.current_balance.to_f64(),
                     std::string(account_status_name(a.status))};
}

// Unlike the account and entry records, the status uses the engine's stored text, so Python sees
// "open" and not "Open". An empty closed_by stays empty.
GlPeriodPy gl_period_to_py(const GlPeriod& p) {
  return GlPeriodPy{p.id.to_string(),
                    p.period_name,
                    p.fiscal_year,
                    p.period_number,
                    p.start_date.to_string(),
                    p.end_date.to_string(),
                    std::string(ledger::gl_period_status_text(p.status)),
                    p.closed_by};
}

JournalEntryPy journal_entry_to_py(const JournalEntry& e) {
  // All five members are strings filled by position, so swapping two of them would still compile;
  // keep this order equal to that of the struct.
  return JournalEntryPy{e.id.to_string(), e.entry_number, e.description, std::string(entry_status_name(e.status)),
                        e.entry_date.to_string()};
}

// The balanced flag is the engine's own verdict, not a comparison of the two floats made here.
// Comparing the floats could go wrong through rounding: 0.1 + 0.2 does not equal 0.3 in doubles.
TrialBalancePy trial_balance_to_py(const ledger::TrialBalance& r) {
  return TrialBalancePy{r.total_debits.to_f64(), r.total_credits.to_f64(), r.is_balanced};
}

// Each amount goes out as text and never passes through a double, so sums taken from these texts
// in Python's Decimal agree with the engine's figures to the last digit.
RevaluationResultPy revaluation_result_to_py(const ledger::RevaluationResult& r) {
  RevaluationResultPy out{r.as_of_date.to_string(), r.base_currency.to_string(),
                          r.total_unrealized_gain_loss.to_string(), {}, std::nullopt};
  // One output line is made per engine line, so a single allocation is enough for the loop.
  out.lines.reserve(r.lines.size());
  for (const ledger::RevaluationLine& l : r.lines) {
    // Eleven strings by position: the compiler cannot notice, for example, carrying_value and
    // revalued_value changing places. A member added to RevaluationLinePy in the middle needs its
    // value at the same place here.
    out.lines.push_back(RevaluationLinePy{l.account_id.to_string(), l.account_number, l.account_name,
                                          l.currency.to_string(), std::string(ledger::normal_balance_text(l.normal_balance)),
                                          l.foreign_balance.to_string(), l.carrying_value.to_string(),
                                          l.rate.to_string(), l.revalued_value.to_string(), l.adjustment.to_string(),
                                          l.unrealized_gain_loss.to_string()});
  }
  // A run that booked no entry leaves this empty, and its lines and total are still returned.
  if (r.journal_entry) out.journal_entry = journal_entry_to_py(*r.journal_entry);
  return out;
}

// The account types a caller may name; any other text makes an asset account.
constexpr GlAccountType kAccountTypes[] = {GlAccountType::Asset, GlAccountType::Liability, GlAccountType::Equity,
                                           GlAccountType::Revenue, GlAccountType::Expense};

// "LIABILITY" becomes "liability" and matches on the second pass of the loop. "Liabilities" and "
// equity" with its leading space match nothing, since the whole text is compared without trimming,
// and both end as Asset.
GlAccountType lenient_account_type(std::string_view text) {
  // Only the caller's text is folded; the comparison relies on the engine's type texts being lower
  // case already.
  const std::string lower = to_lower_full(text);
  for (GlAccountType type : kAccountTypes) {
    if (lower == ledger::gl_account_type_text(type)) return type;
  }
  // The fallback makes this function total: it has no failure to report, which is why its caller
  // checks nothing.
  return GlAccountType::Asset;
}

// The strings are read straight into the engine's input struct. The type alone is kept as a view,
// because it is needed only until it has been mapped to an enumerator.
KPY_API_METHOD(gl_create_account) {
  ledger::CreateGlAccount input;
  std::string_view type_text;
  GlAccountPy created;
  return run_method<kCreateAccount>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Each name in brackets must be one listed in kGlCreateAccountParams. Reading stops at the
        // first argument that is refused, so a bad account_number is reported before a bad name.
        return text_arg(s, kCreateAccount["account_number"], input.account_number) &&
               text_arg(s, kCreateAccount["name"], input.name) &&
               text_view_arg(s, kCreateAccount["account_type"], type_text) &&
               optional_text_arg(s, kCreateAccount["description"], input.description);
      },
      [&](Call& c) {
        // Must come before create_account, which takes the type from input.
        input.account_type = lenient_account_type(type_text);
        GlAccount account;
        // When storage refuses the account, take returns false and the lambda passes that on, so
        // the object-building step has no half-filled record to show.
        if (!c.take(c.database().general_ledger()->create_account(input), account)) return false;
        // Made from the account that storage returned, so a generated id and the initial balance
        // and status are the stored ones, not guesses from the input.
        created = gl_account_to_py(account);
        return true;
      },
      [&] { return create_py_object(cls::GlAccount, std::move(created)); });
}

// A method whose only argument is an id uses run_id_method: it is given the parser for the text,
// and the lambda receives a finished Uuid.
KPY_API_METHOD(gl_get_account) {
  std::optional<GlAccountPy> found;
  return run_id_method(
      kGetAccount, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // Two outcomes must be kept apart: a failed read makes take return false, while an unknown
        // id is a success with an empty optional, and Python gets None.
        std::optional<GlAccount> account;
        if (!c.take(c.database().general_ledger()->get_account(id), account)) return false;
        found = optional_to_py<GlAccountPy>(account, gl_account_to_py);
        return true;
      },
      [&] { return optional_record(cls::GlAccount, found); });
}

// The number is free text and not a UUID, so this goes through run_method with its own argument
// step. The text is passed on as it came: " 1000" with a leading space is a different number from
// "1000".
KPY_API_METHOD(gl_get_account_by_number) {
  std::string number;
  std::optional<GlAccountPy> found;
  return run_method<kGetAccountByNumber>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetAccountByNumber["account_number"],
          number); },
      [&](Call& c) {
        std::optional<GlAccount> account;
        if (!c.take(c.database().general_ledger()->get_account_by_number(number), account)) return false;
        // From here on the path is that of get_account: empty stays empty, and a found account
        // becomes the same kind of record.
        found = optional_to_py<GlAccountPy>(account, gl_account_to_py);
        return true;
      },
      [&] { return optional_record(cls::GlAccount, found); });
}

// There is no argument step; self takes the place of the argument list, and the work starts
// directly with the storage call.
KPY_API_NOARGS(gl_list_accounts) {
  std::vector<GlAccountPy> rows;
  return run_method(
      kListAccounts, self,
      [&](Call& c) {
        std::vector<GlAccount> accounts;
        // The filter is default-constructed and the Python method has no parameter to change it,
        // so narrowing the list is left to the caller.
        if (!c.take(c.database().general_ledger()->list_accounts(ledger::GlAccountFilter{}), accounts)) return false;
        // All rows are converted before the lambda returns, so the list built afterwards depends
        // on nothing held by storage.
        rows = accounts_to_py(accounts);
        return true;
      },
      [&] { return create_py_list(cls::GlAccount, std::move(rows)); });
}

// Only the header of the entry reaches Python: the lines that storage may have loaded with it are
// dropped by the conversion.
KPY_API_METHOD(gl_get_journal_entry) {
  std::optional<JournalEntryPy> found;
  return run_id_method(
      kGetJournalEntry, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        std::optional<JournalEntry> entry;
        if (!c.take(c.database().general_ledger()->get_journal_entry(id), entry)) return false;
        found = optional_to_py<JournalEntryPy>(entry, journal_entry_to_py);
        return true;
      },
      [&] { return optional_record(cls::JournalEntry, found); });
}

// With a second argument besides the id, run_id_method does not fit, so the id is taken as a view
// and parsed by hand in the work step.
KPY_API_METHOD(gl_post_journal_entry) {
  std::string_view id_text;
  std::string posted_by;
  JournalEntryPy posted;
  return run_method<kPostJournalEntry>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kPostJournalEntry["id"], id_text) &&
                            text_arg(s, kPostJournalEntry["posted_by"], posted_by); },
      [&](Call& c) {
        Uuid id;
        // An unreadable id ends the call before storage is touched, so no posting is attempted.
        if (!plain_uuid_text(id_text, id)) return false;
        JournalEntry entry;
        // Whether the entry may be posted is decided by the engine; no status or balance check is
        // made here, and a refusal comes back through take.
        if (!c.take(c.database().general_ledger()->post_journal_entry(id, posted_by), entry)) return false;
        // Uses the entry returned by the posting call itself, which spares a second read and shows
        // the status that posting left.
        posted = journal_entry_to_py(entry);
        return true;
      },
      [&] { return create_py_object(cls::JournalEntry, std::move(posted)); });
}

// Balances are those of the moment the report runs whatever the date; a
// date that does not read is today (UTC), never an error.
KPY_API_METHOD(gl_get_trial_balance) {
  // Kept optional so that a date left out and a date that does not parse can both fall back to the
  // same default below.
  std::optional<std::string> as_of_text;
  TrialBalancePy report;
  return run_method<kGetTrialBalance>(
      KPY_ROAD_ARGS, [&](auto s) { return optional_text_arg(s, kGetTrialBalance["as_of_date"],
          as_of_text); },
      [&](Call& c) {
        // The default is set first and replaced only by a good parse: "2025-03-31" gives that day,
        // while "yesterday" or no text leaves today's UTC date standing.
        Date as_of = Instant::now().date();
        if (as_of_text) {
          auto parsed = Date::parse(*as_of_text);
          // The parse error is dropped on purpose of the documented contract, so callers who
          // mistype a date get a report and not an exception.
          if (parsed.ok()) as_of = parsed.value();
        }
        ledger::TrialBalance trial;
        if (!c.take(c.database().general_ledger()->get_trial_balance(as_of), trial)) return false;
        report = trial_balance_to_py(trial);
        return true;
      },
      [&] { return create_py_object(cls::TrialBalance, std::move(report)); });
}

// Takes no arguments, so the choice of accounts lies wholly with the engine; this method only
// hands over what the engine returns.
KPY_API_NOARGS(gl_initialize_chart_of_accounts) {
  std::vector<GlAccountPy> rows;
  return run_method(
      kInitializeChart, self,
      [&](Call& c) {
        std::vector<GlAccount> accounts;
        // The returned accounts are the result, with no follow-up call to list the chart; a
        // failure leaves rows empty and raises instead of returning a short list.
        if (!c.take(c.database().general_ledger()->initialize_chart_of_accounts(), accounts)) return false;
        rows = accounts_to_py(accounts);
        return true;
      },
      [&] { return create_py_list(cls::GlAccount, std::move(rows)); });
}

// Arguments are read in two stages: names and numbers go directly into input, while the two dates
// wait as views until the work step parses them.
KPY_API_METHOD(gl_create_period) {
  ledger::CreateGlPeriod input;
  std::string_view start_text;
  std::string_view end_text;
  GlPeriodPy created;
  return run_method<kCreatePeriod>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The year and the number go into 32-bit fields, so a Python integer such as 3000000000
        // does not fit and cannot be passed on.
        return text_arg(s, kCreatePeriod["period_name"], input.period_name) &&
               i32_arg(s, kCreatePeriod["fiscal_year"], input.fiscal_year) &&
               i32_arg(s, kCreatePeriod["period_number"], input.period_number) &&
               text_view_arg(s, kCreatePeriod["start_date"], start_text) &&
               text_view_arg(s, kCreatePeriod["end_date"], end_text);
      },
      [&](Call& c) {
        // With ||, a bad start date ends the call before the end date is looked at. Each call also
        // passes the parameter's name, so the two failures can be told apart. Whether the start
        // lies before the end is not compared here.
        if (!parse_date_arg(start_text, "start_date", input.start_date) ||
            !parse_date_arg(end_text, "end_date", input.end_date))
          return false;
        GlPeriod period;
        // Runs only with both dates set in input. A duplicate of fiscal year and number is refused
        // by the engine, not by this method.
        if (!c.take(c.database().general_ledger()->create_period(input), period)) return false;
        created = gl_period_to_py(period);
        return true;
      },
      [&] { return create_py_object(cls::GlPeriod, std::move(created)); });
}

// The record is built from the period the engine returns and not from an assumed "open": a period
// that was already closed comes back with its real status, so callers should read status and not
// rely on the absence of an error.
KPY_API_METHOD(gl_open_period) {
  GlPeriodPy opened;
  return run_id_method(
      kOpenPeriod, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        GlPeriod period;
        if (!c.take(c.database().general_ledger()->open_period(id), period)) return false;
        opened = gl_period_to_py(period);
        return true;
      },
      [&] { return create_py_object(cls::GlPeriod, std::move(opened)); });
}

// The whole run, its event included, happens under the shared mutex; the
// texts are parsed only once the mutex is held.
KPY_API_METHOD(gl_revalue) {
  // The date is required and the currency is not, which is why only the second is optional.
  std::string_view date_text;
  std::optional<std::string> base_text;
  RevaluationResultPy converted;
  return run_method<kRevalue>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRevalue["as_of_date"], date_text) &&
               optional_text_arg(s, kRevalue["base_currency"], base_text);
      },
      [&](Call& c) {
        auto as_of = Date::parse(date_text);
        // Stricter than get_trial_balance, where a bad date falls back to today: here the date is
        // put on a booked entry, so a wrong guess would end up in the books.
        if (!as_of.ok()) return fail_value("Invalid date format");
        // Stays empty when the caller names no currency; the revaluation service then settles on
        // the base currency itself.
        std::optional<Currency> base;
        if (base_text) {
          auto parsed = pricing::currency_from_str(*base_text);
          // An unknown code is refused and not replaced by the store's currency, so a typing error
          // cannot revalue the accounts into the wrong one.
          if (!parsed.ok()) return fail_value("Invalid base currency code");
          base = parsed.value();
        }
        ledger::RevaluationResult result;
        {
          // The service works on a reference to this repository, so it needs a named owner for the
          // whole call. The inner block lets it go before the conversion, which reads only result.
          auto ledger = c.database().general_ledger();
          // The event sink goes into the same call as the booking, so this method has no separate
          // publishing step to forget or to run out of order.
          if (!c.take(ledger::revalue_and_publish(*ledger, c.events(), as_of.value(), base), result)) return false;
        }
        converted = revaluation_result_to_py(result);
        return true;
      },
      [&] { return create_py_object(cls::RevaluationResult, std::move(converted)); });
}

namespace {


// Built from kAccountTypes, the same list that lenient_account_type searches, so the documented
// texts cannot drift from those that are recognised.
std::vector<std::string> account_type_texts() {
  std::vector<std::string> out;
  for (GlAccountType type : kAccountTypes) out.emplace_back(ledger::gl_account_type_text(type));
  return out;
}

// Shared by the tables of output texts, as opposed to the one table of texts a caller may pass in.
constexpr const char* kReadBack = "the texts a record reads back";

// The first name in each row is what an "@" in a type text refers to: "str @GlAccountType" in the
// create_account parameters leads to the first row. Account types need two rows because the two
// directions differ: a caller passes "asset" and the record reads back "Asset".
const EnumDecl kGeneralLedgerEnums[] = {
    {"GlAccountType", account_type_texts, "the text is lower-cased first; any other text makes an asset account"},
    // What an account, a period and an entry read back, each listed from the
    // table its conversion renders by.
    {"GlAccountTypeName", enum_texts<GlAccountType, account_type_name>, kReadBack},
    {"GlAccountStatusName", enum_texts<GlAccountStatus, account_status_name>, kReadBack},
    {"GlPeriodStatus", enum_texts<ledger::GlPeriodStatus, ledger::gl_period_status_text>, kReadBack},
    {"JournalEntryStatusName", enum_texts<JournalEntryStatus, entry_status_name>, kReadBack},
    // What a revaluation line reads as its account's normal balance.
    {"NormalBalance", enum_texts<ledger::NormalBalance, ledger::normal_balance_text>, kReadBack},
};

// Each row ties a Python name to its entry point and to the parameter table its Method constant
// also uses; a new method needs both. The return type is written by hand, so "| None" must be kept
// in step with the entry point: it belongs to those that end in optional_record.
const MethodRow kGeneralLedgerMethods[] = {
    {"create_account", KPY_METHOD(gl_create_account), kGlCreateAccountParams,
     "",
     "-> GlAccount",
     "No type text is refused: a misspelt account_type creates an asset account.\n\n"
     "Args:\n"
     "    account_number: Account number, unique in the chart, stored as given\n"
     "    name: Account name\n"
     "    account_type: A GlAccountType text, any letter case (any other text: asset)\n"
     "    description: Description of the account; None: none"},
    {"get_account", KPY_METHOD(gl_get_account), kGlGetAccountParams, "",
     "-> GlAccount | None",
     "Args:\n"
     "    id: UUID text of the account (hyphenated, plain, braced or urn:uuid: form)\n\n"
     "Returns:\n"
     "    The account, or None when no account has that id."},
    {"get_account_by_number", KPY_METHOD(gl_get_account_by_number), kGlGetAccountByNumberParams,
     "",
     "-> GlAccount | None",
     "Args:\n"
     "    account_number: The account number, matched exactly (not trimmed)\n\n"
     "Returns:\n"
     "    The account, or None when no account has that number."},
    {"list_accounts", KPY_METHOD(gl_list_accounts), {}, "",
     "-> list[GlAccount]"},
    {"get_journal_entry", KPY_METHOD(gl_get_journal_entry), kGlGetJournalEntryParams, "",
     "-> JournalEntry | None",
     "Args:\n"
     "    id: UUID text of the journal entry\n\n"
     "Returns:\n"
     "    The entry, or None when no entry has that id."},
    {"post_journal_entry", KPY_METHOD(gl_post_journal_entry), kGlPostJournalEntryParams,
     "",
     "-> JournalEntry",
     "Only a balanced draft entry whose period is open can be posted; posting moves the balance of every\n"
     "account on its lines.\n\n"
     "Args:\n"
     "    id: UUID text of the draft journal entry\n"
     "    posted_by: Name recorded as the poster, any text"},
    {"get_trial_balance", KPY_METHOD(gl_get_trial_balance), kGlGetTrialBalanceParams,
     "",
     "-> TrialBalance",
     "Args:\n"
     "    as_of_date: Date of the report as YYYY-MM-DD; None, or a text that is not such a date: today\n"
     "        (UTC), without an error"},
    {"initialize_chart_of_accounts", KPY_METHOD(gl_initialize_chart_of_accounts), {},
     "Initialize the standard chart of accounts.",
     "-> list[GlAccount]"},
    {"create_period", KPY_METHOD(gl_create_period), kGlCreatePeriodParams,
     "Create an accounting period. Dates are ISO strings (YYYY-MM-DD).",
     "-> GlPeriod",
     "The period starts \"future\": open it with open_period before entries can be made in it. Overlaps and\n"
     "the order of the two dates are not checked; a second period with the same fiscal year and number is\n"
     "refused.\n\n"
     "Args:\n"
     "    period_name: Name of the period, for example \"January 2025\"\n"
     "    fiscal_year: Fiscal year, a whole number (32-bit)\n"
     "    period_number: Number of the period within the fiscal year, a whole number (32-bit)\n"
     "    start_date: First day of the period, YYYY-MM-DD (included)\n"
     "    end_date: Last day of the period, YYYY-MM-DD (included)"},
    {"open_period", KPY_METHOD(gl_open_period), kGlOpenPeriodParams,
     "Open a period (transition from future to open).",
     "-> GlPeriod",
     "A period that is not \"future\" is returned unchanged, without an error.\n\n"
     "Args:\n"
     "    id: UUID text of the period"},
    {"revalue", KPY_METHOD(gl_revalue), kGlRevalueParams,
     "Revalue foreign-currency account balances at the as-of exchange rate.\n\n"
     "`as_of_date` is an ISO date (YYYY-MM-DD); `base_currency` defaults to\n"
     "the store's configured base currency.",
     "-> RevaluationResult",
     "Each currency pair has one stored rate, used whatever as_of_date says; the adjustments are booked in\n"
     "one posted entry dated as_of_date, which needs an open period containing that date.\n\n"
     "Args:\n"
     "    as_of_date: Date of the revaluation entry, YYYY-MM-DD\n"
     "    base_currency: Currency code to revalue into, any letter case; None: the store's base currency\n"
     "        (USD when none is configured)"},
    {"close_month", KPY_METHOD(gl_close_month), kGlCloseMonthParams,
     "Close the month: post scheduled depreciation, recognize revenue\n"
     "through period end, revalue foreign-currency balances, then run the\n"
     "period close (closing entries + close period).\n\n"
     "Pass `dry_run=True` to compute per-step counts and amounts without\n"
     "writing anything.",
     "-> CloseMonthReport",
     "The steps commit one by one: a step that fails ends the run and leaves the earlier steps' entries in\n"
     "place, and a second run does only the work that is left.\n\n"
     "Args:\n"
     "    period_id: UUID text of the period to close\n"
     "    dry_run: True computes the per-step counts and amounts and writes nothing; False or None: a real\n"
     "        run\n"
     "    skip_depreciation: True skips posting the scheduled depreciation; False or None: run it\n"
     "    skip_revenue_recognition: True skips recognising revenue through the period end; False or None:\n"
     "        run it\n"
     "    skip_fx_revaluation: True skips the revaluation at the period's end date; False or None: run it\n"
     "    skip_period_close: True skips the closing entry and leaves the period open; False or None: run\n"
     "        it\n"
     "    closed_by: Name recorded as the closer; None: \"system\""},
};

// Rows made here carry no documentation. The template of the same name in close_month.cpp takes a
// doc text as its second argument; both sit in unnamed namespaces, so they do not clash, but a row
// copied between the files would put its type text in the wrong place.
template <typename R, auto Member>
constexpr AttrRow field(const char* name, const char* type = nullptr) {
  return AttrRow{name, get_field<R, Member>, nullptr, nullptr, nullptr, type};
}

// The strings are the attribute names Python sees, so renaming a C++ member leaves the Python
// interface as it is, while changing a string breaks callers. current_balance reads as a float.
const AttrRow kGlAccountFields[] = {
    field<GlAccountPy, &GlAccountPy::id>("id"),
    field<GlAccountPy, &GlAccountPy::account_number>("account_number"),
    field<GlAccountPy, &GlAccountPy::name>("name"),
    field<GlAccountPy, &GlAccountPy::account_type>("account_type", "str @GlAccountTypeName"),
    field<GlAccountPy, &GlAccountPy::current_balance>("current_balance"),
    field<GlAccountPy, &GlAccountPy::status>("status", "str @GlAccountStatusName"),
};

// The status points to the stored-form texts. closed_by is the one optional member, so it can read
// as None.
const AttrRow kGlPeriodFields[] = {
    field<GlPeriodPy, &GlPeriodPy::id>("id"),
    field<GlPeriodPy, &GlPeriodPy::period_name>("period_name"),
    field<GlPeriodPy, &GlPeriodPy::fiscal_year>("fiscal_year"),
    field<GlPeriodPy, &GlPeriodPy::period_number>("period_number"),
    field<GlPeriodPy, &GlPeriodPy::start_date>("start_date"),
    field<GlPeriodPy, &GlPeriodPy::end_date>("end_date"),
    field<GlPeriodPy, &GlPeriodPy::status>("status", "str @GlPeriodStatus"),
    field<GlPeriodPy, &GlPeriodPy::closed_by>("closed_by"),
};

// Serves get_journal_entry and post_journal_entry, and also the entries nested in revaluation and
// month-end close results, so a field added here appears in all of them.
const AttrRow kJournalEntryFields[] = {
    field<JournalEntryPy, &JournalEntryPy::id>("id"),
    field<JournalEntryPy, &JournalEntryPy::entry_number>("entry_number"),
    field<JournalEntryPy, &JournalEntryPy::description>("description"),
    field<JournalEntryPy, &JournalEntryPy::status>("status", "str @JournalEntryStatusName"),
    field<JournalEntryPy, &JournalEntryPy::entry_date>("entry_date"),
};

// Two floats and a flag; a caller who wants to know whether the books balance should read
// is_balanced and not compare the totals.
const AttrRow kTrialBalanceFields[] = {
    field<TrialBalancePy, &TrialBalancePy::total_debits>("total_debits"),
    field<TrialBalancePy, &TrialBalancePy::total_credits>("total_credits"),
    field<TrialBalancePy, &TrialBalancePy::is_balanced>("is_balanced"),
};

using LinePy = RevaluationLinePy;
// All eleven attributes read as text, including the rate and the amounts. normal_balance is the
// only one with a fixed set of values and therefore the only one with an enum reference.
const AttrRow kRevaluationLineFields[] = {
    field<LinePy, &LinePy::account_id>("account_id"),
    field<LinePy, &LinePy::account_number>("account_number"),
    field<LinePy, &LinePy::account_name>("account_name"),
    field<LinePy, &LinePy::currency>("currency"),
    field<LinePy, &LinePy::normal_balance>("normal_balance", "str @NormalBalance"),
    field<LinePy, &LinePy::foreign_balance>("foreign_balance"),
    field<LinePy, &LinePy::carrying_value>("carrying_value"),
    field<LinePy, &LinePy::rate>("rate"),
    field<LinePy, &LinePy::revalued_value>("revalued_value"),
    field<LinePy, &LinePy::adjustment>("adjustment"),
    field<LinePy, &LinePy::unrealized_gain_loss>("unrealized_gain_loss"),
};

using ResultPy = RevaluationResultPy;
// The nested rows are written out in full because field has no place for a class. lines needs the
// list getter with the class of its elements, and journal_entry the getter for one record. Only
// the addresses of the class declarations are taken here, so it does not matter that they are
// defined further down.
const AttrRow kRevaluationResultFields[] = {
    field<ResultPy, &ResultPy::as_of_date>("as_of_date"),
    field<ResultPy, &ResultPy::base_currency>("base_currency"),
    field<ResultPy, &ResultPy::total_unrealized_gain_loss>("total_unrealized_gain_loss"),
    AttrRow{"lines", get_record_list<ResultPy, LinePy, &ResultPy::lines>, nullptr, nullptr, &cls::RevaluationLine},
    AttrRow{"journal_entry", get_record<ResultPy, JournalEntryPy, &ResultPy::journal_entry>, nullptr, nullptr,
            &cls::JournalEntry},
};

}  // namespace

namespace cls {

// The one class here built on ApiObject and not on a record: it has methods and no fields. The
// enum tables hang on it although the records refer to them too.
ClassDecl GeneralLedgerApi{
    .name = "GeneralLedgerApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kGeneralLedgerMethods,
    .enums = kGeneralLedgerEnums,
};

// GlAccountPy must be named alike in the size, the dealloc function and the getters of the fields;
// with a mismatch the memory would be read or released as the wrong type.
ClassDecl GlAccount{
    .name = "GlAccount",
    .basicsize = sizeof(RecordObject<GlAccountPy>),
    .dealloc = dealloc_record<GlAccountPy>,
    .fields = kGlAccountFields,
};

// The class that the closing_entry and journal_entry rows point to, so its record type must stay
// the one their getters produce.
ClassDecl JournalEntry{
    .name = "JournalEntry",
    .basicsize = sizeof(RecordObject<JournalEntryPy>),
    .dealloc = dealloc_record<JournalEntryPy>,
    .fields = kJournalEntryFields,
};

ClassDecl TrialBalance{
    .name = "TrialBalance",
    .basicsize = sizeof(RecordObject<TrialBalancePy>),
    .dealloc = dealloc_record<TrialBalancePy>,
    .fields = kTrialBalanceFields,
};

// The same class is returned by create_period and open_period, so both show one set of attributes.
ClassDecl GlPeriod{
    .name = "GlPeriod",
    .doc = "An accounting period.",
    .basicsize = sizeof(RecordObject<GlPeriodPy>),
    .dealloc = dealloc_record<GlPeriodPy>,
    .fields = kGlPeriodFields,
};

// No method returns this class directly; its objects are reached through the lines of a
// RevaluationResult.
ClassDecl RevaluationLine{
    .name = "RevaluationLine",
    .doc = "One revalued account line. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<RevaluationLinePy>),
    .dealloc = dealloc_record<RevaluationLinePy>,
    .fields = kRevaluationLineFields,
};

// Owns its lines and its entry as plain C++ values inside the record, so releasing the object
// releases them with it.
ClassDecl RevaluationResult{
    .name = "RevaluationResult",
    .doc = "Result of an FX revaluation run.",
    .basicsize = sizeof(RecordObject<RevaluationResultPy>),
    .dealloc = dealloc_record<RevaluationResultPy>,
    .fields = kRevaluationResultFields,
};

}  // namespace cls
}  // namespace kestrune::py
