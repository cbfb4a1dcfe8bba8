// The work SQLite does for each statement a call runs, counted in virtual
// machine steps (sqlite3_stmt_status SQLITE_STMTSTATUS_VM_STEP) rather than
// in time: a statement that walks an index range takes steps in proportion
// to the entries it visits, so comparing a call's steps beside few and many
// rows says whether its cost grows with them, on any machine and under any
// load.
//
// While a StepRecorder lives, every connection opened in the process is
// traced (an automatic extension installs the profile callback), so open
// the database after making it. Only one recorder lives at a time.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrune::storage::testing {

// Steps by statement text, summed over its runs.
using StepsBySql = std::map<std::string, long long>;

class StepRecorder {
 public:
  StepRecorder() {
    std::lock_guard lock(mutex());
    current() = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
  }
  ~StepRecorder() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&attach));
    std::lock_guard lock(mutex());
    current() = nullptr;  // connections still open keep a callback that now does nothing
  }
  StepRecorder(const StepRecorder&) = delete;
  StepRecorder& operator=(const StepRecorder&) = delete;

  // The steps of every statement that `body` runs, on any connection.
  template <typename Body>
  StepsBySql during(Body&& body) {
    {
      std::lock_guard lock(mutex());
      seen_.clear();
      runs_ = 0;
      active_ = true;
    }
    body();
    std::lock_guard lock(mutex());
    active_ = false;
    return seen_;
  }
  // The statements the last `during` ran, a statement run twice counted twice.
  long long runs() const {
    std::lock_guard lock(mutex());
    return runs_;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static StepRecorder*& current() {
    static StepRecorder* r = nullptr;
    return r;
  }
  static int attach(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &on_profile, nullptr);
    return SQLITE_OK;
  }
  // Called once per run, when the statement finishes or is reset; reading
  // with reset leaves the next run's count alone, cached statements included.
  static int on_profile(unsigned, void*, void* statement, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const long long steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    const char* sql = sqlite3_sql(stmt);
    std::lock_guard lock(mutex());
    StepRecorder* r = current();
    if (r != nullptr && r->active_ && sql != nullptr) {
      r->seen_[sql] += steps;
      ++r->runs_;
    }
    return 0;
  }

  StepsBySql seen_;
  long long runs_ = 0;
  bool active_ = false;
};

// FTS5 keeps its shadow tables with statements of its own (their tables are
// named schema-first, "'main'.'order_fts_data'"); it merges index segments
// now and then, on a schedule of its own whatever the rows around, so those
// are left out of the comparison.
inline bool is_full_text_upkeep(std::string_view sql) { return sql.find("'main'.'") != std::string_view::npos; }

// Fails the running test for each statement of `many` that took more than
// `slack` steps over what it took in `few`, naming it with both counts.
inline void expect_no_growth(const StepsBySql& few, const StepsBySql& many, long long slack) {
  ASSERT_FALSE(many.empty()) << "nothing was recorded";
  for (const auto& [sql, steps] : many) {
    if (is_full_text_upkeep(sql)) continue;
    const auto before = few.find(sql);
    const long long base = before == few.end() ? 0 : before->second;
    EXPECT_LE(steps, base + slack) << sql << "\n  took " << steps << " steps, " << base << " beside fewer rows";
  }
}

}  // namespace kestrune::storage::testing
