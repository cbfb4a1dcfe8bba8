// The entry points between the Python classes of manufacturing and storage.
// Each asks the facade for one repository, makes exactly one call and hands
// its result back as it came. Work orders are not an optional module and
// ask for no capability; production batches are (code 15) and ask first,
// so a backend without them refuses before any storage is touched.
//
// They are templates over the facade so that this header needs neither the
// facade nor the production-batch store: `Db` is anything with the
// accessors `work_orders()` and `production_batches()` and the capability
// check, as database::Database has.
#pragma once

#include <utility>
#include <vector>

#include "engine/domains/work_orders/model.hpp"
#include "engine/domains/work_orders/repository.hpp"

namespace kestrune::work_orders {

// The production-batch capability code of the facade.
inline constexpr std::uint8_t kProductionBatchCapability = 15;

struct WorkOrderService {
  template <typename Db>
  static Result<WorkOrder, CommerceError> create(const Db& db, CreateWorkOrder input) {
    return db.work_orders()->create(std::move(input));
  }
  template <typename Db>
  static Result<std::vector<WorkOrder>, CommerceError> list(const Db& db, WorkOrderFilter filter) {
    return db.work_orders()->list(std::move(filter));
  }
};

struct ProductionBatchService {
  template <typename Db, typename Create>
  static auto create(const Db& db, Create input) -> decltype(db.production_batches()->create(std::move(input))) {
    auto allowed = db.require_capability(static_cast<decltype(capability_of(db))>(kProductionBatchCapability));
    if (!allowed.ok()) return Err(std::move(allowed).error());
    return db.production_batches()->create(std::move(input));
  }
  template <typename Db, typename Id, typename Update>
  static auto update(const Db& db, const Id& id, Update changes)
      -> decltype(db.production_batches()->update(id, std::move(changes))) {
    auto allowed = db.require_capability(static_cast<decltype(capability_of(db))>(kProductionBatchCapability));
    if (!allowed.ok()) return Err(std::move(allowed).error());
    return db.production_batches()->update(id, std::move(changes));
  }

 private:
  // The facade's capability type, read off its require_capability.
  template <typename R, typename C, typename Arg>
  static Arg capability_arg(R (C::*)(Arg) const);
  template <typename Db>
  static auto capability_of(const Db&) -> decltype(capability_arg(&Db::require_capability));
};

}  // namespace kestrune::work_orders
