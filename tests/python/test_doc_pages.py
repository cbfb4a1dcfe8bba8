"""The docs/ pages of the governed kernel run as written, as the README's
blocks do (test_readme.py): each ```python block of docs/kernel_commands.md
(the signed command) and docs/kernel_outbox.md (the outbox relay with signed
webhook requests, the audit chain check) runs in a fresh interpreter from
the project's folder and prints its ```text block. The reason-code tables
of docs/kernel_commands.md name every policy and kernel code the engine
gives, and the API reference leads to the page."""
import json
import os
import re
import sqlite3
import subprocess
import sys
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
from markdown_blocks import output_pattern, python_blocks

ROOT = Path(__file__).resolve().parents[2]
PAGES = ("docs/kernel_commands.md", "docs/kernel_outbox.md")
BLOCKS = [(page, heading, code, expected) for page in PAGES
          for heading, code, expected in python_blocks((ROOT / page).read_text(encoding="utf-8"))]


def test_each_page_has_its_recipes_with_their_output():
    headings = {(page, heading) for page, heading, _, expected in BLOCKS if expected is not None}
    assert headings == {("docs/kernel_commands.md", "A signed command, worked through"),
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
    stub = (Path(ke.__file__).parent / "kestrune_embedded.pyi").read_text(encoding="utf-8")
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
