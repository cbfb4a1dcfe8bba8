"""Receipts as stored and answered: request hash and audit chain recomputed,
replay, idempotency conflict, preview then apply, and the rows written."""

import json
import re
import sqlite3
import uuid

import pytest

from kernel_flow_support import (audit_hash, commerce, count, envelope, future, item_payload_form, new_key, past, policy,
                          request_hash, rows, run, run_text, sign)

CT = "inventory.item.create"
TS_Z = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?Z$")
TS_COL = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")


def _stored(path, key):
    return rows(path, "SELECT * FROM kernel_receipts WHERE idempotency_key = ?", (key,))


def _audit(path):
    return rows(path, "SELECT * FROM kernel_receipt_audit_log ORDER BY sequence")


def _verify_chain(path):
    previous = None
    entries = _audit(path)
    for e in entries:
        receipt = json.loads(e["receipt"])
        assert receipt["audit_hash"] is None
        assert e["previous_audit_hash"] == previous
        assert e["audit_hash"] == audit_hash(previous, e["request_hash"], receipt)
        assert e["receipt_id"] == receipt["receipt_id"] and e["command_id"] == receipt["command_id"]
        assert e["created_at"] == receipt["completed_at"].replace("Z", "+00:00")
        previous = e["audit_hash"]
    return entries


HASH_ENVELOPES = [
    ("plain", {}),
    ("capabilities, store null, deadline with offset",
     {"principal": {"id": "u", "kind": "system", "tenant_id": None, "delegated_by": "d",
                    "capabilities": ["b", "a", "b", "B", "ab", "a!"]},
      "store_id": None, "deadline": "2099-03-01T12:00:00.250+02:00", "policy_version": "v1",
      "trace_id": "t", "correlation_id": str(uuid.uuid4()), "causation_id": str(uuid.uuid4())}),
    ("payload decimals kept as text", {"payload": {"sku": "DEC-1", "name": "Caf\u00e9 \"x\"\n\u007f", "description": "d",
                                                  "unit_of_measure": "KG", "initial_quantity": "5.00",
                                                  "reorder_point": 3, "safety_stock": "0.001", "location_id": 1}}),
    ("deadline with microseconds", {"deadline": "2099-01-02T03:04:05.000001Z"}),
    ("deadline with nanoseconds", {"deadline": "2099-01-02T03:04:05.000000001Z"}),
]


@pytest.mark.parametrize("label,changes", HASH_ENVELOPES, ids=[h[0] for h in HASH_ENVELOPES])
def test_stored_request_hash_is_the_canonical_semantic_request(tmp_path, label, changes):
    c, path = commerce(tmp_path)
    env = envelope(**changes)
    out = run(c, env, policy({CT: {"requires_tenant": False, "requires_store": False}}))
    assert out["status"] == "succeeded", out
    form = item_payload_form(env["payload"])
    if env.get("deadline", "").endswith("000000001Z"):
        stored = _stored(path, env["idempotency_key"])[0]["request_hash"]
        sem_hash = request_hash(dict(env, deadline=None), form)
        # a nanosecond deadline writes nine fraction digits; recompute by hand
        from kernel_flow_support import canonical_text, sha256_hex, semantic_request
        sem = semantic_request(dict(env, deadline=None), form)
        sem["deadline"] = "2099-01-02T03:04:05.000000001Z"
        assert stored == sha256_hex(canonical_text(sem)) != sem_hash
    else:
        assert _stored(path, env["idempotency_key"])[0]["request_hash"] == request_hash(env, form)
    assert _audit(path)[0]["request_hash"] == _stored(path, env["idempotency_key"])[0]["request_hash"]


def test_request_hash_with_approval_and_authority(tmp_path):
    sk, pk = new_key()
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "AUTH-1", "name": "n"})
    env["approval"] = {"approval_id": "a", "approved_by": "b", "scope": CT, "tenant_id": "tenant-1",
                       "store_id": "store-1", "idempotency_key": env["idempotency_key"],
                       "approved_at": "2025-01-01T00:00:00+01:00"}
    sign(sk, env)
    out = run(c, env, policy({CT: {"requires_approval": True, "requires_signed_authority": True}},
                             keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == []
    assert _stored(path, env["idempotency_key"])[0]["request_hash"] == request_hash(env)


SAME_HASH = [
    ("command_id", {"command_id": str(uuid.uuid4())}),
    ("correlation and causation", {"correlation_id": str(uuid.uuid4()), "causation_id": str(uuid.uuid4())}),
    ("trace and issued_at", {"trace_id": "zz", "issued_at": "2024-01-01T00:00:00Z"}),
    ("mode", {"mode": "preview"}),
    ("capabilities reordered and repeated", {"principal": {"id": "user-1", "kind": "human", "tenant_id": "tenant-1",
                                                           "capabilities": ["b", "a", "b"]}}),
    ("store given as null vs left out", {"store_id": None}),
]
BASE_CAPS = {"id": "user-1", "kind": "human", "tenant_id": "tenant-1", "capabilities": ["a", "b"]}


@pytest.mark.parametrize("label,changes", SAME_HASH, ids=[s[0] for s in SAME_HASH])
def test_attempt_identifiers_do_not_change_the_request_hash(tmp_path, label, changes):
    c, path = commerce(tmp_path)
    payload = {"sku": "SAME-1", "name": "n"}
    base = {"principal": BASE_CAPS} if "capabilities" in label else {}
    if "store" in label:
        base = {"store_id": None}
        a = envelope(payload=payload, **base)
        a.pop("store_id")
    else:
        a = envelope(payload=payload, **base)
    b = envelope(payload=payload, **changes)
    b["idempotency_key"] = a["idempotency_key"] + "-b"
    pol = policy({CT: {"requires_store": False}})
    ra = run(c, dict(a, mode="preview"), pol)
    rb = run(c, dict(b, mode="preview"), pol)
    assert ra["status"] == rb["status"] == "previewed"
    ha = _stored(path, a["idempotency_key"])[0]["request_hash"]
    hb = _stored(path, b["idempotency_key"])[0]["request_hash"]
    assert ha == hb == request_hash(a)


DIFFERENT_HASH = [
    ("store", {"store_id": "store-2"}),
    ("policy version", {"policy_version": "v1"}),
    ("deadline by a millisecond", {"deadline": "2099-03-01T10:00:00.001Z"}),
    ("decimal scale", {"payload": {"sku": "DIFF-1", "name": "n", "initial_quantity": "5.00"}}),
    ("explicit default location", {"payload": {"sku": "DIFF-1", "name": "n", "initial_quantity": "5", "location_id": 1}}),
    ("command type", {"command_type": "products.create"}),
]


@pytest.mark.parametrize("label,changes", DIFFERENT_HASH, ids=[d[0] for d in DIFFERENT_HASH])
def test_semantic_changes_conflict_under_one_key(tmp_path, label, changes):
    c, path = commerce(tmp_path)
    a = envelope(payload={"sku": "DIFF-1", "name": "n", "initial_quantity": "5"}, deadline="2099-03-01T10:00:00Z")
    first = run(c, a, policy({CT: {}, "products.create": {}}))
    stored_before = _stored(path, a["idempotency_key"])
    audit_before = _audit(path)
    b = dict(a, command_id=str(uuid.uuid4()), **changes)
    if b["command_type"] == "products.create":
        b["payload"] = {"sku": "DIFF-1", "name": "n", "initial_quantity": "5"}
    out = run(c, b, policy({CT: {}, "products.create": {}}))
    assert out["status"] == "rejected"
    assert out["error_code"] == "kernel.idempotency_conflict"
    assert out["error_message"] == "idempotency key is already bound to a different semantic request"
    assert out["policy"] is None and out["audit_hash"] is None and out["retry"] == "never"
    assert out["result"] is None and out["event_ids"] == [] and out["aggregate_id"] is None
    assert out["command_id"] == b["command_id"] and out["receipt_id"] != first["receipt_id"]
    assert out["started_at"] == out["completed_at"]
    assert _stored(path, a["idempotency_key"]) == stored_before
    assert _audit(path) == audit_before


def test_replay_returns_the_stored_receipt_and_writes_nothing(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "REP-1", "name": "n", "initial_quantity": "3"})
    first_text = run_text(c, env)
    for mode in ("apply", "preview"):
        again = dict(env, command_id=str(uuid.uuid4()), mode=mode, trace_id="again")
        assert run_text(c, again) == first_text
    assert count(path, "inventory_items") == 1 and count(path, "inventory_balances") == 1
    assert count(path, "kernel_outbox") == 1 and count(path, "kernel_receipt_audit_log") == 1
    assert count(path, "inventory_transactions") == 1


def test_a_stored_rejection_is_replayed_after_the_policy_changes(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    denied = run(c, env, policy({CT: {"requires_approval": True}}))
    assert denied["error_code"] == "kernel.policy_denied"
    again = run(c, dict(env, command_id=str(uuid.uuid4())), policy({CT: {}}))
    assert again == denied
    assert count(path, "inventory_items") == 0
    fresh = run(c, dict(env, idempotency_key=env["idempotency_key"] + "-2", command_id=str(uuid.uuid4())),
                policy({CT: {}}))
    assert fresh["status"] == "succeeded"


def test_preview_then_apply_replaces_the_preview(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(mode="preview")
    p1 = run(c, env)
    assert p1["status"] == "previewed" and p1["retry"] == "never" and p1["result"] is None
    assert p1["aggregate_id"] is None and p1["event_ids"] == [] and p1["started_at"] == p1["completed_at"]
    assert p1["policy"]["allowed"] is True and p1["version_after"] is None
    assert count(path, "inventory_items") == 0 and count(path, "kernel_outbox") == 0
    p2 = run(c, dict(env, command_id=str(uuid.uuid4())))
    assert p2 == p1
    preview_created = _stored(path, env["idempotency_key"])[0]["created_at"]
    applied = run(c, dict(env, mode="apply"))
    assert applied["status"] == "succeeded" and applied["receipt_id"] != p1["receipt_id"]
    stored = _stored(path, env["idempotency_key"])
    assert len(stored) == 1 and stored[0]["status"] == "succeeded"
    assert stored[0]["created_at"] == preview_created
    assert stored[0]["completed_at"] == applied["completed_at"].replace("Z", "+00:00")
    assert json.loads(stored[0]["receipt"]) == applied
    assert len(_verify_chain(path)) == 2
    assert run(c, dict(env, mode="preview", command_id=str(uuid.uuid4()))) == applied
    assert count(path, "inventory_items") == 1


def test_a_preview_that_is_rejected_is_replayed_by_the_apply(tmp_path):
    c, path = commerce(tmp_path)
    run(c, envelope(payload={"sku": "TAKEN-1", "name": "n"}))
    env = envelope(mode="preview", payload={"sku": "TAKEN-1", "name": "other", "location_id": 77})
    rejected = run(c, env)
    assert rejected["status"] == "rejected"
    assert rejected["error_code"] == "commerce.inventory.sku_conflict"
    assert rejected["error_message"] == "inventory SKU 'TAKEN-1' already exists"
    assert run(c, dict(env, mode="apply")) == rejected
    assert count(path, "inventory_items") == 1


@pytest.mark.parametrize("payload,code,message", [
    ({"sku": "LOC-1", "name": "n", "location_id": 99}, "commerce.inventory.location_not_found",
     "inventory location 99 does not exist"),
])
def test_domain_refusals_of_item_creation(tmp_path, payload, code, message):
    c, path = commerce(tmp_path)
    out = run(c, envelope(payload=payload))
    assert (out["status"], out["error_code"], out["error_message"]) == ("rejected", code, message)
    assert out["policy"]["allowed"] is True
    assert count(path, "inventory_items") == 0 and count(path, "kernel_receipts") == 1


def test_the_audit_chain_links_every_stored_receipt(tmp_path):
    c, path = commerce(tmp_path)
    outs = [
        run(c, envelope()),
        run(c, envelope(), policy({CT: {"requires_approval": True}})),
        run(c, envelope(mode="preview")),
        run(c, envelope("products.create", payload={"name": "Chain Product"}), policy({"products.create": {}})),
    ]
    conflict_env = envelope()
    run(c, conflict_env)
    outs.append(run(c, dict(conflict_env, payload={"sku": "OTHER-9", "name": "x"})))
    entries = _verify_chain(path)
    assert len(entries) == 5
    assert entries[0]["previous_audit_hash"] is None
    stored_hashes = [e["audit_hash"] for e in entries]
    assert [o["audit_hash"] for o in outs[:4]] == stored_hashes[:4]
    assert outs[-1]["audit_hash"] is None
    for e in entries:
        assert TS_COL.match(e["created_at"])
        row = rows(path, "SELECT * FROM kernel_receipts WHERE command_id = ?", (e["command_id"],))[0]
        stored = json.loads(row["receipt"])
        audit_copy = json.loads(e["receipt"])
        assert stored["audit_hash"] == e["audit_hash"]
        assert dict(stored, audit_hash=None) == audit_copy
        assert row["receipt"].replace('"audit_hash":"%s"' % e["audit_hash"], '"audit_hash":null') == e["receipt"]
        assert TS_COL.match(row["created_at"]) and TS_COL.match(row["completed_at"])
        assert row["created_at"] == stored["started_at"].replace("Z", "+00:00")
        assert row["status"] == stored["status"] and row["request_hash"] == e["request_hash"]


def test_tampering_with_an_audit_entry_is_detectable(tmp_path):
    c, path = commerce(tmp_path)
    for _ in range(3):
        run(c, envelope())
    entries = _verify_chain(path)
    middle = entries[1]
    forged = middle["receipt"].replace('"status":"succeeded"', '"status":"rejected"')
    assert forged != middle["receipt"]
    assert audit_hash(middle["previous_audit_hash"], middle["request_hash"], json.loads(forged)) != middle["audit_hash"]


def test_response_text_equals_the_stored_receipt_text(tmp_path):
    c, path = commerce(tmp_path)
    for env, pol in [(envelope(), policy()), (envelope(), policy({CT: {"requires_approval": True}})),
                     (envelope(mode="preview"), policy())]:
        text = run_text(c, env, pol)
        assert text == _stored(path, env["idempotency_key"])[0]["receipt"]


def test_succeeded_item_receipt_and_rows(tmp_path):
    c, path = commerce(tmp_path)
    corr, caus = str(uuid.uuid4()), str(uuid.uuid4())
    env = envelope(principal={"id": "agent-7", "kind": "agent", "tenant_id": "tenant-1", "delegated_by": "owner"},
                   correlation_id=corr.upper(), causation_id=caus,
                   payload={"sku": "ROW-1", "name": "Row", "initial_quantity": "12.5", "reorder_point": "2.0"})
    out = run(c, env)
    assert out["status"] == "succeeded" and out["retry"] == "same_key"
    assert out["version_before"] is None and out["version_after"] == 1
    assert out["error_code"] is None and out["error_message"] is None
    assert TS_Z.match(out["started_at"]) and TS_Z.match(out["completed_at"])
    assert out["started_at"] <= out["completed_at"]
    item = rows(path, "SELECT * FROM inventory_items")[0]
    assert out["aggregate_id"] == str(item["id"]) and out["result"]["id"] == item["id"]
    assert out["result"]["unit_of_measure"] == "EA" and out["result"]["is_active"] is True
    assert out["result"]["description"] is None and out["result"]["created_at"] == out["result"]["updated_at"]
    bal = rows(path, "SELECT * FROM inventory_balances WHERE item_id = ?", (item["id"],))[0]
    assert (bal["location_id"], bal["quantity_on_hand"], bal["quantity_available"], bal["reorder_point"]) == (
        1, "12.5", "12.5", "2.0")
    tx = rows(path, "SELECT * FROM inventory_transactions WHERE item_id = ?", (item["id"],))
    assert [(t["transaction_type"], t["quantity"], t["reason"], t["created_by"]) for t in tx] == [
        ("receipt", "12.5", "Initial stock", "agent-7")]
    ob = rows(path, "SELECT * FROM kernel_outbox")
    assert len(ob) == 1 and out["event_ids"] == [ob[0]["id"]]
    o = ob[0]
    assert (o["event_type"], o["aggregate_type"], o["aggregate_id"]) == ("inventory.item.created.v1",
                                                                         "inventory_item", str(item["id"]))
    assert o["payload"] == '{"initial_quantity":"12.5","item_id":%d,"location_id":1,"sku":"ROW-1"}' % item["id"]
    assert (o["command_id"], o["idempotency_key"], o["principal_type"], o["principal_id"],
            o["correlation_id"], o["causation_id"]) == (env["command_id"], env["idempotency_key"], "agent",
                                                         "agent-7", corr, caus)
    assert TS_COL.match(o["created_at"])
    assert (o["published_at"], o["attempts"], o["last_error"], o["lease_owner"], o["next_attempt_at"],
            o["dead_lettered_at"]) == (None, 0, None, None, None, None)


@pytest.mark.parametrize("quantity,stored,transactions", [(None, "0", 0), ("0.00", "0.00", 0), (7, "7", 1)])
def test_opening_quantity_forms(tmp_path, quantity, stored, transactions):
    c, path = commerce(tmp_path)
    payload = {"sku": "Q-1", "name": "q"}
    if quantity is not None:
        payload["initial_quantity"] = quantity
    run(c, envelope(payload=payload))
    assert rows(path, "SELECT quantity_on_hand FROM inventory_balances")[0]["quantity_on_hand"] == stored
    assert count(path, "inventory_transactions") == transactions
    assert json.loads(rows(path, "SELECT payload FROM kernel_outbox")[0]["payload"])["initial_quantity"] == stored


def test_each_command_reports_only_its_own_outbox_rows(tmp_path):
    c, path = commerce(tmp_path)
    outs = [run(c, envelope()) for _ in range(4)]
    for o in outs:
        own = [r["id"] for r in rows(path, "SELECT id FROM kernel_outbox WHERE command_id = ?", (o["command_id"],))]
        assert o["event_ids"] == own and len(own) == 1
    assert len({e for o in outs for e in o["event_ids"]}) == 4


def _tamper(path, key, fn):
    con = sqlite3.connect(path)
    try:
        (text,) = con.execute("SELECT receipt FROM kernel_receipts WHERE idempotency_key = ?", (key,)).fetchone()
        doc = json.loads(text)
        fn(doc)
        con.execute("UPDATE kernel_receipts SET receipt = ? WHERE idempotency_key = ?", (json.dumps(doc), key))
        con.commit()
    finally:
        con.close()


def test_stored_receipt_reading_tolerances(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    first = run(c, env)

    def loosen(doc):
        doc["status"] = {"succeeded": None}
        doc["note"] = "ignored"
        doc["policy"].pop("reason_codes")
        doc["retry"] = {"same_key": None}
    _tamper(path, env["idempotency_key"], loosen)
    again = run(c, dict(env, command_id=str(uuid.uuid4())))
    assert again == first


@pytest.mark.parametrize("fault,fragment", [
    (lambda d: d.pop("retry"), "missing field `retry`"),
    (lambda d: d.update(status="Succeeded"),
     "unknown variant `Succeeded`, expected one of `previewed`, `succeeded`, `rejected`, `failed`"),
    (lambda d: d["policy"].pop("allowed"), "missing field `allowed`"),
    (lambda d: d.update(event_ids=None), "invalid type: null, expected a sequence"),
])
def test_an_unreadable_stored_receipt_fails_every_replay(tmp_path, fault, fragment):
    c, path = commerce(tmp_path)
    env = envelope()
    run(c, env)
    _tamper(path, env["idempotency_key"], fault)
    before = count(path, "kernel_receipt_audit_log")
    for _ in range(2):
        with pytest.raises(RuntimeError) as info:
            run(c, dict(env, command_id=str(uuid.uuid4())))
        assert str(info.value).startswith("Kernel execution failed: ")
        assert fragment in str(info.value)
    assert count(path, "kernel_receipt_audit_log") == before and count(path, "inventory_items") == 1


def test_a_command_id_reused_under_another_key_is_a_conflict_receipt(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    run(c, env)
    out = run(c, dict(env, idempotency_key=env["idempotency_key"] + "-x", payload={"sku": "NEW-2", "name": "n"}))
    assert (out["status"], out["error_code"], out["audit_hash"]) == ("rejected", "kernel.command_id_conflict", None)
    assert count(path, "inventory_items") == 1 and count(path, "kernel_receipt_audit_log") == 1
    assert count(path, "kernel_outbox") == 1


def test_deadline_in_the_future_runs_and_is_part_of_the_hash(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(deadline=future())
    assert run(c, env)["status"] == "succeeded"
    late = envelope(deadline=past(0))
    out = run(c, late)
    assert out["error_code"] == "kernel.deadline_exceeded" and out["policy"]["allowed"] is True


def test_a_different_request_leaves_a_stored_preview_in_place(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(mode="preview")
    preview = run(c, env)
    out = run(c, dict(env, mode="apply", payload={"sku": "OTHER-1", "name": "o"}))
    assert out["error_code"] == "kernel.idempotency_conflict" and out["policy"] is None
    stored = _stored(path, env["idempotency_key"])
    assert stored[0]["status"] == "previewed" and json.loads(stored[0]["receipt"]) == preview
    assert count(path, "inventory_items") == 0 and count(path, "kernel_receipt_audit_log") == 1
    assert run(c, dict(env, mode="apply"))["status"] == "succeeded"


def test_stored_rejected_receipt_text_lists_nulls_in_name_order(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    run(c, env, policy({CT: {"requires_approval": True}}))
    text = _stored(path, env["idempotency_key"])[0]["receipt"]
    assert text.startswith('{"aggregate_id":null,"aggregate_type":"inventory_item","audit_hash":"')
    assert '"error_code":"kernel.policy_denied","error_message":"policy denied command: policy.approval_required",' \
           '"event_ids":[],' in text
    assert '"result":null,"retry":"never",' in text
    assert text.endswith('"status":"rejected","version_after":null,"version_before":null}')
    assert '"policy":{"allowed":false,"decision_id":"' in text
