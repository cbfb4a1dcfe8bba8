"""A shop on a database file with a plain sqlite3 connection beside it, and
helpers that put invoices into the exact state a case needs (amounts,
statuses, dates) which Python cannot set through the engine."""
import datetime
import decimal
import uuid

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


def rfc3339(moment):
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="seconds")


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def column(raw, table, row_id, *names):
    return raw.execute("SELECT %s FROM %s WHERE id = ?" % (", ".join(names), table), (row_id,)).fetchone()


@pytest.fixture
def invoice(commerce, raw):
    """A new invoice, then the given columns written straight into its row."""

    def make(customer_id=None, **columns):
        made = commerce.invoices.create(customer_id or new_id())
        if columns:
            names = ", ".join("%s = ?" % name for name in columns)
            raw.execute("UPDATE invoices SET %s WHERE id = ?" % names, (*columns.values(), made.id))
        return made.id

    return make


def plain(value):
    """A float in plain notation with the fewest digits that read back as it."""
    text = format(decimal.Decimal(repr(value)), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def due_in(**delta):
    return rfc3339(utc_now() + datetime.timedelta(**delta))


def some_customer():
    return str(uuid.uuid4())
