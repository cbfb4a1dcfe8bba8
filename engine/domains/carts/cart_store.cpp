/*
 * Maps cart and line rows to Cart values and back, and turns an open cart into a confirmed order.
 * checkout_cart reads the full cart, has its discount priced again, resolves a customer, inserts
 * the order, records the code's use, optionally records a payment, confirms the order and marks
 * the cart completed. The order matters because later steps use what earlier ones leave behind:
 * the repriced total, the customer id, the order id. A failing step returns its error at once and
 * undoes nothing itself, so a checkout must run inside a transaction that the caller rolls back on
 * error.
 */
#include "engine/domains/carts/cart_store.hpp"

#include <string>
#include <utility>

#include "engine/core/validators.hpp"
#include "engine/domains/carts/cart_discount.hpp"
#include "engine/domains/customers/customer_rows.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/domains/payments/order_total_cap.hpp"
#include "engine/domains/payments/payment_writes.hpp"
#include "engine/domains/pricing/promotion_rows.hpp"
#include "engine/domains/pricing/promotion_usage.hpp"
#include "engine/domains/x402/repository.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/page_lines.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/stored_instant.hpp"

namespace kestrune::carts {

namespace {

constexpr std::string_view kCart = "cart";
constexpr std::string_view kItem = "cart_item";

// Lets a domain error travel through functions whose error type is SqliteAccessError.
// load_cart_items goes the other way, mapping storage errors to CommerceError.
Err<SqliteAccessError> boxed(CommerceError error) { return Err(SqliteAccessError::boxed(std::move(error))); }

// Reads the current row by column name, so it fits any statement that selects the full cart row.
// The first column that fails to parse ends the mapping with that error. Lines are not read:
// cart.items stays empty until load_cart_items or read_cart_page fills it.
Result<Cart, SqliteAccessError> map_cart_row(const storage::Statement& row) {
  Cart cart;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(cart.id, storage::parse_uuid_sql(id, kCart, "id"));
  KR_ASSIGN(cart.customer_id, storage::opt_uuid_of(row, kCart, "customer_id"));
  KR_ASSIGN(cart.customer_email, optional_text_column(row, "customer_email"));
  KR_ASSIGN(std::string status, text_column(row, "status"));
  auto parsed = parse_cart_status(status);
  // A status text the parser does not know fails the whole row instead of falling back to a
  // default, so checkout never decides on a guessed status.
  if (!parsed) return Err(storage::row_parse_failure("Invalid cart status: " + status));
  cart.status = *parsed;
  KR_ASSIGN(std::string currency, text_column(row, "currency"));
  KR_ASSIGN(cart.currency, storage::parse_currency_code_field(currency, kCart));
  KR_ASSIGN(cart.subtotal, storage::decimal_of(row, kCart, "subtotal"));
  KR_ASSIGN(cart.discount_amount, storage::decimal_of(row, kCart, "discount_amount"));
  KR_ASSIGN(cart.tax_amount, storage::decimal_of(row, kCart, "tax_amount"));
  KR_ASSIGN(cart.shipping_amount, storage::decimal_of(row, kCart, "shipping_amount"));
  KR_ASSIGN(cart.grand_total, storage::decimal_of(row, kCart, "grand_total"));
  KR_ASSIGN(cart.coupon_code, optional_text_column(row, "coupon_code"));
  // Addresses are kept as text in one column each: address_text serializes them on the way in, and
  // this parse is its counterpart. A change to one format needs the same change in the other.
  KR_ASSIGN(std::optional<std::string> shipping, optional_text_column(row, "shipping_address"));
  KR_ASSIGN(cart.shipping_address, storage::parse_cart_address_json_sql(shipping, kCart, "shipping_address"));
  KR_ASSIGN(std::optional<std::string> billing, optional_text_column(row, "billing_address"));
  KR_ASSIGN(cart.billing_address, storage::parse_cart_address_json_sql(billing, kCart, "billing_address"));
  // SQLite has no boolean type; the writers below store 1 or 0, and a nonzero number reads as
  // true.
  KR_ASSIGN(std::int64_t same, i64_column(row, "billing_same_as_shipping"));
  cart.billing_same_as_shipping = same != 0;
  KR_ASSIGN(cart.shipping_method, optional_text_column(row, "shipping_method"));
  KR_ASSIGN(cart.shipping_carrier, optional_text_column(row, "shipping_carrier"));
  KR_ASSIGN(cart.order_id, storage::opt_uuid_of(row, kCart, "order_id"));
  KR_ASSIGN(cart.order_number, optional_text_column(row, "order_number"));
  KR_ASSIGN(cart.notes, optional_text_column(row, "notes"));
  KR_ASSIGN(cart.metadata, optional_text_column(row, "metadata"));
  KR_ASSIGN(cart.x402_intent_id, optional_text_column(row, "x402_intent_id"));
  KR_ASSIGN(cart.expires_at, storage::opt_instant_of(row, kCart, "expires_at"));
  KR_ASSIGN(cart.completed_at, storage::opt_instant_of(row, kCart, "completed_at"));
  KR_ASSIGN(cart.created_at, storage::instant_of(row, kCart, "created_at"));
  KR_ASSIGN(cart.updated_at, storage::instant_of(row, kCart, "updated_at"));
  return cart;
}

Result<CartItem, SqliteAccessError> map_item_row(const storage::Statement& row) {
  CartItem item;
  KR_ASSIGN(std::string id, text_column(row, "id"));
  KR_ASSIGN(item.id, storage::parse_uuid_sql(id, kItem, "id"));
  KR_ASSIGN(std::string cart_id, text_column(row, "cart_id"));
  KR_ASSIGN(item.cart_id, storage::parse_uuid_sql(cart_id, kItem, "cart_id"));
  KR_ASSIGN(item.product_id, storage::opt_uuid_of(row, kItem, "product_id"));
  KR_ASSIGN(item.variant_id, storage::opt_uuid_of(row, kItem, "variant_id"));
  KR_ASSIGN(item.sku, text_column(row, "sku"));
  KR_ASSIGN(item.name, text_column(row, "name"));
  KR_ASSIGN(item.description, optional_text_column(row, "description"));
  KR_ASSIGN(item.image_url, optional_text_column(row, "image_url"));
  KR_ASSIGN(std::int64_t quantity, i64_column(row, "quantity"));
  item.quantity = static_cast<std::int32_t>(quantity);
  KR_ASSIGN(item.unit_price, storage::decimal_of(row, kItem, "unit_price"));
  KR_ASSIGN(std::optional<std::string> original, optional_text_column(row, "original_price"));
  KR_ASSIGN(item.original_price, storage::parse_optional_decimal_sql(original, kItem, "original_price"));
  KR_ASSIGN(item.discount_amount, storage::decimal_of(row, kItem, "discount_amount"));
  KR_ASSIGN(item.tax_amount, storage::decimal_of(row, kItem, "tax_amount"));
  // The column is named line_total while the field is total; the item writers below use the same
  // pairing.
  KR_ASSIGN(item.total, storage::decimal_of(row, kItem, "line_total"));
  KR_ASSIGN(std::optional<std::string> weight, optional_text_column(row, "weight"));
  KR_ASSIGN(item.weight, storage::parse_optional_decimal_sql(weight, kItem, "weight"));
  KR_ASSIGN(std::int64_t ships, i64_column(row, "requires_shipping"));
  item.requires_shipping = ships != 0;
  return item;
}

// This helper and the three after it turn a value that may be absent into the optional text that
// bind_optional_text takes, so that an absent value needs no branch at the bind.
std::optional<std::string> uuid_text(const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  return id->to_string();
}
std::optional<std::string> decimal_text(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  // Amounts are bound as decimal text, as the plain amounts are in the statements below, so none
  // passes through a floating-point value on its way to the statement.
  return value->to_string();
}
std::optional<std::string> address_text(const std::optional<CartAddress>& address) {
  if (!address) return std::nullopt;
  return address->serialize();
}
std::optional<std::string> instant_text(const std::optional<Instant>& at) {
  if (!at) return std::nullopt;
  return at->to_rfc3339();
}

// The customer of a checkout: the cart's own, else the one holding the
// cart's e-mail, else a new guest customer with that e-mail.
Result<Uuid, SqliteAccessError> resolve_customer(Connection& connection, const Cart& cart) {
  // The cart needs a customer id or an e-mail, since the next line reads the e-mail unchecked.
  // checkout_cart has refused a cart with neither before it calls this.
  if (cart.customer_id) return *cart.customer_id;
  const std::string& email = *cart.customer_email;
  // The e-mail is validated before the lookup, so a malformed one fails the checkout even if a
  // customer row holds the same text.
  auto valid = validate_email(email);
  if (!valid.ok()) return boxed(std::move(valid).error());
  KR_ASSIGN(storage::Statement find, connection.prepare_cached("SELECT id FROM customers WHERE email = ?"));
  find.bind_text(1, email);
  KR_ASSIGN(bool found, find.step());
  if (found) {
    KR_ASSIGN(std::string id, find.get_text(0));
    // The id is already copied into its own string; text still owned by SQLite would not outlive
    // the reset.
    find.reset();
    return storage::parse_uuid_sql(id, "Customer", "id");
  }
  find.reset();
  customers::CreateCustomer guest;
  guest.email = email;
  guest.first_name = "Guest";
  guest.last_name = "Customer";
  // The id is drawn here and handed to the insert, so it can be returned without reading the new
  // row back. The guest belongs to the caller's transaction and disappears if the checkout is
  // rolled back.
  const Uuid id = Uuid::new_v4();
  KR_TRY(customers::insert_customer(connection, id, guest, Instant::now()));
  return id;
}

// Copies the cart into an order request without touching the database. The discount reaches the
// order only through the lines, so the cart must be priced first. A line of 2 at 10.00 with a
// share of 3.00 becomes quantity 2, unit price 10.00, discount 3.00; the cart-level discount is
// not copied, as the shares already add up to it.
orders::CreateOrder order_request(const Cart& cart, const Uuid& customer_id) {
  orders::CreateOrder request;
  request.customer_id = customer_id;
  for (const CartItem& item : cart.items) {
    orders::CreateOrderItem line;
    // A line without a product id gets a fresh random one, so two requests built from the same
    // cart differ in this field.
    line.product_id = item.product_id ? *item.product_id : Uuid::new_v4();
    line.variant_id = item.variant_id;
    line.sku = item.sku;
    line.name = item.name;
    line.quantity = item.quantity;
    line.unit_price = item.unit_price;
    line.discount = item.discount_amount;
    line.tax_amount = item.tax_amount;
    request.items.push_back(std::move(line));
  }
  request.currency = cart.currency;
  if (cart.shipping_address) request.shipping_address = into_address(*cart.shipping_address);
  // A stored billing address wins even when billing_same_as_shipping is set. The flag counts only
  // when no billing address is stored, and it needs a shipping address to copy; otherwise the
  // request carries no billing address.
  if (cart.billing_address) {
    request.billing_address = into_address(*cart.billing_address);
  } else if (cart.billing_same_as_shipping && cart.shipping_address) {
    request.billing_address = request.shipping_address;
  }
  if (cart.notes) request.notes = cart.notes;
  request.shipping_method = cart.shipping_method;
  request.require_full_stock = false;
  return request;
}

// Confirms the order, setting its payment status to `payment` when given
// (one statement either way); an order already in that state is left alone.
// The order was inserted or read in this transaction, so its state is the
// stored one and is not read again.
Status<SqliteAccessError> confirm_order(Connection& connection, const orders::Order& order,
                                        std::optional<orders::PaymentStatus> payment, const Instant& now) {
  // Without a given payment status the target is the one the order already has, so the UPDATE
  // below writes that value back unchanged.
  const orders::PaymentStatus target = payment.value_or(order.payment_status);
  // Both parts must match to skip the write: an order that is already confirmed but is now to be
  // marked Paid still goes through the update. Skipping also leaves the version and updated_at as
  // they were.
  if (order.status == orders::OrderStatus::Confirmed && order.payment_status == target) return Unit{};
  // Only these three fields of the state are filled from the order in memory. If check_transition
  // refuses the move to Confirmed, the function ends before the UPDATE and the version does not
  // rise.
  orders::OrderState state;
  state.version = order.version;
  state.status = order.status;
  state.payment_status = order.payment_status;
  KR_TRY(orders::check_transition(state, orders::OrderStatus::Confirmed));
  // The WHERE clause names the id and not the version, so this relies on the open write
  // transaction to keep other writers from changing the order in between.
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached(
                "UPDATE orders SET status = ?, payment_status = ?, updated_at = ?, version = version + 1 WHERE id = ?"));
  update.bind_text(1, orders::order_status_text(orders::OrderStatus::Confirmed));
  update.bind_text(2, orders::payment_status_text(target));
  update.bind_text(3, now.to_rfc3339());
  update.bind_text(4, order.id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

// A settled intent pays this cart only on the cart's own terms: made for it,
// for exactly its grand total, in an asset worth its currency, on a network
// the store accepts, as the cart recorded its x402 payment (asset, network,
// payer), and as its payer signed it: the amount in base units, the chain,
// the known token contract and the store's receiving address. Another
// cart's payment, a payment in worthless or other tokens, or one whose
// description says more than its signature, completes nothing.
Status<SqliteAccessError> require_x402_intent_pays_cart(Connection& connection, const Cart& cart) {
  // The terms are built from the cart's grand total as it is in memory, so a discount has to be
  // priced before this runs; otherwise the intent would be measured against an outdated amount.
  // The intent id must be present, which require_settled_x402_intent makes sure of.
  KR_ASSIGN(x402::X402CartTerms terms,
            x402::read_x402_cart_terms(connection, cart.id, cart.grand_total, cart.currency.view()));
  return x402::check_x402_intent_pays_cart(connection, *cart.x402_intent_id, terms);
}

// The cart's x402 intent must be settled: read with the statement the x402
// flow relies on, its status through the shared reader. Runs before the
// checkout writes anything.
Status<SqliteAccessError> require_settled_x402_intent(Connection& connection, const Cart& cart) {
  // Here a missing intent is a failure, because the caller has decided that x402 must have paid.
  // check_recorded_x402_payment returns before this point when the cart has none.
  if (!cart.x402_intent_id) return boxed(CommerceError::validation(std::string(kX402IntentMissing)));
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached(
                "SELECT status, signing_hash, sequence_number, batch_id FROM x402_payment_intents WHERE id = ?"));
  select.bind_text(1, *cart.x402_intent_id);
  KR_ASSIGN(bool found, select.step());
  if (!found) {
    return boxed(CommerceError::validation("x402 payment intent " + *cart.x402_intent_id + " of the cart not found"));
  }
  // Of the four selected columns only the status is used. It is copied out before the reset, which
  // ends the read before the terms are checked with further statements.
  KR_ASSIGN(std::string status_text, select.get_text(0));
  select.reset();
  KR_ASSIGN(X402IntentStatus status,
            storage::parse_x402_intent_status_column(status_text, "X402PaymentIntent", "status"));
  // Any status but Settled is refused, and the message names the one found. Being settled is not
  // enough: the intent must also pass the check of the cart's terms below.
  if (status != X402IntentStatus::Settled) {
    return boxed(CommerceError::validation("x402 payment intent " + *cart.x402_intent_id +
                                           " is not settled (status: " +
                                           std::string(x402_intent_status_text(status)) + ")"));
  }
  return require_x402_intent_pays_cart(connection, cart);
}

// Records the completed payment of the cart's grand total for its order:
// the payment row and its outbox event as the payments area writes them,
// within the order's total. Gives the payment id.
Result<Uuid, SqliteAccessError> capture_cart_payment(Connection& connection, const Cart& cart,
                                                    const orders::Order& order, const Uuid& customer_id,
                                                    bool by_x402) {
  payments::CreatePayment payment;
  payment.order_id = order.id;
  payment.customer_id = customer_id;
  payment.amount = cart.grand_total;
  payment.currency = cart.currency;
  // An x402 payment carries the intent id as its external id, which ties the payment to the
  // settled intent. Any other capture is recorded as Other, with no processor or external id set
  // here.
  if (by_x402) {
    payment.payment_method = payments::PaymentMethodType::Stablecoin;
    payment.processor = "x402";
    payment.external_id = cart.x402_intent_id;
  } else {
    payment.payment_method = payments::PaymentMethodType::Other;
  }
  auto valid = payments::validate_create_payment(payment);
  if (!valid.ok()) return boxed(std::move(valid).error());
  const std::string order_id = order.id.to_string();
  // The payment is checked against the order by its id, so the order must already have been
  // inserted in this transaction.
  KR_TRY(payments::ensure_payment_within_order_total(connection, order_id, std::nullopt, payment.amount,
                                                     payments::UnknownOrder::NotFound));
  // The id, time and event are drawn once and shared: the insert, the outbox event and the
  // completion all refer to the same payment. The completion comes last because it addresses the
  // inserted row by its id.
  const payments::NewPayment drawn = payments::draw_new_payment(payment);
  KR_TRY(payments::insert_payment(connection, payment, drawn));
  KR_TRY(events::insert_kernel_outbox_event(connection, drawn.event));
  KR_TRY(payments::write_payment_completed(connection, drawn.id.to_string(), drawn.now.to_rfc3339()));
  return drawn.id;
}

// The use of the cart's discount code, recorded as pricing records every
// granted use (its limits, counters and usage row, for the checkout's
// customer, order and cart) inside the checkout's transaction: a code whose
// limit was reached after it was put on the cart fails the checkout with
// pricing's refusal, and nothing of the checkout is kept. A code that gives
// the cart nothing (its promotion does not hold for the cart as it is)
// grants nothing and is no use; nor is a code that no longer names a coupon.
Status<SqliteAccessError> record_discount_code_use(Connection& connection, const Cart& cart,
                                                   const orders::Order& order, const Uuid& customer_id) {
  // This reads the discount left by the pricing step, so it must run after charge_discount_code. A
  // cart that keeps its code but has a discount of 0.00 returns here, and no usage is counted.
  if (!cart.coupon_code || !cart.discount_amount.is_positive()) return Unit{};
  KR_ASSIGN(std::optional<pricing::Coupon> coupon, pricing::find_coupon_by_code_in(connection, *cart.coupon_code));
  // Within checkout_cart a code without a coupon has already been refused by the pricing step in
  // the same transaction.
  if (!coupon) return Unit{};
  pricing::RecordUsage use;
  use.promotion_id = coupon->promotion_id;
  use.coupon_id = coupon->id;
  // The use is booked on the resolved customer, not on cart.customer_id, which is still empty when
  // the customer was found by e-mail or created as a guest. The per-customer limits count by this
  // id.
  use.customer_id = customer_id;
  use.order_id = order.id;
  use.cart_id = cart.id;
  use.discount_amount = cart.discount_amount;
  use.currency = cart.currency.to_string();
  KR_TRY(pricing::record_usage_in_tx(connection, use));
  return Unit{};
}

}  // namespace

// A cart without a recorded intent passes. One with an intent must have it settled on terms that
// match the totals in the given cart; nothing is priced again here.
Status<SqliteAccessError> check_recorded_x402_payment(Connection& connection, const Cart& cart) {
  if (!cart.x402_intent_id) return Unit{};
  return require_settled_x402_intent(connection, cart);
}

// Gives callers outside this namespace block the same conversion the checkout uses, so both build
// the order from the cart by one set of rules.
orders::CreateOrder checkout_order_request(const Cart& cart, const Uuid& customer_id) {
  return order_request(cart, customer_id);
}

// Gives the cart row alone, without its lines. A missing cart is reported as no_row, which
// read_full_cart turns into not_found.
Result<Cart, SqliteAccessError> query_cart_by_id(Connection& connection, std::string_view cart_id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached("SELECT * FROM carts WHERE id = ?"));
  select.bind_text(1, cart_id);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) {
    select.reset();
    return Err(SqliteAccessError::no_row());
  }
  // The result is kept unopened until after the reset, so the cached statement is reset whether
  // the mapping succeeded or failed. Mapping must come first, as it reads the statement's current
  // row.
  auto cart = map_cart_row(select);
  select.reset();
  return cart;
}

// Takes the cart by value and gives it back with its lines. Errors here are CommerceError, so each
// storage error is mapped by hand, and each failure inside the loop resets the statement before
// returning.
Result<Cart, CommerceError> load_cart_items(Connection& connection, Cart cart) {
  // The rowid settles ties between lines created at the same instant. A stable order matters
  // because spread_discount gives the last line the remainder: 10.00 over three lines of 5.00
  // gives 3.33, 3.33 and 3.34, and another order would move the odd cent to another line.
  auto select = connection.prepare_cached("SELECT * FROM cart_items WHERE cart_id = ? ORDER BY created_at, rowid");
  if (!select.ok()) return Err(storage::map_sqlite_error(std::move(select).error()));
  storage::Statement& statement = select.value();
  statement.bind_text(1, cart.id.to_string());
  // Lines already in the given cart are dropped, so loading twice does not double them.
  cart.items.clear();
  for (;;) {
    auto has_row = statement.step();
    if (!has_row.ok()) {
      statement.reset();
      return Err(storage::map_sqlite_error(std::move(has_row).error()));
    }
    if (!has_row.value()) break;
    auto item = map_item_row(statement);
    if (!item.ok()) {
      statement.reset();
      return Err(storage::map_sqlite_error(std::move(item).error()));
    }
    cart.items.push_back(std::move(item).value());
  }
  statement.reset();
  return cart;
}

Result<std::vector<Cart>, SqliteAccessError> read_cart_page(Connection& connection, const std::string& sql,
                                                            const storage::SqlParams& params) {
  // The carts and their lines come from two queries. Reading both in one snapshot keeps a write
  // between them from pairing one state's totals with another state's lines. The lines of the
  // whole page are fetched by a single statement, not one per cart.
  return storage::in_one_snapshot(connection, [&]() -> Result<std::vector<Cart>, SqliteAccessError> {
    // The caller's SQL must select every column map_cart_row reads; a narrower list fails the
    // mapping.
    KR_ASSIGN(std::vector<Cart> carts, storage::select_rows<Cart>(connection, sql, params, map_cart_row));
    // Ordered as load_cart_items orders one cart's lines; each cart keeps
    // them in this order.
    KR_TRY(storage::attach_page_lines(connection, carts, &Cart::items, &CartItem::cart_id,
                                      "SELECT * FROM cart_items WHERE cart_id IN (SELECT value FROM json_each(?)) "
                                      "ORDER BY created_at, rowid",
                                      map_item_row));
    return carts;
  });
}

Result<Cart, SqliteAccessError> read_full_cart(Connection& connection, const Uuid& cart_id) {
  auto cart = query_cart_by_id(connection, cart_id.to_string());
  if (!cart.ok()) {
    // Only the missing row becomes not_found. Other errors pass through unchanged, so a storage
    // failure is not mistaken for an absent cart.
    if (cart.error().kind() == SqliteAccessError::Kind::NoRow) return boxed(CommerceError::not_found());
    return Err(std::move(cart).error());
  }
  auto full = load_cart_items(connection, std::move(cart).value());
  if (!full.ok()) return boxed(std::move(full).error());
  return std::move(full).value();
}

// Stores only the columns named here. A coupon code, addresses, shipping method, notes or metadata
// set on a new cart are not saved by this insert and need write_cart_row; the lines need
// insert_cart_item_row.
Status<SqliteAccessError> insert_cart_row(Connection& connection, const Cart& cart) {
  KR_ASSIGN(storage::Statement insert,
            connection.prepare_cached(
                "INSERT INTO carts (id, customer_id, customer_email, status, currency, subtotal, discount_amount, "
                "tax_amount, shipping_amount, grand_total, billing_same_as_shipping, expires_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  insert.bind_text(1, cart.id.to_string());
  insert.bind_optional_text(2, uuid_text(cart.customer_id));
  insert.bind_optional_text(3, cart.customer_email);
  insert.bind_text(4, cart_status_text(cart.status));
  insert.bind_text(5, cart.currency.view());
  insert.bind_text(6, cart.subtotal.to_string());
  insert.bind_text(7, cart.discount_amount.to_string());
  insert.bind_text(8, cart.tax_amount.to_string());
  insert.bind_text(9, cart.shipping_amount.to_string());
  insert.bind_text(10, cart.grand_total.to_string());
  insert.bind_int(11, cart.billing_same_as_shipping ? 1 : 0);
  insert.bind_optional_text(12, instant_text(cart.expires_at));
  insert.bind_text(13, cart.created_at.to_rfc3339());
  insert.bind_text(14, cart.updated_at.to_rfc3339());
  KR_TRY(insert.execute());
  return Unit{};
}

// Does not write currency, order_id, order_number, x402_intent_id, completed_at or created_at, so
// changing those in memory has no effect on the row. The caller sets cart.updated_at beforehand,
// as the time is taken from the cart. Bind numbers follow the order of the placeholders, with the
// id last, so a new column shifts those after it.
Status<SqliteAccessError> write_cart_row(Connection& connection, const Cart& cart) {
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached(
                "UPDATE carts SET customer_id = ?, customer_email = ?, status = ?, subtotal = ?, "
                "discount_amount = ?, tax_amount = ?, shipping_amount = ?, grand_total = ?, coupon_code = ?, "
                "shipping_address = ?, billing_address = ?, billing_same_as_shipping = ?, shipping_method = ?, "
                "shipping_carrier = ?, notes = ?, metadata = ?, expires_at = ?, updated_at = ? WHERE id = ?"));
  update.bind_optional_text(1, uuid_text(cart.customer_id));
  update.bind_optional_text(2, cart.customer_email);
  update.bind_text(3, cart_status_text(cart.status));
  update.bind_text(4, cart.subtotal.to_string());
  update.bind_text(5, cart.discount_amount.to_string());
  update.bind_text(6, cart.tax_amount.to_string());
  update.bind_text(7, cart.shipping_amount.to_string());
  update.bind_text(8, cart.grand_total.to_string());
  update.bind_optional_text(9, cart.coupon_code);
  update.bind_optional_text(10, address_text(cart.shipping_address));
  update.bind_optional_text(11, address_text(cart.billing_address));
  update.bind_int(12, cart.billing_same_as_shipping ? 1 : 0);
  update.bind_optional_text(13, cart.shipping_method);
  update.bind_optional_text(14, cart.shipping_carrier);
  update.bind_optional_text(15, cart.notes);
  update.bind_optional_text(16, cart.metadata);
  update.bind_optional_text(17, instant_text(cart.expires_at));
  update.bind_text(18, cart.updated_at.to_rfc3339());
  update.bind_text(19, cart.id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

// Picks the shorter statement when customer_id, customer_email, status and expires_at need no
// writing. `stored` must describe the row as it is in the database now; if it were outdated, a
// changed value could be left unwritten. A column left out of the shorter statement has to be
// covered by the comparison, and one added to the full statement belongs in one of the two places.
Status<SqliteAccessError> write_cart_row(Connection& connection, const Cart& cart,
                                         const CartIndexedColumns& stored) {
  if (!(CartIndexedColumns::of(cart) == stored)) return write_cart_row(connection, cart);
  // SQLite need not touch an index whose columns an UPDATE does not set, which is what leaving
  // those four columns out gains.
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached(
                "UPDATE carts SET subtotal = ?, discount_amount = ?, tax_amount = ?, shipping_amount = ?, "
                "grand_total = ?, coupon_code = ?, shipping_address = ?, billing_address = ?, "
                "billing_same_as_shipping = ?, shipping_method = ?, shipping_carrier = ?, notes = ?, metadata = ?, "
                "updated_at = ? WHERE id = ?"));
  update.bind_text(1, cart.subtotal.to_string());
  update.bind_text(2, cart.discount_amount.to_string());
  update.bind_text(3, cart.tax_amount.to_string());
  update.bind_text(4, cart.shipping_amount.to_string());
  update.bind_text(5, cart.grand_total.to_string());
  update.bind_optional_text(6, cart.coupon_code);
  update.bind_optional_text(7, address_text(cart.shipping_address));
  update.bind_optional_text(8, address_text(cart.billing_address));
  update.bind_int(9, cart.billing_same_as_shipping ? 1 : 0);
  update.bind_optional_text(10, cart.shipping_method);
  update.bind_optional_text(11, cart.shipping_carrier);
  update.bind_optional_text(12, cart.notes);
  update.bind_optional_text(13, cart.metadata);
  update.bind_text(14, cart.updated_at.to_rfc3339());
  update.bind_text(15, cart.id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

Status<SqliteAccessError> insert_cart_item_row(Connection& connection, const CartItem& item, const Instant& now) {
  KR_ASSIGN(storage::Statement insert,
            connection.prepare_cached(
                "INSERT INTO cart_items (id, cart_id, product_id, variant_id, sku, name, description, image_url, "
                "quantity, unit_price, original_price, discount_amount, tax_amount, line_total, weight, "
                "requires_shipping, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)"));
  // One time fills both created_at and updated_at. Lines inserted with the same `now` therefore
  // tie on created_at and are ordered by rowid when read.
  const std::string at = now.to_rfc3339();
  insert.bind_text(1, item.id.to_string());
  insert.bind_text(2, item.cart_id.to_string());
  insert.bind_optional_text(3, uuid_text(item.product_id));
  insert.bind_optional_text(4, uuid_text(item.variant_id));
  insert.bind_text(5, item.sku);
  insert.bind_text(6, item.name);
  insert.bind_optional_text(7, item.description);
  insert.bind_optional_text(8, item.image_url);
  insert.bind_int(9, item.quantity);
  insert.bind_text(10, item.unit_price.to_string());
  insert.bind_optional_text(11, decimal_text(item.original_price));
  insert.bind_text(12, item.discount_amount.to_string());
  insert.bind_text(13, item.tax_amount.to_string());
  insert.bind_text(14, item.total.to_string());
  insert.bind_optional_text(15, decimal_text(item.weight));
  insert.bind_int(16, item.requires_shipping ? 1 : 0);
  insert.bind_text(17, at);
  insert.bind_text(18, at);
  KR_TRY(insert.execute());
  return Unit{};
}

// Writes the quantity and the amounts that depend on it. Other fields, such as unit_price, sku and
// name, are not stored by this, even if they were changed in memory.
Status<SqliteAccessError> write_cart_item_amounts(Connection& connection, const CartItem& item,
                                                  const Instant& now) {
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached("UPDATE cart_items SET quantity = ?, discount_amount = ?, tax_amount = ?, "
                                      "line_total = ?, updated_at = ? WHERE id = ?"));
  update.bind_int(1, item.quantity);
  update.bind_text(2, item.discount_amount.to_string());
  update.bind_text(3, item.tax_amount.to_string());
  update.bind_text(4, item.total.to_string());
  update.bind_text(5, now.to_rfc3339());
  update.bind_text(6, item.id.to_string());
  KR_TRY(update.execute());
  return Unit{};
}

// Updates the lines the cart holds in memory, giving each the same updated_at. It neither inserts
// nor deletes rows, so added or removed lines need their own statements. The first failure stops
// the loop with earlier lines already written in the transaction.
Status<SqliteAccessError> write_all_item_totals(Connection& connection, const Cart& cart, const Instant& now) {
  for (const CartItem& item : cart.items) KR_TRY(write_cart_item_amounts(connection, item, now));
  return Unit{};
}

// The flag maps to Required or NotRequired, never to WhenRecorded: with false, an intent recorded
// on the cart is not checked, and a capture is booked as Other.
Result<CheckoutResult, SqliteAccessError> checkout_cart_in_tx(Connection& connection, const Uuid& cart_id,
                                                              bool capture, bool x402_settled) {
  return checkout_cart(connection, cart_id, capture,
                       x402_settled ? X402Settlement::Required : X402Settlement::NotRequired);
}

Result<CheckoutResult, SqliteAccessError> checkout_cart(Connection& connection, const Uuid& cart_id, bool capture,
                                                        X402Settlement x402) {
  KR_ASSIGN(Cart cart, read_full_cart(connection, cart_id));

  // Makes a repeated checkout harmless: it returns the order already recorded instead of creating
  // a second one. The payment id is empty in this answer, even if the first checkout captured a
  // payment.
  if (cart.status == CartStatus::Completed && cart.order_id && cart.order_number) {
    return CheckoutResult{cart.id, *cart.order_id, *cart.order_number, std::nullopt, cart.grand_total,
                          cart.currency};
  }
  if (!cart_status_is_open(cart.status)) {
    return boxed(CommerceError::conflict("Cart cannot be checked out in status: " +
                                         std::string(cart_status_text(cart.status))));
  }
  // One line that ships is enough to require a shipping address; a cart whose lines all need no
  // shipping can go without.
  bool needs_shipping = false;
  for (const CartItem& item : cart.items) needs_shipping = needs_shipping || item.requires_shipping;
  // An empty cart, a missing customer and a missing address share one message. This check also
  // guarantees the e-mail that resolve_customer reads when there is no customer id.
  if (cart.items.empty() || (!cart.customer_id && !cart.customer_email) ||
      (needs_shipping && !cart.shipping_address)) {
    return boxed(CommerceError::validation(std::string(kNotReadyForCheckout)));
  }
  // Priced first: the order, any payment and the x402 terms all take the
  // cart's total at the discount's current terms.
  KR_TRY(charge_discount_code(connection, cart));
  // Required holds even without an intent, and the next step then refuses the cart. WhenRecorded
  // follows the cart: with an intent it must be settled, without one the checkout goes on as a
  // non-x402 one. The result also decides how a captured payment is booked.
  const bool by_x402 =
      x402 == X402Settlement::Required || (x402 == X402Settlement::WhenRecorded && cart.x402_intent_id);
  if (by_x402) KR_TRY(require_settled_x402_intent(connection, cart));

  // Resolved after the x402 check, so a refused intent does not get as far as creating a guest
  // customer.
  KR_ASSIGN(Uuid customer_id, resolve_customer(connection, cart));
  orders::CreateOrder request = order_request(cart, customer_id);
  auto valid = orders::validate_create_order(request);
  if (!valid.ok()) return boxed(std::move(valid).error());

  KR_ASSIGN(orders::Order order, orders::create_order_in_tx(connection, cart.id, true, request));
  // Needs the order's id, so it follows the insert. It comes before the capture, so a used-up code
  // ends the checkout before a payment row is written.
  KR_TRY(record_discount_code_use(connection, cart, order, customer_id));
  std::optional<Uuid> payment_id;
  std::optional<orders::PaymentStatus> payment_status;
  // Without capture no payment row is written and payment_status stays empty, so confirm_order
  // keeps the order's own payment status. An x402 settlement, if asked for, was still checked
  // above.
  if (capture) {
    KR_ASSIGN(Uuid id, capture_cart_payment(connection, cart, order, customer_id, by_x402));
    payment_id = id;
    payment_status = orders::PaymentStatus::Paid;
  }
  // The order's updated_at and the cart's completed_at and updated_at share this one time.
  const Instant now = Instant::now();
  KR_TRY(confirm_order(connection, order, payment_status, now));

  // The last write of the checkout. It stores the order id and number that the early return above
  // answers from on a repeat, and the resolved customer, so a guest cart is tied to its customer
  // from now on. The literal status must stay the text that parse_cart_status reads as Completed.
  KR_ASSIGN(storage::Statement complete,
            connection.prepare_cached("UPDATE carts SET status = 'completed', order_id = ?, order_number = ?, "
                                      "completed_at = ?, updated_at = ?, customer_id = ? WHERE id = ?"));
  const std::string at = now.to_rfc3339();
  complete.bind_text(1, order.id.to_string());
  complete.bind_text(2, order.order_number);
  complete.bind_text(3, at);
  complete.bind_text(4, at);
  complete.bind_text(5, customer_id.to_string());
  complete.bind_text(6, cart.id.to_string());
  KR_TRY(complete.execute());

  // The total is the one after repricing, so it can differ from what the cart row held before this
  // call.
  return CheckoutResult{cart.id, order.id, order.order_number, payment_id, cart.grand_total, cart.currency};
}

}  // namespace kestrune::carts
