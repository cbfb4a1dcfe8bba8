"""GeneralLedgerApi periods from Python: creating a period (its date and
integer arguments, the prefixed failures) and opening it (the one move
Python makes; any other status is left as it is, without an error)."""
import uuid

import pytest

from ledger_support import public_attributes, seed_period

I32_MAX = 2**31 - 1


def count_periods(raw):
    return raw.execute("SELECT COUNT(*) FROM gl_periods").fetchone()[0]


def test_a_new_period_is_future(gl, raw):
    period = gl.create_period("January 2026", 2026, 1, "2026-01-01", "2026-01-31")
    assert type(period).__name__ == "GlPeriod"
    assert (period.period_name, period.fiscal_year, period.period_number) == ("January 2026", 2026, 1)
    assert (period.start_date, period.end_date, period.status, period.closed_by) == (
        "2026-01-01", "2026-01-31", "future", None)
    assert str(uuid.UUID(period.id)) == period.id
    assert public_attributes(period) == {
        "id", "period_name", "fiscal_year", "period_number", "start_date", "end_date", "status", "closed_by"}
    row = raw.execute(
        "SELECT status, closed_at, closed_by, locked_at, locked_by FROM gl_periods WHERE id = ?", (period.id,)
    ).fetchone()
    assert row == ("future", None, None, None, None)
    with pytest.raises(AttributeError):
        period.status = "open"


def test_keywords_and_an_end_before_the_start(gl):
    period = gl.create_period(end_date="2026-01-01", start_date="2026-02-01", period_number=-3, fiscal_year=-1,
                              period_name="")
    assert (period.start_date, period.end_date, period.fiscal_year, period.period_number, period.period_name) == (
        "2026-02-01", "2026-01-01", -1, -3, "")


@pytest.mark.parametrize("year", [I32_MAX, -(2**31)])
def test_the_int32_extremes_reach_storage(gl, raw, year):
    period = gl.create_period("Edge", year, I32_MAX, "2026-01-01", "2026-01-31")
    assert (period.fiscal_year, period.period_number) == (year, I32_MAX)
    assert raw.execute("SELECT fiscal_year FROM gl_periods").fetchone()[0] == year


@pytest.mark.parametrize(
    "args, error",
    [
        (("P", I32_MAX + 1, 1, "2026-01-01", "2026-01-31"), OverflowError),
        (("P", 2026, -(2**31) - 1, "2026-01-01", "2026-01-31"), OverflowError),
        (("P", 2026.0, 1, "2026-01-01", "2026-01-31"), TypeError),
        (("P", "2026", 1, "2026-01-01", "2026-01-31"), TypeError),
        ((None, 2026, 1, "2026-01-01", "2026-01-31"), TypeError),
        (("P", 2026, 1, None, "2026-01-31"), TypeError),
        (("P", 2026, 1, "2026-01-01"), TypeError),
    ],
)
def test_argument_errors_write_nothing(gl, raw, args, error):
    with pytest.raises(error):
        gl.create_period(*args)
    assert count_periods(raw) == 0


def test_overflow_text(gl):
    with pytest.raises(OverflowError) as e:
        gl.create_period("P", I32_MAX + 1, 1, "2026-01-01", "2026-01-31")
    assert "out of range integral type conversion attempted" in str(e.value)


@pytest.mark.parametrize(
    "start, end, message",
    [
        ("2026-01-01", "2026/01/31", "Invalid end_date date (expected YYYY-MM-DD)"),
        ("2026/01/01", "2026/01/31", "Invalid start_date date (expected YYYY-MM-DD)"),
        ("2026/01/01", "2026-01-31", "Invalid start_date date (expected YYYY-MM-DD)"),
        ("2026-02-30", "2026-03-01", "Invalid start_date date (expected YYYY-MM-DD)"),
        ("2026-01-01", "2026-01-31T00:00", "Invalid end_date date (expected YYYY-MM-DD)"),
        ("2026-01-01", "", "Invalid end_date date (expected YYYY-MM-DD)"),
    ],
)
def test_bad_dates_are_value_errors(gl, raw, start, end, message):
    with pytest.raises(ValueError) as e:
        gl.create_period("P", 2026, 1, start, end)
    assert e.value.args == (message,)
    assert count_periods(raw) == 0


def test_a_duplicate_period_carries_the_prefix(gl, raw):
    gl.create_period("P1", 2026, 1, "2026-01-01", "2026-01-31")
    with pytest.raises(RuntimeError) as e:
        gl.create_period("P1 again", 2026, 1, "2026-02-01", "2026-02-28")
    assert e.value.args == (
        "Failed to create period: Conflict: UNIQUE constraint failed: gl_periods.fiscal_year, gl_periods.period_number",)
    assert count_periods(raw) == 1


def test_open_moves_future_to_open_once(gl, raw):
    period = gl.create_period("P1", 2026, 1, "2026-01-01", "2026-01-31")
    opened = gl.open_period(period.id)
    assert (opened.id, opened.status, opened.closed_by) == (period.id, "open", None)
    stamp = raw.execute("SELECT updated_at FROM gl_periods WHERE id = ?", (period.id,)).fetchone()[0]
    assert stamp.endswith("Z")
    again = gl.open_period(id=uuid.UUID(period.id).hex)
    assert again.status == "open"
    assert raw.execute("SELECT updated_at FROM gl_periods WHERE id = ?", (period.id,)).fetchone()[0] == stamp


@pytest.mark.parametrize("status", ["closed", "locked"])
def test_open_leaves_other_statuses_alone(gl, raw, status):
    period_id = seed_period(raw, status=status, closed_by="ann")
    period = gl.open_period(period_id)
    assert (period.status, period.closed_by) == (status, "ann")
    assert raw.execute("SELECT status FROM gl_periods WHERE id = ?", (period_id,)).fetchone()[0] == status


def test_open_of_an_unknown_period_carries_the_prefix(gl):
    with pytest.raises(RuntimeError) as e:
        gl.open_period(str(uuid.uuid4()))
    assert e.value.args == ("Failed to open period: Record not found",)


def test_a_stored_status_in_capitals_reads_in_its_stored_form(gl, raw):
    period_id = seed_period(raw, status="CLOSED")
    assert gl.open_period(period_id).status == "closed"


def test_a_period_row_that_does_not_read_carries_the_prefix(gl, raw):
    period_id = seed_period(raw, status="ajar")
    with pytest.raises(RuntimeError) as e:
        gl.open_period(period_id)
    assert e.value.args == (
        "Failed to open period: Database error: Conversion error from type Text at index: 6, "
        "Unknown period status: ajar",)
