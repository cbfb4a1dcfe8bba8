// The order commands: payload and result forms, and their apply bodies on
// top of the orders area's in-transaction steps.
#include "engine/kernel/commands/order_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value_forms.hpp"
#include "engine/domains/orders/json_forms.hpp"
#include "engine/domains/orders/rows.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/events/outbox_row.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using json::Presence;
using json::RecordShape;
using orders::Order;
using storage::SqliteAccessError;

// Both commands put this in their CommandTraits, so transition and ship receipts are filed under
// the same aggregate type.
constexpr std::string_view kAggregateType = events::outbox_type::kAggregateOrder;
// Code of the nil order_id refusal, which nil_order builds for both commands.
constexpr std::string_view kOrderValidationFailed = "commerce.order_validation_failed";

// An absent address becomes a JSON null under its key instead of a missing key. Inside a present
// address, line2 and state are the two parts that may be absent.
json::Value address_json(const std::optional<orders::Address>& address) {
  if (!address) return json::Value();
  json::Value out = json::Value::object();
  out.add("line1", text_json(address->line1));
  out.add("line2", opt_text_json(address->line2));
  out.add("city", text_json(address->city));
  out.add("state", opt_text_json(address->state));
  out.add("postal_code", text_json(address->postal_code));
  out.add("country", text_json(address->country));
  return out;
}

// Writes one line of an order for order_json. The ordered and shipped quantities stand side by
// side, so a reader can work out what is left: quantity 5 with shipped_quantity 2 leaves 3.
json::Value order_item_json(const orders::OrderItem& item) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(item.id));
  out.add("order_id", uuid_json(item.order_id));
  out.add("product_id", uuid_json(item.product_id));
  out.add("variant_id", opt_uuid_json(item.variant_id));
  out.add("sku", text_json(item.sku));
  out.add("name", text_json(item.name));
  out.add("quantity", i64_json(item.quantity));
  out.add("shipped_quantity", i64_json(item.shipped_quantity));
  out.add("unit_price", decimal_json(item.unit_price));
  out.add("discount", decimal_json(item.discount));
  out.add("tax_amount", decimal_json(item.tax_amount));
  out.add("total", decimal_json(item.total));
  return out;
}

// Shared by both apply bodies. For a shipment the target status is the one derived by the plan, so
// the message may name a status that the caller did not send.
std::string transition_refusal(OrderStatus from, OrderStatus to) {
  return "order cannot transition from " + std::string(order_status_text(from)) + " to " +
         std::string(order_status_text(to));
}

// Tells whether an order may move to Refunded. The two refunded states count as well, so an order
// whose payment is already marked refunded can still have its own status follow.
bool refundable(PaymentStatus status) {
  return status == PaymentStatus::Paid || status == PaymentStatus::PartiallyPaid ||
         status == PaymentStatus::Refunded || status == PaymentStatus::PartiallyRefunded;
}

// The "orders.updated.v1" row of an applied command.
Status<SqliteAccessError> write_order_event(GovernedApply& apply, const Order& before, OrderStatus status_after,
                                            PaymentStatus payment_after) {
  // Every "before" value comes from the order as it was read ahead of the update, and nothing is
  // read again here. Callers must therefore pass that earlier snapshot and not a reloaded order,
  // or the before and after values would coincide.
  json::Value payload = json::Value::object();
  payload.add("order_id", text_json(before.id.to_string()));
  payload.add("status_before", text_json(order_status_text(before.status)));
  payload.add("status_after", text_json(order_status_text(status_after)));
  payload.add("payment_status_before", text_json(orders::payment_status_text(before.payment_status)));
  payload.add("payment_status_after", text_json(orders::payment_status_text(payment_after)));
  payload.add("fulfillment_status_after", text_json(orders::fulfillment_status_text(before.fulfillment_status)));
  payload.add("version_before", i64_json(before.version));
  // Widened to 64 bits before the addition, so the sum cannot overflow the 32-bit version. An
  // order read at version 7 reports 7 before and 8 after.
  payload.add("version_after", i64_json(static_cast<std::int64_t>(before.version) + 1));
  payload.add("total_amount", decimal_json(before.total_amount));
  KR_TRY(apply.write_outbox(events::outbox_type::kOrdersUpdated, before.id.to_string(), std::move(payload)));
  return Unit{};
}

// Last step of both apply bodies. It reloads the order on the same connection, so the receipt
// shows the row as the update left it, and it must run after all writes to the order and its
// items.
Result<ExecutionReceipt, SqliteAccessError> succeed_with_order(GovernedApply& apply, const Uuid& order_id,
                                                               std::int32_t version_before) {
  KR_ASSIGN(std::optional<Order> after, orders::find_order(apply.connection(), order_id));
  // The caller has already found this order, so its absence here is returned as an error and not
  // as a rejection receipt.
  if (!after) return Err(SqliteAccessError::boxed(CommerceError::order_not_found(order_id.to_string())));
  return apply.succeeded(order_json(*after), order_id.to_string(), version_before, after->version);
}

// Runs in two halves. First the order is read and each refusal is decided, then the writes follow,
// so a rejected or previewed transition has changed nothing. Keep new checks above the preview
// return.
Result<ExecutionReceipt, SqliteAccessError> apply_transition(GovernedApply& apply, const TransitionOrder& payload,
                                                             const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<Order> order, orders::find_order(connection, payload.order_id));
  if (!order) return apply.reject("commerce.order_not_found", "order does not exist");
  const std::int32_t version = order->version;
  // Without an expected_version the command applies to whatever version is stored. With one, it
  // must match exactly: expecting 3 while 4 is stored is refused, and the stored 4 goes along with
  // the rejection.
  if (apply.envelope().expected_version && *apply.envelope().expected_version != version)
    return apply.reject("kernel.version_conflict", "order version does not match expected_version", version);
  // Judged on the status just read, before the payment rule below, so a move that the status
  // machine forbids gets this code even when the payment status would be refused too.
  if (!orders::can_transition_to(order->status, payload.status))
    return apply.reject("commerce.invalid_order_status_transition", transition_refusal(order->status, payload.status));
  // The payment status that will hold after the command: the payload's if given, otherwise the
  // order's own. The refund rule judges this value, so a Pending payment with a payload of Paid
  // counts as Paid when the target status is Refunded.
  const PaymentStatus payment_after = payload.payment_status.value_or(order->payment_status);
  if (payload.status == OrderStatus::Refunded && !refundable(payment_after))
    return apply.reject("commerce.order_not_refundable", "order payment status is not refundable");
  // Placed after all the checks, so a preview meets the same refusals as a real run. It answers
  // with the order as it stands now and with the version numbers the write would produce, for
  // example 4 and 5.
  if (apply.preview()) return apply.previewed(order_json(*order), version, version + 1);

  orders::UpdateOrder changes;
  changes.payment_status = payment_after;
  // The OrderState holds the version and statuses that the checks above were made on, so the write
  // refers to the state that was judged. The empty AddressTexts brings no address along.
  KR_TRY(orders::write_order_update(connection, order->id.to_string(),
                                    orders::OrderState{version, order->status, order->payment_status},
                                    started_at.to_rfc3339(), payload.status, changes, orders::AddressTexts{}));
  // Cancelling is the one transition that touches stock here. Any other target status leaves the
  // order's reservations as they are.
  if (payload.status == OrderStatus::Cancelled) {
    std::vector<Uuid> released;
    KR_TRY(orders::release_order_stock(connection, order->id, started_at, &released));
    // Releasing the stock produced outbox rows of its own. Adopting them before write_order_event
    // keeps them ahead of the order's row in the receipt.
    for (const Uuid& id : released) KR_TRY(apply.adopt_outbox(id));
  }
  KR_TRY(write_order_event(apply, *order, payload.status, payment_after));
  return succeed_with_order(apply, order->id, version);
}

// An open reservation of the order whose expiry lies before `now`.
Result<bool, SqliteAccessError> has_lapsed_reservation(storage::Connection& connection, const Uuid& order_id,
                                                       const Instant& now) {
  // Rows without an expiry are filtered out, so they can never lapse. Reservations in a status
  // other than the three listed no longer count as open and are ignored however old they are.
  KR_ASSIGN(storage::Statement select,
            connection.prepare_cached("SELECT expires_at FROM inventory_reservations WHERE reference_type = ? "
                                      "AND reference_id = ? AND status IN ('pending', 'confirmed', 'allocated') "
                                      "AND expires_at IS NOT NULL"));
  select.bind_text(1, orders::kOrderReferenceType).bind_text(2, order_id.to_string());
  for (;;) {
    // Stops at the first lapsed row. Running out of rows, which includes an order with no
    // reservations at all, answers false.
    KR_ASSIGN(bool row, select.step());
    if (!row) return false;
    KR_ASSIGN(std::string text, select.get_text(0));
    // Judged on the instant, as the shipment's own expiry sweep judges it.
    KR_ASSIGN(Instant expires_at, storage::parse_datetime_sql(text, "inventory_reservation", "expires_at"));
    // The comparison is strict: with now at 12:00:00, an expiry of 11:59:59 has lapsed, while one
    // of exactly 12:00:00 still holds.
    if (expires_at < now) return true;
  }
}

// Follows the same pattern as apply_transition, but the target status comes from the shipment plan
// instead of the payload. The plan and the first reservation check come before the preview;
// consuming reservations, raising shipped quantities and updating the order come after it.
Result<ExecutionReceipt, SqliteAccessError> apply_ship(GovernedApply& apply, const ShipOrderCommand& payload,
                                                       const Instant& started_at) {
  storage::Connection& connection = apply.connection();
  KR_ASSIGN(std::optional<Order> order, orders::find_order(connection, payload.order_id));
  if (!order) return apply.reject("commerce.order_not_found", "order does not exist");
  const std::int32_t version = order->version;
  if (apply.envelope().expected_version && *apply.envelope().expected_version != version)
    return apply.reject("kernel.version_conflict", "order version does not match expected_version", version);

  orders::ShipmentSelection selection;
  // An empty list is treated like a missing one and ships all that remains. Testing only for
  // presence would turn an empty list into a selection of no lines.
  if (payload.lines && !payload.lines->empty()) {
    selection.kind = orders::ShipmentSelectionKind::Lines;
    selection.lines = *payload.lines;
  } else {
    selection.kind = orders::ShipmentSelectionKind::AllRemaining;
  }
  // The result is examined by hand instead of through KR_TRY, so that a plan that cannot be made
  // becomes a rejection carrying the mapped message and not an error of the whole run.
  auto planned = orders::plan_order_shipment(connection, order->id, selection);
  if (!planned.ok())
    return apply.reject("commerce.shipment_invalid", storage::map_sqlite_error(std::move(planned).error()).message());
  const orders::ShipmentPlan plan = std::move(planned).value();
  // The status machine can be asked only now, because the target status is not known until the
  // plan has worked out what the shipment leaves open.
  if (!orders::can_transition_to(order->status, plan.derived_status))
    return apply.reject("commerce.invalid_order_status_transition",
                        transition_refusal(order->status, plan.derived_status));
  // A check that only reads, made before the preview so that a preview reports an expired
  // reservation too. The consumption below still reports expiry itself and its answer is handled
  // separately.
  KR_ASSIGN(bool lapsed, has_lapsed_reservation(connection, order->id, started_at));
  if (lapsed) return apply.reject("commerce.reservation_expired", "an inventory reservation expired before shipment");
  if (apply.preview()) return apply.previewed(order_json(*order), version, version + 1);

  std::vector<Uuid> confirmed;
  // Uses the same started_at as the check above, so both judge expiry against one instant. The ids
  // collected in confirmed are adopted further down, once it is known that nothing expired.
  KR_ASSIGN(std::optional<Uuid> expired, orders::consume_order_reservations_for_shipment(
                                             connection, order->id, selection.kind, plan.lines, started_at,
                                             &confirmed));
  // What the consumption expired on the way stays and commits with the refusal.
  if (expired) return apply.reject("commerce.reservation_expired", "an inventory reservation expired during shipment");
  for (const Uuid& id : confirmed) KR_TRY(apply.adopt_outbox(id));
  // Must come before succeed_with_order, which reloads the items; otherwise the receipt would show
  // the old shipped quantities.
  KR_TRY(orders::add_shipped_quantities(connection, plan.lines));
  orders::UpdateOrder changes;
  changes.tracking_number = payload.tracking_number;
  KR_TRY(orders::write_order_update(connection, order->id.to_string(),
                                    orders::OrderState{version, order->status, order->payment_status},
                                    started_at.to_rfc3339(), plan.derived_status, changes, orders::AddressTexts{}));
  // Shipping leaves the payment status alone, so the order's current one is passed as the value
  // after the command.
  KR_TRY(write_order_event(apply, *order, plan.derived_status, order->payment_status));
  return succeed_with_order(apply, order->id, version);
}

Result<OrderStatus, JsonError> read_order_status(const Decoder&, const json::Value& v) {
  return orders::order_status_from_json(v);
}

Result<PaymentStatus, JsonError> read_payment_status(const Decoder&, const json::Value& v) {
  return orders::payment_status_from_json(v);
}

// Decodes the lines in the order given and keeps repeated item ids as separate entries. Neither
// merging nor a range check on the quantity takes place here. The first element that fails to
// decode ends the whole read with its error.
Result<std::vector<orders::ShipmentLineInput>, JsonError> read_shipment_lines(const Decoder& dec,
                                                                              const json::Value& v) {
  static const RecordShape shape{"struct ShipmentLineInput"};
  std::vector<orders::ShipmentLineInput> lines;
  KR_TRY(dec.sequence(v, [&](const json::Value& element) -> Status<JsonError> {
    // Declared inside the callback, so each element starts from a fresh line and takes nothing
    // over from the one before.
    orders::ShipmentLineInput line;
    KR_TRY(json::decode_struct(dec, element, shape,
                               {
                                   into<read_uuid>(dec, "order_item_id", Presence::Required, line.order_item_id),
                                   into<read_i32>(dec, "quantity", Presence::Required, line.quantity),
                               }));
    lines.push_back(line);
    return Unit{};
  }));
  return lines;
}

// Gives the refusal for a nil order_id, or nothing when the id may go on to be looked up. Both
// runs call it from the check they hand to shared_rejection, so no order is read for it.
std::optional<KernelRejection> nil_order(const Uuid& order_id) {
  if (order_id.is_nil()) return KernelRejection{std::string(kOrderValidationFailed), "order_id must not be nil"};
  return std::nullopt;
}

}  // namespace

const ResultReader& order_result_reader() {
  // Decodes the stored result into an Order and writes it out again with order_json, so a replayed
  // receipt has the same form as a fresh one. A field added to order_json has to be known to
  // order_from_json as well, or it is lost on replay.
  static const ResultReader reader = [](const Decoder&, const json::Value& v) -> Result<json::Value, JsonError> {
    KR_ASSIGN(std::optional<Order> order, orders::order_from_json(v));
    if (!order) return json::Value();
    return order_json(*order);
  };
  return reader;
}


// The one form of an order in results, previews and replays, so a change of a key here shows in
// all three.
json::Value order_json(const Order& order) {
  json::Value out = json::Value::object();
  out.add("id", uuid_json(order.id));
  out.add("order_number", text_json(order.order_number));
  out.add("customer_id", uuid_json(order.customer_id));
  out.add("status", text_json(order_status_text(order.status)));
  out.add("order_date", instant_json(order.order_date));
  out.add("total_amount", decimal_json(order.total_amount));
  out.add("currency", text_json(order.currency.view()));
  out.add("payment_status", text_json(orders::payment_status_text(order.payment_status)));
  out.add("fulfillment_status", text_json(orders::fulfillment_status_text(order.fulfillment_status)));
  out.add("payment_method", opt_text_json(order.payment_method));
  out.add("shipping_method", opt_text_json(order.shipping_method));
  out.add("tracking_number", opt_text_json(order.tracking_number));
  out.add("notes", opt_text_json(order.notes));
  out.add("shipping_address", address_json(order.shipping_address));
  out.add("billing_address", address_json(order.billing_address));
  // The array is added even when the order has no items, so readers find an empty list and not
  // null.
  json::Value items = json::Value::array();
  for (const orders::OrderItem& item : order.items) items.push_back(order_item_json(item));
  out.add("items", std::move(items));
  out.add("version", i64_json(order.version));
  out.add("created_at", instant_json(order.created_at));
  out.add("updated_at", instant_json(order.updated_at));
  return out;
}

// The order id and target status are required and payment_status may be left out. Any known status
// is accepted at this point; the run function refuses the shipment ones.
Status<JsonError> read_transition_order(const Decoder& dec, const json::Value& v, TransitionOrder& out) {
  static const RecordShape shape{"struct TransitionOrder"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "order_id", Presence::Required, out.order_id),
                                 into(dec, "status", Presence::Required, out.status, read_order_status),
                                 into(dec, "payment_status", Presence::Optional, out.payment_status,
                                      read_payment_status),
                             });
}

Status<JsonError> read_ship_order(const Decoder& dec, const json::Value& v, ShipOrderCommand& out) {
  static const RecordShape shape{"struct ShipOrderCommand"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_uuid>(dec, "order_id", Presence::Required, out.order_id),
                                 into<read_text>(dec, "tracking_number", Presence::Optional, out.tracking_number),
                                 into(dec, "lines", Presence::Optional, out.lines, read_shipment_lines),
                             });
}

Result<ExecutionReceipt, CommerceError> run_orders_transition_command(
    const KernelRunContext& context, const CommandEnvelope<TransitionOrder>& envelope) {
  static const CommandTraits traits{kOrdersTransition, kAggregateType, order_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const TransitionOrder& payload = envelope.payload;
  // The judged form of the payload. A missing payment_status is written as an explicit null. The
  // same value is passed twice to judge_command because this command fills nothing into the
  // payload, unlike the payment commands.
  json::Value payload_json = json::Value::object();
  payload_json.add("order_id", uuid_json(payload.order_id));
  payload_json.add("status", text_json(order_status_text(payload.status)));
  payload_json.add("payment_status",
                   payload.payment_status ? text_json(orders::payment_status_text(*payload.payment_status))
                                          : json::Value());
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  // A wrong command type is decided first and skips the shared checks, so it is reported even if
  // the payload is bad as well.
  if (envelope.command_type != kOrdersTransition)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected orders.transition command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false, [&]() -> std::optional<KernelRejection> {
      if (auto nil = nil_order(payload.order_id)) return nil;
      // apply_transition neither consumes reservations nor raises shipped quantities, so letting
      // these two statuses through would mark goods as shipped while stock and items say
      // otherwise.
      if (payload.status == OrderStatus::PartiallyShipped || payload.status == OrderStatus::Shipped)
        return KernelRejection{"commerce.shipment_command_required", "shipment transitions must use orders.ship"};
      return std::nullopt;
    });
  const Instant started_at = judgement.started_at;
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_transition(apply, payload, started_at); });
}

Result<ExecutionReceipt, CommerceError> run_orders_ship_command(const KernelRunContext& context,
                                                                const CommandEnvelope<ShipOrderCommand>& envelope) {
  static const CommandTraits traits{kOrdersShip, kAggregateType, order_result_reader()};
  KR_TRY(check_kernel_contract(envelope));
  const ShipOrderCommand& payload = envelope.payload;
  json::Value payload_json = json::Value::object();
  payload_json.add("order_id", uuid_json(payload.order_id));
  payload_json.add("tracking_number", opt_text_json(payload.tracking_number));
  // No lines gives null and an empty list gives an empty array, so the judged payload tells the
  // two apart although apply_ship treats them alike.
  if (payload.lines) {
    json::Value lines = json::Value::array();
    for (const orders::ShipmentLineInput& line : *payload.lines) {
      json::Value entry = json::Value::object();
      entry.add("order_item_id", uuid_json(line.order_item_id));
      entry.add("quantity", i64_json(line.quantity));
      lines.push_back(std::move(entry));
    }
    payload_json.add("lines", std::move(lines));
  } else {
    payload_json.add("lines", json::Value());
  }
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kOrdersShip)
    judgement.rejection = KernelRejection{"kernel.command_type_mismatch", "expected orders.ship command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, false,
                                           [&]() -> std::optional<KernelRejection> { return nil_order(payload.order_id); });
  // The start instant is taken from the judgement, so reservation expiry and the order's update
  // time rest on the same moment as the rest of the run.
  const Instant started_at = judgement.started_at;
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_ship(apply, payload, started_at); });
}

}  // namespace kestrune::kernel
