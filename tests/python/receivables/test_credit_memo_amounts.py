"""A credit memo credits its customer: an amount of zero or below (which would
raise what the customer owes) is refused and nothing is stored."""
import pytest

from receivables_support import seed_invoice


@pytest.mark.parametrize("amount", [-25.0, -0.01, 0.0, -0.0, 0])
def test_a_memo_of_zero_or_less_is_refused(ar, ann, raw, amount):
    seed_invoice(raw, ann.id, "100", balance="100")
    with pytest.raises(RuntimeError) as e:
        ar.create_credit_memo(ann.id, amount, "goodwill")
    assert str(e.value) == "Validation error: Credit memo amount must be greater than zero"
    assert raw.execute("SELECT COUNT(*) FROM ar_credit_memos").fetchone()[0] == 0


def test_a_positive_memo_is_stored(ar, ann, raw):
    memo = ar.create_credit_memo(ann.id, 0.01, "goodwill")
    assert raw.execute("SELECT amount, unapplied_amount FROM ar_credit_memos WHERE id = ?", (memo.id,)).fetchone() == (
        "0.01", "0.01")
