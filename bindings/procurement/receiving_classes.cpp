// Python classes of receiving and supplier SKUs: ReceivingApi with the
// read-only Receipt and ReceiptLine snapshots (no documentation; each
// method's documentation is its text signature alone), and SupplierSkus with
// the SupplierSku snapshot and the SupplierSkuBulkItemInput input class.

#include <string>

#include "bindings/commerce/api_object.hpp"
#include "bindings/procurement/receiving_bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/procurement/receiving_model.hpp"
#include "engine/domains/procurement/supplier_sku_repository.hpp"

namespace kestrune::py {
namespace {

using procurement::Receipt;
using procurement::ReceiptLine;
using procurement::SupplierSku;


// A row holds the Python name, the entry point, its parameter table, a summary, the return
// annotation and the longer documentation. The table must be the one the entry point itself parses
// with in receiving_api.cpp, or the published signature would promise arguments the method does
// not take. When engine behaviour changes, such as which status can be completed, these texts have
// to be changed by hand.
const MethodRow kReceivingMethods[] = {
    {"create_receipt", KPY_METHOD(receiving_create_receipt), kReceivingCreateReceiptParams,
     "",
     "-> Receipt",
     "The receipt starts \"Expected\" with no lines; this API has no method that starts receiving or adds\n"
     "lines, and none that puts goods away: receipts are records, and no stock moves. Book received\n"
     "stock with Inventory.adjust.\n\n"
     "Args:\n"
     "    warehouse_id: The warehouse's whole-number key, as text (for example \"1\")\n"
     "    supplier_id: UUID text of the supplier; None: none"},
    {"get_receipt", KPY_METHOD(receiving_get_receipt), kReceivingGetReceiptParams, "",
     "-> Receipt | None",
     "Args:\n"
     "    id: UUID text of the receipt\n\n"
     "Returns:\n"
     "    The receipt, or None when none has that id."},
    {"list_receipts", KPY_METHOD(receiving_list_receipts), {}, "",
     "-> list[Receipt]"},
    {"get_receipt_items", KPY_METHOD(receiving_get_receipt_items), kReceivingGetReceiptItemsParams,
     "",
     "-> list[ReceiptLine]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    receipt_id: UUID text of the receipt; an unknown id gives an empty list"},
    {"complete_receiving", KPY_METHOD(receiving_complete_receiving), kReceivingCompleteReceivingParams,
     "",
     "-> Receipt",
     "Only a receipt in progress can be completed, so a receipt made by create_receipt (still \"Expected\")\n"
     "is refused.\n\n"
     "Args:\n"
     "    id: UUID text of the receipt"},
};

// Enumerations show their variant names ("InProgress"), not the stored text.
PyObject* get_receipt_type(PyObject* self, void*) {
  // The member is a template argument, and the lambda turns its value into text. The same naming
  // function fills ReceiptTypeName in kReceivingEnums, so the declared texts and the ones read
  // back cannot drift apart.
  return read_converted<Receipt, &Receipt::receipt_type>(
      self, [](procurement::ReceiptType t) { return text_to_py(procurement::receipt_type_variant_name(t)); });
}

PyObject* get_receipt_status(PyObject* self, void*) {
  // A receipt just made by create_receipt reads "Expected" here. Python code compares against
  // these names, so renaming a variant in the engine's naming function changes what callers see.
  return read_converted<Receipt, &Receipt::status>(
      self, [](procurement::ReceiptStatus s) { return text_to_py(procurement::receipt_status_variant_name(s)); });
}

// The integer warehouse key as decimal text.
PyObject* get_warehouse_id(PyObject* self, void*) {
  // Text matches the form create_receipt takes, so the value can be passed straight back: key 1
  // reads as "1", without padding. The temporary string lives until text_to_py returns.
  return read_converted<Receipt, &Receipt::warehouse_id>(
      self, [](std::int32_t id) { return text_to_py(std::to_string(id)); });
}

PyObject* get_line_status(PyObject* self, void*) {
  // Lines have their own enumeration, separate from the receipt's status, so its names must not be
  // assumed to match those of ReceiptStatusName.
  return read_converted<ReceiptLine, &ReceiptLine::status>(self, [](procurement::ReceiptItemStatus s) {
    return text_to_py(procurement::receipt_item_status_variant_name(s));
  });
}

// A row starts with the name, getter, setter, documentation and closure, in the order of CPython's
// PyGetSetDef. The null setter makes each attribute read-only. Getters written by hand in this
// table also carry a type text, while the template getters need none. The name after "@" must be
// spelled as in kReceivingEnums, so renaming an enumeration means changing both places.
const AttrRow kReceiptFields[] = {
    {"id", get_uuid_text<Receipt, &Receipt::id>, nullptr, nullptr},
    {"receipt_number", get_field<Receipt, &Receipt::receipt_number>, nullptr, nullptr},
    {"receipt_type", get_receipt_type, nullptr, nullptr, nullptr, "str @ReceiptTypeName"},
    {"status", get_receipt_status, nullptr, nullptr, nullptr, "str @ReceiptStatusName"},
    {"reference_id", get_optional_uuid_text<Receipt, &Receipt::reference_id>, nullptr, nullptr},
    {"supplier_id", get_optional_uuid_text<Receipt, &Receipt::supplier_id>, nullptr, nullptr},
    {"warehouse_id", get_warehouse_id, nullptr, nullptr, nullptr, "str"},
    {"created_at", get_instant_text<Receipt, &Receipt::created_at>, nullptr, nullptr},
};

// Quantities and the unit cost become Python floats here, whereas SupplierSku gives its decimals
// as text. A float cannot hold every decimal exactly: 0.1 is stored as the nearest binary value,
// so sums over lines may differ slightly from the engine's decimals. Changing the getter to text
// would change the attribute's Python type for callers.
const AttrRow kReceiptLineFields[] = {
    {"id", get_uuid_text<ReceiptLine, &ReceiptLine::id>, nullptr, nullptr},
    {"receipt_id", get_uuid_text<ReceiptLine, &ReceiptLine::receipt_id>, nullptr, nullptr},
    {"sku", get_field<ReceiptLine, &ReceiptLine::sku>, nullptr, nullptr},
    {"expected_quantity", get_decimal_f64<ReceiptLine, &ReceiptLine::expected_quantity>, nullptr, nullptr},
    {"received_quantity", get_decimal_f64<ReceiptLine, &ReceiptLine::received_quantity>, nullptr, nullptr},
    {"unit_cost", get_decimal_f64<ReceiptLine, &ReceiptLine::unit_cost>, nullptr, nullptr},
    {"status", get_line_status, nullptr, nullptr, nullptr, "str @ReceiptLineStatusName"},
};

// None means different things in these methods. Take a row with code "A" and cost "5.00": update
// with unit_cost None leaves "5.00", while a bulk_upsert item with code "A" and no cost clears it.
// An item for the same product with code "B" matches nothing and adds a second row, since product,
// supplier and code together form the key. The defaults and limits quoted in the texts are not
// enforced by this table, so they must be kept in step with the methods.
const MethodRow kSupplierSkusMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<16>)), {},
     "Whether the supplier-SKUs backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(supplier_skus_create), kSupplierSkusCreateParams,
     "Create a supplier SKU.",
     "-> SupplierSku",
     "The new row is not preferred; set is_preferred with update.\n\n"
     "Args:\n"
     "    product_id: UUID text of the internal product (not looked up)\n"
     "    supplier_id: UUID text of the supplier (not looked up)\n"
     "    sku: The supplier's code for the product; product, supplier and code are unique together\n"
     "    unit_cost: Unit-cost override, exact decimal text (not sign-checked); None: none\n"
     "    currency: Three-letter currency code of unit_cost, any case (default None: \"USD\")\n"
     "    min_order_qty: Minimum order quantity, exact decimal text; None: none\n"
     "    lead_time_days: Lead time in whole days; None: none"},
    {"get", KPY_METHOD(supplier_skus_get), kSupplierSkusGetParams, "Get a supplier SKU by ID.",
     "-> SupplierSku | None",
     "Args:\n"
     "    id: UUID text of the supplier SKU\n\n"
     "Returns:\n"
     "    The supplier SKU, or None when none has that id."},
    {"update", KPY_METHOD(supplier_skus_update), kSupplierSkusUpdateParams,
     "Update a supplier SKU (partial).",
     "-> SupplierSku",
     "Only the fields given change; None leaves a field as it is and no field can be cleared.\n\n"
     "Args:\n"
     "    id: UUID text of the supplier SKU\n"
     "    sku: New supplier code; None: unchanged\n"
     "    unit_cost: New unit-cost override, exact decimal text; None: unchanged\n"
     "    currency: New three-letter currency code, any case; None: unchanged\n"
     "    min_order_qty: New minimum order quantity, exact decimal text; None: unchanged\n"
     "    lead_time_days: New lead time in whole days; None: unchanged\n"
     "    is_preferred: True marks this row preferred (other rows of the product keep their flags), False\n"
     "        unmarks it; None: unchanged"},
    {"list", KPY_METHOD(supplier_skus_list), kSupplierSkusListParams,
     "List supplier SKUs matching the filter.",
     "-> list[SupplierSku]",
     "Args:\n"
     "    supplier_id: Only rows of this supplier (UUID text); None: any\n"
     "    product_id: Only rows of this product (UUID text); None: any\n"
     "    limit: Most rows returned, preferred first, then by code (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"delete", KPY_METHOD(supplier_skus_delete), kSupplierSkusDeleteParams, "Delete a supplier SKU.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the supplier SKU; an id that names no row is not an error"},
    {"bulk_upsert", KPY_METHOD(supplier_skus_bulk_upsert), kSupplierSkusBulkUpsertParams,
     "Bulk upsert supplier SKUs for a supplier, keyed by internal product.\n"
     "Returns the number of records upserted.",
     "-> int",
     "All or nothing. An item matches an existing row only when product, supplier and code are all the\n"
     "same: a new code for a product adds a row. A matched row gets the item's unit_cost (None clears it)\n"
     "and keeps its other fields; a new row is in USD and not preferred.\n\n"
     "Args:\n"
     "    supplier_id: UUID text of the supplier all items belong to\n"
     "    items: The supplier SKUs to write, in list order"},
};

// The code is taken by reference because view() yields a view, not an owned string; it refers to
// the record inside self, which stays alive during the call.
PyObject* get_currency(PyObject* self, void*) {
  return read_converted<SupplierSku, &SupplierSku::currency>(
      self, [](const CurrencyCode& code) { return text_to_py(code.view()); });
}

// Cost and minimum quantity are rendered as decimal text, keeping the exactness the class
// documentation promises; get_decimal_f64 would break that. All setters are null, so changing a
// row goes through SupplierSkus.update, and a snapshot already held does not follow it.
const AttrRow kSupplierSkuFields[] = {
    {"id", get_uuid_text<SupplierSku, &SupplierSku::id>, nullptr, nullptr},
    {"product_id", get_uuid_text<SupplierSku, &SupplierSku::product_id>, nullptr, nullptr},
    {"supplier_id", get_uuid_text<SupplierSku, &SupplierSku::supplier_id>, nullptr, nullptr},
    {"sku", get_field<SupplierSku, &SupplierSku::sku>, nullptr, nullptr},
    {"unit_cost", get_decimal_text<SupplierSku, &SupplierSku::unit_cost>, nullptr, nullptr},
    {"currency", get_currency, nullptr, nullptr, nullptr, "str"},
    {"min_order_qty", get_decimal_text<SupplierSku, &SupplierSku::min_order_qty>, nullptr, nullptr},
    {"lead_time_days", get_field<SupplierSku, &SupplierSku::lead_time_days>, nullptr, nullptr},
    {"is_preferred", get_field<SupplierSku, &SupplierSku::is_preferred>, nullptr, nullptr},
    {"created_at", get_instant_text<SupplierSku, &SupplierSku::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<SupplierSku, &SupplierSku::updated_at>, nullptr, nullptr},
};

using BulkItemPy = SupplierSkuBulkItemInputPy;
// This is the one table here with setters, since the item is input that callers may adjust before
// passing it on. The last value of each row is the closure pointer, which CPython hands to getter
// and setter; here it carries the attribute's name. The cast only removes const to fit the slot:
// the target is a string literal and must never be written to. A renamed attribute needs both
// strings changed.
const AttrRow kSupplierSkuBulkItemInputFields[] = {
    {"product_id", get_field<BulkItemPy, &BulkItemPy::product_id>, set_field<BulkItemPy, &BulkItemPy::product_id>,
     nullptr, const_cast<char*>("product_id")},
    {"sku", get_field<BulkItemPy, &BulkItemPy::sku>, set_field<BulkItemPy, &BulkItemPy::sku>, nullptr,
     const_cast<char*>("sku")},
    {"unit_cost", get_field<BulkItemPy, &BulkItemPy::unit_cost>, set_field<BulkItemPy, &BulkItemPy::unit_cost>,
     nullptr, const_cast<char*>("unit_cost")},
};

// What a receipt and its lines read back: their statuses by the statuses' names.
const EnumDecl kReceivingEnums[] = {
    {"ReceiptStatusName", enum_texts<procurement::ReceiptStatus, procurement::receipt_status_variant_name>, "the texts a record reads back"},
    {"ReceiptTypeName", enum_texts<procurement::ReceiptType, procurement::receipt_type_variant_name>,
     "the texts a record reads back"},
    {"ReceiptLineStatusName",
     enum_texts<procurement::ReceiptItemStatus, procurement::receipt_item_status_variant_name>, "the texts a record reads back"},
};

}  // namespace

namespace cls {

// The enumerations are attached to this class, although the attributes that refer to them belong
// to Receipt and ReceiptLine. The size and the deallocator both have to fit ApiObject.
ClassDecl ReceivingApi{
    .name = "ReceivingApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kReceivingMethods,
    .enums = kReceivingEnums,
};

// Inside this namespace the plain name Receipt means the class declaration, so the engine's record
// has to be written procurement::Receipt. The size and the deallocator must name the same record
// type, because the deallocator treats the memory as that type. No constructor is declared; the
// objects come from ReceivingApi's methods.
ClassDecl Receipt{
    .name = "Receipt",
    .basicsize = sizeof(RecordObject<procurement::Receipt>),
    .dealloc = dealloc_record<procurement::Receipt>,
    .fields = kReceiptFields,
};

// Lines are separate objects fetched with get_receipt_items, not an attribute of Receipt;
// receipt_id is the link back.
ClassDecl ReceiptLine{
    .name = "ReceiptLine",
    .basicsize = sizeof(RecordObject<procurement::ReceiptLine>),
    .dealloc = dealloc_record<procurement::ReceiptLine>,
    .fields = kReceiptLineFields,
};

// It needs no enumerations, as none of SupplierSku's attributes refers to one.
ClassDecl SupplierSkus{
    .name = "SupplierSkus",
    .doc = "Supplier SKU operations. Money is exchanged as exact decimal strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSupplierSkusMethods,
};

// Each object holds its own engine record, and the getters convert from it on each read, so a
// field added to the record stays invisible to Python until kSupplierSkuFields gets a row for it.
ClassDecl SupplierSku{
    .name = "SupplierSku",
    .doc = "A supplier-specific SKU and optional unit-cost override for a product.\n"
        "Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<procurement::SupplierSku>),
    .dealloc = dealloc_record<procurement::SupplierSku>,
    .fields = kSupplierSkuFields,
};

// The stored record is the binding's own struct of texts, not an engine type, and this is the only
// class in the file that declares a constructor. Its parameter table and its attribute table use
// the same three names, so what is passed in can be read and reassigned under the same name. A
// malformed product_id is therefore accepted here and comes to light only in bulk_upsert.
ClassDecl SupplierSkuBulkItemInput{
    .name = "SupplierSkuBulkItemInput",
    .doc = "A single item in a bulk supplier-SKU upsert, keyed by internal product.",
    .basicsize = sizeof(RecordObject<SupplierSkuBulkItemInputPy>),
    .dealloc = dealloc_record<SupplierSkuBulkItemInputPy>,
    .constructor = construct_supplier_sku_bulk_item_input,
    .fields = kSupplierSkuBulkItemInputFields,
    .init_params = kConstructSupplierSkuBulkItemInputParams,
    .init_stub_doc =
        "Nothing is checked here: the texts are read when the item is passed to SupplierSkus.bulk_upsert.\n\n"
        "Args:\n"
        "    product_id: UUID text of the internal product\n"
        "    sku: The supplier's code for the product\n"
        "    unit_cost: Unit-cost override, exact decimal text; None: none (clears the cost of an existing\n"
        "        row)",
};

}  // namespace cls
}  // namespace kestrune::py
