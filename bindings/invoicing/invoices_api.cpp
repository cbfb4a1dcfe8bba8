// Python methods of Invoices and the Invoice repr: one invoice storage call
// per method, no events.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/invoicing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/invoicing/repository.hpp"

namespace kestrune::py {
namespace {

using invoicing::Invoice;

// These are constexpr so that run_method can take them as template arguments and
// kCreate["customer_id"] can look a parameter up by name. The last text is the one a failure
// message opens with.
constexpr Method kCreate{"Invoices.create()", kInvoicesCreateParams, "Failed to create invoice: "};
constexpr Method kGet{"Invoices.get()", kInvoicesGetParams, "Failed to get invoice: "};
constexpr Method kList{"Invoices.list()", {}, "Failed to list invoices: "};
constexpr Method kSend{"Invoices.send()", kInvoicesSendParams, "Failed to send invoice: "};
constexpr Method kRecordPayment{"Invoices.record_payment()", kInvoicesRecordPaymentParams,
                                "Failed to record payment: "};
constexpr Method kVoid{"Invoices.void()", kInvoicesVoidParams, "Failed to void invoice: "};
constexpr Method kGetOverdue{"Invoices.get_overdue()", {}, "Failed to get overdue invoices: "};
constexpr Method kCount{"Invoices.count()", {}, "Failed to count invoices: "};

// Moves out of the invoice, so it can serve a given result only once. cls::Invoice is the Python
// class, while plain Invoice is the engine's record.
PyObject* invoice_object(Invoice& invoice) { return create_py_object(cls::Invoice, invoice_to_py(std::move(invoice))); }

// Takes the rows by non-const reference because each one is moved into its Python record; the
// vector is not to be read again.
PyObject* invoice_list(std::vector<Invoice>& rows) {
  return record_list(cls::Invoice, rows, [](Invoice&& i) { return invoice_to_py(std::move(i)); });
}

}  // namespace

// Only the invoice number is moved, the other members are copied. What InvoicePy has no member for
// is dropped here, so a new Python attribute starts with a member there and a value in the same
// position here.
InvoicePy invoice_to_py(Invoice&& i) {
  return InvoicePy{i.id,       std::move(i.invoice_number), i.customer_id, i.order_id,   i.status,    i.subtotal,
                   i.tax_amount, i.total,                   i.amount_paid, i.due_date,   i.created_at};
}

KPY_API_METHOD(invoices_create) {
  // The locals outside the lambdas carry values from one step to the next: arguments into the
  // storage step, and the stored invoice into the result step. customer_text is a view that owns
  // no text, so it must not be kept beyond this call.
  std::string_view customer_text;
  std::optional<std::string> order_text;
  invoicing::CreateInvoice input;
  Invoice created;
  // The first lambda reads the arguments, the second runs the storage call and the third builds
  // the Python object. A false from either of the first two reports that the step failed.
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that does not read, so only one error is
        // raised, for the earliest parameter in this order.
        return text_view_arg(s, kCreate["customer_id"], customer_text) &&
               optional_text_arg(s, kCreate["order_id"], order_text) &&
               optional_text_arg(s, kCreate["billing_email"], input.billing_email);
      },
      [&](Call& c) {
        if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return false;
        // Tests whether a text was given, not whether it has content: an empty string still goes
        // through the UUID parse, and only None skips it.
        if (order_text) {
          // Parsed into a local first, so input.order_id is set only from a text that was read in
          // full.
          Uuid order_id;
          if (!uuid_arg_or(*order_text, "Invalid order UUID", order_id)) return false;
          input.order_id = order_id;
        }
        return c.take(c.database().invoices()->create(std::move(input)), created);
      },
      [&] { return invoice_object(created); });
}

KPY_API_METHOD(invoices_get) {
  // Two outcomes are kept apart: c.take tells whether the lookup itself worked, and found tells
  // whether there was such an invoice. An unknown id is therefore a successful call that answers
  // None.
  std::optional<Invoice> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().invoices()->get(id), found); },
      [&] { return optional_record(cls::Invoice, found, [](Invoice&& i) { return invoice_to_py(std::move(i)); }); });
}

KPY_API_NOARGS(invoices_list) {
  std::vector<Invoice> rows;
  // The filter goes in as constructed, since the method has no arguments to fill it from.
  return run_method(
      kList, self, [&](Call& c) { return c.take(c.database().invoices()->list(invoicing::InvoiceFilter{}), rows); },
      [&] { return invoice_list(rows); });
}

KPY_API_METHOD(invoices_send) {
  // Receives the invoice as storage returns it after the change. Python gets a new object from it;
  // an Invoice it already holds is a separate copy and keeps its old status.
  Invoice sent;
  return run_id_method(
      kSend, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().invoices()->send(id), sent); },
      [&] { return invoice_object(sent); });
}

KPY_API_METHOD(invoices_record_payment) {
  std::string_view id_text;
  // The amount arrives as a Python float and becomes a Decimal only in the storage step, after
  // every argument has been read.
  double amount = 0;
  invoicing::RecordInvoicePayment payment;
  Invoice paid;
  return run_method<kRecordPayment>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRecordPayment["id"], id_text) && f64_arg(s, kRecordPayment["amount"], amount) &&
               optional_text_arg(s, kRecordPayment["payment_method"], payment.payment_method) &&
               optional_text_arg(s, kRecordPayment["reference"], payment.reference);
      },
      [&](Call& c) {
        Uuid id;
        if (!plain_uuid_text(id_text, id)) return false;
        std::optional<Decimal> exact;
        // The dereference below relies on exact being filled whenever this returns true. The name
        // passed in is the parameter's, for the error text.
        if (!decimal_from_f64_arg(amount, "amount", exact)) return false;
        payment.amount = *exact;
        return c.take(c.database().invoices()->record_payment(id, std::move(payment)), paid);
      },
      [&] { return invoice_object(paid); });
}

KPY_API_METHOD(invoices_void) {
  Invoice voided;
  // The engine's method is called void_invoice because void is a C++ keyword; Python can use the
  // plain word.
  return run_id_method(
      kVoid, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().invoices()->void_invoice(id), voided); },
      [&] { return invoice_object(voided); });
}

KPY_API_NOARGS(invoices_get_overdue) {
  std::vector<Invoice> rows;
  return run_method(
      kGetOverdue, self, [&](Call& c) { return c.take(c.database().invoices()->get_overdue(), rows); },
      [&] { return invoice_list(rows); });
}

KPY_API_NOARGS(invoices_count) {
  // Counted in 64 bits and handed over through the long long constructor, so a large count is not
  // cut down on the way to a Python int.
  std::int64_t count = 0;
  return run_method(
      kCount, self, [&](Call& c) { return c.take(c.database().invoices()->count(invoicing::InvoiceFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

// The float difference of the two floats Python sees, not the stored column.
PyObject* invoice_balance_due(PyObject* self, void*) {
  // The interpreter calls this from C, and a C++ exception must not pass through its frames; the
  // guard ends with nullptr, the C API's sign for a raised error.
  KPY_GUARD_BEGIN
  auto* o = as_record<InvoicePy>(self);
  // The borrow must be tested before the record is touched and stay in scope until the last read,
  // which is why it is a named local and not a temporary.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // Converting first and subtracting second can leave a float remainder: total 0.30 less
  // amount_paid 0.10 gives 0.19999999999999998, where a Decimal subtraction would give 0.20.
  return PyFloat_FromDouble(o->record.total.to_f64() - o->record.amount_paid.to_f64());
  KPY_GUARD_END(nullptr)
}

PyObject* invoice_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<InvoicePy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // A reference into the object, valid only while the borrow above is held; the text built from it
  // is a copy.
  const InvoicePy& i = o->record;
  // Shows the status by the same text as the status attribute, and the total as a float like the
  // total attribute.
  return text_to_py("Invoice(number='" + i.invoice_number + "', status='" +
                    std::string(invoicing::invoice_status_text(i.status)) +
                    "', total=" + format_f64_plain(i.total.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
