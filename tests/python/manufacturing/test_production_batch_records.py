"""Production batches through Commerce.production_batches: creation, the
work-order id list as stored JSON, updates, filters, timestamps in UTC."""
import json

import pytest

from manufacturing_files_support import new_id
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS


def stored_ids(raw, batch_id):
    return raw.execute("SELECT work_order_ids FROM production_batches WHERE id = ?", (batch_id,)).fetchone()[0]


def test_signatures_and_attributes(shop):
    import kestrune_embedded as ke

    api = shop.production_batches
    assert type(api).__name__ == "ProductionBatches"
    assert api.is_supported() is True
    assert api.create.__text_signature__ == METHODS["ProductionBatches"]["create"]
    assert api.list.__text_signature__ == METHODS["ProductionBatches"]["list"]
    assert {n for n in dir(ke.ProductionBatch) if not n.startswith("_")} == {
        "id", "name", "status", "vendor_id", "work_order_ids", "notes", "scheduled_start", "scheduled_end",
        "created_at", "updated_at"}


def test_create_name_only(shop, raw):
    b = shop.production_batches.create("")
    assert (b.name, b.status, b.work_order_ids, b.vendor_id, b.notes, b.scheduled_start, b.scheduled_end) == (
        "", "planned", [], None, None, None, None)
    assert b.created_at == b.updated_at and b.created_at.endswith("+00:00")
    assert stored_ids(raw, b.id) == "[]"


def test_create_keeps_order_and_duplicates(shop, raw):
    a, b = new_id(), new_id()
    batch = shop.production_batches.create("B", work_order_ids=(a.upper(), b, a))
    assert batch.work_order_ids == [a, b, a]
    assert stored_ids(raw, batch.id) == json.dumps([a, b, a], separators=(",", ":"))
    got = shop.production_batches.get(batch.id)
    assert got.work_order_ids == [a, b, a]
    got.work_order_ids.append("x")
    assert got.work_order_ids == [a, b, a]


def test_create_scheduled_with_offset_back_in_utc(shop, raw):
    batch = shop.production_batches.create("B", scheduled_start="2026-03-01T10:00:00+02:00",
                                           scheduled_end="2026-03-01T23:30:00.250-05:00")
    assert batch.scheduled_start == "2026-03-01T08:00:00+00:00"
    assert batch.scheduled_end == "2026-03-02T04:30:00.250+00:00"
    assert raw.execute("SELECT scheduled_start FROM production_batches").fetchone() == ("2026-03-01T08:00:00+00:00",)


@pytest.mark.parametrize("kwargs, message", [
    (dict(work_order_ids=[new_id(), "bad"], vendor_id="bad"), "Invalid work_order UUID"),
    (dict(vendor_id="bad", scheduled_start="bad"), "Invalid vendor_id UUID"),
    (dict(scheduled_start="2026-03-01", scheduled_end="bad"), "Invalid scheduled_start RFC 3339 timestamp"),
    (dict(scheduled_end="2026-03-01 10:00:00"), "Invalid scheduled_end RFC 3339 timestamp"),
])
def test_create_value_errors(shop, raw, kwargs, message):
    with pytest.raises(ValueError) as e:
        shop.production_batches.create("B", **kwargs)
    assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM production_batches").fetchone() == (0,)


def test_create_ids_as_str_is_type_error(shop):
    with pytest.raises(TypeError):
        shop.production_batches.create("B", work_order_ids=new_id())


def test_update(shop, raw):
    batch = shop.production_batches.create("B", vendor_id=new_id(), notes="n")
    raw.execute("UPDATE production_batches SET updated_at = '2020-01-01T00:00:00+00:00'")
    same = shop.production_batches.update(batch.id)
    assert (same.name, same.vendor_id, same.notes, same.status) == ("B", batch.vendor_id, "n", "planned")
    assert same.updated_at != "2020-01-01T00:00:00+00:00"
    done = shop.production_batches.update(batch.id, status="COMPLETED", name="C")
    assert (done.status, done.name) == ("completed", "C")
    assert raw.execute("SELECT status FROM production_batches").fetchone() == ("completed",)
    assert shop.production_batches.update(batch.id, status="planned").status == "planned"


@pytest.mark.parametrize("kwargs, message", [
    (dict(id="x", status="bogus"), "Invalid production batch UUID"),
    (dict(status="in-progress"), "Invalid production batch status"),
    (dict(status="done", vendor_id="x"), "Invalid production batch status"),
    (dict(vendor_id="x"), "Invalid vendor_id UUID"),
    (dict(scheduled_end="tomorrow"), "Invalid scheduled_end RFC 3339 timestamp"),
])
def test_update_value_errors(shop, kwargs, message):
    batch = shop.production_batches.create("B")
    kwargs.setdefault("id", batch.id)
    with pytest.raises(ValueError) as e:
        shop.production_batches.update(**kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("call, prefix", [
    (lambda api, i: api.update(i, name="x"), "Failed to update production batch: "),
    (lambda api, i: api.add_work_orders(i, [new_id()]), "Failed to add work orders: "),
    (lambda api, i: api.remove_work_order(i, new_id()), "Failed to remove work order: "),
])
def test_unknown_batch(shop, raw, call, prefix):
    unknown = new_id()
    with pytest.raises(RuntimeError) as e:
        call(shop.production_batches, unknown)
    assert str(e.value) == prefix + "Record not found"
    assert shop.production_batches.get(unknown) is None
    assert shop.production_batches.delete(unknown) is None
    assert raw.execute("SELECT COUNT(*) FROM production_batches").fetchone() == (0,)


def test_get_and_delete(shop):
    batch = shop.production_batches.create("B")
    with pytest.raises(ValueError) as e:
        shop.production_batches.get("nope")
    assert str(e.value) == "Invalid production batch UUID"
    assert shop.production_batches.delete(batch.id) is None
    assert shop.production_batches.get(batch.id) is None


def test_add_and_remove(shop, raw):
    a, b = new_id(), new_id()
    batch = shop.production_batches.create("B", work_order_ids=[b])
    assert shop.production_batches.add_work_orders(batch.id, [a, b, a]).work_order_ids == [b, a]
    assert stored_ids(raw, batch.id) == json.dumps([b, a], separators=(",", ":"))
    raw.execute("UPDATE production_batches SET updated_at = '2020-01-01T00:00:00+00:00'")
    unchanged = shop.production_batches.remove_work_order(batch.id, new_id())
    assert unchanged.work_order_ids == [b, a] and unchanged.updated_at != "2020-01-01T00:00:00+00:00"
    assert shop.production_batches.remove_work_order(batch.id, b).work_order_ids == [a]
    with pytest.raises(ValueError) as e:
        shop.production_batches.add_work_orders(batch.id, ["x"])
    assert str(e.value) == "Invalid work_order UUID"
    with pytest.raises(ValueError) as e:
        shop.production_batches.remove_work_order(batch.id, "x")
    assert str(e.value) == "Invalid work_order UUID"
    with pytest.raises(TypeError):
        shop.production_batches.add_work_orders(batch.id, a)


def test_remove_every_occurrence(shop):
    a, b = new_id(), new_id()
    batch = shop.production_batches.create("B", work_order_ids=[a, b, a])
    assert shop.production_batches.remove_work_order(batch.id, a).work_order_ids == [b]
    twice = shop.production_batches.create("C")
    assert shop.production_batches.add_work_orders(twice.id, [a, a]).work_order_ids == [a]
    assert shop.production_batches.remove_work_order(twice.id, a).work_order_ids == []


def test_list_filters_and_paging(shop, raw):
    vendor = new_id()
    one = shop.production_batches.create("one", vendor_id=vendor)
    two = shop.production_batches.create("two")
    raw.execute("UPDATE production_batches SET created_at = '2026-01-01T00:00:00+00:00' WHERE id = ?", (one.id,))
    raw.execute("UPDATE production_batches SET created_at = '2026-01-02T00:00:00+00:00' WHERE id = ?", (two.id,))
    shop.production_batches.update(two.id, status="in_progress")
    assert [b.id for b in shop.production_batches.list()] == [two.id, one.id]
    assert [b.id for b in shop.production_batches.list(status="In_Progress")] == [two.id]
    assert [b.id for b in shop.production_batches.list(vendor_id=vendor.upper())] == [one.id]
    assert [b.id for b in shop.production_batches.list(offset=1)] == [one.id]
    assert shop.production_batches.list(limit=0) == []
    with pytest.raises(OverflowError):
        shop.production_batches.list(limit=-1)
    with pytest.raises(ValueError) as e:
        shop.production_batches.list(status="bogus")
    assert str(e.value) == "Invalid production batch status"
    with pytest.raises(ValueError) as e:
        shop.production_batches.list(vendor_id="bogus")
    assert str(e.value) == "Invalid vendor_id UUID"
    # A capitalised stored status reads, but the filter binds the lower-case word.
    raw.execute("UPDATE production_batches SET status = 'IN_PROGRESS' WHERE id = ?", (two.id,))
    assert shop.production_batches.get(two.id).status == "in_progress"
    assert shop.production_batches.list(status="in_progress") == []


def test_stored_bogus_status(shop, raw):
    batch = shop.production_batches.create("B")
    raw.execute("UPDATE production_batches SET status = 'bogus', updated_at = '2020-01-01T00:00:00+00:00'")
    message = ("Invalid kestrune_core::models::production_batch::ProductionBatchStatus for "
               "production_batch.status: 'bogus' - Matching variant not found")
    for call, prefix in [(lambda: shop.production_batches.get(batch.id), "Failed to get production batch: "),
                         (lambda: shop.production_batches.list(), "Failed to list production batches: "),
                         (lambda: shop.production_batches.update(batch.id, name="x"),
                          "Failed to update production batch: "),
                         (lambda: shop.production_batches.add_work_orders(batch.id, [new_id()]),
                          "Failed to add work orders: ")]:
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value).startswith(prefix) and message in str(e.value)
    # The writes fail at their read-back and roll back.
    assert raw.execute("SELECT name, work_order_ids, updated_at FROM production_batches").fetchone() == (
        "B", "[]", "2020-01-01T00:00:00+00:00")


def test_list_limit_capped(shop, raw):
    raw.execute("BEGIN")
    for i in range(1001):
        raw.execute("INSERT INTO production_batches (id, name, created_at, updated_at) VALUES (?, 'b', ?, ?)",
                    (new_id(), "2026-01-01T00:00:00+00:00", "2026-01-01T00:00:00+00:00"))
    raw.execute("COMMIT")
    assert len(shop.production_batches.list(limit=5000)) == 1000
    assert len(shop.production_batches.list()) == 500
    assert len(shop.production_batches.list(offset=1000)) == 1


@pytest.mark.parametrize("ids", [[1], [None], [new_id(), b"x"]])
def test_work_order_entries_must_be_text(shop, raw, ids):
    with pytest.raises(TypeError):
        shop.production_batches.create("B", work_order_ids=ids)
    assert raw.execute("SELECT COUNT(*) FROM production_batches").fetchone() == (0,)
