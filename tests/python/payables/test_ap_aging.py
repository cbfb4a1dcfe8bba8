"""AccountsPayableApi.get_aging_summary: the five buckets over open bills,
the statuses that count, stored forms of the due date, and bad rows."""
import datetime

import pytest

from payables_files_support import ap, commerce, db_path, midnight, raises, raw, seed_bill  # noqa: F401

FIELDS = ["current", "days_1_30", "days_31_60", "days_61_90", "days_over_90", "total"]


def summary(ap):
    s = ap.get_aging_summary()
    return [getattr(s, f) for f in FIELDS]


def test_no_open_bills(ap, raw):
    seed_bill(raw, status="paid", due=midnight(-5))
    seed_bill(raw, status="cancelled", due=midnight(-50))
    s = ap.get_aging_summary()
    assert summary(ap) == [0.0] * 6
    assert all(type(getattr(s, f)) is float for f in FIELDS)


def test_five_buckets(ap, raw):
    # Due dates are stored at midnight UTC: a bill due today is already past due,
    # and one due 30 days ago lies before the 30-day limit.
    for days, amount in [(1, "1"), (200, "2"), (0, "10"), (-29, "20"), (-30, "100"), (-59, "200"),
                         (-60, "1000"), (-89, "2000"), (-90, "10000"), (-400, "20000")]:
        seed_bill(raw, total=amount, due=midnight(days))
    assert summary(ap) == [3.0, 30.0, 300.0, 3000.0, 30000.0, 33333.0]


@pytest.mark.parametrize("status, counted", [
    ("draft", True), ("pending", True), ("approved", True), ("partially_paid", True), ("overdue", True),
    ("disputed", True), ("paid", False), ("cancelled", False), ("Paid", True),
])
def test_statuses_that_count(ap, raw, status, counted):
    seed_bill(raw, total="7.25", status=status, due=midnight(-3))
    assert summary(ap)[1] == (7.25 if counted else 0.0)


def test_seconds_around_now(ap, raw):
    now = datetime.datetime.now(datetime.timezone.utc)
    seed_bill(raw, total="1", due=(now + datetime.timedelta(seconds=30)).isoformat())
    seed_bill(raw, total="2", due=(now - datetime.timedelta(seconds=1)).isoformat())
    assert summary(ap) == [1.0, 2.0, 0.0, 0.0, 0.0, 3.0]


def test_sqlite_form_of_the_due_date_is_utc(ap, raw):
    soon = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=2)).strftime("%Y-%m-%d %H:%M:%S")
    seed_bill(raw, total="4", due=soon)
    seed_bill(raw, total="8", due=midnight(-45).replace("T00:00:00+00:00", " 00:00:00"))
    assert summary(ap) == [4.0, 0.0, 8.0, 0.0, 0.0, 12.0]


def test_negative_amount_due_lowers_its_bucket(ap, raw):
    seed_bill(raw, total="10", due=midnight(-3))
    seed_bill(raw, total="15", paid="18", due=midnight(-3))
    assert summary(ap) == [0.0, 7.0, 0.0, 0.0, 0.0, 7.0]


def test_float_of_the_exact_sum(ap, raw):
    seed_bill(raw, total="0.1", due=midnight(7))
    seed_bill(raw, total="0.2", due=midnight(7))
    s = ap.get_aging_summary()
    assert (s.current, s.total) == (0.3, 0.3)


@pytest.mark.parametrize("column, value, text", [
    ("amount_due", "abc", "Database error: Invalid decimal for ap_bills.amount_due: 'abc' - "),
    ("due_date", "yesterday", "Database error: Invalid datetime for ap_bill.due_date: 'yesterday' - expected "
                              "RFC3339 or SQLite datetime"),
])
def test_unreadable_open_bill_fails_the_whole_summary(ap, raw, column, value, text):
    seed_bill(raw, total="5", due=midnight(3))
    bid = seed_bill(raw, total="5", due=midnight(3))
    raw.execute("UPDATE ap_bills SET %s = ? WHERE id = ?" % column, (value, bid))
    with pytest.raises(RuntimeError) as info:
        ap.get_aging_summary()
    assert str(info.value).startswith(text)


def test_unreadable_closed_bill_is_not_read(ap, raw):
    bid = seed_bill(raw, total="5", status="paid")
    raw.execute("UPDATE ap_bills SET amount_due = 'abc', due_date = 'x' WHERE id = ?", (bid,))
    assert summary(ap) == [0.0] * 6


def test_summary_record(ap):
    import kestrune_embedded as k
    s = ap.get_aging_summary()
    with pytest.raises(AttributeError):
        s.total = 1.0
    with pytest.raises(TypeError):
        k.ApAgingSummary()
    with pytest.raises(TypeError):
        ap.get_aging_summary(1)
    assert [n for n in dir(s) if not n.startswith("_")] == sorted(FIELDS)
