// Texts of the prepayment enumerations, read whole with ASCII case folded.
#include "engine/domains/payments/prepayments/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::payments {

namespace {

// Converts the prepayment status and target type to and from their stored texts. Each enumeration
// has one table for both directions, so the text written to a column is the text the row readers
// look up; the texts stand in enumerator order.
constexpr std::string_view kStatusTexts[] = {"open", "applied", "refunded", "cancelled"};
constexpr std::string_view kTargetTexts[] = {"bill", "payment_obligation"};

constexpr EnumTable<PrepaymentStatus> kStatusTable{{.texts = kStatusTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<PrepaymentTargetType> kTargetTable{{.texts = kTargetTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view prepayment_status_text(PrepaymentStatus s) { return kStatusTable.text(s); }
// A text outside the table gives no value, which map_prepayment reports as a column failure.
std::optional<PrepaymentStatus> parse_prepayment_status(std::string_view text) { return kStatusTable.find(text); }
std::string_view prepayment_target_type_text(PrepaymentTargetType t) { return kTargetTable.text(t); }
std::optional<PrepaymentTargetType> parse_prepayment_target_type(std::string_view text) {
  return kTargetTable.find(text);
}

}  // namespace kestrune::payments
