"""Reading the command envelope: its faults with their exact texts, the
forms it accepts, and the contract checks of the run."""
import json
import uuid

import pytest

from kernel_support import failure, product_envelope, rows, run

ENVELOPE_FAULT = "Kernel execution failed: Validation error: invalid kernel command envelope: "
CONTRACT_FAULT = "Kernel execution failed: Validation error: "
VARIANT = {"sku": "A-1", "price": "1.00"}


def without(envelope, *keys):
    for key in keys:
        envelope.pop(key)
    return envelope


def with_payload(**payload):
    return product_envelope(payload=dict({"name": "Shirt"}, **payload))


def with_principal(principal):
    return product_envelope(principal=principal)


ENVELOPE_FAULTS = [
    (without(product_envelope(), "mode"), "missing field `mode`"),
    (without(product_envelope(), "issued_at"), "missing field `issued_at`"),
    (without(product_envelope(), "contract_version", "mode"), "missing field `contract_version`"),
    (without(product_envelope(), "command_id", "mode"), "missing field `command_id`"),
    (without(product_envelope(command_id=7), "mode"), "invalid type: integer `7`, expected a formatted UUID string"),
    (product_envelope(command_id="1234"),
     "UUID parsing failed: invalid length: expected length 32 for simple format, found 4"),
    (product_envelope(command_id="0000000-0000-0000-0000-0000000000000"),
     "UUID parsing failed: invalid group length in group 0: expected 8, found 7"),
    (product_envelope(correlation_id="g" * 32),
     "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
     "[0-9a-fA-F-], found `g` at 1"),
    (product_envelope(mode="Apply"), "unknown variant `Apply`, expected `preview` or `apply`"),
    (product_envelope(mode={"apply": 1}), "invalid type: integer `1`, expected unit"),
    (product_envelope(mode={}), "invalid value: map, expected map with a single key"),
    (product_envelope(mode={"apply": None, "preview": None}), "invalid value: map, expected map with a single key"),
    (product_envelope(mode=1), "invalid type: integer `1`, expected string or map"),
    (product_envelope(mode=None), "invalid type: null, expected string or map"),
    (product_envelope(mode=["apply"]), "invalid type: sequence, expected string or map"),
    (with_principal(None), "invalid type: null, expected struct KernelPrincipal"),
    (with_principal("u1"), 'invalid type: string "u1", expected struct KernelPrincipal'),
    (with_principal(["agent-7", "agent"]), "invalid length 2, expected struct KernelPrincipal with 5 elements"),
    (with_principal(["a", "agent", None, None, [], 1]), "invalid length 6, expected fewer elements in array"),
    (with_principal({"kind": "human"}), "missing field `id`"),
    (with_principal({"id": "a", "kind": "Agent"}),
     "unknown variant `Agent`, expected one of `human`, `agent`, `system`, `integration`"),
    (with_principal({"id": "a", "kind": " agent"}),
     "unknown variant ` agent`, expected one of `human`, `agent`, `system`, `integration`"),
    (with_principal({"id": "a", "kind": "human", "capabilities": None}), "invalid type: null, expected a sequence"),
    (with_principal({"id": "a", "kind": "human", "capabilities": ["x", 7]}),
     "invalid type: integer `7`, expected a string"),
    (with_principal({"id": "a", "kind": "human", "capabilities": "x"}),
     'invalid type: string "x", expected a sequence'),
    (product_envelope(expected_version=2147483648), "invalid value: integer `2147483648`, expected i32"),
    (product_envelope(expected_version=-2147483649), "invalid value: integer `-2147483649`, expected i32"),
    (product_envelope(expected_version=3.0), "invalid type: floating point `3.0`, expected i32"),
    (product_envelope(expected_version="3"), 'invalid type: string "3", expected i32'),
    (product_envelope(issued_at="2025-06-01"), "premature end of input"),
    (product_envelope(issued_at="2025-06-01T12:00:00Z x"), "trailing input"),
    (product_envelope(issued_at=0), "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"),
    (product_envelope(issued_at=None),
     "invalid type: null, expected an RFC 3339 formatted date and time string"),
    (product_envelope(deadline="2025-13-01T00:00:00Z"), "input is out of range"),
    (product_envelope(store_id=42), "invalid type: integer `42`, expected a string"),
    # Members are read in key order: "approval" before "command_id", "payload" before "principal".
    (without(product_envelope(approval={}), "command_id"), "missing field `approval_id`"),
    (product_envelope(payload={"name": 5}, principal=None), "invalid type: integer `5`, expected a string"),
    (product_envelope(authority={"issuer": "i"}), "missing field `key_id`"),
    (product_envelope(payload="x"), 'invalid type: string "x", expected struct CreateProduct'),
    (product_envelope(payload=[]), "invalid length 0, expected struct CreateProduct with 7 elements"),
    (with_payload(attributes={}), "invalid type: map, expected a sequence"),
    (with_payload(attributes=[{"name": "n", "value": "v"}]), "missing field `is_visible`"),
    (with_payload(attributes=[{"name": "n", "value": "v", "is_visible": "true", "is_variation": True}]),
     'invalid type: string "true", expected a boolean'),
    (with_payload(attributes=[["n", "v", None, True]]),
     "invalid length 4, expected struct ProductAttribute with 5 elements"),
    (with_payload(attributes=["n"]), 'invalid type: string "n", expected struct ProductAttribute'),
    (with_payload(seo={}), "missing field `keywords`"),
    (with_payload(seo={"keywords": None}), "invalid type: null, expected a sequence"),
    (with_payload(product_type="Simple"),
     "unknown variant `Simple`, expected one of `simple`, `variable`, `bundle`, `digital`"),
    (with_payload(variants=[{"sku": "A", "price": None}]),
     "invalid type: null, expected a Decimal type representing a fixed-point number"),
    (with_payload(variants=[{}]), "missing field `sku`"),
    (with_payload(variants=[{"sku": "A", "price": True, "cost": "x"}]),
     'invalid value: string "x", expected a Decimal type representing a fixed-point number'),
    (with_payload(variants=[["A", None, "1", None, None, None, None, None, None]]),
     "invalid length 9, expected struct CreateProductVariant with 10 elements"),
    (with_payload(variants=[["A", None, "1", None, None, None, None, None, None, None, 1]]),
     "invalid length 11, expected fewer elements in array"),
    (with_payload(variants=[dict(VARIANT, options=[{"name": "Size"}])]), "missing field `value`"),
    (with_payload(variants=[dict(VARIANT, is_default=1)]), "invalid type: integer `1`, expected a boolean"),
]


@pytest.mark.parametrize("envelope, message", ENVELOPE_FAULTS)
def test_envelope_faults_name_the_first_fault(commerce, db_path, envelope, message):
    assert failure(commerce, envelope) == ENVELOPE_FAULT + message
    assert rows(db_path, "SELECT count(*) FROM kernel_receipts") == [(0,)]


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"contract_version": "1.1"}, "unsupported kernel contract version: 1.1"),
        ({"contract_version": "1.00"}, "unsupported kernel contract version: 1.00"),
        ({"contract_version": " 1.0"}, "unsupported kernel contract version:  1.0"),
        ({"contract_version": ""}, "unsupported kernel contract version: "),
        ({"command_id": "00000000-0000-0000-0000-000000000000"}, "kernel command is missing command_id"),
        ({"idempotency_key": " \t "}, "kernel command is missing idempotency_key"),
        ({"principal": {"id": "\u2003", "kind": "human"}}, "kernel command is missing principal.id"),
    ],
)
def test_contract_checks_fail_without_a_receipt(commerce, db_path, changes, message):
    assert failure(commerce, product_envelope(**changes)) == CONTRACT_FAULT + message
    assert rows(db_path, "SELECT count(*) FROM kernel_receipts") == [(0,)]
    assert rows(db_path, "SELECT count(*) FROM products") == [(0,)]


def test_accepted_forms(commerce):
    command_id = uuid.uuid4()
    envelope = product_envelope(
        command_id="urn:uuid:" + str(command_id).upper(),
        mode={"apply": None},
        principal=["user-1", "human", "t1", None],
        issued_at="2025-03-01T01:30:00+02:00",
        approval=None, authority=None, deadline=None, expected_version=None,
        note={"anything": [1, 2]}, Mode="preview",
    )
    receipt = run(commerce, envelope)
    assert receipt["status"] == "succeeded"
    assert receipt["command_id"] == str(command_id)
    # The text's later "mode" is the one read.
    text = json.dumps(product_envelope(key="key-2", payload={"name": "Other"})).replace('"mode": "apply"', '"mode": "apply", "mode": "preview"')
    assert run(commerce, text)["status"] == "previewed"


def test_unknown_type_is_reported_before_the_envelope_is_read(commerce):
    message = failure(commerce, {"command_type": "orders.shipped", "mode": 5})
    assert message == "Kernel execution failed: Validation error: unsupported governed kernel command type: orders.shipped"
