// Texts of the lot enumerations, the available quantity of a lot and the
// generated lot number.
#include "engine/domains/lots/model.hpp"

#include <array>

#include "engine/core/enum_table.hpp"
#include "engine/core/unicode_case.hpp"

namespace kestrune::lots {

namespace {

constexpr std::array<std::string_view, kLotStatusCount> kStatusTexts = {
    "active", "quarantine", "expired", "consumed", "on_hold", "recalled", "scrapped"};

constexpr std::array<std::string_view, kLotStatusCount> kStatusNames = {
    "Active", "Quarantine", "Expired", "Consumed", "OnHold", "Recalled", "Scrapped"};

constexpr std::array<std::string_view, kLotTransactionTypeCount> kTransactionTexts = {
    "received", "consumed",    "adjusted", "reserved", "released", "quarantined", "quarantine_released",
    "transferred", "scrapped", "returned", "split",    "merged"};

constexpr std::array<std::string_view, kCertificateTypeCount> kCertificateTexts = {
    "coa", "coc", "msds", "sds", "test_report", "inspection_report", "country_of_origin", "other"};

// Characters of the SKU that go into a generated number.
constexpr std::size_t kLotNumberSkuChars = 6;

// The first `n` UTF-8 characters of `text` (all of it when shorter).
// Read whole with ASCII case folded.
constexpr EnumTable<LotStatus> kStatusTable{
    {.texts = kStatusTexts, .fold = TextFold::AsciiCase, .refusal = "Unknown lot status: "}};
constexpr EnumTable<LotStatus> kStatusNamesTable{{.texts = kStatusNames}};
constexpr EnumTable<LotTransactionType> kTransactionTable{{.texts = kTransactionTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<CertificateType> kCertificateTable{{.texts = kCertificateTexts, .fold = TextFold::AsciiCase}};

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t end = 0;
  std::size_t taken = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    if ((lead & 0xC0) != 0x80) {
      if (taken == n) break;
      ++taken;
    }
    ++end;
  }
  return text.substr(0, end);
}

}  // namespace

std::string_view lot_status_text(LotStatus status) { return kStatusTable.text(status); }

std::string_view lot_status_variant_name(LotStatus status) { return kStatusNamesTable.text(status); }

// Lower-casing the whole text and comparing exactly accepts the same texts as
// an ASCII case-insensitive comparison: no other character lower-cases into
// a letter of the seven forms.
Result<LotStatus, std::string> parse_lot_status(std::string_view text) {
  return kStatusTable.parse(text);
}

std::string_view lot_transaction_type_text(LotTransactionType type) { return kTransactionTable.text(type); }

std::optional<LotTransactionType> parse_lot_transaction_type(std::string_view text) {
  return kTransactionTable.find(text);
}

std::string_view certificate_type_text(CertificateType type) { return kCertificateTable.text(type); }

std::optional<CertificateType> parse_certificate_type(std::string_view text) { return kCertificateTable.find(text); }

Result<Decimal, std::string> Lot::available_quantity() const {
  KR_ASSIGN(Decimal free, quantity_remaining.checked_sub(quantity_reserved));
  return free.checked_sub(quantity_quarantined);
}

std::string generate_lot_number(std::string_view sku, const Instant& now, const Uuid& salt) {
  const std::string salt_text = salt.to_string();
  return "LOT-" + to_upper_full(first_chars(sku, kLotNumberSkuChars)) + "-" + std::to_string(now.unix_millis()) +
         "-" + salt_text.substr(salt_text.size() - 8);
}

}  // namespace kestrune::lots
