"""The host policy is read whole or refused: a member the policy or a rule
does not define, and a command type or trusted key id given twice, fail the
call with the reader's message naming the member and its place, and no
command runs. The policies the README and its pages in docs/, the command
reference and the examples show still read."""

import ast
import json
import re
from pathlib import Path

import pytest

from kernel_flow_support import commerce, count, envelope, run
from markdown_blocks import README_PAGES

ROOT = Path(__file__).resolve().parents[3]
PREFIX = "Invalid kernel policy JSON: "
RULE_MEMBERS = ("one of `required_capabilities`, `requires_approval`, `requires_tenant`, `requires_store`, "
                "`allowed_tenant_ids`, `allowed_store_ids`, `requires_agent_delegation`, "
                "`requires_signed_authority`")
POLICY_MEMBERS = "one of `version`, `commands`, `trusted_authority_keys`"

# An agent with no capability and no authority, as an attacker sends it.
AGENT = {"id": "agent-x", "kind": "agent", "delegated_by": "someone", "tenant_id": "tenant-1", "capabilities": []}
PRODUCT = {"name": "Blue Shirt", "variants": [{"sku": "BS-1", "price": "19.90"}]}

REFUSED = [
    ("misspelt rule member",
     '{"version":"v","commands":{"products.create":{"requires_signed_authorty":true}}}',
     "unknown field `requires_signed_authorty`, expected " + RULE_MEMBERS + " at line 1 column 72"),
    ("misspelt capability list",
     '{"version":"v","commands":{"products.create":{\n  "required_capabilites": ["catalog.write"]}}}',
     "unknown field `required_capabilites`, expected " + RULE_MEMBERS + " at line 2 column 24"),
    ("unknown policy member", '{"version":"v","command":{"products.create":{}}}',
     "unknown field `command`, expected " + POLICY_MEMBERS + " at line 1 column 24"),
    ("command type given twice",
     '{"version":"v","commands":{"products.create":{"required_capabilities":["catalog.write"]},'
     '"products.create":{}}}',
     "duplicate field `products.create` at line 1 column 106"),
    ("trusted key id given twice",
     '{"version":"v","commands":{"products.create":{}},'
     '"trusted_authority_keys":{"k1":"' + "11" * 32 + '","k1":"' + "22" * 32 + '"}}',
     "duplicate field `k1` at line 1 column 151"),
    ("repeated type in the array form",
     '["v", {"products.create": {"requires_approval": true}, "products.create": {}}]',
     "duplicate field `products.create` at line 1 column 72"),
]


@pytest.mark.parametrize("text,message", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_a_policy_read_only_in_part_is_refused_and_nothing_runs(tmp_path, text, message):
    c, path = commerce(tmp_path)
    env = envelope("products.create", payload=PRODUCT, principal=AGENT)
    with pytest.raises(ValueError) as info:
        run(c, env, text)
    assert str(info.value) == PREFIX + message
    assert count(path, "kernel_receipts") == 0 and count(path, "products") == 0


def _literal_policies(source):
    """The dict literals a program assigns to a name that ends in "policy"."""
    found = []
    for node in ast.walk(ast.parse(source)):
        target = node.targets[0] if isinstance(node, ast.Assign) else getattr(node, "target", None)
        value = getattr(node, "value", None)
        if isinstance(target, ast.Name) and target.id.endswith("policy") and isinstance(value, ast.Dict):
            found.append(ast.literal_eval(value))
    return found


def _shown_policies():
    shown = {}
    for page in README_PAGES:
        text = (ROOT / page).read_text(encoding="utf-8")
        for i, block in enumerate(re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)):
            for j, doc in enumerate(_literal_policies(block)):
                shown[f"README {page} block {i} policy {j}"] = json.dumps(doc)
    for j, doc in enumerate(_literal_policies((ROOT / "examples" / "quickstart.py").read_text(encoding="utf-8"))):
        shown[f"quickstart policy {j}"] = json.dumps(doc)
    for file in sorted((ROOT / "examples").glob("*.json")):
        shown[file.name] = file.read_text(encoding="utf-8")
    reference = (ROOT / "docs" / "kernel_commands.md").read_text(encoding="utf-8")
    for i, block in enumerate(re.findall(r"^ *```json\n(.*?)^ *```", reference, re.S | re.M)):
        if '"version"' in block:
            shown[f"reference policy {i}"] = block
    # Each place shows one at least, so that a change in their form cannot
    # leave the test below with nothing to read.
    assert {"README", "quickstart", "escrow_policy.json", "reference"} <= {n.split(" ")[0] for n in shown}, shown
    return shown


SHOWN = _shown_policies()


@pytest.mark.parametrize("name", sorted(SHOWN))
def test_the_shown_policies_read_and_a_misspelt_member_in_them_is_named(tmp_path, name):
    c, _ = commerce(tmp_path)
    text = SHOWN[name]
    # The policy reads: the call goes on to the command, which has no type.
    with pytest.raises(RuntimeError, match="missing command_type"):
        c.execute_kernel_command("{}", text)
    # The same policy with a guard misspelt in its first rule names it.
    doc = json.loads(text)
    next(iter(doc["commands"].values()))["requires_signed_authorty"] = True
    with pytest.raises(ValueError) as info:
        c.execute_kernel_command("{}", json.dumps(doc))
    assert str(info.value).startswith(PREFIX + "unknown field `requires_signed_authorty`, expected " + RULE_MEMBERS)
