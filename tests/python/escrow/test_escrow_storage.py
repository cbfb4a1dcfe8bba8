"""The escrow commands against the database: a guarded update that loses
fails whole, a busy database is waited for, and the audit chain the commands
append to recomputes in Python."""
import json
import sqlite3
import threading

import pytest

from escrow_support import (audit_hash, commerce, create, db_path, envelope, escrow_row, execute, filed, funded,  # noqa: F401
                            query, resolve, run)


def test_a_lost_guarded_update_stores_nothing_and_the_same_envelope_later_funds(commerce, db_path):
    escrow_id = create(commerce)
    con = sqlite3.connect(db_path, isolation_level=None)
    con.execute("CREATE TRIGGER hold_escrow BEFORE UPDATE ON a2a_escrows BEGIN SELECT RAISE(IGNORE); END")
    outbox_before = query(db_path, "SELECT count(*) FROM kernel_outbox")[0][0]
    env = envelope("a2a.escrow.fund", {"escrow_id": escrow_id}, key="fund-1")
    with pytest.raises(RuntimeError, match="^Kernel execution failed: Conflict: A2A escrow was modified concurrently$"):
        run(commerce, env)
    assert escrow_row(db_path, escrow_id, "status, funded_at") == ("created", None)
    assert query(db_path, "SELECT count(*) FROM kernel_receipts WHERE idempotency_key = 'fund-1'") == [(0,)]
    assert query(db_path, "SELECT count(*) FROM kernel_outbox")[0][0] == outbox_before
    con.execute("DROP TRIGGER hold_escrow")
    con.close()
    receipt = run(commerce, env)
    assert receipt["status"] == "succeeded" and escrow_row(db_path, escrow_id) == ("active",)


def test_fund_waits_for_a_writer_holding_the_database(commerce, db_path):
    escrow_id = create(commerce)
    holder = sqlite3.connect(db_path, isolation_level=None, check_same_thread=False)
    holder.execute("BEGIN IMMEDIATE")
    released = threading.Timer(1.0, holder.execute, ("COMMIT",))
    released.start()
    try:
        receipt = execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})
    finally:
        released.join()
        holder.close()
    assert receipt["status"] == "succeeded" and escrow_row(db_path, escrow_id) == ("active",)


def test_the_audit_chain_of_a_dispute_recomputes(commerce, db_path):
    escrow_id, dispute_id = filed(commerce)
    resolve(commerce, dispute_id, "split", buyer_amount="30", seller_amount="70.00")
    execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})  # a rejection is chained too
    entries = query(db_path, "SELECT previous_audit_hash, request_hash, audit_hash, receipt, receipt_id "
                             "FROM kernel_receipt_audit_log ORDER BY sequence")
    assert len(entries) == 5
    previous = None
    for stored_previous, request_hash_text, stored_hash, receipt, receipt_id in entries:
        assert stored_previous == previous
        assert audit_hash(previous, request_hash_text, json.loads(receipt)) == stored_hash
        previous = stored_hash
    stored = {r["receipt_id"]: r for r in (json.loads(text) for (text,) in query(db_path, "SELECT receipt FROM "
                                                                                        "kernel_receipts"))}
    for _, _, stored_hash, _, receipt_id in entries:
        assert stored[receipt_id]["audit_hash"] == stored_hash


@pytest.mark.parametrize(("first", "second"), [
    (("a2a.escrow.release", {}), ("a2a.escrow.release", {})),
    (("a2a.escrow.release", {}), ("a2a.escrow.refund", {"reason": "late"})),
    (("a2a.escrow.dispute", {"reason": "late"}), ("a2a.escrow.release", {})),
])
def test_two_commands_racing_for_one_escrow_leave_one_winner(commerce, db_path, first, second):
    import kestrune_embedded as ke

    escrow_id = funded(commerce)
    other = ke.Commerce(db_path)
    barrier = threading.Barrier(2)
    receipts = [None, None]

    def send(slot, shop, command):
        command_type, extra = command
        barrier.wait()
        receipts[slot] = execute(shop, command_type, dict({"escrow_id": escrow_id}, **extra))

    threads = [threading.Thread(target=send, args=(0, commerce, first)),
               threading.Thread(target=send, args=(1, other, second))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    statuses = sorted(r["status"] for r in receipts)
    assert statuses == ["rejected", "succeeded"], receipts
    loser = next(r for r in receipts if r["status"] == "rejected")
    assert loser["error_code"].startswith("commerce.a2a.escrow_not_") and loser["aggregate_id"] == escrow_id
    winner = next(r for r in receipts if r["status"] == "succeeded")
    assert escrow_row(db_path, escrow_id) == (winner["result"]["status"],)
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE aggregate_id = ?", escrow_id) == [(3,)]
