// Python classes of lots: LotsApi and the read-only Lot snapshot. Neither
// class carries documentation; each method's documentation is its text
// signature alone.

#include "bindings/commerce/api_object.hpp"
#include "bindings/lots/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/lots/model.hpp"

namespace kestrune::py {
namespace {

using lots::Lot;


// The limits and filters these texts describe are not set in lots_api.cpp, which passes a default
// LotFilter, the bare sku or the number of days. They rest on the engine's lots storage, so a
// change there calls for a change of the text here. The parameter tables are the ones the Method
// constants in lots_api.cpp use, and list_lots, which takes no arguments, has {} instead.
const MethodRow kLotsMethods[] = {
    {"create_lot", KPY_METHOD(lots_create_lot), kLotsCreateLotParams,
     "",
     "-> Lot",
     "A lot carries quantities of its own: creating one adds no stock to Inventory (the SKU need not have\n"
     "an inventory item), and nothing keeps the two in step; book the goods with Inventory.adjust.\n\n"
     "Args:\n"
     "    sku: SKU the lot belongs to\n"
     "    lot_number: The lot's number, unique among lots (a repeated number fails with \"Conflict: ...\")\n"
     "    quantity: Quantity the lot starts with, in the SKU's units (a float, kept to its significant digits)\n"
     "    expiration_date: Expiry as an RFC 3339 date-time with an offset, stored in UTC; other text raises\n"
     "        ValueError (default None: the lot never expires)"},
    {"get_lot", KPY_METHOD(lots_get_lot), kLotsGetLotParams, "",
     "-> Lot | None",
     "Args:\n"
     "    id: The lot's UUID\n\n"
     "Returns:\n"
     "    The lot, or None when no lot has that id"},
    {"list_lots", KPY_METHOD(lots_list_lots), {}, "",
     "-> list[Lot]",
     "At most 100 lots, the newest first, of every status; no argument pages or filters past them: a\n"
     "host that needs the others reads the lots table itself (docs/lists.md)."},
    {"get_lots_by_sku", KPY_METHOD(lots_get_lots_by_sku), kLotsGetLotsBySkuParams, "",
     "-> list[Lot]",
     "Only active lots with stock remaining are listed, at most 100, newest first.\n\n"
     "Args:\n"
     "    sku: SKU whose lots to list"},
    {"quarantine_lot", KPY_METHOD(lots_quarantine_lot), kLotsQuarantineLotParams, "",
     "-> Lot",
     "The lot's status becomes \"Quarantine\" (as get_lot and list_lots show it) and its quantity_remaining\n"
     "stays as it was; get_lots_by_sku and get_expiring_lots, which list active lots only, no longer list\n"
     "it, and no method here releases it. Quarantining it again changes nothing that a Lot shows; a lot\n"
     "that does not exist fails with \"Record not found\". Only the lot changes: Inventory's availability\n"
     "stays as it was, so orders still hold those units; to keep them from sale the host takes them off\n"
     "with Inventory.adjust (and books them back once they are cleared).\n"
     "\n"
     "Args:\n"
     "    id: The lot's UUID\n"
     "    reason: Why the lot is quarantined, recorded in the lot's journal"},
    {"get_expiring_lots", KPY_METHOD(lots_get_expiring_lots), kLotsGetExpiringLotsParams,
     "",
     "-> list[Lot]",
     "Only active lots are listed, earliest expiry first; a lot expiring earlier today still counts.\n\n"
     "Args:\n"
     "    days_ahead: Days from now the window reaches (a 32-bit integer; a negative number lists nothing)"},
};

// The status as its variant name ("OnHold"), not the stored text.
PyObject* get_status_name(PyObject* self, void*) {
  // lot_status_variant_name also supplies the LotStatusName list in kLotsEnums, so the texts
  // declared and the texts read back stay the same as long as both use it.
  return read_converted<Lot, &Lot::status>(
      self, [](lots::LotStatus status) { return text_to_py(lots::lot_status_variant_name(status)); });
}

// Written by hand because the expiry is optional: created_at always holds an instant and can use
// get_instant_text, while this getter needs an answer for a lot that never expires.
PyObject* get_expiration_date(PyObject* self, void*) {
  // The lambda states its return type because it has two exits, whose types would otherwise have
  // to be deduced alike. It takes the optional by reference and copies nothing.
  return read_converted<Lot, &Lot::expiration_date>(self, [](const std::optional<Instant>& at) -> PyObject* {
    // No expiry is an ordinary value and must come back as None; a null pointer would tell the
    // interpreter that an exception was raised.
    if (!at) Py_RETURN_NONE;
    // The offset the caller wrote is not kept, since the expiry is stored in UTC: a lot created
    // with 2027-01-31T02:00:00+02:00 reads back as midnight UTC of that day.
    return text_to_py(at->to_rfc3339());
  });
}

// Only these members of the lot can be read from Python; others the engine's record carries stay
// hidden until they get a row. quantity_remaining is given as a float, and the quantity the lot
// started with has no row. The two hand-written getters state their Python type, status by naming
// the LotStatusName list.
const AttrRow kLotFields[] = {
    {"id", get_uuid_text<Lot, &Lot::id>, nullptr, nullptr},
    {"lot_number", get_field<Lot, &Lot::lot_number>, nullptr, nullptr},
    {"sku", get_field<Lot, &Lot::sku>, nullptr, nullptr},
    {"quantity_remaining", get_decimal_f64<Lot, &Lot::quantity_remaining>, nullptr, nullptr},
    {"status", get_status_name, nullptr, nullptr, nullptr, "str @LotStatusName"},
    {"expiration_date", get_expiration_date, nullptr, nullptr, nullptr, "str | None"},
    {"created_at", get_instant_text<Lot, &Lot::created_at>, nullptr, nullptr},
};

// What a lot reads back: its status by the status's name.
const EnumDecl kLotsEnums[] = {
    {"LotStatusName", enum_texts<lots::LotStatus, lots::lot_status_variant_name>, "the texts a record reads back"},
};

}  // namespace

namespace cls {

// The object holds no lots. It has the size and the dealloc of ApiObject, and the two must stay a
// pair, as CPython allocates by the first and the second takes the same memory apart.
ClassDecl LotsApi{
    .name = "LotsApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kLotsMethods,
    .enums = kLotsEnums,
};

// lots::Lot is written in full because inside cls the plain name Lot means the ClassDecl being
// defined. The Python object holds the engine's record itself, so a member added to it enlarges
// basicsize without an edit here.
ClassDecl Lot{
    .name = "Lot",
    .basicsize = sizeof(RecordObject<lots::Lot>),
    .dealloc = dealloc_record<lots::Lot>,
    .fields = kLotFields,
};

}  // namespace cls
}  // namespace kestrune::py
