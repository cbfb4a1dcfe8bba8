// The regional tax tables.
#include "engine/domains/tax/regional_tables.hpp"

#include <array>
#include <string>

#include "engine/core/unicode_case.hpp"

namespace kestrune::tax {

namespace {

// Answers regional tax lookups from constant arrays. The three rate lookups find a row by its code
// through find_row and convert its texts to Decimal on every call, while is_eu_country scans a
// separate member list. Rates are kept as text so that their exact digits reach Decimal::parse.
// Texts read through d must be valid decimals, because it takes the parsed value without checking;
// columns that may be blank go through od.
Decimal d(std::string_view text) { return Decimal::parse(text).value(); }
// Blank and "0" differ: blank gives no value, "0" gives a present rate of zero.
std::optional<Decimal> od(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return d(text);
}

struct UsRow {
  std::string_view code, name, rate;
  // Rows fill these six flags by position, so two swapped values still compile. California's true,
  // true, false, true, false, false means local taxes, origin based, and clothing taxed, but not
  // shipping, food or digital goods.
  bool local, origin, shipping, clothing, food, digital;
};
// A state without a row is unknown, not untaxed: "OR" returns a rate of zero, "OH" returns
// nothing.
constexpr std::array<UsRow, 13> kUsStates = {{
    {"AL", "Alabama", "0.04", true, false, true, true, true, true},
    {"AK", "Alaska", "0", true, false, false, false, false, false},
    {"AZ", "Arizona", "0.056", true, true, true, true, false, true},
    {"CA", "California", "0.0725", true, true, false, true, false, false},
    {"CO", "Colorado", "0.029", true, false, true, true, false, true},
    {"DE", "Delaware", "0", false, false, false, false, false, false},
    {"FL", "Florida", "0.06", true, false, true, true, false, true},
    {"MT", "Montana", "0", false, false, false, false, false, false},
    {"NH", "New Hampshire", "0", false, false, false, false, false, false},
    {"NY", "New York", "0.04", true, false, true, false, false, true},
    {"OR", "Oregon", "0", false, false, false, false, false, false},
    {"TX", "Texas", "0.0625", true, true, true, true, false, true},
    {"WA", "Washington", "0.065", true, false, true, true, false, true},
}};

// An empty rate text stands for no rate.
struct EuRow {
  std::string_view code, name, standard, reduced, super_reduced, parking;
};
// Independent of kEuMembers: GB has rates here without being a member, and PL is a member without
// rates here.
constexpr std::array<EuRow, 10> kEuVat = {{
    {"AT", "Austria", "0.20", "0.10", "", "0.13"},
    {"BE", "Belgium", "0.21", "0.12", "0.06", "0.12"},
    {"DE", "Germany", "0.19", "0.07", "", ""},
    {"ES", "Spain", "0.21", "0.10", "0.04", ""},
    {"FR", "France", "0.20", "0.10", "0.055", ""},
    {"GB", "United Kingdom", "0.20", "0.05", "", ""},
    {"IE", "Ireland", "0.23", "0.135", "0.048", "0.135"},
    {"IT", "Italy", "0.22", "0.10", "0.04", ""},
    {"NL", "Netherlands", "0.21", "0.09", "", ""},
    {"SE", "Sweden", "0.25", "0.12", "0.06", ""},
}};

struct CaRow {
  std::string_view code, name, gst, pst, hst, qst, total;
};
// The total is stored, not computed, so it must be changed together with its parts: for QC, 0.05 +
// 0.09975 = 0.14975.
constexpr std::array<CaRow, 8> kProvinces = {{
    {"AB", "Alberta", "0.05", "", "", "", "0.05"},
    {"BC", "British Columbia", "0.05", "0.07", "", "", "0.12"},
    {"ON", "Ontario", "0", "", "0.13", "", "0.13"},
    {"QC", "Quebec", "0.05", "", "", "0.09975", "0.14975"},
    {"SK", "Saskatchewan", "0.05", "0.06", "", "", "0.11"},
    {"MB", "Manitoba", "0.05", "0.07", "", "", "0.12"},
    {"NS", "Nova Scotia", "0", "", "0.15", "", "0.15"},
    {"NB", "New Brunswick", "0", "", "0.15", "", "0.15"},
}};

constexpr std::array<std::string_view, 27> kEuMembers = {
    "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
    "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};

constexpr std::size_t kCodeBytes = 2;

// The pointer refers into the table passed in, so that table must outlive its use; the tables here
// have static storage.
template <typename Row, std::size_t N>
const Row* find_row(const std::array<Row, N>& table, std::string_view code) {
  // Upper-casing comes before the length test because full Unicode mapping can change the number
  // of bytes.
  const std::string key = to_upper_full(code);
  if (key.size() != kCodeBytes) return nullptr;
  for (const Row& row : table)
    if (row.code == key) return &row;
  return nullptr;
}

}  // namespace

std::optional<UsStateTaxInfo> us_state_tax_info(std::string_view state_code) {
  const UsRow* r = find_row(kUsStates, state_code);
  if (!r) return std::nullopt;
  return UsStateTaxInfo{r->code,   r->name,     d(r->rate), r->local, r->origin,
                        r->shipping, r->clothing, r->food,    r->digital};
}

std::optional<EuVatInfo> eu_vat_info(std::string_view country_code) {
  const EuRow* r = find_row(kEuVat, country_code);
  if (!r) return std::nullopt;
  // For "at" this gives 0.20 standard, 0.10 reduced, no super-reduced rate and 0.13 parking.
  return EuVatInfo{r->code, r->name, d(r->standard), od(r->reduced), od(r->super_reduced), od(r->parking)};
}

std::optional<CanadianTaxInfo> canadian_tax_info(std::string_view province_code) {
  const CaRow* r = find_row(kProvinces, province_code);
  if (!r) return std::nullopt;
  // GST goes through d and is always present: "ON" gives a GST of zero, no PST or QST, and 0.13
  // for both HST and total.
  return CanadianTaxInfo{r->code, r->name, d(r->gst), od(r->pst), od(r->hst), od(r->qst), d(r->total)};
}

bool is_eu_country(std::string_view country_code) {
  // No length test is needed here, since a key of another length equals no member.
  const std::string key = to_upper_full(country_code);
  for (std::string_view member : kEuMembers)
    if (member == key) return true;
  return false;
}

}  // namespace kestrune::tax
