// The rules the subscription operations share: the amount checks, interval
// lengths and instant arithmetic, generated plan codes and subscription
// numbers, and the amounts of a billing cycle.
#include "engine/domains/subscriptions/model.hpp"

#include <unicode/utf8.h>

#include <cstdio>
#include <cstring>

#include "engine/core/unicode_case.hpp"

namespace kestrune::subscriptions {

namespace {

constexpr std::int64_t kDaySeconds = Instant::kSecondsPerDay;
// A custom interval without its own length.
constexpr std::int64_t kDefaultCustomDays = 30;
// Characters of a name kept for a generated plan code.
constexpr std::size_t kPlanCodeNameChars = 20;
// Keeps the suffix to four digits: 12345 becomes 2345, and 7 is printed as 0007.
constexpr std::uint32_t kPlanCodeSuffixRange = 10000;
constexpr std::string_view kInstantOverflow = "`DateTime + TimeDelta` overflowed";

// The first four bytes of a random UUID: 32 random bits (a version-4 UUID
// fixes bits only in bytes 6 and 8).
std::uint32_t random_u32(const Uuid& source) {
  const auto& b = source.bytes();
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// Decides which characters of a name survive into a plan code. U8_NEXT reports malformed UTF-8 as
// a negative value, which has to be turned away before the cast to char32_t would make it a huge
// code point. The space is the only whitespace kept; tabs and line breaks are dropped.
bool is_kept_code_char(UChar32 c) {
  if (c < 0) return false;
  if (c == ' ') return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return is_unicode_alphanumeric(static_cast<char32_t>(c));
}

}  // namespace

// Checks each amount independently, so one call can append several issues: a price of -1 with a
// discount_percent of 5 gives two.
void validate_subscription_amounts(FieldIssues& issues, const std::optional<Decimal>& price,
                                   const std::optional<Decimal>& setup_fee,
                                   const std::optional<Decimal>& discount_percent,
                                   const std::optional<Decimal>& discount_amount) {
  if (price && price->is_negative()) issues.emplace_back("price", "cannot be negative");
  if (setup_fee && setup_fee->is_negative()) issues.emplace_back("setup_fee", "cannot be negative");
  // Both ends are allowed. Ten per cent is 0.10; a caller passing 10 is refused.
  if (discount_percent && (discount_percent->is_negative() || *discount_percent > Decimal::one()))
    issues.emplace_back("discount_percent", "must be a fraction between 0 and 1");
  if (discount_amount && discount_amount->is_negative()) issues.emplace_back("discount_amount", "cannot be negative");
}

// Periods are fixed day counts, not calendar months: a monthly period from 31 January ends on 2
// March in a common year, and twelve of them cover 360 days.
std::int64_t billing_interval_seconds(BillingInterval interval, std::optional<std::int32_t> custom_days) {
  switch (interval) {
    case BillingInterval::Weekly: return 7 * kDaySeconds;
    case BillingInterval::Biweekly: return 14 * kDaySeconds;
    case BillingInterval::Monthly: return 30 * kDaySeconds;
    case BillingInterval::Bimonthly: return 60 * kDaySeconds;
    case BillingInterval::Quarterly: return 90 * kDaySeconds;
    case BillingInterval::Semiannual: return 180 * kDaySeconds;
    case BillingInterval::Annual: return 365 * kDaySeconds;
    // Leaves the switch for the custom calculation. There is no default label, so a compiler that
    // warns about unhandled enumerators can point out a new interval.
    case BillingInterval::Custom: break;
  }
  // Widened to 64 bits before multiplying, because an int32 of days times the seconds in a day can
  // exceed 32 bits.
  return (custom_days ? std::int64_t{*custom_days} : kDefaultCustomDays) * kDaySeconds;
}

Result<Instant, std::string> add_seconds(const Instant& at, std::int64_t seconds) {
  // Years outside 0..9999 have no RFC 3339 text: such an instant could be
  // written but never read back.
  static const std::int64_t kFirst = Instant::from_civil(*Date::from_ymd(0, 1, 1), 0, 0, 0)->unix_seconds();
  static const std::int64_t kLast = Instant::from_civil(*Date::from_ymd(9999, 12, 31), 23, 59, 59)->unix_seconds();
  std::int64_t moved = 0;
  // The sum is tested for 64-bit overflow before the year bounds, as a wrapped sum could fall
  // inside them. Adding 14 days to 20 December 9999 does not overflow the integer but passes kLast
  // and fails.
  if (__builtin_add_overflow(at.unix_seconds(), seconds, &moved) || moved < kFirst || moved > kLast)
    return Err(std::string(kInstantOverflow));
  return at.plus_seconds(seconds);
}

// For "Gold Box #1!" and suffix 12345 the kept text is "GOLD BOX 1" and the code
// "GOLD-BOX-1-2345".
std::string generate_plan_code(std::string_view name, std::uint32_t suffix) {
  const std::string upper = to_upper_full(name);
  std::string kept;
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(upper.data());
  const auto length = static_cast<std::int32_t>(upper.size());
  std::int32_t i = 0;
  // Counts kept characters, not bytes, so a multi-byte letter uses one of the 20 places and is
  // never cut in half. Dropped characters use none.
  while (i < length && count < kPlanCodeNameChars) {
    const std::int32_t start = i;
    UChar32 c;
    // Moves i past the character even when it is malformed, so the continue below cannot loop
    // forever.
    U8_NEXT(bytes, i, length, c);
    if (!is_kept_code_char(c)) continue;
    kept.append(upper, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    ++count;
  }
  // Trimmed after the cut and before spaces become hyphens, so a cut that ends on a space leaves
  // no stray hyphen. Inner runs of spaces stay, one hyphen each.
  std::string code(trim_unicode_whitespace(kept));
  for (char& ch : code)
    if (ch == ' ') ch = '-';
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(suffix % kPlanCodeSuffixRange));
  return (code.empty() ? std::string("PLAN") : code) + "-" + digits;
}

std::string generate_plan_code(std::string_view name) { return generate_plan_code(name, random_u32(Uuid::new_v4())); }

std::string subscription_number(const Instant& now, const Uuid& salt) {
  char buffer[48];
  // Zero padding keeps the last part at eight digits: salt bytes 00 00 00 1F give 0000001F. The
  // longest result, with a 20-character number, is 33 characters and fits the buffer.
  std::snprintf(buffer, sizeof buffer, "SUB-%lld-%08X", static_cast<long long>(now.unix_millis()),
                static_cast<unsigned>(random_u32(salt)));
  return buffer;
}

Result<Decimal, std::string> shared_unit_price(const Decimal& plan_price, std::size_t plan_item_count,
                                               const CurrencyCode& currency) {
  // A plan without lines counts as one share, which avoids dividing by zero.
  const std::size_t shares = plan_item_count == 0 ? 1 : plan_item_count;
  KR_ASSIGN(Decimal share, plan_price.checked_div(Decimal::from_u64(shares)));
  // Rounded shares need not add up to the plan price: 100.00 USD over 3 lines gives 33.33 each,
  // 99.99 together.
  return share.round_dp(currency_scale(currency));
}

// Lines of 19.99 and 10.005 USD sum to 29.995, a subtotal of 30.00; a fixed discount of 5.00 and a
// fraction of 0.10 give 5.00 + 3.00 = 8.00, and the total is 22.00.
Result<CycleAmounts, std::string> compute_cycle_amounts(std::span<const Decimal> line_totals, const Decimal& price,
                                                        const std::optional<Decimal>& discount_percent,
                                                        const std::optional<Decimal>& discount_amount,
                                                        const CurrencyCode& currency) {
  Decimal sum;
  // The price counts only when there are no lines; otherwise it is ignored, even if the lines add
  // up to something else.
  if (line_totals.empty()) {
    sum = price;
  } else {
    for (const Decimal& line : line_totals) {
      KR_ASSIGN(sum, sum.checked_add(line));
    }
  }
  // Every amount of the cycle in the currency's places, the subtotal too: a
  // plan priced 29.999 USD (or lines whose sum has a third place) bills
  // 30.00, and the discount is taken from what the cycle shows, so that
  // subtotal less discount is the total to the last place.
  const std::uint32_t places = currency_scale(currency);
  CycleAmounts amounts;
  amounts.subtotal = sum.round_dp(places);
  Decimal discount = discount_amount.value_or(Decimal::zero());
  if (discount_percent) {
    // The fraction applies to the whole rounded subtotal, not to what the fixed discount leaves,
    // and the two parts are rounded once, after they are added.
    KR_ASSIGN(Decimal share, discount_percent->checked_mul(amounts.subtotal));
    KR_ASSIGN(discount, discount.checked_add(share));
  }
  amounts.discount = discount.round_dp(places);
  KR_ASSIGN(Decimal total, amounts.subtotal.checked_sub(amounts.discount));
  // With a subtotal of 10.00 and a discount of 12.50 the total is zero, while the discount stays
  // 12.50.
  amounts.total = total.is_negative() ? Decimal::zero() : total.round_dp(places);
  return amounts;
}

// Amounts go through identical(), so 10.0 and 10.00 make two cycles unequal. The list is written
// by hand: a member added to BillingCycle is not compared until it is added here.
bool BillingCycle::operator==(const BillingCycle& o) const {
  return id == o.id && subscription_id == o.subscription_id && cycle_number == o.cycle_number &&
         status == o.status && period_start == o.period_start && period_end == o.period_end &&
         billed_at == o.billed_at && subtotal.identical(o.subtotal) && discount.identical(o.discount) &&
         tax.identical(o.tax) && total.identical(o.total) && currency == o.currency && payment_id == o.payment_id &&
         order_id == o.order_id && invoice_id == o.invoice_id && failure_reason == o.failure_reason &&
         retry_count == o.retry_count && next_retry_at == o.next_retry_at && created_at == o.created_at &&
         updated_at == o.updated_at;
}

}  // namespace kestrune::subscriptions
