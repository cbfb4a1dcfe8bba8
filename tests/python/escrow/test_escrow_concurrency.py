"""Commands on one escrow from several threads serialise on the write lock;
every outbox row carries the envelope's command metadata."""
import threading
import uuid

import kestrune_embedded

from escrow_commands_support import ARBITER, envelope, principal, query, run
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)


def test_parallel_funds_of_one_escrow_succeed_once(shop, db_path):
    eid = shop.escrow("created")
    results, errors = [], []

    def fund():
        try:
            results.append(run(kestrune_embedded.Commerce(db_path), envelope("a2a.escrow.fund", {"escrow_id": eid})))
        except Exception as e:  # pragma: no cover - shown in the assertion below
            errors.append(e)

    threads = [threading.Thread(target=fund) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert sorted(r["status"] for r in results) == ["rejected"] * 3 + ["succeeded"]
    assert {r["error_message"] for r in results if r["status"] == "rejected"} == {
        "cannot fund escrow in active status or after expiry"}
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE event_type = 'a2a.escrow_funded.v1'") == [(1,)]


def test_outbox_rows_carry_command_metadata(shop, db_path):
    _, did = shop.dispute()
    corr, cause = str(uuid.uuid4()), str(uuid.uuid4())
    env = envelope("a2a.dispute.resolve", {"dispute_id": did, "resolution_type": "full_refund"},
                   who=principal(ARBITER, kind="human"), correlation_id=corr, causation_id=cause)
    r = run(shop.commerce, env)
    rows = query(db_path, "SELECT id, command_id, idempotency_key, principal_type, principal_id, correlation_id, "
                          "causation_id, created_at FROM kernel_outbox WHERE command_id = ? ORDER BY rowid",
                 env["command_id"])
    assert [row[0] for row in rows] == r["event_ids"]
    for row in rows:
        assert row[1:7] == (env["command_id"], env["idempotency_key"], "human", ARBITER, corr, cause)
        assert row[7].endswith("+00:00")
