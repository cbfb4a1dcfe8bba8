// Python classes of the invoicing and receivables area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/invoicing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {


// The text comes from invoice_status_text, the same function from which the InvoiceStatus row of
// kInvoicesEnums is built. Rendering the status in another way here would make the declared texts
// differ from those a record gives back.
PyObject* get_invoice_status(PyObject* self, void*) {
  // The member is chosen by the template argument, so nothing has to come through the closure
  // pointer. The lambda only turns the enum into a Python str; reaching the record inside self is
  // left to read_converted.
  return read_converted<InvoicePy, &InvoicePy::status>(
      self, [](invoicing::InvoiceStatus s) { return text_to_py(invoicing::invoice_status_text(s)); });
}

// A row holds the Python name, the entry point, the parameter table, a summary, the return
// annotation and, where there is more to say, a longer text. The table named here must be the one
// the matching Method constant in invoices_api.cpp uses, or the documented signature and the
// parsed arguments part ways. Rows with {} belong to entry points declared METH_NOARGS. Adjacent
// literals join into one, so a comma dropped between two texts merges them and shifts the columns
// after it. As an example of the amounts described under create, subtotal 100, discount 10, tax 9
// and shipping 5 give total 104; with 40 paid, balance_due is 64.
const MethodRow kInvoicesMethods[] = {
    {"create", KPY_METHOD(invoices_create), kInvoicesCreateParams,
     "Create a new invoice.",
     "-> Invoice",
     "The invoice starts as a \"draft\" with no lines and every amount 0, due 30 days after creation; the\n"
     "order named by order_id is neither read nor copied, so its lines and amounts do not reach the\n"
     "invoice. A host that fills the invoice in with its own SQL writes its lines into invoice_items\n"
     "(id, invoice_id, description, quantity, unit_price, line_total, created_at, updated_at; discount_amount\n"
     "and tax_amount default to 0) and its amounts into the invoices row, all amounts decimal texts, as\n"
     "the engine's own line operations keep them:\n"
     "subtotal (the sum of the lines' line_total), discount_amount, tax_amount, shipping_amount, total\n"
     "(subtotal - discount_amount + tax_amount + shipping_amount) and balance_due (total - amount_paid);\n"
     "for a customer on other terms it writes due_date there too, RFC 3339 text in UTC as the engine\n"
     "writes it (\"2027-01-31T00:00:00+00:00\"), which get_overdue and the receivables aging go by.\n"
     "record_payment then reads total and amount_paid and writes amount_paid and balance_due.\n\n"
     "Args:\n"
     "    customer_id: UUID text of the billed customer (not looked up)\n"
     "    order_id: UUID text of the order the invoice refers to, stored as given; None: no order\n"
     "    billing_email: Billing e-mail address, stored as given without any check; None: none"},
    {"get", KPY_METHOD(invoices_get), kInvoicesGetParams, "Get an invoice by ID.",
     "-> Invoice | None",
     "Args:\n"
     "    id: UUID text of the invoice\n\n"
     "Returns:\n"
     "    The invoice, or None when no invoice has that id."},
    {"list", KPY_METHOD(invoices_list), {}, "List all invoices.",
     "-> list[Invoice]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"send", KPY_METHOD(invoices_send), kInvoicesSendParams, "Send an invoice.",
     "-> Invoice",
     "Sets the status to \"sent\" whatever it was before (a voided or paid invoice too); nothing is\n"
     "e-mailed.\n\n"
     "Args:\n"
     "    id: UUID text of the invoice"},
    {"record_payment", KPY_METHOD(invoices_record_payment), kInvoicesRecordPaymentParams,
     "Record a payment against an invoice.",
     "-> Invoice",
     "The status becomes \"paid\" once the amount paid reaches the total, else \"partially_paid\"; an\n"
     "overpayment is accepted (balance_due turns negative), a voided or written-off invoice refuses\n"
     "payments, and no payment record is kept beyond the invoice's amount_paid.\n\n"
     "Args:\n"
     "    id: UUID text of the invoice\n"
     "    amount: Amount received, in the invoice's currency: greater than 0, at most two decimal places\n"
     "    payment_method: Any text (for example \"card\" or \"bank_transfer\"): no set is checked and the text\n"
     "        is not stored; None: none\n"
     "    reference: Payment reference, any text; not stored; None: none"},
    {"void", KPY_METHOD(invoices_void), kInvoicesVoidParams, "Void an invoice.",
     "-> Invoice",
     "Sets the status to \"voided\" whatever it was before; the amounts are not touched.\n\n"
     "Args:\n"
     "    id: UUID text of the invoice"},
    {"get_overdue", KPY_METHOD(invoices_get_overdue), {},
     "Get overdue invoices.",
     "-> list[Invoice]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"count", KPY_METHOD(invoices_count), {}, "Count invoices.",
     "-> int"},
};

// Each getter template is given the record type and a member pointer, and the name beside it is
// what Python sees; nothing checks that the two agree. The rows with a hand-written getter, status
// and balance_due, also spell out the Python type. The Decimal amounts reach Python as floats.
// balance_due has no member in InvoicePy: its getter works it out on every read, so total 100 with
// amount_paid 120 reads as -20.0.
const AttrRow kInvoiceFields[] = {
    {"id", get_uuid_text<InvoicePy, &InvoicePy::id>, nullptr, nullptr},
    {"invoice_number", get_field<InvoicePy, &InvoicePy::invoice_number>, nullptr, nullptr},
    {"customer_id", get_uuid_text<InvoicePy, &InvoicePy::customer_id>, nullptr, nullptr},
    {"order_id", get_optional_uuid_text<InvoicePy, &InvoicePy::order_id>, nullptr, nullptr},
    {"status", get_invoice_status, nullptr, nullptr, nullptr, "str @InvoiceStatus"},
    {"subtotal", get_decimal_f64<InvoicePy, &InvoicePy::subtotal>, nullptr, nullptr},
    {"tax_amount", get_decimal_f64<InvoicePy, &InvoicePy::tax_amount>, nullptr, nullptr},
    {"total", get_decimal_f64<InvoicePy, &InvoicePy::total>, nullptr, nullptr},
    {"amount_paid", get_decimal_f64<InvoicePy, &InvoicePy::amount_paid>, nullptr, nullptr},
    {"due_date", get_instant_text<InvoicePy, &InvoicePy::due_date>, nullptr, nullptr},
    {"created_at", get_instant_text<InvoicePy, &InvoicePy::created_at>, nullptr, nullptr},
    {"balance_due", invoice_balance_due, nullptr, nullptr, nullptr, "float"},
};

// What an invoice reads back: its status, from the table its getter renders by.
const EnumDecl kInvoicesEnums[] = {
    {"InvoiceStatus", enum_texts<invoicing::InvoiceStatus, invoicing::invoice_status_text>, "the texts a record reads back"},
};

}  // namespace

namespace cls {

// An Invoices object carries no invoice data, so its size and dealloc are those of ApiObject. The
// two belong together: CPython allocates basicsize bytes for an instance, and the dealloc function
// must treat them as the same struct. The designators have to follow the member order of
// ClassDecl, and those left out take their defaults.
ClassDecl Invoices{
    .name = "Invoices",
    .doc = "Invoice management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kInvoicesMethods,
    .enums = kInvoicesEnums,
};

// The record type has to be InvoicePy in basicsize, in dealloc and in the getters of
// kInvoiceFields, since as_record<InvoicePy> reads the object by that layout. InvoicePy owns a
// std::string, so its destructor has to run when the object dies; freeing the memory alone would
// leak the text of a long invoice number.
ClassDecl Invoice{
    .name = "Invoice",
    .doc = "Invoice data.",
    .basicsize = sizeof(RecordObject<InvoicePy>),
    .dealloc = dealloc_record<InvoicePy>,
    .repr = invoice_repr,
    .fields = kInvoiceFields,
};

// AccountsReceivableApi, ArAgingSummary and CreditMemo: receivables_api.cpp.

}  // namespace cls
}  // namespace kestrune::py
