"""The escrow commands: creation, funding, release (with its conditions),
refund and the dispute flag, read back from the receipt and the rows."""
import datetime as dt
import json
import time

import pytest

from escrow_commands_support import (BUYER, SELLER, create_payload, envelope, execute, fails, later, principal, query,
                         rejected, run, z)
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)

ESCROW_KEYS = {"id", "tenant_id", "store_id", "status", "quote_id", "payment_id", "buyer_address",
               "seller_address", "amount", "amount_decimal", "asset", "network", "release_conditions",
               "funded_at", "released_at", "disputed_at", "dispute_id", "expires_at", "auto_release_after",
               "metadata", "created_at", "updated_at"}


def test_create_stores_exact_amount_and_legacy_mantissa(shop):
    r = shop.run("a2a.escrow.create", create_payload(amount="12.50", metadata={"b": 1, "a": 2}))
    assert (r["status"], r["retry"], r["aggregate_type"]) == ("succeeded", "same_key", "a2a_escrow")
    esc = r["result"]
    assert set(esc) == ESCROW_KEYS
    assert (esc["amount"], esc["amount_decimal"], esc["status"]) == (125, "12.50", "created")
    assert (esc["tenant_id"], esc["store_id"], esc["release_conditions"]) == ("t1", "s1", [])
    assert all(esc[k] is None for k in ("quote_id", "payment_id", "auto_release_after", "funded_at", "dispute_id"))
    assert esc["created_at"].endswith("Z") and esc["created_at"] == esc["updated_at"]
    assert r["aggregate_id"] == esc["id"] and r["version_before"] is None
    row = shop.escrow_row(esc["id"])
    assert (row["amount"], row["amount_decimal"], row["release_conditions"], row["metadata"]) == (
        125, "12.50", "[]", '{"a":2,"b":1}')
    for col in ("created_at", "updated_at", "expires_at"):
        assert row[col].endswith("+00:00"), (col, row[col])
    assert row["created_at"][:19] == esc["created_at"][:19]
    (ev,) = shop.events()
    assert ev[0] == r["event_ids"][0] and ev[1:4] == ("a2a.escrow_created.v1", "a2a_escrow", esc["id"])
    assert ev[4] == {"escrow_id": esc["id"], "quote_id": None, "payment_id": None, "buyer_address": BUYER,
                     "seller_address": SELLER, "amount_decimal": "12.50", "asset": "USDC", "network": "base",
                     "status": "created"}


@pytest.mark.parametrize("amount,legacy", [
    ("1.50", 15), ("0.000001", 1), ("100.00", 100), ("100", 100), ("9223372036854775807", 9223372036854775807),
])
def test_legacy_amount(shop, amount, legacy):
    r = shop.run("a2a.escrow.create", create_payload(amount=amount))
    assert (r["result"]["amount"], r["result"]["amount_decimal"]) == (legacy, amount)


NOW_PLUS = later


@pytest.mark.parametrize("over,message", [
    ({"buyer_address": "  "}, "buyer_address, seller_address, asset, and network are required"),
    ({"network": "\u3000"}, "buyer_address, seller_address, asset, and network are required"),
    ({"seller_address": BUYER}, "buyer_address and seller_address must differ"),
    ({"amount": "0"}, "amount must be greater than zero"),
    ({"amount": "-1"}, "amount must be greater than zero"),
    ({"amount": "9223372036854775808"}, "amount exceeds the embedded escrow compatibility range"),
    ({"amount": "0.10000000000000000001"}, "amount exceeds the embedded escrow compatibility range"),
    ({"release_conditions": [{"completed": True}] * 21}, "release_conditions cannot contain more than 20 entries"),
    ({"expires_at": "2020-01-01T00:00:00Z"}, "expires_at must be in the future"),
    ({"auto_release_after": "2020-01-01T00:00:00Z"},
     "auto_release_after must be in the future and no later than expires_at"),
    ({"expires_at": later(86400), "auto_release_after": later(86401)},
     "auto_release_after must be in the future and no later than expires_at"),
])
def test_create_validation(shop, over, message):
    r = shop.run("a2a.escrow.create", create_payload(**over))
    rejected(r, "commerce.a2a.escrow.validation_failed", message)
    assert (r["aggregate_id"], r["result"], r["event_ids"]) == (None, None, [])
    assert shop.count("a2a_escrows") == 0 and shop.count("kernel_receipts") == 1


def test_create_edges_that_pass(shop):
    # " 0xA" and "0xa" name one party; " 0xA" and "0xb" two, stored as given.
    ok = create_payload(buyer_address=" 0xA", seller_address="0xb", release_conditions=[{"completed": True}] * 20)
    ok["auto_release_after"] = ok["expires_at"]
    r = shop.run("a2a.escrow.create", ok)
    assert r["status"] == "succeeded", r
    row = shop.escrow_row(r["result"]["id"])
    assert (row["buyer_address"], row["seller_address"]) == (" 0xA", "0xb")


def test_create_expected_version_text(shop):
    r = shop.run("a2a.escrow.create", create_payload(), expected_version=0)
    rejected(r, "kernel.expected_version_not_applicable", "create commands cannot carry an expected aggregate version")


def test_create_preview_then_apply_replay_and_conflict(shop, commerce):
    env = envelope("a2a.escrow.create", create_payload(amount="12.50"), key="k", mode="preview")
    p = run(commerce, env)
    assert (p["status"], p["result"], p["aggregate_id"], p["event_ids"]) == ("previewed", None, None, [])
    assert shop.count("a2a_escrows") == 0 and shop.count("kernel_outbox") == 0
    assert run(commerce, dict(env, command_id=env["command_id"]))["receipt_id"] == p["receipt_id"]
    applied = run(commerce, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and shop.count("a2a_escrows") == 1
    again = run(commerce, dict(env, mode="apply"))
    assert again == applied and shop.count("kernel_outbox") == 1
    conflict = run(commerce, dict(env, payload=create_payload(amount="12.5", expires_at=env["payload"]["expires_at"])))
    rejected(conflict, "kernel.idempotency_conflict", "idempotency key is already bound to a different semantic request")
    assert conflict["policy"] is None and shop.count("kernel_receipts") == 1


def test_fund_moves_created_to_active(shop):
    eid = shop.escrow("created")
    r = shop.run("a2a.escrow.fund", {"escrow_id": eid})
    assert (r["status"], r["aggregate_id"], r["result"]["status"]) == ("succeeded", eid, "active")
    row = shop.escrow_row(eid)
    assert row["status"] == "active" and row["funded_at"] == row["updated_at"] and row["funded_at"].endswith("+00:00")
    (_, t, a, g, payload) = shop.events()[-1]
    assert (t, a, g) == ("a2a.escrow_funded.v1", "a2a_escrow", eid)
    assert payload == {"escrow_id": eid, "quote_id": None, "payment_id": None, "buyer_address": BUYER,
                       "seller_address": SELLER, "amount_decimal": "100.00", "asset": "USDC", "network": "base",
                       "status": "active", "reason": None}
    second = shop.run("a2a.escrow.fund", {"escrow_id": eid})
    rejected(second, "commerce.a2a.escrow_not_fundable", "cannot fund escrow in active status or after expiry")
    assert second["aggregate_id"] is None and shop.escrow_row(eid)["funded_at"] == row["funded_at"]


# (command, payload extra, message of a status it refuses, status) for the transition table.
TRANSITIONS = [
    ("a2a.escrow.fund", {}, "created", True),
    *[("a2a.escrow.fund", {}, s, False) for s in ("funded", "active", "released", "refunded", "disputed", "resolved", "expired")],
    *[("a2a.escrow.release", {}, s, True) for s in ("funded", "active")],
    *[("a2a.escrow.release", {}, s, False) for s in ("created", "released", "refunded", "disputed", "resolved", "expired")],
    *[("a2a.escrow.refund", {}, s, True) for s in ("created", "funded", "active", "disputed")],
    *[("a2a.escrow.refund", {}, s, False) for s in ("released", "refunded", "resolved", "expired")],
    *[("a2a.escrow.dispute", {"reason": "x"}, s, True) for s in ("funded", "active")],
    *[("a2a.escrow.dispute", {"reason": "x"}, s, False) for s in ("created", "released", "refunded", "disputed", "resolved", "expired")],
]
REFUSAL = {
    "a2a.escrow.fund": ("commerce.a2a.escrow_not_fundable", "cannot fund escrow in {} status or after expiry"),
    "a2a.escrow.release": ("commerce.a2a.escrow_not_releasable", "cannot release escrow in {} status"),
    "a2a.escrow.refund": ("commerce.a2a.escrow_not_refundable", "cannot refund escrow in {} status"),
    "a2a.escrow.dispute": ("commerce.a2a.escrow_not_disputable", "cannot dispute escrow in {} status"),
}
AFTER = {"a2a.escrow.fund": "active", "a2a.escrow.release": "released", "a2a.escrow.refund": "refunded",
         "a2a.escrow.dispute": "disputed"}


@pytest.mark.parametrize("command,extra,status,allowed", TRANSITIONS)
def test_transition_table(shop, command, extra, status, allowed):
    eid = shop.escrow("created")
    execute(shop.db, "UPDATE a2a_escrows SET status = ? WHERE id = ?", status, eid)
    r = shop.run(command, dict({"escrow_id": eid}, **extra))
    if allowed:
        assert (r["status"], r["result"]["status"]) == ("succeeded", AFTER[command]), r
        assert shop.escrow_row(eid)["status"] == AFTER[command]
    else:
        code, msg = REFUSAL[command]
        rejected(r, code, msg.format(status))
        assert r["aggregate_id"] == (None if command == "a2a.escrow.fund" else eid)
        assert shop.escrow_row(eid)["status"] == status


def test_unknown_stored_status_fails_without_receipt(shop):
    eid = shop.escrow("created")
    execute(shop.db, "UPDATE a2a_escrows SET status = 'pending' WHERE id = ?", eid)
    before = shop.count("kernel_receipts")
    fails(shop.commerce, envelope("a2a.escrow.fund", {"escrow_id": eid}))
    assert shop.count("kernel_receipts") == before


@pytest.mark.parametrize("command", ["a2a.escrow.fund", "a2a.escrow.release", "a2a.escrow.refund"])
def test_other_store_and_padded_ids_not_found(shop, command):
    eid = shop.escrow("active" if command != "a2a.escrow.fund" else "created")
    for env_kw in ({"store": "s2"}, {"who": principal(tenant="t2")}):
        r = shop.run(command, {"escrow_id": eid}, **env_kw)
        rejected(r, "commerce.a2a.escrow_not_found", "A2A escrow does not exist")
        assert r["aggregate_id"] is None
    rejected(shop.run(command, {"escrow_id": " " + eid}), "commerce.a2a.escrow_not_found", "A2A escrow does not exist")
    rejected(shop.run(command, {"escrow_id": " \t"}, expected_version=3),
             "commerce.a2a.escrow.validation_failed", "escrow_id is required")
    rejected(shop.run(command, {"escrow_id": eid}, expected_version=0),
             "kernel.expected_version_not_applicable", "A2A escrows do not expose an aggregate version")


def test_expiry_blocks_release_not_refund(shop):
    eid = shop.escrow(expires_at=later(2))
    unfunded = shop.escrow("created", expires_at=later(2))
    time.sleep(3)
    rejected(shop.run("a2a.escrow.fund", {"escrow_id": unfunded}), "commerce.a2a.escrow_not_fundable",
             "cannot fund escrow in created status or after expiry")
    assert shop.escrow_row(unfunded)["status"] == "created"
    r = shop.run("a2a.escrow.release", {"escrow_id": eid})
    rejected(r, "commerce.a2a.escrow_expired", "escrow has reached its expiry and must be refunded")
    assert r["aggregate_id"] == eid
    f = shop.run("a2a.escrow.refund", {"escrow_id": eid})
    assert f["result"]["status"] == "refunded"


def past(seconds=60):
    return z(dt.datetime.now(dt.timezone.utc).replace(microsecond=0) - dt.timedelta(seconds=seconds))


QUOTE_COLS = ("id, quote_number, status, buyer_agent_id, seller_agent_id, items, subtotal, total, valid_until, "
              "created_at, updated_at")


def seed_quote(db, qid, status):
    execute(db, "INSERT INTO a2a_quotes (" + QUOTE_COLS + ") VALUES (?, ?, ?, 'b', 's', '[]', '1', '1', "
                "'2030-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
            qid, "N-" + qid, status)


@pytest.mark.parametrize("conditions,quote_id,quotes,market,met", [
    ([], None, {}, None, True),
    ([{"type": "time_lock", "releaseAfter": "PAST"}], None, {}, None, True),
    ([{"type": "time_lock", "release_after": "FUTURE"}], None, {}, None, False),
    ([{"type": "time_lock", "releaseAfter": 5, "release_after": "PAST"}], None, {}, None, False),
    ([{"type": "time_lock", "releaseAfter": "not a time"}], None, {}, None, False),
    ([{"type": "time_lock", "completed": True}], None, {}, None, False),
    ([{"completed": True}], None, {}, None, True),
    ([{"type": "other", "completed": True}], None, {}, None, True),
    ([{"type": 7, "completed": True}], None, {}, None, True),
    ([{"completed": "true"}], None, {}, None, False),
    ([{}], None, {}, None, False),
    (["x"], None, {}, None, False),
    ([None], None, {}, None, False),
    ([{"type": "seller_fulfilled"}], None, {}, None, False),
    ([{"type": "seller_fulfilled"}], "q1", {"q1": "fulfilled"}, None, True),
    ([{"type": "seller_fulfilled", "quoteId": "q2"}], "q1", {"q1": "fulfilled", "q2": "pending"}, None, False),
    ([{"type": "seller_fulfilled", "quoteId": 7}], "q1", {"q1": "fulfilled"}, None, True),
    ([{"type": "seller_fulfilled", "quote_id": "q2"}], "q2", {"q2": "fulfilled"}, None, True),
    ([{"type": "seller_fulfilled", "quoteId": "q2"}], "q2", {"q2": "purchased"}, None, False),
    ([{"type": "seller_fulfilled", "quoteId": "q2"}], "q2", {"q2": "Fulfilled"}, None, False),
    ([{"type": "seller_fulfilled", "quoteId": "q2"}], "q2", {"q2": "pending"}, {"q2": "fulfilled"}, True),
    ([{"type": "seller_fulfilled", "quoteId": "q3"}], "q3", {}, {"q3": "fulfilled"}, True),
    ([{"type": "seller_fulfilled", "quoteId": "q3"}], "q3", {}, {"q3": "purchased"}, False),
    ([{"type": "seller_fulfilled", "quoteId": "q3"}, {"completed": True}], "q3", {}, None, False),
    ([{"completed": True}, {"type": "time_lock", "releaseAfter": "PAST+02:00"}], None, {}, None, True),
])
def test_release_conditions(shop, conditions, quote_id, quotes, market, met):
    subst = {"PAST": past(), "FUTURE": later(), "PAST+02:00": None}
    pz = dt.datetime.now(dt.timezone(dt.timedelta(hours=2))).replace(microsecond=0) - dt.timedelta(seconds=30)
    subst["PAST+02:00"] = pz.isoformat()
    conds = json.loads(json.dumps(conditions))
    for c in conds:
        if isinstance(c, dict):
            for k in ("releaseAfter", "release_after"):
                if c.get(k) in subst:
                    c[k] = subst[c[k]]
    for qid, status in quotes.items():
        seed_quote(shop.db, qid, status)
    if market is not None:
        execute(shop.db, "CREATE TABLE a2a_market_quotes (id TEXT PRIMARY KEY, status TEXT)")
        for qid, status in market.items():
            execute(shop.db, "INSERT INTO a2a_market_quotes VALUES (?, ?)", qid, status)
    over = {"release_conditions": conds}
    if quote_id:
        over["quote_id"] = quote_id
    eid = shop.escrow(**over)
    r = shop.run("a2a.escrow.release", {"escrow_id": eid})
    if met:
        assert r["status"] == "succeeded", r
        assert r["result"]["released_at"] == r["result"]["updated_at"]
    else:
        rejected(r, "commerce.a2a.escrow_conditions_unmet", "not all escrow release conditions are met")
        assert r["aggregate_id"] == eid and shop.escrow_row(eid)["status"] == "active"


def test_release_event_and_preview(shop):
    eid = shop.escrow(amount="12.50")
    p = shop.run("a2a.escrow.release", {"escrow_id": eid}, mode="preview")
    assert (p["status"], p["aggregate_id"], p["result"]["status"]) == ("previewed", eid, "released")
    assert shop.escrow_row(eid)["status"] == "active" and not shop.events("a2a.escrow_released.v1")
    r = shop.run("a2a.escrow.release", {"escrow_id": eid})
    (ev,) = shop.events("a2a.escrow_released.v1")
    assert ev[4] == {"amount": "125", "amount_decimal": "12.50", "asset": "USDC", "buyer_address": BUYER,
                     "escrow_id": eid, "network": "base", "payment_id": None, "quote_id": None,
                     "seller_address": SELLER, "status": "released"}
    row = shop.escrow_row(eid)
    assert row["released_at"] == row["updated_at"] and row["released_at"].endswith("+00:00")
    assert r["event_ids"] == [ev[0]]


@pytest.mark.parametrize("reason", [None, "", " why "])
def test_refund_event_reason(shop, reason):
    eid = shop.escrow()
    payload = {"escrow_id": eid}
    if reason is not None:
        payload["reason"] = reason
    shop.run("a2a.escrow.refund", payload)
    (ev,) = shop.events("a2a.escrow_refunded.v1")
    assert ev[4] == {"amount_decimal": "100.00", "asset": "USDC", "buyer_address": BUYER, "escrow_id": eid,
                     "funds_held": True, "network": "base", "payment_id": None, "quote_id": None, "reason": reason,
                     "seller_address": SELLER, "status": "refunded"}


@pytest.mark.parametrize("stored,expected", [
    (None, {}), ([1, 2], {}), ("s", {}), ({"z": 1, "a": {"y": 2, "b": 3}}, {"z": 1, "a": {"y": 2, "b": 3}}),
    ({"dispute": {"old": True}, "k": 1}, {"k": 1}),
])
def test_flag_merges_metadata(shop, stored, expected):
    eid = shop.escrow(**({} if stored is None else {"metadata": stored}))
    r = shop.run("a2a.escrow.dispute", {"escrow_id": eid, "reason": " slow "}, who=principal("agent-7"))
    assert r["status"] == "succeeded", r
    meta = dict(r["result"]["metadata"])
    note = meta.pop("dispute")
    assert meta == expected
    assert note == {"category": None, "disputed_at": r["result"]["disputed_at"], "principal_id": "agent-7",
                    "reason": " slow "}
    row = shop.escrow_row(eid)
    assert row["metadata"] == json.dumps(r["result"]["metadata"], sort_keys=True, separators=(",", ":"))
    assert row["disputed_at"] == row["updated_at"] and row["disputed_at"].endswith("+00:00")
    assert row["dispute_id"] is None
    (ev,) = shop.events("a2a.escrow_disputed.v1")
    assert ev[4] == {"amount_decimal": "100.00", "asset": "USDC", "buyer_address": BUYER, "category": None,
                     "escrow_id": eid, "network": "base", "payment_id": None, "quote_id": None,
                     "reason": " slow ", "seller_address": SELLER, "status": "disputed"}


def test_flag_reason_checks(shop):
    eid = shop.escrow()
    rejected(shop.run("a2a.escrow.dispute", {"escrow_id": eid, "reason": " \n"}),
             "commerce.a2a.escrow.validation_failed", "dispute reason is required")
    r = shop.run("a2a.escrow.dispute", {"escrow_id": eid, "reason": "r", "category": ""})
    assert r["result"]["metadata"]["dispute"]["category"] == ""
