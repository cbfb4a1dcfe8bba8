// Tax calculation benchmark: calculations per second of a 10-line cart with
// shipping to Quebec (the seeded federal GST and the compound QST) through
// TaxRepository::calculate, against the same reads and exact-decimal
// arithmetic through Python's sqlite3 and decimal (bench/tax_baseline.py, run
// by this program on the same database file). Goal: at least 3x the baseline.
//
//   bench_tax_bench [CALCULATIONS]
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/domains/tax/repository.hpp"
#include "engine/storage/open_database.hpp"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultCalculations = 5000;
constexpr int kLines = 10;

// __FILE__ may be relative to the build directory (ccache's base directory
// rewrites it), so the build names the bench folder itself.
std::string source_dir() { return KESTRUNE_BENCH_DIR; }

double run_baseline(const std::string& db, int calculations, std::string& total_tax) {
  const std::string cmd = "python3 " + source_dir() + "/tax_baseline.py " + db + " " + std::to_string(calculations);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0.0;
  char line[256];
  double per_second = 0.0;
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (l.rfind("per_second ", 0) == 0) per_second = std::atof(l.c_str() + 11);
    if (l.rfind("total_tax ", 0) == 0) total_tax = l.substr(10, l.find('\n') - 10);
  }
  pclose(p);
  return per_second;
}

}  // namespace

int main(int argc, char** argv) {
  const int calculations = argc > 1 ? std::atoi(argv[1]) : kDefaultCalculations;
  const std::string dir = std::filesystem::temp_directory_path() / ("kestrune_tax_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = dir + "/tax.db";
  auto pool = storage::open_database(storage::default_database_config(db));
  if (!pool.ok()) {
    std::cerr << pool.error() << "\n";
    return 1;
  }
  tax::SqliteTaxRepository repo(pool.value());

  tax::TaxCalculationRequest request;
  request.shipping_address.country = "CA";
  request.shipping_address.state = "QC";
  request.shipping_amount = Decimal::parse("7.50").value();
  for (int i = 0; i < kLines; ++i)
    request.line_items.push_back(tax::TaxLineItem{"L" + std::to_string(i), Decimal::from_i64(i + 1),
                                                  Decimal::parse("19.99").value(), Decimal::parse("1.00").value(),
                                                  tax::ProductTaxCategory::Standard});

  std::string engine_total;
  for (int i = 0; i < 200; ++i) (void)repo.calculate(request);  // warm the pool and statement caches
  const auto start = Clock::now();
  for (int i = 0; i < calculations; ++i) {
    auto r = repo.calculate(request);
    if (!r.ok()) {
      std::cerr << r.error().message() << "\n";
      return 1;
    }
    if (i == 0) engine_total = r.value().total_tax.to_string();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double engine_rate = calculations / seconds;

  std::string baseline_total;
  const double baseline_rate = run_baseline(db, calculations, baseline_total);
  printf("tax calculations/s (10 lines + shipping, CA-QC): engine %.0f, Python sqlite3+decimal %.0f, ratio %.2fx (goal 3x)\n",
         engine_rate, baseline_rate, baseline_rate > 0 ? engine_rate / baseline_rate : 0.0);
  printf("total_tax: engine %s, baseline %s\n", engine_total.c_str(), baseline_total.c_str());
  pool.value().reset();
  std::filesystem::remove_all(dir);
  return engine_total == baseline_total ? 0 : 1;
}
