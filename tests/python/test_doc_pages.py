"""The docs/ pages of the governed kernel run as written, as the README's
blocks do (test_readme.py): each ```python block of docs/kernel_commands.md
(the signed command) and docs/kernel_outbox.md (the outbox relay with signed
webhook requests, the audit chain check) runs in a fresh interpreter from
the project's folder and prints its ```text block. The reason-code tables
of docs/kernel_commands.md name every policy and kernel code the engine
gives, and the API reference leads to the page. The signing example signs
an approval with or without its expiry, and the relay's partner trusts only
the signed body and takes each event once."""
import datetime
import hashlib
import hmac
import http.client
import http.server
import json
import os
import re
import sqlite3
import subprocess
import sys
import threading
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
from markdown_blocks import RECIPE_PAGES, output_pattern, python_blocks

ROOT = Path(__file__).resolve().parents[2]
PAGES = RECIPE_PAGES
BLOCKS = [(page, heading, code, expected) for page in PAGES
          for heading, code, expected in python_blocks((ROOT / page).read_text(encoding="utf-8"))]


def test_each_page_has_its_recipes_with_their_output():
    headings = {(page, heading) for page, heading, _, expected in BLOCKS if expected is not None}
    assert headings == {("docs/kernel_commands.md", "Approving by amount: the host holds the approval"),
                        ("docs/kernel_commands.md", "Approving by amount: the approver signs"),
                        ("docs/kernel_commands.md", "A signed command, worked through"),
                        ("docs/kernel_outbox.md", "Relaying the outbox to a partner, signed as webhooks are"),
                        ("docs/kernel_outbox.md", "Checking the audit chain")}


@pytest.mark.parametrize("page, heading, code, expected", BLOCKS,
                         ids=[f"{page}-{i}-{h}" for i, (page, h, _, _) in enumerate(BLOCKS)])
def test_doc_page_python_block_runs(page, heading, code, expected):
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True,
                          timeout=300, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert expected is not None, f"{page}, {heading}: the block's output is not shown"
    printed = done.stdout.rstrip("\n")
    assert re.fullmatch(output_pattern(expected), printed), f"printed:\n{printed}\n\nthe page says:\n{expected}"


def engine_codes():
    """Every "policy." and "kernel." code written in the engine's sources."""
    codes = set()
    for source in (ROOT / "engine").rglob("*.[ch]pp"):
        codes.update(re.findall(r'"((?:policy|kernel)\.[a-z_.]+:?)"', source.read_text(encoding="utf-8")))
    return codes


def documented_codes():
    text = (ROOT / "docs" / "kernel_commands.md").read_text(encoding="utf-8")
    section = text[text.index("\n## Reason codes\n"):text.index("\n## A signed command, worked through\n")]
    rows = [line.split(" | ")[0] for line in section.splitlines() if line.startswith('| "')]
    # "policy.capability_missing:<capability>" is the code's fixed part and what follows it.
    return {code.replace("<capability>", "") for row in rows for code in re.findall(r'"([a-z_.:<>]+)"', row)}


def test_the_reason_code_tables_name_every_code_the_engine_gives():
    in_engine = engine_codes()
    assert {"policy.authority_signature_invalid", "policy.capability_missing:",
            "kernel.idempotency_conflict"} <= in_engine
    assert in_engine - documented_codes() == set()


def test_execute_kernel_command_documentation_points_to_the_reference():
    stub = stub_text()
    method = stub[stub.index("    def execute_kernel_command("):]
    assert "docs/kernel_commands.md" in method[:method.index("    def ", 10)]


def audit_recipe():
    """The audit chain check's functions, as the page defines them."""
    [code] = [code for page, heading, code, _ in BLOCKS if heading == "Checking the audit chain"]
    namespace = {}
    exec(code[:code.index("\npath = ")], namespace)
    return namespace


@pytest.mark.parametrize("metadata", [
    {"a": 1, "a!": 2, "a ": 3, "ab": 4, "b\n": 5, "é": 6, "\U0001f600": 7, "\ue000": 8},
    {"small": 0.000001, "tiny": 1.5e-7, "large": 1e21, "whole": 100.0, "half": -0.5, "big": 2 ** 64 - 1},
    {"text": "quote \" backslash \\ tab \t nul \u0000 del \u007f accent é", "nested": [{"z": None, "y": True}]},
], ids=["keys", "numbers", "strings"])
def test_the_audit_recipe_verifies_receipts_with_any_keys_and_numbers(tmp_path, metadata):
    recipe = audit_recipe()
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    policy = json.dumps({"version": "p1", "commands": {"a2a.escrow.create": {}}})
    receipt = json.loads(shop.execute_kernel_command(json.dumps({
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "escrow-1",
        "command_type": "a2a.escrow.create", "store_id": "main", "mode": "apply",
        "issued_at": "2026-03-02T08:00:00Z", "principal": {"id": "ops", "kind": "system", "tenant_id": "demo"},
        "payload": {"buyer_address": "0xB0B0", "seller_address": "0x5E11", "amount": "120.00", "asset": "USDC",
                    "network": "base", "expires_at": "2036-06-01T00:00:00Z", "metadata": metadata}}), policy))
    assert receipt["status"] == "succeeded" and receipt["result"]["metadata"] is not None
    with sqlite3.connect(path) as db:
        assert recipe["chain_problems"](db) == []
        db.execute("UPDATE kernel_receipt_audit_log SET receipt = json_set(receipt, '$.result.amount', '12.00')")
        assert recipe["chain_problems"](db) == ["entry 1 is not what its hash covers",
                                                "stored receipt of a2a.escrow.create escrow-1 differs from its"
                                                " audit entry"]


def signing_recipe():
    """The worked example's functions (stamp, authority_digest), as the page
    defines them."""
    [code] = [code for page, heading, code, _ in BLOCKS if heading == "A signed command, worked through"]
    namespace = {}
    exec(code[:code.index("\nsigning_key = ")], namespace)
    return namespace


@pytest.mark.parametrize("expires", [True, False], ids=["with-expires_at", "without-expires_at"])
def test_the_signing_example_signs_an_approval_with_or_without_its_expiry(expires):
    # An approval enters the signed message with all eight members: one sent
    # without expires_at is signed with expires_at null, not left out.
    recipe = signing_recipe()
    ed25519 = pytest.importorskip("cryptography.hazmat.primitives.asymmetric.ed25519")
    serialization = pytest.importorskip("cryptography.hazmat.primitives.serialization")
    key = ed25519.Ed25519PrivateKey.generate()
    public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()
    policy = json.dumps({"version": "p1", "trusted_authority_keys": {"ops-key-1": public},
                         "commands": {"inventory.item.create": {"requires_approval": True,
                                                                "requires_signed_authority": True}}})
    now = datetime.datetime.now(datetime.timezone.utc)
    stamp = recipe["stamp"]
    envelope = {
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": "item-1",
        "command_type": "inventory.item.create", "store_id": "main", "mode": "apply", "issued_at": stamp(now),
        "principal": {"id": "stock-bot", "kind": "agent", "tenant_id": "demo", "delegated_by": "ops"},
        "approval": {"approval_id": "APR-1", "approved_by": "manager", "scope": "inventory.item.create",
                     "tenant_id": "demo", "store_id": "main", "idempotency_key": "item-1",
                     "approved_at": stamp(now - datetime.timedelta(minutes=1))},
        "payload": {"sku": "MUG-01", "name": "Mug", "description": None, "unit_of_measure": None,
                    "initial_quantity": "10", "location_id": None, "reorder_point": None, "safety_stock": None}}
    if expires:
        envelope["approval"]["expires_at"] = stamp(now + datetime.timedelta(hours=1))
    header = {"issuer": "ops", "key_id": "ops-key-1", "issued_at": stamp(now - datetime.timedelta(minutes=1)),
              "expires_at": stamp(now + datetime.timedelta(minutes=5))}
    envelope["authority"] = dict(header, signature=key.sign(recipe["authority_digest"](envelope, header)).hex())
    receipt = json.loads(ke.Commerce(":memory:").execute_kernel_command(json.dumps(envelope), policy))
    assert (receipt["status"], receipt["policy"]["reason_codes"]) == ("succeeded", [])


def relay_recipe():
    """The relay recipe's definitions (SECRET, Partner, ...), as the page
    defines them, without its run."""
    [code] = [code for page, heading, code, _ in BLOCKS
              if heading == "Relaying the outbox to a partner, signed as webhooks are"]
    namespace = {}
    exec(code[:code.index("\npartner = ")], namespace)
    return namespace


def test_the_partner_trusts_only_the_signed_body_and_takes_an_event_once():
    recipe = relay_recipe()
    partner_class, secret = recipe["Partner"], recipe["SECRET"]
    partner_class.answered = 1  # past the recipe's one 503
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), partner_class)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def post(body, headers):
        connection = http.client.HTTPConnection("127.0.0.1", server.server_address[1], timeout=30)
        try:
            connection.putrequest("POST", "/events")
            for name, value in {"Content-Length": str(len(body)), **headers}.items():
                connection.putheader(name, value)
            connection.endheaders(body)
            return connection.getresponse().status
        finally:
            connection.close()

    def delivery(event_type):
        body = json.dumps({"id": str(uuid.uuid4()), "event_type": event_type, "timestamp": "2026-03-02T08:00:00Z",
                           "data": {}}).encode()
        signature = "sha256=" + hmac.new(secret, body, hashlib.sha256).hexdigest()
        return body, {"X-Event-Type": event_type, "X-Delivery-ID": str(uuid.uuid4()), "X-Signature": signature}

    try:
        body, headers = delivery("payments.created.v1")
        assert post(body, headers) == 204
        # The captured body again, as another event type under a fresh delivery id: still signed, not taken again.
        replay = dict(headers, **{"X-Event-Type": "refunds.created.v1", "X-Delivery-ID": str(uuid.uuid4())})
        assert post(body, replay) == 204
        # A signature header that is not ASCII (raw bytes on the wire) is refused, not a crash.
        assert post(body, dict(headers, **{"X-Signature": b"sha256=\xc3\xa9" + b"0" * 62})) == 401
        assert post(body, dict(headers, **{"X-Signature": "sha256=" + "0" * 64})) == 401
        other, other_headers = delivery("orders.status_changed.v1")
        assert post(other, other_headers) == 204
        assert partner_class.log == ["payments.created.v1 taken", "payments.created.v1 already taken",
                                     "refused: not signed", "refused: not signed", "orders.status_changed.v1 taken"]
    finally:
        server.shutdown()
        server.server_close()
