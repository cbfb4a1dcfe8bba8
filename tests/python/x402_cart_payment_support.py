"""x402 intents that pay a cart, seeded through sqlite3 as a host writes them:
the signed terms (amount in base units, chain id, token contract, payee)
agree with the texts written beside them unless a test says otherwise, and
the store's receiving address is set with SQL as a host sets it."""
import decimal
import uuid

RECEIVING_ADDRESS = "0xpayee"

DECIMALS = {"usdc": 6, "tether": 6, "kr_usd": 6, "wkr_usd": 6, "dai": 18, "ether": 18}
CHAIN_IDS = {"base": 8453, "arc": 5042001, "arc-testnet": 5042002, "base_sepolia": 84532, "ethereum": 1,
             "ethereum_sepolia": 11155111, "arbitrum": 42161, "optimism": 10}
# The token contracts the engine knows, by (asset, network).
TOKENS = {
    ("usdc", "base"): "0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913",
    ("usdc", "arc"): "0z3600000000000000000000000000000000000000",
    ("usdc", "arc-testnet"): "0z3600000000000000000000000000000000000000",
    ("usdc", "ethereum"): "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48",
    ("tether", "ethereum"): "0xdAC17F958D2ee523a2206206994597C13D831ec7",
    ("dai", "ethereum"): "0x6B175474E89094C44Da98b954EedeAC495271d0F",
}


def set_receiving_address(raw, address=RECEIVING_ADDRESS):
    raw.execute("UPDATE x402_store_settings SET receiving_address = ? WHERE id = 'default'", (address,))


def seed_intent(raw, cart_id, amount_decimal, status="settled", asset="usdc", network="base", payer="0xpayer",
                **signed):
    """A settled intent of `amount_decimal` for `cart_id` whose signed terms match; `signed` overrides any of
    amount, chain_id, token_address and payee_address. Returns its id."""
    terms = dict(
        amount=int(decimal.Decimal(amount_decimal).scaleb(DECIMALS.get(asset, 6))),
        chain_id=CHAIN_IDS.get(network, 1),
        token_address=TOKENS.get((asset, network)),
        payee_address=RECEIVING_ADDRESS,
    )
    terms.update(signed)
    # An unsigned 64-bit amount is stored as SQLite's signed integer, bit for bit; an ether amount beyond any
    # 64-bit count (over 18.44 ETH) is written as the largest there is.
    amount = min(terms["amount"], 2**64 - 1)
    terms["amount"] = amount - 2**64 if amount >= 2**63 else amount
    intent_id = str(uuid.uuid4())
    nonce = raw.execute("SELECT COUNT(*) FROM x402_payment_intents").fetchone()[0]
    raw.execute(
        "INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, amount_decimal, asset, "
        "network, chain_id, token_address, created_at_unix, valid_until, nonce, cart_id, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 4102444800, ?, ?, '2026-01-01T00:00:00+00:00', "
        "'2026-01-01T00:00:00+00:00')",
        (intent_id, status, payer, terms["payee_address"], terms["amount"], amount_decimal, asset, network,
         terms["chain_id"], terms["token_address"], nonce, cart_id),
    )
    return intent_id


def intent_row(raw, intent_id):
    return raw.execute("SELECT * FROM x402_payment_intents WHERE id = ?", (intent_id,)).fetchone()
