// Texts of the store-credit enumerations, read whole with ASCII case folded.
#include "engine/domains/payments/store_credits/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::payments {

namespace {

// Converts the three store-credit enumerations to and from text through one table each, so that
// writing and parsing share the same words; a text outside the table parses to an empty optional.
constexpr std::string_view kStatusTexts[] = {"active", "depleted", "expired", "voided"};
// The texts stand in the order of the enumerators in model.hpp, gift_card last as GiftCard is
// there, so a new value must take the same place in both.
constexpr std::string_view kReasonTexts[] = {"return", "loyalty", "compensation", "promotion", "manual", "gift_card"};
constexpr std::string_view kTypeTexts[] = {"issue", "apply", "adjust", "void", "expire"};

constexpr EnumTable<StoreCreditStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
// With case folded, Gift_Card matches gift_card; a spelling with a space instead of the underscore
// does not.
constexpr EnumTable<StoreCreditReason> kReasonTable{{.texts = kReasonTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<StoreCreditTransactionType> kTypeTable{{.texts = kTypeTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view store_credit_status_text(StoreCreditStatus s) { return kStatusTable.text(s); }
std::optional<StoreCreditStatus> parse_store_credit_status(std::string_view text) { return kStatusTable.find(text); }
std::string_view store_credit_reason_text(StoreCreditReason r) { return kReasonTable.text(r); }
std::optional<StoreCreditReason> parse_store_credit_reason(std::string_view text) { return kReasonTable.find(text); }
std::string_view store_credit_transaction_type_text(StoreCreditTransactionType t) { return kTypeTable.text(t); }
std::optional<StoreCreditTransactionType> parse_store_credit_transaction_type(std::string_view text) {
  return kTypeTable.find(text);
}

}  // namespace kestrune::payments
