// Text forms, variant names and readers of the receiving enumerations, and
// the receipt number.
#include "engine/domains/procurement/receiving_model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_texts.hpp"

namespace kestrune::procurement {

namespace {

// One accepted stored form of an enumeration value.
template <typename E>
struct Form {
  std::string_view text;
  E value;
};

template <typename E, std::size_t N>
std::optional<E> read_form(const std::array<Form<E>, N>& forms, std::string_view text) {
  for (const Form<E>& form : forms) {
    if (str_eq_ignore_ascii_case(form.text, text)) return form.value;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 6> kTypeTexts = {"purchase_order", "transfer", "returns",
                                                        "adjustment", "production", "other"};
constexpr std::array<std::string_view, 6> kTypeNames = {"PurchaseOrder", "Transfer", "Return",
                                                        "Adjustment", "Production", "Other"};
constexpr std::array<Form<ReceiptType>, 9> kTypeForms = {{
    {"purchase_order", ReceiptType::PurchaseOrder},
    {"po", ReceiptType::PurchaseOrder},
    {"purchaseorder", ReceiptType::PurchaseOrder},
    {"transfer", ReceiptType::Transfer},
    {"returns", ReceiptType::Return},
    {"return", ReceiptType::Return},
    {"adjustment", ReceiptType::Adjustment},
    {"production", ReceiptType::Production},
    {"other", ReceiptType::Other},
}};

constexpr std::array<std::string_view, 7> kStatusTexts = {"expected",     "in_progress", "received", "inspecting",
                                                          "putting_away", "completed",   "cancelled"};
constexpr std::array<std::string_view, 7> kStatusNames = {"Expected",    "InProgress", "Received", "Inspecting",
                                                          "PuttingAway", "Completed",  "Cancelled"};
constexpr std::array<Form<ReceiptStatus>, 10> kStatusForms = {{
    {"expected", ReceiptStatus::Expected},
    {"in_progress", ReceiptStatus::InProgress},
    {"inprogress", ReceiptStatus::InProgress},
    {"received", ReceiptStatus::Received},
    {"inspecting", ReceiptStatus::Inspecting},
    {"putting_away", ReceiptStatus::PuttingAway},
    {"puttingaway", ReceiptStatus::PuttingAway},
    {"completed", ReceiptStatus::Completed},
    {"cancelled", ReceiptStatus::Cancelled},
    {"canceled", ReceiptStatus::Cancelled},
}};

constexpr std::array<std::string_view, 6> kItemStatusTexts = {"pending",    "partially_received", "received",
                                                              "inspecting", "rejected",           "put_away"};
constexpr std::array<std::string_view, 6> kItemStatusNames = {"Pending",    "PartiallyReceived", "Received",
                                                              "Inspecting", "Rejected",          "PutAway"};
constexpr std::array<Form<ReceiptItemStatus>, 8> kItemStatusForms = {{
    {"pending", ReceiptItemStatus::Pending},
    {"partially_received", ReceiptItemStatus::PartiallyReceived},
    {"partiallyreceived", ReceiptItemStatus::PartiallyReceived},
    {"received", ReceiptItemStatus::Received},
    {"inspecting", ReceiptItemStatus::Inspecting},
    {"rejected", ReceiptItemStatus::Rejected},
    {"put_away", ReceiptItemStatus::PutAway},
    {"putaway", ReceiptItemStatus::PutAway},
}};

constexpr std::array<std::string_view, 5> kPutAwayTexts = {"pending", "assigned", "in_progress", "completed",
                                                           "cancelled"};
constexpr std::array<Form<PutAwayStatus>, 7> kPutAwayForms = {{
    {"pending", PutAwayStatus::Pending},
    {"assigned", PutAwayStatus::Assigned},
    {"in_progress", PutAwayStatus::InProgress},
    {"inprogress", PutAwayStatus::InProgress},
    {"completed", PutAwayStatus::Completed},
    {"cancelled", PutAwayStatus::Cancelled},
    {"canceled", PutAwayStatus::Cancelled},
}};

// The number's random part: six hex digits of a UUID's text.
constexpr std::size_t kReceiptNumberRandomDigits = 6;

}  // namespace

std::string_view receipt_type_text(ReceiptType type) { return kTypeTexts[static_cast<std::size_t>(type)]; }
std::string_view receipt_type_variant_name(ReceiptType type) { return kTypeNames[static_cast<std::size_t>(type)]; }
std::optional<ReceiptType> parse_receipt_type(std::string_view text) { return read_form(kTypeForms, text); }

std::string_view receipt_status_text(ReceiptStatus status) { return kStatusTexts[static_cast<std::size_t>(status)]; }
std::string_view receipt_status_variant_name(ReceiptStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}
Result<ReceiptStatus, std::string> parse_receipt_status(std::string_view text) {
  if (auto status = read_form(kStatusForms, text)) return *status;
  return Err("Unknown receipt status: " + std::string(text));
}

std::string_view receipt_item_status_text(ReceiptItemStatus status) {
  return kItemStatusTexts[static_cast<std::size_t>(status)];
}
std::string_view receipt_item_status_variant_name(ReceiptItemStatus status) {
  return kItemStatusNames[static_cast<std::size_t>(status)];
}
std::optional<ReceiptItemStatus> parse_receipt_item_status(std::string_view text) {
  return read_form(kItemStatusForms, text);
}

std::string_view put_away_status_text(PutAwayStatus status) {
  return kPutAwayTexts[static_cast<std::size_t>(status)];
}
std::optional<PutAwayStatus> parse_put_away_status(std::string_view text) { return read_form(kPutAwayForms, text); }

std::string receipt_number_for(const Instant& now, const Uuid& random) {
  std::string suffix = random.to_string().substr(0, kReceiptNumberRandomDigits);
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "RCV-" + now.format("%Y%m%d") + "-" + suffix;
}

std::string generate_receipt_number() { return receipt_number_for(Instant::now(), Uuid::new_v4()); }

}  // namespace kestrune::procurement
