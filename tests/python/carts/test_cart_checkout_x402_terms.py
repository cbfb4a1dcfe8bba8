"""Carts.complete with a settled x402 intent: the intent must pay in an asset
worth the cart's currency, on a network that is not a test network unless
the store accepts test networks (off by default), and in the asset, on the
network and from the payer the cart recorded; otherwise the checkout fails
with a clear text and writes nothing."""
import pytest

from carts_support import count, ready_cart  # noqa: F401
from carts_support import commerce, db_path, raw  # noqa: F401
from x402_cart_payment_support import seed_intent, set_receiving_address


def pay_by_x402(raw, cart, asset="usdc", network="base", payer="0xpayer", recorded=None):
    """A settled intent of the cart's grand total (its signed terms matching, paying the store's receiving
    address), seeded through sqlite3 as a host writes it, and recorded on the cart with the cart's own x402
    columns (`recorded`: column -> text)."""
    set_receiving_address(raw)
    intent_id = seed_intent(raw, cart.id, cart.grand_total_exact, asset=asset, network=network, payer=payer)
    raw.execute("UPDATE carts SET x402_intent_id = ? WHERE id = ?", (intent_id, cart.id))
    for column, text in (recorded or {}).items():
        raw.execute("UPDATE carts SET %s = ? WHERE id = ?" % column, (text, cart.id))
    return intent_id


REFUSALS = [
    ("test network", "USD", dict(network="base_sepolia"),
     "was settled on the test network base_sepolia, which this store does not accept"),
    ("arc test network", "USD", dict(network="arc-testnet"), "was settled on the test network arc-testnet"),
    ("ether for dollars", "USD", dict(asset="ether"),
     "pays in ETHER, which is not denominated in the cart's currency USD"),
    ("dollars for euros", "EUR", dict(asset="usdc"),
     "pays in USDC, which is not denominated in the cart's currency EUR"),
    ("other asset than recorded", "USD", dict(asset="usdc", recorded={"x402_asset": "tether"}),
     "pays in USDC, not the cart's x402 asset TETHER"),
    ("other network than recorded", "USD", dict(network="base", recorded={"x402_network": "ethereum"}),
     "was settled on base, not the cart's x402 network ethereum"),
    ("other payer than recorded", "USD", dict(payer="0xBEEF", recorded={"x402_payer_address": "0xCAFE"}),
     "was paid by '0xBEEF', not the cart's x402 payer '0xCAFE'"),
    ("unknown recorded asset", "USD", dict(recorded={"x402_asset": "doge"}),
     "The cart's x402 asset 'doge' is not a known x402 asset"),
]


@pytest.mark.parametrize("name,currency,intent,message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_an_intent_off_the_cart_s_terms_completes_nothing(commerce, raw, name, currency, intent, message):
    cart = ready_cart(commerce, currency=currency)
    pay_by_x402(raw, cart, **intent)
    with pytest.raises(RuntimeError, match="Validation error: x402 payment intent |Validation error: The cart") as e:
        commerce.carts.complete(cart.id)
    assert message in str(e.value)
    assert commerce.carts.get(cart.id).status == "active"
    assert count(raw, "orders") == 0 and count(raw, "customers") == 0 and count(raw, "payments") == 0


def test_test_networks_pay_once_the_store_accepts_them_and_recorded_terms_match_in_any_spelling(commerce, raw):
    assert raw.execute("SELECT allow_test_networks FROM x402_store_settings WHERE id = 'default'").fetchone() == (0,)
    cart = ready_cart(commerce)
    pay_by_x402(raw, cart, asset="usdc", network="arc-testnet", payer="0xabcdef",
                recorded={"x402_asset": "USDC", "x402_network": "ARC_TESTNET", "x402_payer_address": " 0xABCDEF "})
    with pytest.raises(RuntimeError, match="test network arc-testnet"):
        commerce.carts.complete(cart.id)
    raw.execute("UPDATE x402_store_settings SET allow_test_networks = 1 WHERE id = 'default'")
    commerce.carts.complete(cart.id)
    assert commerce.carts.get(cart.id).status == "completed"
    # The cart's recorded texts stay as the host wrote them.
    assert raw.execute("SELECT x402_asset, x402_network, x402_payer_address FROM carts WHERE id = ?",
                       (cart.id,)).fetchone() == ("USDC", "ARC_TESTNET", " 0xABCDEF ")
