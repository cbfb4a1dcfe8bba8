// Order creation: the order row, its lines, a reservation for each
// stock-tracked line and a backorder for every shortfall, in one write unit;
// plainly or once per cart.
#include <array>

#include "engine/domains/backorders/model.hpp"
#include "engine/domains/inventory/reservations.hpp"
#include "engine/domains/orders/rows.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

namespace {

constexpr std::string_view kInsertOrder =
    "INSERT INTO orders (id, order_number, customer_id, status, order_date, total_amount, currency, "
    "payment_status, fulfillment_status, payment_method, shipping_method, notes, shipping_address, "
    "billing_address, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Differs from the plain insert in two ways. OR IGNORE turns a uniqueness conflict into zero
// inserted rows instead of an error, which is how an already ordered cart is noticed. The extra
// cart_id column stands before the timestamps and moves them one position on.
constexpr std::string_view kInsertCartOrder =
    "INSERT OR IGNORE INTO orders (id, order_number, customer_id, status, order_date, total_amount, "
    "currency, payment_status, fulfillment_status, payment_method, shipping_method, notes, "
    "shipping_address, billing_address, cart_id, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Leaves out shipped_quantity, so a new line starts with the column's default.
constexpr std::string_view kInsertItem =
    "INSERT INTO order_items (id, order_id, product_id, variant_id, sku, name, quantity, unit_price, "
    "discount, tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kSelectItemBySku = "SELECT id FROM inventory_items WHERE sku = ?";
// Returns the quantities row by row instead of using SQL's SUM, so that they are added as Decimal
// and not as floating point.
constexpr std::string_view kSumAvailable = "SELECT quantity_available FROM inventory_balances WHERE item_id = ?";
// Fulfilled is fixed at '0' and the status at 'pending', so the bound parameters skip them:
// parameter 8 is the remaining quantity and 9 the priority.
constexpr std::string_view kInsertBackorder =
    "INSERT INTO backorders (id, backorder_number, order_id, order_line_id, customer_id, sku, "
    "quantity_ordered, quantity_fulfilled, quantity_remaining, status, priority, expected_date, "
    "promised_date, source_location_id, notes, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, '0', ?, 'pending', ?, ?, ?, ?, ?, ?, ?)";

// Binds NULL explicitly for a missing value, so a statement taken from the cache cannot keep a
// text bound by an earlier use.
void bind_optional(storage::Statement& s, int index, const std::optional<std::string>& value) {
  if (value) s.bind_text(index, *value);
  else s.bind_null(index);
}

// False for an error that carries no core error, such as a plain SQLite failure, so callers can
// test the kind without checking for null first.
bool is_boxed(const SqliteAccessError& error, CommerceError::Kind kind) {
  const CommerceError* inner = error.boxed_error();
  return inner != nullptr && inner->kind() == kind;
}

// Inserts the backorder of a short line and reads it back.
Status<SqliteAccessError> write_backorder(Connection& connection, const std::string& order_id,
                                          const OrderItem& line, const std::string& customer_id,
                                          const Decimal& shortfall) {
  const Uuid id = Uuid::new_v4();
  const std::string now = Instant::now().to_rfc3339();
  // Bound twice below, as ordered and as remaining: nothing has been fulfilled yet, so a shortfall
  // of 2 is stored as 2 ordered and 2 remaining.
  const std::string quantity = shortfall.to_string();
  {
    KR_ASSIGN(storage::Statement insert, connection.prepare_cached(kInsertBackorder));
    insert.bind_text(1, id.to_string())
        .bind_text(2, backorders::generate_backorder_number())
        .bind_text(3, order_id)
        .bind_text(4, line.id.to_string())
        .bind_text(5, customer_id)
        .bind_text(6, line.sku)
        .bind_text(7, quantity)
        .bind_text(8, quantity)
        .bind_text(9, backorders::backorder_priority_text(backorders::BackorderPriority::Normal))
        .bind_null(10)
        .bind_null(11)
        .bind_null(12)
        .bind_text(13, kAutoBackorderNote)
        .bind_text(14, now)
        .bind_text(15, now);
    KR_TRY(insert.execute());
  }
  // Built once, on the first call, and reused from then on.
  static const std::string select_sql =
      "SELECT " + std::string(backorders::kBackorderColumns) + " FROM backorders WHERE id = ?";
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(select_sql));
  select.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return boxed(CommerceError::not_found());
  // The mapped record is dropped; the call is made for its failure. A backorder that cannot be
  // read back makes the creation fail, and its transaction roll back, instead of leaving an
  // unreadable row.
  KR_TRY(backorders::map_backorder_row(select));
  return Unit{};
}

// Reserves what location 1 can give of a stock-tracked line and backorders
// the rest.
Status<SqliteAccessError> hold_stock_for_line(Connection& connection, const CreateOrder& request,
                                              const std::string& order_id, const std::string& customer_id,
                                              const OrderItem& line) {
  std::string item_id;
  {
    KR_ASSIGN(storage::Statement select, connection.prepare_cached(kSelectItemBySku));
    select.bind_text(1, line.sku);
    KR_ASSIGN(bool has_row, select.step());
    // A sku unknown to inventory gets neither a reservation nor a backorder, even when full stock
    // is required.
    if (!has_row) return Unit{};  // not stock-tracked
    KR_ASSIGN(std::int64_t id, select.get_i64(0));
    item_id = std::to_string(id);
    // Ends the read before the expiry writes; the id has been copied out.
    select.reset();
    // The holds that lapsed at the location the line reserves from give
    // their stock back before it is measured: otherwise a line whose stock
    // only lapsed holds keep would be backordered (or, under
    // require_full_stock, refused) and never reach the reservation whose
    // own sweep frees it.
    KR_TRY(inventory::expire_lapsed_reservations(connection, id, inventory::kDefaultLocationId, Instant::now()));
  }
  // Holds a view into item_id, which is why that string is declared outside the block above: it
  // must outlive the query.
  const std::array<std::string_view, 1> params{item_id};
  auto summed = storage::sum_decimal_column(connection, kSumAvailable, params, "inventory_balance",
                                            "quantity_available");
  if (!summed.ok()) return boxed(std::move(summed).error());
  const Decimal available = summed.value();
  const Decimal requested = Decimal::from_i64(line.quantity);
  // Refuses the line before anything is reserved for it. The error names the sku with the
  // requested and available quantities.
  if (request.require_full_stock && available < requested) {
    return boxed(CommerceError::insufficient_stock(line.sku, requested.to_string(), available.to_string()));
  }
  // The smaller of requested and available, but not below zero. For 5 requested: 8 available
  // reserves 5, 3 available reserves 3 and leaves 2 for a backorder, and -1 available reserves 0
  // and leaves all 5.
  const Decimal to_reserve = available <= Decimal() ? Decimal() : (requested < available ? requested : available);
  Decimal reserved;
  if (to_reserve > Decimal()) {
    inventory::ReserveInventory reserve;
    reserve.sku = line.sku;
    reserve.quantity = to_reserve;
    reserve.reference_type = std::string(kOrderReferenceType);
    reserve.reference_id = order_id;
    auto made = inventory::reserve_inventory_in_tx(connection, reserve);
    if (made.ok()) {
      reserved = to_reserve;
    } else if (request.require_full_stock ||
               !is_boxed(made.error(), CommerceError::Kind::InsufficientStock)) {
      return Err(std::move(made).error());
    }
  }
  // Taken from what was really reserved, not from what was planned, so a refused reservation
  // counts in full.
  auto shortfall = requested.checked_sub(reserved);
  if (!shortfall.ok()) return boxed(CommerceError::database(shortfall.error()));
  if (shortfall.value() > Decimal())
    KR_TRY(write_backorder(connection, order_id, line, customer_id, shortfall.value()));
  return Unit{};
}

}  // namespace

// Having no order for the cart is a normal answer here, so the no-row failure becomes an empty
// success while other failures pass through. Lines are loaded too, which makes the result complete
// enough to hand back as the outcome of a checkout.
Result<std::optional<Order>, SqliteAccessError> find_order_by_cart_id(Connection& connection,
                                                                      const Uuid& cart_id) {
  auto order = query_order_row(connection, "SELECT * FROM orders WHERE cart_id = ?", cart_id.to_string());
  if (!order.ok()) {
    if (order.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<Order>();
    return Err(std::move(order).error());
  }
  auto items = load_order_items(connection, order.value().id);
  if (!items.ok()) return boxed(storage::map_sqlite_error(std::move(items).error()));
  order.value().items = std::move(items).value();
  return std::optional<Order>(std::move(order).value());
}

// Writes the order row and then its lines, and holds no stock; create_order_in_tx does that
// afterwards. The returned order is built from the values being written, not read back, so members
// not set here keep the defaults of Order and OrderItem, and those have to agree with the texts
// and column defaults stored. An empty result means the cart insert was ignored and no line was
// written.
Result<std::optional<Order>, SqliteAccessError> insert_order_rows(Connection& connection,
                                                                  const CreateOrder& request,
                                                                  const std::optional<Uuid>& cart_id) {
  Order order;
  order.id = Uuid::new_v4();
  order.order_number = generate_order_number();
  order.customer_id = request.customer_id;
  // One instant serves the order date and both timestamps, so a new order has them exactly equal.
  const Instant now = Instant::now();
  order.order_date = order.created_at = order.updated_at = now;
  order.currency = request.currency.value_or(default_order_currency());
  // Computed before the first insert, so a total that cannot be computed fails before any row of
  // this order exists.
  auto total = compute_order_total(request.items);
  if (!total.ok()) return boxed(std::move(total).error());
  order.total_amount = total.value();
  order.payment_method = request.payment_method;
  order.shipping_method = request.shipping_method;
  order.notes = request.notes;
  order.shipping_address = request.shipping_address;
  order.billing_address = request.billing_address;

  const std::string id = order.id.to_string();
  const std::string now_text = now.to_rfc3339();
  std::optional<std::string> shipping_json, billing_json;
  if (request.shipping_address) shipping_json = serialize_address_json(*request.shipping_address);
  if (request.billing_address) billing_json = serialize_address_json(*request.billing_address);
  {
    // Both statements share positions 1 to 14, which is why the bindings below can be common to
    // them.
    KR_ASSIGN(storage::Statement insert, connection.prepare_cached(cart_id ? kInsertCartOrder : kInsertOrder));
    insert.bind_text(1, id)
        .bind_text(2, order.order_number)
        .bind_text(3, order.customer_id.to_string())
        .bind_text(4, order_status_text(OrderStatus::Pending))
        .bind_text(5, now_text)
        .bind_text(6, order.total_amount.to_string())
        .bind_text(7, order.currency.view())
        .bind_text(8, payment_status_text(PaymentStatus::Pending))
        .bind_text(9, fulfillment_status_text(FulfillmentStatus::Unfulfilled));
    bind_optional(insert, 10, request.payment_method);
    bind_optional(insert, 11, request.shipping_method);
    bind_optional(insert, 12, request.notes);
    bind_optional(insert, 13, shipping_json);
    bind_optional(insert, 14, billing_json);
    // With a cart, 15 is the cart id and the timestamps are 16 and 17; without one they are 15 and
    // 16.
    const int created_at = cart_id ? 16 : 15;
    if (cart_id) insert.bind_text(15, cart_id->to_string());
    insert.bind_text(created_at, now_text).bind_text(created_at + 1, now_text);
    KR_ASSIGN(std::int64_t inserted, insert.execute());
    // Returned before the lines are written, since they would refer to an order id that was not
    // stored.
    if (inserted == 0) return std::optional<Order>();
  }

  KR_ASSIGN(storage::Statement insert, connection.prepare_cached(kInsertItem));
  for (const CreateOrderItem& input : request.items) {
    OrderItem line;
    line.id = Uuid::new_v4();
    line.order_id = order.id;
    line.product_id = input.product_id;
    line.variant_id = input.variant_id;
    line.sku = input.sku;
    line.name = input.name;
    line.quantity = input.quantity;
    line.unit_price = input.unit_price;
    // A missing discount or tax is stored as zero, not as NULL.
    line.discount = input.discount.value_or(Decimal());
    line.tax_amount = input.tax_amount.value_or(Decimal());
    auto line_total = compute_line_total(line.quantity, line.unit_price, line.discount, line.tax_amount);
    if (!line_total.ok()) return boxed(std::move(line_total).error());
    line.total = line_total.value();
    // The same prepared statement inserts every line and has to be reset before it is bound again.
    // Position 4 is bound on both paths, so a line without a variant does not inherit the previous
    // line's.
    insert.reset();
    insert.bind_text(1, line.id.to_string()).bind_text(2, id).bind_text(3, line.product_id.to_string());
    if (line.variant_id) insert.bind_text(4, line.variant_id->to_string());
    else insert.bind_null(4);
    insert.bind_text(5, line.sku)
        .bind_text(6, line.name)
        .bind_int(7, line.quantity)
        .bind_text(8, line.unit_price.to_string())
        .bind_text(9, line.discount.to_string())
        .bind_text(10, line.tax_amount.to_string())
        .bind_text(11, line.total.to_string());
    KR_TRY(insert.execute());
    order.items.push_back(std::move(line));
  }
  return std::optional<Order>(std::move(order));
}

// The body shared by single, batch and cart creation; it expects to run inside the caller's
// transaction. A cart id given without cart_checkout is ignored and a plain order is written. Any
// error from a line rolls back the order together with the reservations and backorders made for
// earlier lines.
Result<Order, SqliteAccessError> create_order_in_tx(Connection& connection, const std::optional<Uuid>& cart_id,
                                                    bool cart_checkout, const CreateOrder& request) {
  if (cart_checkout && !cart_id) return boxed(CommerceError::validation("cart_id is required for cart checkout"));
  KR_ASSIGN(std::optional<Order> order,
            insert_order_rows(connection, request, cart_checkout ? cart_id : std::nullopt));
  // An empty result can come just from the cart insert, so cart_id is set here. The existing order
  // is returned before the loop below, so a repeated checkout does not reserve its stock a second
  // time.
  if (!order) {
    // The cart already has its order: that order is the result, as it is.
    KR_ASSIGN(std::optional<Order> existing, find_order_by_cart_id(connection, *cart_id));
    if (!existing) return boxed(CommerceError::database("Order exists for cart_id but could not be loaded"));
    return std::move(*existing);
  }
  const std::string id = order->id.to_string();
  const std::string customer = order->customer_id.to_string();
  for (const OrderItem& line : order->items) {
    // A line without a positive quantity keeps its row but needs no stock.
    if (line.quantity < 1) continue;
    KR_TRY(hold_stock_for_line(connection, request, id, customer, line));
  }
  return std::move(*order);
}

Result<Order, CommerceError> SqliteOrderRepository::create(CreateOrder input) const {
  // Bad input is refused before a write unit is started. The body below reads `input` by reference
  // and does not move from it, so running the body again would see the same request.
  KR_TRY(validate_create_order(input));
  return storage::run_write_unit(pool_, [&](Connection& connection) {
    return create_order_in_tx(connection, std::nullopt, false, input);
  });
}

// Gives one order per cart, however often it is called. The lookup first answers a repeated call
// without a write; it comes before validation, so a cart that has its order gets it back even when
// the new input is invalid. Two calls may both find nothing here, and then the ignored insert
// inside the write unit settles which order stands.
Result<Order, CommerceError> SqliteOrderRepository::create_for_cart(const Uuid& cart_id, CreateOrder input) const {
  {
    // The block ends this connection's use before the write unit asks the same pool for one.
    KR_ASSIGN(storage::PooledConnection connection, storage::get_pooled_connection(pool_));
    KR_ASSIGN(std::optional<Order> existing, mapped(find_order_by_cart_id(*connection, cart_id)));
    if (existing) return std::move(*existing);
  }
  KR_TRY(validate_create_order(input));
  return storage::run_write_unit(pool_, [&](Connection& connection) {
    return create_order_in_tx(connection, cart_id, true, input);
  });
}

}  // namespace kestrune::orders
