"""Approving, rejecting, reading, listing and counting returns, and how
stored rows read back into Python records."""
import uuid

import pytest
from return_requests_support import INSTANT, item, outbox, raises
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)


@pytest.fixture
def requested(commerce, order_of):
    o = order_of([("A", 4, 2.5)])
    return o, commerce.returns.create(o.id, "wrong_item", [item(o.items[0].id, 1)])


def test_approve_moves_requested_to_approved_with_an_update_row(commerce, raw, requested):
    _, r = requested
    a = commerce.returns.approve(r.id.upper())
    assert (a.id, a.status, a.version, a.reason, a.created_at) == (r.id, "approved", 2, "wrong_item", r.created_at)
    [(aggregate, payload, _, key)] = outbox(raw, "returns.updated.v1")
    assert aggregate == r.id and key is None
    assert payload == {"return_id": r.id, "status_before": "requested", "status_after": "approved",
                       "version_before": 1, "version_after": 2, "refund_amount": "2.5"} or \
        payload == {"return_id": r.id, "status_before": "requested", "status_after": "approved",
                    "version_before": 1, "version_after": 2, "refund_amount": "2.50"}
    raises(RuntimeError, "Failed to approve return: Return cannot be approved in status: approved",
           commerce.returns.approve, r.id)
    raises(RuntimeError, "Failed to reject return: Return cannot be approved in status: approved",
           commerce.returns.reject, r.id, "late")
    assert commerce.returns.get(r.id).version == 2
    assert len(outbox(raw, "returns.updated.v1")) == 1


def test_reject_replaces_notes_with_the_reason_even_empty(commerce, raw, requested):
    _, r = requested
    raw.execute("UPDATE returns SET notes = 'earlier' WHERE id = ?", (r.id,))
    j = commerce.returns.reject(r.id, "")
    assert (j.status, j.version) == ("rejected", 2)
    assert raw.execute("SELECT notes FROM returns WHERE id = ?", (r.id,)).fetchone()[0] == ""
    [(_, payload, _, _)] = outbox(raw, "returns.updated.v1")
    assert (payload["status_before"], payload["status_after"], payload["version_after"]) == \
        ("requested", "rejected", 2)
    with pytest.raises(TypeError):
        commerce.returns.reject(r.id, None)
    raises(RuntimeError, "Failed to reject return: Return cannot be approved in status: rejected",
           commerce.returns.reject, r.id, "again")


@pytest.mark.parametrize("status", ["approved", "rejected", "in_transit", "received", "inspecting", "completed",
                                    "cancelled"])
def test_only_requested_returns_are_reviewed(commerce, raw, requested, status):
    _, r = requested
    raw.execute("UPDATE returns SET status = ? WHERE id = ?", (status, r.id))
    for method, args, verb in [(commerce.returns.approve, (r.id,), "approve"),
                               (commerce.returns.reject, (r.id, "no"), "reject")]:
        raises(RuntimeError, "Failed to %s return: Return cannot be approved in status: %s" % (verb, status),
               method, *args)
    assert outbox(raw, "returns.updated.v1") == []


def test_unknown_return_ids(commerce, raw):
    missing = str(uuid.uuid4())
    assert commerce.returns.get(missing) is None
    raises(RuntimeError, "Failed to approve return: Return not found: %s" % missing,
           commerce.returns.approve, missing.upper())
    raises(RuntimeError, "Failed to reject return: Return not found: %s" % missing,
           commerce.returns.reject, missing, "x")


def test_stale_version_on_review_is_a_version_conflict_or_passes_by_rereading(commerce, raw, requested):
    # the update re-reads the version inside its own unit, so a version moved
    # by another writer does not make approve fail
    _, r = requested
    raw.execute("UPDATE returns SET version = 7 WHERE id = ?", (r.id,))
    a = commerce.returns.approve(r.id)
    assert a.version == 8
    payload = outbox(raw, "returns.updated.v1")[0][1]
    assert (payload["version_before"], payload["version_after"]) == (7, 8)


def test_list_and_count_on_an_empty_database(commerce):
    assert commerce.returns.list() == []
    assert commerce.returns.count() == 0


def test_list_is_newest_first_then_by_id_and_pages_500_while_count_does_not(commerce, raw, order_of):
    o = order_of([("A", 1, 1.0)])
    made = commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)])
    cols = raw.execute("SELECT order_id, customer_id FROM returns").fetchone()
    rows = []
    for n in range(520):
        rid = str(uuid.UUID(int=n + 1, version=4))
        stamp = "2020-01-01T00:00:%02d+00:00" % (n // 10)  # ten returns share each instant
        rows.append((rid, cols[0], cols[1], "requested", "other", stamp, stamp))
    raw.execute("PRAGMA foreign_keys = OFF")
    raw.executemany("INSERT INTO returns (id, order_id, customer_id, status, reason, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
    listed = commerce.returns.list()
    assert len(listed) == 500
    assert commerce.returns.count() == 521
    assert listed[0].id == made.id
    expected = sorted(rows, key=lambda row: (row[5], row[0]), reverse=True)[:499]
    assert [r.id for r in listed[1:]] == [row[0] for row in expected]


@pytest.mark.parametrize("stored, shown", [
    ("2026-03-04T05:06:07Z", "2026-03-04T05:06:07+00:00"),
    ("2026-03-04T05:06:07.5Z", "2026-03-04T05:06:07.500+00:00"),
    ("2026-03-04T05:06:07.120000+00:00", "2026-03-04T05:06:07.120+00:00"),
    ("2026-03-04T05:06:07.123400Z", "2026-03-04T05:06:07.123400+00:00"),
    ("2026-03-04T05:06:07.123456789Z", "2026-03-04T05:06:07.123456789+00:00"),
    ("2026-03-04T07:06:07+02:00", "2026-03-04T05:06:07+00:00"),
    ("2026-03-04 05:06:07", "2026-03-04T05:06:07+00:00"),
    ("2026-03-04 05:06:07.25", "2026-03-04T05:06:07.250+00:00"),
    ("2026-03-04T05:06:07", "2026-03-04T05:06:07+00:00"),
    ("2026-03-04T05:06:07.000Z", "2026-03-04T05:06:07+00:00"),
    ("2026-03-04T05:06:07.000500Z", "2026-03-04T05:06:07.000500+00:00"),
    ("2026-03-04T05:06:07.000000001Z", "2026-03-04T05:06:07.000000001+00:00"),
    ("2026-03-04T05:06:07.1234Z", "2026-03-04T05:06:07.123400+00:00"),
])
def test_created_at_is_shown_in_the_utc_instant_form(commerce, raw, requested, stored, shown):
    _, r = requested
    assert INSTANT.match(r.created_at)
    raw.execute("UPDATE returns SET created_at = ? WHERE id = ?", (stored, r.id))
    assert commerce.returns.get(r.id).created_at == shown
    assert commerce.returns.list()[0].created_at == shown


@pytest.mark.parametrize("column, stored, attr, shown", [
    ("status", "CANCELED", "status", "cancelled"),
    ("status", "In_Transit", "status", "in_transit"),
    ("status", "intransit", "status", "in_transit"),
    ("status", "ReQuEsTeD", "status", "requested"),
    ("reason", "WrongItem", "reason", "wrong_item"),
    ("reason", "Not_As_Described", "reason", "not_as_described"),
    ("reason", "nolongerneeded", "reason", "no_longer_needed"),
    ("idempotency_key", "", "idempotency_key", ""),
])
def test_stored_alternative_forms_read_back(commerce, raw, requested, column, stored, attr, shown):
    _, r = requested
    raw.execute("UPDATE returns SET %s = ? WHERE id = ?" % column, (stored, r.id))
    assert getattr(commerce.returns.get(r.id), attr) == shown
    assert getattr(commerce.returns.list()[0], attr) == shown


@pytest.mark.parametrize("column, stored, text", [
    ("status", "lost", "Invalid kestrune_core::models::returns::ReturnStatus for return.status: 'lost' - "
                       "Matching variant not found"),
    ("reason", "bored", "Invalid kestrune_core::models::returns::ReturnReason for return.reason: 'bored' - "
                        "Matching variant not found"),
])
def test_stored_enumeration_that_matches_nothing_fails_the_read(commerce, raw, requested, column, stored, text):
    _, r = requested
    raw.execute("UPDATE returns SET %s = ? WHERE id = ?" % column, (stored, r.id))
    expected = "Database error: Conversion error from type Text at index: 0, " + text
    raises(RuntimeError, "Failed to get return: " + expected, commerce.returns.get, r.id)
    raises(RuntimeError, "Failed to list returns: " + expected, commerce.returns.list)
    assert commerce.returns.count() == 1


def test_stored_item_condition_that_matches_nothing_fails_the_read(commerce, raw, requested):
    _, r = requested
    raw.execute("UPDATE return_items SET condition = 'mint' WHERE return_id = ?", (r.id,))
    raises(RuntimeError, "Failed to get return: Database error: Conversion error from type Text at index: 0, "
           "Invalid kestrune_core::models::returns::ItemCondition for return_item.condition: 'mint' - "
           "Matching variant not found", commerce.returns.get, r.id)


def test_return_record_is_read_only_and_hands_out_fresh_values(commerce, requested):
    _, r = requested
    for name in ("id", "order_id", "status", "reason", "idempotency_key", "version", "created_at"):
        with pytest.raises(AttributeError):
            setattr(r, name, None)
    assert r.id == r.id and r.id is not r.id
    assert [name for name in type(r).__dict__ if not name.startswith("__")] == [
        "id", "order_id", "status", "reason", "idempotency_key", "version", "created_at"]


@pytest.mark.parametrize("stored, outcome", [
    ("Requested", None),
    ("CANCELED", "Return cannot be approved in status: cancelled"),
    ("InTransit", "Return cannot be approved in status: in_transit"),
])
def test_review_reads_the_stored_status_in_any_form(commerce, raw, requested, stored, outcome):
    _, r = requested
    raw.execute("UPDATE returns SET status = ? WHERE id = ?", (stored, r.id))
    if outcome is None:
        assert commerce.returns.approve(r.id).status == "approved"
        payload = outbox(raw, "returns.updated.v1")[0][1]
        assert (payload["status_before"], payload["status_after"]) == ("requested", "approved")
    else:
        raises(RuntimeError, "Failed to approve return: " + outcome, commerce.returns.approve, r.id)
        raises(RuntimeError, "Failed to reject return: " + outcome, commerce.returns.reject, r.id, "x")
