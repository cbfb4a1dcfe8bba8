// The SQLite cart operations. Every change reads the cart with its lines
// inside the write unit, applies the change to the record, recomputes the
// totals and writes the cart row and the touched lines back, so a failed
// change leaves the cart as it was.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.hpp"
#include "engine/core/validators.hpp"
#include "engine/domains/carts/cart_discount.hpp"
#include "engine/domains/carts/cart_store.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "engine/storage/statement_builder.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::carts {

namespace {

using storage::Statement;

// Lets a domain refusal travel through code whose error type is SqliteAccessError. The lambdas
// below return it this way, so a refusal and a storage failure leave a unit by the same path.
Err<SqliteAccessError> boxed(CommerceError error) { return Err(SqliteAccessError::boxed(std::move(error))); }

// Used by the read paths, which do not go through run_write_unit. It turns the storage error into
// the CommerceError the public methods return and passes a good value through unchanged.
template <typename T>
Result<T, CommerceError> mapped(Result<T, SqliteAccessError> r) {
  if (!r.ok()) return Err(storage::map_sqlite_error(std::move(r).error()));
  return std::move(r).value();
}

// Gate for content changes, called after the cart is read in the same unit, so the status tested
// is the one being changed from. Status moves do not pass here; they carry their own lists of
// allowed statuses.
Status<SqliteAccessError> require_open(const Cart& cart) {
  if (cart_status_is_open(cart.status)) return Unit{};
  return boxed(CommerceError::conflict("Cart cannot be modified in status: " +
                                       std::string(cart_status_text(cart.status))));
}

// Writes the cart read as `stored` in this write unit, changed since.
Result<Cart, SqliteAccessError> save(Connection& connection, Cart& cart, const CartIndexedColumns& stored) {
  // One instant serves both the cart row and its lines, so they carry the same update time.
  const Instant now = Instant::now();
  // The totals must be refreshed before the row is written, because the row carries them. A
  // failure here returns before save has written anything.
  KR_TRY(refresh_totals(connection, cart));
  cart.updated_at = now;
  KR_TRY(write_cart_row(connection, cart, stored));
  // Every line is written here, so a change that only alters a line's quantity can edit the record
  // and leave the SQL to this step. Added and removed lines need their own INSERT or DELETE in the
  // change itself.
  KR_TRY(write_all_item_totals(connection, cart, now));
  return cart;
}

// Runs `change` on the open cart in one write unit and writes the result.
template <typename F>
Result<Cart, CommerceError> change_open_cart(const storage::DbPool& pool, const Uuid& cart_id, F&& change) {
  // Any error returned from this lambda ends the unit as a failure, including one that comes after
  // `change` has already run its own SQL on the connection.
  return storage::run_write_unit(pool, [&](Connection& connection) -> Result<Cart, SqliteAccessError> {
    KR_ASSIGN(Cart cart, read_full_cart(connection, cart_id));
    KR_TRY(require_open(cart));
    // The snapshot has to be taken before `change` runs. Taken later it would hold the new values,
    // and write_cart_row would be told that they were the stored ones.
    const CartIndexedColumns stored = CartIndexedColumns::of(cart);
    // `change` gets the cart with its lines loaded and edits it in place. It need not touch totals
    // or updated_at, as save sets both afterwards.
    KR_TRY(change(connection, cart));
    return save(connection, cart, stored);
  });
}

// Moves the cart between statuses in one write unit.
Result<Cart, CommerceError> move_status(const storage::DbPool& pool, const Uuid& cart_id,
                                        std::initializer_list<CartStatus> from, CartStatus to) {
  return storage::run_write_unit(pool, [&](Connection& connection) -> Result<Cart, SqliteAccessError> {
    KR_ASSIGN(Cart cart, read_full_cart(connection, cart_id));
    // Asking for the status the cart already has succeeds without a write, so a repeated call is
    // harmless and updated_at stays put. This holds although `to` is not in the `from` lists
    // passed below.
    if (cart.status == to) return cart;
    // There is no require_open here, which is what lets reactivate reach abandoned and expired
    // carts. The caller's list alone decides what may move.
    if (std::find(from.begin(), from.end(), cart.status) == from.end()) {
      return boxed(CommerceError::conflict("Cannot move cart from " + std::string(cart_status_text(cart.status)) +
                                           " to " + std::string(cart_status_text(to))));
    }
    cart.status = to;
    cart.updated_at = Instant::now();
    // Only the status and the time changed, so neither the totals nor the lines are written again.
    KR_TRY(write_cart_row(connection, cart));
    return cart;
  });
}

// A line naming a variant or product must name an existing one that is
// still sold: an inactive variant or an archived product is refused.
Status<SqliteAccessError> check_sellable(Connection& connection, const AddCartItem& item) {
  // The variant is looked at first because its row also leads to the product. When both ids are
  // given, this one query settles both and the product lookup further down is not reached.
  if (item.variant_id) {
    KR_ASSIGN(Statement variant,
              connection.prepare_cached("SELECT v.is_active, p.status, v.product_id FROM product_variants v "
                                        "JOIN products p ON p.id = v.product_id WHERE v.id = ?"));
    variant.bind_text(1, item.variant_id->to_string());
    KR_ASSIGN(bool found, variant.step());
    // The inner join means that a variant whose product row is gone also ends here, reported as a
    // variant that was not found.
    if (!found) {
      variant.reset();
      return boxed(CommerceError::product_variant_not_found(item.variant_id->to_string()));
    }
    // The columns are copied into locals before the reset, since a SQLite row can no longer be
    // read once its statement is reset. The reset also releases the cached statement's read before
    // the unit goes on to write.
    KR_ASSIGN(std::int64_t active, variant.get_i64(0));
    KR_ASSIGN(std::string status, variant.get_text(1));
    KR_ASSIGN(std::string product_id, variant.get_text(2));
    variant.reset();
    if (active == 0 || status == "archived") return boxed(CommerceError::product_not_purchasable());
    // The ids are compared as text, in the form to_string gives, against the id stored in the
    // variant's row. A real variant paired with another product's id is refused as bad input.
    if (item.product_id && item.product_id->to_string() != product_id) {
      return boxed(CommerceError::invalid_input("variant_id", "does not belong to the given product"));
    }
    return Unit{};
  }
  // Reached only when no variant is named, so the product's own status is all there is to test.
  if (item.product_id) {
    KR_ASSIGN(Statement product, connection.prepare_cached("SELECT status FROM products WHERE id = ?"));
    product.bind_text(1, item.product_id->to_string());
    KR_ASSIGN(bool found, product.step());
    if (!found) {
      product.reset();
      return boxed(CommerceError::product_not_found(item.product_id->to_string()));
    }
    KR_ASSIGN(std::string status, product.get_text(0));
    product.reset();
    if (status == "archived") return boxed(CommerceError::product_not_purchasable());
  }
  // A line that names neither a variant nor a product passes without a catalog lookup.
  return Unit{};
}

// Shared by list and count so that both select by the same conditions. Each filter that is set
// narrows the result further, which is why the base queries start with WHERE 1 = 1: there is
// always a clause to extend, even with no filter set.
void append_filter(const CartFilter& filter, storage::StatementBuilder& q) {
  if (filter.customer_id) q.equal("customer_id", filter.customer_id->to_string());
  if (filter.customer_email) q.equal("customer_email", *filter.customer_email);
  if (filter.status) q.equal("status", std::string(cart_status_text(*filter.status)));
}

// The rate request of a cart: its shipping address, the weight of its
// shipped lines (none when no line has a weight) and its discounted subtotal.
Result<shipping::ShippingRateRequest, SqliteAccessError> rate_request(const Cart& cart) {
  // The address decides which rates apply, so a cart without one is refused here, for both
  // shipping_rates and select_shipping_rate.
  if (!cart.shipping_address) return boxed(CommerceError::validation("Cart has no shipping address"));
  shipping::ShippingRateRequest request;
  request.country = cart.shipping_address->country;
  request.region = cart.shipping_address->state;
  request.postal_code = cart.shipping_address->postal_code;
  request.currency = cart.currency;
  for (const CartItem& item : cart.items) {
    // Such a line adds nothing, and request.weight stays unset until the first line that counts.
    // An unset weight is therefore different from a weight of zero.
    if (!item.requires_shipping || !item.weight) continue;
    // Weight is per unit. Two units of 1.5 and three of 0.2 give 3.0, then 0.6 + 3.0 = 3.6. The
    // first weighted line skips the addition, as there is no running weight yet.
    auto line = item.weight->checked_mul(Decimal::from_i64(item.quantity));
    if (line.ok() && request.weight) line = line.value().checked_add(*request.weight);
    // `line` holds the result of the multiplication or, if it was made, of the addition, so this
    // one test catches a failure in either.
    if (!line.ok()) return boxed(CommerceError::validation("Cart weight out of range: " + line.error()));
    request.weight = line.value();
  }
  // Shipping is left out of the amount the rates are judged by: a subtotal of 80.00 with a
  // discount of 15.00 asks for rates on 65.00. It relies on the stored totals being current, which
  // save sees to after each change.
  auto total = cart.subtotal.checked_sub(cart.discount_amount);
  if (!total.ok()) return boxed(CommerceError::validation("Cart total out of range: " + total.error()));
  request.order_total = total.value();
  return request;
}

}  // namespace

Result<std::vector<shipping::ZoneShippingRate>, CommerceError> CartRepository::shipping_rates(
    const Uuid& cart_id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  // The lambda gives the steps inside one error type, SqliteAccessError, so each can return early
  // and the conversion happens once, in mapped.
  return mapped([&]() -> Result<std::vector<shipping::ZoneShippingRate>, SqliteAccessError> {
    KR_ASSIGN(Cart cart, read_full_cart(*connection, cart_id));
    KR_ASSIGN(shipping::ShippingRateRequest request, rate_request(cart));
    return shipping::calculate_rates(*connection, request);
  }());
}

// The caller passes only the method's id, not a price. The rates are worked out again inside the
// write unit, so the amount stored fits the address, weight and total the cart has at that moment,
// not those of an earlier shipping_rates call.
Result<Cart, CommerceError> CartRepository::select_shipping_rate(const Uuid& cart_id, const Uuid& method_id) const {
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    KR_ASSIGN(shipping::ShippingRateRequest request, rate_request(cart));
    KR_ASSIGN(std::vector<shipping::ZoneShippingRate> rates, shipping::calculate_rates(connection, request));
    for (const shipping::ZoneShippingRate& rate : rates) {
      if (rate.method_id != method_id) continue;
      const std::uint32_t scale = currency_scale(cart.currency);
      cart.shipping_method = rate.method_name;
      cart.shipping_carrier = rate.carrier;
      // Rounding limits the places and rescaling then fixes their number: at two places 7.126
      // becomes 7.13 and 7.5 becomes 7.50.
      cart.shipping_amount = rate.rate.round_dp(scale).rescale(scale);
      return Unit{};
    }
    // An unknown method and a known one that yields no rate for this address, weight or total end
    // in the same error, as both are simply missing from the list.
    return boxed(CommerceError::validation("Shipping method " + method_id.to_string() +
                                           " offers no rate for this cart"));
  });
}

Result<Cart, CommerceError> CartRepository::create(CreateCart input) const {
  // The input is checked before the write unit is opened, so a bad email or lifetime never starts
  // one.
  if (input.customer_email) KR_TRY(validate_email(*input.customer_email));
  const std::int64_t hours = input.expires_in_hours.value_or(kDefaultCartLifetimeHours);
  if (hours < 1) return Err(CommerceError::invalid_input("expires_in_hours", "must be at least 1"));
  Cart cart;
  cart.id = Uuid::new_v4();
  cart.customer_id = input.customer_id;
  cart.customer_email = input.customer_email;
  cart.currency = input.currency.value_or(CurrencyCode::parse("USD").value());
  cart.created_at = Instant::now();
  cart.updated_at = cart.created_at;
  // The lifetime counts from created_at, not from the time of the insert: 24 hours add 86400
  // seconds to it.
  cart.expires_at = cart.created_at.plus_seconds(hours * 3600);
  // A new cart has no lines and no coupon code, so its totals can be worked out from the record
  // alone, without a connection.
  KR_TRY(recompute_totals(cart));
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Cart, SqliteAccessError> {
    // A cart may be made without a customer. When one is named, the lookup shares the unit with
    // the insert, so the customer cannot disappear between the two.
    if (cart.customer_id) {
      KR_ASSIGN(Statement find, connection.prepare_cached("SELECT 1 FROM customers WHERE id = ?"));
      find.bind_text(1, cart.customer_id->to_string());
      KR_ASSIGN(bool found, find.step());
      find.reset();
      if (!found) return boxed(CommerceError::customer_not_found(cart.customer_id->to_string()));
    }
    KR_TRY(insert_cart_row(connection, cart));
    return cart;
  });
}

Result<std::optional<Cart>, CommerceError> CartRepository::get(const Uuid& id) const {
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  auto cart = query_cart_by_id(*connection, id.to_string());
  if (!cart.ok()) {
    // An unknown id is a normal answer for get: an empty optional, not an error. Any other failure
    // is still reported as one.
    if (cart.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Cart>();
    return Err(storage::map_sqlite_error(std::move(cart).error()));
  }
  // The first query gives the cart row alone; the lines are loaded in a second step on the same
  // connection.
  KR_ASSIGN(Cart full, load_cart_items(*connection, std::move(cart).value()));
  return std::optional<Cart>(std::move(full));
}

Result<std::vector<Cart>, CommerceError> CartRepository::list(const CartFilter& filter) const {
  storage::StatementBuilder q("SELECT * FROM carts WHERE 1 = 1");
  append_filter(filter, q);
  // A missing limit means 100 and a larger one is cut to 1000, so asking for 5000 gives at most
  // 1000 carts. A limit of 0 gives an empty page.
  const std::uint32_t limit = std::min<std::uint32_t>(filter.limit.value_or(100), 1000);
  // The id breaks ties between carts created at the same instant. Without it their order could
  // differ from one query to the next, and paging by offset could repeat or skip a cart.
  q.append(" ORDER BY created_at DESC, id DESC LIMIT " + std::to_string(limit) + " OFFSET " +
           std::to_string(filter.offset.value_or(0)));
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped(read_cart_page(*connection, q.sql(), q.params()));
}

Result<std::int64_t, CommerceError> CartRepository::count(const CartFilter& filter) const {
  // The filter's limit and offset are not applied, so this counts all matching carts, not the size
  // of one page.
  storage::StatementBuilder q("SELECT COUNT(*) FROM carts WHERE 1 = 1");
  append_filter(filter, q);
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  return mapped([&]() -> Result<std::int64_t, SqliteAccessError> {
    KR_ASSIGN(Statement select, connection->prepare(q.sql()));
    storage::bind_params(select, q.params());
    KR_ASSIGN(bool has_row, select.step());
    // COUNT(*) without grouping gives exactly one row, even when nothing matches, so this is only
    // a fallback.
    if (!has_row) return std::int64_t{0};
    return select.get_i64(0);
  }());
}

Result<std::optional<Cart>, CommerceError> CartRepository::find_open_for_customer(const Uuid& customer_id) const {
  // The open statuses are written as the partial index idx_carts_customer_open
  // has them (SQLite uses it only for a query whose terms hold its WHERE): as
  // three comparisons, not an IN list, which every cart update would build
  // as a table to test the old and the new row against.
  const std::string sql =
      "SELECT * FROM carts WHERE customer_id = ? AND (status = 'active' OR status = 'ready_for_payment' OR "
      "status = 'payment_pending') ORDER BY created_at DESC, id DESC LIMIT 1";
  KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
  KR_ASSIGN(std::vector<Cart> carts, mapped(read_cart_page(*connection, sql, {customer_id.to_string()})));
  // Status alone decides what counts as open here. A cart past its expiry is still found until
  // expire_stale has moved it to expired.
  if (carts.empty()) return std::optional<Cart>();
  return std::optional<Cart>(std::move(carts.front()));
}

Result<Cart, CommerceError> CartRepository::add_item(const Uuid& cart_id, AddCartItem input) const {
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    // This check sits inside the unit because it needs the cart's currency, which is known only
    // once the cart has been read.
    auto valid = validate_add_cart_item(input, cart.currency);
    if (!valid.ok()) return boxed(std::move(valid).error());
    KR_TRY(check_sellable(connection, input));
    const Instant now = Instant::now();
    for (CartItem& line : cart.items) {
      // The price is compared by value, so an input of 12 matches a line kept at 12.00. The same
      // SKU at another price becomes a line of its own, so units already in the cart keep the
      // price they were added at.
      if (line.sku == input.sku && line.variant_id == input.variant_id &&
          Decimal::compare(line.unit_price, input.unit_price) == 0) {
        // The sum is made in 64 bits, because 2147483647 + 1 would overflow a 32-bit quantity
        // before the limit could be tested.
        const std::int64_t quantity = std::int64_t{line.quantity} + input.quantity;
        if (quantity > INT32_MAX) return boxed(CommerceError::invalid_input("quantity", "is too large"));
        // Only the quantity changes; the existing line keeps its name, description and image. No
        // SQL is needed here, as save writes the lines.
        line.quantity = static_cast<std::int32_t>(quantity);
        return Unit{};
      }
    }
    CartItem item;
    item.id = Uuid::new_v4();
    item.cart_id = cart.id;
    item.product_id = input.product_id;
    item.variant_id = input.variant_id;
    item.sku = std::move(input.sku);
    item.name = std::move(input.name);
    item.description = std::move(input.description);
    item.image_url = std::move(input.image_url);
    item.quantity = input.quantity;
    // Prices are kept at the currency's scale (12 and 12.000 in USD are
    // 12.00); the check above has already refused a price with more
    // significant places than the currency has, so this never rounds.
    const std::uint32_t scale = currency_scale(cart.currency);
    auto at_scale = [scale](const Decimal& d) { return d.round_dp(scale).rescale(scale); };
    item.unit_price = at_scale(input.unit_price);
    if (input.original_price) item.original_price = at_scale(*input.original_price);
    item.weight = input.weight;
    // A line counts as shipped unless the input says otherwise, so leaving this out makes
    // mark_ready_for_payment ask for a shipping address.
    item.requires_shipping = input.requires_shipping.value_or(true);
    // The row is inserted before the item is moved into the cart, since the move empties `item`.
    // The line must be in cart.items when the change ends, or the totals would miss it.
    KR_TRY(insert_cart_item_row(connection, item, now));
    cart.items.push_back(std::move(item));
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::update_item_quantity(const Uuid& cart_id, const Uuid& item_id,
                                                                 std::int32_t quantity) const {
  if (quantity < 0) return Err(CommerceError::invalid_input("quantity", "cannot be negative"));
  // Done before a unit is opened here, because remove_item opens its own and applies the same
  // open-cart rule.
  if (quantity == 0) return remove_item(cart_id, item_id);
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    for (CartItem& line : cart.items) {
      // Only this cart's lines are searched, so the id of a line in another cart is reported as
      // not found.
      if (line.id == item_id) {
        line.quantity = quantity;
        return Unit{};
      }
    }
    return boxed(CommerceError::not_found());
  });
}

Result<Cart, CommerceError> CartRepository::remove_item(const Uuid& cart_id, const Uuid& item_id) const {
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    // This lookup also proves that the line belongs to the cart. The DELETE below goes by line id
    // alone and depends on it.
    auto it = std::find_if(cart.items.begin(), cart.items.end(), [&](const CartItem& l) { return l.id == item_id; });
    if (it == cart.items.end()) return boxed(CommerceError::not_found());
    KR_ASSIGN(Statement remove, connection.prepare_cached("DELETE FROM cart_items WHERE id = ?"));
    remove.bind_text(1, item_id.to_string());
    KR_TRY(remove.execute());
    // The record has to follow the table: a line left in cart.items would still be counted in the
    // totals and written by save.
    cart.items.erase(it);
    return Unit{};
  });
}

// The coupon code, addresses and shipping choice are not cleared along with the lines. Clearing a
// cart that is already empty succeeds.
Result<Cart, CommerceError> CartRepository::clear_items(const Uuid& cart_id) const {
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    KR_ASSIGN(Statement remove, connection.prepare_cached("DELETE FROM cart_items WHERE cart_id = ?"));
    remove.bind_text(1, cart.id.to_string());
    KR_TRY(remove.execute());
    cart.items.clear();
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_customer(const Uuid& cart_id, const Uuid& customer_id) const {
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    KR_ASSIGN(Statement find, connection.prepare_cached("SELECT email FROM customers WHERE id = ?"));
    find.bind_text(1, customer_id.to_string());
    KR_ASSIGN(bool found, find.step());
    if (!found) {
      find.reset();
      return boxed(CommerceError::customer_not_found(customer_id.to_string()));
    }
    KR_ASSIGN(std::string email, find.get_text(0));
    find.reset();
    cart.customer_id = customer_id;
    // An email already on the cart is kept, so a contact address given earlier is not replaced by
    // the one in the customer's record.
    if (!cart.customer_email) cart.customer_email = std::move(email);
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_email(const Uuid& cart_id, const std::string& email) const {
  KR_TRY(validate_email(email));
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.customer_email = email;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_shipping_address(const Uuid& cart_id, CartAddress address) const {
  KR_TRY(validate_cart_address(address));
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.shipping_address = address;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_billing_address(const Uuid& cart_id, CartAddress address) const {
  KR_TRY(validate_cart_address(address));
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.billing_address = address;
    // The flag goes off together with the new address, or the cart would hold a separate billing
    // address while claiming to use the shipping one.
    cart.billing_same_as_shipping = false;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_billing_same_as_shipping(const Uuid& cart_id, bool same) const {
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.billing_same_as_shipping = same;
    // Turning the flag off brings no address back: the cart has no separate billing address until
    // set_billing_address gives one.
    if (same) cart.billing_address.reset();
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_shipping(const Uuid& cart_id, std::string method,
                                                         std::optional<std::string> carrier, Decimal amount) const {
  // A name made up only of spaces, tabs or line breaks counts as empty.
  if (method.find_first_not_of(" \t\r\n") == std::string::npos)
    return Err(CommerceError::invalid_input("method", "cannot be empty"));
  if (amount.is_negative()) return Err(CommerceError::invalid_input("amount", "cannot be negative"));
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    // An amount finer than the currency allows is refused here, where select_shipping_rate rounds
    // instead: 5.005 in USD is an error. The check needs the cart's currency, so it waits for the
    // unit.
    auto scale = check_money_scale_for_currency(cart.currency, amount);
    if (!scale.ok()) return boxed(std::move(scale).error());
    cart.shipping_method = method;
    // A missing carrier clears the earlier one, so the carrier of a former method cannot stay
    // beside the new method.
    cart.shipping_carrier = carrier;
    cart.shipping_amount = amount;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::apply_discount(const Uuid& cart_id, const std::string& code) const {
  // The coupon and its promotion are read from the pool before the write unit begins, so a code
  // that is unknown, out of force or of the wrong kind is refused without starting a write.
  KR_ASSIGN(std::optional<pricing::Coupon> coupon, pricing::find_coupon_by_code(pool_, code));
  if (!coupon) return Err(CommerceError::validation("Invalid coupon code: " + code));
  // A code used up is no invalid or expired code: its limit is named below,
  // inside the unit that reads the counters.
  const Instant now = Instant::now();
  if (!coupon_in_force(*coupon, now)) {
    return Err(CommerceError::validation("Invalid or expired discount code: " + code));
  }
  KR_ASSIGN(std::optional<pricing::Promotion> promotion, pricing::find_promotion_by_id(pool_, coupon->promotion_id));
  if (!promotion) return Err(CommerceError::validation("Promotion not found"));
  // Coupon and promotion each have to be in force, and both are tested against the same instant.
  if (!promotion_in_force(*promotion, now)) {
    return Err(CommerceError::validation("Invalid or expired discount code: " + code));
  }
  if (!discounts_the_order(*promotion)) {
    return Err(CommerceError::validation("Discount code " + coupon->code + " gives no order discount a cart can apply"));
  }
  return change_open_cart(pool_, cart_id, [&](Connection& connection, Cart& cart) -> Status<SqliteAccessError> {
    // Only a fixed amount is tied to a currency: 10 off in EUR has no meaning for a USD cart.
    // Other promotion types skip this test.
    if (promotion->promotion_type == pricing::PromotionType::FixedAmountOff && !(promotion->currency == cart.currency)) {
      return boxed(CommerceError::validation("Discount code " + coupon->code + " is for " +
                                             promotion->currency.to_string() + ", not " + cart.currency.to_string()));
    }
    // A code whose uses are spent for this shopper would only be refused at
    // the checkout, after the shopper saw its discount.
    KR_ASSIGN(std::optional<std::string> limit, reached_usage_limit(connection, cart, coupon->code));
    if (limit) {
      return boxed(CommerceError::validation("Discount code " + coupon->code + " cannot be applied: " + *limit));
    }
    // The promotion must hold for the cart as it is now (its subtotal is
    // kept current by every change); later changes recompute the discount,
    // which is nothing while the promotion does not hold.
    KR_ASSIGN(CouponOutcome outcome, evaluate_coupon(connection, cart, *promotion, coupon->code));
    if (outcome.refusal) {
      return boxed(CommerceError::validation("Discount code " + coupon->code + " cannot be applied: " +
                                             *outcome.refusal));
    }
    // Only the code is set, in the coupon's own spelling, and it replaces any earlier one. The
    // discount itself is worked out by refresh_totals in save. Each refusal above returns before
    // this line, so the former code survives a failed attempt.
    cart.coupon_code = coupon->code;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::remove_discount(const Uuid& cart_id) const {
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    // Dropping the code is enough, because save then refreshes the totals of a cart without a
    // coupon.
    cart.coupon_code.reset();
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_notes(const Uuid& cart_id, std::optional<std::string> notes) const {
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.notes = notes;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::set_metadata(const Uuid& cart_id,
                                                         std::optional<std::string> metadata) const {
  if (metadata) {
    // Parsing serves only as a check; the text is stored as it was given. Passing no metadata
    // skips the check and clears what was stored.
    auto parsed = json::parse(*metadata);
    if (!parsed.ok()) return Err(CommerceError::invalid_input("metadata", "must be valid JSON"));
  }
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    cart.metadata = metadata;
    return Unit{};
  });
}

Result<Cart, CommerceError> CartRepository::recalculate(const Uuid& cart_id) const {
  // The change is empty on purpose: change_open_cart still refreshes the totals and writes them
  // back. The open-status rule applies, and updated_at moves even if no total does.
  return change_open_cart(pool_, cart_id, [](Connection&, Cart&) -> Status<SqliteAccessError> { return Unit{}; });
}

Result<Cart, CommerceError> CartRepository::mark_ready_for_payment(const Uuid& cart_id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<Cart, SqliteAccessError> {
    KR_ASSIGN(Cart cart, read_full_cart(connection, cart_id));
    // A cart that is already ready is accepted and goes through all the checks again with fresh
    // totals. move_status would return it untouched, which is one reason it is not used here.
    if (cart.status != CartStatus::Active && cart.status != CartStatus::ReadyForPayment) {
      return boxed(CommerceError::conflict("Cannot move cart from " + std::string(cart_status_text(cart.status)) +
                                           " to ready_for_payment"));
    }
    bool needs_shipping = false;
    for (const CartItem& item : cart.items) needs_shipping = needs_shipping || item.requires_shipping;
    // The cart needs a line, a customer or an email, and an address if at least one line is
    // shipped. A cart of only unshipped lines passes without an address; adding one shipped line
    // makes the address necessary.
    if (cart.items.empty() || (!cart.customer_id && !cart.customer_email) ||
        (needs_shipping && !cart.shipping_address)) {
      return boxed(CommerceError::validation(std::string(kNotReadyForCheckout)));
    }
    // Taken before the status is set, so that the snapshot still holds the status the row has in
    // the table.
    const CartIndexedColumns stored = CartIndexedColumns::of(cart);
    cart.status = CartStatus::ReadyForPayment;
    return save(connection, cart, stored);
  });
}

Result<Cart, CommerceError> CartRepository::mark_payment_pending(const Uuid& cart_id) const {
  // An active cart has to pass mark_ready_for_payment first, so its checks cannot be skipped on
  // the way to payment.
  return move_status(pool_, cart_id, {CartStatus::ReadyForPayment}, CartStatus::PaymentPending);
}

Result<Cart, CommerceError> CartRepository::abandon(const Uuid& cart_id) const {
  return move_status(pool_, cart_id, {CartStatus::Active, CartStatus::ReadyForPayment, CartStatus::PaymentPending},
                     CartStatus::Abandoned);
}

Result<Cart, CommerceError> CartRepository::cancel(const Uuid& cart_id) const {
  // Unlike abandon, this also accepts a cart that was abandoned. Completed and expired carts are
  // refused by both.
  return move_status(pool_, cart_id,
                     {CartStatus::Active, CartStatus::ReadyForPayment, CartStatus::PaymentPending,
                      CartStatus::Abandoned},
                     CartStatus::Cancelled);
}

Result<Cart, CommerceError> CartRepository::reactivate(const Uuid& cart_id) const {
  KR_ASSIGN(Cart cart, move_status(pool_, cart_id,
                                   {CartStatus::ReadyForPayment, CartStatus::PaymentPending, CartStatus::Abandoned,
                                    CartStatus::Expired},
                                   CartStatus::Active));
  // A cart brought back after its expiry gets a fresh lifetime, or the next
  // sweep would expire it again at once.
  const Instant now = Instant::now();
  if (!cart.expires_at || *cart.expires_at > now) return cart;
  // This must follow the move to active, because extend_expiry accepts only open carts. It runs as
  // a write unit of its own, after the status move has finished.
  return extend_expiry(cart_id, kDefaultCartLifetimeHours);
}

Result<Cart, CommerceError> CartRepository::extend_expiry(const Uuid& cart_id, std::int64_t hours) const {
  if (hours < 1) return Err(CommerceError::invalid_input("hours", "must be at least 1"));
  return change_open_cart(pool_, cart_id, [&](Connection&, Cart& cart) -> Status<SqliteAccessError> {
    // The hours count from now, not from the old expiry: a cart with 10 hours left that is
    // extended by 2 expires 2 hours from now.
    cart.expires_at = Instant::now().plus_seconds(hours * 3600);
    return Unit{};
  });
}

Result<std::int64_t, CommerceError> CartRepository::expire_stale(const Instant& now) const {
  // The carts are changed by one UPDATE without being loaded, so their totals and lines stay as
  // they are. Carts without an expiry are never swept.
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<std::int64_t, SqliteAccessError> {
    // Instants are stored in one fixed-width UTC form, so text order is time order.
    KR_ASSIGN(Statement update,
              connection.prepare_cached(
                  "UPDATE carts SET status = 'expired', updated_at = ? WHERE status IN ('active', "
                  "'ready_for_payment', 'payment_pending') AND expires_at IS NOT NULL AND expires_at < ?"));
    // The caller's instant is both the limit and the new updated_at. The comparison is strict, so
    // a cart expiring exactly at `now` stays open in this sweep.
    const std::string at = now.to_rfc3339();
    update.bind_text(1, at);
    update.bind_text(2, at);
    return update.execute();
  });
}

Result<CheckoutResult, CommerceError> CartRepository::complete(const Uuid& cart_id) const {
  // No capture: a payment is recorded through the payments API by whoever
  // took it. A cart paying by x402 completes only once its intent is settled.
  return storage::run_write_unit(pool_, [&](Connection& connection) {
    return checkout_cart(connection, cart_id, false, X402Settlement::WhenRecorded);
  });
}

Result<bool, CommerceError> CartRepository::remove(const Uuid& cart_id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Result<bool, SqliteAccessError> {
    auto cart = query_cart_by_id(connection, cart_id.to_string());
    if (!cart.ok()) {
      if (cart.error().kind() == SqliteAccessError::Kind::NoRow) return false;
      return Err(std::move(cart).error());
    }
    // The status is read in the same unit as the deletes, so a cart cannot become completed
    // between the test and its removal.
    if (cart.value().status == CartStatus::Completed) {
      return boxed(CommerceError::conflict("A completed cart cannot be deleted"));
    }
    // The lines go before the cart they refer to, so no line is left pointing at a missing cart at
    // any step.
    KR_ASSIGN(Statement items, connection.prepare_cached("DELETE FROM cart_items WHERE cart_id = ?"));
    items.bind_text(1, cart_id.to_string());
    KR_TRY(items.execute());
    KR_ASSIGN(Statement remove, connection.prepare_cached("DELETE FROM carts WHERE id = ?"));
    remove.bind_text(1, cart_id.to_string());
    KR_TRY(remove.execute());
    return true;
  });
}

}  // namespace kestrune::carts
