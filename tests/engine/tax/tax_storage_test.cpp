// Tax storage: the seeded data, jurisdictions, rates and the rate lookup for
// an address, exemptions in force, the settings row and stored calculations.
#include <algorithm>

#include "tests/engine/tax/tax_test_support.hpp"

namespace kestrune::tax::testing {
namespace {

using TaxSeed = TaxDatabase;
using TaxJurisdictions = TaxDatabase;
using TaxRates = TaxDatabase;
using TaxExemptions = TaxDatabase;
using TaxSettingsRow = TaxDatabase;

std::string today_text() { return Instant::now().date().to_string(); }

// The counts are tied to the seed data: adding or removing a seeded jurisdiction or rate means
// changing them here, and the jurisdiction count also in ListFiltersAndOrder.
TEST_F(TaxSeed, FreshDatabaseHoldsTheSeedRows) {
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_jurisdictions"), 33);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_rates"), 34);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_settings"), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_exemptions"), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_calculations"), 0);
  // Seeded rates start on the day the database is created. SQLite's date('now') is the current
  // date in UTC.
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_rates WHERE effective_from <> date('now')"), 0);

  auto texas = repo_->get_jurisdiction_by_code("US-TX").value();
  auto us = repo_->get_jurisdiction_by_code("US").value();
  // Stops here if a code is not found, since the next line reads through both optionals.
  ASSERT_TRUE(texas && us);
  EXPECT_EQ(texas->parent_id, us->id);
  auto germany = repo_->get_jurisdiction_by_code("DE").value();
  ASSERT_TRUE(germany);
  EXPECT_FALSE(germany->parent_id);

  TaxRateFilter qc;
  qc.jurisdiction_id = repo_->get_jurisdiction_by_code("CA-QC").value()->id;
  auto quebec = repo_->list_rates(qc).value();
  ASSERT_EQ(quebec.size(), 1u);
  EXPECT_TRUE(quebec[0].is_compound);
  EXPECT_EQ(quebec[0].rate.to_string(), "0.09975");
  EXPECT_EQ(quebec[0].tax_type, TaxType::Qst);

  TaxRateFilter oregon;
  oregon.jurisdiction_id = repo_->get_jurisdiction_by_code("US-OR").value()->id;
  // A jurisdiction may exist without any rate; the list is then empty and not an error.
  EXPECT_TRUE(repo_->list_rates(oregon).value().empty());

  // One day before the seeding no rate is in effect yet, so the date filter must drop all of them,
  // whatever their jurisdiction.
  TaxRateFilter earlier;
  earlier.effective_on = Instant::now().date().plus_days(-1);
  EXPECT_TRUE(repo_->list_rates(earlier).value().empty());
}

// Seeded rows carry hyphenated ids, the form every lookup binds: they are
// found by id, serve as parents and rate owners, and are found for addresses.
TEST_F(TaxSeed, SeededRowsAreReachedByTheirIds) {
  const TaxJurisdiction california = *repo_->get_jurisdiction_by_code("US-CA").value();
  auto by_id = repo_->get_jurisdiction(california.id);
  // Two separate checks: the first says that the query worked, the second that a row was found. An
  // unknown id passes the first and fails the second.
  ASSERT_TRUE(by_id.ok());
  ASSERT_TRUE(by_id.value());
  EXPECT_EQ(by_id.value()->code, "US-CA");

  TaxRateFilter filter;
  filter.jurisdiction_id = california.id;
  const auto seeded_rates = repo_->list_rates(filter).value();
  ASSERT_EQ(seeded_rates.size(), 1u);
  auto rate_by_id = repo_->get_rate(seeded_rates[0].id).value();
  ASSERT_TRUE(rate_by_id);
  EXPECT_EQ(rate_by_id->name, "California State Tax");

  // As a parent and as the jurisdiction of a new rate.
  const TaxJurisdiction county =
      jurisdiction("US-CA-LA", "US", "CA", JurisdictionLevel::County, california.id);
  EXPECT_EQ(county.parent_id, california.id);
  CreateTaxRate district = rate_input(california.id, "0.01", "District Tax");
  // Set far in the past, so that the new rate is in effect today whatever start date the helper
  // gives.
  district.effective_from = day("2000-01-01");
  EXPECT_EQ(rate(district).jurisdiction_id, california.id);

  // Among the rates found for an address: the US country row has no rate,
  // California's seeded rate and the new one come back.
  TaxAddress address;
  address.country = "US";
  address.state = "CA";
  // Asks for today because the seeded rate starts on the day of the seeding; an earlier fixed date
  // would miss it.
  auto found = repo_->get_rates_for_address(address, ProductTaxCategory::Standard, Instant::now().date()).value();
  std::vector<std::string> names;
  for (const auto& r : found) names.push_back(r.name);
  // Sorted because this test cares only which rates are found; their order is covered by the
  // address tests below.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"California State Tax", "District Tax"}));
}

// The two refusals differ in kind: a repeated code is a conflict, an unknown parent a validation
// error.
TEST_F(TaxJurisdictions, CreateReadAndRefusals) {
  CreateTaxJurisdiction in;
  in.name = "Atlantis";
  in.code = "AX";
  in.country_code = "AX";
  auto created = repo_->create_jurisdiction(in);
  ASSERT_TRUE(created.ok()) << created.error().message();
  EXPECT_TRUE(created->active);
  // Both timestamps of a new row come out equal, so a later difference can show a change.
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_TRUE(created->postal_codes.empty());
  EXPECT_EQ(text("SELECT postal_codes FROM tax_jurisdictions WHERE code = 'AX'"), "[]");
  EXPECT_EQ(repo_->get_jurisdiction(created->id).value()->name, "Atlantis");

  // Counted before the refused inserts to show afterwards that neither of them added a row.
  const long long before = value("SELECT COUNT(*) FROM tax_jurisdictions");
  auto duplicate = repo_->create_jurisdiction(in);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "Conflict: UNIQUE constraint failed: tax_jurisdictions.code");

  // A fresh code avoids the unique constraint, which leaves the unknown parent as the sole reason
  // for refusal.
  in.code = "AX-1";
  in.parent_id = Uuid::new_v4();
  auto orphan = repo_->create_jurisdiction(in);
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_jurisdictions"), before);

  // Codes are matched with regard to case. A miss gives a successful result with an empty
  // optional, both by code and by id.
  EXPECT_FALSE(repo_->get_jurisdiction_by_code("ax").value());
  EXPECT_FALSE(repo_->get_jurisdiction(Uuid::new_v4()).value());
}

TEST_F(TaxJurisdictions, StoredTextsAreReadLeniently) {
  const TaxJurisdiction j = jurisdiction("ZZ", "ZZ");
  // Written with plain SQL because the test needs spellings that do not go through
  // create_jurisdiction. An upper-case level is accepted, and an empty parent reads as no parent.
  exec("UPDATE tax_jurisdictions SET level = 'COUNTY', parent_id = '' WHERE code = 'ZZ'");
  auto read = repo_->get_jurisdiction(j.id).value();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->level, JurisdictionLevel::County);
  EXPECT_FALSE(read->parent_id);

  // Leniency ends at case: a word that is no level makes the read fail, and the error names the
  // column and the value.
  exec("UPDATE tax_jurisdictions SET level = 'province' WHERE code = 'ZZ'");
  auto bad = repo_->get_jurisdiction(j.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::tax::JurisdictionLevel for tax_jurisdiction.level: 'province' - "
            "Unknown jurisdiction level: province");
  // A single unreadable row fails the whole list; it is not skipped.
  EXPECT_FALSE(repo_->list_jurisdictions({}).ok());
}

TEST_F(TaxJurisdictions, ListFiltersAndOrder) {
  auto all = repo_->list_jurisdictions({}).value();
  EXPECT_EQ(all.size(), 33u);
  // Within a country the country row (no state code) comes first.
  auto first_us = std::find_if(all.begin(), all.end(), [](const auto& j) { return j.country_code == "US"; });
  // Checked before the iterator is dereferenced on the next line.
  ASSERT_NE(first_us, all.end());
  EXPECT_EQ(first_us->code, "US");

  TaxJurisdictionFilter states;
  states.level = JurisdictionLevel::State;
  // Kept in a variable because a range-for directly over the value of a temporary result would,
  // before C++23, loop over a destroyed list.
  const auto state_rows = repo_->list_jurisdictions(states).value();
  for (const auto& j : state_rows) EXPECT_EQ(j.level, JurisdictionLevel::State);
  EXPECT_EQ(repo_->list_jurisdictions(states).value().size(), 23u);

  exec("UPDATE tax_jurisdictions SET active = 0 WHERE code = 'SE'");
  TaxJurisdictionFilter active;
  active.active_only = true;
  active.country_code = "SE";
  EXPECT_TRUE(repo_->list_jurisdictions(active).value().empty());
  // Switching active_only off does not ask for inactive rows; it drops the condition, so the
  // deactivated "SE" comes back.
  active.active_only = false;
  EXPECT_EQ(repo_->list_jurisdictions(active).value().size(), 1u);

  // Starting after 30 of the 33 seeded rows leaves 3, fewer than the limit of 5; a short last page
  // is not an error.
  TaxJurisdictionFilter page;
  page.limit = 5;
  page.offset = 30;
  EXPECT_EQ(repo_->list_jurisdictions(page).value().size(), 3u);
}

TEST_F(TaxRates, CreateKeepsWhatItIsGiven) {
  const TaxJurisdiction j = jurisdiction("XA", "XA");
  // The trailing zeros must survive storage: a rate read back as 0.06 would change the scale of
  // computed taxes.
  CreateTaxRate in = rate_input(j.id, "0.0600", "Sales");
  in.threshold_min = dec("10");
  in.fixed_amount = dec("1.50");
  in.effective_to = day("2030-12-31");
  // Negative priorities are allowed, which lets a rate go ahead of those with the default of 0.
  in.priority = -3;
  const TaxRate r = rate(in);
  EXPECT_EQ(r.rate.to_string(), "0.0600");
  EXPECT_EQ(r.threshold_min->to_string(), "10");
  EXPECT_EQ(r.fixed_amount->to_string(), "1.50");
  EXPECT_FALSE(r.threshold_max);
  EXPECT_EQ(r.effective_to, day("2030-12-31"));
  EXPECT_EQ(r.priority, -3);
  EXPECT_TRUE(r.active);

  auto orphan = repo_->create_rate(rate_input(Uuid::new_v4(), "0.1", "Nowhere"));
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message(), "Validation error: FOREIGN KEY constraint failed");

  // As with jurisdictions, stored words are read without regard to case and an empty threshold
  // counts as none. An unknown word such as 'excise' below makes the read fail.
  exec("UPDATE tax_rates SET tax_type = 'VAT', threshold_max = '' WHERE id = '" + r.id.to_string() + "'");
  auto vat = repo_->get_rate(r.id).value();
  EXPECT_EQ(vat->tax_type, TaxType::Vat);
  EXPECT_FALSE(vat->threshold_max);
  exec("UPDATE tax_rates SET tax_type = 'excise' WHERE id = '" + r.id.to_string() + "'");
  auto bad = repo_->get_rate(r.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::tax::TaxType for tax_rate.tax_type: 'excise' - Matching variant not found");
}

// "Ends" and "Later" meet without gap or overlap: on 2024-06-30 the first still applies, on
// 2024-07-01 just the second. "Open" has no end and appears on both days.
TEST_F(TaxRates, EffectiveWindowIsInclusive) {
  const TaxJurisdiction j = jurisdiction("XB", "XB");
  CreateTaxRate ends = rate_input(j.id, "0.1", "Ends");
  ends.effective_to = day("2024-06-30");
  rate(ends);
  CreateTaxRate later = rate_input(j.id, "0.2", "Later");
  later.effective_from = day("2024-07-01");
  rate(later);
  rate(rate_input(j.id, "0.3", "Open"));
  auto names_on = [&](std::string_view d) {
    TaxRateFilter f;
    f.jurisdiction_id = j.id;
    f.effective_on = day(d);
    std::vector<std::string> names;
    const auto rows = repo_->list_rates(f).value();
    for (const auto& r : rows) names.push_back(r.name);
    return names;
  };
  EXPECT_EQ(names_on("2024-06-30"), (std::vector<std::string>{"Ends", "Open"}));
  EXPECT_EQ(names_on("2024-07-01"), (std::vector<std::string>{"Later", "Open"}));
  // Before the start date that rate_input gives by default, so "Open" is missing too.
  EXPECT_EQ(names_on("2019-12-31"), std::vector<std::string>{});
}

// The jurisdiction chain: the country's code, then "<country>-<state>".
TEST_F(TaxRates, RatesForAnAddress) {
  const TaxJurisdiction country = jurisdiction("XC", "XC");
  const TaxJurisdiction state = jurisdiction("XC-S1", "XC", "S1", JurisdictionLevel::State);
  // Its country "XD" gets no row, so the state must be found without one.
  const TaxJurisdiction lone_state = jurisdiction("XD-S2", "XD", "S2", JurisdictionLevel::State);
  CreateTaxRate country_rate = rate_input(country.id, "0.05", "Country");
  country_rate.priority = 1;
  rate(country_rate);
  rate(rate_input(state.id, "0.02", "State"));
  CreateTaxRate compound = rate_input(state.id, "0.01", "Compound");
  compound.is_compound = true;
  // The same priority as the country's rate, so the tie between the two is settled by
  // jurisdiction: "State" at 0 goes first, then "Country", then "Compound".
  compound.priority = 1;
  rate(compound);
  // Must not show up in a standard lookup; it is returned only when its category is asked for.
  CreateTaxRate reduced = rate_input(country.id, "0.01", "Reduced");
  reduced.product_category = ProductTaxCategory::Reduced;
  rate(reduced);
  // An inactive rate is left out, in contrast to an active rate of an inactive jurisdiction such
  // as "Lone".
  const TaxRate inactive = rate(rate_input(state.id, "0.5", "Inactive"));
  exec("UPDATE tax_rates SET active = 0 WHERE id = '" + inactive.id.to_string() + "'");
  exec("UPDATE tax_jurisdictions SET active = 0 WHERE id = '" + lone_state.id.to_string() + "'");
  rate(rate_input(lone_state.id, "0.07", "Lone"));

  auto names = [&](std::string country_code, std::optional<std::string> state_code,
                   ProductTaxCategory category = ProductTaxCategory::Standard) {
    TaxAddress a;
    a.country = std::move(country_code);
    a.state = std::move(state_code);
    std::vector<std::string> out;
    const auto rows = repo_->get_rates_for_address(a, category, day("2025-01-01")).value();
    for (const auto& r : rows)
      out.push_back(r.name);
    return out;
  };
  using V = std::vector<std::string>;
  // Priority first; equal priorities keep the country before the state.
  EXPECT_EQ(names("XC", "S1"), (V{"State", "Country", "Compound"}));
  EXPECT_EQ(names("XC", std::nullopt), (V{"Country"}));
  // An unknown state does not fail the lookup; the country's rates still apply.
  EXPECT_EQ(names("XC", "S9"), (V{"Country"}));
  // The country code is matched as it is written, and without a match the list is empty.
  EXPECT_EQ(names("xc", "S1"), V{});
  EXPECT_EQ(names("XC", std::nullopt, ProductTaxCategory::Reduced), (V{"Reduced"}));
  // No country row, an inactive jurisdiction: its rates still count.
  EXPECT_EQ(names("XD", "S2"), (V{"Lone"}));
}

// Ties beyond priority and jurisdiction go by name, then by creation; the
// first unreadable row in that order is the one reported.
TEST_F(TaxRates, RatesForAnAddressTiesAndUnreadableRows) {
  const TaxJurisdiction country = jurisdiction("XE", "XE");
  const TaxJurisdiction state = jurisdiction("XE-S1", "XE", "S1", JurisdictionLevel::State);
  // Returns the stored rate so that a test can later damage exactly that row by its id.
  auto add = [&](const TaxJurisdiction& j, const char* value, const char* name, std::int32_t priority) {
    CreateTaxRate in = rate_input(j.id, value, name);
    in.priority = priority;
    return rate(in);
  };
  const TaxRate state_b = add(state, "0.01", "B", 0);
  add(state, "0.02", "A", 0);
  const TaxRate country_z = add(country, "0.03", "Z", 0);
  add(country, "0.04", "A", 0);
  // Repeats the name, jurisdiction and priority of the 0.02 rate, so the order of creation alone
  // separates the two.
  add(state, "0.05", "A", 0);
  add(country, "0.06", "M", -1);
  TaxAddress a;
  a.country = "XE";
  a.state = "S1";
  // Returns a Result so that the same lookup serves for the order and, further down, for the
  // error. The rate is added to the name because several rates are called "A".
  auto listed = [&]() -> Result<std::vector<std::string>, CommerceError> {
    KR_ASSIGN(std::vector<TaxRate> rates,
              repo_->get_rates_for_address(a, ProductTaxCategory::Standard, day("2025-01-01")));
    std::vector<std::string> out;
    for (const TaxRate& r : rates) out.push_back(r.name + "=" + r.rate.to_string());
    return out;
  };
  // "M" leads through its priority of -1 although it was created last. The rest share priority 0:
  // the country's A and Z come before the state's A, A and B, even though B was created first.
  EXPECT_EQ(listed().value(),
            (std::vector<std::string>{"M=0.06", "A=0.04", "Z=0.03", "A=0.02", "A=0.05", "B=0.01"}));

  // The country's rows are read first, but the state's B ranks first.
  exec("UPDATE tax_rates SET priority = 5, rate = 'bad-z' WHERE id = '" + country_z.id.to_string() + "'");
  // Both rows are now unreadable, but B keeps priority 0 while Z has moved to 5. The error must
  // name B, so rows are ranked before their rates are judged.
  exec("UPDATE tax_rates SET rate = 'bad-b' WHERE id = '" + state_b.id.to_string() + "'");
  auto bad = listed();
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("tax_rate.rate: 'bad-b'"), std::string::npos) << bad.error().message();
}

// Four exemptions are made, of which one is in force; the others fail through their end, their
// start or the active flag.
TEST_F(TaxExemptions, InForceFromTheFirstThroughTheLastDay) {
  const Uuid c = customer();
  const Date today = Instant::now().date();
  auto make = [&](Date from, std::optional<Date> to, const char* notes) {
    CreateTaxExemption in;
    in.customer_id = c;
    in.exemption_type = ExemptionType::NonProfit;
    in.effective_from = from;
    in.expires_at = to;
    in.notes = notes;
    // These ids belong to no jurisdiction, and the insert is still accepted; the customer, by
    // contrast, must exist.
    in.jurisdiction_ids = {Uuid::new_v4(), Uuid::new_v4()};
    in.exempt_categories = {ProductTaxCategory::Food, ProductTaxCategory::Clothing};
    auto x = repo_->create_exemption(in);
    EXPECT_TRUE(x.ok()) << (x.ok() ? "" : x.error().message());
    return x.value();
  };
  const TaxExemption ends_today = make(today.plus_days(-10).value(), today, "ends today");
  make(today.plus_days(-10).value(), today.plus_days(-1).value(), "expired");
  make(today.plus_days(1).value(), std::nullopt, "starts tomorrow");
  // Its dates would put it in force today, so nothing but the active flag keeps it out of the
  // list.
  const TaxExemption inactive = make(today, std::nullopt, "inactive");
  exec("UPDATE tax_exemptions SET active = 0 WHERE id = '" + inactive.id.to_string() + "'");

  // A new exemption starts unverified, and yet it counts as in force below.
  EXPECT_FALSE(ends_today.verified);
  EXPECT_FALSE(ends_today.verified_at);
  EXPECT_EQ(ends_today.created_at, ends_today.updated_at);
  EXPECT_EQ(ends_today.exempt_categories.size(), 2u);
  EXPECT_EQ(ends_today.exempt_categories[0], ProductTaxCategory::Food);
  EXPECT_EQ(text("SELECT exemption_type FROM tax_exemptions WHERE id = '" + ends_today.id.to_string() + "'"),
            "non_profit");
  EXPECT_EQ(text("SELECT exempt_categories FROM tax_exemptions WHERE id = '" + ends_today.id.to_string() + "'"),
            "[\"food\",\"clothing\"]");

  auto in_force = repo_->get_customer_exemptions(c).value();
  ASSERT_EQ(in_force.size(), 1u);
  EXPECT_EQ(in_force[0].notes, "ends today");
  // Reading by id ignores the active flag and the dates, unlike the list for a customer.
  EXPECT_TRUE(repo_->get_exemption(inactive.id).value());
  // A customer that does not exist has an empty list and causes no error.
  EXPECT_TRUE(repo_->get_customer_exemptions(Uuid::new_v4()).value().empty());

  CreateTaxExemption orphan;
  orphan.customer_id = Uuid::new_v4();
  orphan.effective_from = today;
  auto refused = repo_->create_exemption(orphan);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Validation error: FOREIGN KEY constraint failed");

  // The hyphenated upper-case form is read as the same type that is stored as "non_profit", and an
  // empty expiry means no end.
  exec("UPDATE tax_exemptions SET exemption_type = 'NON-PROFIT', expires_at = '' WHERE id = '" +
       inactive.id.to_string() + "'");
  auto read = repo_->get_exemption(inactive.id).value();
  EXPECT_EQ(read->exemption_type, ExemptionType::NonProfit);
  EXPECT_FALSE(read->expires_at);
  exec("UPDATE tax_exemptions SET exemption_type = 'charity' WHERE id = '" + inactive.id.to_string() + "'");
  auto bad = repo_->get_exemption(inactive.id);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::tax::ExemptionType for tax_exemption.exemption_type: 'charity' - "
            "Unknown exemption type: charity");
}

TEST_F(TaxSettingsRow, SeededDefaultsAndUpdate) {
  auto s = repo_->get_settings().value();
  // The seeded settings row has the nil id.
  EXPECT_TRUE(s.id.is_nil());
  EXPECT_TRUE(s.enabled && s.tax_shipping && s.tax_handling && s.tax_gift_wrap);
  EXPECT_EQ(s.rounding_mode, "half_up");
  EXPECT_EQ(s.decimal_places, 2);

  // The mixed case and the unknown key "zip" are both accepted on reading; address fields that are
  // absent, such as the city, come back empty.
  exec("UPDATE tax_settings SET calculation_method = 'INCLUSIVE', compound_method = 'Compound', "
       "origin_address = '{\"country\":\"US\",\"zip\":\"x\"}'");
  s = repo_->get_settings().value();
  EXPECT_EQ(s.calculation_method, TaxCalculationMethod::Inclusive);
  EXPECT_EQ(s.compound_method, TaxCompoundMethod::Compound);
  ASSERT_TRUE(s.origin_address);
  EXPECT_EQ(s.origin_address->country, "US");
  EXPECT_FALSE(s.origin_address->city);

  s.enabled = false;
  // Remembered to show that an update leaves the creation time alone.
  const std::string created = text("SELECT created_at FROM tax_settings");
  auto stored = repo_->update_settings(s).value();
  EXPECT_FALSE(stored.enabled);
  // Saving writes the canonical lower-case word, so the 'Compound' put in above is normalised by a
  // read and an update. The address likewise loses "zip" and gains nulls for its unset fields.
  EXPECT_EQ(text("SELECT compound_method FROM tax_settings"), "compound");
  EXPECT_EQ(text("SELECT origin_address FROM tax_settings"),
            "{\"line1\":null,\"line2\":null,\"city\":null,\"state\":null,\"postal_code\":null,\"country\":\"US\"}");
  EXPECT_EQ(text("SELECT created_at FROM tax_settings"), created);

  // Words must match in full; a shortened 'incl' is refused.
  exec("UPDATE tax_settings SET calculation_method = 'incl'");
  auto bad = repo_->get_settings();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::tax::TaxCalculationMethod for tax_settings.calculation_method: 'incl' - "
            "Matching variant not found");
  // The method is put back to a valid word first, so that the address is what fails. The country
  // is the one field an address cannot do without.
  exec("UPDATE tax_settings SET calculation_method = 'exclusive', origin_address = '{\"city\":\"X\"}'");
  auto no_country = repo_->get_settings();
  ASSERT_FALSE(no_country.ok());
  EXPECT_NE(no_country.error().message().find("Invalid JSON for tax_settings.origin_address: '{\"city\":\"X\"}...' - missing field `country`"),
            std::string::npos)
      << no_country.error().message();
}

// Reading from an empty table gives defaults with a new random id each time, which is why the two
// ids differ, and it stores nothing.
TEST_F(TaxSettingsRow, MissingRowGivesDefaultsAndIsRecreated) {
  exec("DELETE FROM tax_settings");
  auto a = repo_->get_settings().value();
  auto b = repo_->get_settings().value();
  EXPECT_FALSE(a.id.is_nil());
  EXPECT_NE(a.id, b.id);
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_settings"), 0);
  a.enabled = false;
  auto stored = repo_->update_settings(a).value();
  // The row is created again under the nil id, not under the random id that the defaults carried,
  // so the table goes back to a single row.
  EXPECT_TRUE(stored.id.is_nil());
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(value("SELECT COUNT(*) FROM tax_settings"), 1);
}

}  // namespace
}  // namespace kestrune::tax::testing
