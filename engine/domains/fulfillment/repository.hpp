// FulfillmentRepository: pick waves, pick tasks, pack tasks, cartons and ship
// tasks, with its SQLite implementation. Single-row writes are single autocommit
// statements read back by id; creating a wave with its order links,
// completing a pick, generating an order's pick tasks and adding a carton
// are each one write unit.
//
// An update of an id that has no row reports a DatabaseError naming the
// operation ("Failed to release wave"); complete_pick reports NotFound.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/fulfillment/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::fulfillment {

class FulfillmentRepository {
 public:
  virtual ~FulfillmentRepository() = default;

  // A draft wave with one link per order id, in one transaction: a refused
  // link (a duplicate id) leaves no wave row.
  virtual Result<Wave, CommerceError> create_wave(CreateWave input) const = 0;
  virtual Result<std::optional<Wave>, CommerceError> get_wave(const Uuid& id) const = 0;
  virtual Result<std::optional<Wave>, CommerceError> get_wave_by_number(const std::string& number) const = 0;
  // Priority descending, newest first; every row unless a limit is given.
  virtual Result<std::vector<Wave>, CommerceError> list_waves(WaveFilter filter) const = 0;
  // draft -> released with started_at; any other status is returned unchanged.
  virtual Result<Wave, CommerceError> release_wave(const Uuid& id) const = 0;
  virtual Result<Wave, CommerceError> complete_wave(const Uuid& id) const = 0;
  virtual Result<Wave, CommerceError> cancel_wave(const Uuid& id) const = 0;
  virtual Result<std::vector<Uuid>, CommerceError> get_wave_order_ids(const Uuid& wave_id) const = 0;
  // Applies only the filter's status.
  virtual Result<std::int64_t, CommerceError> count_waves(WaveFilter filter) const = 0;

  virtual Result<PickTask, CommerceError> create_pick_task(CreatePickTask input) const = 0;
  virtual Result<std::optional<PickTask>, CommerceError> get_pick_task(const Uuid& id) const = 0;
  // Priority descending, then pick_sequence; every row unless a limit is given.
  virtual Result<std::vector<PickTask>, CommerceError> list_picks(PickTaskFilter filter) const = 0;
  virtual Result<PickTask, CommerceError> assign_pick(const Uuid& id, const std::string& assignee) const = 0;
  virtual Result<PickTask, CommerceError> start_pick(const Uuid& id) const = 0;
  // One write unit: completed (or short with a short quantity above 0), the
  // wave's completed count + 1. A completed or short task comes back
  // unchanged; a cancelled one, or more picked than requested, is refused.
  virtual Result<PickTask, CommerceError> complete_pick(CompletePickTask input) const = 0;
  virtual Result<PickTask, CommerceError> report_short_pick(const Uuid& id, const Decimal& quantity_short,
                                                            const std::string& notes) const = 0;
  virtual Result<PickTask, CommerceError> cancel_pick(const Uuid& id) const = 0;
  virtual Result<std::vector<PickTask>, CommerceError> list_pick_tasks_for_order(const Uuid& order_id) const = 0;
  virtual Result<std::vector<PickTask>, CommerceError> list_pick_tasks_for_wave(const Uuid& wave_id) const = 0;
  // Applies only the filter's status.
  virtual Result<std::int64_t, CommerceError> count_pick_tasks(PickTaskFilter filter) const = 0;

  virtual Result<PackTask, CommerceError> create_pack_task(CreatePackTask input) const = 0;
  virtual Result<std::optional<PackTask>, CommerceError> get_pack_task(const Uuid& id) const = 0;
  // Oldest first; every row unless a limit is given.
  virtual Result<std::vector<PackTask>, CommerceError> list_pack_tasks(PackTaskFilter filter) const = 0;
  // Sets assigned_to; the status stays.
  virtual Result<PackTask, CommerceError> assign_pack(const Uuid& id, const std::string& assignee) const = 0;
  virtual Result<PackTask, CommerceError> start_pack(const Uuid& id) const = 0;
  virtual Result<PackTask, CommerceError> complete_pack(const Uuid& id) const = 0;
  // One write unit: the carton and its pack task's carton_count + 1.
  virtual Result<Carton, CommerceError> add_carton(AddCarton input) const = 0;
  virtual Result<CartonItem, CommerceError> add_carton_item(AddCartonItem input) const = 0;
  virtual Result<std::vector<Carton>, CommerceError> get_cartons(const Uuid& pack_task_id) const = 0;
  virtual Result<std::vector<CartonItem>, CommerceError> get_carton_items(const Uuid& carton_id) const = 0;
  // NotFound for an unknown carton.
  virtual Result<Carton, CommerceError> mark_carton_label_printed(const Uuid& carton_id) const = 0;
  virtual Result<PackTask, CommerceError> cancel_pack(const Uuid& id) const = 0;
  // Applies only the filter's status.
  virtual Result<std::int64_t, CommerceError> count_pack_tasks(PackTaskFilter filter) const = 0;

  virtual Result<ShipTask, CommerceError> create_ship_task(CreateShipTask input) const = 0;
  virtual Result<std::optional<ShipTask>, CommerceError> get_ship_task(const Uuid& id) const = 0;
  // Oldest first; every row unless a limit is given.
  virtual Result<std::vector<ShipTask>, CommerceError> list_ship_tasks(ShipTaskFilter filter) const = 0;
  virtual Result<ShipTask, CommerceError> assign_ship(const Uuid& id, const std::string& assignee) const = 0;
  virtual Result<ShipTask, CommerceError> mark_label_printed(const Uuid& id, const std::string& label_url) const = 0;
  virtual Result<ShipTask, CommerceError> complete_ship(CompleteShipTask input) const = 0;
  virtual Result<ShipTask, CommerceError> cancel_ship(const Uuid& id) const = 0;
  // Applies only the filter's status.
  virtual Result<std::int64_t, CommerceError> count_ship_tasks(ShipTaskFilter filter) const = 0;

  // One pending task per line of the order, each at a pickable location of
  // the warehouse holding its SKU, all in one transaction. A line whose SKU
  // no pickable location of the warehouse holds fails the whole generation
  // with an error naming the SKU.
  virtual Result<std::vector<PickTask>, CommerceError> generate_pick_tasks(const Uuid& order_id,
                                                                           std::int32_t warehouse_id) const = 0;
  // True when the order has no pick task outside completed, short and cancelled.
  virtual Result<bool, CommerceError> is_order_picked(const Uuid& order_id) const = 0;
  // True when the order has at least one completed pack task.
  virtual Result<bool, CommerceError> is_order_packed(const Uuid& order_id) const = 0;
  // Each item as create_wave, item by item; failures are reported per item
  // and never stop the run. Any number of items.
  virtual Result<BatchResult<Wave>, CommerceError> create_waves_batch(std::vector<CreateWave> items) const = 0;
  // The pick tasks found, in the order of the ids (unknown ids skipped).
  virtual Result<std::vector<PickTask>, CommerceError> get_pick_tasks_batch(const std::vector<Uuid>& ids) const = 0;
};

class SqliteFulfillmentRepository final : public FulfillmentRepository {
 public:
  explicit SqliteFulfillmentRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<Wave, CommerceError> create_wave(CreateWave input) const override;
  Result<std::optional<Wave>, CommerceError> get_wave(const Uuid& id) const override;
  Result<std::optional<Wave>, CommerceError> get_wave_by_number(const std::string& number) const override;
  Result<std::vector<Wave>, CommerceError> list_waves(WaveFilter filter) const override;
  Result<Wave, CommerceError> release_wave(const Uuid& id) const override;
  Result<Wave, CommerceError> complete_wave(const Uuid& id) const override;
  Result<Wave, CommerceError> cancel_wave(const Uuid& id) const override;
  Result<std::vector<Uuid>, CommerceError> get_wave_order_ids(const Uuid& wave_id) const override;
  Result<std::int64_t, CommerceError> count_waves(WaveFilter filter) const override;
  Result<PickTask, CommerceError> create_pick_task(CreatePickTask input) const override;
  Result<std::optional<PickTask>, CommerceError> get_pick_task(const Uuid& id) const override;
  Result<std::vector<PickTask>, CommerceError> list_picks(PickTaskFilter filter) const override;
  Result<PickTask, CommerceError> assign_pick(const Uuid& id, const std::string& assignee) const override;
  Result<PickTask, CommerceError> start_pick(const Uuid& id) const override;
  Result<PickTask, CommerceError> complete_pick(CompletePickTask input) const override;
  Result<PickTask, CommerceError> report_short_pick(const Uuid& id, const Decimal& quantity_short,
                                                    const std::string& notes) const override;
  Result<PickTask, CommerceError> cancel_pick(const Uuid& id) const override;
  Result<std::vector<PickTask>, CommerceError> list_pick_tasks_for_order(const Uuid& order_id) const override;
  Result<std::vector<PickTask>, CommerceError> list_pick_tasks_for_wave(const Uuid& wave_id) const override;
  Result<std::int64_t, CommerceError> count_pick_tasks(PickTaskFilter filter) const override;
  Result<PackTask, CommerceError> create_pack_task(CreatePackTask input) const override;
  Result<std::optional<PackTask>, CommerceError> get_pack_task(const Uuid& id) const override;
  Result<std::vector<PackTask>, CommerceError> list_pack_tasks(PackTaskFilter filter) const override;
  Result<PackTask, CommerceError> assign_pack(const Uuid& id, const std::string& assignee) const override;
  Result<PackTask, CommerceError> start_pack(const Uuid& id) const override;
  Result<PackTask, CommerceError> complete_pack(const Uuid& id) const override;
  Result<Carton, CommerceError> add_carton(AddCarton input) const override;
  Result<CartonItem, CommerceError> add_carton_item(AddCartonItem input) const override;
  Result<std::vector<Carton>, CommerceError> get_cartons(const Uuid& pack_task_id) const override;
  Result<std::vector<CartonItem>, CommerceError> get_carton_items(const Uuid& carton_id) const override;
  Result<Carton, CommerceError> mark_carton_label_printed(const Uuid& carton_id) const override;
  Result<PackTask, CommerceError> cancel_pack(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count_pack_tasks(PackTaskFilter filter) const override;
  Result<std::vector<PickTask>, CommerceError> generate_pick_tasks(const Uuid& order_id,
                                                                   std::int32_t warehouse_id) const override;
  Result<bool, CommerceError> is_order_picked(const Uuid& order_id) const override;
  Result<bool, CommerceError> is_order_packed(const Uuid& order_id) const override;
  Result<BatchResult<Wave>, CommerceError> create_waves_batch(std::vector<CreateWave> items) const override;
  Result<std::vector<PickTask>, CommerceError> get_pick_tasks_batch(const std::vector<Uuid>& ids) const override;
  Result<ShipTask, CommerceError> create_ship_task(CreateShipTask input) const override;
  Result<std::optional<ShipTask>, CommerceError> get_ship_task(const Uuid& id) const override;
  Result<std::vector<ShipTask>, CommerceError> list_ship_tasks(ShipTaskFilter filter) const override;
  Result<ShipTask, CommerceError> assign_ship(const Uuid& id, const std::string& assignee) const override;
  Result<ShipTask, CommerceError> mark_label_printed(const Uuid& id, const std::string& label_url) const override;
  Result<ShipTask, CommerceError> complete_ship(CompleteShipTask input) const override;
  Result<ShipTask, CommerceError> cancel_ship(const Uuid& id) const override;
  Result<std::int64_t, CommerceError> count_ship_tasks(ShipTaskFilter filter) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::fulfillment
