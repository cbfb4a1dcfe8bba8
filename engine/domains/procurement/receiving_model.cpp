// Text forms, variant names and readers of the receiving enumerations, and
// the receipt number.
#include "engine/domains/procurement/receiving_model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_table.hpp"

namespace kestrune::procurement {

namespace {

// The readers fold ASCII case and take the texts and these other spellings.
constexpr std::array<std::string_view, 6> kTypeTexts = {"purchase_order", "transfer", "returns",
                                                        "adjustment", "production", "other"};
// No enumerator stands beside a name, so position alone ties the two together and both arrays must
// follow the same order. The third entry shows that text and name can differ by more than case:
// "returns" against "Return".
constexpr std::array<std::string_view, 6> kTypeNames = {"PurchaseOrder", "Transfer", "Return",
                                                        "Adjustment", "Production", "Other"};
// Accepted when reading but never written. With case folding "PO" reads as PurchaseOrder, whose
// text is still "purchase_order". The other two spellings let the variant names "PurchaseOrder"
// and "Return" be read as well.
constexpr EnumSpelling kTypeSpellings[] = {spelling("po", ReceiptType::PurchaseOrder),
                                           spelling("purchaseorder", ReceiptType::PurchaseOrder),
                                           spelling("return", ReceiptType::Return)};
constexpr EnumTable<ReceiptType> kTypeTable{
    {.texts = kTypeTexts, .spellings = kTypeSpellings, .fold = TextFold::AsciiCase}};
// Has no spellings and no folding because it is only used to turn a value into its name, not to
// read one.
constexpr EnumTable<ReceiptType> kTypeNameTable{{.texts = kTypeNames}};

constexpr std::array<std::string_view, 7> kStatusTexts = {"expected",     "in_progress", "received", "inspecting",
                                                          "putting_away", "completed",   "cancelled"};
constexpr std::array<std::string_view, 7> kStatusNames = {"Expected",    "InProgress", "Received", "Inspecting",
                                                          "PuttingAway", "Completed",  "Cancelled"};
// "inprogress" and "puttingaway" are the variant names after folding, which the underscored texts
// alone would not match. "canceled" admits the spelling with one l.
constexpr EnumSpelling kStatusSpellings[] = {spelling("inprogress", ReceiptStatus::InProgress),
                                             spelling("puttingaway", ReceiptStatus::PuttingAway),
                                             spelling("canceled", ReceiptStatus::Cancelled)};
// The only table here with a refusal text, because receipt statuses are read through parse, which
// gives an error message, while the other enumerations use find, which gives an empty result.
constexpr EnumTable<ReceiptStatus> kStatusTable{{.texts = kStatusTexts, .spellings = kStatusSpellings,
                                                 .fold = TextFold::AsciiCase,
                                                 .refusal = "Unknown receipt status: "}};
constexpr EnumTable<ReceiptStatus> kStatusNameTable{{.texts = kStatusNames}};

constexpr std::array<std::string_view, 6> kItemStatusTexts = {"pending",    "partially_received", "received",
                                                              "inspecting", "rejected",           "put_away"};
constexpr std::array<std::string_view, 6> kItemStatusNames = {"Pending",    "PartiallyReceived", "Received",
                                                              "Inspecting", "Rejected",          "PutAway"};
// Covers the two variant names that folding alone does not turn into their texts:
// "PartiallyReceived" and "PutAway" lack the underscore.
constexpr EnumSpelling kItemStatusSpellings[] = {spelling("partiallyreceived", ReceiptItemStatus::PartiallyReceived),
                                                 spelling("putaway", ReceiptItemStatus::PutAway)};
constexpr EnumTable<ReceiptItemStatus> kItemStatusTable{
    {.texts = kItemStatusTexts, .spellings = kItemStatusSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<ReceiptItemStatus> kItemStatusNameTable{{.texts = kItemStatusNames}};

// These texts are what the put-away moves store in the status column, and the query behind a
// receipt's put-away total spells out "completed" itself. Changing that entry means changing the
// query and the rows already stored.
constexpr std::array<std::string_view, 5> kPutAwayTexts = {"pending", "assigned", "in_progress", "completed",
                                                           "cancelled"};
constexpr EnumSpelling kPutAwaySpellings[] = {spelling("inprogress", PutAwayStatus::InProgress),
                                              spelling("canceled", PutAwayStatus::Cancelled)};
constexpr EnumTable<PutAwayStatus> kPutAwayTable{
    {.texts = kPutAwayTexts, .spellings = kPutAwaySpellings, .fold = TextFold::AsciiCase}};

// The number's random part: six hex digits of a UUID's text.
constexpr std::size_t kReceiptNumberRandomDigits = 6;

}  // namespace

std::string_view receipt_type_text(ReceiptType type) { return kTypeTable.text(type); }
std::string_view receipt_type_variant_name(ReceiptType type) { return kTypeNameTable.text(type); }
std::optional<ReceiptType> parse_receipt_type(std::string_view text) { return kTypeTable.find(text); }

std::string_view receipt_status_text(ReceiptStatus status) { return kStatusTable.text(status); }
std::string_view receipt_status_variant_name(ReceiptStatus status) { return kStatusNameTable.text(status); }
// Unlike the other readers, this one tells the caller why it failed: "shipped" gives an error with
// the table's refusal text, where parse_receipt_type would just give nothing.
Result<ReceiptStatus, std::string> parse_receipt_status(std::string_view text) { return kStatusTable.parse(text); }

std::string_view receipt_item_status_text(ReceiptItemStatus status) { return kItemStatusTable.text(status); }
std::string_view receipt_item_status_variant_name(ReceiptItemStatus status) {
  return kItemStatusNameTable.text(status);
}
std::optional<ReceiptItemStatus> parse_receipt_item_status(std::string_view text) {
  return kItemStatusTable.find(text);
}

std::string_view put_away_status_text(PutAwayStatus status) { return kPutAwayTable.text(status); }
// Gives nothing for an unknown text. The put-away moves rely on this to treat an unreadable status
// as not completed instead of failing.
std::optional<PutAwayStatus> parse_put_away_status(std::string_view text) { return kPutAwayTable.find(text); }

// Depends only on its arguments, so a fixed time and UUID always give the same number. For 5 March
// 2024 and a UUID starting with 9f1c2a7b the result is "RCV-20240305-9F1C2A".
std::string receipt_number_for(const Instant& now, const Uuid& random) {
  // A UUID's text starts with eight hex digits before its first hyphen, so the six taken here
  // never include a hyphen.
  std::string suffix = random.to_string().substr(0, kReceiptNumberRandomDigits);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "RCV-" + now.format("%Y%m%d") + "-" + suffix;
}

// Six hex digits allow 16,777,216 different endings for one date. Nothing here compares the number
// with those already given out, so a repeat is unlikely but not ruled out.
std::string generate_receipt_number() { return receipt_number_for(Instant::now(), Uuid::new_v4()); }

}  // namespace kestrune::procurement
