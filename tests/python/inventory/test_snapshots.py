import json
import time
import uuid

import pytest

import kestrune_embedded as k


def line(sku, on_hand, available, location=None):
    return k.CaptureStockLineInput(str(uuid.uuid4()), sku, on_hand, available, location)


def test_stock_snapshot_capture_and_reads(commerce, raw):
    snaps = commerce.stock_snapshots
    assert snaps.is_supported() is True
    assert snaps.latest() is None
    s = snaps.capture([line("B", "2", "1"), line("A", "1.50", "1.50", "bin-1")], label="eod")
    assert (s.total_skus, s.total_units, s.label) == (2, "3.50", "eod")
    assert [(l.sku, l.quantity_on_hand, l.quantity_available, l.location) for l in s.lines] == [
        ("A", "1.50", "1.50", "bin-1"), ("B", "2", "1", None)]
    assert all(l.stock_snapshot_id == s.id for l in s.lines)
    time.sleep(0.002)
    later = snaps.capture([line("A", "5", "5"), line("A", "-1", "0")])
    assert (later.total_skus, later.total_units, later.label) == (2, "4", None)
    assert snaps.latest().id == later.id and len(snaps.latest().lines) == 2
    listed = snaps.list()
    assert [x.id for x in listed] == [later.id, s.id]
    assert all(x.lines == [] for x in listed)
    assert len(snaps.get(s.id).lines) == 2
    assert [x.id for x in snaps.list(limit=1, offset=1)] == [s.id]

    assert snaps.delete(s.id) is None
    assert snaps.get(s.id) is None
    assert raw.execute("SELECT COUNT(*) FROM stock_snapshot_lines WHERE stock_snapshot_id = ?", (s.id,)).fetchone() == (0,)
    assert snaps.delete(str(uuid.uuid4())) is None


def test_stock_snapshot_refusals(commerce, raw):
    snaps = commerce.stock_snapshots
    with pytest.raises(RuntimeError) as e:
        snaps.capture([])
    assert str(e.value) == "Failed to capture stock snapshot: Validation error: a stock snapshot requires at least one line"
    with pytest.raises(TypeError):
        snaps.capture("lines")
    bad = k.CaptureStockLineInput("nope", "A", "1", "1")
    for value, message in ((bad, "Invalid product_id UUID"),
                           (line("A", "x", "1"), "Invalid quantity_on_hand decimal"),
                           (line("A", "1", "x"), "Invalid quantity_available decimal")):
        with pytest.raises(ValueError) as e:
            snaps.capture([line("B", "1", "1"), value])
        assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM stock_snapshots").fetchone() == (0,)
    with pytest.raises(ValueError, match="^Invalid stock snapshot UUID$"):
        snaps.get("x")
    with pytest.raises(ValueError, match="^Invalid stock snapshot UUID$"):
        snaps.delete("x")
    assert snaps.get(str(uuid.uuid4())) is None


@pytest.mark.parametrize(
    "counts, health",
    [((0, 0, 0, 0, 0), "unknown"), ((0, 5, 0, 0, 9), "unknown"), ((3, 0, 1, 10, 5), "critical"),
     ((0, 0, 1, 0, 0), "critical"), ((3, 2, 1, 10, 5), "healthy"), ((3, 2, 0, 10, 5), "degraded"),
     ((3, 2, 1, 0, 0), "degraded"), ((1, 1, 1, 1, 2 ** 64 - 1), "healthy")],
)
def test_topology_health_grades(commerce, counts, health):
    s = commerce.topology_snapshots.capture(*counts)
    assert s.health == health
    assert (s.channels_total, s.channels_active, s.warehouses_total, s.products_total, s.open_orders) == counts
    assert commerce.topology_snapshots.get(s.id).open_orders == counts[4]


def test_topology_signals_and_reads(commerce):
    topo = commerce.topology_snapshots
    assert topo.is_supported() is True
    assert topo.latest() is None
    first = topo.capture(0, 0, 0, 0, 0)
    assert first.signals == "null"
    time.sleep(0.002)
    second = topo.capture(3, 2, 1, 10, 5, signals='{ "b": 1, "a": [true, null] }')
    assert second.signals == '{"a":[true,null],"b":1}'
    assert json.loads(second.signals) == {"a": [True, None], "b": 1}
    assert topo.latest().id == second.id
    assert [s.id for s in topo.list()] == [second.id, first.id]
    assert [s.id for s in topo.list(health="HEALTHY")] == [second.id]
    assert [s.id for s in topo.list(limit=1, offset=1)] == [first.id]
    with pytest.raises(ValueError) as e:
        topo.list(health="green")
    assert str(e.value) == "Invalid health grade: green"
    assert topo.delete(first.id) is None
    assert topo.get(first.id) is None
    assert topo.delete(str(uuid.uuid4())) is None


def test_topology_refusals(commerce, raw):
    topo = commerce.topology_snapshots
    with pytest.raises(ValueError) as e:
        topo.capture(1, 1, 1, 1, 1, signals="{nope")
    assert str(e.value).startswith("Invalid signals JSON: ")
    with pytest.raises(OverflowError):
        topo.capture(-1, 0, 0, 0, 0)
    with pytest.raises(TypeError):
        topo.capture("1", 0, 0, 0, 0)
    assert raw.execute("SELECT COUNT(*) FROM topology_snapshots").fetchone() == (0,)
    with pytest.raises(ValueError) as e:
        topo.get("nope")
    assert str(e.value).startswith("Invalid topology_snapshot UUID: ")
    assert topo.get(str(uuid.uuid4())) is None


def test_snapshot_lists_cap_the_page(commerce, raw):
    now = "2025-01-01T00:00:00+00:00"
    raw.execute("BEGIN")
    raw.executemany("INSERT INTO topology_snapshots (id, captured_at) VALUES (?, ?)",
                    [(str(uuid.uuid4()), now) for _ in range(1001)])
    raw.executemany("INSERT INTO stock_snapshots (id, captured_at) VALUES (?, ?)",
                    [(str(uuid.uuid4()), now) for _ in range(1001)])
    raw.execute("COMMIT")
    assert len(commerce.topology_snapshots.list()) == 500
    assert len(commerce.topology_snapshots.list(limit=5000)) == 1000
    assert len(commerce.stock_snapshots.list()) == 500
    assert len(commerce.stock_snapshots.list(limit=5000)) == 1000


def test_unreadable_latest_stock_snapshot_is_reported_not_hidden(commerce, raw):
    raw.execute("INSERT INTO stock_snapshots (id, captured_at) VALUES (?, 'yesterday')", (str(uuid.uuid4()),))
    with pytest.raises(RuntimeError) as e:
        commerce.stock_snapshots.latest()
    assert str(e.value) == (
        "Failed to get latest stock snapshot: Database error: Conversion error from type Text at index: 0, "
        "Invalid datetime for stock_snapshot.captured_at: 'yesterday' - expected RFC3339 or SQLite datetime")
