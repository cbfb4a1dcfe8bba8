"""Pricing through the engine against the same reads through sqlite3 with the
rules evaluated in Python.

Measures, on one database file (WAL, synchronous NORMAL, foreign keys on):

- apply: PromotionsApi.apply on the subtotal of a 20-line cart with 50
  active automatic promotions (each with a minimum-subtotal condition; the
  Python method carries no cart lines, so the lines are summed by the
  caller in both runs) against sqlite3 reading the same active promotions
  and their conditions (one IN query) and evaluating them in Python with
  exact decimals, half-even rounding and the same stacking. The engine
  keeps what it read until the database changes; a second figure has
  another connection commit a change before every call of both sides, so
  that the engine reads afresh each time (the commit's cost is in both);
- resolve_price with 2,000 active schedules of which the one holding the
  product's price ranks last: PriceSchedules.resolve_price (one filtered,
  ordered query) against sqlite3 doing the same filtered query, and against
  the first-500 scan (list the 500 best-ranked active schedules, probe each
  for an entry), which also misses the price.

Goal: the engine at least 3x the Python baselines. Each side runs in rounds,
taking turns to go first, and keeps its best round. Prints calls per second
and the ratios. Run with the built module on PYTHONPATH:

    python bench/pricing_bench.py
"""
import os
import sqlite3
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal, ROUND_HALF_EVEN

import kestrune_embedded as ke

PROMOTIONS = 50
LINES = 20
SCHEDULES = 2000
APPLY_CALLS = 2000
RESOLVE_CALLS = 2000
GOAL = 3.0

ACTIVE = ("SELECT * FROM promotions WHERE 1=1 AND status = 'active' AND datetime(starts_at) <= ?1 "
          "AND (ends_at IS NULL OR datetime(ends_at) >= ?1) ORDER BY priority ASC, created_at DESC LIMIT 500")
RESOLVE = ("SELECT e.price FROM price_schedules s JOIN price_schedule_entries e ON e.price_schedule_id = s.id "
           "WHERE e.product_id = ?1 AND s.is_active <> 0 AND (s.starts_at IS NULL OR s.starts_at <= ?2) AND "
           "(s.ends_at IS NULL OR s.ends_at >= ?2) ORDER BY s.priority DESC, s.created_at DESC LIMIT 1")
FIRST_500 = "SELECT * FROM price_schedules WHERE 1=1 AND is_active = 1 ORDER BY priority DESC, created_at DESC LIMIT 500"
ENTRY = "SELECT price FROM price_schedule_entries WHERE price_schedule_id = ? AND product_id = ?"


def connect(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def python_apply(conn, subtotal):
    promotions = conn.execute(ACTIVE, (datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M:%S"),)).fetchall()
    ids = [p["id"] for p in promotions]
    conditions = {}
    for row in conn.execute("SELECT id, promotion_id, condition_type, operator, value, is_required FROM "
                            "promotion_conditions WHERE promotion_id IN (%s)" % ", ".join("?" * len(ids)), ids):
        conditions.setdefault(row["promotion_id"], []).append(row)
    now = datetime.now(timezone.utc).isoformat()
    total = Decimal(0)
    exclusive = False
    applied = []
    for p in promotions:
        if p["trigger"] == "coupon_code" or p["status"] != "active" or p["starts_at"] > now:
            continue
        if p["stacking"] == "exclusive" and exclusive:
            continue
        met = True
        for c in conditions.get(p["id"], []):
            if c["condition_type"] == "minimum_subtotal" and not subtotal >= Decimal(c["value"]):
                met = False
        if not met:
            continue
        base = min(subtotal, subtotal - total)
        amount = (base * Decimal(p["percentage_off"] or 0)).quantize(Decimal("0.01"), ROUND_HALF_EVEN)
        if amount <= 0:
            continue
        total += amount
        applied.append((p["id"], amount))
        exclusive = exclusive or p["stacking"] == "exclusive"
    return min(total, subtotal), applied


def create_promotion(promos, name, **kwargs):
    """Generated codes of two creates in one millisecond differ only in four
    random digits, and equal codes fail on the unique constraint: draw again."""
    for _ in range(5):
        try:
            return promos.create(name, **kwargs)
        except RuntimeError as e:
            if "UNIQUE constraint failed: promotions.code" not in str(e):
                raise
    return promos.create(name, **kwargs)


def python_first_500(conn, product, at):
    for s in conn.execute(FIRST_500).fetchall():
        if s["starts_at"] is not None and s["starts_at"] > at:
            continue
        if s["ends_at"] is not None and at > s["ends_at"]:
            continue
        row = conn.execute(ENTRY, (s["id"], product)).fetchone()
        if row is not None:
            return Decimal(row[0])
    return None


def rate(calls, fn):
    start = time.perf_counter()
    for _ in range(calls):
        fn()
    return calls / (time.perf_counter() - start)


ROUNDS = 5


def best_rates(calls, engine_fn, python_fn):
    """Each side's best of ROUNDS rounds, the sides taking turns to go first:
    on a shared machine one run of each mostly measures the neighbours."""
    best = [0.0, 0.0]
    for round_ in range(ROUNDS):
        order = [(0, engine_fn), (1, python_fn)]
        if round_ % 2:
            order.reverse()
        for side, fn in order:
            best[side] = max(best[side], rate(calls, fn))
    return best


def main():
    directory = tempfile.mkdtemp()
    path = os.path.join(directory, "pricing.db")
    shop = ke.Commerce(path)
    promos = shop.promotions
    for i in range(PROMOTIONS):
        promos.activate(create_promotion(promos, "p%d" % i, percentage_off=0.01, priority=i % 7).id)
    conn = connect(path)
    conn.execute("BEGIN")
    for p in conn.execute("SELECT id FROM promotions").fetchall():
        conn.execute("INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value) "
                     "VALUES (?, ?, 'minimum_subtotal', 'greater_than_or_equal', '10')", (str(uuid.uuid4()), p[0]))
    conn.execute("COMMIT")
    lines = [Decimal("19.99") * (i + 1) for i in range(LINES)]
    subtotal = sum(lines)
    engine = promos.apply(float(subtotal))
    python_total, python_applied = python_apply(conn, subtotal)
    assert len(engine.applied_promotions) == len(python_applied) == PROMOTIONS
    assert abs(engine.total_discount - float(python_total)) < 1e-6, (engine.total_discount, python_total)
    engine_apply, python_apply_rate = best_rates(APPLY_CALLS // ROUNDS, lambda: promos.apply(float(sum(lines))),
                                                 lambda: python_apply(conn, sum(lines)))
    writer = connect(path)
    version = [0]

    def change():
        version[0] += 1
        writer.execute("PRAGMA user_version = %d" % version[0])

    def engine_fresh():
        change()
        promos.apply(float(sum(lines)))

    def python_fresh():
        change()
        python_apply(conn, sum(lines))

    engine_changed, python_changed = best_rates(APPLY_CALLS // ROUNDS, engine_fresh, python_fresh)

    schedules = shop.price_schedules
    product = str(uuid.uuid4())
    past = "2020-01-01T00:00:00+00:00"
    conn.execute("BEGIN")
    for i in range(SCHEDULES - 1):
        conn.execute("INSERT INTO price_schedules (id, name, currency, starts_at, ends_at, is_active, priority, "
                     "created_at, updated_at) VALUES (?, 's', 'USD', NULL, NULL, 1, 100, ?, ?)",
                     (str(uuid.uuid4()), past, past))
    conn.execute("COMMIT")
    last = schedules.create("last", priority=-1)
    schedules.set_entry(last.id, product, "7.25")
    at = datetime.now(timezone.utc).isoformat(timespec="seconds")
    assert schedules.resolve_price(product, at) == "7.25"
    assert Decimal(conn.execute(RESOLVE, (product, at)).fetchone()[0]) == Decimal("7.25")
    assert python_first_500(conn, product, at) is None  # the old scan misses the price
    engine_resolve, python_resolve = best_rates(
        RESOLVE_CALLS // ROUNDS, lambda: schedules.resolve_price(product, at),
        lambda: Decimal(conn.execute(RESOLVE, (product, at)).fetchone()[0]))
    scan_calls = max(1, RESOLVE_CALLS // 100)
    python_scan = rate(scan_calls, lambda: python_first_500(conn, product, at))

    print("apply (%d lines, %d promotions): engine %.0f/s, sqlite3+Python %.0f/s, ratio %.2f (goal %.1f)"
          % (LINES, PROMOTIONS, engine_apply, python_apply_rate, engine_apply / python_apply_rate, GOAL))
    print("apply after a change elsewhere before each call: engine %.0f/s, sqlite3+Python %.0f/s, ratio %.2f"
          % (engine_changed, python_changed, engine_changed / python_changed))
    print("resolve_price (%d schedules): engine %.0f/s, sqlite3 same query %.0f/s, ratio %.2f; "
          "first-500 scan in Python %.0f/s, ratio %.2f (goal %.1f)"
          % (SCHEDULES, engine_resolve, python_resolve, engine_resolve / python_resolve, python_scan,
             engine_resolve / python_scan, GOAL))


if __name__ == "__main__":
    main()
