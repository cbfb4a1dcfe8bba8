// Fixed asset rules without storage: enumeration texts, the method-tagged
// JSON form, the input checks, the lifecycle moves and asset numbers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/domains/fixed_assets/model.hpp"
#include "tests/engine/fixed_assets/fixed_assets_test_support.hpp"

namespace kestrune::fixed_assets {
namespace {

using testing::build;
using testing::dec;
using testing::new_asset;

// Checks the fixed-asset rules that need no database. Enumeration texts and depreciation methods
// go through their writer and parser, inputs go through the create and update checks, and amounts,
// status moves and asset numbers are compared with worked values. Most tests walk a table of
// cases, where a null message means that the input is accepted. changed() builds an update with a
// few fields set, and new_asset() supplies a valid creation input for a case to spoil.
template <typename F>
UpdateFixedAsset changed(F fill) {
  return build<UpdateFixedAsset>(fill);
}

TEST(FixedAssetEnums, EveryStringFormReadsBackAndCaseIsFoldedButNothingElse) {
  // The casts rely on the enumerators running from 0 to the count minus one without gaps; a value
  // outside the count would not be visited by these loops.
  for (std::size_t i = 0; i < kFixedAssetCategoryCount; ++i) {
    const auto c = static_cast<FixedAssetCategory>(i);
    EXPECT_EQ(parse_fixed_asset_category(fixed_asset_category_text(c)).value(), c);
  }
  for (std::size_t i = 0; i < kFixedAssetStatusCount; ++i) {
    const auto s = static_cast<FixedAssetStatus>(i);
    EXPECT_EQ(parse_fixed_asset_status(fixed_asset_status_text(s)).value(), s);
  }
  for (std::size_t i = 0; i < kDepreciationEntryStatusCount; ++i) {
    const auto s = static_cast<DepreciationEntryStatus>(i);
    EXPECT_EQ(parse_depreciation_entry_status(depreciation_entry_status_text(s)).value(), s);
  }
  // The round trips above would also pass with a wrong but consistent spelling, so a few texts are
  // pinned literally.
  EXPECT_EQ(fixed_asset_category_text(FixedAssetCategory::FurnitureAndFixtures), "furniture_and_fixtures");
  EXPECT_EQ(fixed_asset_category_text(FixedAssetCategory::LeaseholdImprovement), "leasehold_improvement");
  EXPECT_EQ(fixed_asset_status_text(FixedAssetStatus::WrittenOff), "written_off");
  EXPECT_EQ(parse_fixed_asset_status("In_Service").value(), FixedAssetStatus::InService);
  EXPECT_EQ(parse_fixed_asset_category("LAND").value(), FixedAssetCategory::Land);
  // Surrounding spaces are not trimmed, a space does not stand for the underscore, and a longer
  // word with a valid prefix is refused.
  for (const char* bad : {"in service", " draft", "draft ", "", "drafts"})
    EXPECT_EQ(parse_fixed_asset_status(bad).error(), "Matching variant not found") << bad;
  EXPECT_FALSE(parse_depreciation_entry_status("Posted ").ok());
}

// A null rate means that the parsed rate is not compared, not that it must be zero or absent.
struct MethodCase {
  const char* json;
  DepreciationMethodKind kind;
  const char* rate;  // declining balance only
};

TEST(DepreciationMethodJson, AcceptedForms) {
  // An object may have its keys in either order and may carry unknown ones, which are ignored. An
  // array holds the method first and then its fields by position. The rate may be a string or a
  // bare number, and exponent form is read too: "2e-1" is 0.2. A rate of 1 parses here although
  // the creation check refuses it, because parsing does not look at the range.
  const std::vector<MethodCase> cases = {
      {R"({"method":"straight_line"})", DepreciationMethodKind::StraightLine, nullptr},
      {R"({"rate":"0.25","method":"declining_balance"})", DepreciationMethodKind::DecliningBalance, "0.25"},
      {R"({"method":"straight_line","rate":"0.1"})", DepreciationMethodKind::StraightLine, nullptr},
      {R"(["declining_balance","0.3"])", DepreciationMethodKind::DecliningBalance, "0.3"},
      {R"({"method":"declining_balance","rate":0.3})", DepreciationMethodKind::DecliningBalance, "0.3"},
      {R"({"method":"declining_balance","rate":"2e-1"})", DepreciationMethodKind::DecliningBalance, "0.2"},
      {R"({"method":"declining_balance","rate":1,"x":[1]})", DepreciationMethodKind::DecliningBalance, "1"},
      {" \n{\"method\":\"units_of_production\",\"units\":5}\t", DepreciationMethodKind::UnitsOfProduction, nullptr},
      {R"(["straight_line"])", DepreciationMethodKind::StraightLine, nullptr},
  };
  for (const MethodCase& c : cases) {
    auto m = parse_depreciation_method_json(c.json);
    ASSERT_TRUE(m.ok()) << c.json << ": " << m.error();
    EXPECT_EQ(m->kind, c.kind) << c.json;
    // The straight-line case that carries a rate of "0.1" leaves this null, so nothing is claimed
    // about what happens to that rate beyond its being accepted.
    if (c.rate) {
      EXPECT_EQ(m->rate, dec(c.rate)) << c.json;
    }
  }
}

TEST(DepreciationMethodJson, RefusedFormsNameTheFault) {
  // Unknown keys are ignored in objects, but a repeated known key is an error even when both
  // values agree. Arrays are stricter about length: declining balance needs exactly one element
  // after the method, and straight line takes none. The method name is matched with its case,
  // unlike the category and status texts.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"method":"declining_balance"})", "missing field `rate`"},
      {R"({})", "missing field `method`"},
      {R"([])", "missing field `method`"},
      {R"({"method":"STRAIGHT_LINE"})",
       "unknown variant `STRAIGHT_LINE`, expected one of `straight_line`, `declining_balance`, "
       "`units_of_production`"},
      {R"("straight_line")", "internally tagged enum DepreciationMethod"},
      {R"(null)", "internally tagged enum DepreciationMethod"},
      {R"({"method":7})", "variant identifier"},
      {R"({"method":"straight_line","method":"straight_line"})", "duplicate field `method`"},
      {R"({"method":"declining_balance","rate":"0.1","rate":"0.2"})", "duplicate field `rate`"},
      {R"({"method":"declining_balance","rate":true})", "a Decimal type representing a fixed-point number"},
      {R"({"method":"declining_balance","rate":"abc"})", "a Decimal type representing a fixed-point number"},
      {R"(["declining_balance"])", "DepreciationMethod::DecliningBalance with 1 element"},
      {R"(["declining_balance","0.1","0.2"])", "DepreciationMethod::DecliningBalance with 1 element"},
      {R"(["straight_line","0.1"])", "invalid length"},
      {R"({"method":"straight_line"} x)", "trailing characters"},
  };
  for (auto [json, fault] : cases) {
    auto m = parse_depreciation_method_json(json);
    ASSERT_FALSE(m.ok()) << json;
    // The expected fault is a fragment, because the full message also ends with a position. The
    // next check asks just for the presence of that position, so the tables need no column
    // numbers.
    EXPECT_NE(m.error().find(fault), std::string::npos) << json << " gave " << m.error();
    EXPECT_NE(m.error().find(" at line "), std::string::npos) << json << " gave " << m.error();
  }
}

TEST(DepreciationMethodJson, WritesCompactWithEveryStoredRateDigitAndReadsBack) {
  EXPECT_EQ(depreciation_method_json(DepreciationMethod::straight_line()), R"({"method":"straight_line"})");
  EXPECT_EQ(depreciation_method_json(DepreciationMethod::units_of_production()),
            R"({"method":"units_of_production"})");
  // The rate is written as a string and keeps its trailing zero, so "0.20" must not shrink to
  // "0.2" in the stored form.
  const auto db = DepreciationMethod::declining_balance(dec("0.20"));
  EXPECT_EQ(depreciation_method_json(db), R"({"method":"declining_balance","rate":"0.20"})");
  auto back = parse_depreciation_method_json(depreciation_method_json(db));
  ASSERT_TRUE(back.ok());
  // Compared as text rather than as a number, so that a lost trailing zero shows up.
  EXPECT_EQ(back->rate.to_string(), "0.20");
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything;
// each one has to set fixed values.
struct CheckCase {
  const char* what;
  void (*change)(CreateFixedAsset&);
  const char* message;  // nullptr: accepted
};

TEST(NewFixedAssetCheck, FirstFailingCheckWins) {
  // Several cases break two rules at once to fix the order of the checks: a blank name is reported
  // before a zero cost, and a negative salvage value before a zero life. Reordering the checks
  // would change the message callers see. The limits are probed from both sides: a life of 1200
  // months passes and 1201 does not, and a rate of 0.999 passes while 0 and 1 do not.
  const std::vector<CheckCase> cases = {
      {"valid", [](CreateFixedAsset&) {}, nullptr},
      {"blank name and zero cost",
       [](CreateFixedAsset& a) {
         // Blank covers Unicode spaces as well as ASCII ones: here a no-break space, and in the
         // next case an ideographic space. A check for ASCII space alone would let both through.
         a.name = " \t\u00a0";
         a.acquisition_cost = dec("0");
       },
       "Invalid input: name - cannot be empty"},
      {"ideographic space only", [](CreateFixedAsset& a) { a.name = "\u3000"; },
       "Invalid input: name - cannot be empty"},
      {"negative cost", [](CreateFixedAsset& a) { a.acquisition_cost = dec("-1"); },
       "Invalid input: acquisition_cost - must be positive"},
      {"negative salvage",
       [](CreateFixedAsset& a) {
         a.acquisition_cost = dec("100");
         a.salvage_value = dec("-1");
       },
       "Invalid input: salvage_value - cannot be negative"},
      {"salvage above cost",
       [](CreateFixedAsset& a) {
         a.acquisition_cost = dec("100");
         a.salvage_value = dec("150");
       },
       "Invalid input: salvage_value - must not exceed acquisition_cost"},
      {"salvage equal to cost",
       [](CreateFixedAsset& a) {
         // Equality is allowed, and 100 against 100.00 shows that the amounts are compared by
         // value and not by their digits.
         a.acquisition_cost = dec("100");
         a.salvage_value = dec("100.00");
       },
       nullptr},
      {"zero life", [](CreateFixedAsset& a) { a.useful_life_months = 0; },
       "Invalid input: useful_life_months - must be positive"},
      {"life of 1200 months", [](CreateFixedAsset& a) { a.useful_life_months = 1200; }, nullptr},
      {"life of 1201 months", [](CreateFixedAsset& a) { a.useful_life_months = 1201; },
       "Invalid input: useful_life_months - must not exceed 1200"},
      {"life of 2^32-1 months", [](CreateFixedAsset& a) { a.useful_life_months = 4294967295u; },
       "Invalid input: useful_life_months - must not exceed 1200"},
      {"rate 1", [](CreateFixedAsset& a) { a.depreciation_method = DepreciationMethod::declining_balance(dec("1")); },
       "Invalid input: depreciation_method.rate - must be between 0 and 1 exclusive"},
      {"rate 0", [](CreateFixedAsset& a) { a.depreciation_method = DepreciationMethod::declining_balance(dec("0")); },
       "Invalid input: depreciation_method.rate - must be between 0 and 1 exclusive"},
      {"rate 0.999",
       [](CreateFixedAsset& a) { a.depreciation_method = DepreciationMethod::declining_balance(dec("0.999")); },
       nullptr},
      {"salvage negative before life 0",
       [](CreateFixedAsset& a) {
         a.salvage_value = dec("-5");
         a.useful_life_months = 0;
       },
       "Invalid input: salvage_value - cannot be negative"},
  };
  for (const CheckCase& c : cases) {
    // Each case starts from a new valid input, so a change made by one cannot cause the failure
    // expected by another.
    CreateFixedAsset input = new_asset();
    c.change(input);
    auto r = validate_new_fixed_asset(input);
    if (!c.message) {
      EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.error().message(), c.message) << c.what;
    }
  }
}

TEST(FixedAssetUpdateCheck, OnlyGivenFieldsAreCheckedAndSalvageIsNotComparedWithCost) {
  // The update check sees just the changes and not the stored asset, so it has no cost to hold the
  // salvage value against: 99999999 passes. An update with no fields at all is valid too. Name is
  // still checked before useful life, as the last case shows.
  const std::vector<std::pair<UpdateFixedAsset, const char*>> cases = {
      {UpdateFixedAsset{}, nullptr},
      {changed([](UpdateFixedAsset& u) { u.name = "   "; }), "Invalid input: name - cannot be empty if provided"},
      {changed([](UpdateFixedAsset& u) { u.salvage_value = dec("-0.01"); }),
       "Invalid input: salvage_value - cannot be negative"},
      {changed([](UpdateFixedAsset& u) { u.salvage_value = dec("99999999"); }), nullptr},
      {changed([](UpdateFixedAsset& u) { u.useful_life_months = 0u; }),
       "Invalid input: useful_life_months - must be positive"},
      {changed([](UpdateFixedAsset& u) { u.useful_life_months = 1201u; }),
       "Invalid input: useful_life_months - must not exceed 1200"},
      {changed([](UpdateFixedAsset& u) { u.name = ""; u.useful_life_months = 0u; }),
       "Invalid input: name - cannot be empty if provided"},
  };
  for (const auto& [changes, message] : cases) {
    auto r = validate_fixed_asset_update(changes);
    if (!message) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << message;
      EXPECT_EQ(r.error().message(), message);
    }
  }
}

TEST(FixedAssetAmounts, DepreciableAmountAndBookValueAreExact) {
  FixedAsset a;
  // Depreciable amount is cost less salvage, 1000.00 - 100 = 900.00. Book value is cost less
  // accumulated depreciation, 1000.00 - 250.005 = 749.995. Salvage plays no part in the second,
  // and the result keeps the longer fraction instead of being rounded to cents.
  a.acquisition_cost = dec("1000.00");
  a.salvage_value = dec("100");
  a.accumulated_depreciation = dec("250.005");
  EXPECT_EQ(a.depreciable_amount().value().to_string(), "900.00");
  EXPECT_EQ(a.book_value().value().to_string(), "749.995");
}

TEST(FixedAssetLifecycle, OnlyTheListedMovesAreAllowed) {
  using S = FixedAssetStatus;
  const S all[] = {S::Draft, S::InService, S::FullyDepreciated, S::Disposed, S::WrittenOff};
  for (S from : all) {
    for (S to : all) {
      // Five of the 25 pairs are allowed. Staying in the same status is refused, a draft cannot be
      // disposed of directly, and nothing leaves Disposed or WrittenOff. The move from InService
      // to FullyDepreciated is refused here as well, so code that makes an asset fully depreciated
      // cannot ask this function for permission.
      const bool expected = (from == S::Draft && to == S::InService) ||
                            ((from == S::InService || from == S::FullyDepreciated) &&
                             (to == S::Disposed || to == S::WrittenOff));
      EXPECT_EQ(lifecycle_move_allowed(from, to), expected)
          << fixed_asset_status_text(from) << " -> " << fixed_asset_status_text(to);
    }
  }
}

TEST(FixedAssetNumber, HasTheTimeStampAndEightFreshHexDigits) {
  // The milliseconds are part of the stamp: 07:08:09.045 becomes 070809045 after the date
  // 20240305. With "FA-", 17 digits, a dash and 8 hex digits the number is 29 characters long.
  const Instant at = *Instant::parse_rfc3339("2024-03-05T07:08:09.045Z");
  const std::string a = generate_asset_number(at);
  const std::string b = generate_asset_number(at);
  EXPECT_EQ(a.size(), kAssetNumberLength);
  EXPECT_TRUE(std::regex_match(a, std::regex("FA-20240305070809045-[0-9a-f]{8}"))) << a;
  EXPECT_NE(a, b);  // the same millisecond still gives two numbers
}

}  // namespace
}  // namespace kestrune::fixed_assets
