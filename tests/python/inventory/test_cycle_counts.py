import uuid

import pytest

import kestrune_embedded as k


@pytest.fixture
def site(raw):
    """A warehouse (id 1) with one location (id 1)."""
    raw.execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'WH1', 'Main')")
    raw.execute("INSERT INTO locations (id, warehouse_id, code) VALUES (1, 1, 'A-01')")
    return 1


@pytest.fixture
def counts(commerce, site):
    return commerce.cycle_counts


def line(sku, expected, lot_id=None):
    return k.CycleCountLineInput(sku, expected, lot_id)


def counted(sku, quantity, lot_id=None):
    return k.RecordCycleCountLineInput(sku, quantity, lot_id=lot_id)


def stock(raw, sku, lot=""):
    row = raw.execute(
        "SELECT quantity_on_hand FROM location_inventory WHERE location_id = 1 AND sku = ? AND lot_id = ?",
        (sku, lot)).fetchone()
    return row[0] if row else None


def stored_counts(raw):
    return raw.execute("SELECT COUNT(*) FROM cycle_counts").fetchone()[0], raw.execute(
        "SELECT COUNT(*) FROM cycle_count_lines").fetchone()[0]


def test_create_returns_a_draft_with_sorted_uncounted_lines(counts):
    lot = str(uuid.uuid4())
    c = counts.create(1, [line("B", "2"), line("A", "10.50", lot), line("A", "1")], location_id=1,
                      scheduled_date="2024-05-01T10:00:00+02:00", counted_by="ann")
    assert (c.status, c.warehouse_id, c.location_id, c.counted_by, c.completed_at) == (
        "draft", 1, 1, "ann", None)
    assert c.scheduled_date == "2024-05-01T08:00:00+00:00"
    assert c.created_at == c.updated_at
    assert [(l.sku, l.lot_id, l.expected_quantity) for l in c.lines] == [
        ("A", None, "1"), ("A", lot, "10.50"), ("B", None, "2")]
    assert all(l.counted_quantity is None and l.variance is None and l.cycle_count_id == c.id for l in c.lines)
    assert counts.get(c.id).lines[1].expected_quantity == "10.50"
    assert c.lines is not c.lines


@pytest.mark.parametrize(
    "warehouse_id, lines, message",
    [
        (1, [], "cycle count requires at least one line"),
        (0, [line("A", "1")], "cycle count warehouse_id must be positive"),
        (0, [], "cycle count warehouse_id must be positive"),
        (1, [line("A", "1"), line("B", "1"), line("   ", "1")], "cycle count line 2 has an empty sku"),
        (1, [line("A", "-0.5")], "cycle count line 0 has a negative expected_quantity"),
        (9, [line("A", "1")], "FOREIGN KEY constraint failed"),
    ],
)
def test_create_refusals_store_nothing(counts, raw, warehouse_id, lines, message):
    with pytest.raises(RuntimeError) as e:
        counts.create(warehouse_id, lines)
    assert str(e.value) == "Failed to create cycle count: Validation error: " + message
    assert stored_counts(raw) == (0, 0)


def test_create_with_a_repeated_line_stores_nothing(counts, raw):
    with pytest.raises(RuntimeError) as e:
        counts.create(1, [line("A", "1"), line("A", "2")])
    assert str(e.value).startswith("Failed to create cycle count: Conflict: UNIQUE constraint failed")
    assert stored_counts(raw) == (0, 0)
    assert counts.list() == []


def test_create_argument_conversions(counts, raw):
    with pytest.raises(TypeError):
        counts.create(1, "lines")
    with pytest.raises(TypeError):
        counts.create(1, [counted("A", "1")])
    with pytest.raises(OverflowError):
        counts.create(2 ** 31, [line("A", "1")])
    with pytest.raises(ValueError, match="^Invalid scheduled_date RFC 3339 timestamp$"):
        counts.create(1, [line("A", "1")], scheduled_date="tomorrow")
    with pytest.raises(ValueError, match="^Invalid lot_id UUID$"):
        counts.create(1, [line("A", "x", "not-a-lot")])
    with pytest.raises(ValueError, match="^Invalid expected_quantity decimal$"):
        counts.create(1, [line("A", "1"), line("B", "one")])
    assert stored_counts(raw) == (0, 0)


def test_input_classes_are_writable():
    i = k.CycleCountLineInput(sku="A", expected_quantity="1", lot_id="x")
    i.lot_id = None
    i.sku = "B"
    assert (i.sku, i.expected_quantity, i.lot_id) == ("B", "1", None)
    with pytest.raises(TypeError):
        i.expected_quantity = 1
    r = k.RecordCycleCountLineInput("A", "2")
    assert (r.sku, r.counted_quantity, r.lot_id) == ("A", "2", None)


def test_lifecycle_with_variances_moves_location_stock(counts, raw):
    raw.execute("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) VALUES (1, 'A', '', '5')")
    c = counts.create(1, [line("A", "5"), line("B", "0"), line("C", "3")], location_id=1, counted_by="ann")
    with pytest.raises(RuntimeError) as e:
        counts.record_counts(c.id, [counted("A", "4")])
    assert str(e.value) == ("Failed to record cycle counts: Validation error: counts can only be recorded on an "
                            "in_progress cycle count (status: draft)")
    assert counts.start(c.id).status == "in_progress"
    with pytest.raises(RuntimeError) as e:
        counts.start(c.id)
    assert str(e.value) == ("Failed to start cycle count: Validation error: cannot transition cycle count from "
                            "in_progress to in_progress")

    c = counts.record_counts(c.id, [counted("A", "9.5"), counted("B", "2")])
    assert [(l.counted_quantity, l.variance) for l in c.lines] == [("9.5", "4.5"), ("2", "2"), (None, None)]
    c = counts.record_counts(c.id, [counted("A", "3")])
    assert c.lines[0].variance == "-2"
    with pytest.raises(RuntimeError) as e:
        counts.complete(c.id)
    assert str(e.value) == ("Failed to complete cycle count: Validation error: cycle count line for sku C has no "
                            "recorded count")
    assert counts.get(c.id).status == "in_progress"

    counts.record_counts(c.id, [counted("C", "3")])
    done = counts.complete(c.id)
    assert done.status == "completed"
    assert done.completed_at == done.updated_at
    assert [l.variance for l in done.lines] == ["-2", "2", "0"]
    assert (stock(raw, "A"), stock(raw, "B"), stock(raw, "C")) == ("3", "2", None)
    moves = raw.execute(
        "SELECT sku, quantity, movement_type, to_location_id, from_location_id, lot_id, reference_type, "
        "reference_id, reason, performed_by FROM inventory_movements ORDER BY sku").fetchall()
    assert moves == [
        ("A", "-2", "cycle_count", 1, None, None, "cycle_count", c.id, "Cycle count variance", "ann"),
        ("B", "2", "cycle_count", 1, None, None, "cycle_count", c.id, "Cycle count variance", "ann"),
    ]
    for method, prefix, text in (
        (counts.complete, "Failed to complete cycle count: ", "cannot complete cycle count in status completed"),
        (counts.cancel, "Failed to cancel cycle count: ", "cannot transition cycle count from completed to cancelled"),
    ):
        with pytest.raises(RuntimeError) as e:
            method(c.id)
        assert str(e.value) == prefix + "Validation error: " + text


def test_record_counts_is_all_or_nothing(counts, raw):
    c = counts.create(1, [line("A", "10"), line("B", "1")], location_id=1)
    counts.start(c.id)
    before = counts.get(c.id).updated_at
    with pytest.raises(RuntimeError) as e:
        counts.record_counts(c.id, [counted("A", "7"), counted("a", "1")])
    assert str(e.value) == "Failed to record cycle counts: Validation error: cycle count has no line for sku a (lot: )"
    again = counts.get(c.id)
    assert again.lines[0].counted_quantity is None
    assert again.updated_at == before
    for bad, text in ((counted(" ", "1"), "recorded count has an empty sku"),
                      (counted("A", "-1"), "counted_quantity cannot be negative")):
        with pytest.raises(RuntimeError) as e:
            counts.record_counts(c.id, [bad])
        assert str(e.value) == "Failed to record cycle counts: Validation error: " + text
    with pytest.raises(ValueError, match="^Invalid counted_quantity decimal$"):
        counts.record_counts(c.id, [counted("A", "lots")])
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        counts.record_counts("nope", [])


def test_complete_refusals_roll_everything_back(counts, raw):
    raw.execute("INSERT INTO location_inventory (location_id, sku, lot_id, quantity_on_hand) VALUES (1, 'A', '', '2')")
    c = counts.create(1, [line("A", "5"), line("B", "0")], location_id=1)
    counts.start(c.id)
    counts.record_counts(c.id, [counted("A", "2"), counted("B", "1")])
    with pytest.raises(RuntimeError) as e:
        counts.complete(c.id)
    assert str(e.value) == ("Failed to complete cycle count: Validation error: cycle count adjustment for sku A "
                            "would result in negative inventory")
    assert stock(raw, "A") == "2" and stock(raw, "B") is None
    assert raw.execute("SELECT COUNT(*) FROM inventory_movements").fetchone() == (0,)
    assert counts.get(c.id).status == "in_progress"

    no_place = counts.create(1, [line("A", "1"), line("B", "1")])
    counts.start(no_place.id)
    counts.record_counts(no_place.id, [counted("A", "1"), counted("B", "2")])
    with pytest.raises(RuntimeError) as e:
        counts.complete(no_place.id)
    assert str(e.value) == ("Failed to complete cycle count: Validation error: cycle count has no location_id; "
                            "cannot apply variance adjustments")
    counts.record_counts(no_place.id, [counted("B", "1")])
    assert counts.complete(no_place.id).status == "completed"


def test_cancel_keeps_counts_and_stock(counts, raw):
    c = counts.create(1, [line("A", "5")], location_id=1)
    counts.start(c.id)
    counts.record_counts(c.id, [counted("A", "1")])
    cancelled = counts.cancel(c.id)
    assert (cancelled.status, cancelled.completed_at, cancelled.lines[0].variance) == ("cancelled", None, "-4")
    assert stock(raw, "A") is None


def test_get_and_unknown_ids(counts):
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        counts.get("x")
    missing = str(uuid.uuid4())
    assert counts.get(missing) is None
    for method, prefix in ((counts.start, "Failed to start cycle count: "),
                           (counts.cancel, "Failed to cancel cycle count: "),
                           (counts.complete, "Failed to complete cycle count: ")):
        with pytest.raises(RuntimeError) as e:
            method(missing)
        assert str(e.value) == prefix + "Record not found"
    with pytest.raises(RuntimeError) as e:
        counts.record_counts(missing, [])
    assert str(e.value) == "Failed to record cycle counts: Record not found"


def test_list_filters_and_pages(counts, raw):
    raw.execute("INSERT INTO locations (id, warehouse_id, code) VALUES (2, 1, 'A-02')")
    made = [counts.create(1, [line("A", "1")], location_id=1 if i % 2 else 2) for i in range(5)]
    counts.start(made[0].id)
    listed = counts.list()
    assert len(listed) == 5
    keys = [(c.created_at, c.id) for c in listed]
    assert keys == sorted(keys, reverse=True)
    assert all(len(c.lines) == 1 for c in listed)
    assert [c.id for c in counts.list(status="IN_PROGRESS")] == [made[0].id]
    assert {c.id for c in counts.list(location_id=1)} == {made[1].id, made[3].id}
    assert len(counts.list(limit=2)) == 2
    assert [c.id for c in counts.list(limit=2, offset=4)] == [listed[4].id]
    assert counts.list(warehouse_id=7) == []
    with pytest.raises(ValueError, match="^Invalid cycle count status$"):
        counts.list(status="open")
    with pytest.raises(OverflowError):
        counts.list(limit=-1)


def test_list_caps_the_page(counts, raw):
    now = "2025-01-01T00:00:00+00:00"
    raw.execute("BEGIN")
    raw.executemany(
        "INSERT INTO cycle_counts (id, warehouse_id, status, created_at, updated_at) VALUES (?, 1, 'draft', ?, ?)",
        [(str(uuid.uuid4()), now, now) for _ in range(1001)])
    raw.execute("COMMIT")
    assert len(counts.list()) == 500
    assert len(counts.list(limit=5000)) == 1000
