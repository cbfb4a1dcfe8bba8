"""The hash-chained audit log recomputed from its definition: every entry's
hash covers the previous hash, the request hash and the receipt with
"audit_hash" null; editing one stored receipt breaks the chain there."""
import json
import sqlite3

from kernel_support import audit_hash, product_envelope, rows, run

POLICY = {"version": "v1", "commands": {"products.create": {}}}


def chain(db_path):
    return rows(db_path, "SELECT sequence, receipt_id, previous_audit_hash, request_hash, audit_hash, receipt, "
                         "created_at FROM kernel_receipt_audit_log ORDER BY sequence")


def first_broken(entries):
    """The sequence of the first entry whose hash or link does not hold, or None."""
    previous = None
    for sequence, _, stored_previous, request_hash, stored_hash, receipt, _ in entries:
        if stored_previous != previous or audit_hash(previous, request_hash, json.loads(receipt)) != stored_hash:
            return sequence
        previous = stored_hash
    return None


def test_chain_recomputes_and_links(commerce, db_path):
    receipts = [
        run(commerce, product_envelope(key="a", mode="preview")),
        run(commerce, product_envelope(key="a")),
        run(commerce, product_envelope(key="b", payload={"name": " "})),
        run(commerce, product_envelope(key="c", payload={"name": "Hat"}), {"version": "v1"}),
    ]
    entries = chain(db_path)
    assert len(entries) == 4
    assert entries[0][2] is None
    assert first_broken(entries) is None
    for entry, receipt in zip(entries, receipts):
        assert entry[1] == receipt["receipt_id"] and entry[4] == receipt["audit_hash"]
        logged = json.loads(entry[5])
        assert logged["audit_hash"] is None
        assert dict(logged, audit_hash=receipt["audit_hash"]) == receipt
        assert entry[6].endswith("+00:00")
    # kernel_receipts keeps the latest receipt per key with its hash filled in.
    stored = dict(rows(db_path, "SELECT idempotency_key, receipt FROM kernel_receipts"))
    assert json.loads(stored["a"]) == receipts[1]
    assert json.loads(stored["c"]) == receipts[3]


def test_editing_a_stored_receipt_breaks_the_chain_at_that_entry(commerce, db_path):
    for key in "abc":
        run(commerce, product_envelope(key=key, payload={"name": "P " + key}))
    con = sqlite3.connect(db_path)
    with con:
        (text,) = con.execute("SELECT receipt FROM kernel_receipt_audit_log WHERE sequence = 2").fetchone()
        con.execute("UPDATE kernel_receipt_audit_log SET receipt = ? WHERE sequence = 2",
                    (text.replace('"status":"succeeded"', '"status":"rejected"'),))
    con.close()
    assert first_broken(chain(db_path)) == 2


def test_deleting_an_entry_breaks_the_next_link(commerce, db_path):
    for key in "abc":
        run(commerce, product_envelope(key=key, payload={"name": "P " + key}))
    con = sqlite3.connect(db_path)
    with con:
        con.execute("DELETE FROM kernel_receipt_audit_log WHERE sequence = 2")
    con.close()
    assert first_broken(chain(db_path)) == 3
