// Python methods of Wishlists (capability code 6).
#include <string>
#include <type_traits>

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_call.hpp"
#include "bindings/commerce/id_call.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/customers/wishlists/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kCapability = database::BackendCapability::Wishlists;

constexpr const char* kCreateParams[] = {"customer_id", "name", "is_public"};
// is_public defaults to False: an explicit None reaches the bool check.
constexpr Signature kCreateSignature{"Wishlists.create()", kCreateParams, 2, 1u << 2};
constexpr const char* kIdParams[] = {"id"};
constexpr Signature kGetSignature{"Wishlists.get()", kIdParams, 1};
constexpr Signature kDeleteSignature{"Wishlists.delete()", kIdParams, 1};
constexpr const char* kUpdateParams[] = {"id", "name", "is_public"};
constexpr Signature kUpdateSignature{"Wishlists.update()", kUpdateParams, 1};
constexpr const char* kListParams[] = {"customer_id", "is_public", "limit", "offset"};
constexpr Signature kListSignature{"Wishlists.list()", kListParams, 0};
constexpr const char* kAddParams[] = {"wishlist_id", "product_id", "variant_id",
                                      "note",        "quantity",   "priority"};
constexpr Signature kAddSignature{"Wishlists.add_item()", kAddParams, 2};
constexpr const char* kRemoveParams[] = {"wishlist_id", "product_id"};
constexpr Signature kRemoveSignature{"Wishlists.remove_item()", kRemoveParams, 2};

PyObject* wishlist_object(const customers::Wishlist& w) {
  return create_py_object(cls::Wishlist, wishlist_to_py(w));
}

template <typename Call, typename Convert>
PyObject* with_id(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  const Signature& signature, const char* prefix, Call&& run, Convert&& convert) {
  return call_with_id(
      self, args, nargs, kwnames, signature, prefix, kCapability,
      [](database::Database& db) { return db.wishlists(); },
      [](std::string_view text, Uuid& id) { return uuid_arg_or(text, "Invalid UUID", id); },
      std::forward<Call>(run), std::forward<Convert>(convert));
}

}  // namespace

PyObject* wishlists_create(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kCreateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string customer_text;
  customers::CreateWishlist input;
  if (!text_arg(slots[0], "customer_id", customer_text)) return nullptr;
  if (!text_arg(slots[1], "name", input.name)) return nullptr;
  if (slots[2] != nullptr && !noted(to_bool(slots[2], input.is_public), "is_public"))
    return nullptr;
  LockedCall call(receiver, "Failed to create wishlist: ");
  if (!call.ok()) return nullptr;
  if (!uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::Wishlist created;
  if (!call.take(call.database().wishlists()->create(std::move(input)), created)) return nullptr;
  call.finish();
  return wishlist_object(created);
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kGetSignature, "Failed to get wishlist: ",
      [](const customers::WishlistRepository& r, const Uuid& id) { return r.get(id); },
      [](std::optional<customers::Wishlist> found) -> PyObject* {
        if (!found) Py_RETURN_NONE;
        return wishlist_object(*found);
      });
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_update(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[3];
  if (!take_fastcall_args(kUpdateSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string id_text;
  customers::UpdateWishlist changes;
  if (!text_arg(slots[0], "id", id_text)) return nullptr;
  if (!optional_text_arg(slots[1], "name", changes.name)) return nullptr;
  if (!optional_bool_arg(slots[2], "is_public", changes.is_public)) return nullptr;
  LockedCall call(receiver, "Failed to update wishlist: ");
  if (!call.ok()) return nullptr;
  Uuid id;
  if (!uuid_arg_or(id_text, "Invalid UUID", id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::Wishlist updated;
  if (!call.take(call.database().wishlists()->update(id, std::move(changes)), updated))
    return nullptr;
  call.finish();
  return wishlist_object(updated);
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[4];
  if (!take_fastcall_args(kListSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  customers::WishlistFilter filter;
  std::optional<std::string> customer_text;
  if (!optional_text_arg(slots[0], "customer_id", customer_text)) return nullptr;
  if (!optional_bool_arg(slots[1], "is_public", filter.is_public)) return nullptr;
  if (!optional_u32_arg(slots[2], "limit", filter.limit)) return nullptr;
  if (!optional_u32_arg(slots[3], "offset", filter.offset)) return nullptr;
  LockedCall call(receiver, "Failed to list wishlists: ");
  if (!call.ok()) return nullptr;
  if (customer_text) {
    Uuid id;
    if (!uuid_arg_or(*customer_text, "Invalid customer UUID", id)) return nullptr;
    filter.customer_id = id;
  }
  if (!call.require(kCapability)) return nullptr;
  std::vector<customers::Wishlist> rows;
  if (!call.take(call.database().wishlists()->list(std::move(filter)), rows)) return nullptr;
  call.finish();
  std::vector<WishlistPy> out;
  out.reserve(rows.size());
  for (const auto& w : rows) out.push_back(wishlist_to_py(w));
  return create_py_list(cls::Wishlist, std::move(out));
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_delete(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  KPY_GUARD_BEGIN
  return with_id(
      self, args, nargs, kwnames, kDeleteSignature, "Failed to delete wishlist: ",
      [](const customers::WishlistRepository& r, const Uuid& id) { return r.delete_wishlist(id); },
      [](Unit) -> PyObject* { Py_RETURN_NONE; });
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_add_item(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[6];
  if (!take_fastcall_args(kAddSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string wishlist_text, product_text;
  customers::AddWishlistItem input;
  if (!text_arg(slots[0], "wishlist_id", wishlist_text)) return nullptr;
  if (!text_arg(slots[1], "product_id", product_text)) return nullptr;
  if (!optional_text_arg(slots[2], "variant_id", input.variant_id)) return nullptr;
  if (!optional_text_arg(slots[3], "note", input.note)) return nullptr;
  if (!optional_u32_arg(slots[4], "quantity", input.quantity)) return nullptr;
  if (!optional_i32_arg(slots[5], "priority", input.priority)) return nullptr;
  LockedCall call(receiver, "Failed to add wishlist item: ");
  if (!call.ok()) return nullptr;
  Uuid wishlist_id;
  if (!uuid_arg_or(wishlist_text, "Invalid wishlist UUID", wishlist_id)) return nullptr;
  if (!uuid_arg_or(product_text, "Invalid product UUID", input.product_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  customers::WishlistItem added;
  if (!call.take(call.database().wishlists()->add_item(wishlist_id, std::move(input)), added))
    return nullptr;
  call.finish();
  return create_wishlist_item_pyobject(wishlist_item_to_py(added));
  KPY_GUARD_END(nullptr)
}

PyObject* wishlists_remove_item(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[2];
  if (!take_fastcall_args(kRemoveSignature, args, nargs, kwnames, slots)) return nullptr;
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string wishlist_text, product_text;
  if (!text_arg(slots[0], "wishlist_id", wishlist_text)) return nullptr;
  if (!text_arg(slots[1], "product_id", product_text)) return nullptr;
  LockedCall call(receiver, "Failed to remove wishlist item: ");
  if (!call.ok()) return nullptr;
  Uuid wishlist_id, product_id;
  if (!uuid_arg_or(wishlist_text, "Invalid wishlist UUID", wishlist_id)) return nullptr;
  if (!uuid_arg_or(product_text, "Invalid product UUID", product_id)) return nullptr;
  if (!call.require(kCapability)) return nullptr;
  Unit done;
  if (!call.take(call.database().wishlists()->remove_item(wishlist_id, product_id), done))
    return nullptr;
  call.finish();
  Py_RETURN_NONE;
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
