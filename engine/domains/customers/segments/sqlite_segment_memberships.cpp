// SQLite segment memberships: add, remove, list, test and count, with the
// segment's member_count recounted by every add and remove.
#include <string>

#include "engine/domains/customers/segments/repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::customers {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;
using storage::now_text;
using storage::pooled;
using storage::query_count;
using storage::query_rows;
using storage::single_row;
using storage::text_column;

namespace {

// Passed to the UUID and date-time parsers along with the column name, so a bad stored value can
// be traced to its table and column.
constexpr const char* kEntity = "segment_membership";
// OR IGNORE skips the insert when the membership row already exists, so the first joined_at
// survives a repeated add.
constexpr const char* kInsertMembership =
    "INSERT OR IGNORE INTO segment_memberships (segment_id, customer_id, joined_at) "
    "VALUES (?, ?, ?)";
// Counts the rows afresh instead of adding or subtracting one, so repeated calls cannot make the
// number drift: with 3 members, adding one of them again still writes 3. The segment id is needed
// twice, for the subquery and for the outer WHERE.
constexpr const char* kRecount =
    "UPDATE segments SET member_count = (SELECT COUNT(*) FROM segment_memberships WHERE "
    "segment_id = ?), updated_at = ? WHERE id = ?";
constexpr const char* kSelectMembership =
    "SELECT * FROM segment_memberships WHERE segment_id = ? AND customer_id = ?";
constexpr const char* kDeleteMembership =
    "DELETE FROM segment_memberships WHERE segment_id = ? AND customer_id = ?";
constexpr const char* kIsMember =
    "SELECT COUNT(*) FROM segment_memberships WHERE segment_id = ? AND customer_id = ?";
constexpr const char* kMemberCount = "SELECT COUNT(*) FROM segment_memberships WHERE segment_id = ?";

// Columns are fetched by name, so the column order behind SELECT * does not matter. The first
// column that cannot be read or parsed ends the mapping with its error, and no half-filled
// membership gets out.
Result<SegmentMembership, SqliteAccessError> map_membership_row(const Statement& row) {
  SegmentMembership m;
  KR_ASSIGN(std::string segment_id, text_column(row, "segment_id"));
  KR_ASSIGN(m.segment_id, storage::parse_uuid_sql(segment_id, kEntity, "segment_id"));
  KR_ASSIGN(std::string customer_id, text_column(row, "customer_id"));
  KR_ASSIGN(m.customer_id, storage::parse_uuid_sql(customer_id, kEntity, "customer_id"));
  KR_ASSIGN(std::string joined_at, text_column(row, "joined_at"));
  KR_ASSIGN(m.joined_at, storage::parse_datetime_sql(joined_at, kEntity, "joined_at"));
  return m;
}

// Must run after the membership change and on the same connection inside the same write unit,
// because the subquery has to see the row just added or removed. A segment id that matches no row
// updates nothing and is not an error here.
Status<SqliteAccessError> recount(Connection& c, const std::string& segment,
                                  const std::string& now) {
  KR_ASSIGN(Statement update, c.prepare_cached(kRecount));
  update.bind_text(1, segment).bind_text(2, now).bind_text(3, segment);
  KR_TRY(update.execute());
  return Unit{};
}

}  // namespace

Result<SegmentMembership, CommerceError> SqliteSegmentRepository::add_member(
    const Uuid& segment_id, const Uuid& customer_id) const {
  const std::string segment = segment_id.to_string();
  const std::string customer = customer_id.to_string();
  // Taken once, so a new membership's joined_at and the segment's updated_at hold the same
  // instant.
  const std::string now = now_text();
  return storage::run_write_unit(
      pool_, [&](Connection& c) -> Result<SegmentMembership, SqliteAccessError> {
        {
          // The inner block ends the insert statement's life before the recount and the read-back
          // begin.
          KR_ASSIGN(Statement insert, c.prepare_cached(kInsertMembership));
          insert.bind_text(1, segment).bind_text(2, customer).bind_text(3, now);
          KR_TRY(insert.execute());
        }
        KR_TRY(recount(c, segment, now));
        // Reads the stored row back instead of building the result from now. For a customer who
        // joined at T1 and is added again at T2, the result carries T1 while the segment's
        // updated_at becomes T2.
        KR_ASSIGN(Statement select, c.prepare_cached(kSelectMembership));
        select.bind_text(1, segment).bind_text(2, customer);
        return single_row<SegmentMembership>(select, map_membership_row);
      });
}

Status<CommerceError> SqliteSegmentRepository::remove_member(const Uuid& segment_id,
                                                             const Uuid& customer_id) const {
  const std::string segment = segment_id.to_string();
  const std::string customer = customer_id.to_string();
  const std::string now = now_text();
  // Deletion and recount share one write unit, so the stored count is not committed apart from the
  // change it reflects.
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Unit, SqliteAccessError> {
    {
      KR_ASSIGN(Statement remove, c.prepare_cached(kDeleteMembership));
      remove.bind_text(1, segment).bind_text(2, customer);
      // Deleting a membership that does not exist affects no rows and still counts as success; the
      // recount then rewrites the same number and a new updated_at.
      KR_TRY(remove.execute());
    }
    KR_TRY(recount(c, segment, now));
    return Unit{};
  });
}

Result<std::vector<SegmentMembership>, CommerceError> SqliteSegmentRepository::list_members(
    const Uuid& segment_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset) const {
  std::string sql = "SELECT * FROM segment_memberships WHERE segment_id = ? ORDER BY joined_at DESC";
  // Added last because SQL wants LIMIT and OFFSET after ORDER BY.
  storage::append_limit_offset(sql, limit, offset);
  return query_rows<SegmentMembership>(pool_, sql, {segment_id.to_string()}, map_membership_row);
}

Result<bool, CommerceError> SqliteSegmentRepository::is_member(const Uuid& segment_id,
                                                               const Uuid& customer_id) const {
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  // An unknown segment or customer simply counts to zero, so the answer is false and not an error.
  auto counted =
      query_count(*connection, kIsMember, {segment_id.to_string(), customer_id.to_string()});
  // query_count reports a SqliteAccessError, so it is mapped by hand here, unlike in the calls
  // above that return the storage helper's result directly.
  if (!counted.ok()) return Err(storage::map_sqlite_error(std::move(counted).error()));
  return counted.value() > 0;
}

Result<std::int64_t, CommerceError> SqliteSegmentRepository::get_member_count(
    const Uuid& segment_id) const {
  KR_ASSIGN(storage::PooledConnection connection, pooled(pool_));
  // An unknown segment yields 0, the same as a segment without members.
  auto counted = query_count(*connection, kMemberCount, {segment_id.to_string()});
  if (!counted.ok()) return Err(storage::map_sqlite_error(std::move(counted).error()));
  return counted.value();
}

}  // namespace kestrune::customers
