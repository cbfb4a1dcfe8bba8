// The opening's chain of checks: the table runs in its order, the first
// refusal winning, and the docs list its stages by name in that order, as
// they list the stages of the way in around it (way_in.hpp).
#include "engine/storage/opening/opening_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/opening/way_in.hpp"
#include "tests/engine/project_folder.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

constexpr const char* kThreadsDoc = "docs/threads_and_processes.md";
// The sentence that opens the docs' list of the stages.
constexpr const char* kOrderListOpening = "The checks of an opening run in this order";

// The backquoted names of the list items ("- `name`: ...") that follow the
// line holding `opening`, up to the blank line that ends the list.
std::vector<std::string> listed_stage_names(const std::string& page, const std::string& opening) {
  std::vector<std::string> names;
  std::istringstream lines(page);
  std::string line;
  bool found = false;
  bool in_list = false;
  while (std::getline(lines, line)) {
    if (!found) {
      found = line.find(opening) != std::string::npos;
      continue;
    }
    if (line.rfind("- ", 0) == 0) {
      in_list = true;
      const std::size_t open = line.find('`');
      const std::size_t close = open == std::string::npos ? open : line.find('`', open + 1);
      names.push_back(close == std::string::npos ? "<no backquoted name in: " + line + ">"
                                                 : line.substr(open + 1, close - open - 1));
    } else if (in_list && line.empty()) {
      break;
    }
  }
  return names;
}

TEST(OpeningChecksTest, TheDocsListTheStagesByTheirNamesInTheTablesOrder) {
  const std::string page = kestrune::testing::read_project_file(kThreadsDoc);
  ASSERT_NE(page.find(kOrderListOpening), std::string::npos)
      << kThreadsDoc << " has no list opening with \"" << kOrderListOpening << "\"";
  const std::vector<std::string> listed = listed_stage_names(page, kOrderListOpening);
  std::vector<std::string> table;
  for (std::string_view name : opening_check_names()) table.emplace_back(name);
  std::ostringstream both;
  both << "The order to follow is the table's: kOpeningChecks in engine/storage/opening/opening_checks.cpp. "
       << "List its stages by name, in that order, under \"" << kOrderListOpening << "\" in " << kThreadsDoc
       << ".\n";
  both << "docs:";
  for (const std::string& name : listed) both << " [" << name << "]";
  both << "\ntable:";
  for (const std::string& name : table) both << " [" << name << "]";
  EXPECT_EQ(listed, table) << both.str();
}

// The docs' list that follows `opening` against a table's names, both
// shown where they differ.
void expect_listed_in_order(const std::string& opening, std::span<const std::string_view> names) {
  const std::string page = kestrune::testing::read_project_file(kThreadsDoc);
  ASSERT_NE(page.find(opening), std::string::npos) << kThreadsDoc << " has no list opening with \"" << opening << "\"";
  const std::vector<std::string> listed = listed_stage_names(page, opening);
  const std::vector<std::string> table(names.begin(), names.end());
  std::ostringstream both;
  both << kThreadsDoc << ", the list after \"" << opening << "\":";
  for (const std::string& name : listed) both << " [" << name << "]";
  both << "\ntable:";
  for (const std::string& name : table) both << " [" << name << "]";
  EXPECT_EQ(listed, table) << both.str();
  const std::set<std::string> distinct(table.begin(), table.end());
  EXPECT_EQ(distinct.size(), table.size()) << "two stages of one name: " << both.str();
}

TEST(OpeningChecksTest, TheDocsListTheStagesOfTheWayInByTheirNamesInTheTablesOrder) {
  expect_listed_in_order("the path as given is judged in this order", path_check_names());
  expect_listed_in_order("The walk of the path is then judged in this order", way_check_names());
}

TEST(OpeningChecksTest, EveryStageHasANameOfItsOwnAndACheck) {
  std::set<std::string_view> seen;
  ASSERT_EQ(opening_checks().size(), opening_check_names().size());
  for (std::size_t i = 0; i < opening_checks().size(); ++i) {
    const OpeningCheck& check = opening_checks()[i];
    EXPECT_FALSE(check.name.empty()) << "stage " << i;
    EXPECT_NE(check.run, nullptr) << check.name;
    EXPECT_EQ(check.name, opening_check_names()[i]);
    EXPECT_TRUE(seen.insert(check.name).second) << "two stages named " << check.name;
  }
}

// The header of the docs' table of refusal texts, whose last column names
// the stages that give each text.
constexpr const char* kRefusalTableHeader = "| what follows | when | stage |";
// The stage that gives no text of its own: it runs the chain, whose stages
// have their rows.
constexpr std::string_view kGivesTheChainsTexts = "chain of checks";

// The backquoted names in the last cell of each row of the table, one set
// a row, with the row's start where the cell names none.
std::vector<std::pair<std::string, std::set<std::string>>> table_stage_cells(const std::string& page) {
  std::vector<std::pair<std::string, std::set<std::string>>> rows;
  std::istringstream lines(page);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (!in_table) {
      in_table = line == kRefusalTableHeader;
      if (in_table) std::getline(lines, line);  // the row of dashes
      continue;
    }
    if (line.rfind("|", 0) != 0) break;
    std::set<std::string> names;
    const std::size_t end = line.rfind(" |");
    const std::size_t start = end == std::string::npos || end == 0 ? end : line.rfind(" | ", end - 1);
    if (start != std::string::npos) {
      const std::string cell = line.substr(start + 3, end - start - 3);
      for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        names.insert(cell.substr(open + 1, close - open - 1));
        open = close;
      }
    }
    rows.emplace_back(line.substr(0, 80), std::move(names));
  }
  return rows;
}

// Every stage of the opening's tables that refuses (the path as given, the
// walk, the chain) is named by a row of the docs' table, and every stage a
// row names is one of theirs: a stage added with no row fails here, and
// its row then fails the docs test (tests/python/commerce/
// test_refusal_texts_in_docs.py) until a layout there makes its text or
// the row names the engine test that does.
TEST(OpeningChecksTest, TheDocsRefusalTableHasARowForEveryStageThatRefuses) {
  const std::string page = kestrune::testing::read_project_file(kThreadsDoc);
  ASSERT_NE(page.find(kRefusalTableHeader), std::string::npos)
      << kThreadsDoc << " has no table with the header \"" << kRefusalTableHeader << "\"";
  const auto rows = table_stage_cells(page);
  ASSERT_FALSE(rows.empty());
  std::set<std::string> named;
  for (const auto& [row, names] : rows) {
    EXPECT_FALSE(names.empty()) << "a row of the table in " << kThreadsDoc
                                << " names no stage in its last column: " << row;
    named.insert(names.begin(), names.end());
  }
  const struct {
    const char* table;
    std::span<const std::string_view> names;
  } tables[] = {
      {"kPathChecks in engine/storage/opening/way_in.cpp", path_check_names()},
      {"kWayChecks in engine/storage/opening/way_in.cpp", way_check_names()},
      {"kOpeningChecks in engine/storage/opening/opening_checks.cpp", opening_check_names()},
  };
  std::set<std::string> stages;
  for (const auto& table : tables) {
    for (std::string_view stage : table.names) {
      stages.emplace(stage);
      if (stage == kGivesTheChainsTexts) {
        EXPECT_EQ(named.count(std::string(stage)), 0u)
            << "`" << stage << "` gives the chain's texts, each under its own stage's name";
        continue;
      }
      EXPECT_EQ(named.count(std::string(stage)), 1u)
          << "the stage `" << stage << "` (" << table.table << ") refuses openings, and no row of the table under \""
          << kRefusalTableHeader << "\" in " << kThreadsDoc << " names it in its last column: give each text it "
          << "refuses with a row naming it, and make the text in produced_texts of "
          << "tests/python/commerce/test_refusal_texts_in_docs.py (or name the engine test that makes it)";
    }
  }
  EXPECT_EQ(stages.count(std::string(kGivesTheChainsTexts)), 1u)
      << "no stage named `" << kGivesTheChainsTexts << "` any more: this test's exemption names a stage that went";
  for (const std::string& name : named)
    EXPECT_EQ(stages.count(name), 1u) << "a row of the table in " << kThreadsDoc << " names `" << name
                                      << "`, which is a stage of no table of the opening's";
}

// The text of the named stage on `path`, none where it lets the opening on.
std::optional<std::string> stage_text(std::string_view name, const std::string& path) {
  const OpeningCheckInput input{path, path};
  for (const OpeningCheck& check : opening_checks())
    if (check.name == name) return check.run(input);
  ADD_FAILURE() << "no stage named " << name;
  return std::nullopt;
}

TEST(OpeningChecksTest, TheFirstStageThatRefusesGivesTheTextAndALaterOneIsReachedOnceTheEarlierLetItOn) {
  testing::TempDir dir;
  const std::string folder = dir.file("open");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string shop = folder + "/shop.db";
  std::ofstream(shop + "-wal") << "log of a file that went";

  // A folder every user may write, with a log and no main file: both the
  // folder rule and the missing main file's stage refuse; the folder rule
  // comes first.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::optional<std::string> folder_text = stage_text("folder rule", shop);
  const std::optional<std::string> missing_text = stage_text("missing main file", shop);
  ASSERT_TRUE(folder_text && missing_text);
  ASSERT_NE(*folder_text, *missing_text);
  EXPECT_EQ(unsafe_opening_text(shop, shop), folder_text);

  // The folder made this user's alone: the missing main file is said.
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(stage_text("folder rule", shop), std::nullopt);
  EXPECT_EQ(unsafe_opening_text(shop, shop), stage_text("missing main file", shop));
}

}  // namespace
}  // namespace kestrune::storage
