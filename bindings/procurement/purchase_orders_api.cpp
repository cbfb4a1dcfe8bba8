// Python classes of suppliers and purchase orders: PurchaseOrders and the
// read-only Supplier and PurchaseOrder snapshots. Each method converts its
// arguments, makes one purchase-order storage call and keeps only the fields
// Python reads; none publishes an event.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/procurement/purchase_order_model.hpp"
#include "engine/domains/procurement/purchase_order_repository.hpp"

namespace kestrune::py {
namespace {

using procurement::PurchaseOrder;
using procurement::Supplier;

// What Python reads of a supplier.
struct SupplierPy {
  // Ids and times keep their engine types here and become text when Python reads the attribute,
  // through the getters named in kSupplierFields.
  Uuid id;
  std::string name;
  std::string supplier_code;
  // Optional, so a supplier without an address reads as None, which differs from one stored with
  // an empty text.
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool is_active = true;
  Instant created_at;
};

// What Python reads of a purchase order (its lines stay behind).
struct PurchaseOrderPy {
  Uuid id;
  std::string po_number;
  Uuid supplier_id;
  // Draft is merely the value of a record not yet filled; order_to_py sets every member, this one
  // included.
  procurement::PurchaseOrderStatus status = procurement::PurchaseOrderStatus::Draft;
  // Kept as an exact decimal; it becomes a double only when total_amount or the repr reads it.
  Decimal total;
  Instant created_at;
  Instant updated_at;
};

// Takes the supplier as an rvalue because its strings are moved out, not copied. The braces fill
// SupplierPy by position, so the order here must follow the order of its members: email and phone
// have the same type, and swapping them would still compile.
SupplierPy supplier_to_py(Supplier&& s) {
  return SupplierPy{s.id, std::move(s.name), std::move(s.supplier_code), std::move(s.email), std::move(s.phone),
                    s.is_active, s.created_at};
}

// Moves the one string and copies the other values. The members are filled by position here too,
// and the two instants at the end share a type, so a mix-up between created_at and updated_at
// would pass the compiler unnoticed.
PurchaseOrderPy order_to_py(PurchaseOrder&& o) {
  return PurchaseOrderPy{o.id, std::move(o.po_number), o.supplier_id, o.status, o.total, o.created_at, o.updated_at};
}


// The list filter's type refers to the first row and the status attribute's type to the second.
// Joining the two would promise readers spellings that only the filter takes.
const EnumDecl kPurchaseOrdersEnums[] = {
    {"PurchaseOrderStatus", procurement::purchase_order_status_spellings,
     "the text is lower-cased first; any other text is refused"},
    // What an order reads back: one text a status, where the filter takes
    // other spellings too.
    {"PurchaseOrderRecordStatus",
     enum_texts<procurement::PurchaseOrderStatus, procurement::purchase_order_status_text>,
     "the texts a record reads back"},
};

// Each table has two users: the Method constant that follows it, in which the parsing finds its
// arguments by name, and the row in kPurchaseOrdersMethods that publishes the signature. A change
// to a name must reach the lookup in the method body as well.
constexpr Param kPoCreateSupplierParams[] = {
    {"name", "str"},
    {"email", "str | None", "None"},
    {"phone", "str | None", "None"},
};
// It is constexpr because run_method<kCreateSupplier> takes it as a template argument. The last
// text is the opening of the failure message and ends in a colon and a space, ready for the cause
// to follow.
constexpr Method kCreateSupplier{"PurchaseOrders.create_supplier()", kPoCreateSupplierParams,
                                 "Failed to create supplier: "};
constexpr Param kPoGetSupplierParams[] = {{"id", "str"}};
constexpr Method kGetSupplier{"PurchaseOrders.get_supplier()", kPoGetSupplierParams,
                              "Failed to get supplier: "};
constexpr Method kListSuppliers{"PurchaseOrders.list_suppliers()", {}, "Failed to list suppliers: "};
constexpr Param kPoCreateParams[] = {{"supplier_id", "str"}};
constexpr Method kCreate{"PurchaseOrders.create()", kPoCreateParams, "Failed to create PO: "};
constexpr Param kPoGetParams[] = {{"id", "str"}};
constexpr Method kGet{"PurchaseOrders.get()", kPoGetParams, "Failed to get PO: "};
// All eight parameters default to None, so list() without arguments is a valid call. The amounts
// are texts and not floats: "0.10" arrives as exactly those digits, where a float would already
// hold the nearest binary value and could miss an order lying right on the bound.
constexpr Param kPoListParams[] = {
    {"supplier_id", "str | None", "None"},
    {"status", "str | None @PurchaseOrderStatus", "None"},
    {"from_date", "str | None", "None"},
    {"to_date", "str | None", "None"},
    {"min_total", "str | None", "None"},
    {"max_total", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
constexpr Method kList{"PurchaseOrders.list()", kPoListParams, "Failed to list POs: "};
constexpr Param kPoSubmitParams[] = {{"id", "str"}};
constexpr Method kSubmit{"PurchaseOrders.submit()", kPoSubmitParams, "Failed to submit PO: "};
// The only status operation with a second argument, which is why po_approve does not go through
// move_order.
constexpr Param kPoApproveParams[] = {{"id", "str"}, {"approved_by", "str"}};
constexpr Method kApprove{"PurchaseOrders.approve()", kPoApproveParams, "Failed to approve PO: "};
constexpr Param kPoSendParams[] = {{"id", "str"}};
constexpr Method kSend{"PurchaseOrders.send()", kPoSendParams, "Failed to send PO: "};
constexpr Param kPoCancelParams[] = {{"id", "str"}};
constexpr Method kCancel{"PurchaseOrders.cancel()", kPoCancelParams, "Failed to cancel PO: "};
constexpr Method kCount{"PurchaseOrders.count()", {}, "Failed to count POs: "};

// Empties the engine value it is given, since the conversion moves its strings out. It takes a
// plain reference, so nothing at the call shows this: use it as the last step on a local that is
// not read again.
PyObject* supplier_object(Supplier& s) { return create_py_object(cls::Supplier, supplier_to_py(std::move(s))); }
// Consumes its argument as supplier_object does; the order number is gone from o afterwards.
PyObject* order_object(PurchaseOrder& o) { return create_py_object(cls::PurchaseOrder, order_to_py(std::move(o))); }

// A status operation: the id, one storage call, the order as it then stands.
template <typename Op>
PyObject* move_order(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, Op op) {
  // The storage step fills this and the answer step consumes it. Submit, send and cancel share
  // this path and differ only in their Method and in op, which receives the repository by
  // reference and an id that has already been parsed.
  PurchaseOrder moved;
  return run_id_method(
      method, self, args, nargs, kwnames, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(op(*c.database().purchase_orders(), id), moved); },
      [&] { return order_object(moved); });
}

// ---- Methods ----

KPY_API_METHOD(po_create_supplier) {
  // Filled straight from the arguments and then moved into the storage call, so the storage step
  // can run only once.
  procurement::CreateSupplier input;
  Supplier created;
  return run_method<kCreateSupplier>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && stops at the first argument that fails, so a bad name is reported even when the
        // e-mail is bad too, and the later slots are not read.
        return text_arg(s, kCreateSupplier["name"], input.name) &&
               optional_text_arg(s, kCreateSupplier["email"], input.email) &&
               optional_text_arg(s, kCreateSupplier["phone"], input.phone);
      },
      [&](Call& c) { return c.take(c.database().purchase_orders()->create_supplier(std::move(input)), created); },
      [&] { return supplier_object(created); });
}

KPY_API_METHOD(po_get_supplier) {
  // A missing supplier is an answer and not an error: this stays empty and Python gets None,
  // whereas a malformed id already fails in plain_uuid_text.
  std::optional<Supplier> found;
  return run_id_method(
      kGetSupplier, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().purchase_orders()->get_supplier(id), found); },
      [&] { return optional_record(cls::Supplier, found, [](Supplier&& s) { return supplier_to_py(std::move(s)); }); });
}

KPY_API_NOARGS(po_list_suppliers) {
  std::vector<Supplier> rows;
  return run_method(
      kListSuppliers, self,
      [&](Call& c) {
        // The method has no arguments, so the filter is passed with its default values, and any
        // limit they carry decides how many suppliers come back.
        return c.take(c.database().purchase_orders()->list_suppliers(procurement::SupplierFilter{}), rows);
      },
      [&] { return record_list(cls::Supplier, rows, [](Supplier&& s) { return supplier_to_py(std::move(s)); }); });
}

KPY_API_METHOD(po_create) {
  // Only a view of the argument's text, so the storage step parses it within the same call.
  std::string_view supplier_text;
  PurchaseOrder created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kCreate["supplier_id"], supplier_text); },
      [&](Call& c) {
        // Built inside the step because its one field from Python needs parsing first; the rest
        // keeps the defaults of CreatePurchaseOrder.
        procurement::CreatePurchaseOrder input;
        // A malformed id ends with this fixed text and create is not called. Whether the supplier
        // exists is not looked at here; that is left to the storage call.
        return uuid_arg_or(supplier_text, "Invalid supplier UUID", input.supplier_id) &&
               c.take(c.database().purchase_orders()->create(std::move(input)), created);
      },
      [&] { return order_object(created); });
}

KPY_API_METHOD(po_get) {
  // Empty when no order has the id, which optional_record turns into None.
  std::optional<PurchaseOrder> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().purchase_orders()->get(id), found); },
      [&] {
        // The order is handed over as an rvalue, so its number is moved into the Python record and
        // found is not usable afterwards.
        return optional_record(cls::PurchaseOrder, found, [](PurchaseOrder&& o) { return order_to_py(std::move(o)); });
      });
}

KPY_API_METHOD(po_list) {
  // These six texts wait for the second step, where each is parsed into its own type. The limit
  // and offset skip that stage: they are read as unsigned 32-bit numbers directly into the filter.
  std::optional<std::string> supplier_text, status_text, from_text, to_text, min_text, max_text;
  procurement::PurchaseOrderFilter filter;
  std::vector<PurchaseOrder> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["supplier_id"], supplier_text) &&
               optional_text_arg(s, kList["status"], status_text) &&
               optional_text_arg(s, kList["from_date"], from_text) &&
               optional_text_arg(s, kList["to_date"], to_text) && optional_text_arg(s, kList["min_total"], min_text) &&
               optional_text_arg(s, kList["max_total"], max_text) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // Takes the optional itself, so None passes without an error and no supplier condition is
        // applied; only a text that is present but malformed ends the call.
        if (!parse_uuid_arg_for(supplier_text, "supplier_id", filter.supplier_id)) return false;
        // This parser returns a result object, so ok() has to be tested before value() is taken.
        // Given "DRAFT", the text is lower-cased and the filter gets Draft; given "xyz", the call
        // ends with "Invalid purchase order status: xyz", which repeats the text as the caller
        // wrote it.
        if (status_text) {
          auto status = procurement::parse_purchase_order_status(*status_text);
          if (!status.ok()) return fail_value("Invalid purchase order status: " + *status_text);
          filter.status = status.value();
        }
        // The bounds are parsed in this order, so a call with a bad from_date and a bad min_total
        // reports from_date. Lower and upper bounds are not compared with each other: a from_date
        // later than to_date goes to storage as given and matches no order. The filter is moved in
        // last, once all its parts are set.
        return parse_timestamp_arg_for(from_text, "from_date", filter.from_date) &&
               parse_timestamp_arg_for(to_text, "to_date", filter.to_date) &&
               parse_optional_decimal_arg_for(min_text, "min_total", filter.min_total) &&
               parse_optional_decimal_arg_for(max_text, "max_total", filter.max_total) &&
               c.take(c.database().purchase_orders()->list(std::move(filter)), rows);
      },
      [&] {
        // Each row is consumed as it is converted, which saves a copy of every order number; rows
        // is not read after this.
        return record_list(cls::PurchaseOrder, rows, [](PurchaseOrder&& o) { return order_to_py(std::move(o)); });
      });
}

KPY_API_METHOD(po_submit) {
  // KPY_ROAD_ARGS stands for the self, args, nargs and kwnames that move_order expects. The lambda
  // gives only the repository call. The order's present status is not tested in this layer, so a
  // refused move comes back through c.take as a failure under the prefix of kSubmit.
  return move_order(kSubmit, KPY_ROAD_ARGS,
                    [](procurement::PurchaseOrderRepository& r, const Uuid& id) { return r.submit(id); });
}

KPY_API_METHOD(po_approve) {
  // Written with run_method because run_id_method reads a single argument and this call has two.
  std::string_view id_text;
  std::string approved_by;
  PurchaseOrder approved;
  return run_method<kApprove>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kApprove["id"], id_text) &&
                            text_arg(s, kApprove["approved_by"], approved_by); },
      [&](Call& c) {
        Uuid id;
        // The id is parsed before approve may run, as it holds no useful value until then. The
        // approver's text goes on as it was read, with no further check in this step.
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().purchase_orders()->approve(id, approved_by), approved);
      },
      [&] { return order_object(approved); });
}

KPY_API_METHOD(po_send) {
  // Uses its own Method, so a failure names send and not another status call, though the path
  // through move_order is the same.
  return move_order(kSend, KPY_ROAD_ARGS,
                    [](procurement::PurchaseOrderRepository& r, const Uuid& id) { return r.send(id); });
}

KPY_API_METHOD(po_cancel) {
  // Answers the order as it stands after the call, so a caller sees the new status without a
  // second get.
  return move_order(kCancel, KPY_ROAD_ARGS,
                    [](procurement::PurchaseOrderRepository& r, const Uuid& id) { return r.cancel(id); });
}

// The whole 64-bit count: narrowing it would wrap a shop past four billion
// orders back to small numbers.
KPY_API_NOARGS(po_count) {
  // With 4294967301 orders this holds the full number, where 32 bits would leave 5.
  // PyLong_FromLongLong takes a long long, which has at least 64 bits, so nothing is lost on the
  // way to Python either. The count uses a default filter, since the method offers no conditions.
  std::int64_t count = 0;
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().purchase_orders()->count(procurement::PurchaseOrderFilter{}), count); },
      [&] { return PyLong_FromLongLong(count); });
}

// ---- Records ----

PyObject* get_order_status(PyObject* self, void*) {
  // The record keeps the status as an enum, so the getter needs a function that renders it. That
  // is the same function the PurchaseOrderRecordStatus row is built from, so the published texts
  // and the attribute agree.
  return read_converted<PurchaseOrderPy, &PurchaseOrderPy::status>(
      self, [](procurement::PurchaseOrderStatus s) { return text_to_py(procurement::purchase_order_status_text(s)); });
}

PyObject* supplier_repr(PyObject* self) {
  // Joining the text allocates and may throw, and a C++ exception must not pass into the
  // interpreter's C code. The guard pair therefore encloses the whole body, and its end names
  // nullptr, which is how a repr reports an error.
  KPY_GUARD_BEGIN
  auto* o = as_record<SupplierPy>(self);
  // Taken before the record is touched and held until the function returns, so it covers both
  // reads below. A refused borrow ends the call with an error and leaves the record unread.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // A supplier called North with the code S1 gives Supplier(name='North', code='S1'). The values
  // are put between the quotes as stored.
  return text_to_py("Supplier(name='" + o->record.name + "', code='" + o->record.supplier_code + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* order_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<PurchaseOrderPy>(self);
  // The same rule as in supplier_repr: no read of the record before the borrow is granted.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  // A reference into the Python object and not a copy, so it may be used only while the borrow
  // above is held.
  const PurchaseOrderPy& p = o->record;
  // The total passes through a double, as it does for total_amount, so both show the same value; a
  // decimal with more digits than a double can hold is rounded here, while the record keeps it
  // exact.
  return text_to_py("PurchaseOrder(number='" + p.po_number + "', status='" +
                    std::string(procurement::purchase_order_status_text(p.status)) +
                    "', total=" + format_f64_plain(p.total.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

// Rows with empty braces belong to functions defined with KPY_API_NOARGS, the others to
// KPY_API_METHOD. A method that gains its first parameter must therefore change its definition as
// well as its row. The texts for limits and defaults restate what the storage side does, so a
// change there has to be carried over by hand.
const MethodRow kPurchaseOrdersMethods[] = {
    {"create_supplier", KPY_METHOD(po_create_supplier), kPoCreateSupplierParams,
     "Create a new supplier.",
     "-> Supplier",
     "The supplier gets a generated code, currency \"USD\" and payment terms \"due_on_receipt\".\n\n"
     "Args:\n"
     "    name: Supplier name, stored as given\n"
     "    email: Contact e-mail, stored as given without a check; None: none\n"
     "    phone: Contact phone, stored as given; None: none"},
    {"get_supplier", KPY_METHOD(po_get_supplier), kPoGetSupplierParams, "Get a supplier by ID.",
     "-> Supplier | None",
     "Args:\n"
     "    id: UUID text of the supplier\n\n"
     "Returns:\n"
     "    The supplier, or None when none has that id."},
    {"list_suppliers", KPY_METHOD(po_list_suppliers), {},
     "List all suppliers.",
     "-> list[Supplier]",
     "At most 100 suppliers; no argument pages past them (docs/lists.md)."},
    {"create", KPY_METHOD(po_create), kPoCreateParams, "Create a new purchase order.",
     "-> PurchaseOrder",
     "The order starts as a \"draft\" with no lines and a total of 0, in the supplier's currency and payment\n"
     "terms; this API has no method that adds lines. A host that fills the order in with its own SQL writes\n"
     "its lines into purchase_order_items (id, purchase_order_id, sku, name, quantity_ordered, unit_cost,\n"
     "line_total, created_at, updated_at; quantity_received, tax_amount and discount_amount default to 0)\n"
     "and its amounts into the purchase_orders row, all amounts decimal texts, as the engine's own line\n"
     "operations keep them: subtotal (the sum of the lines' line_total, each line's being its\n"
     "quantity_ordered * unit_cost - discount_amount + tax_amount) and total (subtotal + tax_amount +\n"
     "shipping_cost - discount_amount, of the order's own amounts, 0 unless written). The record's\n"
     "total_amount reads total, and list's min_total and max_total filter on it; an order whose total\n"
     "is not written stays at 0.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of an existing supplier"},
    {"get", KPY_METHOD(po_get), kPoGetParams, "Get a purchase order by ID.",
     "-> PurchaseOrder | None",
     "Args:\n"
     "    id: UUID text of the purchase order\n\n"
     "Returns:\n"
     "    The purchase order, or None when none has that id."},
    {"list", KPY_METHOD(po_list), kPoListParams,
     "List purchase orders with optional filtering and pagination.",
     "-> list[PurchaseOrder]",
     "Args:\n"
     "    supplier_id: Only orders of this supplier (UUID text); None: any\n"
     "    status: Only orders in this PurchaseOrderStatus; None: any\n"
     "    from_date: Only orders dated at or after this instant (RFC 3339 text with time and offset);\n"
     "        None: no lower bound\n"
     "    to_date: Only orders dated at or before this instant (RFC 3339 text with time and offset); None:\n"
     "        no upper bound\n"
     "    min_total: Only orders whose total is at least this, exact decimal text; None: no lower bound\n"
     "    max_total: Only orders whose total is at most this, exact decimal text; None: no upper bound\n"
     "    limit: Most rows returned, newest order date first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"submit", KPY_METHOD(po_submit), kPoSubmitParams, "Submit PO for approval.",
     "-> PurchaseOrder",
     "Moves a draft (or an order on hold) to \"pending_approval\".\n\n"
     "Args:\n"
     "    id: UUID text of the purchase order"},
    {"approve", KPY_METHOD(po_approve), kPoApproveParams, "Approve a purchase order.",
     "-> PurchaseOrder",
     "Moves a pending (or held) order to \"approved\".\n\n"
     "Args:\n"
     "    id: UUID text of the purchase order\n"
     "    approved_by: Name recorded as the approver, any text (not checked against any user list)"},
    {"send", KPY_METHOD(po_send), kPoSendParams, "Send PO to supplier.",
     "-> PurchaseOrder",
     "Moves an approved (or held) order to \"sent\"; nothing is e-mailed.\n\n"
     "Args:\n"
     "    id: UUID text of the purchase order"},
    {"cancel", KPY_METHOD(po_cancel), kPoCancelParams, "Cancel a purchase order.",
     "-> PurchaseOrder",
     "Any order not yet received or completed can be cancelled.\n\n"
     "Args:\n"
     "    id: UUID text of the purchase order"},
    {"count", KPY_METHOD(po_count), {}, "Count purchase orders.",
     "-> int"},
};

// The getter follows the stored type: Uuid and Instant members need one that renders text, while
// strings, optionals and the flag are read by get_field as they are.
const AttrRow kSupplierFields[] = {
    {"id", get_uuid_text<SupplierPy, &SupplierPy::id>, nullptr, nullptr},
    {"name", get_field<SupplierPy, &SupplierPy::name>, nullptr, nullptr},
    {"supplier_code", get_field<SupplierPy, &SupplierPy::supplier_code>, nullptr, nullptr},
    {"email", get_field<SupplierPy, &SupplierPy::email>, nullptr, nullptr},
    {"phone", get_field<SupplierPy, &SupplierPy::phone>, nullptr, nullptr},
    {"is_active", get_field<SupplierPy, &SupplierPy::is_active>, nullptr, nullptr},
    {"created_at", get_instant_text<SupplierPy, &SupplierPy::created_at>, nullptr, nullptr},
};

// Here the Python name and the member differ: total_amount reads total. It gives a float, so an
// exact 19.99 becomes the nearest double, and a host that adds up many orders should expect
// rounding in the last digits.
const AttrRow kPurchaseOrderFields[] = {
    {"id", get_uuid_text<PurchaseOrderPy, &PurchaseOrderPy::id>, nullptr, nullptr},
    {"po_number", get_field<PurchaseOrderPy, &PurchaseOrderPy::po_number>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<PurchaseOrderPy, &PurchaseOrderPy::supplier_id>, nullptr, nullptr},
    {"status", get_order_status, nullptr, nullptr, nullptr, "str @PurchaseOrderRecordStatus"},
    {"total_amount", get_decimal_f64<PurchaseOrderPy, &PurchaseOrderPy::total>, nullptr, nullptr},
    {"created_at", get_instant_text<PurchaseOrderPy, &PurchaseOrderPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<PurchaseOrderPy, &PurchaseOrderPy::updated_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Instances are ApiObject and carry no record. Unlike the print stations, none of these methods
// requires a capability before its storage call, and the class has no is_supported row.
ClassDecl PurchaseOrders{
    .name = "PurchaseOrders",
    .doc = "Purchase order management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPurchaseOrdersMethods,
    .enums = kPurchaseOrdersEnums,
};

// Inside this namespace Supplier is the class declaration, not the engine type of the same name,
// which is why the methods write cls::Supplier when they build an object. The repr, the getters
// and the dealloc all treat the object as holding a SupplierPy, so they have to change together.
ClassDecl Supplier{
    .name = "Supplier",
    .doc = "Supplier data.",
    .basicsize = sizeof(RecordObject<SupplierPy>),
    .dealloc = dealloc_record<SupplierPy>,
    .repr = supplier_repr,
    .fields = kSupplierFields,
};

// Works like Supplier, with PurchaseOrderPy as the record behind the size, dealloc, repr and
// fields. A new attribute needs a member there, a value in order_to_py and a row in
// kPurchaseOrderFields; the size adjusts itself.
ClassDecl PurchaseOrder{
    .name = "PurchaseOrder",
    .doc = "Purchase order data.",
    .basicsize = sizeof(RecordObject<PurchaseOrderPy>),
    .dealloc = dealloc_record<PurchaseOrderPy>,
    .repr = order_repr,
    .fields = kPurchaseOrderFields,
};

}  // namespace cls
}  // namespace kestrune::py
