// The invoicing area's Python-facing record and the method entry points that
// classes.cpp lists. Invoice keeps only what Python reads of an invoice.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "bindings/runtime/arguments.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/invoicing/model.hpp"

namespace kestrune::py {

// invoice_to_py fills this aggregate by position, so the member order is part of the contract. The
// Decimal members sit side by side, as do the two Instants: swapping two of a kind here alone
// still compiles and shows Python the wrong values.
struct InvoicePy {
  Uuid id;
  std::string invoice_number;
  Uuid customer_id;
  std::optional<Uuid> order_id;
  invoicing::InvoiceStatus status = invoicing::InvoiceStatus::Draft;
  Decimal subtotal;
  Decimal tax_amount;
  Decimal total;
  Decimal amount_paid;
  Instant due_date;
  Instant created_at;
};

// Takes an rvalue because the invoice number is moved out; the caller must not read it from its
// invoice afterwards.
InvoicePy invoice_to_py(invoicing::Invoice&& invoice);

// This is the METH_FASTCALL with METH_KEYWORDS shape: nargs counts the positional values only, and
// the keyword values follow them in args, named by kwnames.
#define KPY_INVOICING_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_INVOICING_METHOD(invoices_create);
// Both the method row in classes.cpp and the Method constant in invoices_api.cpp refer to this
// table, so a renamed parameter must also be renamed in the kCreate lookups.
inline constexpr Param kInvoicesCreateParams[] = {
    {"customer_id", "str"},
    {"order_id", "str | None", "None"},
    {"billing_email", "str | None", "None"},
};
KPY_INVOICING_METHOD(invoices_get);
inline constexpr Param kInvoicesGetParams[] = {{"id", "str"}};
PyObject* invoices_list(PyObject* self, PyObject*);  // METH_NOARGS
KPY_INVOICING_METHOD(invoices_send);
inline constexpr Param kInvoicesSendParams[] = {{"id", "str"}};
KPY_INVOICING_METHOD(invoices_record_payment);
inline constexpr Param kInvoicesRecordPaymentParams[] = {
    {"id", "str"},
    {"amount", "float"},
    {"payment_method", "str | None", "None"},
    {"reference", "str | None", "None"},
};
KPY_INVOICING_METHOD(invoices_void);
inline constexpr Param kInvoicesVoidParams[] = {{"id", "str"}};
PyObject* invoices_get_overdue(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* invoices_count(PyObject* self, PyObject*);        // METH_NOARGS
PyObject* invoice_repr(PyObject* self);
// Has the getter shape with an unused closure pointer, because classes.cpp lists it among the
// attributes: Python reads balance_due without calling it.
PyObject* invoice_balance_due(PyObject* self, void*);

}  // namespace kestrune::py
