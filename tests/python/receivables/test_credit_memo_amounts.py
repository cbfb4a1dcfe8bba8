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


@pytest.mark.parametrize("amount", [0.004, 1e-9, 10.005, 1.001])
def test_a_memo_finer_than_a_cent_is_refused(ar, ann, raw, amount):
    with pytest.raises(RuntimeError) as e:
        ar.create_credit_memo(ann.id, amount, "goodwill")
    assert str(e.value) == "Validation error: Credit memo amount cannot have more than 2 decimal places"
    assert raw.execute("SELECT COUNT(*) FROM ar_credit_memos").fetchone()[0] == 0


@pytest.mark.parametrize("amount,text", [(1.25, "1.25"), (10, "10"), (10.5, "10.5"), (99999.99, "99999.99")])
def test_a_memo_in_whole_cents_is_stored_as_given(ar, ann, raw, amount, text):
    memo = ar.create_credit_memo(ann.id, amount, "goodwill")
    assert raw.execute("SELECT amount, unapplied_amount FROM ar_credit_memos WHERE id = ?", (memo.id,)).fetchone() == (
        text, text)
