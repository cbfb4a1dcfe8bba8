// Python methods of Wishlists (capability code 6).
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/customers/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "engine/domains/customers/wishlists/repository.hpp"

namespace kestrune::py {
namespace {

// Serves the wishlist calls of Python: whole lists can be created, read, changed, listed and
// deleted, and single items added or removed. The argument step fills locals and input records,
// the database step parses the ids and calls the repository, and the last step builds the result.
// The capability check always stands right before the repository call, since wishlists() is
// dereferenced there. Id checks come before it, so a malformed id is reported even when the
// backend has no wishlists.
constexpr auto kCapability = database::BackendCapability::Wishlists;

// is_public defaults to False: an explicit None reaches the bool check.
constexpr Method kCreate{"Wishlists.create()", kWishlistsCreateParams,
                         "Failed to create wishlist: "};
constexpr Method kGet{"Wishlists.get()", kWishlistsGetParams, "Failed to get wishlist: "};
constexpr Method kDelete{"Wishlists.delete()", kWishlistsDeleteParams, "Failed to delete wishlist: "};
constexpr Method kUpdate{"Wishlists.update()", kWishlistsUpdateParams, "Failed to update wishlist: "};
constexpr Method kList{"Wishlists.list()", kWishlistsListParams, "Failed to list wishlists: "};
constexpr Method kAdd{"Wishlists.add_item()", kWishlistsAddItemParams, "Failed to add wishlist item: "};
constexpr Method kRemove{"Wishlists.remove_item()", kWishlistsRemoveItemParams,
                         "Failed to remove wishlist item: "};

// Shared by create and update, which both return the complete wishlist, items included, as the
// repository gave it back.
PyObject* wishlist_object(const customers::Wishlist& w) {
  return create_py_object(cls::Wishlist, wishlist_to_py(w));
}

}  // namespace

KPY_API_METHOD(wishlists_create) {
  // Kept as text here and parsed in the database step, straight into input.customer_id.
  std::string_view customer_text;
  customers::CreateWishlist input;
  customers::Wishlist created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreate["customer_id"], customer_text) &&
               text_arg(s, kCreate["name"], input.name) &&
               bool_arg(s, kCreate["is_public"], input.is_public);
      },
      [&](Call& c) {
        // The id must be written before input is moved into create. The && chain fixes that order
        // and also skips the create when the id is malformed.
        return uuid_arg_or(customer_text, "Invalid customer UUID", input.customer_id) &&
               c.require(kCapability) &&
               c.take(c.database().wishlists()->create(std::move(input)), created);
      },
      [&] { return wishlist_object(created); });
}

KPY_API_METHOD(wishlists_get) {
  std::optional<customers::Wishlist> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // A wishlist that is not there counts as success with an empty found; only a real failure
        // makes take return false.
        return c.require(kCapability) && c.take(c.database().wishlists()->get(id), found);
      },
      [&] { return optional_record(cls::Wishlist, found, wishlist_to_py); });
}

KPY_API_METHOD(wishlists_update) {
  std::string_view id_text;
  // Name and is_public are read directly into the changes. An omitted one adds no change, so a
  // call can alter either without touching the other.
  customers::UpdateWishlist changes;
  customers::Wishlist updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) &&
               optional_text_arg(s, kUpdate["name"], changes.name) &&
               optional_bool_arg(s, kUpdate["is_public"], changes.is_public);
      },
      [&](Call& c) {
        Uuid id;
        // The id is the only value still to be parsed here, because the changes were complete once
        // the arguments had been read.
        return plain_uuid_text(id_text, id) && c.require(kCapability) &&
               c.take(c.database().wishlists()->update(id, std::move(changes)), updated);
      },
      [&] { return wishlist_object(updated); });
}

KPY_API_METHOD(wishlists_list) {
  customers::WishlistFilter filter;
  // The customer id cannot go straight into the filter like the other arguments, as it first has
  // to be parsed as a UUID.
  std::optional<std::string> customer_text;
  std::vector<customers::Wishlist> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["customer_id"], customer_text) &&
               optional_bool_arg(s, kList["is_public"], filter.is_public) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // Without a customer the filter keeps no customer condition, and the list is not limited
        // to one person's wishlists.
        if (customer_text) {
          Uuid id;
          if (!uuid_arg_or(*customer_text, "Invalid customer UUID", id)) return false;
          filter.customer_id = id;
        }
        return c.require(kCapability) &&
               c.take(c.database().wishlists()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Wishlist, rows, wishlist_to_py); });
}

KPY_API_METHOD(wishlists_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        // Only takes up the success of the delete; the method answers None.
        Unit done;
        return c.require(kCapability) &&
               c.take(c.database().wishlists()->delete_wishlist(id), done);
      },
      py_none);
}

KPY_API_METHOD(wishlists_add_item) {
  std::string_view wishlist_text, product_text;
  // Filled in two steps: the optional fields while the arguments are read, the product id in the
  // database step. Fields that are left out keep what AddWishlistItem starts with.
  customers::AddWishlistItem input;
  customers::WishlistItem added;
  return run_method<kAdd>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Quantity is read as unsigned and priority as signed, so a priority may be negative but a
        // quantity may not.
        return text_view_arg(s, kAdd["wishlist_id"], wishlist_text) &&
               text_view_arg(s, kAdd["product_id"], product_text) &&
               optional_text_arg(s, kAdd["variant_id"], input.variant_id) &&
               optional_text_arg(s, kAdd["note"], input.note) &&
               optional_u32_arg(s, kAdd["quantity"], input.quantity) &&
               optional_i32_arg(s, kAdd["priority"], input.priority);
      },
      [&](Call& c) {
        Uuid wishlist_id;
        // The wishlist id travels beside the input, not inside it, and is checked first: with two
        // malformed ids the message names the wishlist. The result is the added item alone, not
        // the whole wishlist.
        return uuid_arg_or(wishlist_text, "Invalid wishlist UUID", wishlist_id) &&
               uuid_arg_or(product_text, "Invalid product UUID", input.product_id) &&
               c.require(kCapability) &&
               c.take(c.database().wishlists()->add_item(wishlist_id, std::move(input)), added);
      },
      [&] { return create_wishlist_item_pyobject(wishlist_item_to_py(added)); });
}

KPY_API_METHOD(wishlists_remove_item) {
  // An item is addressed by wishlist and product only; the variant id that add_item accepts is not
  // an argument here.
  std::string_view wishlist_text, product_text;
  return run_method<kRemove>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRemove["wishlist_id"], wishlist_text) &&
               text_view_arg(s, kRemove["product_id"], product_text);
      },
      [&](Call& c) {
        Uuid wishlist_id, product_id;
        Unit done;
        // Both ids must parse before the repository is called, so a malformed product id cannot
        // lead to a removal.
        return uuid_arg_or(wishlist_text, "Invalid wishlist UUID", wishlist_id) &&
               uuid_arg_or(product_text, "Invalid product UUID", product_id) &&
               c.require(kCapability) &&
               c.take(c.database().wishlists()->remove_item(wishlist_id, product_id), done);
      },
      py_none);
}

}  // namespace kestrune::py
