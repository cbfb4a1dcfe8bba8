"""Black-box checks of what payment calls leave in the database: outbox rows, stored texts, busy writers."""
import json
import threading
import time
import uuid

import pytest

import kestrune_embedded as ke
from payment_checks_support import open_commerce, raw


def test_outbox_rows_of_payment_and_refund(tmp_path):
    com, path = open_commerce(tmp_path)
    oid = str(uuid.uuid4())
    p = com.payments.create_exact("25.50", currency="eur", order_id=oid, idempotency_key="k1")
    com.payments.complete(p.id)
    r = com.payments.create_refund_exact(p.id, "10.50", idempotency_key="rk")
    conn = raw(path)
    rows = conn.execute("SELECT event_type, aggregate_type, aggregate_id, payload, idempotency_key, attempts, published_at "
                        "FROM kernel_outbox ORDER BY created_at").fetchall()
    stored = conn.execute("SELECT amount, amount_refunded, currency, status, version, paid_at IS NOT NULL FROM payments").fetchone()
    refund_number = conn.execute("SELECT refund_number FROM refunds").fetchone()[0]
    conn.close()
    assert stored == ("25.50", "0", "EUR", "completed", 1, 1)
    assert [row[:3] + row[4:] for row in rows] == [
        ("payments.created.v1", "payment", p.id, "k1", 0, None),
        ("payments.refund_created.v1", "refund", r.id, "rk", 0, None),
    ]
    assert rows[0][3] == json.dumps({"amount": "25.50", "currency": "EUR", "order_id": oid, "payment_id": p.id,
                                     "payment_number": p.payment_number, "status": "pending"}, separators=(",", ":"))
    assert rows[1][3] == json.dumps({"amount": "10.50", "currency": "EUR", "payment_id": p.id, "refund_id": r.id,
                                     "refund_number": refund_number, "status": "pending"}, separators=(",", ":"))
    assert refund_number.startswith("REF-")
    # a repeated key writes no second row anywhere
    com.payments.create_exact("25.50", currency="EUR", order_id=oid, idempotency_key="k1")
    conn = raw(path)
    assert conn.execute("SELECT count(*) FROM kernel_outbox").fetchone()[0] == 2
    conn.close()


def test_failed_create_leaves_nothing(tmp_path):
    com, path = open_commerce(tmp_path)
    conn = raw(path)
    conn.execute("INSERT INTO orders (id, order_number, customer_id, total_amount) VALUES (?, 'O-1', ?, '5')",
                 (oid := str(uuid.uuid4()), str(uuid.uuid4())))
    with pytest.raises(RuntimeError):
        com.payments.create(6.0, order_id=oid, idempotency_key="x")
    assert conn.execute("SELECT (SELECT count(*) FROM payments), (SELECT count(*) FROM kernel_outbox)").fetchone() == (0, 0)
    conn.close()
    assert com.payments.create(5.0, order_id=oid, idempotency_key="x").amount_exact == "5"


def test_payment_lands_once_behind_a_busy_writer(tmp_path):
    com, path = open_commerce(tmp_path)
    holding = threading.Event()
    released = threading.Event()

    def hold():
        blocker = raw(path)
        blocker.execute("BEGIN IMMEDIATE")
        holding.set()
        time.sleep(0.2)
        blocker.execute("COMMIT")
        blocker.close()
        released.set()

    t = threading.Thread(target=hold)
    t.start()
    assert holding.wait(5)
    p = com.payments.create(7.0, idempotency_key="busy")
    t.join()
    assert released.is_set()
    assert com.payments.count() == 1 and com.payments.get(p.id).amount_exact == "7"


@pytest.mark.parametrize("form", [
    lambda u: u.replace("-", ""), lambda u: "{" + u + "}", lambda u: "urn:uuid:" + u, lambda u: u.upper(),
])
def test_uuid_forms_accepted(tmp_path, form):
    com, _ = open_commerce(tmp_path)
    p = com.payments.create(1.0)
    assert com.payments.get(form(p.id)).id == p.id
    with pytest.raises(ValueError):
        com.payments.get(" " + p.id)


def test_record_classes_have_only_their_repr():
    for name in ("Payment", "Refund"):
        assert sorted(k for k in vars(getattr(ke, name)) if k.startswith("__")) == ["__doc__", "__module__", "__repr__"]
    for name in ("GiftCard", "GiftCardTransaction", "StoreCredit", "StoreCreditTransaction", "Prepayment", "PrepaymentApplication"):
        assert "__repr__" not in vars(getattr(ke, name))
