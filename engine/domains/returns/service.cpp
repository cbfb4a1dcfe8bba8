/*
 * Puts input checks and event publication around the repository's writes. Each action finishes its
 * repository call first and builds its events from the record that comes back, and an error leaves
 * the function before any publish. The review actions also read the status beforehand, since the
 * returned record holds only the new one.
 */
#include "engine/domains/returns/service.hpp"

#include <optional>
#include <utility>

#include "engine/events/commerce_event.hpp"

namespace kestrune::returns {

namespace {

// The status a review decision started from, read before the decision.
Result<std::optional<ReturnStatus>, CommerceError> status_before(const ReturnRepository& returns, const Uuid& id) {
  KR_ASSIGN(std::optional<Return> found, returns.get(id));
  // A missing return is no error at this point; the approve or reject call that follows decides
  // how to report it.
  if (!found) return std::optional<ReturnStatus>();
  return std::optional<ReturnStatus>(found->status);
}

void publish_status_change(events::EventBus& bus, const std::optional<ReturnStatus>& before, const Return& after) {
  if (before && *before != after.status)
    bus.publish(events::ReturnStatusChanged{after.id, *before, after.status, after.updated_at});
}

}  // namespace

Result<Return, CommerceError> request_return(const ReturnRepository& returns, events::EventBus& bus,
                                             CreateReturn request) {
  if (request.order_id.is_nil()) return Err(CommerceError::invalid_input("order_id", "cannot be nil"));
  if (request.items.empty()) return Err(CommerceError::invalid_input("items", "cannot be empty"));
  for (const CreateReturnItem& item : request.items) {
    if (item.order_item_id.is_nil()) return Err(CommerceError::invalid_input("order_item_id", "cannot be nil"));
    if (item.quantity < 1) return Err(CommerceError::invalid_input("quantity", "must be positive"));
  }
  KR_ASSIGN(CreateReturnOutcome outcome, returns.create_or_replay(std::move(request)));
  // `stored` refers into `outcome`, so the event has to be built before the record is moved out in
  // the return statement.
  const Return& stored = outcome.record;
  if (!outcome.replayed)
    bus.publish(events::ReturnRequested{stored.id, stored.order_id, stored.customer_id, stored.reason,
                                        static_cast<std::uint64_t>(stored.items.size()), stored.created_at});
  return std::move(outcome.record);
}

Result<Return, CommerceError> approve_return(const ReturnRepository& returns, events::EventBus& bus, const Uuid& id) {
  // Must come before the decision: read afterwards, it would equal approved.status and
  // publish_status_change would stay silent.
  KR_ASSIGN(std::optional<ReturnStatus> before, status_before(returns, id));
  KR_ASSIGN(Return approved, returns.approve(id));
  publish_status_change(bus, before, approved);
  bus.publish(events::ReturnApproved{approved.id, approved.order_id, approved.updated_at});
  return approved;
}

Result<Return, CommerceError> reject_return(const ReturnRepository& returns, events::EventBus& bus, const Uuid& id,
                                            const std::string& reason) {
  KR_ASSIGN(std::optional<ReturnStatus> before, status_before(returns, id));
  KR_ASSIGN(Return rejected, returns.reject(id, reason));
  publish_status_change(bus, before, rejected);
  bus.publish(events::ReturnRejected{rejected.id, rejected.order_id, reason, rejected.updated_at});
  return rejected;
}

}  // namespace kestrune::returns
