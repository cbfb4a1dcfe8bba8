"""GeneralLedgerApi.get_trial_balance from Python: totals as floats over
the active posting accounts, the report's own balance flag, and the date
argument, which never fails."""
import pytest

from ledger_support import public_attributes, seed_entry, seed_period


def test_empty_ledger(gl):
    report = gl.get_trial_balance()
    assert type(report).__name__ == "TrialBalance"
    assert (report.total_debits, report.total_credits, report.is_balanced) == (0.0, 0.0, True)
    assert public_attributes(report) == {"total_debits", "total_credits", "is_balanced"}


def test_totals_after_posting(gl, raw):
    gl.initialize_chart_of_accounts()
    cash, sales, cogs, payables = (gl.get_account_by_number(n).id for n in ("1010", "4010", "5010", "2010"))
    period = seed_period(raw)
    gl.post_journal_entry(seed_entry(raw, period, [(cash, "100.10", "0"), (sales, "0", "100.10")]), "ann")
    gl.post_journal_entry(seed_entry(raw, period, [(cogs, "40", "0"), (payables, "0", "40")]), "ann")
    report = gl.get_trial_balance()
    assert (report.total_debits, report.total_credits, report.is_balanced) == (140.1, 140.1, True)


def test_the_flag_is_the_reports_own(gl, raw):
    cash = gl.create_account("1010", "Cash", "asset").id
    gl.create_account("4010", "Sales", "revenue")
    raw.execute("UPDATE gl_accounts SET current_balance = '0.30' WHERE id = ?", (cash,))
    raw.execute("UPDATE gl_accounts SET current_balance = '0.3' WHERE account_number = '4010'")
    report = gl.get_trial_balance()
    assert (report.total_debits, report.total_credits, report.is_balanced) == (0.3, 0.3, True)
    raw.execute("UPDATE gl_accounts SET current_balance = '0.31' WHERE id = ?", (cash,))
    report = gl.get_trial_balance()
    assert (report.total_debits, report.total_credits, report.is_balanced) == (0.31, 0.3, False)


def test_only_active_posting_accounts_count(gl, raw):
    for number, kind, balance, status, posting in [
        ("1010", "asset", "5", "active", 1),
        ("1020", "asset", "7", "inactive", 1),
        ("1030", "asset", "11", "active", 0),
        ("2010", "liability", "-2", "active", 1),
        ("2020", "liability", "13", "archived", 1),
    ]:
        account = gl.create_account(number, number, kind).id
        raw.execute("UPDATE gl_accounts SET current_balance = ?, status = ?, is_posting = ? WHERE id = ?",
                    (balance, status, posting, account))
    report = gl.get_trial_balance()
    assert (report.total_debits, report.total_credits, report.is_balanced) == (5.0, -2.0, False)


@pytest.mark.parametrize("kwargs", [{}, {"as_of_date": None}, {"as_of_date": "2020-01-31"},
                                    {"as_of_date": "31/01/2020"}, {"as_of_date": ""}, {"as_of_date": "2020-02-30"}])
def test_any_date_text_reports_the_balances_of_now(gl, raw, kwargs):
    cash = gl.create_account("1010", "Cash", "asset").id
    raw.execute("UPDATE gl_accounts SET current_balance = '2.5' WHERE id = ?", (cash,))
    assert gl.get_trial_balance(**kwargs).total_debits == 2.5


@pytest.mark.parametrize("value", [20200131, b"2020-01-31"])
def test_a_date_that_is_not_text_is_a_type_error(gl, value):
    with pytest.raises(TypeError) as e:
        gl.get_trial_balance(value)
    assert e.value.__notes__ == ["while processing 'as_of_date'"]
