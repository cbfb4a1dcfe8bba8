// PurgatoryRepository: storage of staged orders and their lines. Writes run
// in the retrying write unit; reads run outside any transaction.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/orders/purgatory/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::orders {

class PurgatoryRepository {
 public:
  virtual ~PurgatoryRepository() = default;

  // Stores the order unposted with its lines; ValidationError "an ingested
  // order requires at least one line" when there are none.
  virtual Result<PurgatoryOrder, CommerceError> ingest(IngestPurgatoryOrder input) const = 0;
  virtual Result<std::optional<PurgatoryOrder>, CommerceError> get(const Uuid& id) const = 0;
  // Newest first; unposted orders unless `is_posted` says otherwise; 500 by
  // default, at most 1000.
  virtual Result<std::vector<PurgatoryOrder>, CommerceError> list(PurgatoryOrderFilter filter) const = 0;
  // Changes the given fields of the line (when it belongs to the order) and
  // always advances the order's updated_at. NotFound for an unknown order.
  virtual Result<PurgatoryOrder, CommerceError> map_line(const Uuid& id, const Uuid& line_id,
                                                         MapPurgatoryLine changes) const = 0;
  // NotFound, Conflict "order is already posted", or ValidationError
  // "<n> line(s) still unresolved"; else marks it posted and clears the hold.
  virtual Result<PurgatoryOrder, CommerceError> post(const Uuid& id) const = 0;
  // Removes the order and its lines; an unknown id is no error.
  virtual Status<CommerceError> delete_order(const Uuid& id) const = 0;
};

std::unique_ptr<PurgatoryRepository> make_sqlite_purgatory_repository(storage::DbPool pool);

}  // namespace kestrune::orders
