// The engine's half of the ledger measures that no Python method reaches:
// the income statement (GeneralLedgerRepository::get_income_statement) on a
// database file that bench/ledger/ledger_bench.py seeded, and the
// arithmetic of a 1,200-month depreciation schedule
// (compute_depreciation_entries) with no row stored. ledger_bench.py runs
// this program and sets its figures beside the Python baselines; it prints
// "key value" lines:
//
//   bench_ledger_native_bench DB_PATH START_DATE END_DATE ROUNDS
//
//   income_statement_per_s     statements per second over [START, END]
//   income_statement_net       the statement's net income (for the check)
//   schedule_<method>_per_s    schedules computed per second
//   schedule_<method>_book_sum the book values of all periods added up (for
//                              the check: it moves with every amount)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/domains/fixed_assets/service.hpp"
#include "engine/domains/ledger/repository.hpp"
#include "engine/storage/open_database.hpp"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kScheduleMonths = 1200;
// The schedule takes well under a millisecond: repeat it so the clock's
// resolution does not matter.
constexpr int kScheduleRepeat = 20;

[[noreturn]] void fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void income_statement(const std::string& path, const Date& start, const Date& end, int rounds) {
  auto pool = storage::open_database(storage::default_database_config(path));
  if (!pool.ok()) fail("open " + path, pool.error().message());
  ledger::SqliteGeneralLedgerRepository ledger(pool.value());
  auto first = ledger.get_income_statement(start, end);  // warms the caches
  if (!first.ok()) fail("income statement", first.error().message());
  const Clock::time_point t = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto statement = ledger.get_income_statement(start, end);
    if (!statement.ok()) fail("income statement", statement.error().message());
  }
  std::printf("income_statement_per_s %.3f\n", rounds / seconds_since(t));
  std::printf("income_statement_net %s\n", first.value().net_income.to_string().c_str());
}

void schedule(const char* name, const fixed_assets::DepreciationMethod& method, int rounds) {
  fixed_assets::FixedAsset asset;
  asset.acquisition_cost = Decimal::parse("1234567.89").value();
  asset.salvage_value = Decimal::parse("1000.00").value();
  asset.useful_life_months = kScheduleMonths;
  asset.depreciation_method = method;
  auto first = fixed_assets::compute_depreciation_entries(asset);
  if (!first.ok()) fail(name, first.error().message());
  const int calls = rounds * kScheduleRepeat;
  const Clock::time_point t = Clock::now();
  std::size_t kept = 0;
  for (int i = 0; i < calls; ++i) {
    auto entries = fixed_assets::compute_depreciation_entries(asset);
    if (!entries.ok()) fail(name, entries.error().message());
    kept += entries.value().size();
  }
  const double elapsed = seconds_since(t);
  if (kept != static_cast<std::size_t>(calls) * kScheduleMonths) fail(name, "short schedule");
  std::printf("schedule_%s_per_s %.3f\n", name, calls / elapsed);
  Decimal book_sum;
  for (const fixed_assets::DepreciationEntry& e : first.value()) {
    auto sum = book_sum.checked_add(e.book_value);
    if (!sum.ok()) fail(name, sum.error());
    book_sum = sum.value();
  }
  std::printf("schedule_%s_book_sum %s\n", name, book_sum.to_string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DB_PATH START_DATE END_DATE ROUNDS\n", argv[0]);
    return 2;
  }
  auto start = Date::parse(argv[2]);
  auto end = Date::parse(argv[3]);
  if (!start.ok() || !end.ok()) fail("dates", "expected YYYY-MM-DD");
  const int rounds = std::max(1, std::atoi(argv[4]));
  income_statement(argv[1], start.value(), end.value(), rounds);
  schedule("straight_line", fixed_assets::DepreciationMethod::straight_line(), rounds);
  schedule("declining_balance", fixed_assets::DepreciationMethod::declining_balance(Decimal::parse("0.005").value()),
           rounds);
  return 0;
}
