"""Depreciation posting from Python: the next scheduled periods that are due,
with no ledger entry while automatic posting is not configured."""
import pytest

from fixed_assets_support import entry_rows, new_id, stored


@pytest.fixture
def lathe(fa, make):
    """In service on 2024-01-31 with its three-month schedule: every period is due."""
    asset = make(in_service_date=None)
    fa.generate_schedule(asset.id)
    fa.place_in_service(asset.id, "2024-01-31")
    return asset


def test_periods_post_in_order_and_move_the_book_value(fa, lathe, raw):
    one = fa.post_depreciation(lathe.id, 1)
    assert (one.accumulated_depreciation, one.book_value, one.status) == ("300.00", "700.00", "in_service")
    assert [r[4] for r in entry_rows(raw, lathe.id)] == ["posted", "scheduled", "scheduled"]
    # Asking for more than is left posts what is left.
    rest = fa.post_depreciation(lathe.id, 12)
    assert (rest.accumulated_depreciation, rest.book_value) == ("900.00", "100.00")
    assert [r[4] for r in entry_rows(raw, lathe.id)] == ["posted"] * 3
    assert stored(raw, lathe.id, "status")[0] == rest.status
    assert fa.get_schedule(lathe.id).entries[2].status == "posted"
    # Nothing is booked in the ledger without an automatic-posting configuration.
    assert raw.execute("SELECT COUNT(*) FROM gl_journal_entries").fetchone()[0] == 0


def test_posting_refusals(fa, make, lathe):
    with pytest.raises(RuntimeError) as e:
        fa.post_depreciation(new_id(), 1)
    assert str(e.value).startswith("Failed to post depreciation: ")
    draft = make()
    with pytest.raises(RuntimeError) as e:
        fa.post_depreciation(draft.id, 1)
    assert str(e.value).startswith("Failed to post depreciation: ")
    assert fa.get(draft.id).accumulated_depreciation == make().accumulated_depreciation


@pytest.mark.parametrize("args, error, text", [
    (("x", 1), ValueError, "Invalid UUID"),
    ((None, 1), TypeError, None),
    (("LATHE", "1"), TypeError, None),
    (("LATHE", 2 ** 32), OverflowError, "out of range integral type conversion attempted"),
    (("LATHE", -1), OverflowError, "out of range integral type conversion attempted"),
])
def test_posting_argument_errors(fa, lathe, raw, args, error, text):
    args = tuple(lathe.id if a == "LATHE" else a for a in args)
    with pytest.raises(error) as e:
        fa.post_depreciation(*args)
    if text is not None:
        assert str(e.value) == text
    assert [r[4] for r in entry_rows(raw, lathe.id)] == ["scheduled"] * 3
