"""checkout.commit of a cart that pays by x402, under docs/kernel.md's checkout
policy: the command applies the x402 rule of Carts.complete (the intent
settled, and paying the cart on its terms) in apply and in preview, and a
refusal leaves no customer, order or cart change behind."""
import datetime
import uuid

import pytest

import kestrune_embedded as k
from commands_support import count, rejected, run, succeeded
from commands_support import commerce, db_path, new_id, raw  # noqa: F401
from x402_cart_payment_support import seed_intent, set_receiving_address

README_POLICY = {"version": "shop-policy-1", "commands": {"checkout.commit": {"required_capabilities": ["checkout"]}}}


def commit(cart_id, mode="apply", key=None):
    return {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": key or new_id(),
            "command_type": "checkout.commit", "store_id": "main", "mode": mode,
            "issued_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
            "principal": {"id": "storefront", "kind": "system", "tenant_id": "demo", "capabilities": ["checkout"]},
            "payload": {"cart_id": cart_id}}


def x402_cart(commerce, raw, status, network="base", asset="usdc"):
    """A ready cart of 24.00 that records an x402 intent of its grand total (its signed terms matching, paying
    the store's receiving address), seeded as a host writes it."""
    cart = commerce.carts.create(customer_email="bob@example.com", currency="USD")
    commerce.carts.add_item(cart.id, k.AddCartItemInput("MUG-01", "Mug", 2, "12.00"))
    commerce.carts.set_shipping_address(cart.id, k.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
    set_receiving_address(raw)
    intent_id = seed_intent(raw, cart.id, "24", status, asset=asset, network=network)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart.id))
    return cart.id, intent_id


def untouched(raw, cart_id):
    assert (count(raw, "orders"), count(raw, "customers"), count(raw, "kernel_outbox")) == (0, 0, 0)
    assert raw.execute("SELECT status FROM carts WHERE id = ?", (cart_id,)).fetchone() == ("active",)


@pytest.mark.parametrize("mode", ["apply", "preview"])
@pytest.mark.parametrize("status,network,message", [
    ("created", "base", "is not settled (status: created)"),
    ("signed", "base", "is not settled (status: signed)"),
    ("settled", "ethereum_sepolia", "was settled on the test network ethereum_sepolia"),
])
def test_an_intent_that_does_not_pay_the_cart_is_refused(commerce, raw, mode, status, network, message):
    cart_id, intent_id = x402_cart(commerce, raw, status, network)
    receipt = run(commerce, commit(cart_id, mode), README_POLICY)
    rejected(receipt, "commerce.checkout.validation_failed")
    assert receipt["error_message"].startswith("Validation error: x402 payment intent " + intent_id)
    assert message in receipt["error_message"]
    assert receipt["aggregate_id"] == cart_id
    untouched(raw, cart_id)


def test_the_cart_commits_once_its_intent_is_settled_and_nothing_is_captured(commerce, raw):
    cart_id, intent_id = x402_cart(commerce, raw, "sequenced")
    rejected(run(commerce, commit(cart_id), README_POLICY), "commerce.checkout.validation_failed")
    untouched(raw, cart_id)
    raw.execute("UPDATE x402_payment_intents SET status = 'settled' WHERE id = ?", (intent_id,))
    assert run(commerce, commit(cart_id, "preview"), README_POLICY)["status"] == "previewed"
    result = succeeded(run(commerce, commit(cart_id), README_POLICY))
    assert (result["payment_id"], result["total_charged"]) == (None, "24.00")
    assert count(raw, "payments") == 0
