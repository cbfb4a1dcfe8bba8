// Python classes of the returns and warranties area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/returns/bindings.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"

namespace kestrune::py {
namespace {


// Builds the row for a field shown as it is stored. The member is a template argument, so each
// field gets its own plain getter function, which is what a C function table needs. With no setter
// in the row, Python cannot assign to the attribute.
template <typename R, auto Member>
constexpr AttrRow read_only(const char* name) {
  return AttrRow{name, get_field<R, Member>, nullptr, nullptr};
}
// Also passes the name as the row's last pointer, which the setter receives as its void* argument;
// the const_cast is there only because that type is not const. The row keeps the pointer and not a
// copy, so name must outlive the class, as the string literals used below do.
template <typename R, auto Member>
constexpr AttrRow read_write(const char* name) {
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, nullptr, const_cast<char*>(name)};
}
// For a UUID member, which Python sees as text. The text is made on each read, so the record
// itself keeps the typed id.
template <typename R, auto Member>
constexpr AttrRow uuid_field(const char* name) {
  return AttrRow{name, get_uuid_text<R, Member>, nullptr, nullptr};
}
// The same for a std::optional id, such as a warranty's product_id, which create may leave unset.
template <typename R, auto Member>
constexpr AttrRow optional_uuid_field(const char* name) {
  return AttrRow{name, get_optional_uuid_text<R, Member>, nullptr, nullptr};
}
// For an Instant that is present in every record. A warranty's end_date is optional and therefore
// has its own getter below.
template <typename R, auto Member>
constexpr AttrRow instant_field(const char* name) {
  return AttrRow{name, get_instant_text<R, Member>, nullptr, nullptr};
}

// Renders through return_status_text, which return_repr uses too, so the attribute and the repr
// show the same word for a status.
PyObject* get_return_status(PyObject* self, void*) {
  return read_converted<ReturnPy, &ReturnPy::status>(
      self, [](ReturnStatus s) { return text_to_py(returns::return_status_text(s)); });
}
// Shows the stored reason and not the caller's wording: a return created with an unrecognised
// reason text reads back "other".
PyObject* get_return_reason(PyObject* self, void*) {
  return read_converted<ReturnPy, &ReturnPy::reason>(
      self, [](ReturnReason r) { return text_to_py(returns::return_reason_text(r)); });
}
PyObject* get_warranty_status(PyObject* self, void*) {
  return read_converted<WarrantyPy, &WarrantyPy::status>(
      self, [](warranties::WarrantyStatus s) { return text_to_py(warranties::warranty_status_text(s)); });
}
PyObject* get_warranty_type(PyObject* self, void*) {
  return read_converted<WarrantyPy, &WarrantyPy::warranty_type>(
      self, [](warranties::WarrantyType t) { return text_to_py(warranties::warranty_type_text(t)); });
}
// A warranty without an end shows "".
PyObject* get_end_date(PyObject* self, void*) {
  return read_converted<WarrantyPy, &WarrantyPy::end_date>(
      self, [](const std::optional<Instant>& end) { return text_to_py(end ? end->to_rfc3339() : std::string()); });
}
PyObject* get_claim_status(PyObject* self, void*) {
  return read_converted<WarrantyClaimPy, &WarrantyClaimPy::status>(
      self, [](warranties::ClaimStatus s) { return text_to_py(warranties::claim_status_text(s)); });
}
// The resolution is a plain enum value, not an optional, so a claim that is not completed yet also
// reads as a text here, never as None.
PyObject* get_claim_resolution(PyObject* self, void*) {
  return read_converted<WarrantyClaimPy, &WarrantyClaimPy::resolution>(
      self, [](warranties::ClaimResolution r) { return text_to_py(warranties::claim_resolution_text(r)); });
}

// What a return, a warranty and a claim read back, each listed from the
// table its getter renders by (a return's reason reads one of the texts
// create takes), and the resolutions complete_claim tells apart.
constexpr const char* kReadBack = "the texts a record reads back";

// The names here are what "str @ReturnReason" and "str @ReturnStatus" refer to in the parameter
// and field tables, so a rename has to be made in both places. ReturnReason lists its texts
// through the function that shares its table with Returns.create; ReturnStatus is listed through
// the same function its getter renders with.
const EnumDecl kReturnsEnums[] = {
    {"ReturnReason", return_reason_texts, "the text is lower-cased first; any other text is taken as \"other\""},
    {"ReturnStatus", enum_texts<ReturnStatus, returns::return_status_text>, kReadBack},
};

// ClaimCompletion and ClaimResolution are kept apart because they differ: the first is what
// complete_claim accepts, the second what a claim's resolution can read. "denied" shows the gap,
// since a denial goes through deny_claim, which also demands a reason.
const EnumDecl kWarrantiesEnums[] = {
    {"ClaimCompletion", completion_resolution_texts,
     "the text is lower-cased first; any other text, \"denied\" too (use deny_claim), is refused"},
    {"WarrantyStatus", enum_texts<warranties::WarrantyStatus, warranties::warranty_status_text>, kReadBack},
    {"WarrantyType", enum_texts<warranties::WarrantyType, warranties::warranty_type_text>, kReadBack},
    {"ClaimStatus", enum_texts<warranties::ClaimStatus, warranties::claim_status_text>, kReadBack},
    {"ClaimResolution", enum_texts<warranties::ClaimResolution, warranties::claim_resolution_text>, kReadBack},
};

// A row gives the Python name, the entry point, the parameters, the docstring, the return
// annotation and, where needed, further text for the stub. The parameter tables are the ones
// returns_api.cpp reads arguments by, so a new parameter belongs in the table and in the method's
// reading step. list and count take no arguments and have another C signature; giving them one
// means changing their declaration and definition as well as the {} here. The state rules quoted
// in the texts are applied by the returns service, so the wording must follow it.
const MethodRow kReturnsMethods[] = {
    {"create", KPY_METHOD(returns_create), kReturnsCreateParams,
     "Create a new return request.\n\n"
     "Args:\n"
     "    order_id: Order UUID\n"
     "    reason: Return reason (defective, not_as_described, wrong_item, etc.)\n"
     "    items: List of CreateReturnItemInput\n"
     "    reason_details: Additional details (optional)\n\n"
     "Returns:\n"
     "    Return: The created return",
     "-> Return",
     "The order must be shipped, partly shipped or delivered, and each line's refund amount is\n"
     "its unit price times the quantity; an unknown reason text is stored as \"other\" without\n"
     "an error.\n"
     "\n"
     "Args:\n"
     "    +reason_details: Default None: no details; a text is stored with the return as given (the Return\n"
     "        record does not show it)\n"
     "    idempotency_key: Key that makes a retry safe: a later create with the same key\n"
     "        returns the return already made, unchanged and unchecked (default None)"},
    {"get", KPY_METHOD(returns_get), kReturnsGetParams,
     "Get a return by ID.\n\n"
     "Args:\n"
     "    id: Return UUID\n\n"
     "Returns:\n"
     "    Return or None if not found",
     "-> Return | None"},
    {"approve", KPY_METHOD(returns_approve), kReturnsApproveParams,
     "Approve a return request.\n\n"
     "Args:\n"
     "    id: Return UUID\n\n"
     "Returns:\n"
     "    Return: The approved return",
     "-> Return",
     "Only a return still \"requested\" can be approved."},
    {"reject", KPY_METHOD(returns_reject), kReturnsRejectParams,
     "Reject a return request.\n\n"
     "Args:\n"
     "    id: Return UUID\n"
     "    reason: Rejection reason\n\n"
     "Returns:\n"
     "    Return: The rejected return",
     "-> Return",
     "Only a return still \"requested\" can be rejected."},
    {"list", KPY_METHOD(returns_list), {},
     "List all returns.\n\n"
     "Returns:\n"
     "    List[Return]: All returns",
     "-> list[Return]"},
    {"count", KPY_METHOD(returns_count), {},
     "Count returns.\n\n"
     "Returns:\n"
     "    int: Number of returns",
     "-> int"},
};

// No row has a setter, so a Return is a snapshot. approve and reject build a new object from the
// updated record, and one the caller already holds keeps its old status and version. The returned
// lines and reason_details have no row and cannot be read from Python.
const AttrRow kReturnFields[] = {
    uuid_field<ReturnPy, &ReturnPy::id>("id"),
    uuid_field<ReturnPy, &ReturnPy::order_id>("order_id"),
    {"status", get_return_status, nullptr, nullptr, nullptr, "str @ReturnStatus"},
    {"reason", get_return_reason, nullptr, nullptr, nullptr, "str @ReturnReason"},
    read_only<ReturnPy, &ReturnPy::idempotency_key>("idempotency_key"),
    read_only<ReturnPy, &ReturnPy::version>("version"),
    instant_field<ReturnPy, &ReturnPy::created_at>("created_at"),
};

// Writable, unlike the record fields, and read when Returns.create is called. An item built with
// quantity 1 and then set to 2 is therefore requested with 2.
const AttrRow kCreateReturnItemInputFields[] = {
    read_write<CreateReturnItemInputPy, &CreateReturnItemInputPy::order_item_id>("order_item_id"),
    read_write<CreateReturnItemInputPy, &CreateReturnItemInputPy::quantity>("quantity"),
};

// The texts describe a claim's path: create_claim leaves it "submitted", approve_claim or
// deny_claim decides it, and complete_claim needs it "approved" or "in_progress". A claim that was
// only just filed thus cannot be completed directly. Cover is counted in months of 30 days, so
// duration_months=12 gives 360 days and ends some days short of a calendar year.
const MethodRow kWarrantiesMethods[] = {
    {"create", KPY_METHOD(warranties_create), kWarrantiesCreateParams,
     "Register a new warranty.",
     "-> Warranty",
     "Args:\n"
     "    customer_id: UUID of the customer covered\n"
     "    product_id: UUID of the product covered (default None)\n"
     "    order_id: UUID of the order it came with (default None)\n"
     "    duration_months: Length of cover in months of 30 days each, from now (default None:\n"
     "        no end; not checked)\n"
     "\n"
     "Returns:\n"
     "    The new \"active\" standard warranty, starting now."},
    {"get", KPY_METHOD(warranties_get), kWarrantiesGetParams, "Get a warranty by ID.",
     "-> Warranty | None",
     "Args:\n"
     "    id: UUID of the warranty\n"
     "\n"
     "Returns:\n"
     "    The warranty, or None when no warranty has that id."},
    {"list", KPY_METHOD(warranties_list), {}, "List all warranties.",
     "-> list[Warranty]"},
    {"create_claim", KPY_METHOD(warranties_create_claim), kWarrantiesCreateClaimParams,
     "File a warranty claim.",
     "-> WarrantyClaim",
     "Args:\n"
     "    warranty_id: UUID of an \"active\" warranty within its dates and below its claim limit\n"
     "    issue_description: What is wrong, free text\n"
     "    contact_email: E-mail address for the claim, not checked (default None)\n"
     "\n"
     "Returns:\n"
     "    The new claim, \"submitted\"."},
    {"approve_claim", KPY_METHOD(warranties_approve_claim), kWarrantiesApproveClaimParams,
     "Approve a warranty claim.",
     "-> WarrantyClaim",
     "Args:\n"
     "    id: UUID of a claim that is \"submitted\", \"under_review\" or \"info_requested\""},
    {"deny_claim", KPY_METHOD(warranties_deny_claim), kWarrantiesDenyClaimParams, "Deny a warranty claim.",
     "-> WarrantyClaim",
     "Args:\n"
     "    id: UUID of a claim that is \"submitted\", \"under_review\" or \"info_requested\"\n"
     "    reason: Why the claim is denied; it must not be empty or blank"},
    {"complete_claim", KPY_METHOD(warranties_complete_claim), kWarrantiesCompleteClaimParams,
     "Complete a warranty claim with resolution.",
     "-> WarrantyClaim",
     "Only an \"approved\" or \"in_progress\" claim can be completed.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the claim\n"
     "    resolution: How it was resolved, in any case"},
    {"count", KPY_METHOD(warranties_count), {}, "Count warranties.",
     "-> int"},
};

// Rows written out in braces use a getter of their own and state the stub type themselves; the
// others go through the helpers above. end_date is declared "str" and not "str | None" because its
// getter gives an empty text when there is no end. The duration passed to create is not kept as an
// attribute; only the two dates show it.
const AttrRow kWarrantyFields[] = {
    uuid_field<WarrantyPy, &WarrantyPy::id>("id"),
    read_only<WarrantyPy, &WarrantyPy::warranty_number>("warranty_number"),
    uuid_field<WarrantyPy, &WarrantyPy::customer_id>("customer_id"),
    optional_uuid_field<WarrantyPy, &WarrantyPy::product_id>("product_id"),
    optional_uuid_field<WarrantyPy, &WarrantyPy::order_id>("order_id"),
    {"status", get_warranty_status, nullptr, nullptr, nullptr, "str @WarrantyStatus"},
    {"warranty_type", get_warranty_type, nullptr, nullptr, nullptr, "str @WarrantyType"},
    instant_field<WarrantyPy, &WarrantyPy::start_date>("start_date"),
    {"end_date", get_end_date, nullptr, nullptr, nullptr, "str"},
    instant_field<WarrantyPy, &WarrantyPy::created_at>("created_at"),
};

// Status and resolution are separate attributes, so a caller must read status to learn whether a
// claim is finished. The contact_email given to create_claim has no row, so it cannot be read back
// from the claim.
const AttrRow kWarrantyClaimFields[] = {
    uuid_field<WarrantyClaimPy, &WarrantyClaimPy::id>("id"),
    read_only<WarrantyClaimPy, &WarrantyClaimPy::claim_number>("claim_number"),
    uuid_field<WarrantyClaimPy, &WarrantyClaimPy::warranty_id>("warranty_id"),
    {"status", get_claim_status, nullptr, nullptr, nullptr, "str @ClaimStatus"},
    read_only<WarrantyClaimPy, &WarrantyClaimPy::issue_description>("issue_description"),
    {"resolution", get_claim_resolution, nullptr, nullptr, nullptr, "str @ClaimResolution"},
    instant_field<WarrantyClaimPy, &WarrantyClaimPy::created_at>("created_at"),
};

}  // namespace

namespace cls {

// These objects are defined outside the unnamed namespace because classes.hpp declares them extern
// and the registration table takes their addresses. That table is generated from classes.def, so a
// new class needs an entry there as well as a definition here. basicsize and dealloc must speak of
// the same C++ type, here ApiObject, as one sets the memory allocated and the other how it is torn
// down.
ClassDecl Returns{
    .name = "Returns",
    .doc = "Return processing operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kReturnsMethods,
    .enums = kReturnsEnums,
};

// The record type in basicsize and dealloc must be the one that return_repr and the rows of
// kReturnFields read the object as. No constructor is named: Return objects are built by the
// methods of Returns.
ClassDecl Return{
    .name = "Return",
    .doc = "Return request data.",
    .basicsize = sizeof(RecordObject<ReturnPy>),
    .dealloc = dealloc_record<ReturnPy>,
    .repr = return_repr,
    .fields = kReturnFields,
};

// The one class of this area with a constructor. init_params is the table the constructor itself
// reads its arguments by, so the stub and the accepted arguments stay in step. As an example of
// the quantity rule in the text: with 5 units shipped on a line and 2 already in open returns, at
// most 3 more can be returned. The designated initialisers must keep the order in which ClassDecl
// declares its members, or the code does not compile.
ClassDecl CreateReturnItemInput{
    .name = "CreateReturnItemInput",
    .doc = "Input for creating a return item.",
    .basicsize = sizeof(RecordObject<CreateReturnItemInputPy>),
    .dealloc = dealloc_record<CreateReturnItemInputPy>,
    .constructor = construct_create_return_item_input,
    .fields = kCreateReturnItemInputFields,
    .init_params = kConstructCreateReturnItemInputParams,
    .init_stub_doc =
        "Nothing is checked here; Returns.create replaces an order_item_id that is not a UUID by\n"
        "a random one, so the return then fails as naming no order line.\n"
        "\n"
        "Args:\n"
        "    order_item_id: UUID of a line of the order being returned\n"
        "    quantity: Units returned, at least 1 and at most the line's shipped quantity less\n"
        "        what open returns already take",
};

// Has the same object layout as Returns and differs only in its tables.
ClassDecl Warranties{
    .name = "Warranties",
    .doc = "Warranty management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWarrantiesMethods,
    .enums = kWarrantiesEnums,
};

// Carries no constructor, as new warranties come from Warranties.create.
ClassDecl Warranty{
    .name = "Warranty",
    .doc = "Warranty data returned from operations.",
    .basicsize = sizeof(RecordObject<WarrantyPy>),
    .dealloc = dealloc_record<WarrantyPy>,
    .repr = warranty_repr,
    .fields = kWarrantyFields,
};

// Handed out by the claim methods of Warranties, which has no method to fetch or list claims. A
// caller therefore has to keep the claim's id from create_claim to approve, deny or complete it
// later.
ClassDecl WarrantyClaim{
    .name = "WarrantyClaim",
    .doc = "Warranty claim data.",
    .basicsize = sizeof(RecordObject<WarrantyClaimPy>),
    .dealloc = dealloc_record<WarrantyClaimPy>,
    .repr = warranty_claim_repr,
    .fields = kWarrantyClaimFields,
};

}  // namespace cls
}  // namespace kestrune::py
