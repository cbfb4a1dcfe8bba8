"""Edge forms of kernel input: decimals given as numbers, Unicode white space,
canonical escapes, offset instants under a signature, policy text limits."""

import json

import pytest

from kernel_flow_support import (commerce, count, envelope, item_payload_form, new_key, past, policy, request_hash,
                          rows, run, run_text, sign)

CT = "inventory.item.create"
INVALID = "Kernel execution failed: Validation error: invalid kernel command envelope: "


def _hash_of(path, env):
    return rows(path, "SELECT request_hash FROM kernel_receipts WHERE idempotency_key = ?",
                (env["idempotency_key"],))[0]["request_hash"]


@pytest.mark.parametrize("given,stored", [(12.50, "12.5"), (3, "3"), ("1e2", "100"), ("2.500", "2.500")])
def test_decimal_forms_reach_rows_and_hash(tmp_path, given, stored):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "DEC-1", "name": "n", "initial_quantity": given})
    assert run(c, env)["status"] == "succeeded"
    assert rows(path, "SELECT quantity_on_hand FROM inventory_balances")[0]["quantity_on_hand"] == stored
    # the hash carries the decimal's own text at the scale it was read with
    form = dict(item_payload_form(dict(env["payload"], initial_quantity=None)), initial_quantity=stored)
    assert _hash_of(path, env) == request_hash(env, form)


def test_a_double_that_is_no_decimal_is_refused(tmp_path):
    c, _ = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(payload={"sku": "D-1", "name": "n", "initial_quantity": 1e100}))
    assert str(info.value) == INVALID + (
        "invalid value: floating point `1e100`, expected a Decimal type representing a fixed-point number")


@pytest.mark.parametrize("changes,missing", [
    ({"idempotency_key": "\u00a0\u2003"}, "idempotency_key"),
    ({"principal": {"id": "\u3000\n", "kind": "human", "tenant_id": "t"}}, "principal.id"),
])
def test_unicode_white_space_counts_as_blank(tmp_path, changes, missing):
    c, _ = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(**changes))
    assert str(info.value) == "Kernel execution failed: Validation error: kernel command is missing " + missing


def test_unicode_white_space_approval_fields_are_missing(tmp_path):
    c, _ = commerce(tmp_path)
    env = envelope()
    env["approval"] = {"approval_id": "\u2003", "approved_by": "\u00a0", "scope": CT, "tenant_id": "tenant-1",
                       "store_id": "store-1", "idempotency_key": env["idempotency_key"], "approved_at": past()}
    out = run(c, env, policy({CT: {"requires_approval": True}}))
    assert out["policy"]["reason_codes"] == ["policy.approval_id_missing", "policy.approver_missing"]


def test_an_empty_tenant_allowed_by_the_list_is_only_required(tmp_path):
    c, _ = commerce(tmp_path)
    out = run(c, envelope(principal={"id": "u", "kind": "human", "tenant_id": ""}),
              policy({CT: {"allowed_tenant_ids": [""]}}))
    assert out["policy"]["reason_codes"] == ["policy.tenant_required"]


def test_control_characters_and_non_ascii_in_text_and_hash(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope(payload={"sku": "CTL-1", "name": "a\u001fb/\u2028c\u00e9\U0001F600"},
                   principal={"id": "u", "kind": "human", "tenant_id": "t", "capabilities": ["z", "\u00e9", "Z", "zz"]})
    text = run_text(c, env)
    assert "a\\u001fb/\u2028c\u00e9\U0001F600" in text
    assert _hash_of(path, env) == request_hash(env)


def test_an_offset_issued_at_is_signed_in_utc(tmp_path):
    sk, pk = new_key()
    c, _ = commerce(tmp_path)
    env = envelope(issued_at="2025-03-01T01:30:00+02:00")
    sign(sk, env)  # the message carries 2025-02-28T23:30:00Z
    out = run(c, env, policy({CT: {"requires_signed_authority": True}}, keys={"key-1": pk}))
    assert out["policy"]["reason_codes"] == []


def test_a_repeated_trusted_key_id_is_refused(tmp_path):
    sk, pk = new_key()
    c, path = commerce(tmp_path)
    env = sign(sk, envelope())
    text = ('{"version":"v1","commands":{"%s":{"requires_signed_authority":true}},'
            '"trusted_authority_keys":{"key-1":"%s","key-1":"%s"}}' % (CT, "00" * 32, pk))
    with pytest.raises(ValueError) as info:
        run(c, env, text)
    assert str(info.value).startswith("Invalid kernel policy JSON: duplicate field `key-1` at line 1 column ")
    assert count(path, "kernel_receipts") == 0


@pytest.mark.parametrize("text,message", [
    ('{"version":"v1","commands":{},"commands":{}}', "duplicate field `commands`"),
    ('{"version":"v1","commands":{"%s":{"requires_store":true,"requires_store":false}}}' % CT,
     "duplicate field `requires_store`"),
])
def test_policy_duplicate_members(tmp_path, text, message):
    c, _ = commerce(tmp_path)
    with pytest.raises(ValueError) as info:
        c.execute_kernel_command(json.dumps(envelope()), text)
    assert str(info.value).startswith("Invalid kernel policy JSON: " + message + " at line 1 column ")


@pytest.mark.parametrize("changes,message", [
    ({"command_id": "123e4567-e89b-12d3-a456"}, "UUID parsing failed: invalid group count: expected 5, found 4"),
    ({"command_id": "123e4567-e89b-12d3-a456-42661417400"},
     "UUID parsing failed: invalid group length in group 4: expected 12, found 11"),
    ({"principal": {"id": "u", "kind": "human", "capabilities": ["a", 1]}},
     "invalid type: integer `1`, expected a string"),
    ({"approval": {"approval_id": "a"}}, "missing field `approved_by`"),
    ({"authority": ["i", "k"]}, "invalid length 2, expected struct AuthorityEvidence with 5 elements"),
    ({"approval": ["i", "k"]}, "invalid length 2, expected struct ApprovalEvidence with 8 elements"),
    ({"authority": "sig"}, 'invalid type: string "sig", expected struct AuthorityEvidence'),
    ({"deadline": 5}, "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"),
    ({"issued_at": "2025-03-01T10:00:00Zjunk"}, "trailing input"),
    ({"issued_at": "2025-03-01T10:00:00"}, "premature end of input"),
    ({"issued_at": "2025-13-01T10:00:00Z"}, "input is out of range"),
    ({"payload": {"sku": "A", "name": "n", "initial_quantity": [1]}},
     "invalid type: sequence, expected a Decimal type representing a fixed-point number"),
    ({"payload": {"sku": "A", "name": "n", "initial_quantity": {"a": 1}}},
     "invalid type: map, expected a Decimal type representing a fixed-point number"),
    ({"payload": {"sku": "A", "name": "n", "location_id": 1.5}}, "invalid type: floating point `1.5`, expected i32"),
])
def test_more_reading_faults(tmp_path, changes, message):
    c, _ = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(**changes))
    assert str(info.value) == INVALID + message


def test_payment_method_names_are_listed_in_order(tmp_path):
    c, _ = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope("payments.create", payload={"payment_method": "Cash", "amount": "1"}),
            policy({"payments.create": {}}))
    assert str(info.value) == INVALID + (
        "unknown variant `Cash`, expected one of `credit_card`, `debit_card`, `bank_transfer`, `pay_pal`, "
        "`apple_pay`, `google_pay`, `crypto`, `stablecoin`, `store_credit`, `gift_card`, `cash_on_delivery`, "
        "`invoice`, `other`")


def test_idempotency_keys_are_compared_exactly(tmp_path):
    c, path = commerce(tmp_path)
    a = envelope(idempotency_key="Key-1")
    run(c, a)
    for key in ("key-1", " Key-1", "Key-1 "):
        out = run(c, envelope(idempotency_key=key))
        assert out["status"] == "succeeded" and out["idempotency_key"] == key
    assert len(rows(path, "SELECT idempotency_key FROM kernel_receipts")) == 4


def test_audit_hash_covers_non_ascii_and_control_characters(tmp_path):
    from kernel_flow_support import audit_hash
    c, path = commerce(tmp_path)
    run(c, envelope(payload={"sku": "NA-1", "name": "Caf\u00e9\t\u001f\"\\ \U0001F600", "description": "\u007f/"}))
    run(c, envelope(payload={"sku": "NA-2", "name": "\u2028"}))
    previous = None
    for e in rows(path, "SELECT * FROM kernel_receipt_audit_log ORDER BY sequence"):
        assert e["previous_audit_hash"] == previous
        assert e["audit_hash"] == audit_hash(previous, e["request_hash"], json.loads(e["receipt"]))
        previous = e["audit_hash"]
