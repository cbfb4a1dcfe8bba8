"""Page sizes of the listing methods: 500 by default, never more than 1000."""
import sqlite3
import uuid

import pytest

from order_stock_support import open_commerce, customer

N = 1003


def _fill(path, table, make):
    db = sqlite3.connect(path)
    try:
        if table == "cycle_counts":
            db.execute("INSERT INTO warehouses (id, code, name) VALUES (7, 'W7', 'Main')")
        rows = [make(k) for k in range(N)]
        cols = ", ".join(rows[0])
        marks = ", ".join("?" for _ in rows[0])
        db.executemany("INSERT INTO %s (%s) VALUES (%s)" % (table, cols, marks), [tuple(r.values()) for r in rows])
        db.commit()
    finally:
        db.close()


def ts(k):
    return "2024-01-01T%02d:%02d:%02d+00:00" % (k // 3600, (k // 60) % 60, k % 60)


CASES = {
    "topology_snapshots": (lambda k: {"id": str(uuid.uuid4()), "health": "healthy", "captured_at": ts(k)},
                           lambda c, **kw: c.topology_snapshots.list(**kw)),
    "stock_snapshots": (lambda k: {"id": str(uuid.uuid4()), "captured_at": ts(k)},
                        lambda c, **kw: c.stock_snapshots.list(**kw)),
    "transfer_orders": (lambda k: {"id": str(uuid.uuid4()), "number": "TO-%d" % k,
                                   "source_warehouse_id": str(uuid.uuid4()),
                                   "destination_warehouse_id": str(uuid.uuid4()),
                                   "created_at": ts(k), "updated_at": ts(k)},
                        lambda c, **kw: c.transfer_orders.list(**kw)),
    "purgatory_orders": (lambda k: {"id": str(uuid.uuid4()), "external_order_id": "e%d" % k,
                                    "created_at": ts(k), "updated_at": ts(k)},
                         lambda c, **kw: c.purgatory.list(**kw)),
    "cycle_counts": (lambda k: {"id": str(uuid.uuid4()), "warehouse_id": 7, "created_at": ts(k), "updated_at": ts(k)},
                     lambda c, **kw: c.cycle_counts.list(**kw)),
}


@pytest.mark.parametrize("table", sorted(CASES))
def test_listing_page_sizes(tmp_path, table):
    c, path = open_commerce(tmp_path)
    make, listing = CASES[table]
    _fill(path, table, make)
    assert len(listing(c)) == 500
    assert len(listing(c, limit=5000)) == 1000
    assert len(listing(c, limit=7)) == 7
    assert len(listing(c, limit=0)) == 0
    assert len(listing(c, limit=1000, offset=N - 2)) == 2


def test_orders_list_limit_is_500(tmp_path):
    c, path = open_commerce(tmp_path)
    cid = customer(c)
    _fill(path, "orders", lambda k: {"id": str(uuid.uuid4()), "order_number": "N-%d" % k, "customer_id": cid,
                                      "order_date": ts(k), "created_at": ts(k), "updated_at": ts(k)})
    listed = c.orders.list()
    assert len(listed) == 500
    dates = [o.created_at for o in listed]
    assert dates == sorted(dates, reverse=True)
    assert c.orders.count() == N
