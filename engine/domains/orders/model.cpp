// Order records: status texts and parsers, the status machine, the new-order
// checks, the line total, the order number and the stored address form.
#include "engine/domains/orders/model.hpp"

#include <array>
#include <atomic>
#include <cstdio>

#include "engine/core/enum_table.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/validators.hpp"

namespace kestrune::orders {

namespace {

// The JSON reader in json_forms.cpp keeps its own copy of these texts in the same order. A text
// changed here must change there too, or a status written with payment_status_text would no longer
// be read back.
constexpr std::array<std::string_view, kPaymentStatusCount> kPaymentStatusTexts = {
    "pending", "authorized", "paid", "partially_paid", "refunded", "partially_refunded", "failed"};
constexpr std::array<std::string_view, kFulfillmentStatusCount> kFulfillmentStatusTexts = {
    "unfulfilled", "partially_fulfilled", "fulfilled", "shipped", "delivered"};

// The text form, or the form without its underscores, ASCII case ignored;
// an order status also takes "canceled".
constexpr EnumSpelling kOrderStatusSpellings[] = {spelling("canceled", OrderStatus::Cancelled)};
constexpr EnumTable<OrderStatus> kOrderStatusTable{
    {.texts = kOrderStatusTexts, .spellings = kOrderStatusSpellings, .fold = TextFold::AsciiCaseOrCompact}};
constexpr EnumTable<PaymentStatus> kPaymentStatusTable{
    {.texts = kPaymentStatusTexts, .fold = TextFold::AsciiCaseOrCompact}};
constexpr EnumTable<FulfillmentStatus> kFulfillmentStatusTable{
    {.texts = kFulfillmentStatusTexts, .fold = TextFold::AsciiCaseOrCompact}};

}  // namespace

std::string_view payment_status_text(PaymentStatus status) { return kPaymentStatusTable.text(status); }

std::string_view fulfillment_status_text(FulfillmentStatus status) { return kFulfillmentStatusTable.text(status); }

// Unlike the exact JSON readers, these lookups fold the text: "PARTIALLYSHIPPED" finds the same
// status as "partially_shipped".
std::optional<OrderStatus> parse_order_status(std::string_view text) { return kOrderStatusTable.find(text); }

std::optional<PaymentStatus> parse_payment_status(std::string_view text) { return kPaymentStatusTable.find(text); }

std::optional<FulfillmentStatus> parse_fulfillment_status(std::string_view text) {
  return kFulfillmentStatusTable.find(text);
}

bool can_transition_to(OrderStatus from, OrderStatus to) {
  // Tested before the switch, so cancelled to cancelled is allowed although the switch gives a
  // final status no exit.
  if (from == to) return true;
  using S = OrderStatus;
  // Only direct steps count: pending to shipped is false even though a chain of moves leads there.
  // Once part of an order has shipped it can no longer be cancelled, since only pending, confirmed
  // and processing list Cancelled.
  switch (from) {
    case S::Pending: return to == S::Confirmed || to == S::Cancelled;
    case S::Confirmed: return to == S::Processing || to == S::Cancelled;
    case S::Processing:
      return to == S::PartiallyShipped || to == S::Shipped || to == S::Cancelled;
    case S::PartiallyShipped: return to == S::Shipped;
    case S::Shipped: return to == S::Delivered;
    case S::Delivered: return to == S::Refunded;
    case S::Cancelled:
    case S::Refunded: return false;
  }
  // Reached only when `from` holds a number that matches no case, such as one from a bad cast; the
  // move is refused.
  return false;
}

CurrencyCode default_order_currency() { return CurrencyCode::parse("USD").value(); }

Status<CommerceError> validate_address(const Address& address, std::string_view prefix) {
  const std::string p(prefix);
  KR_TRY(validate_text_length(p + ".line1", address.line1, kMaxAddressLineLength));
  KR_TRY(validate_text_length(p + ".city", address.city, kMaxAddressCityLength));
  KR_TRY(validate_postal_code(address.postal_code));
  KR_TRY(validate_text_length(p + ".country", address.country, kMaxAddressCountryLength));
  if (address.line2) KR_TRY(validate_text_length(p + ".line2", *address.line2, kMaxAddressLineLength));
  if (address.state) KR_TRY(validate_text_length(p + ".state", *address.state, kMaxAddressStateLength));
  return Unit{};
}

Status<CommerceError> validate_order_item(const CreateOrderItem& item) {
  if (item.product_id.is_nil())
    return Err(CommerceError::invalid_input("order_item.product_id", "cannot be nil"));
  if (item.variant_id && item.variant_id->is_nil())
    return Err(CommerceError::invalid_input("order_item.variant_id", "cannot be nil"));
  KR_TRY(validate_sku(item.sku));
  KR_TRY(validate_text_length("order_item.name", item.name, kMaxItemNameLength));
  // Refused before the subtotal is computed, so that the discount below is compared with a
  // positive quantity times the price.
  if (item.quantity <= 0)
    return Err(CommerceError::invalid_input("order_item.quantity", "must be greater than zero"));
  KR_TRY(validate_price(item.unit_price));
  if (item.discount) KR_TRY(validate_price(*item.discount));
  if (item.tax_amount) KR_TRY(validate_price(*item.tax_amount));
  // For quantity 3 at 10.00 the subtotal is 30.00: a discount of 30.00 passes and 30.01 fails. The
  // checked multiplication turns an overflow into a validation error.
  auto subtotal = Decimal::from_i64(item.quantity).checked_mul(item.unit_price);
  if (!subtotal.ok()) return Err(CommerceError::validation(subtotal.error()));
  if (item.discount && *item.discount > subtotal.value())
    return Err(CommerceError::validation("Order item discount cannot exceed subtotal"));
  return Unit{};
}

Status<CommerceError> validate_create_order(const CreateOrder& order) {
  if (order.customer_id.is_nil())
    return Err(CommerceError::invalid_input("order.customer_id", "cannot be nil"));
  if (order.currency) KR_TRY(validate_currency_code(order.currency->view()));
  if (order.items.empty()) return Err(CommerceError::validation("Order must have at least one item"));
  for (const CreateOrderItem& item : order.items) KR_TRY(validate_order_item(item));
  const CurrencyCode currency = order.currency.value_or(default_order_currency());
  // A second pass, so that the basic checks of the whole list come first: if item 1 has too many
  // decimals for the currency and item 2 has quantity 0, the quantity is what gets reported.
  for (const CreateOrderItem& item : order.items) {
    KR_TRY(check_money_scale_for_currency(currency, item.unit_price));
    if (item.discount) KR_TRY(check_money_scale_for_currency(currency, *item.discount));
    if (item.tax_amount) KR_TRY(check_money_scale_for_currency(currency, *item.tax_amount));
  }
  if (order.shipping_address) KR_TRY(validate_address(*order.shipping_address, "order.shipping_address"));
  if (order.billing_address) KR_TRY(validate_address(*order.billing_address, "order.billing_address"));
  return Unit{};
}

Result<Decimal, CommerceError> compute_line_total(std::int32_t quantity, const Decimal& unit_price,
                                                  const Decimal& discount, const Decimal& tax_amount) {
  // Nothing here checks signs: a discount above the subtotal would give a negative total, and it
  // is validate_order_item that refuses such a line.
  auto subtotal = Decimal::from_i64(quantity).checked_mul(unit_price);
  if (!subtotal.ok()) return Err(CommerceError::validation(subtotal.error()));
  auto discounted = subtotal.value().checked_sub(discount);
  if (!discounted.ok()) return Err(CommerceError::validation(discounted.error()));
  auto taxed = discounted.value().checked_add(tax_amount);
  if (!taxed.ok()) return Err(CommerceError::validation(taxed.error()));
  // Rounding comes last, so the steps before it lose nothing: 3 x 1.115 is 3.345, and half to even
  // makes it 3.34.
  return taxed.value().round_dp(kLineTotalScale);
}

Result<Decimal, CommerceError> compute_order_total(const std::vector<CreateOrderItem>& items) {
  Decimal total;
  for (const CreateOrderItem& item : items) {
    // Each line is rounded before it is added, so the order total equals the sum of the line
    // totals: two lines of 1 x 0.125 give 0.12 + 0.12 = 0.24, not 0.25.
    KR_ASSIGN(Decimal line, compute_line_total(item.quantity, item.unit_price,
                                               item.discount.value_or(Decimal()),
                                               item.tax_amount.value_or(Decimal())));
    auto sum = total.checked_add(line);
    if (!sum.ok()) return Err(CommerceError::validation(sum.error()));
    total = sum.value();
  }
  return total;
}

std::string generate_order_number() {
  static std::atomic<std::uint32_t> counter{0};
  // fetch_add hands each thread a different number, which is all that is needed, so relaxed
  // ordering is enough. The counter starts at 0 in each process and wraps after 2^32 numbers; the
  // time parts help to tell runs apart.
  const std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
  const Instant now = Instant::now();
  char buffer[64];
  // The modulo keeps the microseconds within six digits. 1,234,567 ns gives 001234, and counter
  // value 26 gives 0000001A.
  std::snprintf(buffer, sizeof buffer, "ORD-%lld-%06u-%08X", static_cast<long long>(now.unix_seconds()),
                static_cast<unsigned>((now.subsec_nanos() % Instant::kNanosPerSecond) / 1000), n);
  return buffer;
}

std::string serialize_address_json(const Address& address) {
  // The keys are written in a fixed order with no spaces, so equal addresses give identical text.
  // They must match the names in address_from_json, which reads this form back.
  std::string out = "{\"line1\":";
  json::write_json_string(out, address.line1);
  out += ",\"line2\":";
  // An absent value is written as null, not dropped, so the set of keys is the same for each
  // address.
  if (address.line2) json::write_json_string(out, *address.line2);
  else out += "null";
  out += ",\"city\":";
  json::write_json_string(out, address.city);
  out += ",\"state\":";
  if (address.state) json::write_json_string(out, *address.state);
  else out += "null";
  out += ",\"postal_code\":";
  json::write_json_string(out, address.postal_code);
  out += ",\"country\":";
  json::write_json_string(out, address.country);
  out += "}";
  return out;
}

}  // namespace kestrune::orders
