"""Revenue recognition on a database file, with the ledger it posts to: a
small chart of accounts, an open 2025 period and, where a test asks, the
auto-posting configuration (seeded with plain SQL)."""
import datetime

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

import kestrune_embedded as ke


def now_text():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")


@pytest.fixture
def rr(commerce):
    return commerce.revenue_recognition


def ratable(amount, start, end, description="Support"):
    return ke.PerformanceObligationInput(description, amount, "ratable_over_time", recognition_start=start,
                                         recognition_end=end)


def point(amount, description="Setup"):
    return ke.PerformanceObligationInput(description, amount, "point_in_time")


class Books:
    """Cash, sales and deferred revenue accounts and an open 2025 period."""

    def __init__(self, commerce, raw):
        self.gl, self.raw = commerce.general_ledger, raw
        self.cash = self.account("1010", "Cash", "asset")
        self.sales = self.account("4010", "Sales", "revenue")
        period = self.gl.create_period("2025", 2025, 1, "2025-01-01", "2025-12-31")
        self.gl.open_period(period.id)

    def account(self, number, name, kind, sub_type=None):
        account_id = self.gl.create_account(number, name, kind).id
        if sub_type:
            self.raw.execute("UPDATE gl_accounts SET account_sub_type = ? WHERE id = ?", (sub_type, account_id))
        return account_id

    def auto_posting(self, unearned_id=None, revenue=True):
        stamp = now_text()
        self.raw.execute(
            "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id,"
            " inventory_account_id, accounts_payable_account_id, unearned_revenue_account_id,"
            " sales_revenue_account_id, cogs_account_id, is_active, created_at, updated_at, auto_post_depreciation,"
            " auto_post_revenue_recognition) VALUES (?, 'default', ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, 0, ?)",
            (new_id(), self.cash, self.cash, self.cash, self.cash, unearned_id, self.sales, self.cash, stamp, stamp,
             int(revenue)))

    def recognition_lines(self):
        return self.raw.execute(
            "SELECT e.entry_date, e.status, e.description, l.line_number, l.account_id, l.description,"
            " l.debit_amount, l.credit_amount FROM gl_journal_entries e JOIN gl_journal_entry_lines l"
            " ON l.journal_entry_id = e.id WHERE e.source_document_type = 'revenue_recognition'"
            " ORDER BY e.created_at, l.line_number").fetchall()


@pytest.fixture
def books(commerce, raw):
    return Books(commerce, raw)


def entry_rows(raw, obligation_id):
    return raw.execute("SELECT period, period_start, amount, status FROM revenue_schedule_entries"
                       " WHERE obligation_id = ? ORDER BY period", (obligation_id,)).fetchall()
