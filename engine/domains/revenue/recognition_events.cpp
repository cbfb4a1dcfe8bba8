/*
 * Wraps two repository writes so that the events they cause can be published. Both functions read
 * the state before the write, let the repository do it, and compare the result with the earlier
 * state to decide what to publish. The order matters: read after the write, the earlier state
 * would already contain the change and no event would follow. An error from the write returns at
 * once, before the bus is touched.
 */
#include "engine/domains/revenue/recognition_events.hpp"

#include <optional>
#include <utility>

namespace kestrune::revenue {

namespace {

// A contract that was not found counts as not completed.
bool completed(const std::optional<RevenueContract>& contract) {
  return contract && contract->status == RevenueContractStatus::Completed;
}

// An obligation without a schedule has recognized nothing, so its sum is zero. Deferred entries
// are skipped, which lets two calls around a write show what it recognized.
Result<Decimal, CommerceError> recognized_sum(const std::optional<RevenueSchedule>& schedule) {
  Decimal total = Decimal::zero();
  if (!schedule) return total;
  for (const RevenueScheduleEntry& e : schedule->entries) {
    if (e.status != RevenueEntryStatus::Recognized) continue;
    auto sum = total.checked_add(e.amount);
    if (!sum.ok()) return Err(CommerceError::internal(std::move(sum).error()));
    total = std::move(sum).value();
  }
  return total;
}

void publish_completed(events::EventBus& bus, const RevenueContract& contract) {
  bus.publish(events::CommerceEvent(events::RevenueContractCompleted{
      contract.id, contract.contract_number, contract.transaction_price, contract.currency, Instant::now()}));
}

}  // namespace

Result<RevenueContract, CommerceError> update_contract_publishing(const RevenueRecognitionRepository& repository,
                                                                  events::EventBus& bus, const Uuid& id,
                                                                  UpdateRevenueContract input) {
  KR_ASSIGN(const std::optional<RevenueContract> before, repository.get_contract(id));
  KR_ASSIGN(RevenueContract updated, repository.update_contract(id, std::move(input)));
  // Saving a contract that was already completed publishes nothing, so its completion is not
  // announced a second time.
  if (!completed(before) && updated.status == RevenueContractStatus::Completed) publish_completed(bus, updated);
  return updated;
}

Result<RevenueSchedule, CommerceError> recognize_publishing(const RevenueRecognitionRepository& repository,
                                                            events::EventBus& bus, const Uuid& obligation_id,
                                                            const Date& through) {
  KR_ASSIGN(const std::optional<RevenueSchedule> earlier, repository.get_schedule(obligation_id));
  KR_ASSIGN(const Decimal before, recognized_sum(earlier));
  KR_ASSIGN(const std::optional<PerformanceObligation> obligation, repository.get_obligation(obligation_id));
  std::optional<RevenueContract> contract_before;
  // An unknown obligation is not refused here; the recognize call below gives the error for it.
  if (obligation) {
    KR_ASSIGN(contract_before, repository.get_contract(obligation->contract_id));
  }

  KR_ASSIGN(RevenueSchedule schedule, repository.recognize(obligation_id, through));

  KR_ASSIGN(const Decimal after, recognized_sum(std::optional<RevenueSchedule>(schedule)));
  // The event carries both the step and the running total: with 200 recognized before and 300
  // after, the amount is 100 and the total 300. Repeating a call with the same date recognizes
  // nothing new, gives zero and publishes no amount.
  auto amount = after.checked_sub(before);
  if (!amount.ok()) return Err(CommerceError::internal(std::move(amount).error()));
  if (amount.value().is_positive()) {
    bus.publish(events::CommerceEvent(
        events::RevenueRecognized{obligation_id, std::move(amount).value(), after, Instant::now()}));
  }
  if (obligation && !completed(contract_before)) {
    // The schedule says nothing about the contract's status, so the contract is read again. This
    // is skipped when it was completed beforehand.
    KR_ASSIGN(const std::optional<RevenueContract> contract_after, repository.get_contract(obligation->contract_id));
    if (completed(contract_after)) publish_completed(bus, *contract_after);
  }
  return schedule;
}

}  // namespace kestrune::revenue
