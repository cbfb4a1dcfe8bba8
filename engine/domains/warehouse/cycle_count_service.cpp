// The completion event of a cycle count.
#include "engine/domains/warehouse/cycle_count_service.hpp"

namespace kestrune::warehouse {

Result<CycleCount, CommerceError> complete_cycle_count(const WarehouseRepository& warehouse,
                                                       events::EventBus& bus, const Uuid& id) {
  KR_ASSIGN(CycleCount count, warehouse.complete_cycle_count(id));
  std::uint64_t variance_lines = 0;
  Decimal total;
  bool total_fits = true;
  for (const CycleCountLine& line : count.lines) {
    if (!line.variance) continue;
    if (!line.variance->is_zero()) ++variance_lines;
    auto sum = total.checked_add(*line.variance);
    if (!sum.ok()) {
      total_fits = false;
      break;
    }
    total = sum.value();
  }
  // A sum beyond the decimal range cannot be reported exactly; the count is
  // completed all the same, so only the event is left out.
  if (total_fits) {
    bus.publish(events::CycleCountCompleted{count.id, count.warehouse_id, count.lines.size(),
                                            variance_lines, total,
                                            count.completed_at.value_or(Instant::now())});
  }
  return count;
}

}  // namespace kestrune::warehouse
