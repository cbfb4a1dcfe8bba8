// Engine records of the pricing area into their Python-facing forms.
#include <cctype>

#include "bindings/pricing/bindings.hpp"
#include "bindings/runtime/record_values.hpp"

namespace kestrune::py {

// Promotion enumerations show their printed name in lower case ("buyxgety").
std::string shown(std::string_view printed) {
  std::string out(printed);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

PromotionPy promotion_to_py(pricing::Promotion&& p) {
  PromotionPy out;
  out.id = p.id.to_string();
  out.code = std::move(p.code);
  out.name = std::move(p.name);
  out.description = std::move(p.description);
  out.promotion_type = shown(pricing::printed_name(p.promotion_type));
  out.trigger = shown(pricing::printed_name(p.trigger));
  out.target = shown(pricing::printed_name(p.target));
  out.stacking = shown(pricing::printed_name(p.stacking));
  out.status = shown(pricing::printed_name(p.status));
  out.percentage_off = optional_f64(p.percentage_off);
  out.fixed_amount_off = optional_f64(p.fixed_amount_off);
  out.max_discount_amount = optional_f64(p.max_discount_amount);
  out.buy_quantity = p.buy_quantity;
  out.get_quantity = p.get_quantity;
  out.starts_at = p.starts_at.to_rfc3339();
  out.ends_at = optional_text(p.ends_at);
  out.total_usage_limit = p.total_usage_limit;
  out.per_customer_limit = p.per_customer_limit;
  out.usage_count = p.usage_count;
  out.currency = p.currency.to_string();
  out.priority = p.priority;
  out.created_at = p.created_at.to_rfc3339();
  out.updated_at = p.updated_at.to_rfc3339();
  return out;
}

CouponPy coupon_to_py(pricing::Coupon&& c) {
  CouponPy out;
  out.id = c.id.to_string();
  out.promotion_id = c.promotion_id.to_string();
  out.code = std::move(c.code);
  out.status = shown(pricing::printed_name(c.status));
  out.usage_limit = c.usage_limit;
  out.per_customer_limit = c.per_customer_limit;
  out.usage_count = c.usage_count;
  out.starts_at = optional_text(c.starts_at);
  out.ends_at = optional_text(c.ends_at);
  out.created_at = c.created_at.to_rfc3339();
  out.updated_at = c.updated_at.to_rfc3339();
  return out;
}

ApplyPromotionsResultPy apply_result_to_py(pricing::PromotionApplicationResult&& r) {
  ApplyPromotionsResultPy out;
  out.original_subtotal = r.original_subtotal.to_f64();
  out.total_discount = r.total_discount.to_f64();
  out.discounted_subtotal = r.discounted_subtotal.to_f64();
  out.original_shipping = r.original_shipping.to_f64();
  out.shipping_discount = r.shipping_discount.to_f64();
  out.final_shipping = r.final_shipping.to_f64();
  out.grand_total = r.grand_total.to_f64();
  for (auto& a : r.applied_promotions)
    out.applied_promotions.push_back(AppliedPromotionPy{a.promotion_id.to_string(), std::move(a.promotion_name),
                                                        std::move(a.coupon_code), a.discount_amount.to_f64(),
                                                        shown(pricing::printed_name(a.promotion_type))});
  return out;
}

PromotionUsagePy promotion_usage_to_py(pricing::PromotionUsage&& u) {
  return PromotionUsagePy{u.id.to_string(),           u.promotion_id.to_string(), optional_text(u.coupon_id),
                          optional_text(u.customer_id), optional_text(u.order_id),    optional_text(u.cart_id),
                          u.discount_amount.to_f64(), u.currency.to_string(),     u.used_at.to_rfc3339()};
}

ExchangeRatePy exchange_rate_to_py(pricing::ExchangeRate&& r) {
  return ExchangeRatePy{r.id.to_string(),
                        std::string(currency_text(r.base_currency)),
                        std::string(currency_text(r.quote_currency)),
                        r.rate.to_f64(),
                        std::move(r.source),
                        r.rate_at.to_rfc3339(),
                        r.created_at.to_rfc3339(),
                        r.updated_at.to_rfc3339()};
}

ConversionResultPy conversion_to_py(pricing::ConversionResult&& r) {
  return ConversionResultPy{r.original_amount.to_f64(),
                            std::string(currency_text(r.original_currency)),
                            r.converted_amount.to_f64(),
                            std::string(currency_text(r.target_currency)),
                            r.rate.to_f64(),
                            r.inverse_rate.to_f64(),
                            r.rate_at.to_rfc3339()};
}

StoreCurrencySettingsPy settings_to_py(pricing::StoreCurrencySettings&& s) {
  StoreCurrencySettingsPy out;
  out.base_currency = std::string(currency_text(s.base_currency));
  for (Currency c : s.enabled_currencies) out.enabled_currencies.emplace_back(currency_text(c));
  out.auto_convert = s.auto_convert;
  out.rounding_mode = std::string(pricing::rounding_mode_text(s.rounding_mode));
  return out;
}

PriceLevelPy price_level_to_py(pricing::PriceLevel&& l) {
  return PriceLevelPy{l.id.to_string(),
                      std::move(l.name),
                      std::move(l.code),
                      std::move(l.description),
                      std::string(pricing::price_adjustment_type_text(l.adjustment_type)),
                      l.adjustment_value.to_string(),
                      l.currency.to_string(),
                      l.is_active,
                      l.created_at.to_rfc3339(),
                      l.updated_at.to_rfc3339()};
}

PriceSchedulePy price_schedule_to_py(pricing::PriceSchedule&& s) {
  return PriceSchedulePy{s.id.to_string(),          std::move(s.name),        std::move(s.code),
                         s.currency.to_string(),    optional_text(s.starts_at), optional_text(s.ends_at),
                         s.is_active,               s.priority,               s.created_at.to_rfc3339(),
                         s.updated_at.to_rfc3339()};
}

PriceListEntryPy price_entry_to_py(pricing::PriceListEntry&& e) {
  return PriceListEntryPy{e.owner_id.to_string(), e.product_id.to_string(), e.price.to_string(),
                          e.created_at.to_rfc3339(), e.updated_at.to_rfc3339()};
}

}  // namespace kestrune::py
