"""inventory.reserve, inventory.reservation.confirm and inventory.reservation.release
through execute_kernel_command, checked against the rows they leave."""
import threading
import time
import uuid

import pytest

import kestrune_embedded as ke
from govcmds_support import (POLICY, balance, connect, envelope, execute, lapse, outbox, put_stock, query, reserve,
                             reservation, run, stamped_by)
from kernel_support import request_hash


def reserve_envelope(sku="W-1", quantity="2", **kw):
    return envelope("inventory.reserve", {"sku": sku, "quantity": quantity, "reference_type": "order",
                                          "reference_id": "ref-1"}, **kw)


def test_reserve_writes_reservation_balance_and_stamped_event(commerce, db_path):
    item_id = put_stock(db_path, "W-1", "10")
    env = envelope("inventory.reserve", {"sku": "W-1", "quantity": "2.50", "reference_type": "order",
                                         "reference_id": "o-9", "expires_in_seconds": 60})
    receipt = run(commerce, env, POLICY)
    result = receipt["result"]
    assert receipt["status"] == "succeeded" and receipt["retry"] == "same_key" and receipt["error_code"] is None
    assert receipt["aggregate_type"] == "inventory_reservation" and receipt["aggregate_id"] == result["id"]
    assert (receipt["version_before"], receipt["version_after"]) == (1, 2)
    assert {k: result[k] for k in ("item_id", "location_id", "quantity", "status", "reference_type",
                                   "reference_id")} == {
        "item_id": item_id, "location_id": 1, "quantity": "2.50", "status": "pending", "reference_type": "order",
        "reference_id": "o-9"}
    assert reservation(db_path, result["id"])[:2] == ("2.50", "pending")
    assert balance(db_path, "W-1") == ("2.50", "7.50", 2)
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, payload, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate) == ("inventory.reservation_created.v1", result["id"])
    assert payload["balance_version"] == 2 and payload["quantity"] == "2.50"
    assert tuple(stamp) == stamped_by(env)
    assert query(db_path, "SELECT request_hash FROM kernel_receipts") == [(request_hash(env, {
        "sku": "W-1", "location_id": None, "quantity": "2.50", "reference_type": "order", "reference_id": "o-9",
        "expires_in_seconds": 60}),)]
    # Same key and request: the stored receipt comes back and nothing is reserved again.
    assert run(commerce, dict(env, command_id=str(uuid.uuid4())), POLICY) == receipt
    assert balance(db_path, "W-1") == ("2.50", "7.50", 2)
    assert query(db_path, "SELECT count(*) FROM inventory_reservations") == [(1,)]


def test_reserve_refusals(commerce, db_path):
    put_stock(db_path, "W-1", "3.50")
    put_stock(db_path, "W-2", "1", location=2)
    cases = [
        ({"sku": "  "}, {}, "commerce.inventory_validation_failed",
         "sku, reference_type, and reference_id are required"),
        ({"expires_in_seconds": 0}, {}, "commerce.inventory_validation_failed",
         "expires_in_seconds must be greater than zero"),
        ({"quantity": "0"}, {}, "commerce.inventory_validation_failed",
         "Validation error: Quantity must be greater than zero"),
        ({"sku": " W-1"}, {}, "commerce.inventory_item_not_found", "inventory item does not exist"),
        ({"sku": "W-2"}, {}, "commerce.inventory_balance_not_found",
         "inventory balance does not exist at the requested location"),
        ({"quantity": "5"}, {}, "commerce.insufficient_stock", "requested 5, available 3.50"),
    ]
    for payload_changes, env_changes, code, message in cases:
        env = reserve_envelope()
        env["payload"].update(payload_changes)
        env.update(env_changes)
        receipt = run(commerce, env, POLICY)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["retry"]) == (
            "rejected", code, message, "never"), payload_changes
        assert receipt["version_before"] is None and receipt["event_ids"] == []
    assert query(db_path, "SELECT count(*) FROM inventory_reservations") == [(0,)]
    conflict = run(commerce, reserve_envelope(expected_version=2), POLICY)
    assert (conflict["error_code"], conflict["retry"], conflict["version_before"]) == (
        "kernel.version_conflict", "after_conflict", 1)
    assert conflict["error_message"] == "inventory balance version does not match expected_version"
    assert run(commerce, reserve_envelope(expected_version=1, quantity="3.50"), POLICY)["status"] == "succeeded"


def test_reserve_with_an_expiry_that_cannot_be_stored_is_a_stored_rejection(commerce, db_path):
    put_stock(db_path, "W-1", "5")
    too_far = [2**63 - 1, 10_000 * 366 * 86400, 300_000_000_000]
    for seconds in too_far:
        env = reserve_envelope(key=f"far-{seconds}")
        env["payload"]["expires_in_seconds"] = seconds
        receipt = run(commerce, env, POLICY)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["retry"]) == (
            "rejected", "commerce.inventory_validation_failed",
            f"Validation error: expires_in_seconds {seconds} is out of range", "never"), seconds
        assert receipt["audit_hash"] and receipt["event_ids"] == []
        # Stored, so the same request replays it.
        assert run(commerce, dict(env, command_id=str(uuid.uuid4())), POLICY) == receipt
    lowest = reserve_envelope(key="lowest")
    lowest["payload"]["expires_in_seconds"] = -2**63
    assert run(commerce, lowest, POLICY)["error_message"] == "expires_in_seconds must be greater than zero"
    assert query(db_path, "SELECT count(*) FROM kernel_receipts") == [(len(too_far) + 1,)]
    assert query(db_path, "SELECT count(*) FROM inventory_reservations") == [(0,)]
    assert balance(db_path, "W-1") == ("0", "5", 1)
    # A distant but storable expiry is still taken.
    distant = reserve_envelope(key="distant")
    distant["payload"]["expires_in_seconds"] = 500 * 366 * 86400
    receipt = run(commerce, distant, POLICY)
    assert receipt["status"] == "succeeded" and receipt["result"]["expires_at"].startswith("25")


def test_lapsed_reservations_count_as_available_and_preview_predicts_the_apply(commerce, db_path):
    put_stock(db_path, "W-1", "5")
    old = reserve(commerce, "W-1", "2", expires_in_seconds=3600)["result"]["id"]
    lapse(db_path, old)
    assert balance(db_path, "W-1") == ("2", "3", 2)
    preview = run(commerce, reserve_envelope(quantity="5", key="k", mode="preview"), POLICY)
    assert preview["status"] == "previewed" and preview["result"] is None and preview["aggregate_id"] is None
    assert (preview["version_before"], preview["version_after"]) == (2, 4)
    assert balance(db_path, "W-1") == ("2", "3", 2) and reservation(db_path, old)[1] == "pending"
    applied = run(commerce, reserve_envelope(quantity="5", key="k"), POLICY)
    assert applied["status"] == "succeeded" and applied["version_after"] == preview["version_after"]
    assert reservation(db_path, old)[1] == "expired" and balance(db_path, "W-1") == ("5", "0", 4)


def test_location_absent_and_location_one_are_different_requests(commerce, db_path):
    put_stock(db_path, "W-1", "5")
    run(commerce, reserve_envelope(key="same"), POLICY)
    env = reserve_envelope(key="same")
    env["payload"]["location_id"] = 1
    receipt = run(commerce, env, POLICY)
    assert (receipt["error_code"], receipt["policy"]) == ("kernel.idempotency_conflict", None)


@pytest.fixture
def open_reservation(commerce, db_path):
    put_stock(db_path, "W-1", "10")
    return reserve(commerce, "W-1", "4")["result"]["id"]


def confirm(commerce, reservation_id, quantity=None, **kw):
    payload = {"reservation_id": reservation_id}
    if quantity is not None:
        payload["quantity"] = quantity
    return execute(commerce, "inventory.reservation.confirm", payload, **kw)


def release(commerce, reservation_id, **kw):
    return execute(commerce, "inventory.reservation.release", {"reservation_id": reservation_id}, **kw)


def test_confirm_whole_reservation(commerce, db_path, open_reservation):
    env = envelope("inventory.reservation.confirm", {"reservation_id": open_reservation, "quantity": "4"})
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["aggregate_id"] == open_reservation
    assert receipt["result"]["status"] == "confirmed" and receipt["result"]["quantity"] == "4"
    assert (receipt["version_before"], receipt["version_after"]) == (2, 2)
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, _, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate, tuple(stamp)) == (
        "inventory.reservation_confirmed.v1", open_reservation, stamped_by(env))
    assert reservation(db_path, open_reservation)[:2] == ("4", "confirmed")
    # Confirming it again without a quantity changes nothing and reports no event.
    again = confirm(commerce, open_reservation)
    assert again["status"] == "succeeded" and again["event_ids"] == []
    assert again["version_before"] == again["version_after"] == 2


def test_partial_confirmation_splits_and_reports_the_new_reservation(commerce, db_path, open_reservation):
    env = envelope("inventory.reservation.confirm", {"reservation_id": open_reservation, "quantity": "1.5"})
    receipt = run(commerce, env, POLICY)
    new_id = receipt["result"]["id"]
    assert new_id != open_reservation and receipt["aggregate_id"] == new_id
    assert (receipt["result"]["status"], receipt["result"]["quantity"], receipt["result"]["expires_at"]) == (
        "confirmed", "1.5", None)
    assert receipt["version_before"] == receipt["version_after"] == 2
    assert reservation(db_path, open_reservation)[:2] == ("2.5", "pending")
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, payload, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate, payload["source_reservation_id"]) == (
        "inventory.reservation_confirmed.v1", new_id, open_reservation)
    assert tuple(stamp) == stamped_by(env)
    assert balance(db_path, "W-1") == ("4", "6", 2)


def test_confirmation_refusals(commerce, db_path, open_reservation):
    nil = "00000000-0000-0000-0000-000000000000"
    cases = [
        ({"reservation_id": nil, "quantity": "0"}, {}, "commerce.inventory_validation_failed",
         "reservation_id must not be nil"),
        ({"reservation_id": open_reservation, "quantity": "-1"}, {}, "commerce.inventory_validation_failed",
         "confirmation quantity must be greater than zero"),
        ({"reservation_id": str(uuid.uuid4())}, {}, "commerce.reservation_not_found",
         "inventory reservation does not exist"),
    ]
    for payload, changes, code, message in cases:
        receipt = execute(commerce, "inventory.reservation.confirm", payload, **changes)
        assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == ("rejected", code, message)
    conflict = confirm(commerce, open_reservation, expected_version=7)
    assert (conflict["error_code"], conflict["retry"], conflict["version_before"]) == (
        "kernel.version_conflict", "after_conflict", 2)
    confirm(commerce, open_reservation)
    partial = confirm(commerce, open_reservation, "1")
    assert (partial["error_code"], partial["error_message"]) == (
        "commerce.reservation_not_confirmable", "an already-confirmed reservation cannot be partially confirmed")
    release(commerce, open_reservation)
    closed = confirm(commerce, open_reservation)
    assert (closed["error_code"], closed["error_message"]) == (
        "commerce.reservation_not_confirmable", "released or cancelled reservations cannot be confirmed")


def test_confirming_a_lapsed_reservation_is_refused_and_the_expiry_kept(commerce, db_path, open_reservation):
    lapse(db_path, open_reservation)
    preview = confirm(commerce, open_reservation, mode="preview")
    assert (preview["status"], preview["error_code"]) == ("rejected", "commerce.reservation_expired")
    assert reservation(db_path, open_reservation)[1] == "pending"
    receipt = confirm(commerce, open_reservation)
    assert (receipt["status"], receipt["error_code"], receipt["retry"]) == (
        "rejected", "commerce.reservation_expired", "never")
    assert receipt["event_ids"] == [] and receipt["result"] is None
    # The expiry committed with the refusal: the stock is free again.
    assert reservation(db_path, open_reservation)[1] == "expired"
    assert balance(db_path, "W-1") == ("0", "10", 3)
    for quantity in (None, "1"):
        again = confirm(commerce, open_reservation, quantity)
        assert (again["status"], again["error_code"]) == ("rejected", "commerce.reservation_expired")
    assert balance(db_path, "W-1") == ("0", "10", 3)


def test_release_gives_stock_back_once(commerce, db_path, open_reservation):
    preview = release(commerce, open_reservation, key="r", mode="preview")
    assert preview["status"] == "previewed" and preview["result"]["status"] == "pending"
    assert (preview["version_before"], preview["version_after"]) == (2, 3)
    assert balance(db_path, "W-1") == ("4", "6", 2)
    env = envelope("inventory.reservation.release", {"reservation_id": open_reservation}, key="r")
    receipt = run(commerce, env, POLICY)
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "released"
    assert (receipt["version_before"], receipt["version_after"]) == (2, preview["version_after"])
    assert receipt["aggregate_id"] == open_reservation and receipt["policy"]["allowed"] is True
    (event_id,) = receipt["event_ids"]
    event_type, aggregate, payload, *stamp = outbox(db_path, event_id)
    assert (event_type, aggregate, payload["balance_version"], tuple(stamp)) == (
        "inventory.reservation_released.v1", open_reservation, 3, stamped_by(env))
    assert balance(db_path, "W-1") == ("0", "10", 3)
    assert run(commerce, dict(env, command_id=str(uuid.uuid4())), POLICY) == receipt
    # Releasing a closed reservation is a succeeded no-op.
    again = release(commerce, open_reservation)
    assert again["status"] == "succeeded" and again["event_ids"] == []
    assert again["version_before"] == again["version_after"] == 3 and balance(db_path, "W-1") == ("0", "10", 3)


def test_release_of_a_lapsed_reservation_expires_it(commerce, db_path, open_reservation):
    lapse(db_path, open_reservation)
    receipt = release(commerce, open_reservation)
    assert receipt["status"] == "succeeded" and receipt["result"]["status"] == "expired"
    assert receipt["event_ids"] == [] and receipt["version_after"] == receipt["version_before"] + 1
    assert balance(db_path, "W-1") == ("0", "10", 3)


def test_commands_racing_on_one_reservation_report_only_their_own_rows(db_path):
    """Both commands take their start time while a writer holds the database;
    the second to run finds the reservation already confirmed and writes
    nothing, so it must not claim the first one's row."""
    commerce = ke.Commerce(db_path)
    put_stock(db_path, "W-1", "10")
    reservation_id = reserve(commerce, "W-1", "4")["result"]["id"]
    blocker = connect(db_path)
    blocker.execute("BEGIN IMMEDIATE")
    envelopes = [envelope("inventory.reservation.confirm", {"reservation_id": reservation_id}) for _ in range(2)]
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
    reported = [r["event_ids"] for r in receipts]
    assert sorted(len(ids) for ids in reported) == [0, 1]
    (owner,) = [i for i in range(2) if reported[i]]
    (event_id,) = reported[owner]
    assert tuple(outbox(db_path, event_id)[3:]) == stamped_by(envelopes[owner])
