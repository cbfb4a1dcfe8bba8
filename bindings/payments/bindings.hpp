// The payments and stored value area's Python-facing records (every field in
// the form Python reads), their reprs, and the method entry points that
// classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// Declares the C++ side of payments, refunds, gift cards, store credits and prepayments as Python
// sees them: plain structs with the values a returned object shows, and an entry point with a
// parameter table for each method that takes arguments. classes.cpp joins the parts: an entry
// point goes into a method row beside its table, and each struct member gets a getter row, so a
// new method or member needs a matching row there. Money is held as decimal text; only a payment
// and a refund carry it as a double as well. A member in std::optional is one the record may lack.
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

// These two fill the .repr slot of the Payment and Refund classes; the other records set no repr.
PyObject* payment_repr(PyObject* self);
PyObject* refund_repr(PyObject* self);

// Declares a function of CPython's METH_FASTCALL | METH_KEYWORDS shape: args holds the nargs
// positional values first and the keyword values after them, and the tuple kwnames holds the names
// of the latter, or is null when there are none. For create(5.0, currency="EUR"), nargs is 1,
// args[1] is "EUR" and kwnames is ("currency",). The macro is undefined again below, so it does
// not reach the files that include this header.
#define KPY_DECLARE(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
KPY_DECLARE(payments_create);
// A row is a name, a type text and a default text; a row without the third text is an argument the
// caller must give. A word after @ names a list of texts in the enum tables of classes.cpp. With
// inline the program has one copy of the array, however many files include the header.
inline constexpr Param kPaymentsCreateParams[] = {
    {"amount", "float"},
    {"currency", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"customer_id", "str | None", "None"},
    {"payment_method", "str | None @BasicPaymentMethod", "None"},
    {"idempotency_key", "str | None", "None"},
};
KPY_DECLARE(payments_create_exact);
// The arguments are those of payments_create, but the amount arrives as text instead of a double,
// and the method text is read by the full PaymentMethod list.
inline constexpr Param kPaymentsCreateExactParams[] = {
    {"amount", "str"},
    {"currency", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"customer_id", "str | None", "None"},
    {"payment_method", "str | None @PaymentMethod", "None"},
    {"idempotency_key", "str | None", "None"},
};
KPY_DECLARE(payments_get);
inline constexpr Param kPaymentsGetParams[] = {{"id", "str"}};
KPY_DECLARE(payments_complete);
inline constexpr Param kPaymentsCompleteParams[] = {{"id", "str"}};
KPY_DECLARE(payments_mark_failed);
inline constexpr Param kPaymentsMarkFailedParams[] = {
    {"id", "str"},
    {"reason", "str"},
    {"code", "str | None", "None"},
};
KPY_DECLARE(payments_create_refund);
// No currency is asked for: it follows from the payment that payment_id names.
inline constexpr Param kPaymentsCreateRefundParams[] = {
    {"payment_id", "str"},
    {"amount", "float"},
    {"reason", "str | None", "None"},
    {"idempotency_key", "str | None", "None"},
};
KPY_DECLARE(payments_create_refund_exact);
inline constexpr Param kPaymentsCreateRefundExactParams[] = {
    {"payment_id", "str"},
    {"amount", "str"},
    {"reason", "str | None", "None"},
    {"idempotency_key", "str | None", "None"},
};
KPY_DECLARE(gift_cards_create);
inline constexpr Param kGiftCardsCreateParams[] = {
    {"initial_balance", "str"},
    {"currency", "str"},
    {"code", "str | None", "None"},
    {"recipient_email", "str | None", "None"},
    {"sender_name", "str | None", "None"},
    {"message", "str | None", "None"},
    {"expires_at", "str | None", "None"},
};
KPY_DECLARE(gift_cards_get);
inline constexpr Param kGiftCardsGetParams[] = {{"id", "str"}};
KPY_DECLARE(gift_cards_get_by_code);
inline constexpr Param kGiftCardsGetByCodeParams[] = {{"code", "str"}};
KPY_DECLARE(gift_cards_update);
// None means unchanged for both optional values, so passing None cannot clear a stored
// recipient_email.
inline constexpr Param kGiftCardsUpdateParams[] = {
    {"id", "str"},
    {"status", "str | None @GiftCardStatus", "None"},
    {"recipient_email", "str | None", "None"},
};
KPY_DECLARE(gift_cards_list);
inline constexpr Param kGiftCardsListParams[] = {
    {"status", "str | None @GiftCardStatus", "None"},
    {"code", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_DECLARE(gift_cards_charge);
inline constexpr Param kGiftCardsChargeParams[] = {
    {"id", "str"},
    {"amount", "str"},
    {"reference_id", "str | None", "None"},
};
KPY_DECLARE(gift_cards_refund);
inline constexpr Param kGiftCardsRefundParams[] = {
    {"id", "str"},
    {"amount", "str"},
    {"reference_id", "str | None", "None"},
};
KPY_DECLARE(gift_cards_disable);
inline constexpr Param kGiftCardsDisableParams[] = {{"id", "str"}};
KPY_DECLARE(gift_cards_get_transactions);
// The argument is called gift_card_id here but id in the other calls that take a card's UUID; a
// caller who passes it by keyword depends on that spelling.
inline constexpr Param kGiftCardsGetTransactionsParams[] = {{"gift_card_id", "str"}};
KPY_DECLARE(store_credits_create);
inline constexpr Param kStoreCreditsCreateParams[] = {
    {"customer_id", "str"},
    {"amount", "str"},
    {"currency", "str"},
    {"reason", "str | None @StoreCreditReason", "None"},
    {"reference_id", "str | None", "None"},
    {"note", "str | None", "None"},
    {"expires_at", "str | None", "None"},
};
KPY_DECLARE(store_credits_get);
inline constexpr Param kStoreCreditsGetParams[] = {{"id", "str"}};
KPY_DECLARE(store_credits_list);
inline constexpr Param kStoreCreditsListParams[] = {
    {"customer_id", "str | None", "None"},
    {"status", "str | None @StoreCreditStatus", "None"},
    {"reason", "str | None @StoreCreditReason", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_DECLARE(store_credits_adjust);
// note comes before reference_id here, while store_credits_create has them the other way round.
// Both are optional texts, so mixing them up does not show as a type error.
inline constexpr Param kStoreCreditsAdjustParams[] = {
    {"id", "str"},
    {"amount", "str"},
    {"note", "str | None", "None"},
    {"reference_id", "str | None", "None"},
};
KPY_DECLARE(store_credits_apply);
inline constexpr Param kStoreCreditsApplyParams[] = {
    {"id", "str"},
    {"amount", "str"},
    {"reference_id", "str | None", "None"},
};
KPY_DECLARE(store_credits_get_transactions);
inline constexpr Param kStoreCreditsGetTransactionsParams[] = {{"store_credit_id", "str"}};
KPY_DECLARE(prepayments_create);
inline constexpr Param kPrepaymentsCreateParams[] = {
    {"supplier_id", "str"},
    {"amount", "str"},
    {"currency", "str | None", "None"},
    {"method", "str | None", "None"},
    {"reference", "str | None", "None"},
    {"memo", "str | None", "None"},
};
KPY_DECLARE(prepayments_get);
inline constexpr Param kPrepaymentsGetParams[] = {{"id", "str"}};
KPY_DECLARE(prepayments_list);
inline constexpr Param kPrepaymentsListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @PrepaymentStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_DECLARE(prepayments_apply);
inline constexpr Param kPrepaymentsApplyParams[] = {
    {"id", "str"},
    {"target_type", "str @ApplicationTargetType"},
    {"target_id", "str"},
    {"amount", "str"},
};
KPY_DECLARE(prepayments_list_applications);
inline constexpr Param kPrepaymentsListApplicationsParams[] = {{"id", "str"}};
KPY_DECLARE(prepayments_reverse_application);
inline constexpr Param kPrepaymentsReverseApplicationParams[] = {{"id", "str"}, {"application_id", "str"}};
KPY_DECLARE(prepayments_refund);
inline constexpr Param kPrepaymentsRefundParams[] = {{"id", "str"}};
#undef KPY_DECLARE
// These two take no arguments and so are written out without the macro: this is the METH_NOARGS
// shape, whose second parameter carries nothing. Their method rows hold {} in place of a parameter
// table.
PyObject* payments_list(PyObject* self, PyObject*);
PyObject* payments_count(PyObject* self, PyObject*);

}  // namespace kestrune::py
