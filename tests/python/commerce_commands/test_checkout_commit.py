"""checkout.commit through execute_kernel_command on a file database."""
import pytest

import kestrune_embedded as k
from commands_support import count, envelope, new_id, outbox, receipts, rejected, run, run_text, succeeded


def ready_cart(commerce, email="guest@example.com"):
    cart = commerce.carts.create(customer_email=email)
    cart = commerce.carts.add_item(cart.id, k.AddCartItemInput("SKU-1", "Item", 3, "10.00"))
    return commerce.carts.set_shipping_address(
        cart.id, k.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "12345", "US")).id


def commit(cart_id, key="checkout-1", mode="apply", **overrides):
    return envelope("checkout.commit", {"cart_id": cart_id}, key=key, mode=mode, **overrides)


def state(raw, cart_id):
    return (count(raw, "customers"), count(raw, "orders"),
            raw.execute("SELECT status, order_id FROM carts WHERE id = ?", (cart_id,)).fetchone())


def test_commit_confirms_an_order_and_completes_the_cart(commerce, raw):
    cart_id = ready_cart(commerce)
    receipt = run(commerce, commit(cart_id))
    result = succeeded(receipt)
    assert (result["cart_id"], result["payment_id"], result["total_charged"], result["currency"]) == (
        cart_id, None, "30.00", "USD")
    assert raw.execute("SELECT status FROM orders WHERE id = ?", (result["order_id"],)).fetchone() == ("confirmed",)
    assert raw.execute("SELECT status, order_id, order_number FROM carts WHERE id = ?", (cart_id,)).fetchone() == (
        "completed", result["order_id"], result["order_number"])
    [(row_id, aggregate, event)] = outbox(raw, "checkout.committed.v1")
    assert receipt["event_ids"] == [row_id] and aggregate == receipt["aggregate_id"] == cart_id
    assert event == {"cart_id": cart_id, "order_id": result["order_id"], "order_number": result["order_number"],
                     "total": "30.00", "currency": "USD", "payment_status": "pending"}


@pytest.mark.parametrize("mode", ["apply", "preview"])
def test_the_same_request_replays_the_stored_receipt_byte_for_byte(commerce, raw, mode):
    cart_id = ready_cart(commerce)
    first = run_text(commerce, commit(cart_id))
    assert run_text(commerce, commit(cart_id, mode=mode)) == first
    assert receipts(raw) == (1, 1)
    assert len(outbox(raw, "checkout.committed.v1")) == 1


def test_a_new_key_for_a_completed_cart_answers_with_the_same_order(commerce, raw):
    cart_id = ready_cart(commerce)
    first = succeeded(run(commerce, commit(cart_id, key="a")))
    again = succeeded(run(commerce, commit(cart_id, key="b")))
    assert (again["order_id"], again["order_number"]) == (first["order_id"], first["order_number"])
    assert count(raw, "orders") == 1
    assert len(outbox(raw, "checkout.committed.v1")) == 2
    assert run(commerce, commit(cart_id, key="c", mode="preview"))["status"] == "previewed"


def test_a_refused_order_request_leaves_no_customer_order_or_cart_change(commerce, raw):
    cart_id = ready_cart(commerce)
    # A price finer than the currency allows fails the order check after the
    # guest customer was made.
    raw.execute("UPDATE cart_items SET unit_price = '10.001' WHERE cart_id = ?", (cart_id,))
    before = state(raw, cart_id)
    receipt = run(commerce, commit(cart_id))
    rejected(receipt, "commerce.money.scale_exceeds_currency")
    assert receipt["aggregate_id"] == cart_id
    assert state(raw, cart_id) == before
    assert receipts(raw) == (1, 1)
    assert count(raw, "kernel_outbox") == 0


def test_preview_checks_without_writing_and_apply_replaces_it(commerce, raw):
    cart_id = ready_cart(commerce)
    before = state(raw, cart_id)
    preview = run(commerce, commit(cart_id, mode="preview"))
    assert (preview["status"], preview["result"], preview["event_ids"], preview["aggregate_id"]) == (
        "previewed", None, [], cart_id)
    assert state(raw, cart_id) == before
    succeeded(run(commerce, commit(cart_id)))
    assert raw.execute("SELECT status FROM kernel_receipts").fetchall() == [("succeeded",)]


@pytest.mark.parametrize("mode, message", [
    ("preview", "Validation error: Cart is not ready for checkout"),
    ("apply", "Validation error: Cart is not ready for checkout - ensure items, customer info, and shipping "
              "address are set"),
])
def test_an_unready_cart_is_refused_with_the_mode_s_text(commerce, raw, mode, message):
    cart_id = commerce.carts.create(customer_email="guest@example.com").id
    rejected(run(commerce, commit(cart_id, mode=mode)), "commerce.checkout.validation_failed", message)


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_a_missing_cart_is_a_stored_rejection_in_both_modes(commerce, raw, mode):
    cart_id = new_id()
    receipt = run(commerce, commit(cart_id, mode=mode))
    rejected(receipt, "commerce.checkout.cart_not_found", "Record not found")
    assert receipt["aggregate_id"] == cart_id
    assert receipts(raw) == (1, 1)


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_a_completed_cart_without_its_order_is_a_conflict_in_both_modes(commerce, raw, mode):
    cart_id = ready_cart(commerce)
    raw.execute("UPDATE carts SET status = 'completed' WHERE id = ?", (cart_id,))
    rejected(run(commerce, commit(cart_id, mode=mode)), "commerce.checkout.conflict",
             "Conflict: Cart cannot be checked out in status: completed")


def test_cancelled_carts_are_a_conflict(commerce, raw):
    cart_id = ready_cart(commerce)
    raw.execute("UPDATE carts SET status = 'cancelled' WHERE id = ?", (cart_id,))
    rejected(run(commerce, commit(cart_id)), "commerce.checkout.conflict",
             "Conflict: Cart cannot be checked out in status: cancelled")


def test_nil_cart_and_expected_version(commerce, raw):
    nil = "00000000-0000-0000-0000-000000000000"
    rejected(run(commerce, commit(nil, expected_version=1)), "commerce.checkout.validation_failed",
             "cart_id is required")
    rejected(run(commerce, commit(new_id(), key="k2", expected_version=1)),
             "kernel.expected_version_not_applicable", "carts do not expose an aggregate version")
