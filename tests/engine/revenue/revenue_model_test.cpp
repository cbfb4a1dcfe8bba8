// Revenue recognition records: status texts, the contract status machine,
// the recognition method's JSON form and the checks of a new contract.
#include <gtest/gtest.h>

#include <string>

#include "engine/domains/revenue/model.hpp"
#include "tests/engine/revenue/revenue_test_support.hpp"

namespace kestrune::revenue {
namespace {

using testing::contract;
using testing::day;
using testing::dec;
using testing::obligation;
using S = RevenueContractStatus;

// Pins the rules of revenue records that need no database: reading and writing status texts, the
// allowed status moves, the JSON form of a recognition method, the checks of a new contract and
// the shape of its number. The tests call free functions directly and compare exact texts where
// callers or stored rows depend on them. The check of a new contract stops at its first issue, so
// inputs with several faults show the order of the rules.
TEST(RevenueStatusText, ReadsIgnoringAsciiCaseOnly) {
  EXPECT_EQ(parse_revenue_contract_status("Completed").value(), S::Completed);
  EXPECT_EQ(parse_revenue_contract_status("ACTIVE").value(), S::Active);
  // The whole word must match: a shortened form is refused, and so is the leading blank below,
  // since nothing is trimmed.
  EXPECT_EQ(parse_revenue_contract_status("complete").error(), "Matching variant not found");
  EXPECT_EQ(parse_revenue_contract_status(" active").error(), "Matching variant not found");
  EXPECT_EQ(parse_revenue_entry_status("Recognized").value(), RevenueEntryStatus::Recognized);
  EXPECT_FALSE(parse_revenue_entry_status("recognised").ok());
  // Each written status must read back as itself, which ties the two directions together.
  for (S s : {S::Draft, S::Active, S::Completed, S::Cancelled})
    EXPECT_EQ(parse_revenue_contract_status(revenue_contract_status_text(s)).value(), s);
  EXPECT_EQ(revenue_entry_status_text(RevenueEntryStatus::Deferred), "deferred");
}

TEST(RevenueStatusMachine, AllowsOnlyTheListedMoves) {
  // The order of this array gives the rows and columns of the table below. Staying in the same
  // status is allowed throughout, a draft cannot jump to completed, and completed and cancelled
  // lead nowhere else.
  const S all[] = {S::Draft, S::Active, S::Completed, S::Cancelled};
  // Rows: current; columns: requested, in the order of `all`.
  const bool allowed[4][4] = {{true, true, false, true},
                              {false, true, true, true},
                              {false, false, true, false},
                              {false, false, false, true}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(can_transition_to(all[i], all[j]), allowed[i][j]) << i << " -> " << j;
}

TEST(RecognitionMethodJson, WritesTheCompactTaggedForm) {
  // Compared character by character, without blanks. The two methods without dates write only
  // their tag.
  EXPECT_EQ(write_recognition_method_json(RecognitionMethod::point_in_time()), R"({"method":"point_in_time"})");
  EXPECT_EQ(write_recognition_method_json(RecognitionMethod::milestone()), R"({"method":"milestone"})");
  EXPECT_EQ(write_recognition_method_json(RecognitionMethod::ratable_over_time(day("2025-01-15"), day("2025-12-31"))),
            R"({"method":"ratable_over_time","start":"2025-01-15","end":"2025-12-31"})");
}

TEST(RecognitionMethodJson, ReadsMembersInAnyOrderAndIgnoresUnusedOnes) {
  // The end comes before the method that gives it meaning, and blanks and a line break stand
  // between the parts, so reading may not depend on order or layout.
  auto ratable = read_recognition_method_json(R"( { "end" : "2025-06-30", "method":"ratable_over_time",
      "start":"2025-01-01" } )");
  ASSERT_TRUE(ratable.ok()) << ratable.error();
  EXPECT_EQ(ratable.value(), RecognitionMethod::ratable_over_time(day("2025-01-01"), day("2025-06-30")));
  // Writing restores the fixed order of method, start and end, whatever order was read.
  EXPECT_EQ(write_recognition_method_json(ratable.value()),
            R"({"method":"ratable_over_time","start":"2025-01-01","end":"2025-06-30"})");
  // A milestone has no dates, so the start is dropped; equality with a plain milestone shows that
  // nothing of it is kept.
  auto milestone = read_recognition_method_json(R"({"method":"milestone","start":"2025-01-01"})");
  ASSERT_TRUE(milestone.ok()) << milestone.error();
  EXPECT_EQ(milestone.value(), RecognitionMethod::milestone());
}

TEST(RecognitionMethodJson, RefusesMissingOrUnknownParts) {
  struct Case {
    const char* text;
    const char* error_start;
  };
  // Each text breaks one rule. A repeated method is refused even though both values are known,
  // 2025-02-30 has the right form but is no calendar date, and text after the closing brace counts
  // as an error.
  const Case cases[] = {
      {R"({"method":"ratable_over_time","start":"2025-01-01"})", "missing field `end`"},
      {R"({"method":"ratable_over_time","end":"2025-01-01"})", "missing field `start`"},
      {R"({"method":"monthly"})", "unknown variant `monthly`"},
      {R"({"start":"2025-01-01"})", "missing field `method`"},
      {R"({"method":"point_in_time","method":"milestone"})", "duplicate field `method`"},
      {R"({"method":"ratable_over_time","start":"2025-02-30","end":"2025-03-01"})", "input is out of range"},
      {R"({"method":"ratable_over_time","start":20250101,"end":"2025-03-01"})", "invalid type"},
      {R"("point_in_time")", "invalid type"},
      {R"({"method":"milestone"} x)", "trailing"},
  };
  for (const Case& c : cases) {
    auto read = read_recognition_method_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
    // message may vary as long as it gives a position in the text.
    EXPECT_EQ(read.error().rfind(c.error_start, 0), 0u) << c.text << ": " << read.error();
    EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
  }
}

TEST(NewRevenueContractCheck, ReportsTheFirstIssueInOrder) {
  // Turns success into "<ok>", so accepted and refused inputs can be compared the same way.
  auto message = [](const CreateRevenueContract& c) {
    auto checked = validate_new_revenue_contract(c);
    return checked.ok() ? std::string("<ok>") : checked.error().message();
  };
  // 60 and 40 equal 100.00, so the number of decimals does not matter. The next case, 99.99, is
  // one hundredth short and is refused.
  EXPECT_EQ(message(contract("100.00", {obligation("60"), obligation("40")})), "<ok>");
  EXPECT_EQ(message(contract("100.00", {obligation("60"), obligation("39.99")})),
            "Invalid input: obligations - allocated amounts must sum exactly to transaction_price");
  auto nil_and_zero = contract("0", {obligation("1")});
  // The customer is nil, the price is zero and the sum does not match; the customer is reported
  // because it is checked first.
  nil_and_zero.customer_id = Uuid();
  EXPECT_EQ(message(nil_and_zero), "Invalid input: customer_id - cannot be nil");
  // The allocation matches the price, so the sum is no obstacle, and the price is refused before
  // the obligation's own sign is looked at.
  EXPECT_EQ(message(contract("-5", {obligation("-5")})), "Invalid input: transaction_price - must be positive");
  EXPECT_EQ(message(contract("10", {})), "Invalid input: obligations - cannot be empty");
  // Blanks and tabs alone count as empty, while blanks around real text are accepted.
  EXPECT_EQ(message(contract("10", {obligation("10", RecognitionMethod::point_in_time(), " \t ")})),
            "Invalid input: description - cannot be empty");
  EXPECT_EQ(message(contract("10", {obligation("10", RecognitionMethod::point_in_time(), "  Setup  ")})), "<ok>");
  // A zero allocation beside a full one still sums to the price.
  EXPECT_EQ(message(contract("10", {obligation("10"), obligation("0")})),
            "Invalid input: allocated_amount - must be positive");
  const auto backwards = RecognitionMethod::ratable_over_time(day("2025-03-01"), day("2025-02-28"));
  EXPECT_EQ(message(contract("10", {obligation("10", backwards)})),
            "Invalid input: recognition_method - start must not be after end");
  // Start and end may be the same day; only a start after the end is refused.
  const auto one_day = RecognitionMethod::ratable_over_time(day("2025-03-01"), day("2025-03-01"));
  EXPECT_EQ(message(contract("10", {obligation("10", one_day)})), "<ok>");
  // Only the first obligation with an issue is reported.
  EXPECT_EQ(message(contract("10", {obligation("-1", RecognitionMethod::point_in_time(), ""), obligation("11", backwards)})),
            "Invalid input: description - cannot be empty");
}

TEST(NewRevenueContractCheck, AnOverflowingAllocationSumIsAnErrorNotACrash) {
  // One amount of this size is still accepted, but two of them exceed what the decimal type can
  // hold. The addition itself must fail cleanly before any comparison with the price.
  const char* big = "79228162514264337593543950335";
  auto checked = validate_new_revenue_contract(contract(big, {obligation(big), obligation(big)}));
  ASSERT_FALSE(checked.ok());
  EXPECT_NE(checked.error().message().find("overflow"), std::string::npos) << checked.error().message();
}

TEST(ContractNumber, HasTheGeneratedShape) {
  // 05:06:07.089 on 2025-03-04 becomes 20250304050607089, with the milliseconds filled up to three
  // digits.
  const Instant now = Instant::parse_rfc3339("2025-03-04T05:06:07.089+00:00").value();
  const std::string a = generate_contract_number(now);
  const std::string b = generate_contract_number(now);
  EXPECT_EQ(a.substr(0, 21), "RC-20250304050607089-");
  EXPECT_EQ(a.size(), 29u);
  // The search starts behind the second hyphen; finding nothing means that the last eight
  // characters are all lower-case hexadecimal digits.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 21), std::string::npos);
  // Both numbers use the same instant, so the difference has to come from the part after the time.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kestrune::revenue
