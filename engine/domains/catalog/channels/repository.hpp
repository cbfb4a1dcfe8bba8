// ChannelRepository: the storage interface of sales channels and their
// product mappings, handed out by Database::channels (capability 11).
// Writes run under the shared write unit (run_write_unit: deferred foreign
// keys, "BEGIN IMMEDIATE", retried while the database is busy); reads run on
// a pooled connection without a transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/catalog/channels/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::catalog {

class ChannelRepository {
 public:
  virtual ~ChannelRepository() = default;

  // Inserts an active, unlocked channel and returns the row read back.
  virtual Result<Channel, CommerceError> create(const CreateChannel& input) const = 0;
  // None when no channel has the id; deleted channels are found too.
  virtual Result<std::optional<Channel>, CommerceError> get(const Uuid& id) const = 0;
  // NotFound, or Conflict "channel is API-locked" while the lock is set;
  // otherwise writes the given fields and a new updated_at.
  virtual Result<Channel, CommerceError> update(const Uuid& id, const UpdateChannel& input) const = 0;
  // Channels not deleted, newest first, paged (500 by default, at most 1000).
  virtual Result<std::vector<Channel>, CommerceError> list(const ChannelFilter& filter) const = 0;
  // Sets status "deleted" (the interface's "delete"); same refusals as
  // update; updated_at is not changed.
  virtual Status<CommerceError> delete_channel(const Uuid& id) const = 0;
  // Sets or clears the API lock whatever the status; NotFound for an unknown id.
  virtual Result<Channel, CommerceError> set_lock(const Uuid& id, bool locked) const = 0;

  // Applies the entries in order in one unit, all or nothing; returns the
  // rows changed. ValidationError "product_id is required when delete is
  // false" for an upsert without product; an upsert for an unknown channel
  // fails at commit ("FOREIGN KEY constraint failed").
  virtual Result<std::uint64_t, CommerceError> sync_product_mappings(
      const Uuid& channel_id, const std::vector<ChannelProductSyncEntry>& items) const = 0;
  // Every mapping of the channel, by channel SKU (byte order).
  virtual Result<std::vector<ChannelProductMapping>, CommerceError> list_product_mappings(
      const Uuid& channel_id) const = 0;
};

std::unique_ptr<ChannelRepository> make_sqlite_channel_repository(storage::DbPool pool);

}  // namespace kestrune::catalog
