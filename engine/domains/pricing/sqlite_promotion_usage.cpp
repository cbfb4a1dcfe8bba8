// SQLite promotion evaluation (gathering candidates and usage counts) and
// usage recording.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/row_support.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::pricing {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

namespace {

constexpr const char* kCountPromotionUses =
    "SELECT COUNT(*) FROM promotion_usage WHERE promotion_id = ?1 AND customer_id = ?2";
constexpr const char* kCountCouponUses =
    "SELECT COUNT(*) FROM promotion_usage WHERE coupon_id = ?1 AND customer_id = ?2";

Result<std::int64_t, SqliteAccessError> count_in(Connection& c, const char* sql, const std::string& a,
                                                 const std::string& b) {
  return storage::query_count(c, sql, storage::SqlParams{a, b});
}

// A count on its own pooled connection, with the evaluation's error texts.
Result<std::int64_t, CommerceError> count_uses(const storage::DbPool& pool, const char* sql, const Uuid& a,
                                               const Uuid& customer) {
  KR_ASSIGN(storage::PooledConnection connection, promotion_connection(pool));
  auto counted = count_in(*connection, sql, a.to_string(), customer.to_string());
  if (!counted.ok()) return Err(CommerceError::database("Query error: " + counted.error().render()));
  return counted.value();
}

class PoolUsageCounts final : public UsageCounts {
 public:
  explicit PoolUsageCounts(const storage::DbPool& pool) : pool_(pool) {}
  Result<std::int64_t, CommerceError> promotion_uses(const Uuid& promotion_id,
                                                     const Uuid& customer_id) const override {
    return count_uses(pool_, kCountPromotionUses, promotion_id, customer_id);
  }

 private:
  const storage::DbPool& pool_;
};

// Every promotion of status "active" with its conditions, read in one
// statement without the list's ORDER BY and IN query: SQLite sorting whole
// promotion rows, and looking the conditions up by a list of bound ids, cost
// more than everything else the evaluation does. Beside each row come what
// the list's time filter, "datetime(starts_at) <= now AND (ends_at IS NULL
// OR datetime(ends_at) >= now)", needs to be judged again at any later time
// without reading again: the start as "" when it has passed at the time of
// reading (it stays passed while the clock goes forward), else
// datetime(starts_at); the end as "" when there is none, else
// datetime(ends_at). NULL, where datetime() cannot read the text, never
// passes.
//
// The rows are put in the list's order here: priority ascending, then
// created_at text descending (byte order, as SQLite compares text), then the
// scan order that SQLite's stable sort keeps for ties (rowid ascending).
// Each promotion's conditions come in the order the IN query gives them (the
// index on promotion_id, then rowid).
//
// This path reads every row and every condition of them, also those the
// time filter or the list's page would leave out, and joins conditions on
// the stored id text where the list binds the id's normal form. So it gives
// up, with a failure, on anything it cannot read, on an id not in normal
// form and on an unexpected row order; the caller then falls back on
// list(), which reports (or not) exactly what it always has.
constexpr const char* kSelectActiveWithConditions =
    "SELECT p.*, p.rowid, CASE WHEN datetime(p.starts_at) <= ?1 THEN '' ELSE datetime(p.starts_at) END, "
    "CASE WHEN p.ends_at IS NULL THEN '' ELSE datetime(p.ends_at) END, "
    "c.id, c.promotion_id, c.condition_type, c.operator, c.value, c.is_required "
    "FROM promotions p LEFT JOIN promotion_conditions c ON c.promotion_id = p.id "
    "WHERE p.status = 'active'";
constexpr int kIdColumn = 0;
constexpr int kCreatedAtColumn = 34;
constexpr int kRowidColumn = 36;
constexpr int kStartsColumn = 37;
constexpr int kEndsColumn = 38;
constexpr int kFirstConditionColumn = 39;

// One promotion of the snapshot with what its time filter compares.
struct ActiveEntry {
  std::optional<std::string> starts;  // "" when passed at reading
  std::optional<std::string> ends;    // "" when open-ended
  std::shared_ptr<const Promotion> promotion;
};

// The active promotions of one connection as last read, in list order, with
// the change stamp and the time they were read at. Reused while nothing in
// the database changed and the clock did not go back: a shop prices carts
// far more often than it edits promotions, and reading and checking 50 wide
// rows costs several times the evaluation. A read that failed is remembered
// by its stamp too, so that an unreadable row costs one read per change, not
// one per call.
struct ActivePromotionSnapshot {
  std::optional<storage::Connection::ChangeStamp> read_at;
  std::string read_time;
  bool failed = false;
  std::vector<ActiveEntry> entries;
};

Err<SqliteAccessError> give_up() { return Err(SqliteAccessError::no_row()); }

Result<std::vector<ActiveEntry>, SqliteAccessError> read_active_promotions(Connection& c,
                                                                           const std::string& now) {
  struct Key {
    std::int32_t priority;
    std::string created_at;
    std::int64_t rowid;
    std::size_t row;
  };
  std::vector<ActiveEntry> rows;
  std::vector<Key> keys;
  std::shared_ptr<Promotion> current;  // the promotion whose conditions come in
  {
    const storage::ConnectionMutexHold hold(c);
    KR_ASSIGN(Statement select, c.prepare_cached(kSelectActiveWithConditions));
    select.bind_text(1, now);
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      KR_ASSIGN(std::int64_t rowid, select.get_i64(kRowidColumn));
      if (keys.empty() || keys.back().rowid != rowid) {
        ActiveEntry& e = rows.emplace_back();
        current = std::make_shared<Promotion>();
        e.promotion = current;
        Promotion& p = *current;
        KR_ASSIGN(p, map_promotion_row(select));
        KR_ASSIGN(std::string_view id_text, select.get_text_view(kIdColumn));
        if (id_text != p.id.to_string()) return give_up();
        KR_ASSIGN(std::string_view created_at, select.get_text_view(kCreatedAtColumn));
        KR_ASSIGN(e.starts, select.get_optional_text(kStartsColumn));
        KR_ASSIGN(e.ends, select.get_optional_text(kEndsColumn));
        keys.push_back(Key{p.priority, std::string(created_at), rowid, rows.size() - 1});
      }
      if (select.column_type(kFirstConditionColumn) == storage::SqlValueType::Null) continue;
      KR_ASSIGN(PromotionCondition condition, map_promotion_condition_row(select, kFirstConditionColumn));
      current->conditions.push_back(std::move(condition));
    }
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (const int order = a.created_at.compare(b.created_at)) return order > 0;
    return a.rowid < b.rowid;
  });
  // A promotion met twice means its rows did not come together.
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i].rowid == keys[i - 1].rowid) return give_up();
  std::vector<ActiveEntry> sorted;
  sorted.reserve(keys.size());
  for (const Key& k : keys) sorted.push_back(std::move(rows[k.row]));
  return sorted;
}

// The list's time filter judged as SQLite judges it, at a time not before
// the reading: a NULL side fails, texts compare bytewise.
bool in_force(const ActiveEntry& e, std::string_view now) {
  if (!e.starts || (!e.starts->empty() && std::string_view(*e.starts) > now)) return false;
  return e.ends && (e.ends->empty() || std::string_view(*e.ends) >= now);
}

// What list() with only is_active gives, from the connection's snapshot
// (read again when the database changed), or none when the snapshot cannot
// be had; the caller then asks list() itself.
std::optional<std::vector<std::shared_ptr<const Promotion>>> active_promotions_in_list_order(Connection& c) {
  if (c.in_transaction()) return std::nullopt;  // a rollback would not show in the stamp
  const std::string now = Instant::now().format("%Y-%m-%d %H:%M:%S");
  auto stamp = c.change_stamp();
  if (!stamp.ok()) return std::nullopt;
  ActivePromotionSnapshot& snapshot = c.kept<ActivePromotionSnapshot>();
  if (snapshot.read_at != stamp.value() || now < snapshot.read_time) {
    auto read = read_active_promotions(c, now);
    snapshot.read_at = stamp.value();
    snapshot.read_time = now;
    snapshot.failed = !read.ok();
    snapshot.entries = read.ok() ? std::move(read).value() : std::vector<ActiveEntry>{};
  }
  if (snapshot.failed) return std::nullopt;
  std::vector<std::shared_ptr<const Promotion>> promotions;
  for (const ActiveEntry& e : snapshot.entries) {
    if (promotions.size() == storage::kDefaultPageSize) break;
    if (in_force(e, now)) promotions.push_back(e.promotion);
  }
  return promotions;
}

Err<SqliteAccessError> refuse(CommerceError e) { return Err(SqliteAccessError::boxed(std::move(e))); }

// The usage record's currency: the text upper-cased when it is three ASCII
// letters, else "USD".
CurrencyCode usage_currency(std::string_view text) {
  if (text.size() == 3) {
    auto code = CurrencyCode::parse(text);
    if (code.ok()) return code.value();
  }
  return CurrencyCode::parse("USD").value();
}

}  // namespace

Result<PromotionApplicationResult, CommerceError> SqlitePromotionRepository::apply(
    ApplyPromotionsRequest request) const {
  std::vector<std::shared_ptr<const Promotion>> listed;
  bool read = false;
  {
    auto taken = pool_->get();
    if (taken.ok()) {
      if (auto kept = active_promotions_in_list_order(*taken.value())) {
        listed = std::move(*kept);
        read = true;
      }
    }
  }
  if (!read) {
    PromotionFilter active;
    active.is_active = true;
    KR_ASSIGN(std::vector<Promotion> rows, list(active));
    for (Promotion& p : rows) listed.push_back(std::make_shared<const Promotion>(std::move(p)));
  }
  std::vector<PromotionCandidate> candidates;
  candidates.reserve(listed.size() + request.coupon_codes.size());
  for (std::shared_ptr<const Promotion>& p : listed)
    if (p->trigger != PromotionTrigger::CouponCode) candidates.emplace_back(std::move(p), std::nullopt);

  std::vector<PromotionRejection> rejected;
  for (const std::string& code : request.coupon_codes) {
    const Instant now = Instant::now();
    KR_ASSIGN(std::optional<Coupon> coupon, find_coupon_by_code(pool_, code));
    auto reject = [&](std::string reason, RejectionKind kind) {
      rejected.push_back(PromotionRejection{std::move(reason), code, std::nullopt, kind});
    };
    if (!coupon) {
      reject("Invalid coupon code", RejectionKind::InvalidCoupon);
      continue;
    }
    if (coupon->status != CouponStatus::Active) {
      reject("Coupon is not active", RejectionKind::Inactive);
      continue;
    }
    if ((coupon->starts_at && now < *coupon->starts_at) || (coupon->ends_at && now > *coupon->ends_at)) {
      reject("Coupon is outside its validity window", RejectionKind::Inactive);
      continue;
    }
    if (coupon->usage_limit && coupon->usage_count >= *coupon->usage_limit) {
      reject("Coupon usage limit reached", RejectionKind::LimitReached);
      continue;
    }
    if (coupon->per_customer_limit && request.customer_id) {
      KR_ASSIGN(std::int64_t uses, count_uses(pool_, kCountCouponUses, coupon->id, *request.customer_id));
      if (uses >= *coupon->per_customer_limit) {
        reject("Per-customer coupon usage limit reached", RejectionKind::LimitReached);
        continue;
      }
    }
    KR_ASSIGN(std::optional<Promotion> promotion, find_promotion_by_id(pool_, coupon->promotion_id));
    if (!promotion) continue;
    candidates.emplace_back(std::move(*promotion), code);
  }
  return evaluate_candidates(request, std::move(candidates), std::move(rejected), PoolUsageCounts(pool_));
}

Result<PromotionUsage, CommerceError> SqlitePromotionRepository::record_usage(RecordUsage usage) const {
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

  KR_TRY(storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    {
      KR_ASSIGN(Statement s, c.prepare_cached("SELECT per_customer_limit FROM promotions WHERE id = ?1"));
      s.bind_text(1, promotion);
      KR_ASSIGN(bool found, s.step());
      if (!found && customer) return Err(SqliteAccessError::no_row());
      if (found) {
        KR_ASSIGN(std::optional<std::int32_t> limit, s.get_optional_i32(0));
        s.reset();
        if (limit) {
          // A per-customer limit can only hold when every use names its customer.
          if (!customer)
            return refuse(CommerceError::validation(
                "A customer is required: the promotion has a per-customer usage limit"));
          KR_ASSIGN(std::int64_t uses, count_in(c, kCountPromotionUses, promotion, *customer));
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
        auto owner_id = Uuid::parse(owner);
        if (!owner_id.ok() || owner_id.value() != usage.promotion_id)
          return refuse(CommerceError::validation("Coupon does not belong to the promotion"));
        if (limit) {
          if (!customer)
            return refuse(CommerceError::validation(
                "A customer is required: the coupon has a per-customer usage limit"));
          KR_ASSIGN(std::int64_t uses, count_in(c, kCountCouponUses, *coupon, *customer));
          if (uses >= *limit)
            return refuse(CommerceError::validation("Per-customer coupon usage limit reached"));
        }
      }
    }
    {
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "UPDATE promotions SET usage_count = usage_count + 1 WHERE id = ?1 AND "
                                 "(total_usage_limit IS NULL OR usage_count < total_usage_limit)"));
      s.bind_text(1, promotion);
      KR_ASSIGN(std::int64_t changed, s.execute());
      if (changed == 0)
        return refuse(CommerceError::validation("Promotion not found or usage limit reached"));
    }
    if (coupon) {
      KR_ASSIGN(Statement s, c.prepare_cached(
                                 "UPDATE coupon_codes SET usage_count = usage_count + 1 WHERE id = ?1 AND "
                                 "(usage_limit IS NULL OR usage_count < usage_limit)"));
      s.bind_text(1, *coupon);
      KR_ASSIGN(std::int64_t changed, s.execute());
      if (changed == 0) return refuse(CommerceError::validation("Coupon not found or usage limit reached"));
    }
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
    return Unit{};
  }));
  return record;
}

}  // namespace kestrune::pricing
