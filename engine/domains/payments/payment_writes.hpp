// The statements that record a new payment or refund, for every path that
// records one inside its own write unit: the repository's create and batch
// creates, create_refund, and the kernel's governed payment commands. The
// values that must stay the same when a unit is retried (ids, numbers,
// instants, the outbox event) are drawn once, before the unit, by the
// draw_* functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/sqlite_access_error.hpp"

namespace kestrune::payments {

// An outbox row of the payment area, built before the unit so that a
// retried unit writes the same row.
using PaymentOutboxEvent = events::KernelOutboxEvent;

// What a new payment draws once: its id, its "PAY" number, its instant, and
// its "payments.created.v1" outbox event.
struct NewPayment {
  Uuid id;
  std::string number;
  Instant now;
  PaymentOutboxEvent event;
};
NewPayment draw_new_payment(const CreatePayment& input);

// INSERT of the pending payment (24 columns; the chain fields are not stored).
Status<storage::SqliteAccessError> insert_payment(storage::Connection& connection,
                                                  const CreatePayment& input,
                                                  const NewPayment& drawn);

// Marks the payment completed (paid at `now`). The caller checks the
// order-total cap first.
Status<storage::SqliteAccessError> write_payment_completed(storage::Connection& connection,
                                                           std::string_view payment_id, std::string_view now);

// The payment as stored by insert_payment, built in memory (the chain fields
// of the input kept as given).
Payment assemble_new_payment(const CreatePayment& input, const NewPayment& drawn);

// The "payments.refund_created.v1" event of a refund.
PaymentOutboxEvent refund_created_event(const Uuid& refund_id, const std::string& refund_number,
                                        const Uuid& payment_id, const Decimal& amount,
                                        const CurrencyCode& currency,
                                        const std::optional<std::string>& idempotency_key);

// The UPDATE of a payment's changeable fields: each given field of
// `changes` over the `current` value, and updated_at `now`.
Status<storage::SqliteAccessError> write_payment_update(storage::Connection& connection,
                                                        const Payment& current,
                                                        const UpdatePayment& changes,
                                                        const Instant& now);

// Whether a stored payment answers a repeated create: same order and the
// same amount (numerically) in the same currency.
bool same_payment_request(const Payment& stored, const CreatePayment& input);
// Whether a stored refund answers a repeated create: the same payment and,
// when the request names an amount, the same amount.
bool same_refund_request(const Refund& stored, const CreateRefund& input);

}  // namespace kestrune::payments
