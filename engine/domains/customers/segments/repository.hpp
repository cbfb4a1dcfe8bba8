// SegmentRepository: storage of segments and their memberships, with its
// SQLite implementation. A membership may name any customer id; the
// segment's member_count is recounted by every add and remove.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/customers/segments/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::customers {

class SegmentRepository {
 public:
  virtual ~SegmentRepository() = default;

  // One write unit: insert (member count 0) and read back.
  virtual Result<Segment, CommerceError> create(CreateSegment input) const = 0;
  virtual Result<std::optional<Segment>, CommerceError> get(const Uuid& id) const = 0;
  // Present fields and updated_at, read back; NotFound for an unknown id.
  virtual Result<Segment, CommerceError> update(const Uuid& id, UpdateSegment changes) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<Segment>, CommerceError> list(SegmentFilter filter) const = 0;
  // The segment and its memberships together in one transaction; unknown
  // ids succeed.
  virtual Status<CommerceError> delete_segment(const Uuid& id) const = 0;

  // Idempotent: an existing membership keeps its joined_at. The count and
  // updated_at are rewritten either way. An unknown segment fails at commit
  // on the foreign key (ValidationError).
  virtual Result<SegmentMembership, CommerceError> add_member(const Uuid& segment_id,
                                                              const Uuid& customer_id) const = 0;
  virtual Status<CommerceError> remove_member(const Uuid& segment_id,
                                              const Uuid& customer_id) const = 0;
  // Newest membership first; 500 rows by default, at most 1000.
  virtual Result<std::vector<SegmentMembership>, CommerceError> list_members(
      const Uuid& segment_id, std::optional<std::uint32_t> limit,
      std::optional<std::uint32_t> offset) const = 0;
  virtual Result<bool, CommerceError> is_member(const Uuid& segment_id,
                                                const Uuid& customer_id) const = 0;
  // Membership rows counted now (not the stored member_count).
  virtual Result<std::int64_t, CommerceError> get_member_count(const Uuid& segment_id) const = 0;
};

class SqliteSegmentRepository final : public SegmentRepository {
 public:
  explicit SqliteSegmentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Segment, CommerceError> create(CreateSegment input) const override;
  Result<std::optional<Segment>, CommerceError> get(const Uuid& id) const override;
  Result<Segment, CommerceError> update(const Uuid& id, UpdateSegment changes) const override;
  Result<std::vector<Segment>, CommerceError> list(SegmentFilter filter) const override;
  Status<CommerceError> delete_segment(const Uuid& id) const override;
  Result<SegmentMembership, CommerceError> add_member(const Uuid& segment_id,
                                                      const Uuid& customer_id) const override;
  Status<CommerceError> remove_member(const Uuid& segment_id,
                                      const Uuid& customer_id) const override;
  Result<std::vector<SegmentMembership>, CommerceError> list_members(
      const Uuid& segment_id, std::optional<std::uint32_t> limit,
      std::optional<std::uint32_t> offset) const override;
  Result<bool, CommerceError> is_member(const Uuid& segment_id,
                                        const Uuid& customer_id) const override;
  Result<std::int64_t, CommerceError> get_member_count(const Uuid& segment_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::customers
