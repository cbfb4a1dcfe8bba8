// SQLite promotions and coupon codes: create, read, list, update, delete.
#include "engine/core/json_write.hpp"
#include "engine/storage/row_parse_json.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::pricing {

using storage::SqlParam;
using storage::SqlParams;
using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

// Stores promotions, their conditions and coupon codes in SQLite and reads them back as domain
// objects. Creating a promotion runs as one write unit covering its row and its condition rows;
// updates, deletes and coupon inserts are single statements on a pooled connection. The writers
// that return an object read it again after the write, so callers get what the table holds. Absent
// optional inputs become SQL NULL, an empty JSON list or a default, depending on the column. Inner
// functions fail with SqliteAccessError, which reaches callers of the public methods as
// CommerceError.
constexpr const char* kInsertPromotion =
    "INSERT INTO promotions (id, code, name, description, internal_notes, promotion_type, trigger, "
    "target, stacking, status, percentage_off, fixed_amount_off, max_discount_amount, buy_quantity, "
    "get_quantity, get_discount_percent, tiers, bundle_product_ids, bundle_discount, starts_at, ends_at, "
    "total_usage_limit, per_customer_limit, usage_count, applicable_product_ids, applicable_category_ids, "
    "applicable_skus, excluded_product_ids, excluded_category_ids, eligible_customer_ids, "
    "eligible_customer_groups, currency, priority, metadata, created_at, updated_at) VALUES (?1, ?2, ?3, "
    "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, 0, "
    "?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, ?34, ?35)";
constexpr const char* kInsertCondition =
    "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// A NULL parameter makes COALESCE keep the stored value, so one fixed statement serves any mix of
// changes. It follows that this statement cannot set a column back to NULL: an absent ends_at
// leaves the old end in place. Only updated_at is written regardless.
constexpr const char* kUpdatePromotion =
    "UPDATE promotions SET name = COALESCE(?1, name), description = COALESCE(?2, description), "
    "internal_notes = COALESCE(?3, internal_notes), status = COALESCE(?4, status), "
    "percentage_off = COALESCE(?5, percentage_off), fixed_amount_off = COALESCE(?6, fixed_amount_off), "
    "max_discount_amount = COALESCE(?7, max_discount_amount), starts_at = COALESCE(?8, starts_at), "
    "ends_at = COALESCE(?9, ends_at), total_usage_limit = COALESCE(?10, total_usage_limit), "
    "per_customer_limit = COALESCE(?11, per_customer_limit), priority = COALESCE(?12, priority), "
    "updated_at = ?13 WHERE id = ?14";
// A coupon starts active with a usage count of 0. Both are literals, so the parameter numbers skip
// those columns: ?3 is the code and ?4 the usage limit.
constexpr const char* kInsertCoupon =
    "INSERT INTO coupon_codes (id, promotion_id, code, status, usage_limit, per_customer_limit, "
    "usage_count, starts_at, ends_at, metadata, created_at, updated_at) VALUES (?1, ?2, ?3, 'active', "
    "?4, ?5, 0, ?6, ?7, ?8, ?9, ?10)";

// Decimals are bound as text, so no binary floating-point value is involved in writing an amount.
void bind_optional_decimal(Statement& s, int index, const std::optional<Decimal>& d) {
  if (d) s.bind_text(index, d->to_string());
  else s.bind_null(index);
}
void bind_optional_int(Statement& s, int index, const std::optional<std::int32_t>& v) {
  if (v) s.bind_int(index, *v);
  else s.bind_null(index);
}
// Instants go in as RFC 3339 text, a form that SQLite's datetime() in the list() query can read.
void bind_optional_instant(Statement& s, int index, const std::optional<Instant>& v) {
  if (v) s.bind_text(index, v->to_rfc3339());
  else s.bind_null(index);
}
void bind_optional_json(Statement& s, int index, const std::optional<json::Value>& v) {
  if (v) s.bind_text(index, json::to_compact(*v));
  else s.bind_null(index);
}
// An absent list is stored as the JSON of an empty one, not as NULL. Where absent and empty must
// stay distinct, the caller has to check first, as create() does for bundle_product_ids.
std::string uuid_list(const std::optional<std::vector<Uuid>>& ids) {
  return storage::serialize_uuid_list_json(ids.value_or(std::vector<Uuid>{}));
}
std::string text_list(const std::optional<std::vector<std::string>>& texts) {
  return storage::serialize_string_list_json(texts.value_or(std::vector<std::string>{}));
}

// A failed statement in a prefixed form ("Insert error: <SQLite text>"),
// except a busy database, which the write unit retries.
SqliteAccessError prefixed(SqliteAccessError e, std::string_view prefix) {
  if (storage::is_busy_failure(e)) return e;
  return SqliteAccessError::boxed(CommerceError::database(std::string(prefix) + e.render()));
}

// For statements run outside a write unit: no retry follows there, so a busy database is reported
// with the prefix like any other failure.
CommerceError prefixed_error(SqliteAccessError e, std::string_view prefix) {
  return CommerceError::database(std::string(prefix) + e.render());
}

// "PROMO-" + the current epoch milliseconds modulo 1,000,000 + "-" + four
// digits from a fresh random UUID.
std::string generated_promotion_code() {
  // Keeps the last six digits of the clock: 1700000123456 ms gives 123456.
  const std::int64_t millis = Instant::now().unix_millis() % 1000000;
  const Uuid id = Uuid::new_v4();
  const auto& b = id.bytes();
  const std::uint32_t word = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                             (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
  // The remainder can be shorter than four digits, so the next line pads it with zeros: a word of
  // 20042 leaves 42, which becomes "0042".
  std::string digits = std::to_string(word % 10000);
  return "PROMO-" + std::to_string(millis) + "-" + std::string(4 - digits.size(), '0') + digits;
}

// Works on the caller's connection instead of taking one from the pool, so inside a write unit it
// sees rows that are not yet committed. No row is an empty optional, not an error.
Result<std::optional<Promotion>, SqliteAccessError> read_promotion(Connection& c, const std::string& id) {
  KR_ASSIGN(Statement select, c.prepare_cached("SELECT * FROM promotions WHERE id = ?1"));
  select.bind_text(1, id);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return std::optional<Promotion>();
  KR_ASSIGN(Promotion p, map_promotion_row(select));
  // The row is fully mapped by now; the reset ends this query before the conditions are read on
  // the same connection.
  select.reset();
  KR_ASSIGN(p.conditions, load_promotion_conditions(c, p.id));
  return std::optional<Promotion>(std::move(p));
}

}  // namespace

Result<Promotion, CommerceError> SqlitePromotionRepository::create(CreatePromotion input) const {
  // The ids, the code and the timestamps are fixed before the write unit starts. The unit may run
  // its function again after a busy failure, and each attempt then writes the same values.
  const Uuid id = Uuid::new_v4();
  const std::string id_text = id.to_string();
  const std::string code = input.code ? *input.code : generated_promotion_code();
  const std::string now = Instant::now().to_rfc3339();
  // A promotion without a start begins at its creation, with the very same text as created_at.
  const std::string starts_at = input.starts_at ? input.starts_at->to_rfc3339() : now;
  std::vector<std::string> condition_ids;
  // One id per condition, in input order; the insert loop below pairs them by index.
  for (std::size_t i = 0; i < input.conditions.size(); ++i) condition_ids.push_back(Uuid::new_v4().to_string());
  const std::optional<std::string> tiers =
      input.tiers ? std::optional<std::string>(serialize_discount_tiers_json(*input.tiers)) : std::nullopt;
  // uuid_list would turn an absent bundle into an empty list, so absence is tested here and stored
  // as NULL.
  const std::optional<std::string> bundle =
      input.bundle_product_ids ? std::optional<std::string>(uuid_list(input.bundle_product_ids)) : std::nullopt;

  // The promotion and its conditions are one unit: a failed condition
  // leaves no promotion behind.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Promotion, SqliteAccessError> {
    {
      // The result is checked by hand, not with KR_ASSIGN, because the error needs its prefix
      // before it leaves the function. The surrounding block ends this statement's life before the
      // conditions are written.
      auto prepared = c.prepare_cached(kInsertPromotion);
      if (!prepared.ok()) return Err(prefixed(std::move(prepared).error(), "Insert error: "));
      Statement& s = prepared.value();
      s.bind_text(1, id_text).bind_text(2, code).bind_text(3, input.name);
      s.bind_optional_text(4, input.description).bind_optional_text(5, input.internal_notes);
      s.bind_text(6, stored_form(input.promotion_type)).bind_text(7, stored_form(input.trigger));
      s.bind_text(8, stored_form(input.target)).bind_text(9, stored_form(input.stacking));
      // A new promotion is a draft whatever the input says; activate() or update() changes that
      // later.
      s.bind_text(10, "draft");
      bind_optional_decimal(s, 11, input.percentage_off);
      bind_optional_decimal(s, 12, input.fixed_amount_off);
      bind_optional_decimal(s, 13, input.max_discount_amount);
      bind_optional_int(s, 14, input.buy_quantity);
      bind_optional_int(s, 15, input.get_quantity);
      bind_optional_decimal(s, 16, input.get_discount_percent);
      s.bind_optional_text(17, tiers).bind_optional_text(18, bundle);
      bind_optional_decimal(s, 19, input.bundle_discount);
      s.bind_text(20, starts_at);
      bind_optional_instant(s, 21, input.ends_at);
      bind_optional_int(s, 22, input.total_usage_limit);
      bind_optional_int(s, 23, input.per_customer_limit);
      // usage_count is the literal 0 between ?23 and ?24 in the SQL, so the parameter numbers run
      // one behind the column positions from here on: the 25th column takes ?24.
      s.bind_text(24, uuid_list(input.applicable_product_ids));
      s.bind_text(25, uuid_list(input.applicable_category_ids));
      s.bind_text(26, text_list(input.applicable_skus));
      s.bind_text(27, uuid_list(input.excluded_product_ids));
      s.bind_text(28, uuid_list(input.excluded_category_ids));
      s.bind_text(29, uuid_list(input.eligible_customer_ids));
      s.bind_text(30, text_list(input.eligible_customer_groups));
      // Without a currency the promotion is in US dollars, and without a priority it gets 0.
      s.bind_text(31, input.currency ? input.currency->to_string() : std::string("USD"));
      s.bind_int(32, input.priority.value_or(0));
      bind_optional_json(s, 33, input.metadata);
      // Both timestamps come from one clock reading, so a promotion that was never updated has
      // equal created_at and updated_at.
      s.bind_text(34, now).bind_text(35, now);
      auto inserted = s.execute();
      if (!inserted.ok()) return Err(prefixed(std::move(inserted).error(), "Insert error: "));
    }
    // The promotion row goes in first because each condition refers to it through promotion_id. An
    // empty list skips the loop and leaves a promotion without conditions.
    for (std::size_t i = 0; i < input.conditions.size(); ++i) {
      const CreatePromotionCondition& cond = input.conditions[i];
      auto prepared = c.prepare_cached(kInsertCondition);
      if (!prepared.ok()) return Err(prefixed(std::move(prepared).error(), "Insert condition error: "));
      Statement& s = prepared.value();
      s.bind_text(1, condition_ids[i]).bind_text(2, id_text);
      s.bind_text(3, stored_form(cond.condition_type)).bind_text(4, stored_form(cond.op));
      s.bind_text(5, cond.value).bind_int(6, cond.is_required ? 1 : 0);
      // An error returned here fails the whole unit, including the promotion row and the
      // conditions inserted before it.
      auto inserted = s.execute();
      if (!inserted.ok()) return Err(prefixed(std::move(inserted).error(), "Insert condition error: "));
    }
    // Reads back inside the unit, before the commit, so no other writer can change the promotion
    // between the insert and the returned copy.
    KR_ASSIGN(std::optional<Promotion> stored, read_promotion(c, id_text));
    if (!stored)
      return Err(SqliteAccessError::boxed(CommerceError::database("Failed to retrieve created promotion")));
    return std::move(*stored);
  });
}

Result<std::optional<Promotion>, CommerceError> SqlitePromotionRepository::get(const Uuid& id) const {
  return find_promotion_by_id(pool_, id);
}

Result<std::optional<Promotion>, CommerceError> SqlitePromotionRepository::get_by_code(
    std::string_view code) const {
  return find_promotion_by_code(pool_, code);
}

Result<std::vector<Promotion>, CommerceError> SqlitePromotionRepository::list(PromotionFilter filter) const {
  // Refuses unsuitable search text before any SQL is built or a connection is taken.
  KR_TRY(storage::check_like_filter_text(filter.search, "search"));
  storage::StatementBuilder q("SELECT * FROM promotions WHERE 1=1");
  if (filter.status) q.equal("status", std::string(stored_form(*filter.status)));
  if (filter.promotion_type) q.equal("promotion_type", std::string(stored_form(*filter.promotion_type)));
  if (filter.trigger) q.equal("trigger", std::string(stored_form(*filter.trigger)));
  // An is_active of false acts like an absent one: it adds no condition and does not select the
  // inactive promotions.
  if (filter.is_active.value_or(false)) {
    // The current time is bound once in datetime('now')'s own form: computed
    // by SQLite it would be worked out again for every row. The status is
    // an equality like the caller's, for the walk below to choose.
    const std::string now = Instant::now().format("%Y-%m-%d %H:%M:%S");
    // This adds to a status the caller gave and does not replace it. Asking for paused and active
    // together requires both values of one column and finds nothing.
    q.equal("status", std::string(stored_form(PromotionStatus::Active)));
    // datetime() brings the stored RFC 3339 text to the same layout as the bound time. Compared
    // raw, the "T" between date and time would sort after the space and give wrong answers within
    // a day. Both limits are inclusive, and a NULL end means no end.
    q.where("datetime(starts_at) <= ? AND (ends_at IS NULL OR datetime(ends_at) >= ?)", {now, now});
  }
  // A kind of promotion has a few; a status is shared by all.
  constexpr std::string_view kPromotionWalks[] = {"promotion_type", "status"};
  q.walk_rarest(kPromotionWalks);
  if (filter.search) {
    // Matches the text anywhere in a column: "sum" becomes "%sum%". The same pattern is bound
    // three times, once for each question mark.
    const std::string pattern = "%" + *filter.search + "%";
    q.where("(name LIKE ? OR code LIKE ? OR description LIKE ?)", {pattern, pattern, pattern});
  }
  // Lower priority numbers come first; among equal priorities the newest promotion leads.
  q.append(" ORDER BY priority ASC, created_at DESC");
  q.page(filter.limit, filter.offset);

  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
  auto read = [&]() -> Result<std::vector<Promotion>, SqliteAccessError> {
    std::vector<Promotion> promotions;
    {
      // The inner block finishes this query before the conditions are loaded over the same
      // connection.
      KR_ASSIGN(Statement select, connection->prepare_cached(q.sql()));
      storage::bind_params(select, q.params());
      for (;;) {
        KR_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        KR_ASSIGN(Promotion p, map_promotion_row(select));
        promotions.push_back(std::move(p));
      }
    }
    // Mapped rows do not carry their conditions yet; they are attached to the whole page at once
    // after the rows are read.
    KR_TRY(attach_promotion_conditions(*connection, promotions));
    return promotions;
  };
  auto result = read();
  if (!result.ok()) return Err(CommerceError::database(result.error().render()));
  return std::move(result).value();
}

Result<Promotion, CommerceError> SqlitePromotionRepository::update(const Uuid& id,
                                                                   UpdatePromotion changes) const {
  {
    // The block gives this connection back before the lookup below asks the pool for one. Holding
    // both would make a single call need two connections.
    KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
    auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
      KR_ASSIGN(Statement s, connection->prepare_cached(kUpdatePromotion));
      s.bind_optional_text(1, changes.name).bind_optional_text(2, changes.description);
      s.bind_optional_text(3, changes.internal_notes);
      if (changes.status) s.bind_text(4, stored_form(*changes.status));
      else s.bind_null(4);
      bind_optional_decimal(s, 5, changes.percentage_off);
      bind_optional_decimal(s, 6, changes.fixed_amount_off);
      bind_optional_decimal(s, 7, changes.max_discount_amount);
      bind_optional_instant(s, 8, changes.starts_at);
      bind_optional_instant(s, 9, changes.ends_at);
      bind_optional_int(s, 10, changes.total_usage_limit);
      bind_optional_int(s, 11, changes.per_customer_limit);
      bind_optional_int(s, 12, changes.priority);
      // updated_at moves even when no field is set in the changes.
      s.bind_text(13, Instant::now().to_rfc3339()).bind_text(14, id.to_string());
      return s.execute();
    };
    // The affected row count is not looked at. An unknown id updates zero rows without an error,
    // and the lookup that follows turns it into not_found.
    auto updated = run();
    if (!updated.ok()) return Err(prefixed_error(std::move(updated).error(), "Update error: "));
  }
  KR_ASSIGN(std::optional<Promotion> stored, find_promotion_by_id(pool_, id));
  if (!stored) return Err(CommerceError::not_found());
  return std::move(*stored);
}

// Sets only the status; the other fields stay absent and so keep their stored values. The previous
// status is not checked, and an unknown id gives update()'s not_found.
Result<Promotion, CommerceError> SqlitePromotionRepository::activate(const Uuid& id) const {
  UpdatePromotion changes;
  changes.status = PromotionStatus::Active;
  return update(id, std::move(changes));
}

Result<Promotion, CommerceError> SqlitePromotionRepository::deactivate(const Uuid& id) const {
  UpdatePromotion changes;
  // Deactivating means Paused, so the promotion drops out of the is_active listing and activate()
  // can bring it back.
  changes.status = PromotionStatus::Paused;
  return update(id, std::move(changes));
}

Status<CommerceError> SqlitePromotionRepository::delete_promotion(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
  auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached("DELETE FROM promotions WHERE id = ?1"));
    s.bind_text(1, id.to_string());
    return s.execute();
  };
  // The row count is dropped, so deleting an unknown id succeeds just like deleting an existing
  // one.
  auto deleted = run();
  if (!deleted.ok()) return Err(prefixed_error(std::move(deleted).error(), "Delete error: "));
  return Unit{};
}

Result<Coupon, CommerceError> SqlitePromotionRepository::create_coupon(CreateCoupon input) const {
  const Uuid id = Uuid::new_v4();
  {
    // As in update(), the block returns the connection before get_coupon takes its own.
    KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
    const std::string now = Instant::now().to_rfc3339();
    auto run = [&]() -> Result<std::int64_t, SqliteAccessError> {
      KR_ASSIGN(Statement s, connection->prepare_cached(kInsertCoupon));
      s.bind_text(1, id.to_string()).bind_text(2, input.promotion_id.to_string());
      // Codes are stored in upper case, "save10" as "SAVE10", and list_coupons upper-cases its
      // filter in the same way. Both sides have to keep using the same mapping to match.
      s.bind_text(3, to_upper_full(input.code));
      bind_optional_int(s, 4, input.usage_limit);
      bind_optional_int(s, 5, input.per_customer_limit);
      // Unlike a promotion, a coupon without a start keeps NULL instead of the creation time.
      bind_optional_instant(s, 6, input.starts_at);
      bind_optional_instant(s, 7, input.ends_at);
      bind_optional_json(s, 8, input.metadata);
      s.bind_text(9, now).bind_text(10, now);
      return s.execute();
    };
    auto inserted = run();
    if (!inserted.ok()) return Err(prefixed_error(std::move(inserted).error(), "Insert error: "));
  }
  KR_ASSIGN(std::optional<Coupon> stored, get_coupon(id));
  // The insert has succeeded at this point, so a missing row is a database error and not
  // not_found.
  if (!stored) return Err(CommerceError::database("Failed to retrieve created coupon"));
  return std::move(*stored);
}

// An unknown id yields an empty optional; only a failed query or connection is an error.
Result<std::optional<Coupon>, CommerceError> SqlitePromotionRepository::get_coupon(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
  auto read = [&]() -> Result<std::optional<Coupon>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached("SELECT * FROM coupon_codes WHERE id = ?1"));
    s.bind_text(1, id.to_string());
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) return std::optional<Coupon>();
    KR_ASSIGN(Coupon c, map_coupon_row(s));
    return std::optional<Coupon>(std::move(c));
  };
  auto result = read();
  if (!result.ok()) return Err(CommerceError::database(result.error().render()));
  return std::move(result).value();
}

Result<std::optional<Coupon>, CommerceError> SqlitePromotionRepository::get_coupon_by_code(
    std::string_view code) const {
  return find_coupon_by_code(pool_, code);
}

Result<std::vector<Coupon>, CommerceError> SqlitePromotionRepository::list_coupons(CouponFilter filter) const {
  KR_TRY(storage::check_like_filter_text(filter.code, "code"));
  storage::StatementBuilder q("SELECT * FROM coupon_codes WHERE 1=1");
  if (filter.promotion_id) q.equal("promotion_id", filter.promotion_id->to_string());
  if (filter.status) q.equal("status", std::string(stored_form(*filter.status)));
  // A fragment is enough: "ave" becomes "%AVE%" and finds "SAVE10".
  if (filter.code) q.where("code LIKE ?", {"%" + to_upper_full(*filter.code) + "%"});
  q.append(" ORDER BY created_at DESC");
  q.page(filter.limit, filter.offset);
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool_));
  auto read = [&]() -> Result<std::vector<Coupon>, SqliteAccessError> {
    KR_ASSIGN(Statement s, connection->prepare_cached(q.sql()));
    storage::bind_params(s, q.params());
    return storage::collect_rows<Coupon>(s, map_coupon_row);
  };
  auto result = read();
  if (!result.ok()) return Err(CommerceError::database(result.error().render()));
  return std::move(result).value();
}

}  // namespace kestrune::pricing
