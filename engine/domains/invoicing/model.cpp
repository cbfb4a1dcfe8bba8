#include "engine/domains/invoicing/model.hpp"

#include <span>

#include "engine/core/enum_texts.hpp"

namespace kestrune::invoicing {

namespace {

template <typename E>
std::optional<E> match_text(std::span<const std::string_view> texts, std::string_view text) {
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (str_eq_ignore_ascii_case(texts[i], text)) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view invoice_status_text(InvoiceStatus status) {
  return kInvoiceStatusTexts[static_cast<std::size_t>(status)];
}

std::string_view invoice_type_text(InvoiceType type) { return kInvoiceTypeTexts[static_cast<std::size_t>(type)]; }

Result<InvoiceStatus, std::string> parse_invoice_status(std::string_view text) {
  if (auto status = match_text<InvoiceStatus>(kInvoiceStatusTexts, text)) return *status;
  return Err("Unknown invoice status: " + std::string(text));
}

Result<InvoiceType, std::string> parse_invoice_type(std::string_view text) {
  if (auto type = match_text<InvoiceType>(kInvoiceTypeTexts, text)) return *type;
  // The older names of the two memo kinds still appear in stored rows.
  if (str_eq_ignore_ascii_case(text, "credit_note")) return InvoiceType::CreditMemo;
  if (str_eq_ignore_ascii_case(text, "debit_note")) return InvoiceType::DebitMemo;
  return Err("Unknown invoice type: " + std::string(text));
}

std::string generate_invoice_number() {
  return "INV-" + Instant::now().format("%Y%m%d%H%M%S%3f") + "-" + Uuid::new_v4().to_simple_string().substr(0, 8);
}

Decimal round2(const Decimal& value) {
  if (value.scale() <= 2) return value;
  return value.round_dp_with_strategy(2, RoundingStrategy::MidpointAwayFromZero);
}

}  // namespace kestrune::invoicing
