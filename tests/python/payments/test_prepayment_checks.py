"""Black-box checks of Prepayments: create, apply, reverse, refund and their errors."""
import re
import uuid

import pytest

from payment_checks_support import INSTANT, open_commerce


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


def test_create_and_render(env):
    com, _ = env
    sup = str(uuid.uuid4())
    p = com.prepayments.create(sup, "100.00", method="wire", reference="r", memo="m")
    assert (p.supplier_id, p.amount, p.remaining, p.currency, p.status) == (sup, "100.00", "100.00", "USD", "open")
    assert (p.method, p.reference, p.memo) == ("wire", "r", "m")
    assert p.number == "PRE-" + p.id.replace("-", "")[:8].upper() or p.number == "PRE-" + p.id.replace("-", "")[:8]
    assert INSTANT.match(p.created_at) and p.created_at == p.updated_at
    assert com.prepayments.create(sup, "5.25", currency="jpy").currency == "JPY"
    assert com.prepayments.get(str(uuid.uuid4())) is None


def test_argument_checks_in_order(env):
    com, _ = env
    pid = str(uuid.uuid4())
    cases = [
        (lambda: com.prepayments.create("x", "y", currency="zz"), "Invalid supplier_id UUID"),
        (lambda: com.prepayments.create(pid, "y", currency="zz"), "Invalid amount decimal"),
        (lambda: com.prepayments.create(pid, "1", currency="u1d"), "Invalid currency code"),
        (lambda: com.prepayments.get("x"), "Invalid prepayment UUID"),
        (lambda: com.prepayments.list(supplier_id="x", status="q"), "Invalid supplier_id UUID"),
        (lambda: com.prepayments.list(status="q"), "Invalid prepayment status"),
        (lambda: com.prepayments.apply("x", "q", "x", "y"), "Invalid prepayment UUID"),
        (lambda: com.prepayments.apply(pid, "invoice", "x", "y"), "Invalid prepayment target type"),
        (lambda: com.prepayments.apply(pid, "bill", "x", "y"), "Invalid target_id UUID"),
        (lambda: com.prepayments.apply(pid, "bill", pid, "y"), "Invalid amount decimal"),
        (lambda: com.prepayments.list_applications("x"), "Invalid prepayment UUID"),
        (lambda: com.prepayments.reverse_application("x", "y"), "Invalid prepayment UUID"),
        (lambda: com.prepayments.reverse_application(pid, "y"), "Invalid application UUID"),
        (lambda: com.prepayments.refund("x"), "Invalid prepayment UUID"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(TypeError) as e:
        com.prepayments.create(pid, 100.0)
    assert "while processing 'amount'" in e.value.__notes__
    with pytest.raises(OverflowError) as e:
        com.prepayments.list(limit=-1)
    assert str(e.value) == "out of range integral type conversion attempted"
    assert com.prepayments.list(limit=0) == [] and com.prepayments.list(status="OPEN") == []
    for bad in ("0", "-3"):
        with pytest.raises(RuntimeError) as e:
            com.prepayments.create(pid, bad)
        assert str(e.value) == "Failed to create prepayment: Validation error: prepayment amount must be positive"


def test_apply_reverse_refund(env):
    com, _ = env
    p = com.prepayments.create(str(uuid.uuid4()), "100.00")
    bill = str(uuid.uuid4())
    after = com.prepayments.apply(p.id, "bill", bill, "30")
    assert (after.id, after.remaining, after.status) == (p.id, "70.00", "open")
    with pytest.raises(RuntimeError) as e:
        com.prepayments.apply(p.id, "bill", bill, "70.01")
    assert str(e.value) == "Failed to apply prepayment: Validation error: application exceeds remaining balance"
    with pytest.raises(RuntimeError) as e:
        com.prepayments.apply(p.id, "bill", bill, "0")
    assert str(e.value) == "Failed to apply prepayment: Validation error: application amount must be positive"
    second = com.prepayments.apply(p.id, "PAYMENT_OBLIGATION", bill, "70")
    assert (second.remaining, second.status) == ("0.00", "applied")
    with pytest.raises(RuntimeError) as e:
        com.prepayments.apply(p.id, "bill", bill, "1")
    assert str(e.value) == "Failed to apply prepayment: Conflict: prepayment is not open for application"
    apps = com.prepayments.list_applications(p.id)
    assert [(a.target_type, a.amount, a.reversed, a.target_id) for a in apps] == [("bill", "30", False, bill), ("payment_obligation", "70", False, bill)]
    assert INSTANT.match(apps[0].created_at) and apps[0].prepayment_id == p.id
    back = com.prepayments.reverse_application(p.id, apps[0].id)
    assert (back.remaining, back.status) == ("30.00", "open")
    with pytest.raises(RuntimeError) as e:
        com.prepayments.reverse_application(p.id, apps[0].id)
    assert str(e.value) == "Failed to reverse prepayment application: Conflict: application already reversed"
    assert [a.reversed for a in com.prepayments.list_applications(p.id)] == [True, False]
    other = com.prepayments.create(str(uuid.uuid4()), "5")
    with pytest.raises(RuntimeError) as e:
        com.prepayments.reverse_application(other.id, apps[1].id)
    assert str(e.value) == "Failed to reverse prepayment application: Record not found"
    done = com.prepayments.refund(p.id)
    assert (done.remaining, done.status) == ("0", "refunded")
    with pytest.raises(RuntimeError) as e:
        com.prepayments.reverse_application(p.id, apps[1].id)
    assert str(e.value) == "Failed to reverse prepayment application: Conflict: cannot reverse against a refunded prepayment"
    assert com.prepayments.refund(p.id).status == "refunded"
    with pytest.raises(RuntimeError) as e:
        com.prepayments.refund(str(uuid.uuid4()))
    assert str(e.value) == "Failed to refund prepayment: Record not found"
    with pytest.raises(RuntimeError) as e:
        com.prepayments.apply(str(uuid.uuid4()), "bill", bill, "1")
    assert str(e.value) == "Failed to apply prepayment: Record not found"
    assert com.prepayments.list_applications(str(uuid.uuid4())) == []
    assert [x.id for x in com.prepayments.list(status="refunded")] == [p.id]
