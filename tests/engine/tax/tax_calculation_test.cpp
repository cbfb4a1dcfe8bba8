// The tax calculation over a table of cases (addresses, categories,
// thresholds, fixed amounts, compound rates, exemptions, shipping and the
// rounding modes), the worked Quebec example on the seeded rates, and the
// stored record of a calculation.
#include <functional>

#include "tests/engine/tax/tax_test_support.hpp"

namespace kestrune::tax::testing {
namespace {

using TaxCalculation = TaxDatabase;

// A rate of the test country "XT" (state "" ) or of its state "XT-S1" ("S1").
struct RateSpec {
  std::string state;  // "" for the country's jurisdiction
  // Kept as decimal text because its scale shows in the results: 10 taxed at "0.10" gives "1.00",
  // not "1" or "1.0".
  std::string rate;
  ProductTaxCategory category = ProductTaxCategory::Standard;
  // A compound rate is charged on the base plus the tax already added. With 0.10, 0.05 and 0.02 on
  // 100 the steps are 10.00, then 110.00 * 0.05 = 5.5000, then 115.5000 * 0.02 = 2.310000,
  // together 17.810000.
  bool compound = false;
  // Lower values go first, and with compound rates the order changes the sum. On 100, a state rate
  // of 0.05 at priority 0 and a compound country rate of 0.10 at priority 1 give 5.00 + 105.00 *
  // 0.10 = 15.5000; with the country first it would be 10.00 + 5.00 = 15.00.
  int priority = 0;
  // An amount equal to the minimum is taxed: with "100" the line of 100 pays 10.00 and the line of
  // 99.99 pays nothing. The maximum cuts the base, so 80 under a maximum of "50" pays 0.10 on 50,
  // which is 5.00. The fixed amount is not multiplied by the quantity.
  std::string threshold_min, threshold_max, fixed_amount;  // "" for none
  // The default lies before the transaction date 2030-06-01 set in prepare, so a rate applies
  // unless its case moves the start past that date, as 2031-01-01 does.
  std::string effective_from = "2020-01-01";
};

// The amount of a line is quantity times unit price less the discount, but not below zero: 2 *
// 5.00 - 12.00 would be -2.00 and counts as 0, in the subtotal as well as in the tax base.
struct LineSpec {
  std::string quantity, unit_price, discount;
  ProductTaxCategory category = ProductTaxCategory::Standard;
};

// A customer exemption: its categories and whether it has expired.
struct ExemptionSpec {
  // An empty list covers all categories, so in the case that uses it both the standard and the
  // luxury line come out exempt.
  std::vector<ProductTaxCategory> categories;
  bool expired = false;
};

// The cases use designated initializers, which C++ accepts only in declaration order. A new or
// moved field has to fit the order in which cases() names them. Fields a case leaves out keep the
// defaults given here.
struct Case {
  std::string name;
  std::vector<RateSpec> rates;
  std::vector<LineSpec> lines;
  // Without a value the request carries no shipping amount. A given charge counts in the total
  // even when it is not taxed: 10 + 10 shipping + 1.00 tax = 21.00. A charge of -5 adds no tax but
  // still gives 10 - 5 + 1.00 = 6.00.
  std::optional<std::string> shipping;
  // "S1" reaches both test jurisdictions. A state that has none, such as "S9", leaves just the
  // country's rates: 10 at 0.10 pays 1.00 and the 0.05 of "S1" is not added.
  std::optional<std::string> state = "S1";
  std::string country = "XT";
  std::vector<ExemptionSpec> exemptions;
  bool tax_shipping = true;
  std::string rounding_mode = "half_up";
  int decimal_places = 2;
  // Expected texts.
  std::string subtotal, total_tax, shipping_tax, total;
  // One text per line, in request order. Line taxes are expected unrounded and with their full
  // scale, such as "17.810000", while total_tax is the rounded "17.81".
  std::vector<std::string> line_taxes;
  // Has to be as long as line_taxes: the test checks the length of that vector alone and then
  // indexes both, and operator[] has no bounds check.
  std::vector<bool> line_exempt;
  // True as soon as the customer has an exemption in force, even if it matches no line. It stays
  // false when a line is exempt just by its category.
  bool exemptions_applied = false;
};

using Cat = ProductTaxCategory;

// In the taxed shipping case the rates run separately over the line and the charge. The line pays
// 1.00 + 11.00 * 0.10 = 2.1000, shipping pays 0.50 + 5.50 * 0.10 = 1.05, so the tax is 3.15 and
// the total 10 + 5 + 3.15 = 18.15. Both rates have priority 0, and then the country goes before
// the state, which makes the state's compound rate see the country's tax.
std::vector<Case> cases() {
  return {
      {.name = "no lines",
       .rates = {{.state = "", .rate = "0.1"}},
       .subtotal = "0", .total_tax = "0", .shipping_tax = "0", .total = "0"},
      {.name = "discount above the amount taxes nothing",
       .rates = {{.state = "", .rate = "0.1"}},
       .lines = {{"2", "5.00", "12.00"}},
       .subtotal = "0", .total_tax = "0", .shipping_tax = "0", .total = "0",
       .line_taxes = {"0"}, .line_exempt = {false}},
      {.name = "threshold_min taxes the minimum and skips below it",
       .rates = {{.state = "", .rate = "0.10", .threshold_min = "100"}},
       .lines = {{"1", "100", "0"}, {"1", "99.99", "0"}},
       .subtotal = "199.99", .total_tax = "10.00", .shipping_tax = "0", .total = "209.99",
       .line_taxes = {"10.00", "0"}, .line_exempt = {false, false}},
      {.name = "threshold_max caps the base",
       .rates = {{.state = "", .rate = "0.10", .threshold_max = "50"}},
       .lines = {{"1", "80", "0"}},
       .subtotal = "80", .total_tax = "5.00", .shipping_tax = "0", .total = "85.00",
       .line_taxes = {"5.00"}, .line_exempt = {false}},
      {.name = "a fixed amount once per line whatever the quantity",
       .rates = {{.state = "", .rate = "0", .fixed_amount = "1.50"}},
       .lines = {{"3", "2.00", "0"}, {"1", "4.00", "0"}},
       .subtotal = "10.00", .total_tax = "3.00", .shipping_tax = "0", .total = "13.00",
       .line_taxes = {"1.50", "1.50"}, .line_exempt = {false, false}},
      {.name = "compound rates tax the tax before them",
       .rates = {{.state = "", .rate = "0.10"},
                 {.state = "S1", .rate = "0.05", .compound = true, .priority = 1},
                 {.state = "S1", .rate = "0.02", .compound = true, .priority = 2}},
       .lines = {{"1", "100", "0"}},
       .subtotal = "100", .total_tax = "17.81", .shipping_tax = "0", .total = "117.81",
       .line_taxes = {"17.810000"}, .line_exempt = {false}},
      {.name = "state rate of lower priority goes first, compound country rate after",
       .rates = {{.state = "", .rate = "0.10", .compound = true, .priority = 1},
                 {.state = "S1", .rate = "0.05"}},
       .lines = {{"1", "100", "0"}},
       .subtotal = "100", .total_tax = "15.50", .shipping_tax = "0", .total = "115.50",
       .line_taxes = {"15.5000"}, .line_exempt = {false}},
      {.name = "an unknown state falls back to the country",
       .rates = {{.state = "", .rate = "0.10"}, {.state = "S1", .rate = "0.05"}},
       .lines = {{"1", "10", "0"}},
       .state = "S9",
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "11.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}},
      {.name = "an address with no jurisdiction gets no tax",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}},
       .country = "QQ",
       .subtotal = "10", .total_tax = "0", .shipping_tax = "0", .total = "10",
       .line_taxes = {"0"}, .line_exempt = {false}},
      {.name = "categories choose their own rates",
       .rates = {{.state = "", .rate = "0.20"},
                 {.state = "", .rate = "0.05", .category = Cat::Food}},
       .lines = {{"1", "10", "0", Cat::Food}, {"1", "10", "0", Cat::Clothing}, {"1", "10", "0"}},
       .subtotal = "30", .total_tax = "2.50", .shipping_tax = "0", .total = "32.50",
       .line_taxes = {"0.50", "0", "2.00"}, .line_exempt = {false, false, false}},
      {.name = "a rate not yet in effect on the transaction date is left out",
       .rates = {{.state = "", .rate = "0.10"}, {.state = "", .rate = "0.50", .effective_from = "2031-01-01"}},
       .lines = {{"1", "10", "0"}},
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "11.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}},
      {.name = "the exempt category is exempt without a customer",
       .rates = {{.state = "", .rate = "0.10", .category = Cat::Exempt}},
       .lines = {{"1", "10", "0", Cat::Exempt}},
       .subtotal = "10", .total_tax = "0", .shipping_tax = "0", .total = "10",
       .line_taxes = {"0"}, .line_exempt = {true}},
      {.name = "an exemption for food exempts only food",
       .rates = {{.state = "", .rate = "0.10", .category = Cat::Food},
                 {.state = "", .rate = "0.10", .category = Cat::Clothing}},
       .lines = {{"1", "10", "0", Cat::Food}, {"1", "20", "0", Cat::Clothing}},
       .exemptions = {{{Cat::Food}}},
       .subtotal = "30", .total_tax = "2.00", .shipping_tax = "0", .total = "32.00",
       .line_taxes = {"0", "2.00"}, .line_exempt = {true, false}, .exemptions_applied = true},
      {.name = "an exemption applies even when no line is of its category",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}},
       .exemptions = {{{Cat::Food}}},
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "11.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}, .exemptions_applied = true},
      {.name = "an exemption without categories exempts every line",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}, {"1", "5", "0", Cat::Luxury}},
       .exemptions = {{{}}},
       .subtotal = "15", .total_tax = "0", .shipping_tax = "0", .total = "15",
       .line_taxes = {"0", "0"}, .line_exempt = {true, true}, .exemptions_applied = true},
      {.name = "an expired exemption does not apply",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}},
       .exemptions = {{{}, true}},
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "11.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}},
      {.name = "shipping is taxed with the standard rates, compound included",
       .rates = {{.state = "", .rate = "0.10"}, {.state = "S1", .rate = "0.10", .compound = true}},
       .lines = {{"1", "10", "0"}},
       .shipping = "5.00",
       .subtotal = "10", .total_tax = "3.15", .shipping_tax = "1.05", .total = "18.15",
       .line_taxes = {"2.1000"}, .line_exempt = {false}},
      {.name = "shipping not taxed still counts in the total",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}},
       .shipping = "10",
       .tax_shipping = false,
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "21.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}},
      {.name = "a negative shipping charge is taxed as zero and lowers the total",
       .rates = {{.state = "", .rate = "0.10"}},
       .lines = {{"1", "10", "0"}},
       .shipping = "-5",
       .subtotal = "10", .total_tax = "1.00", .shipping_tax = "0", .total = "6.00",
       .line_taxes = {"1.00"}, .line_exempt = {false}},
  };
}

// One line of 1.000 taxed at `rate` rounded with `mode`.
struct RoundingCase {
  std::string mode;
  // A negative count leaves the total unrounded: 1.000 * 0.125 is then shown as 0.125000, with the
  // three decimals of each factor.
  int places;
  // Chosen to tell the modes apart. 0.125 and 0.135 lie halfway between two cents, which separates
  // the half modes; 0.121 and 0.129 do not, which shows the modes that go one way whatever the
  // remainder.
  std::string rate;
  std::string total_tax;
};

// Adds to the database fixture the step that turns a Case into stored rows and a request. Plain
// TaxCalculation tests use the seeded rates instead.
class TaxCalculationCases : public TaxDatabase {
 protected:
  // Needs a freshly set up database, since it creates the jurisdictions "XT" and "XT-S1" on each
  // call and jurisdiction codes are unique. The rates, settings and exemptions are stored before
  // it returns, so the caller just passes the request to calculate.
  TaxCalculationRequest prepare(const Case& c) {
    const TaxJurisdiction country = jurisdiction("XT", "XT");
    const TaxJurisdiction state = jurisdiction("XT-S1", "XT", "S1", JurisdictionLevel::State);
    for (const RateSpec& r : c.rates) {
      CreateTaxRate in = rate_input(r.state.empty() ? country.id : state.id, r.rate, "R" + r.rate);
      in.product_category = r.category;
      in.is_compound = r.compound;
      in.priority = r.priority;
      // An empty text leaves the optional unset. That differs from a threshold of zero, and a
      // maximum of zero would cap the base at nothing.
      if (!r.threshold_min.empty()) in.threshold_min = dec(r.threshold_min);
      if (!r.threshold_max.empty()) in.threshold_max = dec(r.threshold_max);
      if (!r.fixed_amount.empty()) in.fixed_amount = dec(r.fixed_amount);
      in.effective_from = day(r.effective_from);
      rate(in);
    }
    // Starts from the stored row and changes three fields, so the other settings keep their seeded
    // values.
    TaxSettings s = repo_->get_settings().value();
    s.tax_shipping = c.tax_shipping;
    s.rounding_mode = c.rounding_mode;
    s.decimal_places = c.decimal_places;
    // EXPECT rather than ASSERT, because the fatal assertions of GoogleTest return without a value
    // and do not compile in a function that returns a request.
    EXPECT_TRUE(repo_->update_settings(s).ok());

    TaxCalculationRequest request;
    request.shipping_address.country = c.country;
    request.shipping_address.state = c.state;
    // A fixed date keeps the choice of rates independent of the day the tests run. It lies between
    // the default start of 2020-01-01 and the 2031-01-01 of the rate that must be left out.
    request.transaction_date = day("2030-06-01");
    if (c.shipping) request.shipping_amount = dec(*c.shipping);
    // Lines are numbered from 1 as "L1", "L2" and so on; the table test rebuilds these ids from
    // the index to check that results keep the order of the request.
    int n = 0;
    for (const LineSpec& l : c.lines)
      request.line_items.push_back(
          TaxLineItem{"L" + std::to_string(++n), dec(l.quantity), dec(l.unit_price), dec(l.discount), l.category});
    // A customer is created just for cases with exemptions, so the others also cover a request
    // without a customer id.
    if (!c.exemptions.empty()) {
      request.customer_id = customer();
      // The exemption windows are placed around the real current date, not the transaction date:
      // get_customer_exemptions takes no date and judges by today.
      const Date today = Instant::now().date();
      for (const ExemptionSpec& x : c.exemptions) {
        CreateTaxExemption in;
        in.customer_id = *request.customer_id;
        in.exemption_type = ExemptionType::Resale;
        in.effective_from = today.plus_days(-30).value();
        // Yesterday is the latest day that counts as expired, because an exemption still holds on
        // its last day.
        if (x.expired) in.expires_at = today.plus_days(-1).value();
        in.exempt_categories = x.categories;
        EXPECT_TRUE(repo_->create_exemption(in).ok());
      }
    }
    return request;
  }
};

// Runs the whole table in one test. The trace adds the name of the case to a failure, which
// otherwise would show only the shared line.
TEST_F(TaxCalculationCases, TableOfCases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Replaces the database between cases, as prepare needs. GoogleTest has already called SetUp
    // once and will call TearDown once at the end, so tearing down first keeps the calls paired.
    TearDown();
    SetUp();
    const TaxCalculationRequest request = prepare(c);
    auto result = repo_->calculate(request);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const TaxCalculationResult& r = result.value();
    // Amounts are compared as text, so the scale is checked too: "10" and "10.00" are equal
    // numbers but different results here.
    EXPECT_EQ(r.subtotal.to_string(), c.subtotal);
    EXPECT_EQ(r.total_tax.to_string(), c.total_tax);
    EXPECT_EQ(r.shipping_tax.to_string(), c.shipping_tax);
    EXPECT_EQ(r.total.to_string(), c.total);
    EXPECT_EQ(r.exemptions_applied, c.exemptions_applied);
    // These two hold for each case of the table, including those where an exemption was applied.
    EXPECT_TRUE(r.is_estimate);
    EXPECT_FALSE(r.exemption_details);
    // Fatal, because the loop below indexes the expected vectors by the position of the result
    // line.
    ASSERT_EQ(r.line_items.size(), c.line_taxes.size());
    for (std::size_t i = 0; i < r.line_items.size(); ++i) {
      EXPECT_EQ(r.line_items[i].line_item_id, "L" + std::to_string(i + 1));
      EXPECT_EQ(r.line_items[i].tax_amount.to_string(), c.line_taxes[i]) << "line " << i;
      EXPECT_EQ(r.line_items[i].is_exempt, c.line_exempt[i]) << "line " << i;
      // The reason is the same text whether the line is exempt through a customer exemption or
      // through the exempt category without any customer. No rate is listed for such a line.
      if (r.line_items[i].is_exempt) {
        EXPECT_EQ(r.line_items[i].exemption_reason, "Customer exemption");
        EXPECT_TRUE(r.line_items[i].tax_details.empty());
        EXPECT_TRUE(r.line_items[i].effective_rate.is_zero());
      }
    }
  }
}

// The line tax is 1.000 times the rate, so the rate itself is the amount to be rounded.
TEST_F(TaxCalculationCases, RoundingModes) {
  // Half to even takes 0.125 down to 0.12 but 0.135 up to 0.14, since 2 and 4 are the even
  // neighbours. The unknown mode "whatever" must give a result like half_up, not an error. With 4
  // places 0.12 is written out as 0.1200, so rounding also fixes the scale.
  const std::vector<RoundingCase> rounding = {
      {"bankers", 2, "0.125", "0.12"},   {"half_even", 2, "0.135", "0.14"},
      {"half_up", 2, "0.125", "0.13"},   {"HALF_UP", 2, "0.125", "0.13"},
      {"whatever", 2, "0.125", "0.13"},  {"half_down", 2, "0.125", "0.12"},
      {"ceiling", 2, "0.121", "0.13"},   {"ceil", 2, "0.121", "0.13"},
      {"floor", 2, "0.129", "0.12"},     {"down", 2, "0.129", "0.12"},
      {"truncate", 2, "0.129", "0.12"},  {"up", 2, "0.121", "0.13"},
      {"away_from_zero", 2, "0.121", "0.13"}, {"half_up", -1, "0.125", "0.125000"},
      {"half_up", 0, "0.5", "1"},        {"half_up", 4, "0.12", "0.1200"},
  };
  for (const RoundingCase& rc : rounding) {
    SCOPED_TRACE(rc.mode + " " + std::to_string(rc.places) + " " + rc.rate);
    TearDown();
    SetUp();
    // The remaining fields, such as the expected texts, stay empty; this test reads just the total
    // tax.
    Case c{.rates = {{.state = "", .rate = rc.rate}}, .lines = {{"1", "1.000", "0"}}};
    c.rounding_mode = rc.mode;
    c.decimal_places = rc.places;
    auto r = repo_->calculate(prepare(c)).value();
    EXPECT_EQ(r.total_tax.to_string(), rc.total_tax);
  }
}

// Checks that the breakdown adds up one rate over several lines after the cap has been applied to
// each line.
TEST_F(TaxCalculationCases, BreakdownAndSummariesOfAThresholdedRate) {
  Case c{.rates = {{.state = "", .rate = "0.10", .threshold_max = "50"}, {.state = "S1", .rate = "0.01"}},
         .lines = {{"1", "80", "0"}, {"1", "20", "0"}}};
  auto r = repo_->calculate(prepare(c)).value();
  ASSERT_EQ(r.tax_breakdown.size(), 2u);
  EXPECT_EQ(r.tax_breakdown[0].jurisdiction_name, "J XT");
  // The maximum of 50 works per line, not on the sum: 80 is cut to 50 and 20 stays, so the base is
  // 70 and the tax 7.00. The state rate has no cap and keeps the full 100.
  EXPECT_EQ(r.tax_breakdown[0].taxable_amount.to_string(), "70");
  EXPECT_EQ(r.tax_breakdown[0].tax_amount.to_string(), "7.00");
  EXPECT_EQ(r.tax_breakdown[1].taxable_amount.to_string(), "100");
  ASSERT_EQ(r.jurisdictions.size(), 2u);
  EXPECT_EQ(r.jurisdictions[0].code, "XT");
  EXPECT_EQ(r.jurisdictions[1].code, "XT-S1");
  // The rate in the summary grows with the lines: the country's 0.10 counted for two lines gives
  // 0.20.
  EXPECT_EQ(r.jurisdictions[0].rate.to_string(), "0.20");
}

// The worked example on the seeded Canadian rates: GST 5 % and the
// compound Quebec QST of 9.975 %.
TEST_F(TaxCalculation, QuebecExampleAndItsStoredRecord) {
  TaxCalculationRequest request;
  request.shipping_address.country = "CA";
  request.shipping_address.state = "QC";
  request.shipping_amount = dec("5.00");
  // The values are the line id, quantity, unit price, discount and category, in that order.
  request.line_items.push_back(TaxLineItem{"L1", dec("2"), dec("10.00"), dec("0"), ProductTaxCategory::Standard});
  auto result = repo_->calculate(request);
  ASSERT_TRUE(result.ok()) << result.error().message();
  const TaxCalculationResult& r = result.value();
  EXPECT_EQ(r.subtotal.to_string(), "20.00");
  // The exact amounts are added first and rounded once. The line pays 3.09475 and shipping
  // 0.7736875, together 3.8684375, which rounds to 3.87. Adding the rounded 3.09 and 0.77 would
  // give 3.86.
  EXPECT_EQ(r.total_tax.to_string(), "3.87");
  EXPECT_EQ(r.shipping_tax.to_string(), "0.77");
  EXPECT_EQ(r.total.to_string(), "28.87");
  ASSERT_EQ(r.line_items.size(), 1u);
  // GST is 20.00 * 0.05 = 1.0000 and QST is 21.0000 * 0.09975 = 2.094750000, the scale being the
  // sum of both factors' decimals.
  EXPECT_EQ(r.line_items[0].tax_amount.to_string(), "3.094750000");
  // The line's tax divided by its amount, 3.09475 / 20.00; shipping has no part in it.
  EXPECT_EQ(r.line_items[0].effective_rate.to_string(), "0.1547375");
  ASSERT_EQ(r.tax_breakdown.size(), 2u);
  EXPECT_EQ(r.tax_breakdown[0].tax_type, TaxType::Gst);
  // The breakdown includes taxed shipping, 20.00 + 5.00, unlike the tax details of the line.
  EXPECT_EQ(r.tax_breakdown[0].taxable_amount.to_string(), "25.00");
  EXPECT_EQ(r.tax_breakdown[0].tax_amount.to_string(), "1.2500");
  EXPECT_EQ(r.tax_breakdown[1].tax_type, TaxType::Qst);
  // The base of the compound rate already contains the GST: 25.00 + 1.2500.
  EXPECT_EQ(r.tax_breakdown[1].taxable_amount.to_string(), "26.2500");
  EXPECT_EQ(r.tax_breakdown[1].tax_amount.to_string(), "2.618437500");
  ASSERT_EQ(r.jurisdictions.size(), 2u);
  EXPECT_EQ(r.jurisdictions[0].code, "CA");
  EXPECT_EQ(r.jurisdictions[1].code, "CA-QC");

  ASSERT_TRUE(repo_->save_calculation(r, std::nullopt, std::nullopt, std::nullopt, request.shipping_address, "CAD").ok());
  // Built from the id of the result, which is also the key of the stored row.
  const std::string where = " FROM tax_calculations WHERE id = '" + r.id.to_string() + "'";
  // Compared as a whole because key order, explicit nulls and amounts written as strings are all
  // part of the stored form. Strings keep the scale, as in "1.0000", which JSON numbers need not
  // do.
  EXPECT_EQ(text("SELECT line_items" + where),
            "[{\"line_item_id\":\"L1\",\"taxable_amount\":\"20.00\",\"tax_amount\":\"3.094750000\","
            "\"effective_rate\":\"0.1547375\",\"is_exempt\":false,\"exemption_reason\":null,\"tax_details\":["
            "{\"tax_type\":\"gst\",\"jurisdiction_name\":\"Canada\",\"rate\":\"0.05\",\"amount\":\"1.0000\"},"
            "{\"tax_type\":\"qst\",\"jurisdiction_name\":\"Quebec\",\"rate\":\"0.09975\",\"amount\":\"2.094750000\"}]}]");
  EXPECT_EQ(text("SELECT shipping_tax" + where), "0.77");
  EXPECT_EQ(text("SELECT billing_address" + where), "<null>");
  EXPECT_EQ(text("SELECT exemption_details" + where), "<null>");
  EXPECT_EQ(text("SELECT shipping_address" + where),
            "{\"line1\":null,\"line2\":null,\"city\":null,\"state\":\"QC\",\"postal_code\":null,\"country\":\"CA\"}");
  EXPECT_EQ(text("SELECT currency" + where), "CAD");
  EXPECT_NE(text("SELECT tax_breakdown" + where).find("\"rate_name\":\"Quebec QST\""), std::string::npos);

  // Saving the same result again repeats its id and is refused as a conflict; it does not replace
  // the stored row.
  auto again = repo_->save_calculation(r, std::nullopt, std::nullopt, std::nullopt, request.shipping_address, "CAD");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "Conflict: UNIQUE constraint failed: tax_calculations.id");

  TaxCalculationResult other = r;
  // A new id removes the conflict above, so the unknown order is the one thing left that can be
  // refused.
  other.id = Uuid::new_v4();
  auto unknown_order = repo_->save_calculation(other, Uuid::new_v4(), std::nullopt, std::nullopt,
                                               request.shipping_address, "CAD");
  ASSERT_FALSE(unknown_order.ok());
  EXPECT_EQ(unknown_order.error().message(), "Validation error: FOREIGN KEY constraint failed");
  // Neither refused save left a row behind.
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_calculations"), 1);
}

// An exempt line keeps its taxable amount of 5.00 in the record even though its tax is 0, and its
// empty lists are stored as "[]" and not as null.
TEST_F(TaxCalculation, ExemptLineJsonAndEmptyResult) {
  TaxCalculationRequest request;
  request.shipping_address.country = "DE";
  request.line_items.push_back(TaxLineItem{"L2", dec("1"), dec("5.00"), dec("0"), ProductTaxCategory::Exempt});
  auto r = repo_->calculate(request).value();
  ASSERT_TRUE(repo_->save_calculation(r, std::nullopt, std::nullopt, std::nullopt, request.shipping_address, "EUR").ok());
  EXPECT_EQ(text("SELECT line_items FROM tax_calculations"),
            "[{\"line_item_id\":\"L2\",\"taxable_amount\":\"5.00\",\"tax_amount\":\"0\",\"effective_rate\":\"0\","
            "\"is_exempt\":true,\"exemption_reason\":\"Customer exemption\",\"tax_details\":[]}]");
  EXPECT_EQ(text("SELECT tax_breakdown FROM tax_calculations"), "[]");

  // The seeded German VAT applies to a standard line.
  request.line_items[0].product_category = ProductTaxCategory::Standard;
  // 5.00 at the seeded rate gives 0.95, which is 19 %. Just the category has changed since the
  // exempt run.
  EXPECT_EQ(repo_->calculate(request).value().total_tax.to_string(), "0.95");
}

// The quantity is 2^96 - 1, the largest whole number a decimal with a 96-bit mantissa can hold, so
// multiplying by a price of 2 cannot be represented. The calculation has to return an error that
// names the operation and must not wrap or clamp.
TEST_F(TaxCalculation, OverflowFailsWithTheOperation) {
  TaxCalculationRequest request;
  request.shipping_address.country = "DE";
  request.line_items.push_back(
      TaxLineItem{"L", dec("79228162514264337593543950335"), dec("2"), dec("0"), ProductTaxCategory::Standard});
  auto r = repo_->calculate(request);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("Multiplication overflowed"), std::string::npos) << r.error().message();
}

}  // namespace
}  // namespace kestrune::tax::testing
