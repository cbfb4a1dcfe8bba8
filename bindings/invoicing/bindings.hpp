// The invoicing area's Python-facing record and the method entry points that
// classes.cpp lists. Invoice keeps only what Python reads of an invoice.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/invoicing/model.hpp"

namespace kestrune::py {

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

InvoicePy invoice_to_py(invoicing::Invoice&& invoice);

#define KPY_INVOICING_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

KPY_INVOICING_METHOD(invoices_create);
KPY_INVOICING_METHOD(invoices_get);
PyObject* invoices_list(PyObject* self, PyObject*);  // METH_NOARGS
KPY_INVOICING_METHOD(invoices_send);
KPY_INVOICING_METHOD(invoices_record_payment);
KPY_INVOICING_METHOD(invoices_void);
PyObject* invoices_get_overdue(PyObject* self, PyObject*);  // METH_NOARGS
PyObject* invoices_count(PyObject* self, PyObject*);        // METH_NOARGS
PyObject* invoice_repr(PyObject* self);
PyObject* invoice_balance_due(PyObject* self, void*);

}  // namespace kestrune::py
