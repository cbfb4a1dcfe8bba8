// Python classes of lots: LotsApi and the read-only Lot snapshot. Neither
// class carries documentation; each method's documentation is its text
// signature alone.

#include "bindings/commerce/api_object.hpp"
#include "bindings/lots/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/lots/model.hpp"

namespace kestrune::py {
namespace {

using lots::Lot;

constexpr int kArgs = METH_FASTCALL | METH_KEYWORDS;

const MethodRow kLotsMethods[] = {
    {"create_lot", KPY_METHOD(lots_create_lot), kArgs,
     "create_lot($self, sku, lot_number, quantity, expiration_date=None)\n--\n\n",
     "sku: str, lot_number: str, quantity: float, expiration_date: str | None -> Lot"},
    {"get_lot", KPY_METHOD(lots_get_lot), kArgs, "get_lot($self, id)\n--\n\n",
     "id: str -> Lot | None"},
    {"list_lots", KPY_METHOD(lots_list_lots), METH_NOARGS, "list_lots($self)\n--\n\n",
     "-> list[Lot]"},
    {"get_lots_by_sku", KPY_METHOD(lots_get_lots_by_sku), kArgs, "get_lots_by_sku($self, sku)\n--\n\n",
     "sku: str -> list[Lot]"},
    {"quarantine_lot", KPY_METHOD(lots_quarantine_lot), kArgs, "quarantine_lot($self, id, reason)\n--\n\n",
     "id: str, reason: str -> Lot"},
    {"get_expiring_lots", KPY_METHOD(lots_get_expiring_lots), kArgs,
     "get_expiring_lots($self, days_ahead)\n--\n\n",
     "days_ahead: int -> list[Lot]"},
};

// The status as its variant name ("OnHold"), not the stored text.
PyObject* get_status_name(PyObject* self, void*) {
  return read_converted<Lot, &Lot::status>(
      self, [](lots::LotStatus status) { return text_to_py(lots::lot_status_variant_name(status)); });
}

PyObject* get_expiration_date(PyObject* self, void*) {
  return read_converted<Lot, &Lot::expiration_date>(self, [](const std::optional<Instant>& at) -> PyObject* {
    if (!at) Py_RETURN_NONE;
    return text_to_py(at->to_rfc3339());
  });
}

const AttrRow kLotFields[] = {
    {"id", get_uuid_text<Lot, &Lot::id>, nullptr, nullptr},
    {"lot_number", get_field<Lot, &Lot::lot_number>, nullptr, nullptr},
    {"sku", get_field<Lot, &Lot::sku>, nullptr, nullptr},
    {"quantity_remaining", get_decimal_f64<Lot, &Lot::quantity_remaining>, nullptr, nullptr},
    {"status", get_status_name, nullptr, nullptr, nullptr, "str"},
    {"expiration_date", get_expiration_date, nullptr, nullptr, nullptr, "str | None"},
    {"created_at", get_instant_text<Lot, &Lot::created_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

ClassDecl LotsApi{
    .name = "LotsApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kLotsMethods,
};

ClassDecl Lot{
    .name = "Lot",
    .basicsize = sizeof(RecordObject<lots::Lot>),
    .dealloc = dealloc_record<lots::Lot>,
    .fields = kLotFields,
};

}  // namespace cls
}  // namespace kestrune::py
