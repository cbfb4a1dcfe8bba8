/*
 * Maps invoice statuses and types to their stored texts and back, builds invoice numbers and
 * rounds money. Both directions of a mapping use one constant table, so writer and parser share
 * the same words.
 */
#include "engine/domains/invoicing/model.hpp"

#include "engine/core/enum_table.hpp"

namespace kestrune::invoicing {

namespace {

// Read whole with ASCII case folded; the older names of the two memo kinds
// still appear in stored rows.
constexpr EnumTable<InvoiceStatus> kStatusTable{
    {.texts = kInvoiceStatusTexts, .fold = TextFold::AsciiCase, .refusal = "Unknown invoice status: "}};
// Extra words for reading: "credit_note" parses to CreditMemo, whose own text in kInvoiceTypeTexts
// is "credit_memo".
constexpr EnumSpelling kTypeSpellings[] = {spelling("credit_note", InvoiceType::CreditMemo),
                                           spelling("debit_note", InvoiceType::DebitMemo)};
constexpr EnumTable<InvoiceType> kTypeTable{{.texts = kInvoiceTypeTexts, .spellings = kTypeSpellings,
                                             .fold = TextFold::AsciiCase, .refusal = "Unknown invoice type: "}};

}  // namespace

std::string_view invoice_status_text(InvoiceStatus status) { return kStatusTable.text(status); }

std::string_view invoice_type_text(InvoiceType type) { return kTypeTable.text(type); }

Result<InvoiceStatus, std::string> parse_invoice_status(std::string_view text) { return kStatusTable.parse(text); }

Result<InvoiceType, std::string> parse_invoice_type(std::string_view text) { return kTypeTable.parse(text); }

std::string generate_invoice_number() {
  // The simple UUID form has no hyphens, so all eight characters are hex digits.
  return "INV-" + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_simple_string().substr(0, 8);
}

Decimal round2(const Decimal& value) {
  // Tests the scale held, not the value: 2.500 with scale 3 goes on to rounding.
  if (value.scale() <= 2) return value;
  return value.round_dp_with_strategy(2, RoundingStrategy::MidpointAwayFromZero);
}

}  // namespace kestrune::invoicing
