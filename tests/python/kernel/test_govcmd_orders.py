"""orders.transition and orders.ship through execute_kernel_command, checked
against the order, item, reservation and outbox rows they leave."""
import uuid

import pytest

from govcmds_support import (POLICY, balance, envelope, lapse, make_order, order_reservations, outbox, put_stock,
                             query, run, ship, stamped_by, transition)
from kernel_support import request_hash

NIL = "00000000-0000-0000-0000-000000000000"


def order_row(db_path, order_id):
    (row,) = query(db_path, "SELECT status, payment_status, version, tracking_number FROM orders WHERE id = ?",
                   order_id)
    return row


def shipped(db_path, order_id):
    return dict(query(db_path, "SELECT sku, shipped_quantity FROM order_items WHERE order_id = ?", order_id))


def to_processing(commerce, order_id):
    for status in ("confirmed", "processing"):
        assert transition(commerce, order_id, status)["status"] == "succeeded"


def test_transition_moves_the_order_and_writes_its_event(commerce, db_path):
    order_id, _ = make_order(commerce, [("A", 1)])
    env = envelope("orders.transition", {"order_id": order_id, "status": "confirmed", "payment_status": "paid"})
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["aggregate_type"] == "order"
    assert receipt["aggregate_id"] == order_id
    assert (receipt["version_before"], receipt["version_after"]) == (1, 2)
    result = receipt["result"]
    assert (result["status"], result["payment_status"], result["version"]) == ("confirmed", "paid", 2)
    assert [i["sku"] for i in result["items"]] == ["A"] and result["items"][0]["quantity"] == 1
    assert order_row(db_path, order_id)[:3] == ("confirmed", "paid", 2)
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, payload, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate, tuple(stamp)) == ("orders.updated.v1", order_id, stamped_by(env))
    assert payload == {"order_id": order_id, "status_before": "pending", "status_after": "confirmed",
                       "payment_status_before": "pending", "payment_status_after": "paid",
                       "fulfillment_status_after": "unfulfilled", "version_before": 1, "version_after": 2,
                       "total_amount": result["total_amount"]}
    assert query(db_path, "SELECT request_hash FROM kernel_receipts WHERE idempotency_key = ?",
                 env["idempotency_key"]) == [(request_hash(env, {"order_id": order_id, "status": "confirmed",
                                                                 "payment_status": "paid"}),)]
    assert run(commerce, dict(env, command_id=str(uuid.uuid4())), POLICY) == receipt
    assert order_row(db_path, order_id)[2] == 2
    other = run(commerce, envelope("orders.transition", {"order_id": order_id, "status": "cancelled"},
                                   key=env["idempotency_key"]), POLICY)
    assert (other["error_code"], other["policy"]) == ("kernel.idempotency_conflict", None)


def test_transition_refusals(commerce, db_path):
    order_id, _ = make_order(commerce, [("A", 1)])
    cases = [
        ({"order_id": NIL, "status": "confirmed"}, {}, "commerce.order_validation_failed",
         "order_id must not be nil"),
        ({"order_id": order_id, "status": "shipped"}, {}, "commerce.shipment_command_required",
         "shipment transitions must use orders.ship"),
        ({"order_id": str(uuid.uuid4()), "status": "confirmed"}, {}, "commerce.order_not_found",
         "order does not exist"),
        ({"order_id": order_id, "status": "delivered"}, {}, "commerce.invalid_order_status_transition",
         "order cannot transition from pending to delivered"),
    ]
    for payload, changes, code, message in cases:
        receipt = run(commerce, envelope("orders.transition", payload, **changes), POLICY)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["retry"]) == (
            "rejected", code, message, "never"), payload
    conflict = transition(commerce, order_id, "confirmed", expected_version=5)
    assert (conflict["error_code"], conflict["retry"], conflict["version_before"]) == (
        "kernel.version_conflict", "after_conflict", 1)
    assert conflict["error_message"] == "order version does not match expected_version"
    assert transition(commerce, order_id, "confirmed", expected_version=1)["status"] == "succeeded"
    assert order_row(db_path, order_id)[2] == 2


def test_refund_rule_judges_the_resulting_payment_status(commerce, db_path):
    order_id, _ = make_order(commerce, [("A", 1)])
    query(db_path, "UPDATE orders SET status = 'delivered' WHERE id = ?", order_id)
    refused = transition(commerce, order_id, "refunded")
    assert (refused["error_code"], refused["error_message"]) == (
        "commerce.order_not_refundable", "order payment status is not refundable")
    assert transition(commerce, order_id, "refunded", "refunded")["result"]["status"] == "refunded"


def test_preview_predicts_the_apply_and_is_replaced_by_it(commerce, db_path):
    order_id, _ = make_order(commerce, [("A", 1)])
    preview = transition(commerce, order_id, "confirmed", key="k", mode="preview")
    assert preview["status"] == "previewed" and preview["result"]["status"] == "pending"
    assert preview["aggregate_id"] is None and preview["event_ids"] == []
    assert order_row(db_path, order_id)[2] == 1
    applied = transition(commerce, order_id, "confirmed", key="k")
    assert applied["status"] == "succeeded" and applied["version_after"] == preview["version_after"] == 2


def test_cancel_releases_every_reservation_and_reports_their_events(commerce, db_path):
    put_stock(db_path, "A", "10")
    put_stock(db_path, "B", "10")
    put_stock(db_path, "C", "10")
    order_id, _ = make_order(commerce, [("A", 2), ("B", 3), ("C", 1)])
    (first, _, _), (second, _, _), (third, _, _) = order_reservations(db_path, order_id)
    query(db_path, "UPDATE inventory_reservations SET status = 'confirmed' WHERE id = ?", second)
    run(commerce, envelope("inventory.reservation.release", {"reservation_id": third}), POLICY)
    env = envelope("orders.transition", {"order_id": order_id, "status": "cancelled"})
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "cancelled"
    release_a, release_b, order_event = receipt["event_ids"]
    assert [outbox(db_path, e)[:2] for e in receipt["event_ids"]] == [
        ("inventory.reservation_released.v1", first), ("inventory.reservation_released.v1", second),
        ("orders.updated.v1", order_id)]
    assert all(tuple(outbox(db_path, e)[3:]) == stamped_by(env) for e in receipt["event_ids"])
    assert [r[2] for r in order_reservations(db_path, order_id)] == ["released"] * 3
    assert [balance(db_path, sku)[:2] for sku in "ABC"] == [("0", "10"), ("0", "10"), ("0", "10")]
    # Cancelling again is allowed, bumps the version and releases nothing more.
    again = transition(commerce, order_id, "cancelled")
    assert again["status"] == "succeeded" and len(again["event_ids"]) == 1
    assert again["version_after"] == receipt["version_after"] + 1


def test_ship_everything_confirms_reservations_and_adopts_their_events(commerce, db_path):
    put_stock(db_path, "A", "10")
    put_stock(db_path, "B", "10")
    order_id, items = make_order(commerce, [("A", 2), ("B", 3)])
    to_processing(commerce, order_id)
    query(db_path, "UPDATE orders SET tracking_number = 'OLD' WHERE id = ?", order_id)
    (ra, _, _), (rb, _, _) = order_reservations(db_path, order_id)
    env = envelope("orders.ship", {"order_id": order_id, "lines": []})
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "shipped"
    assert receipt["result"]["tracking_number"] == "OLD"
    assert (receipt["version_before"], receipt["version_after"]) == (3, 4)
    assert shipped(db_path, order_id) == {"A": 2, "B": 3}
    assert [outbox(db_path, e)[:2] for e in receipt["event_ids"]] == [
        ("inventory.reservation_confirmed.v1", ra), ("inventory.reservation_confirmed.v1", rb),
        ("orders.updated.v1", order_id)]
    assert all(tuple(outbox(db_path, e)[3:]) == stamped_by(env) for e in receipt["event_ids"])
    assert [r[2] for r in order_reservations(db_path, order_id)] == ["confirmed", "confirmed"]
    # An empty list and no list ship alike but are different requests.
    other = run(commerce, envelope("orders.ship", {"order_id": order_id}, key=env["idempotency_key"]), POLICY)
    assert other["error_code"] == "kernel.idempotency_conflict"
    # Shipping a shipped order again without lines: succeeded, version + 1, nothing more shipped.
    again = ship(commerce, order_id, tracking_number="")
    assert again["status"] == "succeeded" and again["version_after"] == 5
    assert again["result"]["tracking_number"] == "" and shipped(db_path, order_id) == {"A": 2, "B": 3}
    with_lines = ship(commerce, order_id, [{"order_item_id": items["A"], "quantity": 1}])
    assert with_lines["error_code"] == "commerce.shipment_invalid"


def test_ship_lines_partially_splits_the_oldest_reservation(commerce, db_path):
    put_stock(db_path, "A", "10")
    put_stock(db_path, "B", "10")
    order_id, items = make_order(commerce, [("A", 4), ("B", 1)])
    to_processing(commerce, order_id)
    (ra, _, _), (rb, _, _) = order_reservations(db_path, order_id)
    receipt = ship(commerce, order_id, [{"order_item_id": items["A"], "quantity": 1},
                                        {"order_item_id": items["A"], "quantity": 2}], tracking_number="TRK-1")
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "partially_shipped"
    assert receipt["result"]["tracking_number"] == "TRK-1"
    assert shipped(db_path, order_id) == {"A": 3, "B": 0}
    split_event, order_event = receipt["event_ids"]
    event_type, new_reservation, payload, *_ = outbox(db_path, split_event)
    assert (event_type, payload["source_reservation_id"], payload["quantity"]) == (
        "inventory.reservation_confirmed.v1", ra, "3")
    assert dict((r[0], (r[1], r[2])) for r in order_reservations(db_path, order_id)) == {
        ra: ("1", "pending"), rb: ("1", "pending"), new_reservation: ("3", "confirmed")}
    rest = ship(commerce, order_id)
    assert rest["result"]["status"] == "shipped" and shipped(db_path, order_id) == {"A": 4, "B": 1}


def test_ship_refusals(commerce, db_path):
    order_id, items = make_order(commerce, [("A", 2)])
    other_id, other_items = make_order(commerce, [("B", 1)])
    pending = ship(commerce, order_id)
    assert (pending["error_code"], pending["error_message"]) == (
        "commerce.invalid_order_status_transition", "order cannot transition from pending to shipped")
    to_processing(commerce, order_id)
    a = items["A"]
    cases = [
        ({"order_id": NIL}, "commerce.order_validation_failed", "order_id must not be nil"),
        ({"order_id": str(uuid.uuid4())}, "commerce.order_not_found", "order does not exist"),
        ({"order_id": order_id, "lines": [{"order_item_id": a, "quantity": 0}]}, "commerce.shipment_invalid",
         "Validation error: shipment line quantity must be positive for order item %s" % a),
        ({"order_id": order_id, "lines": [{"order_item_id": other_items["B"], "quantity": 1}]},
         "commerce.shipment_invalid", "Validation error: Order item %s does not belong to order %s" % (
             other_items["B"], order_id)),
        ({"order_id": order_id, "lines": [{"order_item_id": a, "quantity": 2}, {"order_item_id": a, "quantity": 1}]},
         "commerce.shipment_invalid",
         "Shipment exceeds ordered quantity for order item %s: requested 3, remaining 2" % a),
    ]
    for payload, code, message in cases:
        receipt = run(commerce, envelope("orders.ship", payload), POLICY)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == ("rejected", code, message)
    conflict = ship(commerce, order_id, expected_version=1)
    assert (conflict["error_code"], conflict["retry"], conflict["version_before"]) == (
        "kernel.version_conflict", "after_conflict", 3)
    assert order_row(db_path, order_id)[:3] == ("processing", "pending", 3) and shipped(db_path, order_id) == {"A": 0}


def test_ship_refuses_a_lapsed_reservation_and_preview_agrees(commerce, db_path):
    put_stock(db_path, "A", "10")
    order_id, _ = make_order(commerce, [("A", 2)])
    to_processing(commerce, order_id)
    ((reservation_id, _, _),) = order_reservations(db_path, order_id)
    lapse(db_path, reservation_id)
    for mode in ("preview", "apply"):
        receipt = ship(commerce, order_id, mode=mode)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == (
            "rejected", "commerce.reservation_expired", "an inventory reservation expired before shipment")
    assert order_reservations(db_path, order_id)[0][2] == "pending"
    assert order_row(db_path, order_id)[0] == "processing"


def test_an_old_expired_reservation_does_not_block_shipping(commerce, db_path):
    put_stock(db_path, "A", "10")
    order_id, _ = make_order(commerce, [("A", 2)])
    to_processing(commerce, order_id)
    ((reservation_id, _, _),) = order_reservations(db_path, order_id)
    lapse(db_path, reservation_id)
    # The lapsed reservation is expired by a release, leaving it in status 'expired' for good.
    assert run(commerce, envelope("inventory.reservation.release", {"reservation_id": reservation_id}),
               POLICY)["result"]["status"] == "expired"
    preview = ship(commerce, order_id, key="s", mode="preview")
    assert preview["status"] == "previewed" and preview["version_after"] == 4
    receipt = ship(commerce, order_id, key="s")
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "shipped"
    assert receipt["version_after"] == preview["version_after"]
    assert [outbox(db_path, e)[0] for e in receipt["event_ids"]] == ["orders.updated.v1"]
    assert order_reservations(db_path, order_id)[0][2] == "expired"


def test_racing_cancellations_report_only_the_releases_they_made(db_path):
    """Both cancellations take their start time while a writer holds the
    database; the second finds the reservations released already and must
    not claim the first one's release rows."""
    import threading
    import time

    import kestrune_embedded as ke
    from govcmds_support import connect

    commerce = ke.Commerce(db_path)
    put_stock(db_path, "A", "10")
    order_id, _ = make_order(commerce, [("A", 2)])
    blocker = connect(db_path)
    blocker.execute("BEGIN IMMEDIATE")
    envelopes = [envelope("orders.transition", {"order_id": order_id, "status": "cancelled"}) for _ in range(2)]
    receipts = [None, None]

    def go(i):
        receipts[i] = run(ke.Commerce(db_path), envelopes[i], POLICY)

    threads = [threading.Thread(target=go, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    time.sleep(0.3)
    blocker.execute("COMMIT")
    blocker.close()
    for t in threads:
        t.join()
    assert all(r["status"] == "succeeded" for r in receipts)
    kinds = sorted([outbox(db_path, e)[0] for e in r["event_ids"]] for r in receipts)
    assert kinds == [["inventory.reservation_released.v1", "orders.updated.v1"], ["orders.updated.v1"]]
    for env, receipt in zip(envelopes, receipts):
        assert all(tuple(outbox(db_path, e)[3:]) == stamped_by(env) for e in receipt["event_ids"])
