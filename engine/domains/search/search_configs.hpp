// SearchConfigRepository: stored search configuration profiles, and its
// SQLite implementation, which holds nothing but the pool handle. create,
// update and set_active are retrying write units that read the row back
// before committing (a list the reader refuses undoes the write); delete is
// one autocommit statement.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/search/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::search {

class SearchConfigRepository {
 public:
  virtual ~SearchConfigRepository() = default;

  // Always inactive; created_at equals updated_at.
  virtual Result<SearchConfig, CommerceError> create(CreateSearchConfig input) const = 0;
  virtual Result<std::optional<SearchConfig>, CommerceError> get(const Uuid& id) const = 0;
  // The given fields and updated_at; NotFound for an unknown id. Setting
  // is_active here clears no other configuration.
  virtual Result<SearchConfig, CommerceError> update(const Uuid& id, UpdateSearchConfig input) const = 0;
  // Newest first; the name is matched as contained, wildcards live.
  virtual Result<std::vector<SearchConfig>, CommerceError> list(SearchConfigFilter filter) const = 0;
  // Succeeds for an unknown id.
  virtual Status<CommerceError> remove(const Uuid& id) const = 0;
  virtual Result<std::optional<SearchConfig>, CommerceError> get_active() const = 0;
  // Clears every configuration (all get the same updated_at), then activates
  // this one; NotFound rolls everything back.
  virtual Result<SearchConfig, CommerceError> set_active(const Uuid& id) const = 0;
};

class SqliteSearchConfigRepository final : public SearchConfigRepository {
 public:
  explicit SqliteSearchConfigRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<SearchConfig, CommerceError> create(CreateSearchConfig input) const override;
  Result<std::optional<SearchConfig>, CommerceError> get(const Uuid& id) const override;
  Result<SearchConfig, CommerceError> update(const Uuid& id, UpdateSearchConfig input) const override;
  Result<std::vector<SearchConfig>, CommerceError> list(SearchConfigFilter filter) const override;
  Status<CommerceError> remove(const Uuid& id) const override;
  Result<std::optional<SearchConfig>, CommerceError> get_active() const override;
  Result<SearchConfig, CommerceError> set_active(const Uuid& id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::search
