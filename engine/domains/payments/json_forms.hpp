// The JSON forms of the payment area that travel through the kernel: the
// whole Payment record (an object of 37 keys, or the same values as an array
// in declaration order) and the object of a CreatePayment request, which the
// kernel canonicalises and hashes. Enumerations use their JSON forms
// ("pay_pal", "crypto", "amex"), read exactly: a string naming the variant or
// an object whose single key names it with the value null.
#pragma once

#include <optional>
#include <string>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/model.hpp"

namespace kestrune::payments {

// All 37 keys, absent values as null; amounts as decimal strings, instants
// as RFC 3339 strings, the currency as its three letters.
json::Value serialize_payment(const Payment& payment);

// The object or the array form; any other value is refused as an invalid
// type with the expectation "struct Payment". In the object form unknown
// keys are skipped, a repeated known key fails, and a missing required key
// (id, payment_number, status, payment_method, amount, currency,
// amount_refunded, version, created_at, updated_at) fails naming it.
Result<Payment, json::JsonError> deserialize_payment(const json::Decoder& dec, const json::Value& v);
// The same for a whole JSON text.
Result<Payment, json::JsonError> deserialize_payment_text(std::string_view text);

// The 23 keys of the request, absent values as null, the amount as a
// decimal string; members in ascending byte order when written.
json::Value serialize_create_payment(const CreatePayment& input);

// JSON readers of single enumeration values (also for the kernel's payloads).
Result<PaymentTransactionStatus, json::JsonError> read_payment_status_json(const json::Decoder& dec,
                                                                          const json::Value& v);
Result<PaymentMethodType, json::JsonError> read_payment_method_json(const json::Decoder& dec,
                                                                    const json::Value& v);
Result<RefundStatus, json::JsonError> read_refund_status_json(const json::Decoder& dec,
                                                              const json::Value& v);

}  // namespace kestrune::payments
