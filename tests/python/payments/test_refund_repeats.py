"""A refund request repeated with its idempotency key after the refund went
through answers with the stored refund, whatever the payment's state now; the
same key with another request is the key conflict; a new key is checked
against what is left to refund."""
import pytest

CONFLICT = "Failed to create refund: Conflict: idempotency key was already used for a different request"


def completed(commerce, amount):
    p = commerce.payments.create_exact(amount)
    return commerce.payments.complete(p.id)


def complete_refund(raw, refund, payment_id, refunded, status):
    """The refund completed as the processor reports it, with the payment's totals."""
    raw.execute("UPDATE refunds SET status = 'completed' WHERE id = ?", (refund.id,))
    raw.execute("UPDATE payments SET status = ?, amount_refunded = ? WHERE id = ?", (status, refunded, payment_id))


def refund(commerce, method, payment_id, amount, key):
    if method == "float":
        return commerce.payments.create_refund(payment_id, float(amount), idempotency_key=key)
    return commerce.payments.create_refund_exact(payment_id, amount, idempotency_key=key)


def rows(raw):
    return (raw.execute("SELECT COUNT(*) FROM refunds").fetchone()[0],
            raw.execute("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'payments.refund_created.v1'")
            .fetchone()[0])


# (case, refunded amount, payment status after it, the refusal a new key meets)
CASES = [
    ("whole", "100", "refunded",
     "Failed to create refund: Validation error: Cannot refund a payment in status 'refunded'; "
     "only completed or partially refunded payments are refundable"),
    ("part", "60", "partially_refunded", "exceeds the refundable balance"),
]


@pytest.mark.parametrize("method", ["float", "exact"])
@pytest.mark.parametrize("amount,status,refusal", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_repeat_after_completion_answers_with_the_stored_refund(commerce, raw, method, amount, status, refusal):
    p = completed(commerce, "100")
    first = refund(commerce, method, p.id, amount, "rk-1")
    complete_refund(raw, first, p.id, amount, status)

    again = refund(commerce, method, p.id, amount, "rk-1")
    assert (again.id, again.amount_exact, again.status) == (first.id, first.amount_exact, "completed")
    assert rows(raw) == (1, 1)
    # Another request under the same key is the key conflict, not a refusal
    # of its amount.
    with pytest.raises(RuntimeError) as e:
        refund(commerce, method, p.id, "30", "rk-1")
    assert str(e.value) == CONFLICT
    # A new key is a new refund, bounded by what is left.
    with pytest.raises(RuntimeError) as e:
        refund(commerce, method, p.id, "50", "rk-2")
    assert refusal in str(e.value)
    assert rows(raw) == (1, 1)
    assert raw.execute("SELECT status, amount_refunded FROM payments WHERE id = ?", (p.id,)).fetchone() == (
        status, amount)
