// subscriptions.charge: opens a pending payment for one due billing cycle
// and marks the cycle "processing" under policy, once per idempotency key,
// with one "subscriptions.charge_requested.v1" row: the charge request that
// a collector acts on. No payment processor is contacted here.
#pragma once

#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/domains/subscriptions/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kSubscriptionsCharge = "subscriptions.charge";

struct ChargeSubscription {
  Uuid billing_cycle_id;
  payments::PaymentMethodType payment_method = payments::PaymentMethodType::CreditCard;
  std::optional<std::string> processor;
};

Status<json::JsonError> read_charge_subscription(const json::Decoder& dec, const json::Value& v,
                                                 ChargeSubscription& out);
json::Value charge_subscription_json(const ChargeSubscription& payload);

// The result: the cycle and the payment as read back after the charge.
json::Value subscription_charge_json(const subscriptions::BillingCycle& cycle, const payments::Payment& payment);
const ResultReader& subscription_charge_result_reader();

Result<ExecutionReceipt, CommerceError> run_subscriptions_charge_command(
    const KernelRunContext& context, const CommandEnvelope<ChargeSubscription>& envelope);

}  // namespace kestrune::kernel
