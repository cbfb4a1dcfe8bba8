// The payments and stored value area's Python-facing records (every field in
// the form Python reads), their reprs, and the method entry points that
// classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::py {

struct PaymentPy {
  std::string id, payment_number;
  std::optional<std::string> order_id, invoice_id, customer_id, idempotency_key;
  double amount = 0.0;
  std::string amount_exact, currency, status, payment_method;
  std::int32_t version = 1;
  std::string created_at, updated_at;
};

struct RefundPy {
  std::string id, payment_id;
  std::optional<std::string> idempotency_key;
  double amount = 0.0;
  std::string amount_exact, status;
  std::optional<std::string> reason;
  std::string created_at;
};

struct GiftCardPy {
  std::string id, code, initial_balance, current_balance, currency, status;
  std::optional<std::string> recipient_email, sender_name, message, expires_at;
  std::string created_at, updated_at;
};

struct GiftCardTransactionPy {
  std::string id, gift_card_id, amount, balance_after, transaction_type;
  std::optional<std::string> reference_id;
  std::string created_at;
};

struct StoreCreditPy {
  std::string id, customer_id, original_balance, current_balance, currency, status, reason;
  std::optional<std::string> reference_id, note, expires_at;
  std::string created_at, updated_at;
};

struct StoreCreditTransactionPy {
  std::string id, store_credit_id, amount, balance_after, transaction_type;
  std::optional<std::string> reference_id;
  std::string created_at;
};

struct PrepaymentPy {
  std::string id, number, supplier_id, amount, remaining, currency, status;
  std::optional<std::string> method, reference, memo;
  std::string created_at, updated_at;
};

struct PrepaymentApplicationPy {
  std::string id, prepayment_id, target_type, target_id, amount;
  bool reversed = false;
  std::string created_at;
};

PyObject* payment_repr(PyObject* self);
PyObject* refund_repr(PyObject* self);

#define KPY_DECLARE(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
KPY_DECLARE(payments_create);
KPY_DECLARE(payments_create_exact);
KPY_DECLARE(payments_get);
KPY_DECLARE(payments_complete);
KPY_DECLARE(payments_mark_failed);
KPY_DECLARE(payments_create_refund);
KPY_DECLARE(payments_create_refund_exact);
KPY_DECLARE(gift_cards_create);
KPY_DECLARE(gift_cards_get);
KPY_DECLARE(gift_cards_get_by_code);
KPY_DECLARE(gift_cards_update);
KPY_DECLARE(gift_cards_list);
KPY_DECLARE(gift_cards_charge);
KPY_DECLARE(gift_cards_refund);
KPY_DECLARE(gift_cards_disable);
KPY_DECLARE(gift_cards_get_transactions);
KPY_DECLARE(store_credits_create);
KPY_DECLARE(store_credits_get);
KPY_DECLARE(store_credits_list);
KPY_DECLARE(store_credits_adjust);
KPY_DECLARE(store_credits_apply);
KPY_DECLARE(store_credits_get_transactions);
KPY_DECLARE(prepayments_create);
KPY_DECLARE(prepayments_get);
KPY_DECLARE(prepayments_list);
KPY_DECLARE(prepayments_apply);
KPY_DECLARE(prepayments_list_applications);
KPY_DECLARE(prepayments_reverse_application);
KPY_DECLARE(prepayments_refund);
#undef KPY_DECLARE
PyObject* payments_list(PyObject* self, PyObject*);
PyObject* payments_count(PyObject* self, PyObject*);

}  // namespace kestrune::py
