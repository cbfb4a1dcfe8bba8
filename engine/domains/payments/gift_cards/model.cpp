// Gift-card enumerations and redemption codes.
#include "engine/domains/payments/gift_cards/model.hpp"

#include <array>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/enum_table.hpp"
#include "engine/domains/payments/rows.hpp"

namespace kestrune::payments {

namespace {
// Read whole with ASCII case folded.
constexpr std::string_view kStatusTexts[] = {"active", "depleted", "expired", "disabled"};
// Listed in the order of the enumerators: Charge, Refund, Adjustment.
constexpr std::string_view kTypeTexts[] = {"charge", "refund", "adjustment"};
constexpr EnumTable<GiftCardStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<GiftCardTransactionType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};
constexpr std::size_t kCodeDigits = 16;
constexpr std::size_t kVersionDigitPosition = 12;  // first digit of the fourth group
}  // namespace

std::string_view gift_card_status_text(GiftCardStatus s) { return kStatusTable.text(s); }
std::optional<GiftCardStatus> parse_gift_card_status(std::string_view text) { return kStatusTable.find(text); }

std::string_view gift_card_transaction_type_text(GiftCardTransactionType t) { return kTypeTable.text(t); }
std::optional<GiftCardTransactionType> parse_gift_card_transaction_type(std::string_view text) {
  return kTypeTable.find(text);
}

Result<std::string, CommerceError> generate_gift_card_code() {
  // One random byte per digit. The byte at index 12 is drawn but not used, as that digit is fixed.
  std::array<std::uint8_t, kCodeDigits> random{};
  auto filled = crypto::random_bytes(random);
  // A failing random source ends the call with an internal error; no code is built from the zeroed
  // buffer.
  if (!filled.ok()) return Err(CommerceError::internal(filled.error()));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string code;
  // Sixteen digits plus three dashes, 19 characters.
  code.reserve(kCodeDigits + 3);
  for (std::size_t i = 0; i < kCodeDigits; ++i) {
    if (i > 0 && i % 4 == 0) code += '-';
    // The low four bits pick the digit, so byte 0xB7 gives 7. Sixteen digits divide 256 evenly,
    // which keeps each equally likely. At index 12 the dash is added first, then the fixed 4.
    code += i == kVersionDigitPosition ? '4' : kHex[random[i] & 0x0F];
  }
  return code;
}

}  // namespace kestrune::payments
