"""Credit and loyalty on a database file, with a plain sqlite3 connection
beside it for seeding what Python cannot write (balances, odd stored texts,
refusing triggers) and for reading what the engine stored."""
import threading

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def credit(commerce):
    return commerce.credit


@pytest.fixture
def loyalty(commerce):
    return commerce.loyalty


def account_row(raw, customer_id, *columns):
    return raw.execute("SELECT %s FROM credit_accounts WHERE customer_id = ?" % ", ".join(columns),
                       (customer_id,)).fetchone()


def set_account(raw, customer_id, **columns):
    for column, value in columns.items():
        raw.execute("UPDATE credit_accounts SET %s = ? WHERE customer_id = ?" % column, (value, customer_id))


def refuse(raw, event, table):
    """A trigger that refuses every row of `event` on `table`: the way a later
    step of a write is made to fail."""
    raw.execute("CREATE TRIGGER refuse_step BEFORE %s ON %s BEGIN SELECT RAISE(ABORT, 'step refused'); END"
                % (event, table))


def dump(raw, *tables):
    """Every row of the tables, to show that a refused call wrote nothing."""
    return {t: sorted(raw.execute("SELECT * FROM %s" % t).fetchall(), key=repr) for t in tables}


class WriterHoldingTheLock:
    """Another connection that holds BEGIN IMMEDIATE for `seconds` once started."""

    def __init__(self, db_path, seconds=0.2):
        import sqlite3

        self._conn = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
        self._seconds = seconds
        self._locked = threading.Event()
        self._thread = threading.Thread(target=self._hold)

    def _hold(self):
        self._conn.execute("BEGIN IMMEDIATE")
        self._locked.set()
        threading.Event().wait(self._seconds)
        self._conn.execute("COMMIT")

    def __enter__(self):
        self._thread.start()
        self._locked.wait()
        return self

    def __exit__(self, *exc):
        self._thread.join()
        self._conn.close()
