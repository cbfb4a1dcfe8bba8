// The SQLite channel repository and the row mapper its reads share.
// Internal to the channels module.
#pragma once

#include "engine/domains/catalog/channels/repository.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::catalog {

// Implements the channel repository over a connection pool. The object holds no channel data and
// no open transaction: each call takes its own connection or write unit from the pool, so calls
// share state only through the database. Callers obtain it as a ChannelRepository from
// make_sqlite_channel_repository.
class SqliteChannelRepository final : public ChannelRepository {
 public:
  explicit SqliteChannelRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Channel, CommerceError> create(const CreateChannel& input) const override;
  Result<std::optional<Channel>, CommerceError> get(const Uuid& id) const override;
  Result<Channel, CommerceError> update(const Uuid& id, const UpdateChannel& input) const override;
  Result<std::vector<Channel>, CommerceError> list(const ChannelFilter& filter) const override;
  Status<CommerceError> delete_channel(const Uuid& id) const override;
  Result<Channel, CommerceError> set_lock(const Uuid& id, bool locked) const override;
  Result<std::uint64_t, CommerceError> sync_product_mappings(
      const Uuid& channel_id, const std::vector<ChannelProductSyncEntry>& items) const override;
  Result<std::vector<ChannelProductMapping>, CommerceError> list_product_mappings(
      const Uuid& channel_id) const override;

 private:
  // The only member. Methods that write can still be const, because they change the database and
  // not this object.
  storage::DbPool pool_;
};

}  // namespace kestrune::catalog
