// Python classes of the orders area: one declaration per class, from which the
// binding runtime builds its type object. Methods and attributes are added to a
// class by adding rows to its tables.

#include "bindings/commerce/api_object.hpp"
#include "bindings/orders/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"

namespace kestrune::py {
namespace {


// Builds a row for a member that needs no special rendering. The member pointer is a template
// argument, so each field gets its own getter function and the row needs no extra data. The null
// in the setter's place is what makes the attribute read-only.
template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr) {
  return AttrRow{name, get_field<R, Member>, nullptr, doc};
}

// As read_only, but with a setter, and used for the input class, whose values belong to the caller
// until a method reads them. It has no place for a docstring, so rows that want one are written
// out in full.
template <typename R, auto Member>
constexpr AttrRow read_write(const char* name) {
  // The name is passed a second time as the row's extra data, which the accessors receive as an
  // untyped pointer. That pointer type is not const, hence the cast; the name is a string literal,
  // so nothing may write through it.
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, nullptr, const_cast<char*>(name)};
}

// The status is stored as an enum and turned into text on each read. order_status_text is also the
// function the OrderRecordStatus row in kOrdersEnums is built from, so the listed texts follow
// what this getter returns.
PyObject* get_order_status(PyObject* self, void*) {
  return read_converted<OrderPy, &OrderPy::status>(
      self, [](orders::OrderStatus s) { return text_to_py(orders::order_status_text(s)); });
}
// Payment state is a separate field with its own text table; it is read as stored and not derived
// from the order's status.
PyObject* get_payment_status(PyObject* self, void*) {
  return read_converted<OrderPy, &OrderPy::payment_status>(
      self, [](orders::PaymentStatus s) { return text_to_py(orders::payment_status_text(s)); });
}
// Like the payment status, this is read from its own field, so an order's status and its
// fulfilment are two independent reads.
PyObject* get_fulfillment_status(PyObject* self, void*) {
  return read_converted<OrderPy, &OrderPy::fulfillment_status>(
      self, [](orders::FulfillmentStatus s) { return text_to_py(orders::fulfillment_status_text(s)); });
}
// The code is kept in its own type and not as a string, so the generic field getter is not used
// and the text is taken from its view.
PyObject* get_currency(PyObject* self, void*) {
  return read_converted<OrderPy, &OrderPy::currency>(self, [](const CurrencyCode& c) { return text_to_py(c.view()); });
}
// Counts the stored lines directly. Reading len(order.items) gives the same number but first
// builds a Python object for the lines, which this avoids.
PyObject* get_item_count(PyObject* self, void*) {
  return read_converted<OrderPy, &OrderPy::items>(
      self, [](const std::vector<orders::OrderItem>& items) { return PyLong_FromSize_t(items.size()); });
}

// Metadata is returned as JSON text and not as a Python dict, so the caller decodes it. The text
// is written anew on each read from the parsed value, so it need not match the spacing of the text
// that was ingested.
PyObject* get_metadata(PyObject* self, void*) {
  return read_converted<PurgatoryOrderPy, &PurgatoryOrderPy::metadata>(
      self, [](const json::Value& v) { return text_to_py(serialize_json_text_value(v)); });
}
// The answer is computed by a method of the record and not stored in a member, so read_converted,
// which takes a member pointer, does not fit. The getter therefore takes the read borrow itself.
PyObject* get_ready_to_post(PyObject* self, void*) {
  auto* o = as_record<PurgatoryOrderPy>(self);
  // The borrow must be checked before the record is touched and must stay in scope until the
  // answer has been computed. When it is not granted, the getter returns with the error set by
  // fail_read_borrow.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return PyBool_FromLong(o->record.is_ready_to_post() ? 1 : 0);
}
// Returns the count as text, so three open lines read as "3" and a caller has to convert before
// comparing numbers. The row in kPurgatoryOrderFields declares the type as str; changing one
// without the other would make the declared type wrong.
PyObject* get_unresolved_count(PyObject* self, void*) {
  auto* o = as_record<PurgatoryOrderPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return text_to_py(std::to_string(o->record.unresolved_count()));
}
// Asks the line's own rule for the answer, so the getter holds no copy of the conditions. It
// borrows the line object alone, not the order the line came from.
PyObject* get_is_resolved(PyObject* self, void*) {
  auto* o = as_record<PurgatoryLineItemPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  return PyBool_FromLong(o->record.is_resolved() ? 1 : 0);
}

// What an order reads back, each listed from the table its getter renders
// by: every status, where update_status takes only some.
constexpr const char* kReadBack = "the texts a record reads back";
// The first entry of a row is the name that type texts refer to after an @, such as "str
// @PaymentStatus" in kOrderFields. OrderStatus lists what update_status accepts and
// OrderRecordStatus what a record can show. They are kept apart because a value that is read back
// need not be one that may be set.
const EnumDecl kOrdersEnums[] = {
    {"OrderStatus", settable_order_status_texts, "the text is lower-cased first; any other text is refused"},
    {"OrderRecordStatus", enum_texts<orders::OrderStatus, orders::order_status_text>, kReadBack},
    {"PaymentStatus", enum_texts<orders::PaymentStatus, orders::kPaymentStatusCount, orders::payment_status_text>,
     kReadBack},
    {"FulfillmentStatus",
     enum_texts<orders::FulfillmentStatus, orders::kFulfillmentStatusCount, orders::fulfillment_status_text>,
     kReadBack},
};

// A row gives the Python name, the entry point, its parameter table, the main docstring, the
// return type and, where needed, a longer text with further detail. The parameter tables come from
// bindings.hpp, where each stands beside its entry point; an empty list marks a method without
// arguments. The longer texts describe engine behaviour such as holds and backorders, which this
// table does not enforce, so a change in the engine has to be carried over here by hand.
const MethodRow kOrdersMethods[] = {
    {"create", KPY_METHOD(orders_create), kOrdersCreateParams,
     "Create a new order.\n\n"
     "Args:\n"
     "    customer_id: Customer UUID\n"
     "    items: List of CreateOrderItemInput\n"
     "    currency: Currency code (default \"USD\")\n"
     "    notes: Order notes (optional)\n\n"
     "Returns:\n"
     "    Order: The created order",
     "-> Order",
     "A currency that is not three letters is dropped without an error, and the order is then\n"
     "in \"USD\".\n"
     "\n"
     "An order holds (reserves) stock at inventory location 1 only. For each line whose SKU has an\n"
     "inventory item, the quantity to hold is the smaller of the line's quantity and what the item has\n"
     "available at all its inventory locations together (get_stock's total_available), and the rest of\n"
     "the line becomes a backorder. That quantity is held at location 1 when location 1 has it available;\n"
     "when location 1 has less (the rest lying at other inventory locations), nothing is held and the\n"
     "whole line is backordered. An item with no balance at location 1 at all (its stock made at another\n"
     "location with the kernel's inventory.item.create) refuses the whole order while another location\n"
     "has some of it available: RuntimeError \"Failed to create order: Record not found\", and nothing is\n"
     "written (Inventory.adjust with a positive quantity gives location 1 a balance). Apart from that\n"
     "case nothing refuses an order for want of stock. Before a line's stock is measured, the holds of\n"
     "its item at location 1 that have lapsed (Inventory.reserve with expires_in_seconds) are expired,\n"
     "in the same write, and their stock counts as available. A line whose SKU has no inventory item\n"
     "is neither held nor backordered. The Order shows neither: an order's backorders are\n"
     "[b for b in commerce.backorder.list_backorders() if b.order_id == order.id], each for its line's\n"
     "shortfall (quantity_ordered).\n"
     "\n"
     "Args:\n"
     "    +notes: Default None: no notes; a text is stored with the order as given (the Order record does\n"
     "        not show it)"},
    {"get", KPY_METHOD(orders_get), kOrdersGetParams,
     "Get an order by ID.\n\n"
     "Args:\n"
     "    id: Order UUID\n\n"
     "Returns:\n"
     "    Order or None if not found",
     "-> Order | None"},
    {"list", KPY_METHOD(orders_list), {},
     "List all orders.\n\n"
     "Returns:\n"
     "    List[Order]: All orders",
     "-> list[Order]"},
    {"update_status", KPY_METHOD(orders_update_status), kOrdersUpdateStatusParams,
     "Update order status.\n\n"
     "Args:\n"
     "    id: Order UUID\n"
     "    status: New status (pending, confirmed, processing, shipped, delivered, cancelled, refunded)\n\n"
     "Returns:\n"
     "    Order: The updated order",
     "-> Order",
     "The status moves one step at a time along pending, confirmed, processing, shipped,\n"
     "delivered, refunded, or to cancelled before shipping; \"shipped\" on an order without a\n"
     "tracking number stores \"AUTO-\" and the order id as its number, and \"refunded\" also\n"
     "marks the payment refunded."},
    {"ship", KPY_METHOD(orders_ship), kOrdersShipParams,
     "Ship an order.\n\n"
     "Args:\n"
     "    id: Order UUID\n"
     "    tracking_number: Tracking number (optional)\n\n"
     "Returns:\n"
     "    Order: The shipped order",
     "-> Order",
     "A pending or confirmed order is first confirmed and set processing (each step publishing\n"
     "its events); every remaining quantity ships. No stock leaves: the order's holds are confirmed\n"
     "and stay allocated, on hand unchanged, and its backorders stay as they were; the host releases\n"
     "the holds (Inventory.release_reservation) and then takes the shipped stock off (Inventory.adjust).\n"
     "\n"
     "Args:\n"
     "    +tracking_number: Default None keeps the order's tracking number (None if it never had one); a\n"
     "        text replaces it"},
    {"cancel", KPY_METHOD(orders_cancel), kOrdersCancelParams,
     "Cancel an order.\n\n"
     "Args:\n"
     "    id: Order UUID\n\n"
     "Returns:\n"
     "    Order: The cancelled order",
     "-> Order",
     "The order's holds are released (the stock they allocated is available again; on hand is\n"
     "unchanged) and its backorders are cancelled (status \"Cancelled\"). Only a pending, confirmed or\n"
     "processing order is cancelled; a partially shipped, shipped, delivered or refunded one is refused\n"
     "(\"Failed to cancel order: Order cannot be cancelled in status: shipped\") and keeps its holds."},
    {"count", KPY_METHOD(orders_count), {},
     "Count orders.\n\n"
     "Returns:\n"
     "    int: Number of orders",
     "-> int"},
};

// Amounts appear twice: total_amount is a float for convenience and total_amount_exact is the
// stored decimal as text. A total of 0.10 has no exact double, so sums that must agree to the cent
// have to start from the text. The last entry of a row names the Python type and is given for the
// hand-written getters, while the rows with template getters leave it out. For items the extra
// data is the class of the list's elements.
const AttrRow kOrderFields[] = {
    AttrRow{"id", get_uuid_text<OrderPy, &OrderPy::id>, nullptr, nullptr},
    read_only<OrderPy, &OrderPy::order_number>("order_number"),
    AttrRow{"customer_id", get_uuid_text<OrderPy, &OrderPy::customer_id>, nullptr, nullptr},
    AttrRow{"status", get_order_status, nullptr, nullptr, nullptr, "str @OrderRecordStatus"},
    AttrRow{"total_amount", get_decimal_f64<OrderPy, &OrderPy::total_amount>, nullptr, nullptr},
    AttrRow{"total_amount_exact", get_decimal_text<OrderPy, &OrderPy::total_amount>, nullptr, nullptr},
    AttrRow{"currency", get_currency, nullptr, nullptr, nullptr, "str"},
    AttrRow{"payment_status", get_payment_status, nullptr, nullptr, nullptr, "str @PaymentStatus"},
    AttrRow{"fulfillment_status", get_fulfillment_status, nullptr, nullptr, nullptr, "str @FulfillmentStatus"},
    read_only<OrderPy, &OrderPy::tracking_number>("tracking_number"),
    AttrRow{"items", get_record_list<OrderPy, OrderItemPy, &OrderPy::items>, nullptr, nullptr, &cls::OrderItem},
    read_only<OrderPy, &OrderPy::version>("version"),
    AttrRow{"created_at", get_instant_text<OrderPy, &OrderPy::created_at>, nullptr, nullptr},
    AttrRow{"updated_at", get_instant_text<OrderPy, &OrderPy::updated_at>, nullptr, nullptr},
    AttrRow{"item_count", get_item_count, nullptr, "Get the number of items in the order.", nullptr, "int"},
};

// Each item carries both forms of its prices as well. The total is read from the record as stored
// and is not multiplied out from quantity and unit_price here, so the getters show what the engine
// computed or loaded.
const AttrRow kOrderItemFields[] = {
    AttrRow{"id", get_uuid_text<OrderItemPy, &OrderItemPy::id>, nullptr, nullptr},
    read_only<OrderItemPy, &OrderItemPy::sku>("sku"),
    read_only<OrderItemPy, &OrderItemPy::name>("name"),
    read_only<OrderItemPy, &OrderItemPy::quantity>("quantity"),
    AttrRow{"unit_price", get_decimal_f64<OrderItemPy, &OrderItemPy::unit_price>, nullptr, nullptr},
    AttrRow{"unit_price_exact", get_decimal_text<OrderItemPy, &OrderItemPy::unit_price>, nullptr, nullptr},
    AttrRow{"total", get_decimal_f64<OrderItemPy, &OrderItemPy::total>, nullptr, nullptr},
    AttrRow{"total_exact", get_decimal_text<OrderItemPy, &OrderItemPy::total>, nullptr, nullptr},
};

using ItemInputPy = CreateOrderItemInputPy;
// These names match the constructor's parameters in kConstructCreateOrderItemInputParams, so what
// is passed as variant_id can be read and replaced under the same name. Assigning a field changes
// only the input object; an order already created from it is a separate record.
const AttrRow kCreateOrderItemInputFields[] = {
    read_write<ItemInputPy, &ItemInputPy::sku>("sku"),
    read_write<ItemInputPy, &ItemInputPy::name>("name"),
    read_write<ItemInputPy, &ItemInputPy::quantity>("quantity"),
    read_write<ItemInputPy, &ItemInputPy::unit_price>("unit_price"),
    read_write<ItemInputPy, &ItemInputPy::product_id>("product_id"),
    read_write<ItemInputPy, &ItemInputPy::variant_id>("variant_id"),
};

// The rows follow the life of a staged order: ingest, look up, map its lines, post, delete.
// is_supported takes its entry point from a shared template and not from this area's own
// functions. map_line and post are declared to return the staged order, so a caller can read
// is_ready_to_post from the result without a second get.
const MethodRow kPurgatoryMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<26>)), {},
     "Whether the purgatory backend is available on this engine build.",
     "-> bool"},
    {"ingest", KPY_METHOD(purgatory_ingest), kPurgatoryIngestParams,
     "Ingest an external order into purgatory.",
     "-> PurgatoryOrder",
     "Nothing is checked against the catalog or the channel, and the same external order may\n"
     "be staged any number of times.\n"
     "\n"
     "Args:\n"
     "    external_order_id: The order's identifier in the outside channel\n"
     "    items: The order's lines; at least one is required\n"
     "    channel_id: UUID of the sales channel the order came from, not checked (default\n"
     "        None)\n"
     "    external_status: The order's status as the channel reports it, free text (default\n"
     "        None)\n"
     "    metadata: Any JSON value as text (default None: JSON null)"},
    {"get", KPY_METHOD(purgatory_get), kPurgatoryGetParams, "Get a purgatory order by ID.",
     "-> PurgatoryOrder | None",
     "Args:\n"
     "    id: UUID of the staged order\n"
     "\n"
     "Returns:\n"
     "    The staged order with its lines, or None when no order has that id."},
    {"list", KPY_METHOD(purgatory_list), kPurgatoryListParams,
     "List purgatory orders.",
     "-> list[PurgatoryOrder]",
     "Without is_posted only the orders not yet posted are listed.\n"
     "\n"
     "Args:\n"
     "    channel_id: Only orders from this channel UUID (default None: any channel)\n"
     "    is_posted: True: only posted orders; False or None (default): only orders not yet\n"
     "        posted\n"
     "    limit: Most orders to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Orders to skip, newest first, before the first one returned (default none)\n"
     "\n"
     "Returns:\n"
     "    The orders, newest first."},
    {"map_line", KPY_METHOD(purgatory_map_line), kPurgatoryMapLineParams,
     "Map a staged line to a product and/or toggle its flags.",
     "-> PurgatoryOrder",
     "A line is resolved once it has a product or either flag is set; a product cannot be\n"
     "cleared again.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the staged order\n"
     "    line_id: UUID of its line\n"
     "    product_id: UUID of the catalog product the line maps to, not checked (default None:\n"
     "        unchanged)\n"
     "    ignore_item: Whether the line is to be ignored (default None: unchanged)\n"
     "    non_physical: Whether the line is not a physical good (default None: unchanged)\n"
     "\n"
     "Returns:\n"
     "    The staged order after the change."},
    {"post", KPY_METHOD(purgatory_post), kPurgatoryPostParams, "Post the order out of purgatory.",
     "-> PurgatoryOrder",
     "Posting only marks the order posted and clears its hold reason: it creates no order,\n"
     "reserves no stock and cannot be undone.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the staged order; every line must be resolved"},
    {"delete", KPY_METHOD(purgatory_delete), kPurgatoryDeleteParams, "Delete a purgatory order.",
     "-> None",
     "Args:\n"
     "    id: UUID of the staged order, posted or not; an unknown id is not an error"},
};

using StagedPy = PurgatoryOrderPy;
// channel_id uses the optional form of the id getter because an order may be staged without a
// channel. is_ready_to_post and unresolved_count are computed from the record when read, whereas
// is_posted is a stored flag. The objects for the lines are built from the class named in the
// items row.
const AttrRow kPurgatoryOrderFields[] = {
    AttrRow{"id", get_uuid_text<StagedPy, &StagedPy::id>, nullptr, nullptr},
    AttrRow{"channel_id", get_optional_uuid_text<StagedPy, &StagedPy::channel_id>, nullptr, nullptr},
    read_only<StagedPy, &StagedPy::external_order_id>("external_order_id"),
    read_only<StagedPy, &StagedPy::external_status>("external_status"),
    read_only<StagedPy, &StagedPy::is_posted>("is_posted"),
    read_only<StagedPy, &StagedPy::hold_reason>("hold_reason"),
    AttrRow{"metadata", get_metadata, nullptr, "JSON string", nullptr, "str"},
    AttrRow{"items", get_record_list<StagedPy, PurgatoryLineItemPy, &StagedPy::items>, nullptr, nullptr,
            &cls::PurgatoryLineItem},
    AttrRow{"is_ready_to_post", get_ready_to_post, nullptr,
            "True when every line is resolved, so the order can be posted.", nullptr, "bool"},
    AttrRow{"unresolved_count", get_unresolved_count, nullptr, "Count of unresolved lines, as a string.", nullptr, "str"},
    AttrRow{"created_at", get_instant_text<StagedPy, &StagedPy::created_at>, nullptr, nullptr},
    AttrRow{"updated_at", get_instant_text<StagedPy, &StagedPy::updated_at>, nullptr, nullptr},
};

using LinePy = PurgatoryLineItemPy;
// The quantity is offered as text only, with no float beside it as order items have for their
// prices. ignore_item and non_physical are the stored flags; is_resolved is the answer computed
// from the line, so a line with no product_id can still read as resolved.
const AttrRow kPurgatoryLineItemFields[] = {
    AttrRow{"id", get_uuid_text<LinePy, &LinePy::id>, nullptr, nullptr},
    AttrRow{"purgatory_order_id", get_uuid_text<LinePy, &LinePy::purgatory_order_id>, nullptr, nullptr},
    read_only<LinePy, &LinePy::external_sku>("external_sku"),
    AttrRow{"product_id", get_optional_uuid_text<LinePy, &LinePy::product_id>, nullptr, nullptr},
    AttrRow{"quantity", get_decimal_text<LinePy, &LinePy::quantity>, nullptr, "Exact decimal string"},
    read_only<LinePy, &LinePy::ignore_item>("ignore_item"),
    read_only<LinePy, &LinePy::non_physical>("non_physical"),
    AttrRow{"is_resolved", get_is_resolved, nullptr, "True when mapped to a product, ignored, or non-physical.", nullptr, "bool"},
};

using IngestPy = IngestLineItemInputPy;
// Written out in full because these rows carry docstrings, which read_write does not take. Each
// name therefore appears twice, first as the attribute and then as the setter's extra data, and
// both must be changed together. The quantity is plain text here, so assigning "abc" is not
// refused for its content until a method parses it.
const AttrRow kIngestLineItemInputFields[] = {
    AttrRow{"external_sku", get_field<IngestPy, &IngestPy::external_sku>, set_field<IngestPy, &IngestPy::external_sku>,
            "SKU as received from the external channel.", const_cast<char*>("external_sku")},
    AttrRow{"quantity", get_field<IngestPy, &IngestPy::quantity>, set_field<IngestPy, &IngestPy::quantity>,
            "Exact decimal string", const_cast<char*>("quantity")},
    AttrRow{"product_id", get_field<IngestPy, &IngestPy::product_id>, set_field<IngestPy, &IngestPy::product_id>,
            "Optional pre-resolved product mapping (UUID).", const_cast<char*>("product_id")},
};

}  // namespace

namespace cls {

// This object gives access to the methods and holds no order data, so it uses the shared ApiObject
// layout and its deallocator. The enum table is attached here, although the record class Order
// refers to its names too.
ClassDecl Orders{
    .name = "Orders",
    .doc = "Order management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kOrdersMethods,
    .enums = kOrdersEnums,
};

// The size and the deallocator must name the same record type. The size reserves room for the C++
// record inside the Python object, and the deallocator must destroy that record, which owns
// strings and a vector. No constructor is given, as these objects come from operations.
ClassDecl Order{
    .name = "Order",
    .doc = "Order data returned from operations.",
    .basicsize = sizeof(RecordObject<OrderPy>),
    .dealloc = dealloc_record<OrderPy>,
    .repr = order_repr,
    .fields = kOrderFields,
};

// An item handed to Python is a RecordObject of its own with its own borrow state, so reading it
// does not borrow the order it was listed from.
ClassDecl OrderItem{
    .name = "OrderItem",
    .doc = "Order line item.",
    .basicsize = sizeof(RecordObject<OrderItemPy>),
    .dealloc = dealloc_record<OrderItemPy>,
    .repr = order_item_repr,
    .fields = kOrderItemFields,
};

// One of the two classes here that name a constructor, since Python code creates these objects
// itself. The constructor's parameter table is given as init_params, so the described signature
// and the fields must be kept in step by hand. The text in init_stub_doc describes conversions
// that Orders.create makes later, not work done by the constructor.
ClassDecl CreateOrderItemInput{
    .name = "CreateOrderItemInput",
    .doc = "Input for creating an order item.",
    .basicsize = sizeof(RecordObject<CreateOrderItemInputPy>),
    .dealloc = dealloc_record<CreateOrderItemInputPy>,
    .constructor = construct_create_order_item_input,
    .fields = kCreateOrderItemInputFields,
    .init_params = kConstructCreateOrderItemInputParams,
    .init_stub_doc =
        "Nothing is checked here; Orders.create gives a product_id that is not a UUID a fresh\n"
        "random id and drops a variant_id that is not one, without an error.\n"
        "\n"
        "Args:\n"
        "    sku: Stock-keeping unit of the line\n"
        "    name: Line name\n"
        "    quantity: Units ordered, a signed 32-bit whole number\n"
        "    unit_price: Price of one unit in the order's currency, as a float (NaN and infinity\n"
        "        are refused by Orders.create)\n"
        "    product_id: UUID of the product (default None: a fresh random id)\n"
        "    variant_id: UUID of the variant (default None: no variant)",
};

// Shares the object layout and deallocator with Orders; the two differ in their method tables. No
// enum table is given because none of the purgatory parameters refers to one.
ClassDecl Purgatory{
    .name = "Purgatory",
    .doc = "Purgatory (order ingestion staging) operations. Quantities are exchanged as\n"
        "exact decimal strings, metadata as JSON strings, timestamps as RFC3339.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPurgatoryMethods,
};

// Unlike Order, this class sets no repr of its own. Its record is separate from an order's, with
// its own lines and flags, so an Order object cannot stand in for it.
ClassDecl PurgatoryOrder{
    .name = "PurgatoryOrder",
    .doc = "An ingested-but-not-yet-posted order in the staging area.",
    .basicsize = sizeof(RecordObject<PurgatoryOrderPy>),
    .dealloc = dealloc_record<PurgatoryOrderPy>,
    .fields = kPurgatoryOrderFields,
};

// These objects have no settable fields. A line is changed through Purgatory.map_line, and a line
// object read earlier keeps the values it was built with.
ClassDecl PurgatoryLineItem{
    .name = "PurgatoryLineItem",
    .doc = "A single ingested order line awaiting resolution.",
    .basicsize = sizeof(RecordObject<PurgatoryLineItemPy>),
    .dealloc = dealloc_record<PurgatoryLineItemPy>,
    .fields = kPurgatoryLineItemFields,
};

// The input counterpart of PurgatoryLineItem, with fields that can be set. A quantity given as
// "1.50" is held as that text, trailing zero included, until ingest reads it. The product id is
// likewise kept as given, so a malformed one is accepted by the constructor and comes up only when
// the object is used.
ClassDecl IngestLineItemInput{
    .name = "IngestLineItemInput",
    .doc = "Input for one ingested order line.",
    .basicsize = sizeof(RecordObject<IngestLineItemInputPy>),
    .dealloc = dealloc_record<IngestLineItemInputPy>,
    .constructor = construct_ingest_line_item_input,
    .fields = kIngestLineItemInputFields,
    .init_params = kConstructIngestLineItemInputParams,
    .init_stub_doc =
        "Nothing is checked here; Purgatory.ingest parses the quantity and the product id.\n"
        "\n"
        "Args:\n"
        "    external_sku: SKU as the outside channel sent it\n"
        "    quantity: Quantity as an exact decimal text, e.g. \"1.50\"; zero and negative values\n"
        "        are kept\n"
        "    product_id: UUID of the catalog product, which makes the line resolved from the\n"
        "        start (default None)",
};

}  // namespace cls
}  // namespace kestrune::py
