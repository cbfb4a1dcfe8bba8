// Python methods of Products, the reprs of Product and ProductVariant, and
// the constructor of CreateProductVariantInput. create builds the request,
// then hands it to the engine's product service, which validates, stores and
// publishes ProductCreated under the shared mutex.
#include "bindings/catalog/bindings.hpp"
#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/catalog/products/service.hpp"

namespace kestrune::py::catalog_py {
namespace {

// Exposes product creation, lookup, listing and counting to Python. Engine records are placed in
// Python objects as they are, with no separate conversion step. Prices enter as floats on the
// variant input and become decimals only while a product is being created. Reprs and constructors
// work on Python objects alone and never reach the engine.
constexpr Method kCreate{"Products.create()", kProductsCreateParams, "Failed to create product: "};
constexpr Method kGet{"Products.get()", kProductsGetParams, "Failed to get product: "};
constexpr Method kGetVariant{"Products.get_variant_by_sku()", kProductsGetVariantBySkuParams,
                             "Failed to get variant: "};
// An empty parameter list marks a method without arguments; such methods pass their Method as an
// ordinary argument, together with self.
constexpr Method kList{"Products.list()", {}, "Failed to list products: "};
constexpr Method kCount{"Products.count()", {}, "Failed to count products: "};
constexpr Signature kInputSignature{"CreateProductVariantInput.__new__()",
                                    kConstructCreateProductVariantInputParams};

// The input as the engine's variant request; ValueError for a float that has
// no decimal value.
bool to_create_variant(const CreateProductVariantInputPy& in, catalog::CreateProductVariant& out) {
  // Both prices are converted before anything is written, so a failure leaves out untouched.
  std::optional<Decimal> price;
  if (!decimal_from_f64_arg(in.price, "price", price)) return false;
  std::optional<Decimal> compare_at_price;
  if (!decimal_from_f64_arg(in.compare_at_price, "compare_at_price", compare_at_price)) return false;
  out.sku = in.sku;
  out.name = in.name;
  // price is mandatory on the input, so a successful conversion has filled the optional and it can
  // be dereferenced. compare_at_price may be absent and is therefore copied as an optional.
  out.price = *price;
  out.compare_at_price = compare_at_price;
  return true;
}

}  // namespace

// Creates a product with its variants in one request. The variants are read as Python inputs first
// and converted in the engine step.
KPY_API_METHOD(products_create) {
  catalog::CreateProduct input;
  std::optional<std::vector<CreateProductVariantInputPy>> variants;
  catalog::Product created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) &&
               optional_text_arg(s, kCreate["description"], input.description) &&
               optional_input_list_arg(s, kCreate["variants"], cls::CreateProductVariantInput, variants);
      },
      [&](Call& c) {
        // No variants argument leaves input.variants unset, while an empty list makes it an
        // engaged, empty vector.
        if (variants) {
          input.variants.emplace();
          input.variants->reserve(variants->size());
          for (const CreateProductVariantInputPy& v : *variants) {
            catalog::CreateProductVariant variant;
            // One price that can't be converted ends the call before create_product, so a bad
            // second variant doesn't leave a product with only the first.
            if (!to_create_variant(v, variant)) return false;
            input.variants->push_back(std::move(variant));
          }
        }
        // The metric is raised after the product is stored, so failed attempts aren't counted.
        if (!c.take(catalog::create_product(c.database().products(), c.events(), input), created)) return false;
        c.metrics().count(c.metrics().products_created);
        return true;
      },
      [&] { return create_py_object(cls::Product, std::move(created)); });
}

KPY_API_METHOD(products_get) {
  // The product is read straight into the Product object that is returned:
  // made here, under the interpreter lock, and reachable from nowhere else
  // until it is returned, so the engine phase may fill it without the lock.
  PyRef product = PyRef::steal(create_py_object(cls::Product, catalog::Product{}));
  if (!product) return nullptr;
  // This reference points into the Python object and is valid only while product holds it, which
  // covers the whole call.
  catalog::Product& record = as_record<catalog::Product>(product.get())->record;
  // The blank Product exists whether or not a row matches, so a separate flag has to tell a hit
  // from a miss. On a hit, release hands the reference to the caller; on a miss or an error,
  // product drops the blank object when it goes out of scope.
  bool found = false;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.check(c.database().products().get_into(id, record, found)); },
      [&] { return found ? product.release() : py_none(); });
}

// Finds one variant by its SKU. The record needs no converter, so optional_record gets just the
// class and the optional.
KPY_API_METHOD(products_get_variant_by_sku) {
  std::string sku;
  std::optional<catalog::ProductVariant> found;
  return run_method<kGetVariant>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetVariant["sku"], sku); },
      [&](Call& c) { return c.take(c.database().products().get_variant_by_sku(sku), found); },
      [&] { return optional_record(cls::ProductVariant, found); });
}

// Passes a default filter, as the Python method takes no arguments, and moves the rows into the
// list instead of copying them.
KPY_API_NOARGS(products_list) {
  std::vector<catalog::Product> rows;
  return run_method(
      kList, self,
      [&](Call& c) { return c.take(c.database().products().list(catalog::ProductFilter{}), rows); },
      [&] { return create_py_list(cls::Product, std::move(rows)); });
}

KPY_API_NOARGS(products_count) {
  // Kept at 64 bits throughout: 4294967297 cut to 32 bits would come out as 1.
  std::uint64_t count = 0;
  return run_method(
      kCount, self,
      [&](Call& c) { return c.take(c.database().products().count(catalog::ProductFilter{}), count); },
      // The whole count: cutting it to 32 bits would report a wrong number.
      [&] { return PyLong_FromUnsignedLongLong(count); });
}

PyObject* product_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<ProductPy>(self);
  // The read borrow has to be held before the record is touched and until the text is built. It is
  // a named local for that reason; a temporary would end at once.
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
  // The price goes through a float for display only, so the repr isn't a source for the exact
  // decimal.
  return text_to_py("ProductVariant(sku='" + v.sku + "', price=" + format_f64_plain(v.price.to_f64()) + ")");
  KPY_GUARD_END(nullptr)
}

// Reads the four arguments into an input struct that lives in Python until Products.create uses
// it.
PyObject* construct_create_product_variant_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kInputSignature.params.size()];
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kInputSignature>(slots);
  CreateProductVariantInputPy input;
  if (!text_arg(s, kInputSignature["sku"], input.sku)) return nullptr;
  // The float is stored as given. Whether it has a decimal value is decided later, when
  // to_create_variant runs.
  if (!f64_arg(s, kInputSignature["price"], input.price)) return nullptr;
  if (!optional_text_arg(s, kInputSignature["name"], input.name)) return nullptr;
  if (!optional_f64_arg(s, kInputSignature["compare_at_price"], input.compare_at_price)) return nullptr;
  return create_py_object(cls::CreateProductVariantInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py::catalog_py
