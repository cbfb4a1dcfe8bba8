// What a return's creation and the first page of returns read: the same work
// however many other returns the file holds, and the same answers with and
// without the indexes that make it so. Counted in SQLite's steps per
// statement (see statement_steps.hpp), not in time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/returns/returns_test_support.hpp"
#include "tests/engine/storage/row_growth.hpp"
#include "tests/engine/storage/statement_steps.hpp"

namespace kestrune::returns {
namespace {

constexpr long long kReturnSlackSteps = 20;
constexpr int kOtherReturns = 600;

class ReturnCost : public testing::ReturnStore {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<storage::testing::StepRecorder>();
    ReturnStore::SetUp();
  }
  void TearDown() override {
    ReturnStore::TearDown();
    recorder_.reset();
  }

  // Returns older than any the test makes, copies of `source` (of another
  // order), and as many more lines of `source`'s order line on it.
  void crowd(const Return& source) {
    const std::string id = source.id.to_string();
    const long long before = rows("returns");
    storage::testing::clone_rows(raw_->get(), "returns", "id = '" + id + "'", kOtherReturns,
                                 {{"created_at", storage::testing::days_before("created_at")},
                                  {"idempotency_key", "NULL"}});
    storage::testing::clone_rows(raw_->get(), "return_items", "return_id = '" + id + "'", kOtherReturns, {});
    ASSERT_EQ(rows("returns"), before + kOtherReturns);
  }

  std::vector<std::string> page_ids() {
    ReturnFilter filter;
    filter.limit = 3;
    auto page = returns_->list(filter);
    EXPECT_TRUE(page.ok()) << page.error();
    std::vector<std::string> ids;
    if (page.ok())
      for (const Return& r : page.value()) ids.push_back(r.id.to_string() + "/" + std::to_string(r.items.size()));
    return ids;
  }

  std::unique_ptr<storage::testing::StepRecorder> recorder_;
};

TEST_F(ReturnCost, AReturnSumsOnlyItsOwnLinesEarlierReturnsAndAPageReadsOnlyItsRows) {
  const orders::Order sold = shipped_order({line("SKU-A", 1000)});
  const orders::Order other = shipped_order({line("SKU-B", 1000)});
  const Return elsewhere = make_return(other, {{0, 1}});
  auto one_unit = [&] { make_return(sold, {{0, 1}}); };
  one_unit();  // every statement prepared once
  page_ids();
  for (int i = 0; i < 2; ++i) one_unit();
  const auto few_create = recorder_->during(one_unit);
  const auto few_page = recorder_->during([&] { page_ids(); });
  crowd(elsewhere);
  const auto many_create = recorder_->during(one_unit);
  const auto many_page = recorder_->during([&] { page_ids(); });
  {
    SCOPED_TRACE("returns.create");
    storage::testing::expect_no_growth(few_create, many_create, kReturnSlackSteps);
  }
  {
    SCOPED_TRACE("returns.list");
    storage::testing::expect_no_growth(few_page, many_page, kReturnSlackSteps);
  }
}

TEST_F(ReturnCost, ReturnsAnswerTheSameWithoutTheGrowthIndexes) {
  const orders::Order sold = shipped_order({line("SKU-A", 5)});
  const orders::Order other = shipped_order({line("SKU-B", 5)});
  crowd(make_return(other, {{0, 1}}));
  make_return(sold, {{0, 2}});
  auto answers = [&] {
    std::vector<std::string> out = page_ids();
    // Three units of five are left to return: four are refused, three taken.
    auto refused = returns_->create(request(sold, {{0, 4}}));
    out.push_back(refused.ok() ? "accepted" : refused.error().message());
    return out;
  };
  const std::vector<std::string> with = answers();
  storage::testing::drop_growth_indexes(raw_->get());
  EXPECT_EQ(answers(), with);
  EXPECT_NE(with.back(), "accepted");
}

}  // namespace
}  // namespace kestrune::returns
