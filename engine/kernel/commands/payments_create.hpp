// payments.create and payments.create_refund: a pending payment within its
// order's total, and a pending refund within its payment's refundable
// balance (amount less what is refunded and less the refunds in flight),
// each under policy, exactly once per idempotency key. A payload that names
// an idempotency key other than the envelope's is refused with its own
// stored receipt; the stored payment or refund carries the envelope's key.
// A key the payments area already holds answers as the area's own create
// does: the same request gets the stored payment or refund (a succeeded
// receipt that writes nothing else), whichever principal sends it, another
// request a rejected receipt with the area's conflict text. A payment or
// refund that another principal's command created is never handed over: that
// is the conflict too.
#pragma once

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kPaymentsCreate = "payments.create";
inline constexpr std::string_view kPaymentsCreateRefund = "payments.create_refund";
// The code of a rejected receipt whose idempotency key already names a
// payment of another request.
inline constexpr std::string_view kPaymentKeyHeldCode = "commerce.payment.idempotency_conflict";

// Every field may be absent: method credit_card, amount zero, the rest none.
Status<json::JsonError> read_create_payment(const json::Decoder& dec, const json::Value& v,
                                            payments::CreatePayment& out);
// Every field may be absent; an absent payment id is the nil UUID, so that
// the request hash, and with it a retry under the same key, is stable.
Status<json::JsonError> read_create_refund(const json::Decoder& dec, const json::Value& v,
                                           payments::CreateRefund& out);
json::Value create_refund_payload_json(const payments::CreateRefund& payload);

json::Value refund_json(const payments::Refund& refund);
Status<json::JsonError> read_refund(const json::Decoder& dec, const json::Value& v, payments::Refund& out);
// Reads the refund result of a stored receipt back (replay).
const ResultReader& refund_result_reader();

Result<ExecutionReceipt, CommerceError> run_payments_create_command(
    const KernelRunContext& context, const CommandEnvelope<payments::CreatePayment>& envelope);
Result<ExecutionReceipt, CommerceError> run_payments_create_refund_command(
    const KernelRunContext& context, const CommandEnvelope<payments::CreateRefund>& envelope);

}  // namespace kestrune::kernel
