// Storage benchmark: opening a new database file (pool start-up and every
// compiled-in migration script), reopening it (checksums compared, nothing
// applied), and single-row write units per second; each set against the same
// statements run through Python's sqlite3 (bench/storage_baseline.py, run by
// this program). Goal: at least as fast as the baseline.
//
//   bench_storage_bench [RUNS] [WRITES]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/migration_list.hpp"
#include "engine/storage/open_database.hpp"
#include "engine/storage/write_unit.hpp"

namespace {

using namespace kestrune;
using namespace kestrune::storage;
using Clock = std::chrono::steady_clock;

// Times the engine's side first, then has the Python script measure its own side with the same
// run, write and connection counts, and prints the two together. Everything lives in one temporary
// directory, including the migration scripts, which are written out so that the baseline can read
// them. Openings are sampled once per run and reported as medians, while writes are timed as one
// loop on a freshly made database. If the script yields too few results, the native figures are
// printed alone and the program still succeeds.
constexpr int kDefaultRuns = 5;
constexpr int kDefaultWrites = 5000;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts its own copy, so the caller's samples keep their order. Five samples give index 2, the
// middle one; four also give index 2, the upper of the middle pair. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// In WAL mode SQLite keeps -wal and -shm files beside the database, and they must go with it for
// the next opening to start from nothing. Removing a file that does not exist is no error, so this
// also works before the first run.
void remove_db(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

std::string source_dir() {
  // The baseline script sits beside this file.
  std::filesystem::path here(__FILE__);
  return here.parent_path().string();
}

// Reads the script's standard output as lines of a key and a number. Other lines are skipped, a
// repeated key keeps its last value, and the map is empty if the pipe cannot be opened.
std::map<std::string, double> run_baseline(const std::string& scripts_dir, const std::string& work_dir,
                                           int runs, int writes, std::uint32_t connections) {
  const std::string cmd = "python3 " + source_dir() + "/storage_baseline.py " + scripts_dir + " " +
                          work_dir + " " + std::to_string(runs) + " " + std::to_string(writes) + " " +
                          std::to_string(connections);
  std::map<std::string, double> out;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string key;
    double value;
    if (in >> key >> value) out[key] = value;
  }
  ::pclose(pipe);
  return out;
}

void print_row(const char* what, double native, double baseline, bool higher_is_better,
               const char* unit) {
  // Above 1 means native is faster either way: 10 ms against a baseline of 20 ms gives 20 / 10 =
  // 2.00, and 3000/s against 1500/s gives 3000 / 1500 = 2.00.
  const double ratio = higher_is_better ? native / baseline : baseline / native;
  std::printf("%-34s native %10.2f %-5s python sqlite3 %10.2f %-5s  native is %.2fx as fast%s\n",
              what, native, unit, baseline, unit, ratio, ratio >= 1.0 ? "" : "  (BELOW GOAL)");
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so the floor of 1 also covers that case and leaves
  // median at least one sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
  const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultWrites;

  char tmpl[] = "/tmp/kestrune_storage_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string work_dir = tmpl;
  const std::string scripts_dir = work_dir + "/scripts";
  std::filesystem::create_directory(scripts_dir);
  // Binary mode writes each script byte for byte, so both sides run the same SQL.
  for (const Migration& m : migrations()) {
    std::ofstream(scripts_dir + "/" + std::string(m.name) + ".sql", std::ios::binary)
        .write(m.sql.data(), static_cast<std::streamsize>(m.sql.size()));
  }
  const DatabaseConfig config = default_database_config(work_dir + "/native.db");

  std::vector<double> open_new, reopen;
  for (int i = 0; i < runs; ++i) {
    remove_db(config.path);
    auto t = Clock::now();
    auto pool = open_database(config);
    open_new.push_back(ms_since(t));
    if (!pool.ok()) {
      std::cerr << "open failed: " << pool.error().message() << "\n";
      return 1;
    }
    // Replacing the result with an error drops the pool it held before the second opening. The
    // clock restarts afterwards, so this release is not counted in the reopening time.
    pool = Err(CommerceError::internal("closed"));
    t = Clock::now();
    auto again = open_database(config);
    reopen.push_back(ms_since(t));
    if (!again.ok()) {
      std::cerr << "reopen failed: " << again.error().message() << "\n";
      return 1;
    }
  }

  // The write test opens with its own one-script schema, so the file must not still carry the full
  // migration list from the last run.
  remove_db(config.path);
  const Migration bench_schema[] = {
      {"001_bench", "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, sku TEXT NOT NULL, qty TEXT NOT NULL)"}};
  auto pool = open_database(config, PoolSettings{}, bench_schema);
  if (!pool.ok()) {
    std::cerr << "open failed: " << pool.error().message() << "\n";
    return 1;
  }
  const DbPool db = pool.value();
  auto t = Clock::now();
  for (int i = 0; i < writes; ++i) {
    const std::string sku = "SKU-" + std::to_string(i);
    // Each row is its own write unit, so the rate includes the cost of a unit per insert. The SQL
    // text is the same each time, which lets prepare_cached reuse the statement.
    auto r = run_write_unit(db, [&](Connection& c) -> Result<std::int64_t, SqliteAccessError> {
      KR_ASSIGN(Statement s, c.prepare_cached("INSERT INTO bench_rows (sku, qty) VALUES (?, ?)"));
      s.bind_text(1, sku).bind_text(2, "1.50");
      return s.execute();
    });
    if (!r.ok()) {
      std::cerr << "write failed: " << r.error().message() << "\n";
      return 1;
    }
  }
  // Milliseconds become seconds first: 5000 writes in 2500 ms give 5000 / 2.5 = 2000 per second.
  const double write_rate = writes / (ms_since(t) / 1000.0);

  const auto baseline = run_baseline(scripts_dir, work_dir, runs, writes, config.max_connections);
  std::printf("storage bench: %zu migration scripts, %u connections per opening, median of %d runs, %d writes\n",
              migrations().size(), config.max_connections, runs, writes);
  // The comparison needs three figures, and at() throws on a missing key, so the script's key
  // names must match those below exactly.
  if (baseline.size() < 3) {
    std::printf("open new database (all migrations)  native %.2f ms\n", median(open_new));
    std::printf("reopen existing database            native %.2f ms\n", median(reopen));
    std::printf("single-row write units              native %.1f /s\n", write_rate);
    std::printf("python baseline unavailable\n");
  } else {
    print_row("open new database (all migrations)", median(open_new), baseline.at("open_new_ms"), false, "ms");
    print_row("reopen existing database", median(reopen), baseline.at("reopen_ms"), false, "ms");
    print_row("single-row write units", write_rate, baseline.at("write_units_per_s"), true, "/s");
  }
  std::filesystem::remove_all(work_dir);
  return 0;
}
