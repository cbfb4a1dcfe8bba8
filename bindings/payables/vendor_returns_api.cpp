// Python methods of VendorReturns and the VendorReturnItemInput constructor:
// one storage call a method, each stored return converted with its line
// totals and total credit derived.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payables/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payables/repository.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using payables::VendorReturn;

// The line totals and the return's total are derived here; a stored return
// whose products leave the decimal range is reported, not shown wrong.
Result<VendorReturnPy, std::string> return_to_py(VendorReturn&& r) {
  // A fresh value is filled field by field and returned only when every line has been computed, so
  // a failed derivation hands out no partly filled return.
  VendorReturnPy p;
  p.id = r.id;
  p.number = std::move(r.number);
  p.supplier_id = r.supplier_id;
  p.purchase_order_id = r.purchase_order_id;
  p.status = std::string(payables::vendor_return_status_text(r.status));
  p.currency = r.currency.to_string();
  for (payables::VendorReturnItem& i : r.items) {
    // The checked operations yield an error instead of a number when the result does not fit. For
    // two lines of 3 at 2.50 and 2 at 4.00, the line totals are 7.50 and 8.00 and total_credit
    // ends at 15.50.
    KR_ASSIGN(Decimal line_total, i.quantity.checked_mul(i.unit_cost));
    KR_ASSIGN(p.total_credit, p.total_credit.checked_add(line_total));
    // The loop variable is a non-const reference so that the sku can be moved out of the stored
    // item.
    p.items.push_back(VendorReturnItemPy{i.id, i.vendor_return_id, i.product_id, std::move(i.sku), i.quantity, i.unit_cost,
                                   line_total, std::string(payables::vendor_return_reason_text(i.reason))});
  }
  // Copied from the stored return, unlike total_credit, which is computed whether or not a credit
  // was generated; a non-zero total therefore does not mean that a credit exists.
  p.credit_generated = r.credit_generated;
  p.notes = std::move(r.notes);
  p.processed_at = r.processed_at;
  p.created_at = r.created_at;
  p.updated_at = r.updated_at;
  return p;
}

// The names used in lookups such as kVrCreate["items"] must exist in the matching parameter table.
// create, list and process pass their constant to run_method as a template argument; the id-only
// methods pass it as an ordinary one.
constexpr Method kVrCreate{"VendorReturns.create()", kVrCreateParams, "Failed to create vendor return: "};
constexpr Method kVrGet{"VendorReturns.get()", kVrGetParams, "Failed to get vendor return: "};
constexpr Method kVrList{"VendorReturns.list()", kVrListParams, "Failed to list vendor returns: "};
constexpr Method kVrSubmit{"VendorReturns.submit()", kVrSubmitParams, "Failed to submit vendor return: "};
constexpr Method kVrProcess{"VendorReturns.process()", kVrProcessParams, "Failed to process vendor return: "};
constexpr Method kVrCancel{"VendorReturns.cancel()", kVrCancelParams, "Failed to cancel vendor return: "};

// Must be evaluated before vendor_returns() is dereferenced, which is why it comes first in each
// && chain.
bool returns(Call& c) { return c.require(BackendCapability::VendorReturns); }
bool return_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "vendor_return", out); }

// Empties the caller's value, so it belongs in the last step of a method.
PyObject* return_object(VendorReturnPy& r) { return create_py_object(cls::VendorReturn, std::move(r)); }

// One stored return through the derivations, or the failure recorded.
bool take_return(Call& c, Result<VendorReturn, CommerceError>&& result, VendorReturnPy& out) {
  // Two things can fail here, the storage call and the arithmetic in return_to_py, and both
  // surface as one false. The storage call has already returned by the time the conversion runs.
  return convert_one(c, std::move(result), out, return_to_py);
}

// Shared path for state changes that need only an id. The op receives the repository and the
// parsed id and returns the storage result; it runs only after the id has parsed and the
// capability check has passed. vr_process has a second argument and so cannot use it.
template <typename Op>
PyObject* move_return(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, Op op) {
  VendorReturnPy moved;
  return run_id_method(
      method, self, args, nargs, kwnames, return_id,
      [&](Call& c, const Uuid& id) { return returns(c) && take_return(c, op(*c.database().vendor_returns(), id), moved); },
      [&] { return return_object(moved); });
}

}  // namespace

// Items arrive as VendorReturnItemInputPy values whose fields are still text; they are parsed in
// the second lambda, together with the header fields.
KPY_API_METHOD(vr_create) {
  std::string supplier_text;
  std::vector<VendorReturnItemInputPy> inputs;
  std::optional<std::string> po_text, currency_text, notes;
  VendorReturnPy created;
  return run_method<kVrCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kVrCreate["supplier_id"], supplier_text) &&
               input_list_arg(s, kVrCreate["items"], cls::VendorReturnItemInput, inputs) &&
               optional_text_arg(s, kVrCreate["purchase_order_id"], po_text) &&
               optional_text_arg(s, kVrCreate["currency"], currency_text) &&
               optional_text_arg(s, kVrCreate["notes"], notes);
      },
      [&](Call& c) {
        payables::CreateVendorReturn in;
        // Items are parsed before the supplier, purchase order and currency, so a bad quantity is
        // reported ahead of a bad supplier_id. The first bad item ends the call, and nothing has
        // been stored by then.
        for (const VendorReturnItemInputPy& input : inputs) {
          payables::CreateVendorReturnItem item;
          if (!parse_uuid_arg(input.product_id, "product_id", item.product_id) ||
              !parse_decimal_arg(input.quantity, "quantity", item.quantity) ||
              !parse_decimal_arg(input.unit_cost, "unit_cost", item.unit_cost)) {
            return false;
          }
          // Without a reason the item keeps the default that CreateVendorReturnItem gives it. A
          // reason that is present but unknown is an error and does not fall back to that default.
          if (input.reason) {
            auto reason = payables::parse_vendor_return_reason(*input.reason);
            if (!reason) return fail_value("Invalid vendor return reason: " + *input.reason);
            item.reason = *reason;
          }
          in.items.push_back(item);
        }
        if (!parse_uuid_arg(supplier_text, "supplier_id", in.supplier_id) ||
            !parse_optional_uuid_arg(po_text, "purchase_order_id", in.purchase_order_id) ||
            !parse_optional_currency_code_arg(currency_text, in.currency)) {
          return false;
        }
        in.notes = std::move(notes);
        return returns(c) && take_return(c, c.database().vendor_returns()->create(std::move(in)), created);
      },
      [&] { return return_object(created); });
}

// found already holds the converted value, because the conversion can fail and has to run where
// the Call is at hand to record it; the last lambda then needs no converter.
KPY_API_METHOD(vr_get) {
  std::optional<VendorReturnPy> found;
  return run_id_method(
      kVrGet, KPY_ROAD_ARGS, return_id,
      [&](Call& c, const Uuid& id) {
        return returns(c) && convert_optional(c, c.database().vendor_returns()->get(id), found, return_to_py);
      },
      [&] { return optional_record(cls::VendorReturn, found); });
}

KPY_API_METHOD(vr_list) {
  SupplierListArgs list;
  payables::VendorReturnFilter filter;
  std::vector<VendorReturnPy> rows;
  return run_method<kVrList>(
      KPY_ROAD_ARGS, [&](auto s) { return list.take<kVrList>(s, filter); },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(list.supplier_text, "supplier_id", filter.supplier_id)) return false;
        if (list.status_text) {
          filter.status = payables::parse_vendor_return_status(*list.status_text);
          // An unknown status text parses to an empty value, which on its own would look like a
          // filter with no status, so it is turned into an error that quotes the text.
          if (!filter.status) return fail_value("Invalid vendor return status: " + *list.status_text);
        }
        // The stored rows live only within this step: they are listed first, then converted into
        // rows, which outlives the lambda. A false from either one fails the whole listing.
        std::vector<VendorReturn> stored;
        return returns(c) && c.take(c.database().vendor_returns()->list(std::move(filter)), stored) &&
               convert_all(c, stored, rows, return_to_py);
      },
      [&] { return create_py_list(cls::VendorReturn, std::move(rows)); });
}

KPY_API_METHOD(vr_submit) {
  return move_return(kVrSubmit, KPY_ROAD_ARGS,
                     [](payables::VendorReturnRepository& r, const Uuid& id) { return r.submit(id); });
}

// Parses the id itself through return_id because generate_credit has to be read from the slots as
// well, then joins the same take_return path as the other state changes.
KPY_API_METHOD(vr_process) {
  std::string id_text;
  // Gives the flag a defined value before bool_arg is called on it.
  bool generate_credit = false;
  VendorReturnPy moved;
  return run_method<kVrProcess>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kVrProcess["id"], id_text) &&
               bool_arg(s, kVrProcess["generate_credit"], generate_credit);
      },
      [&](Call& c) {
        Uuid id;
        if (!return_id(id_text, id)) return false;
        return returns(c) && take_return(c, c.database().vendor_returns()->process(id, generate_credit), moved);
      },
      [&] { return return_object(moved); });
}

KPY_API_METHOD(vr_cancel) {
  return move_return(kVrCancel, KPY_ROAD_ARGS,
                     [](payables::VendorReturnRepository& r, const Uuid& id) { return r.cancel(id); });
}

// Only gathers the texts. Ids, decimals and the reason are not parsed here, so an item with a
// malformed quantity can be constructed and the error appears when it is passed to vr_create.
PyObject* construct_VendorReturnItemInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  static constexpr Signature kSignature{"VendorReturnItemInput.__new__()",
                                        kConstructVendorReturnItemInputParams};
  // Sized from the signature's own parameter count, which requires kSignature to be constexpr. The
  // slots hold no usable values until take_tuple_args succeeds, so they are read only after that
  // check.
  PyObject* slots[kSignature.params.size()];
  if (!take_tuple_args(kSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kSignature>(slots);
  VendorReturnItemInputPy in;
  if (!text_arg(s, kSignature["product_id"], in.product_id) || !text_arg(s, kSignature["quantity"], in.quantity) ||
      !text_arg(s, kSignature["unit_cost"], in.unit_cost) || !optional_text_arg(s, kSignature["reason"], in.reason)) {
    // A null return tells CPython that an exception is set, so the argument helpers must have
    // raised one before returning false.
    return nullptr;
  }
  return create_py_object(cls::VendorReturnItemInput, std::move(in));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
