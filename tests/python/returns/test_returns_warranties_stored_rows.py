"""Rows that do not read back: the error each read reports, and the reads
that other statements of the same table still answer; also a request made
while another connection holds the write lock."""
import threading
import time
import uuid

import pytest
from return_requests_support import count_rows, item, raises
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)

CONVERSION = "Database error: Conversion error from type Text at index: 0, "


@pytest.fixture
def stored(commerce, order_of):
    o = order_of([("A", 3, 2.0)])
    return commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)])


@pytest.mark.parametrize("table, column, value, text", [
    ("returns", "created_at", "yesterday",
     "Invalid datetime for return.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"),
    ("returns", "updated_at", "2026-13-01",
     "Invalid datetime for return.updated_at: '2026-13-01' - expected RFC3339 or SQLite datetime"),
    ("returns", "order_id", "zzz", "Invalid UUID for return.order_id: 'zzz' - "),
    ("returns", "customer_id", "zzz", "Invalid UUID for return.customer_id: 'zzz' - "),
    ("returns", "refund_amount", "1.2.3", "Invalid decimal for return.refund_amount: '1.2.3' - "),
    ("return_items", "refund_amount", "x", "Invalid decimal for return_item.refund_amount: 'x' - "),
    ("return_items", "order_item_id", "nope", "Invalid UUID for return_item.order_item_id: 'nope' - "),
    ("return_items", "disposition", "junk",
     "Invalid kestrune_core::models::returns::ReturnDisposition for return_item.disposition: 'junk' - "
     "Matching variant not found"),
    ("return_items", "disposition_at", "later",
     "Invalid datetime for return_item.disposition_at: 'later' - expected RFC3339 or SQLite datetime"),
])
def test_unreadable_return_columns(commerce, raw, stored, table, column, value, text):
    key = "id" if table == "returns" else "return_id"
    raw.execute("PRAGMA foreign_keys = OFF")
    raw.execute("UPDATE %s SET %s = ? WHERE %s = ?" % (table, column, key), (value, stored.id))
    for call, prefix in [(lambda: commerce.returns.get(stored.id), "Failed to get return: "),
                         (commerce.returns.list, "Failed to list returns: ")]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith(prefix + CONVERSION + text)
    assert commerce.returns.count() == 1


@pytest.mark.parametrize("value", ["", None, "RETURNTOVENDOR", "ReStOcK", "quarantine"])
def test_readable_disposition_forms(commerce, raw, stored, value):
    raw.execute("UPDATE return_items SET disposition = ? WHERE return_id = ?", (value, stored.id))
    assert commerce.returns.get(stored.id).id == stored.id


def test_item_quantity_beyond_32_bits_fails_the_read(commerce, raw, stored):
    raw.execute("UPDATE return_items SET quantity = ? WHERE return_id = ?", (2 ** 31, stored.id))
    with pytest.raises(RuntimeError) as info:
        commerce.returns.get(stored.id)
    assert str(info.value).startswith("Failed to get return: ")


def test_returned_beyond_shipped_shows_a_negative_remainder(commerce, raw, order_of):
    o = order_of([("A", 3, 2.0)])
    line = o.items[0].id
    first = commerce.returns.create(o.id, "defective", [item(line, 1)])
    raw.execute("UPDATE return_items SET quantity = ? WHERE return_id = ?", (2 ** 31 - 1, first.id))
    raises(RuntimeError, "Failed to create return: Cannot return 2147483647 of order item %s: only -2147483644 "
           "remain returnable (3 shipped, 2147483647 already returned)" % line,
           commerce.returns.create, o.id, "defective", [item(line, 2 ** 31 - 1)])


@pytest.mark.parametrize("table, column, value, fragment", [
    ("warranties", "status", "bogus", "warranty.status: 'bogus'"),
    ("warranties", "warranty_type", "gold", "warranty.warranty_type: 'gold'"),
    ("warranties", "customer_id", "zzz", "Invalid UUID for warranty.customer_id: 'zzz'"),
    ("warranties", "start_date", "soon",
     "Invalid datetime for warranty.start_date: 'soon' - expected RFC3339 or SQLite datetime"),
])
def test_unreadable_warranty_columns(commerce, raw, table, column, value, fragment):
    w = commerce.warranties.create(str(uuid.uuid4()))
    raw.execute("UPDATE %s SET %s = ? WHERE id = ?" % (table, column), (value, w.id))
    for call, prefix in [(lambda: commerce.warranties.get(w.id), "Failed to get warranty: "),
                         (commerce.warranties.list, "Failed to list warranties: "),
                         (lambda: commerce.warranties.create_claim(w.id, "x"), "Failed to create claim: ")]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith(prefix) and fragment in str(info.value)
    assert commerce.warranties.count() == 1
    assert count_rows(raw, "warranty_claims") == 0


@pytest.mark.parametrize("column, value, fragment", [
    ("status", "lost", "warranty_claim.status: 'lost'"),
    ("resolution", "swap", "warranty_claim.resolution: 'swap'"),
])
def test_unreadable_claim_columns(commerce, raw, column, value, fragment):
    w = commerce.warranties.create(str(uuid.uuid4()))
    c = commerce.warranties.create_claim(w.id, "x")
    raw.execute("UPDATE warranty_claims SET %s = ? WHERE id = ?" % column, (value, c.id))
    for call, prefix in [(lambda: commerce.warranties.approve_claim(c.id), "Failed to approve claim: "),
                         (lambda: commerce.warranties.deny_claim(c.id, "r"), "Failed to deny claim: "),
                         (lambda: commerce.warranties.complete_claim(c.id, "repair"), "Failed to complete claim: ")]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith(prefix) and fragment in str(info.value)


def test_claim_status_and_resolution_read_case_insensitively(commerce, raw):
    w = commerce.warranties.create(str(uuid.uuid4()))
    c = commerce.warranties.create_claim(w.id, "x")
    raw.execute("UPDATE warranty_claims SET status = 'IN_PROGRESS', resolution = 'Store_Credit' WHERE id = ?", (c.id,))
    raises(RuntimeError, "Failed to approve claim: Validation error: Cannot approve a claim already in progress",
           commerce.warranties.approve_claim, c.id)
    done = commerce.warranties.complete_claim(c.id, "repair")
    assert (done.status, done.resolution) == ("completed", "repair")


def test_request_while_another_connection_holds_the_write_lock_lands_once(commerce, raw, order_of, db_path):
    import sqlite3
    o = order_of([("A", 2, 1.0)])
    holder = sqlite3.connect(db_path, isolation_level=None, timeout=30, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    release = threading.Timer(0.2, lambda: holder.execute("COMMIT"))
    started = time.monotonic()
    release.start()
    try:
        r = commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)], idempotency_key="busy")
    finally:
        release.join()
        holder.close()
    assert time.monotonic() - started >= 0.15
    assert raw.execute("SELECT id FROM returns").fetchall() == [(r.id,)]
    assert raw.execute("SELECT COUNT(*) FROM kernel_outbox WHERE event_type = 'returns.created.v1'").fetchone()[0] == 1
