// Row readers and lookups of promotions, conditions and coupon codes.
#include "engine/domains/pricing/promotion_rows.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/core/json_write.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::pricing {

using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Passed to the column readers together with the column name, so that a failure can say which
// record and column it concerns; kCondition and kCoupon serve the same purpose.
constexpr std::string_view kPromotion = "promotion";

// Conditions of many promotions are read with one IN query per this many
// promotions.
constexpr std::size_t kConditionChunk = 500;

// Full type paths given to storage::enum_at for its failure texts. The coupon status has no
// constant here: map_coupon_row builds its path from kPromotionTypePath.
constexpr std::string_view kPathConditionOperator = "kestrune_core::models::promotion::ConditionOperator";
constexpr std::string_view kPathConditionType = "kestrune_core::models::promotion::ConditionType";
constexpr std::string_view kPathPromotionStatus = "kestrune_core::models::promotion::PromotionStatus";
constexpr std::string_view kPathPromotionTarget = "kestrune_core::models::promotion::PromotionTarget";
constexpr std::string_view kPathPromotionTrigger = "kestrune_core::models::promotion::PromotionTrigger";
constexpr std::string_view kPathPromotionType = "kestrune_core::models::promotion::PromotionType";
constexpr std::string_view kPathStackingBehavior = "kestrune_core::models::promotion::StackingBehavior";
constexpr std::string_view kCondition = "promotion_condition";
constexpr std::string_view kCoupon = "coupon_code";

// Fills the tier field by field. After a failure it may be partly filled, so the caller must drop
// it, as parse_discount_tiers_column does by returning before the push.
Status<json::JsonError> read_tier(const json::Decoder& dec, const json::Value& v, DiscountTier& tier) {
  // Builds the handler for one optional field. The handler keeps references to the decoder and to
  // the tier's field, and both outlive the decode_struct call that runs it.
  auto optional_into = [&dec](std::optional<Decimal>& out) {
    return [&dec, &out](const json::Value& x) -> Status<json::JsonError> {
      KR_ASSIGN(out, json::read_optional_decimal(dec, x));
      return Unit{};
    };
  };
  // The key names must stay equal to those written by serialize_discount_tiers_json, or stored
  // tiers no longer read back. Only min_value has to be present.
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

// A decimal is written as a JSON string so that its digits survive exactly, without passing
// through a floating-point number; a missing one is the bare word null, not a quoted text.
void write_optional_decimal(std::string& out, const std::optional<Decimal>& d) {
  if (d) json::write_json_string(out, d->to_string());
  else out += "null";
}

}  // namespace

// A null or empty column gives no list at all, while the text "[]" gives a list that is present
// but empty. One bad tier fails the whole column; the tiers already read are not returned.
Result<std::optional<std::vector<DiscountTier>>, SqliteAccessError> parse_discount_tiers_column(
    const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::optional<std::vector<DiscountTier>>();
  std::vector<DiscountTier> tiers;
  auto decoded = json::decode_text(*text, [&](const json::Decoder& dec, const json::Value& v) {
    return dec.sequence(v, [&](const json::Value& element) -> Status<json::JsonError> {
      // A new tier for each element, so an optional field missing from one element cannot keep the
      // value of the element before it.
      DiscountTier tier;
      KR_TRY(read_tier(dec, element, tier));
      tiers.push_back(std::move(tier));
      return Unit{};
    });
  });
  // The JSON error is turned into a row-parse failure naming the promotion record and the tiers
  // column, the same kind of error the column readers give.
  if (!decoded.ok())
    return Err(storage::row_parse_failure(
        storage::json_row_parse_message(*text, kPromotion, "tiers", decoded.error().message())));
  return std::optional<std::vector<DiscountTier>>(std::move(tiers));
}

// Writes the four keys for each tier in a fixed order, missing values included. A single tier from
// 100 with 0.1 off becomes
// [{"min_value":"100","max_value":null,"percentage_off":"0.1","fixed_amount_off":null}]. An empty
// vector becomes "[]", which reads back as present and empty.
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

// Columns are read by position, 0 to 35, and the lookups below select with *, so the column order
// of the promotions table is part of this contract. The first column that fails ends the mapping.
// Conditions live in their own rows and stay empty here; load_promotion_conditions or
// attach_promotion_conditions fills them.
Result<Promotion, SqliteAccessError> map_promotion_row(const Statement& row) {
  Promotion p;
  KR_ASSIGN(p.id, storage::uuid_at(row, 0, kPromotion, "id"));
  KR_ASSIGN(p.code, row.get_text(1));
  KR_ASSIGN(p.name, row.get_text(2));
  KR_ASSIGN(p.description, row.get_optional_text(3));
  KR_ASSIGN(p.internal_notes, row.get_optional_text(4));
  KR_ASSIGN(p.promotion_type,
            storage::enum_at(row, 5, kPathPromotionType, kPromotion, "promotion_type", parse_promotion_type));
  KR_ASSIGN(p.trigger, storage::enum_at(row, 6, kPathPromotionTrigger, kPromotion, "trigger", parse_promotion_trigger));
  KR_ASSIGN(p.target, storage::enum_at(row, 7, kPathPromotionTarget, kPromotion, "target", parse_promotion_target));
  KR_ASSIGN(p.stacking,
            storage::enum_at(row, 8, kPathStackingBehavior, kPromotion, "stacking", parse_stacking_behavior));
  KR_ASSIGN(p.status, storage::enum_at(row, 9, kPathPromotionStatus, kPromotion, "status", parse_promotion_status));
  KR_ASSIGN(p.percentage_off, storage::optional_decimal_at(row, 10, kPromotion, "percentage_off"));
  KR_ASSIGN(p.fixed_amount_off, storage::optional_decimal_at(row, 11, kPromotion, "fixed_amount_off"));
  KR_ASSIGN(p.max_discount_amount, storage::optional_decimal_at(row, 12, kPromotion, "max_discount_amount"));
  KR_ASSIGN(p.buy_quantity, row.get_optional_i32(13));
  KR_ASSIGN(p.get_quantity, row.get_optional_i32(14));
  KR_ASSIGN(p.get_discount_percent, storage::optional_decimal_at(row, 15, kPromotion, "get_discount_percent"));
  // Null and empty text both leave p.tiers unset. The view is copied into a string because the
  // parser takes an owned text.
  KR_ASSIGN(std::optional<std::string_view> tiers, row.get_optional_text_view(16));
  if (tiers && !tiers->empty()) {
    KR_ASSIGN(p.tiers, parse_discount_tiers_column(std::string(*tiers)));
  }
  // This list stays optional, so a missing bundle list can be told apart from an empty one. The
  // product, category and customer lists further down lose that difference.
  KR_ASSIGN(p.bundle_product_ids, storage::optional_uuid_list_at(row, 17, kPromotion, "bundle_product_ids"));
  KR_ASSIGN(p.bundle_discount, storage::optional_decimal_at(row, 18, kPromotion, "bundle_discount"));
  KR_ASSIGN(p.starts_at, storage::instant_at(row, 19, kPromotion, "starts_at"));
  KR_ASSIGN(p.ends_at, storage::optional_instant_at(row, 20, kPromotion, "ends_at"));
  KR_ASSIGN(p.total_usage_limit, row.get_optional_i32(21));
  KR_ASSIGN(p.per_customer_limit, row.get_optional_i32(22));
  KR_ASSIGN(p.usage_count, row.get_i32(23));
  static constexpr std::string_view kUuidLists[] = {"applicable_product_ids", "applicable_category_ids"};
  // A missing list becomes an empty vector, since the record's field is not optional; the other
  // identifier lists below are treated the same way.
  KR_ASSIGN(auto applicable_products, storage::optional_uuid_list_at(row, 24, kPromotion, kUuidLists[0]));
  p.applicable_product_ids = applicable_products.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto applicable_categories, storage::optional_uuid_list_at(row, 25, kPromotion, kUuidLists[1]));
  p.applicable_category_ids = applicable_categories.value_or(std::vector<Uuid>{});
  KR_ASSIGN(p.applicable_skus, storage::string_list_at(row, 26, kPromotion, "applicable_skus"));
  KR_ASSIGN(auto excluded_products, storage::optional_uuid_list_at(row, 27, kPromotion, "excluded_product_ids"));
  p.excluded_product_ids = excluded_products.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto excluded_categories, storage::optional_uuid_list_at(row, 28, kPromotion, "excluded_category_ids"));
  p.excluded_category_ids = excluded_categories.value_or(std::vector<Uuid>{});
  KR_ASSIGN(auto eligible_customers, storage::optional_uuid_list_at(row, 29, kPromotion, "eligible_customer_ids"));
  p.eligible_customer_ids = eligible_customers.value_or(std::vector<Uuid>{});
  KR_ASSIGN(p.eligible_customer_groups, storage::string_list_at(row, 30, kPromotion, "eligible_customer_groups"));
  // This reader takes only the index, so unlike its neighbours it is not told the record and
  // column names.
  KR_ASSIGN(p.currency, storage::row_get_currency_code_by_index(row, 31));
  KR_ASSIGN(p.priority, row.get_i32(32));
  KR_ASSIGN(p.metadata, storage::optional_json_at(row, 33, kPromotion, "metadata"));
  KR_ASSIGN(p.created_at, storage::instant_at(row, 34, kPromotion, "created_at"));
  KR_ASSIGN(p.updated_at, storage::instant_at(row, 35, kPromotion, "updated_at"));
  return p;
}

// Reads six neighbouring columns starting at `first`, so a condition can sit anywhere in a wider
// row: with first = 0 the required flag is column 5, with first = 36 it is column 41.
Result<PromotionCondition, SqliteAccessError> map_promotion_condition_row(const Statement& row, int first) {
  PromotionCondition c;
  KR_ASSIGN(c.id, storage::uuid_at(row, first, kCondition, "id"));
  KR_ASSIGN(c.promotion_id, storage::uuid_at(row, first + 1, kCondition, "promotion_id"));
  KR_ASSIGN(c.condition_type,
            storage::enum_at(row, first + 2, kPathConditionType, kCondition, "condition_type", parse_condition_type));
  // The column is named "operator", which is a reserved word in C++, hence the field name op.
  KR_ASSIGN(c.op,
            storage::enum_at(row, first + 3, kPathConditionOperator, kCondition, "operator", parse_condition_operator));
  KR_ASSIGN(c.value, row.get_text(first + 4));
  KR_ASSIGN(std::int32_t required, row.get_i32(first + 5));
  // Any value other than zero counts as required.
  c.is_required = required != 0;
  return c;
}

// Reads columns 0 to 11 by position; the lookup below selects with *, so the column order of
// coupon_codes must match.
Result<Coupon, SqliteAccessError> map_coupon_row(const Statement& row) {
  Coupon c;
  KR_ASSIGN(c.id, storage::uuid_at(row, 0, kCoupon, "id"));
  KR_ASSIGN(c.promotion_id, storage::uuid_at(row, 1, kCoupon, "promotion_id"));
  KR_ASSIGN(c.code, row.get_text(2));
  // The raw text is kept in its own string because a failure reports it as stored, next to the
  // parser's reason; the parser itself trims and folds case.
  KR_ASSIGN(std::string status, row.get_text(3));
  auto parsed = parse_coupon_status(status);
  if (!parsed.ok())
    return Err(storage::enum_failure(std::string(kPromotionTypePath) + "CouponStatus", "coupon_code", "status", status,
                                     parsed.error()));
  c.status = parsed.value();
  KR_ASSIGN(c.usage_limit, row.get_optional_i32(4));
  KR_ASSIGN(c.per_customer_limit, row.get_optional_i32(5));
  KR_ASSIGN(c.usage_count, row.get_i32(6));
  KR_ASSIGN(c.starts_at, storage::optional_instant_at(row, 7, kCoupon, "starts_at"));
  KR_ASSIGN(c.ends_at, storage::optional_instant_at(row, 8, kCoupon, "ends_at"));
  KR_ASSIGN(c.metadata, storage::optional_json_at(row, 9, kCoupon, "metadata"));
  KR_ASSIGN(c.created_at, storage::instant_at(row, 10, kCoupon, "created_at"));
  KR_ASSIGN(c.updated_at, storage::instant_at(row, 11, kCoupon, "updated_at"));
  return c;
}

// For a single promotion; lists go through attach_promotion_conditions instead. The query has no
// ORDER BY, so callers must not rely on the order of the conditions.
Result<std::vector<PromotionCondition>, SqliteAccessError> load_promotion_conditions(
    storage::Connection& connection, const Uuid& promotion_id) {
  // The WHERE clause is appended directly, so the shared column text must end where a WHERE may
  // follow.
  std::string sql(kSelectConditionColumns);
  sql += " WHERE promotion_id = ?1";
  KR_ASSIGN(Statement select, connection.prepare_cached(sql));
  // SQLite numbers bound parameters from 1, whereas the columns of a row are read from 0.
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

// Reads the conditions of a whole list with a few queries instead of one per promotion. They are
// first gathered by promotion id and handed out only after every query has succeeded, so a failure
// leaves the promotions unchanged.
Status<SqliteAccessError> attach_promotion_conditions(storage::Connection& connection,
                                                     std::vector<Promotion>& promotions) {
  if (promotions.empty()) return Unit{};
  std::unordered_map<Uuid, std::vector<PromotionCondition>> by_promotion(promotions.size());
  // 1200 promotions take three rounds: 0 to 499, 500 to 999 and 1000 to 1199. Chunks keep the
  // number of bound parameters in one statement limited.
  for (std::size_t start = 0; start < promotions.size(); start += kConditionChunk) {
    const std::size_t end = std::min(promotions.size(), start + kConditionChunk);
    std::string in_sql(kSelectConditionColumns);
    in_sql += " WHERE promotion_id IN (";
    // The SQL text depends only on the size of the chunk, so full chunks share one cached
    // statement and only a shorter last chunk needs another.
    in_sql += storage::placeholders(end - start);
    in_sql += ")";
    KR_ASSIGN(Statement select, connection.prepare_cached(in_sql));
    // Parameter numbers start again at 1 in each chunk: promotion 500 opens the second chunk and
    // binds to 500 - 500 + 1 = 1.
    for (std::size_t i = start; i < end; ++i)
      select.bind_text(static_cast<int>(i - start + 1), promotions[i].id.to_string());
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(PromotionCondition cond, map_promotion_condition_row(select));
      // The rows of one chunk may arrive with promotions mixed, so each is filed under its own
      // promotion_id. The key is read before push_back moves the condition.
      by_promotion[cond.promotion_id].push_back(std::move(cond));
    }
  }
  for (Promotion& p : promotions) {
    auto found = by_promotion.find(p.id);
    // The list is moved out of the map, so each promotion should appear once in the vector. A
    // promotion without rows keeps the conditions it had, which are none when it was just mapped.
    if (found != by_promotion.end()) p.conditions = std::move(found->second);
  }
  return Unit{};
}

// Turns the pool's plain error text into a database CommerceError, so the lookups can pass it on
// as it is.
Result<storage::PooledConnection, CommerceError> promotion_connection(const storage::DbPool& pool) {
  auto taken = pool->get();
  if (!taken.ok()) return Err(CommerceError::database("Connection error: " + taken.error()));
  return std::move(taken).value();
}

namespace {

// Shared by the lookups by id and by code. The SQL must take exactly one parameter and return the
// columns in the order map_promotion_row expects; only the first row is used.
Result<std::optional<Promotion>, CommerceError> find_promotion_where(const storage::DbPool& pool,
                                                                     const char* sql, std::string_view key) {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool));
  // The database steps run in a lambda because they fail with SqliteAccessError while the function
  // returns CommerceError. Each step can return early, and the error is converted once, after the
  // call.
  auto read = [&]() -> Result<std::optional<Promotion>, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare_cached(sql));
    select.bind_text(1, key);
    KR_ASSIGN(bool has_row, select.step());
    // An unknown key is a success with an empty optional, not an error.
    if (!has_row) return std::optional<Promotion>();
    KR_ASSIGN(Promotion p, map_promotion_row(select));
    // The reset comes after the mapping, which still needs the current row, and before the second
    // query, so the first statement no longer holds its read open while the conditions are loaded.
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
  // The temporary id text lives until the call returns, so the view passed as the key stays valid
  // throughout.
  return find_promotion_where(pool, "SELECT * FROM promotions WHERE id = ?1", id.to_string());
}

Result<std::optional<Promotion>, CommerceError> find_promotion_by_code(const storage::DbPool& pool,
                                                                       std::string_view code) {
  // The code is bound as given, without the upper-casing that coupon codes get.
  return find_promotion_where(pool, "SELECT * FROM promotions WHERE code = ?1", code);
}

// Works on a connection the caller already holds and keeps the SQLite error, so it can be one step
// of a larger unit of work; find_coupon_by_code is the variant that takes its own connection.
Result<std::optional<Coupon>, SqliteAccessError> find_coupon_by_code_in(storage::Connection& connection,
                                                                       std::string_view code) {
  // Coupon codes are stored upper-cased, so the search text gets the same full mapping: "spring10"
  // finds "SPRING10". Full mapping can lengthen the text, as "ß" becomes "SS", so a simpler
  // conversion here would miss such codes.
  const std::string upper = to_upper_full(code);
  KR_ASSIGN(Statement select, connection.prepare_cached("SELECT * FROM coupon_codes WHERE code = ?1"));
  select.bind_text(1, upper);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::optional<Coupon>();
  // The outcome is held back rather than unwrapped at once, so that the statement is reset whether
  // the mapping succeeded or failed.
  auto mapped = map_coupon_row(select);
  select.reset();
  KR_ASSIGN(Coupon c, std::move(mapped));
  return std::optional<Coupon>(std::move(c));
}

Result<std::optional<Coupon>, CommerceError> find_coupon_by_code(const storage::DbPool& pool,
                                                                 std::string_view code) {
  // The connection is a local, so it stays borrowed until the lookup and the error conversion are
  // done.
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool));
  auto result = find_coupon_by_code_in(*connection, code);
  if (!result.ok()) return Err(storage::map_sqlite_error(std::move(result).error()));
  return std::move(result).value();
}

}  // namespace kestrune::pricing
