"""The governed commands subscriptions.charge, checkout.commit, ledger.post
and x402.settle through execute_kernel_command, with stored rows read back."""
import json

import pytest

from manufacturing_files_support import envelope, execute, new_id, outbox, receipts
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)

NOW = "2026-01-01T00:00:00+00:00"
NIL = "00000000-0000-0000-0000-000000000000"


# ---------------------------------------------------------------- x402.settle

def seed_intent(raw, status="sequenced", asset="usdc", network="arc_testnet"):
    intent = new_id()
    raw.execute(
        "INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, amount_decimal, asset, "
        "network, chain_id, created_at_unix, valid_until, nonce, created_at, updated_at) "
        "VALUES (?, ?, '0xpayer', '0xpayee', 2500000, '2.5', ?, ?, 5042002, 1700000000, 1900000000, 7, ?, ?)",
        (intent, status, asset, network, NOW, NOW))
    return intent


def settle(intent, block=123, tx=" 0xabc ", **kw):
    return envelope("x402.settle", {"intent_id": intent, "tx_hash": tx, "block_number": block}, **kw)


def test_x402_settle_apply(shop, raw):
    intent = seed_intent(raw)
    _, receipt = execute(shop, settle(intent))
    assert (receipt["status"], receipt["retry"], receipt["aggregate_id"]) == ("succeeded", "same_key", intent)
    result = receipt["result"]
    assert (result["asset"], result["network"], result["status"], result["tx_hash"]) == (
        "usdc", "arc_testnet", "settled", " 0xabc ")
    row = raw.execute("SELECT status, tx_hash, block_number, settled_at, updated_at FROM x402_payment_intents"
                      ).fetchone()
    assert row[:3] == ("settled", " 0xabc ", 123) and row[3] == row[4] and row[3].endswith("+00:00")
    [(event_id, payload)] = outbox(raw, "x402.intent_settled.v1")
    assert receipt["event_ids"] == [event_id]
    assert payload == {"intent_id": intent, "tx_hash": " 0xabc ", "block_number": 123, "amount": "2500000",
                       "amount_decimal": "2.5", "asset": "USDC", "network": "arc-testnet"}


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_x402_block_beyond_storable_range_of_an_unknown_intent_is_not_found(shop, raw, mode):
    _, receipt = execute(shop, settle(new_id(), block=2 ** 63, mode=mode))
    assert (receipt["status"], receipt["error_code"]) == ("rejected", "commerce.x402.intent_not_found")
    assert [r[0] for r in receipts(raw, "key-1")] == ["rejected"]


def test_x402_block_beyond_storable_range_previews_then_fails_the_write(shop, raw):
    intent = seed_intent(raw)
    _, receipt = execute(shop, settle(intent, block=2 ** 63, mode="preview"))
    assert (receipt["status"], receipt["result"]["block_number"]) == ("previewed", 2 ** 63)
    with pytest.raises(RuntimeError, match="^Kernel execution failed: Database error: out of range integral"
                                           " type conversion attempted$"):
        execute(shop, settle(intent, block=2 ** 63))
    assert [r[0] for r in receipts(raw, "key-1")] == ["previewed"]
    assert raw.execute("SELECT status FROM x402_payment_intents").fetchone() == ("sequenced",)
    assert outbox(raw, "x402.intent_settled.v1") == []


def test_x402_largest_block_and_required_fields_first(shop, raw):
    intent = seed_intent(raw)
    _, receipt = execute(shop, settle(intent, block=2 ** 63 - 1))
    assert receipt["status"] == "succeeded"
    assert raw.execute("SELECT block_number FROM x402_payment_intents").fetchone() == (2 ** 63 - 1,)
    _, receipt = execute(shop, settle(intent, block=2 ** 63, tx="  ", key="key-2"))
    assert receipt["error_message"] == "intent_id and tx_hash are required"


def test_x402_unknown_intent_rejection_replays(shop, raw):
    intent = new_id()
    env = settle(intent)
    text, first = execute(shop, env)
    assert (first["error_code"], first["error_message"]) == (
        "commerce.x402.intent_not_found", "x402 payment intent does not exist")
    raw.execute("INSERT INTO x402_payment_intents (id, status, payer_address, payee_address, amount, amount_decimal, "
                "chain_id, created_at_unix, valid_until, nonce, created_at, updated_at) VALUES "
                "(?, 'sequenced', 'a', 'b', 1, '1', 1, 1, 2, 1, ?, ?)", (intent, NOW, NOW))
    again, _ = execute(shop, env)
    assert again == text


def test_x402_preview_preview_apply(shop, raw):
    intent = seed_intent(raw)
    text1, first = execute(shop, settle(intent, mode="preview"))
    assert (first["status"], first["aggregate_id"], first["event_ids"]) == ("previewed", intent, [])
    assert first["result"]["status"] == "settled" and first["result"]["block_number"] == 123
    assert first["started_at"] == first["completed_at"]
    assert raw.execute("SELECT status FROM x402_payment_intents").fetchone() == ("sequenced",)
    text2, _ = execute(shop, settle(intent, mode="preview"))
    assert text2 == text1
    _, applied = execute(shop, settle(intent))
    assert applied["status"] == "succeeded"
    assert [r[0] for r in receipts(raw, "key-1")] == ["succeeded"]
    chain = raw.execute("SELECT previous_audit_hash, audit_hash FROM kernel_receipt_audit_log ORDER BY sequence"
                        ).fetchall()
    assert len(chain) == 2 and chain[1][0] == chain[0][1]
    assert chain[0][1] == first["audit_hash"] and chain[1][1] == applied["audit_hash"]


# ----------------------------------------------------------------- ledger.post

def seed_ledger(raw, period_status="open", lines=(("asset", "100", "0"), ("revenue", "0", "100")),
                totals=None):
    period, entry = new_id(), new_id()
    raw.execute("INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status, "
                "created_at, updated_at) VALUES (?, 'Jan', 2026, 1, '2026-01-01', '2026-01-31', ?, ?, ?)",
                (period, period_status, NOW, NOW))
    debits = sum(int(d) for _, d, _ in lines)
    credits = sum(int(c) for _, _, c in lines)
    totals = totals or (str(debits), str(credits))
    raw.execute("INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, description, total_debits, "
                "total_credits, status, created_at, updated_at) VALUES (?, 'JE-1', '2026-01-15', ?, 'd', ?, ?, "
                "'draft', ?, ?)", (entry, period, totals[0], totals[1], NOW, NOW))
    accounts = []
    for n, (kind, debit, credit) in enumerate(lines, start=1):
        account = new_id()
        if kind != "missing":
            raw.execute("INSERT INTO gl_accounts (id, account_number, name, account_type, current_balance, "
                        "created_at, updated_at) VALUES (?, ?, ?, ?, '50', ?, ?)",
                        (account, "A%d" % n, kind, kind, NOW, NOW))
        raw.execute("INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, "
                    "debit_amount, credit_amount, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    (new_id(), entry, n, account, debit, credit, NOW))
        accounts.append(account)
    return entry, accounts


def balances(raw, accounts):
    return [raw.execute("SELECT current_balance FROM gl_accounts WHERE id = ?", (a,)).fetchone() for a in accounts]


def post(entry, posted_by="clerk", **kw):
    return envelope("ledger.post", {"journal_entry_id": entry, "posted_by": posted_by}, **kw)


def test_ledger_post_balances_by_type(shop, raw):
    entry, accounts = seed_ledger(raw, lines=(("asset", "100", "0"), ("revenue", "0", "70"),
                                              ("expense", "0", "30"), ("liability", "20", "0"),
                                              ("equity", "0", "20")))
    _, receipt = execute(shop, post(entry, posted_by=" clerk "))
    assert receipt["status"] == "succeeded"
    assert [b[0] for b in balances(raw, accounts)] == ["150", "120", "20", "30", "70"]
    assert raw.execute("SELECT status, posted_by FROM gl_journal_entries").fetchone() == ("posted", " clerk ")
    [(event_id, payload)] = outbox(raw, "ledger.journal_entry_posted.v1")
    assert receipt["event_ids"] == [event_id] and payload["line_count"] == 5 and payload["posted_by"] == " clerk "
    # Posting again under a new key: no longer a draft.
    _, again = execute(shop, post(entry, key="key-2"))
    assert (again["error_code"], again["error_message"]) == (
        "commerce.ledger.entry_not_postable", "Validation error: Entry cannot be posted - must be draft and balanced")


def test_ledger_missing_account_fails_without_receipt(shop, raw):
    entry, accounts = seed_ledger(raw, lines=(("asset", "100", "0"), ("missing", "0", "100")))
    with pytest.raises(RuntimeError):
        execute(shop, post(entry))
    assert receipts(raw, "key-1") == []
    assert balances(raw, accounts[:1]) == [("50",)]
    assert raw.execute("SELECT status FROM gl_journal_entries").fetchone() == ("draft",)


@pytest.mark.parametrize("mode", ["preview", "apply"])
@pytest.mark.parametrize("period_status", ["closed", "locked", "future"])
def test_ledger_period_not_open(shop, raw, mode, period_status):
    entry, accounts = seed_ledger(raw, period_status=period_status)
    _, receipt = execute(shop, post(entry, mode=mode))
    assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == (
        "rejected", "commerce.ledger.entry_not_postable", "Validation error: Period is not open for posting")
    assert [r[0] for r in receipts(raw, "key-1")] == ["rejected"]
    assert balances(raw, accounts) == [("50",), ("50",)]


def test_ledger_posting_check_before_period(shop, raw):
    entry, _ = seed_ledger(raw, period_status="closed", totals=("100", "90"))
    _, receipt = execute(shop, post(entry))
    assert receipt["error_code"] == "commerce.ledger.entry_unbalanced"


def test_ledger_unknown_entry(shop):
    for mode in ("preview", "apply"):
        _, receipt = execute(shop, post(new_id(), mode=mode, key=mode))
        assert (receipt["error_code"], receipt["error_message"]) == (
            "commerce.ledger.entry_not_found", "journal entry does not exist")


# --------------------------------------------------------- subscriptions.charge

def seed_cycle(raw, cycle_status="scheduled", sub_status="active", total="49.99", currency="USD",
               next_retry_at=None):
    customer, plan, sub, cycle = new_id(), new_id(), new_id(), new_id()
    raw.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'A', 'B')",
                (customer, customer + "@example.com"))
    raw.execute("INSERT INTO subscription_plans (id, code, name, price) VALUES (?, ?, 'P', '49.99')", (plan, plan))
    raw.execute("INSERT INTO subscriptions (id, subscription_number, customer_id, plan_id, plan_name, status, price, "
                "current_period_end) VALUES (?, ?, ?, ?, 'P', ?, '49.99', ?)",
                (sub, "SUB-" + sub, customer, plan, sub_status, NOW))
    raw.execute("INSERT INTO billing_cycles (id, subscription_id, cycle_number, status, period_start, period_end, "
                "subtotal, total, currency, next_retry_at, created_at, updated_at) "
                "VALUES (?, ?, 3, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (cycle, sub, cycle_status, NOW, NOW, total, total, currency, next_retry_at, NOW, NOW))
    return cycle, sub, customer


def charge(cycle, method="pay_pal", processor=" stripe ", **kw):
    return envelope("subscriptions.charge",
                    {"billing_cycle_id": cycle, "payment_method": method, "processor": processor}, **kw)


def test_charge_apply(shop, raw):
    cycle, sub, customer = seed_cycle(raw)
    _, receipt = execute(shop, charge(cycle))
    assert (receipt["status"], receipt["retry"], receipt["aggregate_id"]) == ("succeeded", "same_key", cycle)
    payment = raw.execute("SELECT id, status, payment_method, processor, amount, currency, idempotency_key, "
                          "customer_id, description, metadata, amount_refunded FROM payments").fetchone()
    assert payment[1:] == ("pending", "paypal", " stripe ", "49.99", "USD", "key-1", customer,
                           "Subscription %s billing cycle 3" % sub,
                           json.dumps({"billing_cycle_id": cycle, "subscription_id": sub}, separators=(",", ":")),
                           "0")
    assert raw.execute("SELECT status, payment_id, failure_reason FROM billing_cycles").fetchone() == (
        "processing", payment[0], None)
    [(event_id, payload)] = outbox(raw, "subscriptions.charge_requested.v1")
    assert receipt["event_ids"] == [event_id]
    assert payload == {"billing_cycle_id": cycle, "subscription_id": sub, "payment_id": payment[0],
                       "amount": "49.99", "currency": "USD", "payment_method": "paypal",
                       "processor": " stripe ", "status": "processing"}
    assert receipt["result"]["billing_cycle"]["status"] == "processing"


@pytest.mark.parametrize("method, stored", [("crypto", "cryptocurrency"), ("credit_card", "credit_card")])
def test_charge_method_display_text(shop, raw, method, stored):
    cycle, _, _ = seed_cycle(raw)
    _, receipt = execute(shop, charge(cycle, method=method, processor=None))
    assert receipt["status"] == "succeeded"
    assert raw.execute("SELECT payment_method, processor FROM payments").fetchone() == (stored, None)
    assert outbox(raw, "subscriptions.charge_requested.v1")[0][1]["processor"] is None


@pytest.mark.parametrize("seed, code, message", [
    (dict(cycle_status="processing"), "commerce.subscription.billing_cycle_not_chargeable",
     "billing cycle in processing for active subscription is not chargeable now"),
    (dict(cycle_status="failed", sub_status="past_due", next_retry_at="2999-01-01T00:00:00+00:00"),
     "commerce.subscription.billing_cycle_not_chargeable",
     "billing cycle in failed for past_due subscription is not chargeable now"),
    (dict(sub_status="trial"), "commerce.subscription.billing_cycle_not_chargeable",
     "billing cycle in scheduled for trial subscription is not chargeable now"),
    (dict(total="0"), "commerce.subscription.non_positive_charge",
     "billing cycle total must be positive before collection"),
    (dict(total="10.005"), "commerce.money.scale_exceeds_currency",
     "Amount 10.005 has more decimal places than USD allows (maximum 2)"),
])
def test_charge_refusals(shop, raw, seed, code, message):
    cycle, _, _ = seed_cycle(raw, **seed)
    _, receipt = execute(shop, charge(cycle))
    assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (
        "rejected", code, message, cycle)
    assert raw.execute("SELECT COUNT(*) FROM payments").fetchone() == (0,)
    assert [r[0] for r in receipts(raw, "key-1")] == ["rejected"]


@pytest.mark.parametrize("seed", [dict(cycle_status="failed", sub_status="past_due",
                                       next_retry_at="2020-01-01T00:00:00+00:00"),
                                  dict(total="10.005", currency="BTC")])
def test_charge_accepted_edges(shop, raw, seed):
    cycle, _, _ = seed_cycle(raw, **seed)
    _, receipt = execute(shop, charge(cycle))
    assert receipt["status"] == "succeeded"


@pytest.mark.parametrize("payload, extra, message", [
    (dict(billing_cycle_id=NIL, payment_method="cash_on_delivery", processor=None), dict(expected_version=1),
     "billing_cycle_id is required"),
    (dict(billing_cycle_id=None, payment_method="other", processor="\u2003 "), {}, "processor cannot be blank"),
])
def test_charge_payload_checks(shop, raw, payload, extra, message):
    payload = dict(payload)
    if payload["billing_cycle_id"] is None:
        payload["billing_cycle_id"] = seed_cycle(raw)[0]
    _, receipt = execute(shop, envelope("subscriptions.charge", payload, **extra))
    assert (receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (
        "commerce.subscription.validation_failed", message, None)


def test_charge_preview_then_apply(shop, raw):
    cycle, _, _ = seed_cycle(raw)
    _, preview = execute(shop, charge(cycle, mode="preview"))
    assert (preview["status"], preview["result"], preview["aggregate_id"], preview["retry"]) == (
        "previewed", None, cycle, "never")
    assert raw.execute("SELECT COUNT(*) FROM payments").fetchone() == (0,)
    assert raw.execute("SELECT status FROM billing_cycles").fetchone() == ("scheduled",)
    assert outbox(raw, "subscriptions.charge_requested.v1") == []
    _, applied = execute(shop, charge(cycle))
    assert (applied["status"], applied["aggregate_id"]) == ("succeeded", cycle)
    assert [r[0] for r in receipts(raw, "key-1")] == ["succeeded"]


def test_charge_replay_and_conflict(shop, raw):
    cycle, _, _ = seed_cycle(raw)
    env = charge(cycle)
    text, _ = execute(shop, env)
    again, _ = execute(shop, dict(env, mode="preview"))
    assert again == text
    _, conflict = execute(shop, charge(cycle, processor="adyen"))
    assert (conflict["error_code"], conflict["policy"]) == ("kernel.idempotency_conflict", None)
    assert raw.execute("SELECT COUNT(*) FROM payments").fetchone() == (1,)
    _, second = execute(shop, charge(cycle, key="key-2"))
    assert second["error_code"] == "commerce.subscription.billing_cycle_not_chargeable"


# --------------------------------------------------------------- checkout.commit

def ready_cart(shop, email="guest@example.com"):
    import kestrune_embedded as ke

    cart = shop.carts.create(customer_email=email)
    shop.carts.add_item(cart.id, ke.AddCartItemInput("SKU-1", "Shirt", 2, "10.50", requires_shipping=False))
    return cart.id


def commit(cart_id, **kw):
    return envelope("checkout.commit", {"cart_id": cart_id}, **kw)


def test_checkout_apply_and_replay(shop, raw):
    cart = ready_cart(shop)
    text, receipt = execute(shop, commit(cart))
    assert receipt["status"] == "succeeded"
    result = receipt["result"]
    assert (result["cart_id"], result["payment_id"], result["currency"]) == (cart, None, "USD")
    assert raw.execute("SELECT status, order_id, order_number FROM carts").fetchone() == (
        "completed", result["order_id"], result["order_number"])
    assert raw.execute("SELECT status FROM orders WHERE id = ?", (result["order_id"],)).fetchone() == ("confirmed",)
    [(event_id, payload)] = outbox(raw, "checkout.committed.v1")
    assert receipt["event_ids"] == [event_id] and payload["payment_status"] == "pending"
    for mode in ("apply", "preview"):
        again, _ = execute(shop, commit(cart, mode=mode))
        assert again == text
    _, fresh = execute(shop, commit(cart, key="key-2"))
    assert (fresh["status"], fresh["result"]["order_id"]) == ("succeeded", result["order_id"])
    assert len(outbox(raw, "checkout.committed.v1")) == 2


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_checkout_missing_cart_is_stored_rejection(shop, raw, mode):
    cart = new_id()
    _, receipt = execute(shop, commit(cart, mode=mode))
    assert (receipt["status"], receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (
        "rejected", "commerce.checkout.cart_not_found", "Record not found", cart)
    assert [r[0] for r in receipts(raw, "key-1")] == ["rejected"]


@pytest.mark.parametrize("mode", ["preview", "apply"])
@pytest.mark.parametrize("missing", ["order_id", "order_number"])
def test_checkout_completed_cart_without_order(shop, raw, mode, missing):
    cart = ready_cart(shop)
    raw.execute("UPDATE carts SET status = 'completed', order_id = ?, order_number = 'ORD-1'", (new_id(),))
    raw.execute("UPDATE carts SET %s = NULL" % missing)
    _, receipt = execute(shop, commit(cart, mode=mode))
    assert (receipt["status"], receipt["error_code"], receipt["error_message"]) == (
        "rejected", "commerce.checkout.conflict", "Conflict: Cart cannot be checked out in status: completed")


@pytest.mark.parametrize("mode, message", [
    ("preview", "Validation error: Cart is not ready for checkout"),
    ("apply", "Validation error: Cart is not ready for checkout - ensure items, customer info, and shipping "
              "address are set")])
def test_checkout_not_ready(shop, raw, mode, message):
    cart = shop.carts.create(customer_email="guest@example.com").id
    _, receipt = execute(shop, commit(cart, mode=mode))
    assert (receipt["error_code"], receipt["error_message"]) == ("commerce.checkout.validation_failed", message)


def test_checkout_preview_writes_nothing(shop, raw):
    cart = ready_cart(shop)
    _, receipt = execute(shop, commit(cart, mode="preview"))
    assert (receipt["status"], receipt["result"], receipt["aggregate_id"]) == ("previewed", None, cart)
    assert raw.execute("SELECT status FROM carts").fetchone() == ("active",)
    assert raw.execute("SELECT COUNT(*) FROM orders").fetchone() == (0,)
    assert raw.execute("SELECT COUNT(*) FROM customers").fetchone() == (0,)


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_checkout_refused_order_request_leaves_nothing(shop, raw, mode):
    cart = ready_cart(shop)
    raw.execute("UPDATE cart_items SET unit_price = '10.505'")
    before = raw.execute("SELECT * FROM carts").fetchall()
    _, receipt = execute(shop, commit(cart, mode=mode))
    assert (receipt["status"], receipt["error_code"], receipt["aggregate_id"]) == (
        "rejected", "commerce.money.scale_exceeds_currency", cart)
    assert receipt["error_message"] == "Amount 10.505 has more decimal places than USD allows (maximum 2)"
    assert raw.execute("SELECT * FROM carts").fetchall() == before
    for table in ("customers", "orders", "order_items", "kernel_outbox"):
        assert raw.execute("SELECT COUNT(*) FROM %s" % table).fetchone() == (0,), table
    assert [r[0] for r in receipts(raw, "key-1")] == ["rejected"]


@pytest.mark.parametrize("status", ["cancelled", "abandoned", "expired"])
@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_checkout_closed_cart(shop, raw, status, mode):
    cart = ready_cart(shop)
    raw.execute("UPDATE carts SET status = ?", (status,))
    _, receipt = execute(shop, commit(cart, mode=mode))
    assert (receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (
        "commerce.checkout.conflict", "Conflict: Cart cannot be checked out in status: " + status, cart)


@pytest.mark.parametrize("payload, extra, code, message", [
    ({"cart_id": NIL}, dict(expected_version=3), "commerce.checkout.validation_failed", "cart_id is required"),
    ({"cart_id": None}, dict(expected_version=3), "kernel.expected_version_not_applicable",
     "carts do not expose an aggregate version"),
])
def test_checkout_pre_checks(shop, raw, payload, extra, code, message):
    payload = dict(payload)
    if payload["cart_id"] is None:
        payload["cart_id"] = ready_cart(shop)
    _, receipt = execute(shop, envelope("checkout.commit", payload, **extra))
    assert (receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (code, message, None)
    assert raw.execute("SELECT COUNT(*) FROM kernel_receipts").fetchone() == (1,)


def seed_lines(raw, entry, lines):
    raw.execute("DELETE FROM gl_journal_entry_lines")
    for number, debit, credit in lines:
        raw.execute("INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, "
                    "debit_amount, credit_amount, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    (new_id(), entry, number, new_id(), debit, credit, NOW))


@pytest.mark.parametrize("lines, named", [
    ([(1, "10", "0"), (2, "10", "5")], 2),
    ([(1, "0", "0"), (2, "0", "0")], 1),
    ([(1, "-10", "0"), (2, "0", "-10")], 1),
    ([(-5, "10", "0"), (0, "0", "0")], 2),
    ([(0, "10", "0"), (5, "0", "0")], 5),
    ([(-3, "10", "10")], 1),
])
def test_ledger_line_not_single_sided(shop, raw, lines, named):
    entry, _ = seed_ledger(raw)
    seed_lines(raw, entry, lines)
    _, receipt = execute(shop, post(entry))
    assert (receipt["error_code"], receipt["error_message"]) == (
        "commerce.ledger.line_not_single_sided",
        "Journal line %d of entry %s must have either a positive debit or a positive credit, not both and not "
        "neither" % (named, entry))


def test_ledger_stored_totals_differ(shop, raw):
    entry, _ = seed_ledger(raw, totals=("90", "90"))
    _, receipt = execute(shop, post(entry, mode="preview"))
    assert (receipt["error_code"], receipt["error_message"]) == (
        "commerce.ledger.entry_unbalanced", "Journal entry %s does not balance: debits 100 != credits 100" % entry)


@pytest.mark.parametrize("status", ["posted", "voided", "pending", "reversed"])
def test_ledger_entry_not_draft(shop, raw, status):
    entry, accounts = seed_ledger(raw)
    raw.execute("UPDATE gl_journal_entries SET status = ?", (status,))
    _, receipt = execute(shop, post(entry))
    assert (receipt["error_code"], receipt["error_message"]) == (
        "commerce.ledger.entry_not_postable", "Validation error: Entry cannot be posted - must be draft and balanced")
    assert balances(raw, accounts) == [("50",), ("50",)]


def test_ledger_preview_then_apply_and_replay(shop, raw):
    entry, accounts = seed_ledger(raw)
    _, preview = execute(shop, post(entry, mode="preview"))
    assert (preview["status"], preview["aggregate_id"], preview["result"]["status"]) == ("previewed", None, "posted")
    assert balances(raw, accounts) == [("50",), ("50",)]
    assert raw.execute("SELECT status, posted_at FROM gl_journal_entries").fetchone() == ("draft", None)
    text, applied = execute(shop, post(entry))
    assert (applied["status"], applied["aggregate_id"]) == ("succeeded", entry)
    assert applied["started_at"] == applied["result"]["posted_at"] <= applied["completed_at"]
    again, _ = execute(shop, post(entry, mode="preview"))
    assert again == text
    _, conflict = execute(shop, post(entry, posted_by="other"))
    assert (conflict["error_code"], conflict["policy"]) == ("kernel.idempotency_conflict", None)
    assert raw.execute("SELECT COUNT(*) FROM kernel_receipts").fetchone() == (1,)
    assert balances(raw, accounts) == [("150",), ("150",)]


@pytest.mark.parametrize("status", ["created", "signed", "batched", "settled", "expired", "failed", "cancelled"])
def test_x402_not_sequenced(shop, raw, status):
    intent = seed_intent(raw, status=status)
    _, receipt = execute(shop, settle(intent, mode="preview"))
    assert (receipt["error_code"], receipt["error_message"], receipt["aggregate_id"]) == (
        "commerce.x402.intent_not_sequenced", "cannot settle intent in %s status" % status, None)
    assert raw.execute("SELECT status FROM x402_payment_intents").fetchone() == (status,)


def test_x402_replay_and_conflict(shop, raw):
    intent = seed_intent(raw)
    env = settle(intent)
    text, first = execute(shop, env)
    assert execute(shop, env)[0] == text
    _, conflict = execute(shop, settle(intent, block=124))
    assert (conflict["error_code"], conflict["policy"], conflict["aggregate_id"]) == (
        "kernel.idempotency_conflict", None, None)
    assert len(outbox(raw, "x402.intent_settled.v1")) == 1
    _, again = execute(shop, settle(intent, key="key-2"))
    assert again["error_message"] == "cannot settle intent in settled status"


def test_charge_zero_total_not_chargeable_first_and_missing_subscription(shop, raw):
    cycle, sub, _ = seed_cycle(raw, cycle_status="paid", total="0")
    _, receipt = execute(shop, charge(cycle))
    assert receipt["error_code"] == "commerce.subscription.billing_cycle_not_chargeable"
    other, sub2, _ = seed_cycle(raw)
    raw.execute("DELETE FROM subscriptions WHERE id = ?", (sub2,))
    with pytest.raises(RuntimeError):
        execute(shop, charge(other, key="key-2"))
    assert receipts(raw, "key-2") == []
    _, unknown = execute(shop, charge(new_id(), key="key-3", mode="preview"))
    assert (unknown["error_code"], unknown["error_message"], unknown["aggregate_id"]) == (
        "commerce.subscription.billing_cycle_not_found", "billing cycle does not exist", None)


@pytest.mark.parametrize("asset, shown, network, network_shown", [
    ("usdt", "TETHER", "base_sepolia", "base_sepolia"),
    ("krusd", "KR_USD", "kes_chain_testnet", "kes_chain_testnet"),
    ("wkrusd", "WKR_USD", "ethereum_sepolia", "ethereum_sepolia"),
    ("dai", "DAI", "arc", "arc"),
    ("eth", "ETHER", "optimism", "optimism"),
])
def test_x402_outbox_display_texts(shop, raw, asset, shown, network, network_shown):
    intent = seed_intent(raw, asset=asset, network=network)
    _, receipt = execute(shop, settle(intent))
    assert (receipt["result"]["asset"], receipt["result"]["network"]) == (asset, network)
    [(_, payload)] = outbox(raw, "x402.intent_settled.v1")
    assert (payload["asset"], payload["network"]) == (shown, network_shown)
