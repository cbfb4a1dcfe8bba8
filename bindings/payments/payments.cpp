// Python methods of Payments, and the Payment and Refund records.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payments/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payments/repository.hpp"

namespace kestrune::py {
namespace {

using payments::CreatePayment;
using payments::CreateRefund;
using payments::Payment;
using payments::Refund;

constexpr Method kCreate{"Payments.create()", kPaymentsCreateParams, "Failed to create payment: "};
constexpr Method kCreateExact{"Payments.create_exact()", kPaymentsCreateExactParams,
                              "Failed to create payment: "};
constexpr Method kGet{"Payments.get()", kPaymentsGetParams, "Failed to get payment: "};
constexpr Method kComplete{"Payments.complete()", kPaymentsCompleteParams, "Failed to complete payment: "};
constexpr Method kMarkFailed{"Payments.mark_failed()", kPaymentsMarkFailedParams, "Failed to fail payment: "};
constexpr Method kList{"Payments.list()", {}, "Failed to list payments: "};
constexpr Method kCount{"Payments.count()", {}, "Failed to count payments: "};
constexpr Method kCreateRefund{"Payments.create_refund()", kPaymentsCreateRefundParams,
                               "Failed to create refund: "};
constexpr Method kCreateRefundExact{"Payments.create_refund_exact()", kPaymentsCreateRefundExactParams,
                                    "Failed to create refund: "};
constexpr std::string_view kGetPaymentPrefix = "Failed to get payment: ";

PaymentPy payment_to_py(Payment p) {
  PaymentPy out;
  out.id = p.id.to_string();
  out.payment_number = std::move(p.payment_number);
  if (p.order_id) out.order_id = p.order_id->to_string();
  if (p.invoice_id) out.invoice_id = p.invoice_id->to_string();
  if (p.customer_id) out.customer_id = p.customer_id->to_string();
  out.idempotency_key = std::move(p.idempotency_key);
  out.amount = p.amount.to_f64();
  out.amount_exact = p.amount.to_string();
  out.currency = p.currency.to_string();
  out.status = std::string(payments::payment_status_text(p.status));
  out.payment_method = std::string(payments::payment_method_text(p.payment_method));
  out.version = p.version;
  out.created_at = p.created_at.to_rfc3339();
  out.updated_at = p.updated_at.to_rfc3339();
  return out;
}

RefundPy refund_to_py(Refund r) {
  RefundPy out;
  out.id = r.id.to_string();
  out.payment_id = r.payment_id.to_string();
  out.idempotency_key = std::move(r.idempotency_key);
  out.amount = r.amount.to_f64();
  out.amount_exact = r.amount.to_string();
  out.status = std::string(payments::refund_status_text(r.status));
  out.reason = std::move(r.reason);
  out.created_at = r.created_at.to_rfc3339();
  return out;
}

// The order and customer ids of a new payment, in that order.
bool parse_parties(const std::optional<std::string>& order_id, const std::optional<std::string>& customer_id,
                   CreatePayment& input) {
  return parse_optional_uuid_arg(order_id, "order", input.order_id) &&
         parse_optional_uuid_arg(customer_id, "customer", input.customer_id);
}

// The refund steps after the request is built: the early checks outside any
// transaction, then the repository's own.
bool run_refund(Call& c, CreateRefund request, Refund& created) {
  if (request.payment_id.is_nil()) {
    c.fail(CommerceError::invalid_input("payment_id", "cannot be nil"));
    return false;
  }
  auto repo = c.database().payments();
  std::optional<Payment> payment;
  if (!c.take(repo->get(request.payment_id), payment)) return false;
  if (!payment) {
    c.fail(CommerceError::not_found());
    return false;
  }
  // A request with a key may repeat one already answered: the repository
  // looks the key up first and answers with the stored refund, so the
  // amount is checked there, against the payment as the key finds it.
  if (!request.idempotency_key) {
    auto amount = payments::check_refund_amount(*payment, request.amount);
    if (!amount.ok()) {
      c.fail(amount.error());
      return false;
    }
  }
  return c.take(repo->create_refund(std::move(request)), created);
}

}  // namespace

PyObject* payment_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<PaymentPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const PaymentPy& p = o->record;
  return text_to_py("Payment(number='" + p.payment_number + "', amount=" + format_f64_plain(p.amount) +
                    " " + p.currency + ", status='" + p.status + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* refund_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<RefundPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const RefundPy& r = o->record;
  return text_to_py("Refund(id='" + r.id + "', amount=" + format_f64_plain(r.amount) + ", status='" +
                    r.status + "')");
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(payments_create) {
  double amount = 0.0;
  std::optional<std::string> currency, order_id, customer_id, method;
  CreatePayment input;
  Payment created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return f64_arg(s, kCreate["amount"], amount) && optional_text_arg(s, kCreate["currency"], currency) &&
               optional_text_arg(s, kCreate["order_id"], order_id) &&
               optional_text_arg(s, kCreate["customer_id"], customer_id) &&
               optional_text_arg(s, kCreate["payment_method"], method) &&
               optional_text_arg(s, kCreate["idempotency_key"], input.idempotency_key);
      },
      [&](Call& c) {
        if (!parse_parties(order_id, customer_id, input)) return false;
        input.payment_method = payments::payment_method_from_simple_text(method);
        std::optional<Decimal> exact;
        if (!decimal_from_f64_rounded_once_arg(amount, "amount", exact)) return false;
        input.amount = *exact;
        // An unusable currency is ignored here: the payment is made in USD.
        if (currency) {
          auto code = CurrencyCode::parse(*currency);
          if (code.ok()) input.currency = code.value();
        }
        return c.take(c.database().payments()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Payment, payment_to_py(std::move(created))); });
}

KPY_API_METHOD(payments_create_exact) {
  std::string_view amount_text;
  std::optional<std::string> currency, order_id, customer_id, method;
  CreatePayment input;
  Payment created;
  return run_method<kCreateExact>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateExact["amount"], amount_text) &&
               optional_text_arg(s, kCreateExact["currency"], currency) &&
               optional_text_arg(s, kCreateExact["order_id"], order_id) &&
               optional_text_arg(s, kCreateExact["customer_id"], customer_id) &&
               optional_text_arg(s, kCreateExact["payment_method"], method) &&
               optional_text_arg(s, kCreateExact["idempotency_key"], input.idempotency_key);
      },
      [&](Call& c) {
        if (!parse_parties(order_id, customer_id, input)) return false;
        CurrencyCode code = CurrencyCode::parse(payments::kDefaultPaymentCurrency).value();
        if (currency) {
          auto parsed = CurrencyCode::parse_bytes(*currency);
          if (!parsed.ok()) return fail_value("Invalid currency: " + parsed.error().message());
          code = parsed.value();
        }
        input.currency = code;
        auto money = parse_money_amount(amount_text, code);
        if (!money.ok()) return fail_value(money.error().message());
        input.amount = money.value().amount;
        if (method) {
          input.payment_method =
              payments::parse_payment_method(*method).value_or(payments::PaymentMethodType::CreditCard);
        }
        return c.take(c.database().payments()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Payment, payment_to_py(std::move(created))); });
}

KPY_API_METHOD(payments_get) {
  std::optional<Payment> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().payments()->get(id), found); },
      [&] { return optional_record(cls::Payment, found, payment_to_py); });
}

PyObject* payments_list(PyObject* self, PyObject*) {
  std::vector<Payment> rows;
  return run_method(
      kList, self,
      [&](Call& c) { return c.take(c.database().payments()->list(payments::PaymentFilter{}), rows); },
      [&] { return record_list(cls::Payment, rows, payment_to_py); });
}

PyObject* payments_count(PyObject* self, PyObject*) {
  std::int64_t count = 0;
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().payments()->count(payments::PaymentFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

KPY_API_METHOD(payments_complete) {
  Payment completed;
  return run_id_method(
      kComplete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        if (!c.take(c.database().payments()->complete(id), completed)) return false;
        c.metrics().count(c.metrics().payments_completed);
        return true;
      },
      [&] { return create_py_object(cls::Payment, payment_to_py(std::move(completed))); });
}

KPY_API_METHOD(payments_mark_failed) {
  std::string_view id_text;
  std::string reason;
  std::optional<std::string> code;
  Payment failed;
  return run_method<kMarkFailed>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kMarkFailed["id"], id_text) && text_arg(s, kMarkFailed["reason"], reason) &&
               optional_text_arg(s, kMarkFailed["code"], code);
      },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().payments()->mark_failed(id, reason, code), failed);
      },
      [&] { return create_py_object(cls::Payment, payment_to_py(std::move(failed))); });
}

KPY_API_METHOD(payments_create_refund) {
  std::string_view payment_text;
  double amount = 0.0;
  CreateRefund request;
  Refund created;
  return run_method<kCreateRefund>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateRefund["payment_id"], payment_text) &&
               f64_arg(s, kCreateRefund["amount"], amount) &&
               optional_text_arg(s, kCreateRefund["reason"], request.reason) &&
               optional_text_arg(s, kCreateRefund["idempotency_key"], request.idempotency_key);
      },
      [&](Call& c) {
        if (!parse_uuid_arg(payment_text, "payment", request.payment_id)) return false;
        if (!decimal_from_f64_rounded_once_arg(amount, "amount", request.amount)) return false;
        return run_refund(c, std::move(request), created);
      },
      [&] { return create_py_object(cls::Refund, refund_to_py(std::move(created))); });
}

KPY_API_METHOD(payments_create_refund_exact) {
  std::string_view payment_text, amount_text;
  CreateRefund request;
  Refund created;
  return run_method<kCreateRefundExact>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateRefundExact["payment_id"], payment_text) &&
               text_view_arg(s, kCreateRefundExact["amount"], amount_text) &&
               optional_text_arg(s, kCreateRefundExact["reason"], request.reason) &&
               optional_text_arg(s, kCreateRefundExact["idempotency_key"], request.idempotency_key);
      },
      [&](Call& c) {
        if (!parse_uuid_arg(payment_text, "payment", request.payment_id)) return false;
        // The payment's currency decides the amount's places.
        auto payment = c.database().payments()->get(request.payment_id);
        if (!payment.ok()) {
          raise_commerce_error(kGetPaymentPrefix, payment.error());
          return false;
        }
        if (!payment.value()) return fail_value("Payment not found");
        auto money = parse_money_amount(amount_text, payment.value()->currency);
        if (!money.ok()) return fail_value(money.error().message());
        request.amount = money.value().amount;
        return run_refund(c, std::move(request), created);
      },
      [&] { return create_py_object(cls::Refund, refund_to_py(std::move(created))); });
}

}  // namespace kestrune::py
