"""A shop on a database file with a plain sqlite3 connection beside it, and
helpers that write ledger rows Python cannot make itself (journal entries
and their lines, exchange rates, the auto-posting configuration)."""
import datetime
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


def today():
    return utc_now().date().isoformat()


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


@pytest.fixture
def gl(commerce):
    return commerce.general_ledger


@pytest.fixture
def fa(commerce):
    return commerce.fixed_assets


def open_period(gl, start="2024-01-01", end="2024-12-31", year=2024, number=1, name="P"):
    period = gl.create_period(name, year, number, start, end)
    return gl.open_period(period.id)


def stamp():
    return utc_now().isoformat(timespec="milliseconds")


def seed_entry(raw, period_id, lines, status="draft", entry_date="2024-05-10",
               description="seeded", totals=None, entry_type="standard"):
    """A journal entry written straight into the tables: lines are
    (account_id, debit, credit[, reference_type]) tuples."""
    entry_id = new_id()
    debits = totals[0] if totals else str(sum(float(l[1]) for l in lines))
    credits = totals[1] if totals else str(sum(float(l[2]) for l in lines))
    raw.execute(
        "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type,"
        " source, description, total_debits, total_credits, is_balanced, status, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, 'manual', ?, ?, ?, 1, ?, ?, ?)",
        (entry_id, "JE-" + entry_id[:20], entry_date, period_id, entry_type, description,
         debits, credits, status, stamp(), stamp()),
    )
    for number, line in enumerate(lines, 1):
        account_id, debit, credit = line[:3]
        reference = line[3] if len(line) > 3 else None
        currency = raw.execute("SELECT currency FROM gl_accounts WHERE id = ?", (account_id,)).fetchone()[0]
        raw.execute(
            "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id,"
            " description, debit_amount, credit_amount, currency, reference_type, created_at)"
            " VALUES (?, ?, ?, ?, 'l', ?, ?, ?, ?, ?)",
            (new_id(), entry_id, number, account_id, debit, credit, currency, reference, stamp()),
        )
    return entry_id


def set_columns(raw, table, row_id, **columns):
    names = ", ".join("%s = ?" % name for name in columns)
    raw.execute("UPDATE %s SET %s WHERE id = ?" % (table, names), (*columns.values(), row_id))


def seed_rates(raw, *rates):
    """Replaces the stored exchange rates (the migrations ship a few) with
    the given (base, quote, rate) triples."""
    raw.execute("DELETE FROM exchange_rates")
    for base, quote, rate in rates:
        raw.execute(
            "INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, rate_at) VALUES (?, ?, ?, ?, ?)",
            (new_id(), base, quote, rate, stamp()),
        )


def seed_auto_posting(raw, gl, fx_account_id=None, depreciation=False):
    """An active auto-posting configuration on fresh accounts."""
    ids = {}
    for key, kind in [("cash", "asset"), ("ar", "asset"), ("inv", "asset"), ("ap", "liability"),
                      ("sales", "revenue"), ("cogs", "expense")]:
        ids[key] = gl.create_account("9" + str(len(ids)) + "00", key, kind).id
    raw.execute(
        "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id,"
        " inventory_account_id, accounts_payable_account_id, sales_revenue_account_id, cogs_account_id,"
        " is_active, created_at, updated_at, auto_post_depreciation, fx_gain_loss_account_id)"
        " VALUES (?, 'c', ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
        (new_id(), ids["cash"], ids["ar"], ids["inv"], ids["ap"], ids["sales"], ids["cogs"],
         stamp(), stamp(), 1 if depreciation else 0, fx_account_id),
    )
    return ids
