"""CostAccountingApi.get_inventory_valuation against the same work through
Python's sqlite3 and decimal.

One database file made by Commerce holds 50,000 inventory items, each with
one or two balance rows (75,000 rows) and, for 45,000 of them, an item cost
(standard, average and last cost as decimal texts with two to four places).
Both sides value the stock on hand: every item's quantities summed exactly,
times the unit cost the method picks, summed into the total, with the
average unit cost as the quotient. The baseline reads the items, balances
and costs with one joined SELECT through sqlite3 and does the arithmetic in
Decimal (28 digits). Engine and baseline run in alternating rounds so that
a busy machine slows both alike. Goal: 3 times as fast. Prints the rates and
the ratio:

    python bench/costing/costing_bench.py [items] [rounds]
"""
import os
import random
import sqlite3
import sys
import tempfile
import time
from decimal import Decimal, getcontext

import kestrune_embedded as ke

getcontext().prec = 28

BASELINE_SQL = (
    "SELECT ii.id, ib.quantity_on_hand, ic.standard_cost, ic.average_cost, ic.last_cost FROM inventory_items ii "
    "LEFT JOIN inventory_balances ib ON ib.item_id = ii.id LEFT JOIN item_costs ic ON ii.sku = ic.sku")


def seed(path, items):
    rng = random.Random(7)
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("BEGIN")
    conn.execute("INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (1, 'A', 'A'), (2, 'B', 'B')")
    stamp = "2025-01-01T00:00:00+00:00"
    for i in range(1, items + 1):
        sku = "SKU-%06d" % i
        conn.execute("INSERT INTO inventory_items (id, sku, name) VALUES (?, ?, ?)", (i, sku, sku))
        for loc in ((1,) if i % 2 else (1, 2)):
            conn.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand) VALUES (?, ?, ?)",
                         (i, loc, "%d.%02d" % (rng.randint(0, 500), rng.randint(0, 99))))
        if i % 10:
            costs = ["%d.%0*d" % (rng.randint(1, 90), places, rng.randint(0, 10 ** places - 1))
                     for places in (2, 3, 4)]
            conn.execute(
                "INSERT INTO item_costs (id, sku, standard_cost, average_cost, last_cost, effective_date, created_at,"
                " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", ("c%d" % i, sku, *costs, stamp, stamp, stamp))
    conn.execute("COMMIT")
    conn.close()


def baseline(conn, method):
    column = {"standard": 3}.get(method, 2)
    quantities, costs = {}, {}
    for item_id, qty, standard, average, last in conn.execute(BASELINE_SQL):
        if qty:
            quantities[item_id] = quantities.get(item_id, Decimal(0)) + Decimal(qty)
        else:
            quantities.setdefault(item_id, Decimal(0))
        chosen = (None, None, average, standard)[column]
        costs[item_id] = Decimal(chosen) if chosen else Decimal(0)
    total_quantity = sum(quantities.values(), Decimal(0))
    total_value = sum((q * costs[i] for i, q in quantities.items()), Decimal(0))
    average_unit = total_value / total_quantity if total_quantity > 0 else Decimal(0)
    return float(total_value), float(total_quantity), float(average_unit)


def main():
    items = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_costing_"), "shop.db")
    shop = ke.Commerce(path)
    seed(path, items)
    costs = shop.cost_accounting
    conn = sqlite3.connect(path)
    # The same figures on both sides before anything is timed.
    for method in ("average", "standard"):
        engine = costs.get_inventory_valuation(method)
        expected = baseline(conn, method)
        got = (engine.total_value, engine.total_quantity, engine.average_unit_cost)
        assert all(abs(a - b) <= 1e-6 * max(1.0, abs(b)) for a, b in zip(got, expected)), (method, got, expected)
    engine_time = base_time = 0.0
    for _ in range(rounds):
        t = time.perf_counter()
        costs.get_inventory_valuation("average")
        engine_time += time.perf_counter() - t
        t = time.perf_counter()
        baseline(conn, "average")
        base_time += time.perf_counter() - t
    print("valuation of %d items: engine %.1f ms, sqlite3+decimal %.1f ms, ratio %.2fx (goal 3x)" % (
        items, 1000 * engine_time / rounds, 1000 * base_time / rounds, base_time / engine_time))


if __name__ == "__main__":
    main()
