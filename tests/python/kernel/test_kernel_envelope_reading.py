"""The command envelope as the kernel reads it: executor faults, reading
faults with their exact texts, and the contract checks."""

import json
import uuid

import pytest

from kernel_flow_support import commerce, count, envelope, policy, run, run_text

FAILED = "Kernel execution failed: "
INVALID = FAILED + "Validation error: invalid kernel command envelope: "
MISSING_TYPE = FAILED + "Validation error: kernel command envelope is missing command_type"
UNSUPPORTED = FAILED + "Validation error: unsupported governed kernel command type: "


def _raises(c, text, pol=None, exc=RuntimeError):
    ptext = json.dumps(pol if pol is not None else policy())
    with pytest.raises(exc) as info:
        c.execute_kernel_command(text, ptext)
    return str(info.value)


def _nothing_written(path):
    return all(count(path, t) == 0 for t in ("kernel_receipts", "kernel_receipt_audit_log", "kernel_outbox", "inventory_items"))


@pytest.mark.parametrize("text", ["[]", "42", "{}", '{"command_type": 7}', '{"command_type": null}',
                                  '{"command_type": {"x": 1}}'])
def test_command_without_a_string_command_type_is_refused(tmp_path, text):
    c, path = commerce(tmp_path)
    assert _raises(c, text) == MISSING_TYPE
    assert _nothing_written(path)


@pytest.mark.parametrize("ctype", ["Orders.Ship", " orders.ship", "orders.ship ", "", "inventory.item.create.v2"])
def test_unknown_command_type_is_named_even_with_a_broken_envelope(tmp_path, ctype):
    c, path = commerce(tmp_path)
    assert _raises(c, json.dumps({"command_type": ctype, "mode": "nonsense"})) == UNSUPPORTED + ctype
    assert _nothing_written(path)


# The escrow and dispute commands run now: the same foreign payload is an
# envelope reading fault naming their first missing field, and stores nothing.
@pytest.mark.parametrize(("ctype", "field"), [
    ("a2a.escrow.create", "buyer_address"), ("a2a.escrow.fund", "escrow_id"), ("a2a.escrow.dispute", "escrow_id"),
    ("a2a.escrow.refund", "escrow_id"), ("a2a.escrow.release", "escrow_id"), ("a2a.dispute.file", "escrow_id"),
    ("a2a.dispute.evidence.submit", "dispute_id"), ("a2a.dispute.resolve", "dispute_id")])
def test_escrow_commands_refuse_a_foreign_payload_and_store_nothing(tmp_path, ctype, field):
    c, path = commerce(tmp_path)
    env = envelope(ctype, payload={"cart_id": str(uuid.uuid4())})
    with pytest.raises(RuntimeError) as info:
        run(c, env, policy({ctype: {}}))
    assert str(info.value) == INVALID + "missing field `%s`" % field
    assert _nothing_written(path)


def test_invalid_command_json_is_a_value_error_and_wins_over_a_bad_policy(tmp_path):
    c, _ = commerce(tmp_path)
    with pytest.raises(ValueError) as info:
        c.execute_kernel_command("{not json", "{also not json")
    assert str(info.value).startswith("Invalid kernel command JSON: ")
    with pytest.raises(ValueError) as info:
        c.execute_kernel_command(json.dumps(envelope()), "{also not json")
    assert str(info.value).startswith("Invalid kernel policy JSON: ")


def test_the_last_of_a_repeated_command_type_is_dispatched(tmp_path):
    c, path = commerce(tmp_path)
    env = envelope()
    body = json.dumps(env)[1:]
    text = '{"command_type":"no.such.type",' + body
    out = json.loads(c.execute_kernel_command(text, json.dumps(policy())))
    assert out["status"] == "succeeded" and out["command_type"] == "inventory.item.create"
    # and a repeated mode keeps its later value
    env2 = envelope()
    text2 = json.dumps(env2)[:-1] + ',"mode":"preview"}'
    assert json.loads(c.execute_kernel_command(text2, json.dumps(policy())))["status"] == "previewed"


def _env_without(*keys, **changes):
    env = envelope(**changes)
    for k in keys:
        env.pop(k, None)
    return env


READING_CASES = [
    ("no mode", _env_without("mode"), "missing field `mode`"),
    ("no command_id nor mode", _env_without("command_id", "mode"), "missing field `command_id`"),
    ("required fields in declaration order", _env_without("contract_version", "issued_at", "payload"),
     "missing field `contract_version`"),
    ("principal before payload when both missing", _env_without("principal", "payload"),
     "missing field `principal`"),
    ("payload before issued_at when both missing", _env_without("payload", "issued_at"),
     "missing field `payload`"),
    ("malformed approval met before the missing command_id", _env_without("command_id", approval=5),
     "invalid type: integer `5`, expected struct ApprovalEvidence"),
    ("payload fault met before principal fault", envelope(payload=5, principal=None),
     "invalid type: integer `5`, expected struct CreateInventoryItem"),
    ("principal null", envelope(principal=None), "invalid type: null, expected struct KernelPrincipal"),
    ("principal short array", envelope(principal=["agent-7", "agent"]),
     "invalid length 2, expected struct KernelPrincipal with 5 elements"),
    ("principal long array", envelope(principal=["agent-7", "agent", None, None, [], "x"]),
     "invalid length 6, expected fewer elements in array"),
    ("capabilities null", envelope(principal={"id": "u", "kind": "human", "capabilities": None}),
     "invalid type: null, expected a sequence"),
    ("kind in capitals", envelope(principal={"id": "u", "kind": "Agent"}),
     "unknown variant `Agent`, expected one of `human`, `agent`, `system`, `integration`"),
    ("mode in capitals", envelope(mode="Apply"), "unknown variant `Apply`, expected `preview` or `apply`"),
    ("mode map with a value", envelope(mode={"apply": 1}), "invalid type: integer `1`, expected unit"),
    ("mode empty map", envelope(mode={}), "invalid value: map, expected map with a single key"),
    ("mode map of two", envelope(mode={"apply": None, "preview": None}),
     "invalid value: map, expected map with a single key"),
    ("mode number", envelope(mode=1), "invalid type: integer `1`, expected string or map"),
    ("mode boolean", envelope(mode=True), "invalid type: boolean `true`, expected string or map"),
    ("expected_version above i32", envelope(expected_version=2147483648),
     "invalid value: integer `2147483648`, expected i32"),
    ("expected_version below i32", envelope(expected_version=-2147483649),
     "invalid value: integer `-2147483649`, expected i32"),
    ("expected_version double", envelope(expected_version=3.0), "invalid type: floating point `3.0`, expected i32"),
    ("expected_version string", envelope(expected_version="3"), 'invalid type: string "3", expected i32'),
    ("command_id number", envelope(command_id=5), "invalid type: integer `5`, expected a formatted UUID string"),
    ("command_id of wrong length", envelope(command_id="1234"),
     "UUID parsing failed: invalid length: expected length 32 for simple format, found 4"),
    ("command_id with a bad character", envelope(command_id="g" * 32), None),
    ("issued_at date only", envelope(issued_at="2025-03-01"), "premature end of input"),
    ("issued_at number", envelope(issued_at=5),
     "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"),
    ("deadline garbage", envelope(deadline="soon"), "input contains invalid characters"),
    ("idempotency_key number", envelope(idempotency_key=12), "invalid type: integer `12`, expected a string"),
    ("store_id boolean", envelope(store_id=False), "invalid type: boolean `false`, expected a string"),
    ("payload missing sku", envelope(payload={"name": "x"}), "missing field `sku`"),
    ("payload short array", envelope(payload=["SKU-1"]),
     "invalid length 1, expected struct CreateInventoryItem with 8 elements"),
    ("payload decimal text", envelope(payload={"sku": "A-1", "name": "x", "initial_quantity": "abc"}),
     'invalid value: string "abc", expected a Decimal type representing a fixed-point number'),
    ("payload location above i32", envelope(payload={"sku": "A-1", "name": "x", "location_id": 2147483648}),
     "invalid value: integer `2147483648`, expected i32"),
    ("payload decimal boolean", envelope(payload={"sku": "A-1", "name": "x", "safety_stock": True}),
     "invalid type: boolean `true`, expected a Decimal type representing a fixed-point number"),
]


@pytest.mark.parametrize("label,env,message", READING_CASES, ids=[c[0] for c in READING_CASES])
def test_envelope_reading_faults_have_exact_texts_and_write_nothing(tmp_path, label, env, message):
    c, path = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, env)
    text = str(info.value)
    if message is None:
        assert text.startswith(INVALID + "UUID parsing failed: invalid character: ")
    else:
        assert text == INVALID + message
    assert _nothing_written(path)


PAYLOAD_CASES = [
    ("orders.transition", {"order_id": str(uuid.uuid4()), "status": "Shipped"},
     "unknown variant `Shipped`, expected one of `pending`, `confirmed`, `processing`, `partially_shipped`, "
     "`shipped`, `delivered`, `cancelled`, `refunded`"),
    ("orders.transition", {"status": "shipped"}, "missing field `order_id`"),
    ("orders.transition", [str(uuid.uuid4()), "confirmed"],
     "invalid length 2, expected struct TransitionOrder with 3 elements"),
    ("orders.ship", {"order_id": str(uuid.uuid4()), "lines": [{"order_item_id": str(uuid.uuid4()), "quantity": 2.5}]},
     "invalid type: floating point `2.5`, expected i32"),
    ("orders.ship", {"order_id": str(uuid.uuid4()), "lines": 3}, "invalid type: integer `3`, expected a sequence"),
    ("returns.transition", {"return_id": str(uuid.uuid4()), "status": "done"},
     "unknown variant `done`, expected one of `requested`, `approved`, `rejected`, `in_transit`, `received`, "
     "`inspecting`, `completed`, `cancelled`"),
    ("inventory.reservation.release", {}, "missing field `reservation_id`"),
    ("inventory.reservation.release", [], "invalid length 0, expected struct ReleaseInventoryReservation with 1 element"),
    # An optional field's element may be null but not left off.
    ("subscriptions.charge", [str(uuid.uuid4()), "credit_card"],
     "invalid length 2, expected struct ChargeSubscription with 3 elements"),
    ("products.create", {"name": "P", "seo": {"title": "t"}}, "missing field `keywords`"),
    ("products.create", {"name": "P", "variants": [{"sku": "A-1"}]}, "missing field `price`"),
    ("products.create", {"name": "P", "attributes": [{"name": "a", "value": "b", "is_visible": True,
                                                      "is_variant": True}]}, "missing field `is_variation`"),
]


@pytest.mark.parametrize("ctype,payload,message", PAYLOAD_CASES)
def test_payload_reading_faults_of_other_commands(tmp_path, ctype, payload, message):
    c, path = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(ctype, payload=payload), policy({ctype: {}}))
    assert str(info.value) == INVALID + message
    assert count(path, "kernel_receipts") == 0


ACCEPTED_IDS = [
    ("UPPER", lambda u: str(u).upper()),
    ("braces", lambda u: "{" + str(u) + "}"),
    ("urn", lambda u: "urn:uuid:" + str(u)),
    ("simple", lambda u: u.hex.upper()),
]


@pytest.mark.parametrize("label,form", ACCEPTED_IDS, ids=[a[0] for a in ACCEPTED_IDS])
def test_command_id_forms_are_written_back_lower_case_hyphenated(tmp_path, label, form):
    c, path = commerce(tmp_path)
    u = uuid.uuid4()
    out = run(c, envelope(command_id=form(u)))
    assert out["command_id"] == str(u)
    assert [r["command_id"] for r in __import__("kernel_flow_support").rows(path, "SELECT command_id FROM kernel_receipts")] == [str(u)]


def test_lenient_forms_are_accepted(tmp_path):
    c, _ = commerce(tmp_path)
    # enumeration as a single-key map, principal as a four-element array, extra members,
    # null optionals, an offset instant
    env = envelope(mode={"apply": None}, principal=["user-1", "human", "tenant-1", None], note={"x": [1]},
                   version=7, approval=None, authority=None, deadline=None, correlation_id=None,
                   issued_at="2025-03-01T01:30:00+02:00")
    out = run(c, env)
    assert out["status"] == "succeeded"
    env = envelope(mode={"preview": None}, principal={"id": "u", "kind": {"system": None}, "tenant_id": "t"})
    assert run(c, env)["status"] == "previewed"


def test_largest_expected_version_is_read_and_then_refused_by_a_create(tmp_path):
    c, _ = commerce(tmp_path)
    out = run(c, envelope(expected_version=2147483647))
    assert out["status"] == "rejected"
    assert out["error_code"] == "kernel.expected_version_not_applicable"
    assert out["error_message"] == "create commands cannot carry an expected aggregate version"


CONTRACT_CASES = [
    ({"contract_version": "1.1"}, "unsupported kernel contract version: 1.1"),
    ({"contract_version": "1.00"}, "unsupported kernel contract version: 1.00"),
    ({"contract_version": " 1.0"}, "unsupported kernel contract version:  1.0"),
    ({"contract_version": "1.0 "}, "unsupported kernel contract version: 1.0 "),
    ({"contract_version": ""}, "unsupported kernel contract version: "),
    ({"command_id": "00000000-0000-0000-0000-000000000000"}, "kernel command is missing command_id"),
    ({"idempotency_key": "   "}, "kernel command is missing idempotency_key"),
    ({"idempotency_key": "\t \n"}, "kernel command is missing idempotency_key"),
    ({"idempotency_key": ""}, "kernel command is missing idempotency_key"),
    ({"principal": {"id": " ", "kind": "human", "tenant_id": "t"}}, "kernel command is missing principal.id"),
    ({"command_id": "00000000-0000-0000-0000-000000000000", "idempotency_key": " "},
     "kernel command is missing command_id"),
    ({"idempotency_key": " ", "principal": {"id": "", "kind": "human"}}, "kernel command is missing idempotency_key"),
    ({"contract_version": "2", "command_id": "00000000-0000-0000-0000-000000000000"},
     "unsupported kernel contract version: 2"),
]


@pytest.mark.parametrize("changes,message", CONTRACT_CASES)
def test_contract_faults_are_errors_without_a_receipt(tmp_path, changes, message):
    c, path = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(**changes))
    assert str(info.value) == FAILED + "Validation error: " + message
    assert _nothing_written(path)


def test_contract_checks_run_before_the_policy(tmp_path):
    c, path = commerce(tmp_path)
    with pytest.raises(RuntimeError) as info:
        run(c, envelope(contract_version="0.9"), {"version": "v1"})
    assert str(info.value).endswith("unsupported kernel contract version: 0.9")
    assert _nothing_written(path)


def test_response_text_is_compact_with_sorted_keys_at_every_level(tmp_path):
    c, _ = commerce(tmp_path)
    text = run_text(c, envelope())
    assert "\n" not in text and ": " not in text and ", " not in text
    assert text.startswith('{"aggregate_id":') and text.endswith("}")
    doc = json.loads(text)

    def check(v):
        if isinstance(v, dict):
            keys = list(v.keys())
            assert keys == sorted(keys)
            for x in v.values():
                check(x)
        elif isinstance(v, list):
            for x in v:
                check(x)
    check(doc)
    assert list(doc.keys()) == [
        "aggregate_id", "aggregate_type", "audit_hash", "command_id", "command_type", "completed_at",
        "contract_version", "error_code", "error_message", "event_ids", "idempotency_key", "policy",
        "receipt_id", "result", "retry", "started_at", "status", "version_after", "version_before"]
    assert list(doc["policy"].keys()) == ["allowed", "decision_id", "policy_version", "reason_codes"]


def test_method_takes_keywords_and_refuses_non_text(tmp_path):
    c, path = commerce(tmp_path)
    assert json.loads(c.execute_kernel_command(command_json=json.dumps(envelope()),
                                               policy_json=json.dumps(policy())))["status"] == "succeeded"
    for args in [(1, "{}"), ("{}", None), (b"{}", "{}")]:
        with pytest.raises(TypeError):
            c.execute_kernel_command(*args)
    with pytest.raises(TypeError):
        c.execute_kernel_command("{}")
    assert count(path, "kernel_receipts") == 1
