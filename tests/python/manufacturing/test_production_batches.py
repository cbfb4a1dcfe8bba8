"""ProductionBatches and ProductionBatch on a shop in a database file."""
import json
import uuid

import pytest

A, B = str(uuid.uuid4()), str(uuid.uuid4())


@pytest.fixture
def batches(commerce):
    return commerce.production_batches


def stored_ids(raw, batch_id):
    return raw.execute("SELECT work_order_ids FROM production_batches WHERE id = ?", (batch_id,)).fetchone()[0]


def test_create_keeps_ids_in_order_with_duplicates(batches, raw):
    created = batches.create("Run 1", work_order_ids=(A, B, A))
    assert created.work_order_ids == [A, B, A]
    assert stored_ids(raw, created.id) == json.dumps([A, B, A], separators=(",", ":"))
    assert (created.status, created.vendor_id, created.notes, created.scheduled_start) == (
        "planned", None, None, None)
    assert created.created_at == created.updated_at
    assert created.work_order_ids is not created.work_order_ids
    assert batches.is_supported() is True


def test_add_skips_listed_ids_and_remove_drops_every_occurrence(batches, raw):
    batch = batches.create("Run", work_order_ids=[B])
    assert batches.add_work_orders(batch.id, [A, B, A]).work_order_ids == [B, A]
    assert batches.add_work_orders(batch.id, []).work_order_ids == [B, A]
    twice = batches.create("Twice", work_order_ids=[A, B, A])
    assert batches.remove_work_order(twice.id, A).work_order_ids == [B]
    assert batches.remove_work_order(twice.id, str(uuid.uuid4())).work_order_ids == [B]
    assert stored_ids(raw, twice.id) == '["%s"]' % B


def test_scheduled_times_with_an_offset_come_back_in_utc(batches):
    batch = batches.create("Run", scheduled_start="2026-03-01T10:00:00+02:00")
    assert batch.scheduled_start == "2026-03-01T08:00:00+00:00"
    updated = batches.update(batch.id, scheduled_end="2026-03-02T00:30:00-01:00", status="COMPLETED")
    assert (updated.scheduled_end, updated.status) == ("2026-03-02T01:30:00+00:00", "completed")
    assert batches.get(batch.id).scheduled_start == "2026-03-01T08:00:00+00:00"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: p.create("Run", work_order_ids=[A, "bad"]), ValueError, "Invalid work_order UUID"),
        (lambda p: p.create("Run", vendor_id="bad"), ValueError, "Invalid vendor_id UUID"),
        (lambda p: p.create("Run", scheduled_end="tomorrow"), ValueError,
         "Invalid scheduled_end RFC 3339 timestamp"),
        (lambda p: p.get("bad"), ValueError, "Invalid production batch UUID"),
        (lambda p: p.update(A, status="in-progress"), ValueError, "Invalid production batch status"),
        (lambda p: p.list(status="done"), ValueError, "Invalid production batch status"),
        (lambda p: p.create("Run", work_order_ids=A), TypeError, None),
        (lambda p: p.list(limit=-1), OverflowError, None),
    ],
)
def test_argument_failures(batches, raw, call, error, message):
    with pytest.raises(error) as e:
        call(batches)
    if message is not None:
        assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM production_batches").fetchone() == (0,)


def test_unknown_ids(batches):
    unknown = str(uuid.uuid4())
    assert batches.get(unknown) is None
    assert batches.delete(unknown) is None
    with pytest.raises(RuntimeError) as e:
        batches.update(unknown, name="x")
    assert str(e.value) == "Failed to update production batch: Record not found"
    with pytest.raises(RuntimeError, match="^Failed to add work orders: Record not found$"):
        batches.add_work_orders(unknown, [A])


def test_list_pages_and_filters(batches, raw):
    made = [batches.create("b%d" % i) for i in range(3)]
    raw.execute("UPDATE production_batches SET created_at = '2026-01-1' || substr(name, 2) || 'T00:00:00Z'")
    batches.update(made[0].id, status="in_progress")
    assert [b.name for b in batches.list()] == ["b2", "b1", "b0"]
    assert [b.name for b in batches.list(status="IN_PROGRESS")] == ["b0"]
    assert batches.list(limit=0) == []
    assert [b.name for b in batches.list(offset=1)] == ["b1", "b0"]
    assert len(batches.list(limit=5000)) == 3
