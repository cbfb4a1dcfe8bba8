// Row readers and lookups of promotions, conditions and coupon codes.
#include "engine/domains/pricing/promotion_rows.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/named_columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::pricing {

using storage::SqliteAccessError;
using storage::Statement;

namespace {

constexpr std::string_view kPromotion = "promotion";

// Conditions of many promotions are read with one IN query per this many
// promotions.
constexpr std::size_t kConditionChunk = 500;

// The text every empty targeting list is written as; most lists are empty,
// so it is recognised without starting the JSON reader.
bool is_empty_json_array(std::string_view text) { return text == "[]"; }
constexpr std::string_view kCondition = "promotion_condition";
constexpr std::string_view kCoupon = "coupon_code";

template <typename E>
Result<E, SqliteAccessError> enum_column(const Statement& row, int index, std::string_view type_name,
                                         std::string_view entity, std::string_view column,
                                         Result<E, std::string> (*parse)(std::string_view)) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  auto parsed = parse(text);
  if (!parsed.ok())
    return Err(storage::row_parse_failure("Invalid " + std::string(kPromotionTypePath) +
                                          std::string(type_name) + " for " + std::string(entity) +
                                          "." + std::string(column) + ": '" + std::string(text) + "' - " +
                                          parsed.error()));
  return parsed.value();
}

Result<std::optional<std::vector<Uuid>>, SqliteAccessError> uuid_list_column(const Statement& row, int index,
                                                                             std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty()) return std::optional<std::vector<Uuid>>();
  if (is_empty_json_array(*text)) return std::optional<std::vector<Uuid>>(std::vector<Uuid>{});
  KR_ASSIGN(std::vector<Uuid> ids, storage::parse_uuid_list_json_sql(*text, kPromotion, column));
  return std::optional<std::vector<Uuid>>(std::move(ids));
}

Result<std::vector<std::string>, SqliteAccessError> string_list_column(const Statement& row, int index,
                                                                       std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty() || is_empty_json_array(*text)) return std::vector<std::string>();
  return storage::parse_string_list_json_sql(*text, kPromotion, column);
}

Result<std::optional<Decimal>, SqliteAccessError> optional_decimal_column(const Statement& row, int index,
                                                                          std::string_view entity,
                                                                          std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty()) return std::optional<Decimal>();
  KR_ASSIGN(Decimal d, storage::parse_decimal_sql(*text, entity, column));
  return std::optional<Decimal>(d);
}

Result<Instant, SqliteAccessError> instant_column(const Statement& row, int index, std::string_view entity,
                                                  std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return storage::parse_stored_instant(text, entity, column);
}

Result<std::optional<Instant>, SqliteAccessError> optional_instant_column(const Statement& row, int index,
                                                                          std::string_view entity,
                                                                          std::string_view column) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty()) return std::optional<Instant>();
  KR_ASSIGN(Instant t, storage::parse_stored_instant(*text, entity, column));
  return std::optional<Instant>(t);
}

Result<Uuid, SqliteAccessError> uuid_column(const Statement& row, int index, std::string_view entity,
                                            std::string_view column) {
  KR_ASSIGN(std::string_view text, row.get_text_view(index));
  return storage::parse_uuid_sql(text, entity, column);
}

Result<std::optional<json::Value>, SqliteAccessError> metadata_column(const Statement& row, int index,
                                                                      std::string_view entity) {
  KR_ASSIGN(std::optional<std::string_view> text, row.get_optional_text_view(index));
  if (!text || text->empty()) return std::optional<json::Value>();
  return storage::parse_optional_json_column(std::string(*text), entity, "metadata");
}

Status<json::JsonError> read_tier(const json::Decoder& dec, const json::Value& v, DiscountTier& tier) {
  auto optional_into = [&dec](std::optional<Decimal>& out) {
    return [&dec, &out](const json::Value& x) -> Status<json::JsonError> {
      KR_ASSIGN(out, json::read_optional_decimal(dec, x));
      return Unit{};
    };
  };
  return json::decode_struct(
      dec, v, json::RecordShape{"struct DiscountTier"},
      {
          json::Field{"min_value", json::Presence::Required,
                      [&](const json::Value& x) -> Status<json::JsonError> {
                        KR_ASSIGN(tier.min_value, json::read_decimal(dec, x));
                        return Unit{};
                      }},
          json::Field{"max_value", json::Presence::Optional, optional_into(tier.max_value)},
          json::Field{"percentage_off", json::Presence::Optional, optional_into(tier.percentage_off)},
          json::Field{"fixed_amount_off", json::Presence::Optional, optional_into(tier.fixed_amount_off)},
      });
}

void write_optional_decimal(std::string& out, const std::optional<Decimal>& d) {
  if (d) json::write_json_string(out, d->to_string());
  else out += "null";
}

}  // namespace

Result<std::optional<std::vector<DiscountTier>>, SqliteAccessError> parse_discount_tiers_column(
    const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::optional<std::vector<DiscountTier>>();
  std::vector<DiscountTier> tiers;
  auto decoded = json::decode_text(*text, [&](const json::Decoder& dec, const json::Value& v) {
    return dec.sequence(v, [&](const json::Value& element) -> Status<json::JsonError> {
      DiscountTier tier;
      KR_TRY(read_tier(dec, element, tier));
      tiers.push_back(std::move(tier));
      return Unit{};
    });
  });
  if (!decoded.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(*text, kPromotion, "tiers", decoded.error().message())));
  return std::optional<std::vector<DiscountTier>>(std::move(tiers));
}

std::string serialize_discount_tiers_json(const std::vector<DiscountTier>& tiers) {
  std::string out = "[";
  for (std::size_t i = 0; i < tiers.size(); ++i) {
    if (i) out += ",";
    out += "{\"min_value\":";
    json::write_json_string(out, tiers[i].min_value.to_string());
    out += ",\"max_value\":";
    write_optional_decimal(out, tiers[i].max_value);
    out += ",\"percentage_off\":";
    write_optional_decimal(out, tiers[i].percentage_off);
    out += ",\"fixed_amount_off\":";
    write_optional_decimal(out, tiers[i].fixed_amount_off);
    out += "}";
  }
  out += "]";
  return out;
}

Result<Promotion, SqliteAccessError> map_promotion_row(const Statement& row) {
  Promotion p;
  KR_ASSIGN(p.id, uuid_column(row, 0, kPromotion, "id"));
  KR_ASSIGN(p.code, row.get_text(1));
  KR_ASSIGN(p.name, row.get_text(2));
  KR_ASSIGN(p.description, row.get_optional_text(3));
  KR_ASSIGN(p.internal_notes, row.get_optional_text(4));
  KR_ASSIGN(p.promotion_type, enum_column(row, 5, "PromotionType", kPromotion, "promotion_type", &parse_promotion_type));
  KR_ASSIGN(p.trigger, enum_column(row, 6, "PromotionTrigger", kPromotion, "trigger", &parse_promotion_trigger));
  KR_ASSIGN(p.target, enum_column(row, 7, "PromotionTarget", kPromotion, "target", &parse_promotion_target));
  KR_ASSIGN(p.stacking, enum_column(row, 8, "StackingBehavior", kPromotion, "stacking", &parse_stacking_behavior));
  KR_ASSIGN(p.status, enum_column(row, 9, "PromotionStatus", kPromotion, "status", &parse_promotion_status));
  KR_ASSIGN(p.percentage_off, optional_decimal_column(row, 10, kPromotion, "percentage_off"));
  KR_ASSIGN(p.fixed_amount_off, optional_decimal_column(row, 11, kPromotion, "fixed_amount_off"));
  KR_ASSIGN(p.max_discount_amount, optional_decimal_column(row, 12, kPromotion, "max_discount_amount"));
  KR_ASSIGN(p.buy_quantity, row.get_optional_i32(13));
  KR_ASSIGN(p.get_quantity, row.get_optional_i32(14));
  KR_ASSIGN(p.get_discount_percent, optional_decimal_column(row, 15, kPromotion, "get_discount_percent"));
  KR_ASSIGN(std::optional<std::string_view> tiers, row.get_optional_text_view(16));
  if (tiers && !tiers->empty()) {
    KR_ASSIGN(p.tiers, parse_discount_tiers_column(std::string(*tiers)));
  }
  KR_ASSIGN(p.bundle_product_ids, uuid_list_column(row, 17, "bundle_product_ids"));
  KR_ASSIGN(p.bundle_discount, optional_decimal_column(row, 18, kPromotion, "bundle_discount"));
  KR_ASSIGN(p.starts_at, instant_column(row, 19, kPromotion, "starts_at"));
  KR_ASSIGN(p.ends_at, optional_instant_column(row, 20, kPromotion, "ends_at"));
  KR_ASSIGN(p.total_usage_limit, row.get_optional_i32(21));
  KR_ASSIGN(p.per_customer_limit, row.get_optional_i32(22));
  KR_ASSIGN(p.usage_count, row.get_i32(23));
  static constexpr std::string_view kUuidLists[] = {"applicable_product_ids", "applicable_category_ids"};
  KR_ASSIGN(auto applicable_products, uuid_list_column(row, 24, kUuidLists[0]));
  p.applicable_product_ids = applicable_products.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto applicable_categories, uuid_list_column(row, 25, kUuidLists[1]));
  p.applicable_category_ids = applicable_categories.value_or(std::vector<Uuid>{});
  KR_ASSIGN(p.applicable_skus, string_list_column(row, 26, "applicable_skus"));
  KR_ASSIGN(auto excluded_products, uuid_list_column(row, 27, "excluded_product_ids"));
  p.excluded_product_ids = excluded_products.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto excluded_categories, uuid_list_column(row, 28, "excluded_category_ids"));
  p.excluded_category_ids = excluded_categories.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto eligible_customers, uuid_list_column(row, 29, "eligible_customer_ids"));
  p.eligible_customer_ids = eligible_customers.value_or(std::vector<Uuid>{});
  KR_ASSIGN(p.eligible_customer_groups, string_list_column(row, 30, "eligible_customer_groups"));
  KR_ASSIGN(p.currency, storage::row_get_currency_code_by_index(row, 31));
  KR_ASSIGN(p.priority, row.get_i32(32));
  KR_ASSIGN(p.metadata, metadata_column(row, 33, kPromotion));
  KR_ASSIGN(p.created_at, instant_column(row, 34, kPromotion, "created_at"));
  KR_ASSIGN(p.updated_at, instant_column(row, 35, kPromotion, "updated_at"));
  return p;
}

Result<PromotionCondition, SqliteAccessError> map_promotion_condition_row(const Statement& row, int first) {
  PromotionCondition c;
  KR_ASSIGN(c.id, uuid_column(row, first, kCondition, "id"));
  KR_ASSIGN(c.promotion_id, uuid_column(row, first + 1, kCondition, "promotion_id"));
  KR_ASSIGN(c.condition_type,
            enum_column(row, first + 2, "ConditionType", kCondition, "condition_type", &parse_condition_type));
  KR_ASSIGN(c.op, enum_column(row, first + 3, "ConditionOperator", kCondition, "operator", &parse_condition_operator));
  KR_ASSIGN(c.value, row.get_text(first + 4));
  KR_ASSIGN(std::int32_t required, row.get_i32(first + 5));
  c.is_required = required != 0;
  return c;
}

Result<Coupon, SqliteAccessError> map_coupon_row(const Statement& row) {
  Coupon c;
  KR_ASSIGN(c.id, uuid_column(row, 0, kCoupon, "id"));
  KR_ASSIGN(c.promotion_id, uuid_column(row, 1, kCoupon, "promotion_id"));
  KR_ASSIGN(c.code, row.get_text(2));
  KR_ASSIGN(std::string status, row.get_text(3));
  auto parsed = parse_coupon_status(status);
  if (!parsed.ok())
    return Err(storage::enum_failure(std::string(kPromotionTypePath) + "CouponStatus", "coupon_code", "status", status,
                                     parsed.error()));
  c.status = parsed.value();
  KR_ASSIGN(c.usage_limit, row.get_optional_i32(4));
  KR_ASSIGN(c.per_customer_limit, row.get_optional_i32(5));
  KR_ASSIGN(c.usage_count, row.get_i32(6));
  KR_ASSIGN(c.starts_at, optional_instant_column(row, 7, kCoupon, "starts_at"));
  KR_ASSIGN(c.ends_at, optional_instant_column(row, 8, kCoupon, "ends_at"));
  KR_ASSIGN(c.metadata, metadata_column(row, 9, kCoupon));
  KR_ASSIGN(c.created_at, instant_column(row, 10, kCoupon, "created_at"));
  KR_ASSIGN(c.updated_at, instant_column(row, 11, kCoupon, "updated_at"));
  return c;
}

Result<std::vector<PromotionCondition>, SqliteAccessError> load_promotion_conditions(
    storage::Connection& connection, const Uuid& promotion_id) {
  std::string sql(kSelectConditionColumns);
  sql += " WHERE promotion_id = ?1";
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  select.bind_text(1, promotion_id.to_string());
  std::vector<PromotionCondition> out;
  for (;;) {
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) break;
    KR_ASSIGN(PromotionCondition c, map_promotion_condition_row(select));
    out.push_back(std::move(c));
  }
  return out;
}

Status<SqliteAccessError> attach_promotion_conditions(storage::Connection& connection,
                                                     std::vector<Promotion>& promotions) {
  if (promotions.empty()) return Unit{};
  std::unordered_map<Uuid, std::vector<PromotionCondition>> by_promotion(promotions.size());
  for (std::size_t start = 0; start < promotions.size(); start += kConditionChunk) {
    const std::size_t end = std::min(promotions.size(), start + kConditionChunk);
    std::string in_sql(kSelectConditionColumns);
    in_sql += " WHERE promotion_id IN (";
    in_sql += storage::placeholders(end - start);
    in_sql += ")";
    KR_ASSIGN(Statement select, connection.prepare_cached(in_sql));
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), promotions[i].id.to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(PromotionCondition cond, map_promotion_condition_row(select));
      by_promotion[cond.promotion_id].push_back(std::move(cond));
    }
  }
  for (Promotion& p : promotions) {
    auto found = by_promotion.find(p.id);
    if (found != by_promotion.end()) p.conditions = std::move(found->second);
  }
  return Unit{};
}

Result<storage::PooledConnection, CommerceError> promotion_connection(const storage::DbPool& pool) {
  auto taken = pool->get();
  if (!taken.ok()) return Err(CommerceError::database("Connection error: " + taken.error()));
  return std::move(taken).value();
}

namespace {

Result<std::optional<Promotion>, CommerceError> find_promotion_where(const storage::DbPool& pool,
                                                                     const char* sql, std::string_view key) {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool));
  auto read = [&]() -> Result<std::optional<Promotion>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    select.bind_text(1, key);
    KR_ASSIGN(bool has_row, select.step());
    if (!has_row) return std::optional<Promotion>();
    KR_ASSIGN(Promotion p, map_promotion_row(select));
    select.reset();
    KR_ASSIGN(p.conditions, load_promotion_conditions(*connection, p.id));
    return std::optional<Promotion>(std::move(p));
  };
  auto result = read();
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

}  // namespace

Result<std::optional<Promotion>, CommerceError> find_promotion_by_id(const storage::DbPool& pool,
                                                                     const Uuid& id) {
  return find_promotion_where(pool, "SELECT * FROM promotions WHERE id = ?1", id.to_string());
}

Result<std::optional<Promotion>, CommerceError> find_promotion_by_code(const storage::DbPool& pool,
                                                                       std::string_view code) {
  return find_promotion_where(pool, "SELECT * FROM promotions WHERE code = ?1", code);
}

Result<std::optional<Coupon>, SqliteAccessError> find_coupon_by_code_in(storage::Connection& connection,
                                                                       std::string_view code) {
  const std::string upper = to_upper_full(code);
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM coupon_codes WHERE code = ?1"));
  select.bind_text(1, upper);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::optional<Coupon>();
  auto mapped = map_coupon_row(select);
  select.reset();
  KR_ASSIGN(Coupon c, std::move(mapped));
  return std::optional<Coupon>(std::move(c));
}

Result<std::optional<Coupon>, CommerceError> find_coupon_by_code(const storage::DbPool& pool,
                                                                 std::string_view code) {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool));
  auto result = find_coupon_by_code_in(*connection, code);
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

}  // namespace kestrune::pricing
