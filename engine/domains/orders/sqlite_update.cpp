// Order updates and shipping: one write unit that checks the status machine,
// the refund rule and the version, ships when asked, frees the stock of a
// cancelled order and records the change in the outbox.
#include "engine/core/enum_table.hpp"
#include "engine/domains/orders/rows.hpp"
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

namespace {

// read_order_state reads these columns by position, so their order here and the indexes there
// belong together.
constexpr std::string_view kReadState = "SELECT version, status, payment_status FROM orders WHERE id = ?";
constexpr std::string_view kPartiallyShippedRefused =
    "order status partially_shipped is derived from shipped line quantities; use OrderRepository::ship "
    "with explicit lines";

// An update either applies and gives the order back, or stops on a
// reservation that lapsed while it was being shipped (the expiry commits).
struct UpdateOutcome {
  // update_body sets exactly one of the two fields. run_update depends on that: it tests lapsed
  // first and then dereferences order without a check.
  std::optional<Order> order;
  std::optional<Uuid> lapsed;
};

std::string unparsable_status(std::string_view type_path, std::string_view column, std::string_view text) {
  return "Invalid " + std::string(type_path) + " for order." + std::string(column) + ": '" + std::string(text) +
         "\' - " + std::string(kMatchingVariantNotFound);
}

// The two refunded states count as well, so one update may set both status and payment_status to
// Refunded and still pass check_refund.
bool allows_refund(PaymentStatus status) {
  return status == PaymentStatus::Paid || status == PaymentStatus::PartiallyPaid ||
         status == PaymentStatus::Refunded || status == PaymentStatus::PartiallyRefunded;
}

}  // namespace

// The result serves twice in an update: its version guards the later write in write_order_update,
// and its statuses become the "before" values of the outbox row.
Result<OrderState, SqliteAccessError> read_order_state(Connection& connection, const std::string& id) {
  KR_ASSIGN(storage::Statement select, connection.prepare_cached(kReadState));
  select.bind_text(1, id);
  KR_ASSIGN(bool has_row, select.step());
  if (!has_row) return boxed(CommerceError::order_not_found(id));
  OrderState state;
  KR_ASSIGN(state.version, select.get_i32(0));
  KR_ASSIGN(std::string status, select.get_text(1));
  KR_ASSIGN(std::string payment, select.get_text(2));
  auto parsed_status = parse_order_status(status);
  // The text comes from the table and not from the request, so a value that does not parse is a
  // database error and not a validation error.
  if (!parsed_status) return boxed(CommerceError::database(unparsable_status(kOrderStatusTypePath, "status", status)));
  auto parsed_payment = parse_payment_status(payment);
  if (!parsed_payment) {
    return boxed(CommerceError::database(unparsable_status(kPaymentStatusTypePath, "payment_status", payment)));
  }
  state.status = *parsed_status;
  state.payment_status = *parsed_payment;
  return state;
}

Status<SqliteAccessError> check_transition(const OrderState& state, OrderStatus target) {
  // Equality is tested first, so resending the current status passes whatever can_transition_to
  // says about it.
  if (target == state.status || can_transition_to(state.status, target)) return Unit{};
  if (target == OrderStatus::Cancelled)
    return boxed(CommerceError::order_cannot_be_cancelled(std::string(order_status_text(state.status))));
  return boxed(CommerceError::invalid_order_status_transition(std::string(order_status_text(state.status)),
                                                              std::string(order_status_text(target))));
}

Status<SqliteAccessError> check_refund(const OrderState& state, const UpdateOrder& changes) {
  // An unset status compares unequal to Refunded, so updates that leave the status alone pass
  // here.
  if (changes.status != OrderStatus::Refunded) return Unit{};
  // The requested payment status wins over the stored one. Stored Pending with requested Paid is
  // judged as Paid and passes; stored Paid with requested Pending is judged as Pending and
  // refused.
  const PaymentStatus effective = changes.payment_status.value_or(state.payment_status);
  if (!allows_refund(effective))
    return boxed(CommerceError::order_cannot_be_refunded(std::string(payment_status_text(effective))));
  return Unit{};
}

// Only fields that are present enter the SET list, so absent ones keep their stored values. The
// status is a parameter of its own because a shipment may store a different one from
// changes.status. With only notes set, the text placeholders take now, notes and id at positions 1
// to 3, and the version goes to position 4.
Status<SqliteAccessError> write_order_update(Connection& connection, const std::string& id,
                                             const OrderState& state, const std::string& now,
                                             std::optional<OrderStatus> status, const UpdateOrder& changes,
                                             const AddressTexts& addresses) {
  std::string sql = "UPDATE orders SET updated_at = ?";
  std::vector<std::string> params{now};
  // Adds the placeholder and its value together, which keeps the n-th question mark matched to the
  // n-th entry of params. Column names are literals from the calls below; values only travel as
  // bound parameters.
  auto assign = [&](const char* column, std::string value) {
    sql += ", ";
    sql += column;
    sql += " = ?";
    params.push_back(std::move(value));
  };
  if (status) assign("status", std::string(order_status_text(*status)));
  if (changes.payment_status) assign("payment_status", std::string(payment_status_text(*changes.payment_status)));
  if (changes.fulfillment_status)
    assign("fulfillment_status", std::string(fulfillment_status_text(*changes.fulfillment_status)));
  if (changes.tracking_number) assign("tracking_number", *changes.tracking_number);
  if (changes.notes) assign("notes", *changes.notes);
  if (addresses.shipping) assign("shipping_address", *addresses.shipping);
  if (addresses.billing) assign("billing_address", *addresses.billing);
  sql += ", version = version + 1 WHERE id = ? AND version = ?";
  // The id must be pushed after every assignment, because its placeholder stands in the WHERE
  // clause behind them.
  params.push_back(id);
  KR_ASSIGN(storage::Statement update, connection.prepare_cached(sql));
  bind_texts(update, params);
  // The version is bound as an integer, so it stays out of the text list and takes the position
  // right after it.
  update.bind_int(static_cast<int>(params.size() + 1), state.version);
  KR_ASSIGN(std::int64_t changed, update.execute());
  if (changed == 0) return boxed(CommerceError::version_conflict("order", id, state.version));
  return Unit{};
}

namespace {

// The "before" values come from the state read ahead of the write and the "after" values from the
// order reloaded behind it, so the payload shows the change as stored. The total is sent as text,
// which keeps its decimal form exact.
Status<SqliteAccessError> write_updated_outbox_row(Connection& connection, const OrderState& before,
                                                   const Order& after) {
  json::Value payload = json::Value::object();
  payload.add("order_id", after.id.to_string());
  payload.add("status_before", order_status_text(before.status));
  payload.add("status_after", order_status_text(after.status));
  payload.add("payment_status_before", payment_status_text(before.payment_status));
  payload.add("payment_status_after", payment_status_text(after.payment_status));
  payload.add("fulfillment_status_after", fulfillment_status_text(after.fulfillment_status));
  payload.add("version_before", json::Value::from_i64(before.version));
  payload.add("version_after", json::Value::from_i64(after.version));
  payload.add("total_amount", after.total_amount.to_string());
  KR_TRY(events::write_kernel_outbox_event(connection, events::outbox_type::kOrdersUpdated,
                                           events::outbox_type::kAggregateOrder, after.id.to_string(),
                                           std::move(payload), std::nullopt));
  return Unit{};
}

// The steps run in a fixed order: read the state, plan the shipment, check the rules, settle
// stock, write the row, reload it and record the event. Planning only reads, so an update refused
// by the status or refund check has written nothing.
Result<UpdateOutcome, SqliteAccessError> update_body(Connection& connection, const Uuid& order_id,
                                                     const UpdateOrder& changes, const ShipmentSelection& selection,
                                                     const AddressTexts& addresses) {
  // One instant serves the reservation expiry check, updated_at and the stock release, so they
  // cannot disagree about the time.
  const Instant now = Instant::now();
  const std::string id = order_id.to_string();
  KR_ASSIGN(OrderState state, read_order_state(connection, id));

  std::optional<OrderStatus> target = changes.status;
  std::optional<ShipmentPlan> plan;
  if (target == OrderStatus::Shipped && selection.kind != ShipmentSelectionKind::None) {
    KR_ASSIGN(ShipmentPlan planned, plan_order_shipment(connection, order_id, selection));
    // The plan decides the status to store. Explicit lines that leave units unshipped, for
    // instance, lead to PartiallyShipped although the request said Shipped. The transition check
    // below must therefore judge this target and not changes.status.
    target = planned.derived_status;
    plan = std::move(planned);
  }
  if (target) KR_TRY(check_transition(state, *target));
  KR_TRY(check_refund(state, changes));

  if (plan) {
    KR_ASSIGN(std::optional<Uuid> lapsed,
              consume_order_reservations_for_shipment(connection, order_id, selection.kind, plan->lines, now));
    // Returned as a success so that the write unit commits the expiry; an error would undo it. The
    // order row and the shipped quantities have not been touched yet, so only the reservation
    // changes remain.
    if (lapsed) return UpdateOutcome{std::nullopt, lapsed};
    KR_TRY(add_shipped_quantities(connection, plan->lines));
  }

  KR_TRY(write_order_update(connection, id, state, now.to_rfc3339(), target, changes, addresses));
  // Comes after the versioned UPDATE, so an order that has moved on fails with a version conflict
  // before its stock is released.
  if (changes.status == OrderStatus::Cancelled) KR_TRY(release_order_stock(connection, order_id, now));

  // Read again after the write so that the caller and the outbox row both get the raised version
  // and the stored values.
  KR_ASSIGN(std::optional<Order> after, find_order(connection, order_id));
  if (!after) return boxed(CommerceError::order_not_found(id));
  // Written on the same connection as the update, so the event and the change are committed or
  // undone together.
  KR_TRY(write_updated_outbox_row(connection, state, *after));
  return UpdateOutcome{std::move(after), std::nullopt};
}

// Runs before the write unit, so a bad address is refused without opening a transaction. Both
// addresses are validated before either is serialized. An absent address stays unset, and
// write_order_update then leaves its column alone.
Result<AddressTexts, CommerceError> checked_addresses(const UpdateOrder& changes) {
  AddressTexts texts;
  if (changes.shipping_address) KR_TRY(validate_address(*changes.shipping_address, "order.shipping_address"));
  if (changes.billing_address) KR_TRY(validate_address(*changes.billing_address, "order.billing_address"));
  if (changes.shipping_address) texts.shipping = serialize_address_json(*changes.shipping_address);
  if (changes.billing_address) texts.billing = serialize_address_json(*changes.billing_address);
  return texts;
}

}  // namespace

Result<Order, CommerceError> SqliteOrderRepository::run_update(const Uuid& id, const UpdateOrder& changes,
                                                               const ShipmentSelection& selection) const {
  KR_ASSIGN(AddressTexts addresses, checked_addresses(changes));
  KR_ASSIGN(UpdateOutcome outcome, storage::run_write_unit(pool_, [&](Connection& connection) {
              return update_body(connection, id, changes, selection, addresses);
            }));
  // The lapse was committed with the unit; the shipment itself did not
  // happen, and saying so is the caller's only way to know.
  if (outcome.lapsed) return Err(CommerceError::reservation_expired(outcome.lapsed->to_string()));
  return std::move(*outcome.order);
}

// A plain update carries no line quantities, so it cannot say which part of an order shipped, and
// PartiallyShipped is refused before anything is read. Shipped means everything that remains. Any
// other status leaves the selection at None, and update_body then skips planning and reservations.
Result<Order, CommerceError> SqliteOrderRepository::update(const Uuid& id, UpdateOrder changes) const {
  if (changes.status == OrderStatus::PartiallyShipped) return Err(CommerceError::validation(std::string(kPartiallyShippedRefused)));
  ShipmentSelection selection;
  if (changes.status == OrderStatus::Shipped) selection.kind = ShipmentSelectionKind::AllRemaining;
  return run_update(id, changes, selection);
}

// Turns the request into an ordinary update with status Shipped, so shipping passes the same
// checks, version guard and outbox step as update.
Result<Order, CommerceError> SqliteOrderRepository::ship(const Uuid& id, ShipOrder request) const {
  UpdateOrder changes;
  changes.status = OrderStatus::Shipped;
  changes.tracking_number = std::move(request.tracking_number);
  ShipmentSelection selection;
  // A missing line list and an empty one both mean all that remains, so a selection of kind Lines
  // has at least one line, as ShipmentSelection requires.
  if (request.lines && !request.lines->empty()) {
    selection.kind = ShipmentSelectionKind::Lines;
    selection.lines = std::move(*request.lines);
  } else {
    selection.kind = ShipmentSelectionKind::AllRemaining;
  }
  return run_update(id, changes, selection);
}

}  // namespace kestrune::orders
