// Python classes of payment obligations, vendor credits and vendor returns:
// one declaration per class, from which the binding runtime builds its type
// object (the three API classes, their read-only records and the vendor
// return line input). Money crosses as exact decimal text, enumerations as
// snake_case. The methods live in one file per API class.
#include <optional>

#include "bindings/commerce/api_object.hpp"
#include "bindings/payables/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/domains/payments/prepayments/model.hpp"

namespace kestrune::py {
namespace {


// Ties the C++ side of the payables bindings to what Python sees. Constant tables come first (enum
// texts, method rows, attribute rows), and the ClassDecl objects in namespace cls then collect
// them together with an object size and a deallocator. A call from Python reaches the function
// named in a method row; the record it answers with is read through attribute rows, whose getters
// are instantiated on one member of one C++ struct. Size, deallocator and getters of a record
// class therefore have to name the same struct. kFoldedRefused is the note that every enum row
// here carries.
constexpr const char* kFoldedRefused = "ASCII case is ignored; any other text is refused";

// The row's name is what an attribute's type text refers to: the status row of kObligationFields
// says "str @PaymentObligationStatus", so renaming one means renaming the other. The texts are
// taken from payment_obligation_status_text, the function obligation_to_py also renders a status
// with, so a documented spelling and a returned one come from one place.
const EnumDecl kPaymentObligationsEnums[] = {
    {"PaymentObligationStatus",
     enum_texts<payables::PaymentObligationStatus, payables::payment_obligation_status_text,
                payables::PaymentObligationStatus::Cancelled>,
     kFoldedRefused},
};

// A credit names its target as a prepayment application does, read by the
// prepayment target parser.
const EnumDecl kVendorCreditsEnums[] = {
    {"VendorCreditStatus",
     enum_texts<payables::VendorCreditStatus, payables::vendor_credit_status_text,
                payables::VendorCreditStatus::Cancelled>,
     kFoldedRefused},
    {"ApplicationTargetType",
     enum_texts<payments::PrepaymentTargetType, payments::prepayment_target_type_text,
                payments::PrepaymentTargetType::PaymentObligation>,
     kFoldedRefused},
    // An application reads its target's type as apply takes it, every type
    // from the table the conversion renders by (the stub writer stops the
    // build if the two ever differ).
    {"ApplicationTargetType",
     enum_texts<payables::VendorCreditTargetType, payables::vendor_credit_target_type_text>, kFoldedRefused},
};

// Two enums, because a return has a status and each of its lines a reason; kReturnFields refers to
// the first and kReturnItemFields to the second, by the name after the @. The enumerators handed
// to enum_texts, Cancelled and Other, are the last spellings those attributes list, so whoever
// adds an enumerator after one of them has to look at this argument too.
const EnumDecl kVendorReturnsEnums[] = {
    {"VendorReturnStatus",
     enum_texts<payables::VendorReturnStatus, payables::vendor_return_status_text,
                payables::VendorReturnStatus::Cancelled>,
     kFoldedRefused},
    {"VendorReturnReason",
     enum_texts<payables::VendorReturnReason, payables::vendor_return_reason_text,
                payables::VendorReturnReason::Other>,
     kFoldedRefused},
};
// Shared by the amount and quantity attributes, so that their help reads alike. The values are
// text and not floats because a binary float cannot hold a fraction such as 0.1 exactly, while
// text keeps its digits.
constexpr const char* kExact = "Exact decimal string";

// A row gives the Python name, the function, its parameter table, a short help text and the return
// type, then a longer text where there is more to say. The parameter tables are the ones the
// Method constants in payment_obligations_api.cpp use, so a parameter renamed there has to be
// renamed in that file's lookups as well. The date limits differ between rows: an obligation due
// on the very day given is matched by list's due_before, but is not yet overdue in a dashboard
// taken at that day.
const MethodRow kPaymentObligationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<19>)), {},
     "Whether the payment-obligations backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(ob_create), kObCreateParams,
     "Create a payment obligation.",
     "-> PaymentObligation",
     "The obligation starts \"pending\" with nothing paid.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier owed (not looked up)\n"
     "    amount: Amount owed, exact decimal text greater than 0 (for example \"100.50\"; the scale is kept)\n"
     "    due_date: Due date as YYYY-MM-DD\n"
     "    purchase_order_id: UUID text of the purchase order it is for (not looked up); None: none\n"
     "    currency: Three-letter currency code, any case (default None: \"USD\"); any other text is\n"
     "        refused\n"
     "    notes: Free text; None: none"},
    {"get", KPY_METHOD(ob_get), kObGetParams, "Get a payment obligation by ID.",
     "-> PaymentObligation | None",
     "Args:\n"
     "    id: UUID text of the obligation\n\n"
     "Returns:\n"
     "    The obligation, or None when no obligation has that id."},
    {"list", KPY_METHOD(ob_list), kObListParams,
     "List payment obligations matching the filter.",
     "-> list[PaymentObligation]",
     "Args:\n"
     "    supplier_id: Only obligations owed to this supplier (UUID text); None: any\n"
     "    status: Only obligations in this PaymentObligationStatus; None: any\n"
     "    due_before: Only obligations due on or before this date (YYYY-MM-DD; the day itself is\n"
     "        included); None: any\n"
     "    limit: Most rows returned, earliest due first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"record_payment", KPY_METHOD(ob_record_payment), kObRecordPaymentParams,
     "Record a payment against an obligation.",
     "-> PaymentObligation",
     "The status becomes \"paid\" once the paid amount reaches the amount, else \"partially_paid\"; a\n"
     "cancelled obligation refuses payments.\n\n"
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    amount: Amount paid, exact decimal text greater than 0 and at most the outstanding amount"},
    {"set_status", KPY_METHOD(ob_set_status), kObSetStatusParams,
     "Set the obligation status (e.g. `scheduled`, `cancelled`).",
     "-> PaymentObligation",
     "No transition is guarded: any status may be set from any status, and the paid amount is not touched.\n\n"
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    status: The new PaymentObligationStatus"},
    {"link_bill", KPY_METHOD(ob_link_bill), kObLinkBillParams, "Link an AP bill to an obligation.",
     "-> PaymentObligation",
     "Args:\n"
     "    id: UUID text of the obligation\n"
     "    bill_id: UUID text of the AP bill; a bill already linked is not added twice"},
    {"dashboard", KPY_METHOD(ob_dashboard), kObDashboardParams,
     "Aggregate dashboard summary as of the given date (YYYY-MM-DD).",
     "-> PaymentObligationDashboard",
     "Args:\n"
     "    today: The date the figures are taken at, YYYY-MM-DD: obligations due strictly before it count\n"
     "        as overdue"},
};

// The rows describe one balance: a credit of 100 starts with 100 remaining, apply with 30 leaves
// 70, and reverse_application with that application's id brings it back to 100. Between those last
// two steps cancel is refused, because an application that is not reversed still exists. The
// application id has to come from list_applications, since apply answers with the credit and not
// with the application.
const MethodRow kVendorCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<18>)), {},
     "Whether the vendor-credits backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(vc_create), kVcCreateParams,
     "Create a vendor credit.",
     "-> VendorCredit",
     "The credit starts \"open\" with its whole amount remaining.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier that owes the credit (not looked up)\n"
     "    amount: Credit amount, exact decimal text greater than 0 (the scale is kept)\n"
     "    vendor_return_id: UUID text of the vendor return the credit is for (not looked up); None: none\n"
     "    currency: Three-letter currency code, any case (default None: \"USD\"); any other text is\n"
     "        refused\n"
     "    memo: Free text; None: none"},
    {"get", KPY_METHOD(vc_get), kVcGetParams, "Get a vendor credit by ID.",
     "-> VendorCredit | None",
     "Args:\n"
     "    id: UUID text of the credit\n\n"
     "Returns:\n"
     "    The credit, or None when no credit has that id."},
    {"list", KPY_METHOD(vc_list), kVcListParams,
     "List vendor credits matching the filter.",
     "-> list[VendorCredit]",
     "Args:\n"
     "    supplier_id: Only credits of this supplier (UUID text); None: any\n"
     "    status: Only credits in this VendorCreditStatus; None: any\n"
     "    limit: Most rows returned, newest first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"apply", KPY_METHOD(vc_apply), kVcApplyParams,
     "Apply a vendor credit against a bill or payment obligation.\n`target_type` is bill or payment_obligation.",
     "-> VendorCredit",
     "Applying lowers the credit's remaining balance only: the bill's or obligation's own amounts do not\n"
     "change. The target must exist, not be cancelled, and belong to the credit's supplier and currency.\n\n"
     "Args:\n"
     "    id: UUID text of the credit\n"
     "    target_type: What the credit is applied to, an ApplicationTargetType text\n"
     "    target_id: UUID text of the bill or payment obligation\n"
     "    amount: Amount applied, exact decimal text greater than 0 and at most the remaining balance"},
    {"list_applications", KPY_METHOD(vc_list_applications), kVcListApplicationsParams,
     "List applications for a vendor credit.",
     "-> list[VendorCreditApplication]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: UUID text of the credit\n\n"
     "Returns:\n"
     "    Every application of the credit, oldest first, reversed ones included; an unknown id gives an\n"
     "    empty list."},
    {"reverse_application", KPY_METHOD(vc_reverse), kVcReverseParams,
     "Reverse a previously-recorded application.",
     "-> VendorCredit",
     "Args:\n"
     "    id: UUID text of the credit\n"
     "    application_id: UUID text of one of this credit's applications; its amount returns to the credit"},
    {"cancel", KPY_METHOD(vc_cancel), kVcCancelParams, "Cancel a vendor credit.",
     "-> VendorCredit",
     "Refused while any application is not reversed; the remaining balance is kept.\n\n"
     "Args:\n"
     "    id: UUID text of the credit"},
};

// Together the rows describe the path of a return: create gives a draft, submit makes it pending,
// process makes it processed. Since process also takes a draft directly, a processed return is no
// proof that it was ever submitted. For the same reason credit_generated must not be read as proof
// that a VendorCredit exists: it repeats what the caller passed. The list row promises no order,
// unlike its counterparts for obligations (earliest due first) and credits (newest first).
const MethodRow kVendorReturnsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<17>)), {},
     "Whether the vendor-returns backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(vr_create), kVrCreateParams,
     "Create a vendor return (draft). At least one item is required.",
     "-> VendorReturn",
     "The return starts as a \"draft\"; no stock, credit or ledger entry is touched.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier the goods go back to (not looked up)\n"
     "    items: The lines returned, at least one\n"
     "    purchase_order_id: UUID text of the purchase order the goods came in on (not looked up); None:\n"
     "        none\n"
     "    currency: Three-letter currency code, any case (default None: \"USD\"); any other text is\n"
     "        refused\n"
     "    notes: Free text; None: none"},
    {"get", KPY_METHOD(vr_get), kVrGetParams, "Get a vendor return by ID.",
     "-> VendorReturn | None",
     "Args:\n"
     "    id: UUID text of the return\n\n"
     "Returns:\n"
     "    The return with its lines, or None when no return has that id."},
    {"list", KPY_METHOD(vr_list), kVrListParams,
     "List vendor returns, optionally filtered.",
     "-> list[VendorReturn]",
     "Args:\n"
     "    supplier_id: Only returns to this supplier (UUID text); None: any\n"
     "    status: Only returns in this VendorReturnStatus; None: any\n"
     "    limit: Most rows returned (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"submit", KPY_METHOD(vr_submit), kVrSubmitParams, "Submit a draft vendor return to the supplier.",
     "-> VendorReturn",
     "Only a draft can be submitted; it becomes \"pending\".\n\n"
     "Args:\n"
     "    id: UUID text of the return"},
    {"process", KPY_METHOD(vr_process), kVrProcessParams,
     "Process a vendor return, optionally generating a vendor credit.",
     "-> VendorReturn",
     "No vendor credit is created, whatever generate_credit says: the flag is only recorded as\n"
     "credit_generated (create the credit with VendorCredits.create). A draft need not be submitted first.\n\n"
     "Args:\n"
     "    id: UUID text of the return (draft or pending)\n"
     "    generate_credit: Recorded as the return's credit_generated; must be a bool"},
    {"cancel", KPY_METHOD(vr_cancel), kVrCancelParams, "Cancel a vendor return.",
     "-> VendorReturn",
     "A processed return cannot be cancelled; a draft, pending or already cancelled one can.\n\n"
     "Args:\n"
     "    id: UUID text of the return"},
};

// Each getter is a template instantiated on one member of PaymentObligationPy, so a row that names
// a missing member does not compile. The third column is the setter, null throughout, which makes
// the attributes read-only in Python. Ids, amounts and instants stay values in the struct and
// become text when read, while currency, due_date, status and linked_bill_ids were already turned
// into text by obligation_to_py and go through the plain get_field. With an amount of 100.50 and
// 40.25 paid, outstanding reads "60.25".
const AttrRow kObligationFields[] = {
    {"id", get_uuid_text<PaymentObligationPy, &PaymentObligationPy::id>, nullptr, nullptr},
    {"number", get_field<PaymentObligationPy, &PaymentObligationPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<PaymentObligationPy, &PaymentObligationPy::supplier_id>, nullptr, nullptr},
    {"purchase_order_id", get_optional_uuid_text<PaymentObligationPy, &PaymentObligationPy::purchase_order_id>, nullptr, nullptr},
    {"amount", get_decimal_text<PaymentObligationPy, &PaymentObligationPy::amount>, nullptr, kExact},
    {"amount_paid", get_decimal_text<PaymentObligationPy, &PaymentObligationPy::amount_paid>, nullptr, kExact},
    {"outstanding", get_decimal_text<PaymentObligationPy, &PaymentObligationPy::outstanding>, nullptr,
     "Exact decimal string: amount - amount_paid (never negative)"},
    {"currency", get_field<PaymentObligationPy, &PaymentObligationPy::currency>, nullptr, nullptr},
    {"due_date", get_field<PaymentObligationPy, &PaymentObligationPy::due_date>, nullptr, "ISO date (YYYY-MM-DD)"},
    {"status", get_field<PaymentObligationPy, &PaymentObligationPy::status>, nullptr,
     "pending, scheduled, partially_paid, paid, cancelled", nullptr, "str @PaymentObligationStatus"},
    {"linked_bill_ids", get_field<PaymentObligationPy, &PaymentObligationPy::linked_bill_ids>, nullptr, nullptr},
    {"notes", get_field<PaymentObligationPy, &PaymentObligationPy::notes>, nullptr, nullptr},
    {"created_at", get_instant_text<PaymentObligationPy, &PaymentObligationPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<PaymentObligationPy, &PaymentObligationPy::updated_at>, nullptr, nullptr},
};

// These are figures over many obligations rather than one stored row, hence no id and no
// timestamps. The counts use get_field and the sums get_decimal_text. ob_dashboard fills the
// struct by position, each count followed by an amount, so a member added or moved there affects
// that call too.
const AttrRow kDashboardFields[] = {
    {"open_count", get_field<PaymentObligationDashboardPy, &PaymentObligationDashboardPy::open_count>, nullptr, nullptr},
    {"total_outstanding", get_decimal_text<PaymentObligationDashboardPy, &PaymentObligationDashboardPy::total_outstanding>, nullptr, kExact},
    {"overdue_count", get_field<PaymentObligationDashboardPy, &PaymentObligationDashboardPy::overdue_count>, nullptr, nullptr},
    {"overdue_amount", get_decimal_text<PaymentObligationDashboardPy, &PaymentObligationDashboardPy::overdue_amount>, nullptr, kExact},
};

// vendor_return_id uses the optional getter, because a credit may be created without a return.
// remaining is a member of the record just as amount is, not a difference worked out on reading:
// after 30 of a credit of 100 has been applied, amount still reads "100" and remaining reads "70".
const AttrRow kCreditFields[] = {
    {"id", get_uuid_text<VendorCreditPy, &VendorCreditPy::id>, nullptr, nullptr},
    {"number", get_field<VendorCreditPy, &VendorCreditPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<VendorCreditPy, &VendorCreditPy::supplier_id>, nullptr, nullptr},
    {"vendor_return_id", get_optional_uuid_text<VendorCreditPy, &VendorCreditPy::vendor_return_id>, nullptr, nullptr},
    {"amount", get_decimal_text<VendorCreditPy, &VendorCreditPy::amount>, nullptr, kExact},
    {"remaining", get_decimal_text<VendorCreditPy, &VendorCreditPy::remaining>, nullptr, kExact},
    {"currency", get_field<VendorCreditPy, &VendorCreditPy::currency>, nullptr, nullptr},
    {"status", get_field<VendorCreditPy, &VendorCreditPy::status>, nullptr, "open, applied, cancelled", nullptr,
     "str @VendorCreditStatus"},
    {"memo", get_field<VendorCreditPy, &VendorCreditPy::memo>, nullptr, nullptr},
    {"created_at", get_instant_text<VendorCreditPy, &VendorCreditPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<VendorCreditPy, &VendorCreditPy::updated_at>, nullptr, nullptr},
};

// target_type and target_id have to be read together, since the id alone does not tell a bill from
// an obligation. A reversed application stays in the list with its amount, so code that adds up
// what a credit has used must leave out the rows where reversed is true: with 30 reversed and 20
// still applied on a credit of 100, the sum is 20 and 80 remains.
const AttrRow kApplicationFields[] = {
    {"id", get_uuid_text<VendorCreditApplicationPy, &VendorCreditApplicationPy::id>, nullptr, nullptr},
    {"vendor_credit_id", get_uuid_text<VendorCreditApplicationPy, &VendorCreditApplicationPy::vendor_credit_id>, nullptr, nullptr},
    {"target_type", get_field<VendorCreditApplicationPy, &VendorCreditApplicationPy::target_type>, nullptr,
     "bill or payment_obligation", nullptr, "str @ApplicationTargetType"},
    {"target_id", get_uuid_text<VendorCreditApplicationPy, &VendorCreditApplicationPy::target_id>, nullptr, nullptr},
    {"amount", get_decimal_text<VendorCreditApplicationPy, &VendorCreditApplicationPy::amount>, nullptr, kExact},
    {"reversed", get_field<VendorCreditApplicationPy, &VendorCreditApplicationPy::reversed>, nullptr, nullptr},
    {"created_at", get_instant_text<VendorCreditApplicationPy, &VendorCreditApplicationPy::created_at>, nullptr, nullptr},
};

// Written by hand because processed_at is the one instant in these tables that may be absent,
// which the rows for created_at and updated_at need not deal with. The unnamed second parameter is
// the closure pointer that Python's getter signature passes along; the processed_at row leaves it
// null.
PyObject* get_processed_at(PyObject* self, void*) {
  // The member is a template argument and the lambda turns its value into a Python object.
  // Spelling out the return type holds both branches to PyObject*.
  return read_converted<VendorReturnPy, &VendorReturnPy::processed_at>(self, [](const std::optional<Instant>& t) -> PyObject* {
    // An empty optional becomes None, which is what the "str | None" in the attribute row
    // promises. The macro returns a reference the caller owns, as the result of a getter must be.
    if (!t) Py_RETURN_NONE;
    // Reached only when the optional holds a value; using the arrow on an empty one would be
    // undefined behaviour, so the check above has to stay first.
    return text_to_py(t->to_rfc3339());
  });
}

// The items row is the one with a nested class: get_record_list is told both the outer struct and
// VendorReturnItemPy, and the address of cls::VendorReturnItem travels in the closure column to
// name the class of the list's elements. Only the address is taken, so it does not matter that the
// object is defined further down. Where a row has a sixth column it states the Python type, as for
// status and processed_at.
const AttrRow kReturnFields[] = {
    {"id", get_uuid_text<VendorReturnPy, &VendorReturnPy::id>, nullptr, nullptr},
    {"number", get_field<VendorReturnPy, &VendorReturnPy::number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<VendorReturnPy, &VendorReturnPy::supplier_id>, nullptr, nullptr},
    {"purchase_order_id", get_optional_uuid_text<VendorReturnPy, &VendorReturnPy::purchase_order_id>, nullptr, nullptr},
    {"status", get_field<VendorReturnPy, &VendorReturnPy::status>, nullptr, "draft, pending, processed, cancelled",
     nullptr, "str @VendorReturnStatus"},
    {"currency", get_field<VendorReturnPy, &VendorReturnPy::currency>, nullptr, nullptr},
    {"items", get_record_list<VendorReturnPy, VendorReturnItemPy, &VendorReturnPy::items>, nullptr, nullptr, &cls::VendorReturnItem},
    {"total_credit", get_decimal_text<VendorReturnPy, &VendorReturnPy::total_credit>, nullptr, kExact},
    {"credit_generated", get_field<VendorReturnPy, &VendorReturnPy::credit_generated>, nullptr, nullptr},
    {"notes", get_field<VendorReturnPy, &VendorReturnPy::notes>, nullptr, nullptr},
    {"processed_at", get_processed_at, nullptr, nullptr, nullptr, "str | None"},
    {"created_at", get_instant_text<VendorReturnPy, &VendorReturnPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<VendorReturnPy, &VendorReturnPy::updated_at>, nullptr, nullptr},
};

// line_total is a member of the record: 3 units at a unit_cost of 12.50 read "37.50". The quantity
// is a decimal and not an integer, so a line of 2.5 units can be expressed. sku, the two further
// ids and line_total have no counterpart in VendorReturnItemInput; a caller does not send them.
const AttrRow kReturnItemFields[] = {
    {"id", get_uuid_text<VendorReturnItemPy, &VendorReturnItemPy::id>, nullptr, nullptr},
    {"vendor_return_id", get_uuid_text<VendorReturnItemPy, &VendorReturnItemPy::vendor_return_id>, nullptr, nullptr},
    {"product_id", get_uuid_text<VendorReturnItemPy, &VendorReturnItemPy::product_id>, nullptr, nullptr},
    {"sku", get_field<VendorReturnItemPy, &VendorReturnItemPy::sku>, nullptr, nullptr},
    {"quantity", get_decimal_text<VendorReturnItemPy, &VendorReturnItemPy::quantity>, nullptr, kExact},
    {"unit_cost", get_decimal_text<VendorReturnItemPy, &VendorReturnItemPy::unit_cost>, nullptr, kExact},
    {"line_total", get_decimal_text<VendorReturnItemPy, &VendorReturnItemPy::line_total>, nullptr,
     "Exact decimal string: quantity * unit_cost"},
    {"reason", get_field<VendorReturnItemPy, &VendorReturnItemPy::reason>, nullptr, "defective, overage, wrong_item, other",
     nullptr, "str @VendorReturnReason"},
};

// The one table here with setters. Getter and setter of a row must name the same member, or an
// assignment would land in a different attribute from the one read back. The quantity and
// unit_cost rows use the plain accessors and not the decimal ones, because an input line holds
// text that has not been read as a number yet. The fifth column passes the attribute's own name as
// the closure; the const_cast is there because that slot takes a non-const pointer, and nothing
// may write through it, since a string literal must not be modified.
const AttrRow kReturnItemInputFields[] = {
    {"product_id", get_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::product_id>,
     set_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::product_id>, nullptr, const_cast<char*>("product_id")},
    {"quantity", get_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::quantity>,
     set_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::quantity>, kExact, const_cast<char*>("quantity")},
    {"unit_cost", get_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::unit_cost>,
     set_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::unit_cost>, kExact, const_cast<char*>("unit_cost")},
    {"reason", get_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::reason>,
     set_field<VendorReturnItemInputPy, &VendorReturnItemInputPy::reason>,
     "Snake-case reason: defective, overage, wrong_item, other", const_cast<char*>("reason")},
};

}  // namespace

namespace cls {

// sizeof(ApiObject) and dealloc_api_object belong together: the size is what Python allocates for
// an instance, and the deallocator takes that same object apart. No field table is given, so the
// class offers operations and no data attributes. The designated initializers have to follow the
// order of ClassDecl's members, and members left out take their defaults.
ClassDecl VendorCredits{
    .name = "VendorCredits",
    .doc = "Vendor credit operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorCreditsMethods,
    .enums = kVendorCreditsEnums,
};

// VendorCreditPy is named in the size, in the deallocator and behind kCreditFields, and the three
// must stay the same type. Too small a size would let the getters read past the object, and a
// deallocator for another struct would destroy the wrong members. The same holds for each record
// class below.
ClassDecl VendorCredit{
    .name = "VendorCredit",
    .doc = "A vendor credit balance owed by a supplier. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<VendorCreditPy>),
    .dealloc = dealloc_record<VendorCreditPy>,
    .fields = kCreditFields,
};

// Instances come from list_applications. The id of such a record is what reverse_application
// expects as application_id, next to the id of the credit it belongs to.
ClassDecl VendorCreditApplication{
    .name = "VendorCreditApplication",
    .doc = "An application of a vendor credit against a bill or payment obligation.",
    .basicsize = sizeof(RecordObject<VendorCreditApplicationPy>),
    .dealloc = dealloc_record<VendorCreditApplicationPy>,
    .fields = kApplicationFields,
};

// Both obligation_object and ob_list build this class, so creating, listing and changing an
// obligation answer with one type. An instance is a snapshot of converted values: a later
// record_payment returns a new object and leaves the earlier one showing the old paid amount.
ClassDecl PaymentObligation{
    .name = "PaymentObligation",
    .doc = "A scheduled amount owed to a supplier. Money values are exact decimal\n"
        "strings; dates are ISO strings (YYYY-MM-DD).",
    .basicsize = sizeof(RecordObject<PaymentObligationPy>),
    .dealloc = dealloc_record<PaymentObligationPy>,
    .fields = kObligationFields,
};

// ob_dashboard builds it directly from the engine's figures. The record does not hold the day it
// was taken at, so a caller who compares several days has to keep track of that.
ClassDecl PaymentObligationDashboard{
    .name = "PaymentObligationDashboard",
    .doc = "Aggregate summary across payment obligations. Counts are integers, money\n"
        "values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<PaymentObligationDashboardPy>),
    .dealloc = dealloc_record<PaymentObligationDashboardPy>,
    .fields = kDashboardFields,
};

// The counterpart of PaymentObligation: this class carries methods and no data attributes, that
// one attributes and no methods. Its functions are defined in payment_obligations_api.cpp, which
// finds the record classes through the names declared in this namespace.
ClassDecl PaymentObligations{
    .name = "PaymentObligations",
    .doc = "Payment obligation operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPaymentObligationsMethods,
    .enums = kPaymentObligationsEnums,
};

// Creating a return involves the three classes below: Python builds VendorReturnItemInput lines,
// passes them to create as items, and gets back a VendorReturn whose items are VendorReturnItem
// records.
ClassDecl VendorReturns{
    .name = "VendorReturns",
    .doc = "Vendor return operations. Money and quantities are exchanged as exact\n"
        "decimal strings, timestamps as RFC 3339 strings, enums as snake_case.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kVendorReturnsMethods,
    .enums = kVendorReturnsEnums,
};

// The lines are part of VendorReturnPy, so reading items takes them from the record itself and
// shows them as they were when the record was made.
ClassDecl VendorReturn{
    .name = "VendorReturn",
    .doc = "A return of goods to a supplier. Money values are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(RecordObject<VendorReturnPy>),
    .dealloc = dealloc_record<VendorReturnPy>,
    .fields = kReturnFields,
};

// Has no constructor entry, in contrast to VendorReturnItemInput, and reaches Python through the
// items list of a return. Since a line carries vendor_return_id, one that is kept apart from its
// return can still be traced back to it.
ClassDecl VendorReturnItem{
    .name = "VendorReturnItem",
    .doc = "A single line on a vendor return. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<VendorReturnItemPy>),
    .dealloc = dealloc_record<VendorReturnItemPy>,
    .fields = kReturnItemFields,
};

// The one class here with a constructor of its own, hence also init_params and writable
// attributes. An item with quantity "abc" is built without complaint, and the error appears only
// when VendorReturns.create reads it. The constructor and init_params describe the same arguments
// and have to change together.
ClassDecl VendorReturnItemInput{
    .name = "VendorReturnItemInput",
    .doc = "A line on a create-vendor-return request. Quantities and money are exact\n"
        "decimal strings; `reason` is one of defective, overage, wrong_item, other.",
    .basicsize = sizeof(RecordObject<VendorReturnItemInputPy>),
    .dealloc = dealloc_record<VendorReturnItemInputPy>,
    .constructor = construct_VendorReturnItemInput,
    .fields = kReturnItemInputFields,
    .init_params = kConstructVendorReturnItemInputParams,
    .init_stub_doc =
        "Nothing is checked here: the texts are read when the item is passed to VendorReturns.create.\n\n"
        "Args:\n"
        "    product_id: UUID text of the product returned\n"
        "    quantity: Quantity returned, exact decimal text\n"
        "    unit_cost: Cost per unit, exact decimal text\n"
        "    reason: A VendorReturnReason text (default None: \"defective\")",
};

}  // namespace cls
}  // namespace kestrune::py
