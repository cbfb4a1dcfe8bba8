// Recording a granted promotion use on the caller's connection.
#include "engine/domains/pricing/promotion_usage.hpp"

#include <optional>
#include <string>

#include "engine/storage/row_support.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::pricing {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Counts rows of promotion_usage rather than reading a usage_count counter, so the per-customer
// figure rests on the rows that record_usage_in_tx inserts. A row stored with a NULL customer_id
// equals no ?2 and is never counted.
constexpr std::string_view kCountPromotionUses =
    "SELECT COUNT(*) FROM promotion_usage WHERE promotion_id = ?1 AND customer_id = ?2";
constexpr std::string_view kCountCouponUses =
    "SELECT COUNT(*) FROM promotion_usage WHERE coupon_id = ?1 AND customer_id = ?2";

Err<SqliteAccessError> refuse(CommerceError e) { return Err(SqliteAccessError::boxed(std::move(e))); }

// The usage record's currency: the text upper-cased when it is three ASCII
// letters, else "USD".
CurrencyCode usage_currency(std::string_view text) {
  // The length is tested before parsing, so "eur" can become EUR while "EURO" or an empty text
  // goes straight to the USD fallback.
  if (text.size() == 3) {
    auto code = CurrencyCode::parse(text);
    if (code.ok()) return code.value();
  }
  return CurrencyCode::parse("USD").value();
}

}  // namespace

Result<std::int64_t, SqliteAccessError> count_promotion_uses(Connection& connection, std::string_view promotion_id,
                                                             std::string_view customer_id) {
  return storage::query_count(connection, kCountPromotionUses,
                                storage::SqlParams{std::string(promotion_id), std::string(customer_id)});
}

Result<std::int64_t, SqliteAccessError> count_coupon_uses(Connection& connection, std::string_view coupon_id,
                                                          std::string_view customer_id) {
  return storage::query_count(connection, kCountCouponUses,
                                storage::SqlParams{std::string(coupon_id), std::string(customer_id)});
}

// Works in a fixed order: the promotion's customer limit, the coupon's owner and customer limit,
// the two counters, then the usage row. It opens no transaction itself, so a refusal at the coupon
// counter comes when the promotion's counter is already raised, and only the caller's rollback
// takes that back.
Result<PromotionUsage, SqliteAccessError> record_usage_in_tx(Connection& c, const RecordUsage& usage) {
  PromotionUsage record;
  record.id = Uuid::new_v4();
  record.promotion_id = usage.promotion_id;
  record.coupon_id = usage.coupon_id;
  record.customer_id = usage.customer_id;
  record.order_id = usage.order_id;
  record.cart_id = usage.cart_id;
  record.discount_amount = usage.discount_amount;
  record.currency = usage_currency(usage.currency);
  record.used_at = Instant::now();
  const std::string id = record.id.to_string();
  const std::string promotion = usage.promotion_id.to_string();
  const std::optional<std::string> coupon =
      usage.coupon_id ? std::optional<std::string>(usage.coupon_id->to_string()) : std::nullopt;
  const std::optional<std::string> customer =
      usage.customer_id ? std::optional<std::string>(usage.customer_id->to_string()) : std::nullopt;
  const std::string used_at = record.used_at.to_rfc3339();

  {
    KR_ASSIGN(Statement s, c.prepare_cached("SELECT per_customer_limit FROM promotions WHERE id = ?1"));
    s.bind_text(1, promotion);
    KR_ASSIGN(bool found, s.step());
    // Without a customer an unknown promotion passes this point and is refused by the counter
    // update below, which then matches no row. The caller therefore sees a validation error in
    // that case and the no-row failure in the other.
    if (!found && customer) return Err(SqliteAccessError::no_row());
    if (found) {
      KR_ASSIGN(std::optional<std::int32_t> limit, s.get_optional_i32(0));
      // The limit is copied out before the reset, which ends the row it came from; the count query
      // then runs with this read finished.
      s.reset();
      if (limit) {
        // A per-customer limit can only hold when every use names its customer.
        if (!customer)
          return refuse(CommerceError::validation(
              "A customer is required: the promotion has a per-customer usage limit"));
        KR_ASSIGN(std::int64_t uses, count_promotion_uses(c, promotion, *customer));
        // The count excludes the use being recorded, hence >=. With a limit of 2, counts of 0 and
        // 1 pass and 2 is refused; a limit of 0 refuses every use.
        if (uses >= *limit)
          return refuse(CommerceError::validation("Per-customer promotion usage limit reached"));
      }
    }
  }
  if (coupon) {
    KR_ASSIGN(Statement s,
              c.prepare_cached("SELECT promotion_id, per_customer_limit FROM coupon_codes WHERE id = ?1"));
    s.bind_text(1, *coupon);
    KR_ASSIGN(bool found, s.step());
    if (!found && customer) return Err(SqliteAccessError::no_row());
    if (found) {
      KR_ASSIGN(std::string owner, s.get_text(0));
      KR_ASSIGN(std::optional<std::int32_t> limit, s.get_optional_i32(1));
      s.reset();
      // Compared as Uuid values, and a stored owner that does not parse is refused like a foreign
      // one. This check applies even when the coupon has no limit and no customer is given.
      auto owner_id = Uuid::parse(owner);
      if (!owner_id.ok() || owner_id.value() != usage.promotion_id)
        return refuse(CommerceError::validation("Coupon does not belong to the promotion"));
      if (limit) {
        if (!customer)
          return refuse(CommerceError::validation(
              "A customer is required: the coupon has a per-customer usage limit"));
        KR_ASSIGN(std::int64_t uses, count_coupon_uses(c, *coupon, *customer));
        if (uses >= *limit)
          return refuse(CommerceError::validation("Per-customer coupon usage limit reached"));
      }
    }
  }
  {
    // Test and increment are one statement, so the counter cannot pass its limit between a read
    // and a write. With a limit of 100, a count of 99 becomes 100; at 100 the WHERE matches
    // nothing and changed is 0.
    KR_ASSIGN(Statement s, c.prepare_cached(
                               "UPDATE promotions SET usage_count = usage_count + 1 WHERE id = ?1 AND "
                               "(total_usage_limit IS NULL OR usage_count < total_usage_limit)"));
    s.bind_text(1, promotion);
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0)
      return refuse(CommerceError::validation("Promotion not found or usage limit reached"));
  }
  if (coupon) {
    // Same guard for the coupon's own total, which is independent of the promotion's: both must
    // have room for the use to be granted.
    KR_ASSIGN(Statement s, c.prepare_cached(
                               "UPDATE coupon_codes SET usage_count = usage_count + 1 WHERE id = ?1 AND "
                               "(usage_limit IS NULL OR usage_count < usage_limit)"));
    s.bind_text(1, *coupon);
    KR_ASSIGN(std::int64_t changed, s.execute());
    if (changed == 0) return refuse(CommerceError::validation("Coupon not found or usage limit reached"));
  }
  // Inserted last, so the counts taken above cover earlier uses only. Absent coupon, customer,
  // order and cart ids are stored as NULL.
  KR_ASSIGN(Statement s, c.prepare_cached(
                             "INSERT INTO promotion_usage (id, promotion_id, coupon_id, customer_id, order_id, "
                             "cart_id, discount_amount, currency, used_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                             "?7, ?8, ?9)"));
  s.bind_text(1, id).bind_text(2, promotion).bind_optional_text(3, coupon).bind_optional_text(4, customer);
  if (usage.order_id) s.bind_text(5, usage.order_id->to_string());
  else s.bind_null(5);
  if (usage.cart_id) s.bind_text(6, usage.cart_id->to_string());
  else s.bind_null(6);
  s.bind_text(7, usage.discount_amount.to_string()).bind_text(8, usage.currency).bind_text(9, used_at);
  KR_TRY(s.execute());
  return record;
}

}  // namespace kestrune::pricing
