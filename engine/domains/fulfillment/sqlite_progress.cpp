// Order fulfilment progress (picked, packed) and the fulfilment batches.
#include "engine/domains/fulfillment/repository.hpp"
#include "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp"

namespace kestrune::fulfillment {

// Derives an order's progress from its task rows and runs wave creation and pick lookup over
// lists. Nothing about progress is stored: the two order checks count rows at the time of the
// call. The batch calls reuse the single-item methods, so every item gets its own connection or
// write unit.
Result<bool, CommerceError> SqliteFulfillmentRepository::is_order_picked(const Uuid& order_id) const {
  KR_ASSIGN(std::int64_t open, storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
              return storage::query_count(c,
                                 "SELECT COUNT(*) FROM pick_tasks WHERE order_id = ?1 AND status NOT IN "
                                 "('completed', 'short', 'cancelled')",
                                 {order_id.to_string()});
            }));
  // Zero open tasks also holds for an order that has no pick tasks, so such an order reads as
  // picked.
  return open == 0;
}

Result<bool, CommerceError> SqliteFulfillmentRepository::is_order_packed(const Uuid& order_id) const {
  KR_ASSIGN(std::int64_t completed, storage::run_on_pooled_connection(pool_, [&](storage::Connection& c) {
              return storage::query_count(c, "SELECT COUNT(*) FROM pack_tasks WHERE order_id = ?1 AND status = 'completed'",
                                 {order_id.to_string()});
            }));
  // One completed pack task is enough, even if others are still open.
  return completed > 0;
}

Result<BatchResult<Wave>, CommerceError> SqliteFulfillmentRepository::create_waves_batch(
    std::vector<CreateWave> items) const {
  BatchResult<Wave> result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A failed wave is recorded under its index i and the loop goes on; waves already created
    // stay.
    auto wave = create_wave(std::move(items[i]));
    if (wave.ok()) result.add_success(std::move(wave).value());
    else result.add_failure(BatchItemError::from_error(i, std::nullopt, wave.error()));
  }
  return result;
}

Result<std::vector<PickTask>, CommerceError> SqliteFulfillmentRepository::get_pick_tasks_batch(
    const std::vector<Uuid>& ids) const {
  std::vector<PickTask> found;
  for (const Uuid& id : ids) {
    // A database error ends the whole call, while an unknown id is skipped, so the result can be
    // shorter than ids.
    KR_ASSIGN(std::optional<PickTask> task, get_pick_task(id));
    if (task) found.push_back(std::move(*task));
  }
  return found;
}

}  // namespace kestrune::fulfillment
