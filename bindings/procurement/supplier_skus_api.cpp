// Python methods of SupplierSkus and the constructor of its bulk input
// class. Every data method checks the module's capability before it takes
// the repository; identifiers, decimals and the currency are read after the
// shared lock is taken.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/procurement/receiving_bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/procurement/supplier_sku_repository.hpp"

namespace kestrune::py {
namespace {

using procurement::SupplierSku;

// Each method below that reaches the repository passes this to c.require() to the left of the
// repository call in the same && chain. When the check fails, the chain stops there and
// supplier_skus() is not called.
constexpr auto kCapability = database::BackendCapability::SupplierSkus;

// A Method joins the Python-facing name, the parameter table and the start of the failure text,
// which ends in ": " so that the cause can follow. The names looked up as kCreate["..."] below
// must exist in that table.
constexpr Method kCreate{"SupplierSkus.create()", kSupplierSkusCreateParams,
                         "Failed to create supplier SKU: "};
constexpr Method kGet{"SupplierSkus.get()", kSupplierSkusGetParams, "Failed to get supplier SKU: "};
constexpr Method kUpdate{"SupplierSkus.update()", kSupplierSkusUpdateParams,
                         "Failed to update supplier SKU: "};
constexpr Method kList{"SupplierSkus.list()", kSupplierSkusListParams, "Failed to list supplier SKUs: "};
constexpr Method kDelete{"SupplierSkus.delete()", kSupplierSkusDeleteParams,
                         "Failed to delete supplier SKU: "};
constexpr Method kBulk{"SupplierSkus.bulk_upsert()", kSupplierSkusBulkUpsertParams,
                       "Failed to bulk upsert supplier SKUs: "};

// A plain Signature, with no failure text of its own: the constructor only stores values and makes
// no database call.
constexpr Signature kBulkItemSignature{"SupplierSkuBulkItemInput.__new__()",
                                       kConstructSupplierSkuBulkItemInputParams};

// Fixes the label, so that get, update and delete describe a bad id alike. get and delete hand it
// to run_id_method as their id reader; update calls it directly because it takes more arguments
// than the id.
bool sku_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "supplier SKU", out); }

}  // namespace

// Works in three steps given to run_method: read the Python arguments into locals, parse them and
// call the repository, then build the Python object. The locals live outside the lambdas because
// each step picks up what the one before it left there.
KPY_API_METHOD(supplier_skus_create) {
  std::string_view product_text, supplier_text;
  std::optional<std::string> unit_cost, currency, min_order_qty;
  procurement::CreateSupplierSku input;
  SupplierSku created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Text that still needs parsing waits in locals, while sku and lead_time_days go straight
        // into input, with no further check in this method. The two string_views own nothing, so
        // the argument text must stay alive until the next step has parsed them.
        return text_view_arg(s, kCreate["product_id"], product_text) &&
               text_view_arg(s, kCreate["supplier_id"], supplier_text) && text_arg(s, kCreate["sku"], input.sku) &&
               optional_text_arg(s, kCreate["unit_cost"], unit_cost) &&
               optional_text_arg(s, kCreate["currency"], currency) &&
               optional_text_arg(s, kCreate["min_order_qty"], min_order_qty) &&
               optional_i32_arg(s, kCreate["lead_time_days"], input.lead_time_days);
      },
      [&](Call& c) {
        // The order of the chain decides which error the caller sees: with both a bad product_id
        // and a bad supplier_id, only the product is reported. The capability comes after the
        // parsing, so a malformed argument is reported even on a backend without supplier SKUs.
        // input is moved from only once all its fields are set.
        return parse_uuid_arg(product_text, "product", input.product_id) &&
               parse_uuid_arg(supplier_text, "supplier", input.supplier_id) &&
               parse_optional_decimal_arg(unit_cost, "unit_cost", input.unit_cost) &&
               parse_optional_currency_code_arg(currency, input.currency) &&
               parse_optional_decimal_arg(min_order_qty, "min_order_qty", input.min_order_qty) &&
               c.require(kCapability) && c.take(c.database().supplier_skus()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::SupplierSku, std::move(created)); });
}

KPY_API_METHOD(supplier_skus_get) {
  // Keeps two outcomes apart: a failed lookup makes c.take() return false, while a lookup that
  // finds nothing succeeds and leaves this empty, for optional_record to turn into None.
  std::optional<SupplierSku> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, sku_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().supplier_skus()->get(id), found);
      },
      [&] { return optional_record(cls::SupplierSku, found); });
}

// Differs from create in that sku is optional and is_preferred can be set, while the product and
// supplier cannot be changed: no argument for them is read.
KPY_API_METHOD(supplier_skus_update) {
  std::string_view id_text;
  std::optional<std::string> unit_cost, currency, min_order_qty;
  procurement::UpdateSupplierSku changes;
  SupplierSku updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["sku"], changes.sku) &&
               optional_text_arg(s, kUpdate["unit_cost"], unit_cost) &&
               optional_text_arg(s, kUpdate["currency"], currency) &&
               optional_text_arg(s, kUpdate["min_order_qty"], min_order_qty) &&
               optional_i32_arg(s, kUpdate["lead_time_days"], changes.lead_time_days) &&
               optional_bool_arg(s, kUpdate["is_preferred"], changes.is_preferred);
      },
      [&](Call& c) {
        // Holds a usable value only after sku_id returns true. The && chain guarantees that, since
        // update() is its last operand.
        Uuid id;
        return sku_id(id_text, id) && parse_optional_decimal_arg(unit_cost, "unit_cost", changes.unit_cost) &&
               parse_optional_currency_code_arg(currency, changes.currency) &&
               parse_optional_decimal_arg(min_order_qty, "min_order_qty", changes.min_order_qty) &&
               c.require(kCapability) &&
               c.take(c.database().supplier_skus()->update(id, std::move(changes)), updated);
      },
      [&] { return create_py_object(cls::SupplierSku, std::move(updated)); });
}

// Both ids are optional filters. With no arguments the filter goes to the repository as
// default-constructed, so any default limit comes from SupplierSkuFilter and not from here.
KPY_API_METHOD(supplier_skus_list) {
  std::optional<std::string> supplier_text, product_text;
  procurement::SupplierSkuFilter filter;
  std::vector<SupplierSku> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["supplier_id"], supplier_text) &&
               optional_text_arg(s, kList["product_id"], product_text) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return parse_optional_uuid_arg(supplier_text, "supplier_id", filter.supplier_id) &&
               parse_optional_uuid_arg(product_text, "product_id", filter.product_id) && c.require(kCapability) &&
               c.take(c.database().supplier_skus()->list(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::SupplierSku, std::move(rows)); });
}

KPY_API_METHOD(supplier_skus_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, sku_id,
      [&](Call& c, const Uuid& id) {
        // check() instead of take(), because success carries no value to keep. Whether an unknown
        // id counts as a failure is decided by delete_sku.
        return c.require(kCapability) && c.check(c.database().supplier_skus()->delete_sku(id));
      },
      [] { return py_none(); });
}

// The items pass through two forms: items holds the Python-side values with ids and costs still as
// text, converted holds the engine's typed ones. The supplier is given once and applies to the
// whole batch.
KPY_API_METHOD(supplier_skus_bulk_upsert) {
  std::string_view supplier_text;
  std::vector<SupplierSkuBulkItemInputPy> items;
  Uuid supplier_id;
  std::vector<procurement::SupplierSkuBulkItem> converted;
  std::uint64_t written = 0;
  return run_method<kBulk>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kBulk["supplier_id"], supplier_text) &&
               input_list_arg(s, kBulk["items"], cls::SupplierSkuBulkItemInput, items);
      },
      [&](Call& c) {
        // The supplier is parsed before the loop, so a bad supplier_id is reported ahead of any
        // bad item.
        if (!parse_uuid_arg(supplier_text, "supplier", supplier_id)) return false;
        // Every item is read before anything is stored: one bad item stores none.
        converted.reserve(items.size());
        // With three items of which the second has a malformed unit_cost, the loop returns false
        // with one entry in converted, and bulk_upsert is never reached. An empty list skips the
        // loop and passes an empty vector on.
        for (SupplierSkuBulkItemInputPy& item : items) {
          procurement::SupplierSkuBulkItem out;
          if (!parse_uuid_arg(item.product_id, "product", out.product_id) ||
              !parse_optional_decimal_arg(item.unit_cost, "unit_cost", out.unit_cost))
            return false;
          // Moves out of the local vector's element, which nothing reads again. It comes after
          // both parses, so an item is taken apart only once it is known to convert.
          out.sku = std::move(item.sku);
          converted.push_back(std::move(out));
        }
        // written receives the count bulk_upsert reports. It is unsigned 64-bit, hence the
        // unsigned conversion to a Python int below.
        return c.require(kCapability) &&
               c.take(c.database().supplier_skus()->bulk_upsert(supplier_id, std::move(converted)), written);
      },
      [&] { return PyLong_FromUnsignedLongLong(written); });
}

// Keeps product_id and unit_cost as text without parsing them: an item with product_id "abc" is
// built without complaint and fails only when bulk_upsert parses it. Returning nullptr is how
// CPython is told that an exception was raised.
PyObject* construct_supplier_sku_bulk_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kBulkItemSignature.params.size()];
  if (!take_tuple_args(kBulkItemSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kBulkItemSignature>(slots);
  SupplierSkuBulkItemInputPy input;
  if (!text_arg(s, kBulkItemSignature["product_id"], input.product_id) ||
      !text_arg(s, kBulkItemSignature["sku"], input.sku) ||
      !optional_text_arg(s, kBulkItemSignature["unit_cost"], input.unit_cost))
    return nullptr;
  return create_py_object(cls::SupplierSkuBulkItemInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
