/*
 * Turns cart statuses into their texts and back, checks cart input, and derives a cart's totals
 * from its lines. The checks change nothing and stop at the first problem, returning an error that
 * names the field or, for an amount's scale, whatever the currency check reports. recompute_totals
 * edits the Cart it is given, so it has to run again after a change to a line, the discount or the
 * shipping, or the stored totals go stale. Nothing here touches the database.
 */
#include "engine/domains/carts/model.hpp"

#include "engine/core/enum_table.hpp"

#include <array>

namespace kestrune::carts {

namespace {

// Listed in the order of the CartStatus enumerators, which is all that pairs a text with its
// status; a new status needs its text at the same position.
constexpr std::array<std::string_view, 7> kStatusTexts = {
    "active", "ready_for_payment", "payment_pending", "completed", "abandoned", "cancelled", "expired",
};
// Read exactly as stored.
constexpr EnumTable<CartStatus> kStatusTable{{.texts = kStatusTexts}};

Status<CommerceError> check_amount(const Decimal& amount, const CurrencyCode& currency, const char* field) {
  if (amount.is_negative()) return Err(CommerceError::invalid_input(field, "cannot be negative"));
  return check_money_scale_for_currency(currency, amount);
}

// True for an empty string as well as one of only spaces, tabs and line breaks.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// round_dp drops surplus places and rescale pads missing ones, so at scale 2 an amount of 5
// becomes 5.00.
Decimal at_scale(const Decimal& amount, std::uint32_t scale) { return amount.round_dp(scale).rescale(scale); }

}  // namespace

std::string_view cart_status_text(CartStatus status) { return kStatusTable.text(status); }

std::optional<CartStatus> parse_cart_status(std::string_view text) { return kStatusTable.find(text); }

bool cart_status_is_open(CartStatus status) {
  return status == CartStatus::Active || status == CartStatus::ReadyForPayment ||
         status == CartStatus::PaymentPending;
}

orders::Address into_address(const CartAddress& address) {
  return orders::Address{address.line1, address.line2, address.city,
                         address.state, address.postal_code, address.country};
}

std::int64_t Cart::item_count() const {
  std::int64_t units = 0;
  // Summed in 64 bits, since the 32-bit quantities of several lines could overflow together.
  for (const CartItem& item : items) units += item.quantity;
  return units;
}

Status<CommerceError> validate_add_cart_item(const AddCartItem& item, const CurrencyCode& currency) {
  if (blank(item.sku)) return Err(CommerceError::invalid_input("sku", "cannot be empty"));
  if (blank(item.name)) return Err(CommerceError::invalid_input("name", "cannot be empty"));
  if (item.quantity < 1) return Err(CommerceError::invalid_input("quantity", "must be at least 1"));
  KR_TRY(check_amount(item.unit_price, currency, "unit_price"));
  if (item.original_price) KR_TRY(check_amount(*item.original_price, currency, "original_price"));
  if (item.weight && item.weight->is_negative())
    return Err(CommerceError::invalid_input("weight", "cannot be negative"));
  return Unit{};
}

Status<CommerceError> validate_cart_address(const CartAddress& address) {
  // The order decides which field is reported when several are blank. line2 and state may stay
  // empty.
  const std::pair<const char*, const std::string*> required[] = {
      {"first_name", &address.first_name}, {"last_name", &address.last_name},
      {"line1", &address.line1},           {"city", &address.city},
      {"postal_code", &address.postal_code}, {"country", &address.country},
  };
  for (const auto& [field, value] : required) {
    if (blank(*value)) return Err(CommerceError::invalid_input(field, "cannot be empty"));
  }
  return Unit{};
}

// On failure the cart may be left partly updated: lines before the failing one already carry new
// totals.
Status<CommerceError> recompute_totals(Cart& cart) {
  const std::uint32_t scale = currency_scale(cart.currency);
  auto fail = [](const std::string& reason) { return CommerceError::validation("Cart total out of range: " + reason); };
  Decimal subtotal = Decimal::zero();
  Decimal line_tax = Decimal::zero();
  for (CartItem& item : cart.items) {
    // Shown at the currency's scale like every other amount (0 in USD is
    // 0.00); more places than that are kept, never rounded away.
    if (item.discount_amount.scale() < scale) item.discount_amount = item.discount_amount.rescale(scale);
    if (item.tax_amount.scale() < scale) item.tax_amount = item.tax_amount.rescale(scale);
    auto gross = item.unit_price.checked_mul(Decimal::from_i64(item.quantity));
    if (!gross.ok()) return Err(fail(gross.error()));
    auto net = gross.value().checked_sub(item.discount_amount);
    if (!net.ok()) return Err(fail(net.error()));
    auto total = net.value().checked_add(item.tax_amount);
    if (!total.ok()) return Err(fail(total.error()));
    // 3 x 9.99 - 5.00 + 2.00 gives 26.97; 1 x 5.00 - 8.00 + 0.50 would be -2.50 and is stored as
    // 0.00.
    item.total = total.value().is_negative() ? at_scale(Decimal::zero(), scale) : at_scale(total.value(), scale);
    // The subtotal adds the gross amount, so a line's own discount lowers only that line's total.
    auto sum = subtotal.checked_add(gross.value());
    if (!sum.ok()) return Err(fail(sum.error()));
    subtotal = sum.value();
    // Tax is summed unrounded and rounded once below: three lines of 0.004 make 0.012, hence 0.01,
    // not three times 0.00.
    auto tax = line_tax.checked_add(item.tax_amount);
    if (!tax.ok()) return Err(fail(tax.error()));
    line_tax = tax.value();
  }
  cart.subtotal = at_scale(subtotal, scale);
  // The cap overwrites the stored discount: 25.00 on a subtotal of 20.00 becomes 20.00 and does
  // not grow back when lines are added later.
  if (Decimal::compare(cart.discount_amount, cart.subtotal) > 0) cart.discount_amount = cart.subtotal;
  cart.discount_amount = at_scale(cart.discount_amount, scale);
  cart.tax_amount = at_scale(line_tax, scale);
  cart.shipping_amount = at_scale(cart.shipping_amount, scale);
  auto grand = cart.subtotal.checked_sub(cart.discount_amount);
  // Each step runs only if the one before succeeded, so the single check below reports the first
  // failure. 50.00 - 5.00 + 7.50 + 4.20 gives 56.70.
  if (grand.ok()) grand = grand.value().checked_add(cart.shipping_amount);
  if (grand.ok()) grand = grand.value().checked_add(cart.tax_amount);
  if (!grand.ok()) return Err(fail(grand.error()));
  cart.grand_total = grand.value().is_negative() ? at_scale(Decimal::zero(), scale) : at_scale(grand.value(), scale);
  return Unit{};
}

}  // namespace kestrune::carts
