// Python methods of Products, the reprs of Product and ProductVariant, and
// the constructor of CreateProductVariantInput. create builds the request,
// then hands it to the engine's product service, which validates, stores and
// publishes ProductCreated under the shared mutex.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/products/service.hpp"

namespace kestrune::py::catalog_py {
namespace {

constexpr const char* kCreateParams[] = {"name", "description", "variants"};
constexpr Signature kCreateSignature{"Products.create()", kCreateParams, 1};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Products.get()", kIdParams, 1};
constexpr const char* kSkuParams[] = {"sku"};
constexpr Signature kGetVariantSignature{"Products.get_variant_by_sku()", kSkuParams, 1};
constexpr const char* kInputParams[] = {"sku", "price", "name", "compare_at_price"};
constexpr Signature kInputSignature{"CreateProductVariantInput.__new__()", kInputParams, 2};

// The input as the engine's variant request; ValueError for a float that has
// no decimal value.
bool to_create_variant(const CreateProductVariantInputPy& in, catalog::CreateProductVariant& out) {
  std::optional<Decimal> price;
  if (!decimal_from_f64_arg(in.price, "price", price)) return false;
  std::optional<Decimal> compare_at_price;
  if (!decimal_from_f64_arg(in.compare_at_price, "compare_at_price", compare_at_price)) return false;
  out.sku = in.sku;
  out.name = in.name;
  out.price = *price;
  out.compare_at_price = compare_at_price;
  return true;
}

}  // namespace

PyObject* products_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  catalog::CreateProduct input;
  if (!text_arg(slots[0], "name", input.name)) return nullptr;
  if (!optional_text_arg(slots[1], "description", input.description)) return nullptr;
  std::optional<std::vector<CreateProductVariantInputPy>> variants;
  if (slots[2] != nullptr) {
    variants.emplace();
    if (!input_list_arg(slots[2], "variants", cls::CreateProductVariantInput, "CreateProductVariantInput",
                        *variants))
      return nullptr;
  }

  LockedCall call(receiver, "Failed to create product: ");
  if (!call.ok()) return nullptr;
  if (variants) {
    input.variants.emplace();
    input.variants->reserve(variants->size());
    for (const CreateProductVariantInputPy& v : *variants) {
      catalog::CreateProductVariant variant;
      if (!to_create_variant(v, variant)) return nullptr;
      input.variants->push_back(std::move(variant));
    }
  }
  catalog::Product created;
  if (!call.take(catalog::create_product(*call.database().products(), call.state().events(), input), created))
    return nullptr;
  return create_py_object(cls::Product, std::move(created));
  KPY_GUARD_END(nullptr)
}

PyObject* products_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string_view id_text;
  if (!noted(to_text_view(slots[0], id_text), "id")) return nullptr;
  LockedCall call(receiver, "Failed to get product: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!plain_uuid_arg(id_text, id)) return nullptr;
  std::optional<catalog::Product> found;
  if (!call.check(call.database().products()->get_into(id, found))) return nullptr;
  call.finish();
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::Product, std::move(*found));
  KPY_GUARD_END(nullptr)
}

PyObject* products_get_variant_by_sku(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[1];
  if (!take_fastcall_args(kGetVariantSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string sku;
  if (!text_arg(slots[0], "sku", sku)) return nullptr;
  LockedCall call(receiver, "Failed to get variant: ");
  if (!call.ok()) return nullptr;
  std::optional<catalog::ProductVariant> found;
  if (!call.take(call.database().products()->get_variant_by_sku(sku), found)) return nullptr;
  if (!found) Py_RETURN_NONE;
  return create_py_object(cls::ProductVariant, std::move(*found));
  KPY_GUARD_END(nullptr)
}

PyObject* products_list(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to list products: ");
  if (!call.ok()) return nullptr;
  std::vector<catalog::Product> rows;
  if (!call.take(call.database().products()->list(catalog::ProductFilter{}), rows)) return nullptr;
  return create_py_list(cls::Product, std::move(rows));
  KPY_GUARD_END(nullptr)
}

PyObject* products_count(PyObject* self, PyObject*) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  LockedCall call(receiver, "Failed to count products: ");
  if (!call.ok()) return nullptr;
  std::uint64_t count = 0;
  if (!call.take(call.database().products()->count(catalog::ProductFilter{}), count)) return nullptr;
  // The whole count: cutting it to 32 bits would report a wrong number.
  return PyLong_FromUnsignedLongLong(count);
  KPY_GUARD_END(nullptr)
}

PyObject* product_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ProductPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const ProductPy& p = o->record;
  return text_to_py("Product(name='" + p.name + "', slug='" + p.slug + "', status='" +
                    std::string(catalog::product_status_text(p.status)) + "')");
  KPY_GUARD_END(nullptr)
}

PyObject* product_variant_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ProductVariantPy>(self);
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const ProductVariantPy& v = o->record;
  return text_to_py("ProductVariant(sku='" + v.sku + "', price=" + format_f64_plain(v.price.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

PyObject* construct_create_product_variant_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  CreateProductVariantInputPy input;
  if (!text_arg(slots[0], "sku", input.sku)) return nullptr;
  if (!noted(to_f64(slots[1], input.price), "price")) return nullptr;
  if (!optional_text_arg(slots[2], "name", input.name)) return nullptr;
  if (slots[3] != nullptr) {
    double compare_at_price = 0.0;
    if (!noted(to_f64(slots[3], compare_at_price), "compare_at_price")) return nullptr;
    input.compare_at_price = compare_at_price;
  }
  return create_py_object(cls::CreateProductVariantInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
