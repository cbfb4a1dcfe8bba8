"""Schedules and recognition through RevenueRecognition: the monthly shares
over a table of amounts and dates, recognition up to a date, completion,
and the journal lines booked under the auto-posting switch."""
import pytest
from revenue_support import entry_rows, new_id, point, ratable

CUSTOMER = "7d6f3c1e-2b4a-4c5d-8e9f-0a1b2c3d4e5f"


def one_obligation(rr, obligation, price, currency=None, effective="2025-01-20"):
    contract = rr.create_contract(CUSTOMER, price, effective, [obligation], currency=currency)
    return contract, contract.obligations[0]


@pytest.mark.parametrize("amount, start, end, currency, amounts, starts", [
    ("100.00", "2025-01-15", "2025-03-10", None, ["33.33", "33.33", "33.34"],
     ["2025-01-01", "2025-02-01", "2025-03-01"]),
    ("1000", "2025-01-01", "2025-12-31", None, ["83.33"] * 11 + ["83.37"], None),
    ("0.25", "2025-01-01", "2025-02-28", None, ["0.12", "0.13"], None),
    ("0.35", "2025-01-01", "2025-02-28", None, ["0.18", "0.17"], None),
    ("0.10", "2025-01-01", "2025-06-30", None, ["0.02"] * 5 + ["0.00"], None),
    ("400.00", "2024-11-30", "2025-02-01", None, ["100.00"] * 4,
     ["2024-11-01", "2024-12-01", "2025-01-01", "2025-02-01"]),
    # Shares take the currency's places, not two for every currency.
    ("1000", "2025-01-01", "2025-03-31", "JPY", ["333", "333", "334"], None),
    ("1", "2025-01-01", "2025-03-31", "btc", ["0.33333333", "0.33333333", "0.33333334"], None),
])
def test_ratable_schedules(rr, raw, amount, start, end, currency, amounts, starts):
    _, obligation = one_obligation(rr, ratable(amount, start, end), amount, currency)
    schedule = rr.generate_schedule(obligation.id)
    assert [e.amount for e in schedule.entries] == amounts
    assert [e.period for e in schedule.entries] == list(range(1, len(amounts) + 1))
    if starts:
        assert [e.period_start for e in schedule.entries] == starts
    assert {e.status for e in schedule.entries} == {"deferred"}
    assert (schedule.method, schedule.recognition_start, schedule.recognition_end) == ("ratable_over_time", start, end)
    assert (schedule.total_amount, schedule.recognized_total) == (amount, "0")
    assert [r[2] for r in entry_rows(raw, obligation.id)] == amounts


def test_point_in_time_and_milestone(rr):
    _, obligation = one_obligation(rr, point("50.00"), "50.00", effective="2025-06-15")
    schedule = rr.generate_schedule(obligation.id)
    assert [(e.period, e.period_start, e.amount) for e in schedule.entries] == [(1, "2025-06-15", "50.00")]
    assert (schedule.recognition_start, schedule.recognition_end) == (None, None)
    import kestrune_embedded as ke
    _, milestone = one_obligation(rr, ke.PerformanceObligationInput("M", "5", "milestone"), "5")
    with pytest.raises(RuntimeError, match="^Failed to generate schedule: Validation error: cannot generate a "
                                           "time-based revenue schedule for this obligation$"):
        rr.generate_schedule(milestone.id)
    assert rr.get_schedule(milestone.id) is None
    assert rr.get_schedule(new_id()) is None


def test_recognition_up_to_a_date_and_completion(rr, raw):
    contract, obligation = one_obligation(rr, ratable("100.00", "2025-01-15", "2025-03-10"), "100.00")
    rr.update_contract(contract.id, status="active")
    rr.generate_schedule(obligation.id)
    nothing = rr.recognize(obligation.id, "2024-12-31")
    assert nothing.recognized_total == "0"
    first = rr.recognize(obligation.id, "2025-01-10")
    assert ([e.status for e in first.entries], first.recognized_total, first.deferred_total) == (
        ["recognized", "deferred", "deferred"], "33.33", "66.67")
    with pytest.raises(RuntimeError, match="^Failed to generate schedule: Conflict: cannot regenerate a schedule "
                                           "with recognized revenue entries$"):
        rr.generate_schedule(obligation.id)
    rr.recognize(obligation.id, "2025-03-01")
    contract = rr.get_contract(contract.id)
    assert (contract.status, contract.total_recognized, contract.deferred_balance) == ("completed", "100.00", "0.00")
    with pytest.raises(RuntimeError, match="^Failed to recognize revenue: Conflict: no revenue schedule has been "
                                           "generated for this obligation$"):
        other = rr.create_contract(CUSTOMER, "1", "2025-01-01", [point("1")])
        rr.recognize(other.obligations[0].id, "2025-01-01")
    with pytest.raises(ValueError, match=r"^Invalid through date \(expected YYYY-MM-DD\)$"):
        rr.recognize(obligation.id, "2025/01/01")


def test_cancelled_contract_recognises_nothing(rr, raw, books):
    unearned = books.account("2400", "Deferred", "liability", "unearned_revenue")
    books.auto_posting(unearned)
    contract, obligation = one_obligation(rr, point("80.00"), "80.00")
    rr.generate_schedule(obligation.id)
    rr.update_contract(contract.id, status="cancelled")
    with pytest.raises(RuntimeError, match="^Failed to recognize revenue: Conflict: cannot recognize revenue for a "
                                           "cancelled contract$"):
        rr.recognize(obligation.id, "2025-12-31")
    assert [r[3] for r in entry_rows(raw, obligation.id)] == ["deferred"]
    assert rr.list_obligations(contract.id)[0].recognized_amount == "0"
    assert books.recognition_lines() == []


def test_journal_lines_of_a_recognition(rr, books):
    unearned = books.account("2400", "Deferred", "liability", "unearned_revenue")
    books.auto_posting()
    contract, obligation = one_obligation(rr, ratable("90.00", "2025-01-01", "2025-03-31"), "90.00")
    rr.generate_schedule(obligation.id)
    rr.recognize(obligation.id, "2025-02-15")
    description = "Revenue recognition for obligation " + obligation.id
    assert books.recognition_lines() == [
        ("2025-02-15", "posted", description, 1, unearned, "Deferred Revenue", "60.00", "0"),
        ("2025-02-15", "posted", description, 2, books.sales, "Sales Revenue", "0", "60.00"),
    ]


def test_refused_posting_recognises_nothing(rr, raw, books):
    books.auto_posting()  # switch on, but no unearned_revenue account anywhere
    contract, obligation = one_obligation(rr, point("80.00"), "80.00")
    rr.generate_schedule(obligation.id)
    with pytest.raises(RuntimeError, match="^Failed to recognize revenue: Validation error: auto-post revenue "
                                           "recognition requires an unearned_revenue account in the auto-posting "
                                           "config or chart of accounts$"):
        rr.recognize(obligation.id, "2025-12-31")
    assert [r[3] for r in entry_rows(raw, obligation.id)] == ["deferred"]
    assert rr.list_obligations(contract.id)[0].recognized_amount == "0"
    # Outside an open period the ledger refuses too, and nothing is kept.
    books.account("2400", "Deferred", "liability", "unearned_revenue")
    with pytest.raises(RuntimeError, match="^Failed to recognize revenue: "):
        rr.recognize(obligation.id, "2026-02-01")
    assert [r[3] for r in entry_rows(raw, obligation.id)] == ["deferred"]
    assert rr.recognize(obligation.id, "2025-12-31").recognized_total == "80.00"
