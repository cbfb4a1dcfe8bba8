"""An idempotency key belongs to the tenant and principal that bound it: a
receipt another principal stored under the same text neither replays nor
blocks a command, while for the principal itself everything stays (replay,
conflict, a rejection final). Receipts of older files, which record no
scope, bind their key for every principal."""

import json
import sqlite3
import uuid

import kestrune_embedded as ke
import pytest

from kernel_flow_support import audit_hash, commerce, envelope, policy, rows, run

CT = "inventory.item.create"
SHOP = {"id": "storefront", "kind": "system", "tenant_id": "shopA", "capabilities": ["checkout"]}
STRANGER = {"id": "other-agent", "kind": "agent", "delegated_by": "someone", "tenant_id": "shopB",
            "capabilities": []}
SHOP_POLICY = policy({"checkout.commit": {"required_capabilities": ["checkout"]},
                      "products.create": {"required_capabilities": ["catalog.write"]}})
RECEIPT_MEMBERS = {"contract_version", "receipt_id", "command_id", "idempotency_key", "command_type", "status",
                   "result", "error_code", "error_message", "retry", "aggregate_type", "aggregate_id",
                   "version_before", "version_after", "event_ids", "policy", "audit_hash", "started_at",
                   "completed_at"}


def _stored(path, key):
    return rows(path, "SELECT * FROM kernel_receipts WHERE idempotency_key = ? ORDER BY created_at", (key,))


def _chain_holds(path):
    previous = None
    for entry in rows(path, "SELECT * FROM kernel_receipt_audit_log ORDER BY sequence"):
        receipt = json.loads(entry["receipt"])
        if entry["previous_audit_hash"] != previous or entry["audit_hash"] != audit_hash(
                previous, entry["request_hash"], receipt):
            return False
        previous = entry["audit_hash"]
    return True


def _cart(c):
    cart = c.carts.create(customer_email="bob@example.com", currency="USD")
    c.carts.add_item(cart.id, ke.AddCartItemInput("MUG-01", "Café Mug", 2, 12.0))
    c.carts.set_shipping_address(cart.id, ke.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
    return cart.id


def test_a_strangers_refusal_under_a_key_leaves_it_free_for_the_shop(tmp_path):
    c, path = commerce(tmp_path)
    cart_id = _cart(c)
    key = "checkout-" + cart_id
    attack = envelope("products.create", payload={"name": "Hat"}, principal=STRANGER, idempotency_key=key,
                      store_id="main")
    refused = run(c, attack, SHOP_POLICY)
    assert (refused["status"], refused["error_code"]) == ("rejected", "kernel.policy_denied")
    checkout = envelope("checkout.commit", payload={"cart_id": cart_id}, principal=SHOP, idempotency_key=key,
                        store_id="main")
    placed = run(c, checkout, SHOP_POLICY)
    assert placed["status"] == "succeeded", placed
    # For each principal everything stays: its own receipt replays (a
    # rejection even under a policy that now allows it), and another request
    # under its key is a conflict.
    allowing = policy({"checkout.commit": {}, "products.create": {}})
    assert run(c, dict(attack, command_id=str(uuid.uuid4())), allowing) == refused
    assert run(c, dict(checkout, command_id=str(uuid.uuid4())), SHOP_POLICY) == placed
    for sender in (attack, checkout):
        other = dict(sender, command_id=str(uuid.uuid4()), store_id="second-store")
        conflict = run(c, other, allowing)
        assert (conflict["status"], conflict["error_code"], conflict["audit_hash"]) == (
            "rejected", "kernel.idempotency_conflict", None)
    # The receipts and the audit chain keep their form.
    stored = _stored(path, key)
    assert [json.loads(s["receipt"])["receipt_id"] for s in stored] == [refused["receipt_id"], placed["receipt_id"]]
    assert all(set(json.loads(s["receipt"])) == RECEIPT_MEMBERS for s in stored)
    assert [s["idempotency_scope"] for s in stored] == ['["shopB","other-agent"]', '["shopA","storefront"]']
    assert _chain_holds(path)


# Who else sends a command under a key that user-1 of tenant-1 bound; only
# the tenant and the id make the scope.
OTHERS = [
    ("another tenant", {"id": "user-1", "kind": "human", "tenant_id": "tenant-2"}, "succeeded"),
    ("no tenant", {"id": "user-1", "kind": "human"}, "succeeded"),
    ("another principal", {"id": "user-2", "kind": "human", "tenant_id": "tenant-1"}, "succeeded"),
    ("the same principal of another kind", {"id": "user-1", "kind": "system", "tenant_id": "tenant-1"},
     "rejected"),
]


@pytest.mark.parametrize("principal,status", [o[1:] for o in OTHERS], ids=[o[0] for o in OTHERS])
def test_a_key_is_bound_within_its_tenant_and_principal(tmp_path, principal, status):
    c, path = commerce(tmp_path)
    first = envelope(payload={"sku": "SCOPE-1", "name": "n"})
    assert run(c, first, policy({CT: {"requires_tenant": False}}))["status"] == "succeeded"
    second = envelope(payload={"sku": "SCOPE-2", "name": "n"}, principal=principal,
                      idempotency_key=first["idempotency_key"])
    out = run(c, second, policy({CT: {"requires_tenant": False}}))
    assert out["status"] == status, out
    if status == "rejected":
        assert out["error_code"] == "kernel.idempotency_conflict"
    assert len(rows(path, "SELECT sku FROM inventory_items WHERE sku LIKE 'SCOPE-%'")) == (
        2 if status == "succeeded" else 1)


@pytest.mark.parametrize("first,second", [(None, ""), ("", None)], ids=["absent then empty", "empty then absent"])
def test_an_empty_tenant_is_no_tenant_for_the_key(tmp_path, first, second):
    def principal(tenant):
        out = {"id": "user-1", "kind": "human"}
        if tenant is not None:
            out["tenant_id"] = tenant
        return out

    c, path = commerce(tmp_path)
    rules = policy({CT: {"requires_tenant": False}})
    bound = envelope(payload={"sku": "EMPTY-1", "name": "n"}, principal=principal(first))
    assert run(c, bound, rules)["status"] == "succeeded"
    again = envelope(payload={"sku": "EMPTY-2", "name": "n"}, principal=principal(second),
                     idempotency_key=bound["idempotency_key"])
    assert run(c, again, rules)["error_code"] == "kernel.idempotency_conflict"
    assert [s["idempotency_scope"] for s in _stored(path, bound["idempotency_key"])] == ['[null,"user-1"]']
    assert len(rows(path, "SELECT sku FROM inventory_items WHERE sku LIKE 'EMPTY-%'")) == 1


def _unscope(path, key):
    """Makes the key's receipt what a file written before scopes holds."""
    con = sqlite3.connect(path)
    with con:
        con.execute("UPDATE kernel_receipts SET idempotency_scope = NULL WHERE idempotency_key = ?", (key,))
    con.close()


def test_an_older_files_receipt_binds_its_key_for_every_principal(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "OLD-1", "name": "n"})
    first = run(c, env)
    _unscope(path, env["idempotency_key"])
    assert run(c, dict(env, command_id=str(uuid.uuid4())), policy()) == first
    stranger = envelope(payload={"sku": "OLD-2", "name": "n"}, idempotency_key=env["idempotency_key"],
                        principal={"id": "user-9", "kind": "human", "tenant_id": "tenant-9"})
    assert run(c, stranger)["error_code"] == "kernel.idempotency_conflict"
    assert len(_stored(path, env["idempotency_key"])) == 1


def test_an_apply_takes_the_place_of_an_older_files_preview(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "OLDP-1", "name": "n"}, mode="preview")
    preview = run(c, env)
    _unscope(path, env["idempotency_key"])
    applied = run(c, dict(env, command_id=str(uuid.uuid4()), mode="apply"))
    assert applied["status"] == "succeeded"
    stored = _stored(path, env["idempotency_key"])
    assert len(stored) == 1 and stored[0]["idempotency_scope"] is None
    assert stored[0]["status"] == "succeeded"
    assert stored[0]["created_at"].startswith(preview["started_at"][:19])
    stranger = envelope(payload={"sku": "OLDP-2", "name": "n"}, idempotency_key=env["idempotency_key"],
                        principal={"id": "user-9", "kind": "human", "tenant_id": "tenant-9"})
    assert run(c, stranger)["error_code"] == "kernel.idempotency_conflict"
    assert _chain_holds(path)
