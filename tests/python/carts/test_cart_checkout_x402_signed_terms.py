"""An x402-paid cart is checked against what its payer signed: the amount in
base units (read at the asset's decimals) must be the amount_decimal written
beside it, the chain id the network's, the token the contract known for the
asset on that network (letter case aside), and the payee the store's
receiving address (set with SQL in x402_store_settings; none set, no intent
pays a cart). Both roads, Carts.complete and the kernel's checkout.commit,
refuse a broken term and write nothing."""
import datetime
import json
import uuid

import pytest

from carts_support import count, ready_cart  # noqa: F401
from carts_support import commerce, db_path, raw  # noqa: F401
from x402_cart_payment_support import RECEIVING_ADDRESS, intent_row, seed_intent, set_receiving_address


def complete(commerce, cart_id):
    commerce.carts.complete(cart_id)


def commit(commerce, cart_id):
    envelope = {"contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
                "command_type": "checkout.commit", "store_id": "main", "mode": "apply",
                "issued_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
                "principal": {"id": "storefront", "kind": "system", "tenant_id": "demo"},
                "payload": {"cart_id": cart_id}}
    policy = {"version": "v1", "commands": {"checkout.commit": {}}}
    receipt = json.loads(commerce.execute_kernel_command(json.dumps(envelope), json.dumps(policy)))
    if receipt["status"] != "succeeded":
        assert receipt["error_code"] == "commerce.checkout.validation_failed", receipt
        raise RuntimeError(receipt["error_message"])


ROADS = [complete, commit]

# (name, receiving address set by the host, seed_intent arguments, what the refusal names)
REFUSALS = [
    ("one base unit described as 20", RECEIVING_ADDRESS, dict(amount=1),
     "says it pays 20.00, but its payer signed 1 base units (0.000001 USDC)"),
    ("amount short by a base unit", RECEIVING_ADDRESS, dict(amount=19999999), "signed 19999999 base units"),
    ("test chain under the name base", RECEIVING_ADDRESS, dict(chain_id=84532),
     "was signed for chain 84532, not base's chain 8453"),
    ("unknown token contract", RECEIVING_ADDRESS, dict(token_address="0xATTACKER"),
     "names the token contract '0xATTACKER', not USDC on base"),
    ("no token contract", RECEIVING_ADDRESS, dict(token_address=None), "names the token contract ''"),
    ("another payee", RECEIVING_ADDRESS, dict(payee_address="0xATTACKER"),
     "pays '0xATTACKER', not the store's x402 receiving address '0xpayee'"),
    ("payee with an invisible character", RECEIVING_ADDRESS, dict(payee_address="0xpayee\u200b"),
     "not the store's x402 receiving address"),
    ("kr_usd on ethereum", RECEIVING_ADDRESS, dict(asset="kr_usd", network="ethereum"),
     "pays in KR_USD on ethereum, for which no token contract is known"),
    ("wkr_usd on arbitrum", RECEIVING_ADDRESS, dict(asset="wkr_usd", network="arbitrum"),
     "pays in WKR_USD on arbitrum, for which no token contract is known"),
    ("no receiving address set", None, {}, "cannot pay a cart: the store has set no x402 receiving address"),
    ("blank receiving address", "  ", {}, "the store has set no x402 receiving address"),
    ("every signed term wrong", RECEIVING_ADDRESS,
     dict(amount=1, chain_id=84532, payee_address="0xATTACKER", token_address="0xdead"), "signed 1 base units"),
]


@pytest.mark.parametrize("road", ROADS, ids=[r.__name__ for r in ROADS])
@pytest.mark.parametrize("name,receiving,intent,message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_an_intent_off_its_signed_terms_pays_no_cart(commerce, raw, road, name, receiving, intent, message):
    cart = ready_cart(commerce)
    assert cart.grand_total_exact == "20.00"
    set_receiving_address(raw, receiving)
    intent_id = seed_intent(raw, cart.id, "20.00", **intent)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart.id))
    before = intent_row(raw, intent_id)
    with pytest.raises(RuntimeError, match="Validation error: x402 payment intent " + intent_id) as e:
        road(commerce, cart.id)
    assert message in str(e.value)
    assert commerce.carts.get(cart.id).status == "active"
    assert (count(raw, "orders"), count(raw, "customers"), count(raw, "payments")) == (0, 0, 0)
    assert intent_row(raw, intent_id) == before


# (name, receiving address, seed_intent arguments): every term as signed, in spellings that name the same thing.
PAYMENTS = [
    ("usdc on base", RECEIVING_ADDRESS, {}),
    ("token contract in other letter case", RECEIVING_ADDRESS,
     dict(token_address="0x833589FCD6EDB6E08F4C7C32D4F71B54BDA02913")),
    ("payee in another spelling", " 0xABCDEF0123 ", dict(payee_address="0xabcdef0123")),
    ("tether on ethereum", RECEIVING_ADDRESS, dict(asset="tether", network="ethereum")),
]


@pytest.mark.parametrize("road", ROADS, ids=[r.__name__ for r in ROADS])
@pytest.mark.parametrize("name,receiving,intent", PAYMENTS, ids=[p[0] for p in PAYMENTS])
def test_an_intent_matching_every_signed_term_completes_the_cart(commerce, raw, road, name, receiving, intent):
    cart = ready_cart(commerce)
    set_receiving_address(raw, receiving)
    intent_id = seed_intent(raw, cart.id, "20.00", **intent)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart.id))
    road(commerce, cart.id)
    assert commerce.carts.get(cart.id).status == "completed"
    assert count(raw, "orders") == 1


# Columns the checkout never reads: what a host writing intent rows must check itself before it does.
UNREAD = [
    ("a signature that signs nothing", "UPDATE x402_payment_intents SET payer_signature_scheme = 'ed25519',"
     " payer_signature = ?, payer_public_key = ?, signing_hash = ? WHERE id = ?",
     ("11" * 64, "22" * 32, "0x" + "33" * 32)),
    ("long expired", "UPDATE x402_payment_intents SET valid_until = 1 WHERE id = ?", ()),
]


@pytest.mark.parametrize("road", ROADS, ids=[r.__name__ for r in ROADS])
@pytest.mark.parametrize("name,sql,values", UNREAD, ids=[u[0] for u in UNREAD])
def test_an_intent_is_not_checked_for_its_signature_or_expiry(commerce, raw, road, name, sql, values):
    cart = ready_cart(commerce)
    set_receiving_address(raw)
    intent_id = seed_intent(raw, cart.id, "20.00")
    raw.execute(sql, (*values, intent_id))
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart.id))
    road(commerce, cart.id)
    assert commerce.carts.get(cart.id).status == "completed"
