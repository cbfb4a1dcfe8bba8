// SubscriptionRepository: the storage interface of plans, subscriptions,
// billing cycles and the subscription event log, and its SQLite
// implementation, which holds nothing but the pool handle. No operation
// publishes an event or writes an outbox row; the event log is the area's
// own table.
//
// Failures are not classified: a storage failure is a DatabaseError whose
// text is the failed step's prefix ("Connection error: ", "Transaction
// error: ", "Insert error: ", "Update error: ", "Commit error: ") and the
// storage layer's text, or that text alone for reads. A write of several
// statements (a plan with its lines; subscribing with its lines, events and
// first billing cycle; cancelling, pausing, resuming and skipping with their
// event; a billing cycle with the subscription it is computed from) is one
// "BEGIN IMMEDIATE" ... "COMMIT" on one pooled connection, foreign keys
// checked statement by statement; a failure rolls all of it back. A busy
// database is waited for by the connection's busy time-out alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/subscriptions/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::subscriptions {

class SubscriptionRepository {
 public:
  virtual ~SubscriptionRepository() = default;

  // ---- Plans ----
  // InvalidInput of the first amount issue; the code as given, or generated
  // from the name. The plan (draft) and its lines in one unit; a repeated
  // code or an unknown product is "Insert error: ..." and stores nothing.
  // Read back with get_plan.
  virtual Result<SubscriptionPlan, CommerceError> create_plan(CreateSubscriptionPlan input) const = 0;
  virtual Result<std::optional<SubscriptionPlan>, CommerceError> get_plan(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<SubscriptionPlan>, CommerceError> get_plan_by_code(const std::string& code) const = 0;
  // Newest created_at first (compared as text), each with its lines.
  virtual Result<std::vector<SubscriptionPlan>, CommerceError> list_plans(SubscriptionPlanFilter filter) const = 0;
  // InvalidInput of the first amount issue; one statement writing the given
  // fields and updated_at; NotFound when the read-back finds no plan.
  virtual Result<SubscriptionPlan, CommerceError> update_plan(const Uuid& id, UpdateSubscriptionPlan changes) const = 0;
  // update_plan with the status alone; any status may become active or archived.
  virtual Result<SubscriptionPlan, CommerceError> activate_plan(const Uuid& id) const = 0;
  virtual Result<SubscriptionPlan, CommerceError> archive_plan(const Uuid& id) const = 0;

  // ---- Subscribing ----
  // "Invalid input: price - cannot be negative" for a negative override;
  // NotFound for an unknown plan; "Plan is not active". One unit stores the
  // subscription (trial or active), its lines, the events "created" and
  // "trial_started" or "activated" and billing cycle 1 over the first
  // period; a number collision starts again with a new number (8 attempts).
  virtual Result<Subscription, CommerceError> subscribe(CreateSubscription input) const = 0;

  // ---- Subscriptions and their lifecycle ----
  virtual Result<std::optional<Subscription>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<Subscription>, CommerceError> get_by_number(const std::string& number) const = 0;
  // Newest created_at first, each with its lines.
  virtual Result<std::vector<Subscription>, CommerceError> list(SubscriptionFilter filter) const = 0;
  // InvalidInput of the first amount issue; one statement writing the given
  // fields (any status, unchecked) and updated_at; NotFound for an unknown id.
  virtual Result<Subscription, CommerceError> update(const Uuid& id, UpdateSubscription changes) const = 0;
  // From trial, active, paused, past_due or pending ("Cannot cancel
  // subscription in <status> status" otherwise): cancelled at the period end,
  // or expired now when immediate; the "cancelled" event in the same unit.
  virtual Result<Subscription, CommerceError> cancel(const Uuid& id, CancelSubscription request) const = 0;
  // From trial or active ("Cannot pause subscription in <status> status"):
  // paused, no next billing date; the "paused" event in the same unit.
  virtual Result<Subscription, CommerceError> pause(const Uuid& id, PauseSubscription request) const = 0;
  // From paused ("Cannot resume subscription in <status> status"): active
  // with a new full period from now; the "resumed" event in the same unit.
  virtual Result<Subscription, CommerceError> resume(const Uuid& id) const = 0;

  // ---- Billing cycles ----
  // NotFound for an unknown subscription (any status will do). The amounts
  // come from the subscription as read in the same unit.
  virtual Result<BillingCycle, CommerceError> create_billing_cycle(CreateBillingCycle input) const = 0;
  virtual Result<std::optional<BillingCycle>, CommerceError> get_billing_cycle(const Uuid& id) const = 0;
  // Latest period_start first.
  virtual Result<std::vector<BillingCycle>, CommerceError> list_billing_cycles(BillingCycleFilter filter) const = 0;
  // Any status from any status: paid and failed stamp billed_at, failed adds
  // one retry, every update clears the failure reason; NotFound for an
  // unknown id.
  virtual Result<BillingCycle, CommerceError> update_billing_cycle(const Uuid& id,
                                                                   BillingCycleStatus status) const = 0;
  // Active subscriptions only ("Can only skip billing for active
  // subscriptions"): the next billing date and period end move one interval
  // on from the next billing date (else the period end), and the "skipped"
  // event is written in the same unit.
  virtual Result<Subscription, CommerceError> skip_next_cycle(const Uuid& id,
                                                              std::optional<std::string> reason) const = 0;
  // Appends one event (the empty description when none is given).
  virtual Result<SubscriptionEvent, CommerceError> record_event(const Uuid& subscription_id,
                                                                SubscriptionEventType type,
                                                                std::optional<std::string> description) const = 0;
  // Newest first; an unknown id gives an empty list.
  virtual Result<std::vector<SubscriptionEvent>, CommerceError> get_events(const Uuid& subscription_id) const = 0;
};

class SqliteSubscriptionRepository final : public SubscriptionRepository {
 public:
  explicit SqliteSubscriptionRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<SubscriptionPlan, CommerceError> create_plan(CreateSubscriptionPlan input) const override;
  Result<std::optional<SubscriptionPlan>, CommerceError> get_plan(const Uuid& id) const override;
  Result<std::optional<SubscriptionPlan>, CommerceError> get_plan_by_code(const std::string& code) const override;
  Result<std::vector<SubscriptionPlan>, CommerceError> list_plans(SubscriptionPlanFilter filter) const override;
  Result<SubscriptionPlan, CommerceError> update_plan(const Uuid& id, UpdateSubscriptionPlan changes) const override;
  Result<SubscriptionPlan, CommerceError> activate_plan(const Uuid& id) const override;
  Result<SubscriptionPlan, CommerceError> archive_plan(const Uuid& id) const override;
  Result<Subscription, CommerceError> subscribe(CreateSubscription input) const override;
  Result<std::optional<Subscription>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<Subscription>, CommerceError> get_by_number(const std::string& number) const override;
  Result<std::vector<Subscription>, CommerceError> list(SubscriptionFilter filter) const override;
  Result<Subscription, CommerceError> update(const Uuid& id, UpdateSubscription changes) const override;
  Result<Subscription, CommerceError> cancel(const Uuid& id, CancelSubscription request) const override;
  Result<Subscription, CommerceError> pause(const Uuid& id, PauseSubscription request) const override;
  Result<Subscription, CommerceError> resume(const Uuid& id) const override;
  Result<BillingCycle, CommerceError> create_billing_cycle(CreateBillingCycle input) const override;
  Result<std::optional<BillingCycle>, CommerceError> get_billing_cycle(const Uuid& id) const override;
  Result<std::vector<BillingCycle>, CommerceError> list_billing_cycles(BillingCycleFilter filter) const override;
  Result<BillingCycle, CommerceError> update_billing_cycle(const Uuid& id, BillingCycleStatus status) const override;
  Result<Subscription, CommerceError> skip_next_cycle(const Uuid& id, std::optional<std::string> reason) const override;
  Result<SubscriptionEvent, CommerceError> record_event(const Uuid& subscription_id, SubscriptionEventType type,
                                                        std::optional<std::string> description) const override;
  Result<std::vector<SubscriptionEvent>, CommerceError> get_events(const Uuid& subscription_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::subscriptions
