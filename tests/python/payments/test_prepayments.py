import uuid

import pytest


def sid():
    return str(uuid.uuid4())


def test_create_apply_reverse_refund(commerce):
    p = commerce.prepayments.create(sid(), "100.00")
    assert (p.currency, p.status, p.amount, p.remaining) == ("USD", "open", "100.00", "100.00")
    assert p.number == "PRE-" + p.id[:8]
    assert commerce.prepayments.is_supported() is True

    bill = sid()
    after = commerce.prepayments.apply(p.id, "bill", bill, "30")
    assert (after.remaining, after.status) == ("70.00", "open")
    with pytest.raises(RuntimeError) as e:
        commerce.prepayments.apply(p.id, "bill", bill, "70.01")
    assert str(e.value) == "Failed to apply prepayment: Validation error: application exceeds remaining balance"
    full = commerce.prepayments.apply(p.id, "PAYMENT_OBLIGATION", sid(), "70")
    assert (full.remaining, full.status) == ("0.00", "applied")
    with pytest.raises(RuntimeError, match="^Failed to apply prepayment: Conflict: prepayment is not open for application$"):
        commerce.prepayments.apply(p.id, "bill", bill, "0")

    apps = commerce.prepayments.list_applications(p.id)
    assert [(a.amount, a.target_type, a.reversed) for a in apps] == [("30", "bill", False), ("70", "payment_obligation", False)]
    back = commerce.prepayments.reverse_application(p.id, apps[0].id)
    assert (back.remaining, back.status) == ("30.00", "open")
    with pytest.raises(RuntimeError, match="^Failed to reverse prepayment application: Conflict: application already reversed$"):
        commerce.prepayments.reverse_application(p.id, apps[0].id)
    assert commerce.prepayments.list_applications(p.id)[0].reversed is True

    refunded = commerce.prepayments.refund(p.id)
    assert (refunded.remaining, refunded.status) == ("0", "refunded")
    with pytest.raises(RuntimeError, match="cannot reverse against a refunded prepayment"):
        commerce.prepayments.reverse_application(p.id, apps[1].id)
    assert commerce.prepayments.refund(p.id).status == "refunded"


def test_argument_errors(commerce):
    with pytest.raises(ValueError, match="^Invalid supplier_id UUID$"):
        commerce.prepayments.create("x", "nan-ish")
    with pytest.raises(ValueError, match="^Invalid currency code$"):
        commerce.prepayments.create(sid(), "1", currency="US")
    with pytest.raises(TypeError):
        commerce.prepayments.create(sid(), 100)
    with pytest.raises(RuntimeError, match="^Failed to create prepayment: Validation error: prepayment amount must be positive$"):
        commerce.prepayments.create(sid(), "0")
    p = commerce.prepayments.create(sid(), "1", currency="jpy")
    assert p.currency == "JPY"
    with pytest.raises(ValueError, match="^Invalid prepayment target type$"):
        commerce.prepayments.apply(p.id, "invoice", sid(), "1")
    with pytest.raises(ValueError, match="^Invalid target_id UUID$"):
        commerce.prepayments.apply(p.id, "bill", "x", "1")
    with pytest.raises(ValueError, match="^Invalid prepayment UUID$"):
        commerce.prepayments.get("x")
    with pytest.raises(ValueError, match="^Invalid application UUID$"):
        commerce.prepayments.reverse_application(p.id, "x")
    with pytest.raises(ValueError, match="^Invalid prepayment status$"):
        commerce.prepayments.list(status="closed")
    assert commerce.prepayments.get(sid()) is None
    assert commerce.prepayments.list_applications(sid()) == []
    with pytest.raises(RuntimeError, match="^Failed to refund prepayment: Record not found$"):
        commerce.prepayments.refund(sid())
    assert len(commerce.prepayments.list(limit=0)) == 0
    assert len(commerce.prepayments.list(status="OPEN")) == 1


def test_reversal_of_an_unreadable_amount_fails_and_changes_nothing(commerce, raw):
    p = commerce.prepayments.create(sid(), "50")
    commerce.prepayments.apply(p.id, "bill", sid(), "20")
    app = commerce.prepayments.list_applications(p.id)[0]
    raw.execute("UPDATE prepayment_applications SET amount = 'twenty' WHERE id = ?", (app.id,))
    with pytest.raises(RuntimeError) as e:
        commerce.prepayments.reverse_application(p.id, app.id)
    assert "Invalid decimal for prepayment_app.amount: 'twenty'" in str(e.value)
    assert raw.execute("SELECT reversed FROM prepayment_applications WHERE id = ?", (app.id,)).fetchone()[0] == 0
    assert commerce.prepayments.get(p.id).remaining == "30"


def test_cancelled_rows_written_elsewhere(commerce, raw):
    p = commerce.prepayments.create(sid(), "10")
    commerce.prepayments.apply(p.id, "bill", sid(), "4")
    app = commerce.prepayments.list_applications(p.id)[0]
    raw.execute("UPDATE prepayments SET status = 'cancelled' WHERE id = ?", (p.id,))
    with pytest.raises(RuntimeError, match="cannot refund a cancelled prepayment"):
        commerce.prepayments.refund(p.id)
    back = commerce.prepayments.reverse_application(p.id, app.id)
    assert (back.remaining, back.status) == ("10", "cancelled")
