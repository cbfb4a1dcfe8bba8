// Growing a store for the cost tests: copies of a stored row made with plain
// SQL (as many as a test needs, older than the rows a call returns), and the
// indexes of one migration script dropped again, so that a test can check
// that a call answers the same with and without them.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/migration_list.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::storage::testing {

// A random id in the hyphenated form the engine writes and looks rows up by.
inline constexpr std::string_view kNewRowId =
    "printf('%s-%s-4%s-a%s-%s', lower(hex(randomblob(4))), lower(hex(randomblob(2))), "
    "substr(lower(hex(randomblob(2))), 2), substr(lower(hex(randomblob(2))), 2), lower(hex(randomblob(6))))";

// The stored instant of `column` moved back by n.i days (n.i counts the
// copies from 1), its fraction and offset kept as written.
inline std::string days_before(std::string_view column, int extra_days = 0) {
  const std::string c(column);
  return "strftime('%Y-%m-%dT%H:%M:%S', " + c + ", '-' || (n.i + " + std::to_string(extra_days) +
         ") || ' days') || substr(" + c + ", 20)";
}

// The same text made unique per copy (and per run of copies).
inline std::string numbered(std::string_view column) {
  const std::string c(column);
  return c + " || '-' || n.i || '-' || lower(hex(randomblob(4)))";
}

// The columns of `table` that a unique index (other than its key) holds.
inline std::set<std::string> unique_columns(sqlite3* db, std::string_view table) {
  std::set<std::string> out;
  std::vector<std::string> indexes;
  sqlite3_stmt* list = nullptr;
  const std::string pragma = "PRAGMA index_list(" + std::string(table) + ")";
  if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &list, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(list) == SQLITE_ROW) {
    const std::string origin = reinterpret_cast<const char*>(sqlite3_column_text(list, 3));
    if (sqlite3_column_int(list, 2) == 1 && origin != "pk")
      indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
  }
  sqlite3_finalize(list);
  for (const std::string& index : indexes) {
    sqlite3_stmt* info = nullptr;
    const std::string columns = "PRAGMA index_info(" + index + ")";
    if (sqlite3_prepare_v2(db, columns.c_str(), -1, &info, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(info) == SQLITE_ROW) {
      if (const unsigned char* name = sqlite3_column_text(info, 2)) out.emplace(reinterpret_cast<const char*>(name));
    }
    sqlite3_finalize(info);
  }
  return out;
}

// Inserts `count` copies of the one row of `table` that `where` selects:
// every column as stored unless `values` gives it an expression (over the
// source row's columns and n.i, the copy's number from 1). A text primary key
// gets a new random id, an integer one the next rowid, and a column of a
// unique index its text numbered per copy.
inline void clone_rows(sqlite3* db, std::string_view table, std::string_view where, int count,
                       const std::map<std::string, std::string>& values) {
  const std::set<std::string> unique = unique_columns(db, table);
  std::vector<std::string> columns;
  std::vector<std::string> selected;
  sqlite3_stmt* info = nullptr;
  const std::string pragma = "PRAGMA table_info(" + std::string(table) + ")";
  ASSERT_EQ(sqlite3_prepare_v2(db, pragma.c_str(), -1, &info, nullptr), SQLITE_OK);
  while (sqlite3_step(info) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
    const bool key = sqlite3_column_int(info, 5) == 1;
    auto given = values.find(name);
    if (given != values.end()) {
      columns.push_back(name);
      selected.push_back(given->second);
    } else if (key && type == "INTEGER") {
      continue;
    } else if (key) {
      columns.push_back(name);
      selected.emplace_back(kNewRowId);
    } else if (unique.contains(name)) {
      columns.push_back(name);
      selected.push_back(numbered(name));
    } else {
      columns.push_back(name);
      selected.push_back(name);
    }
  }
  sqlite3_finalize(info);
  ASSERT_FALSE(columns.empty()) << table;
  auto joined = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
  };
  const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(count) + ") INSERT INTO " + std::string(table) + " (" + joined(columns) +
                          ") SELECT " + joined(selected) + " FROM " + std::string(table) + ", n WHERE " +
                          std::string(where);
  const long long before = sqlite3_total_changes64(db);
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << "\n" << sql;
  // Triggers may write more rows; the copies themselves are at least `count`.
  ASSERT_GE(sqlite3_total_changes64(db) - before, count) << sql;
}

// The names of the indexes that the compiled-in script `script` creates and
// no later script drops (one made again in another form under another name
// is not in the file).
inline std::vector<std::string> script_indexes(std::string_view script) {
  static const std::regex kCreate(R"(CREATE INDEX IF NOT EXISTS (\w+))");
  static const std::regex kDrop(R"(DROP INDEX IF EXISTS (\w+))");
  std::vector<std::string> out;
  std::set<std::string> dropped_later;
  bool seen = false;
  for (const Migration& m : migrations()) {
    const std::string text(m.sql);
    if (seen) {
      for (auto it = std::sregex_iterator(text.begin(), text.end(), kDrop); it != std::sregex_iterator(); ++it)
        dropped_later.insert((*it)[1].str());
    }
    if (m.name != script) continue;
    seen = true;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCreate); it != std::sregex_iterator(); ++it) {
      out.push_back((*it)[1].str());
    }
  }
  std::erase_if(out, [&](const std::string& name) { return dropped_later.count(name) > 0; });
  return out;
}

// The indexes of the script that keeps lists, reports and write-unit reads
// from growing with the rows they do not return.
inline constexpr std::string_view kGrowthIndexScript = "080_growth_indexes";

// The script that serves the first pages of a status, the agings and days
// sales outstanding, the overdue bills and a period's inventory movement.
inline constexpr std::string_view kFirstPageIndexScript = "082_growth_first_pages";

// The script that serves the first pages of two equality filters and the
// units sold of a returned SKU.
inline constexpr std::string_view kTwoFilterIndexScript = "083_two_filter_pages";

// Drops the indexes of `script` from the file; statements cached by open
// connections are prepared again on their next run.
inline void drop_script_indexes(sqlite3* db, std::string_view script) {
  const std::vector<std::string> names = script_indexes(script);
  ASSERT_FALSE(names.empty()) << script;
  for (const std::string& name : names) {
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX " + name).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << name;
  }
}

inline void drop_growth_indexes(sqlite3* db) { drop_script_indexes(db, kGrowthIndexScript); }

// What a test compares of a call's answer: ids, or the fields it reports.
using Answer = std::vector<std::string>;

// Checks that `call` does the same work after `grow` adds rows it does not
// return (older ones, or another customer's) as before, and that its answer
// stays the same. The call runs once first, so that every statement of it
// is prepared before it is counted.
template <typename Call, typename Grow>
void expect_flat(StepRecorder& recorder, Call call, Grow grow, long long slack) {
  const Answer first = call();
  EXPECT_FALSE(first.empty()) << "the call answers nothing to compare";
  const StepsBySql few = recorder.during([&] { call(); });
  grow();
  const StepsBySql many = recorder.during([&] { call(); });
  expect_no_growth(few, many, slack);
  EXPECT_EQ(call(), first) << "rows the call does not return changed its answer";
}

// Checks that each call answers the same once the indexes of `script` are
// gone (and answers something to compare).
template <typename Calls>
void expect_same_without_script_indexes(sqlite3* db, std::string_view script, const Calls& calls) {
  std::vector<Answer> with;
  for (const auto& call : calls) {
    with.push_back(call());
    EXPECT_FALSE(with.back().empty()) << "call " << with.size() - 1 << " answers nothing to compare";
  }
  drop_script_indexes(db, script);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), with[i]) << "call " << i;
}

// Checks that each call answers the same once the growth indexes are gone.
template <typename Calls>
void expect_same_without_growth_indexes(sqlite3* db, const Calls& calls) {
  std::vector<Answer> with;
  for (const auto& call : calls) with.push_back(call());
  drop_growth_indexes(db);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), with[i]) << "call " << i;
}

}  // namespace kestrune::storage::testing
