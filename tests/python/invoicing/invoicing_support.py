"""Invoices on a database file, with a plain sqlite3 connection beside it for
seeding amounts, dates and statuses that Python cannot set."""
import uuid

import pytest
from file_shop import commerce, db_path, raw  # noqa: F401


@pytest.fixture
def invoice_with_total(commerce, raw):
    """A new invoice whose stored total and balance due are `total`."""

    def make(total):
        invoice = commerce.invoices.create(str(uuid.uuid4()))
        raw.execute("UPDATE invoices SET total = ?, balance_due = ? WHERE id = ?", (total, total, invoice.id))
        return invoice

    return make


def stored(raw, invoice_id, *columns):
    return raw.execute("SELECT %s FROM invoices WHERE id = ?" % ", ".join(columns), (invoice_id,)).fetchone()
