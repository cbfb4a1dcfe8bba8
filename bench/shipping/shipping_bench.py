"""Shipping through the engine against the same reads through sqlite3.

Measures, on one database file with the engine's schema and connection
settings:

- calculate_rates: ShippingZones.calculate_rates for a destination over 300
  zones and 900 zone shipping methods (every active zone read and matched by
  country, region and postal pattern, every active method read with its
  JSON rate tiers, the rates of the matching zones' methods in the asked
  currency worked out by weight or order total) against sqlite3 running the
  same two queries with the rows parsed, matched and priced in Python
  (uuid, json, decimal, datetime); goal: at least 3x;
- Shipments.list: the 100 newest shipments, each with its two lines and two
  tracking events (one id query, then a row, line and event query per
  shipment) against sqlite3 running those queries with the rows parsed into
  Python objects; goal: at least 1.5x.

Prints calls per second and the ratios:

    python bench/shipping_bench.py [rounds]
"""
import json
import os
import random
import sqlite3
import sys
import tempfile
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal

import kestrune_embedded as ke

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 200
ZONES = 300
METHODS_PER_ZONE = 3
SHIPMENTS = 150
GOALS = {"calculate_rates": 3.0, "Shipments.list": 1.5}
COUNTRIES = ["US", "CA", "GB", "DE", "FR", "NL", "SE", "AU", "JP", "BR"]

ACTIVE_ZONES = "SELECT * FROM shipping_zones WHERE 1=1 AND is_active = ? ORDER BY priority ASC, created_at DESC"
ACTIVE_METHODS = "SELECT * FROM zone_shipping_methods WHERE is_active = 1"
SHIPMENT_IDS = "SELECT id FROM shipments WHERE 1=1 ORDER BY created_at DESC LIMIT ? OFFSET ?"
SHIPMENT_COLUMNS = ("id, shipment_number, order_id, status, carrier, shipping_method, tracking_number, tracking_url, "
                    "recipient_name, recipient_email, recipient_phone, shipping_address, weight_kg, dimensions, "
                    "shipping_cost, insurance_amount, signature_required, shipped_at, estimated_delivery, "
                    "delivered_at, notes, created_at, updated_at")
SHIPMENT = "SELECT " + SHIPMENT_COLUMNS + " FROM shipments WHERE id = ?"
ITEMS = ("SELECT id, shipment_id, order_item_id, product_id, sku, name, quantity, created_at, updated_at "
         "FROM shipment_items WHERE shipment_id = ?")
EVENTS = ("SELECT id, shipment_id, event_type, location, description, event_time, created_at "
          "FROM shipment_events WHERE shipment_id = ? ORDER BY event_time DESC")
STATUSES = {"pending", "processing", "ready_to_ship", "shipped", "in_transit", "out_for_delivery", "delivered",
            "failed", "returned", "cancelled", "on_hold"}
CARRIERS = {"other", "ups", "fed_ex", "usps", "dhl", "on_trac", "laser_ship"}
METHODS = {"standard", "express", "overnight", "two_day", "ground", "international", "same_day", "freight"}
TYPES = {"flat", "weight_based", "price_based", "calculated", "free"}


def connection(path):
    conn = sqlite3.connect(path, isolation_level=None)
    for pragma in ("foreign_keys = ON", "busy_timeout = 30000", "journal_mode = WAL", "synchronous = NORMAL",
                   "cache_size = -16000", "temp_store = MEMORY", "mmap_size = 268435456",
                   "wal_autocheckpoint = 10000"):
        conn.execute("PRAGMA " + pragma)
    conn.row_factory = sqlite3.Row
    return conn


def instant(text):
    return datetime.fromisoformat(text)


def optional_decimal(text):
    return None if text is None or text == "" else Decimal(text)


# ---- rates in Python ----

def postal_matches(pattern, code):
    if pattern.endswith("*"):
        return code.startswith(pattern[:-1])
    return pattern == code


def zone_takes(zone, country, region, postal):
    if zone["countries"] and country not in zone["countries"]:
        return False
    if zone["regions"] and (region is None or region not in zone["regions"]):
        return False
    if zone["postal_codes"]:
        return postal is not None and any(postal_matches(p, postal) for p in zone["postal_codes"])
    return True


def condition(value):
    if isinstance(value, list):
        return {"min_weight": optional_decimal(value[0]), "max_weight": optional_decimal(value[1]),
                "min_price": optional_decimal(value[2]), "max_price": optional_decimal(value[3]),
                "rate": Decimal(str(value[4]))}
    return {k: (None if value.get(k) is None else Decimal(str(value[k])))
            for k in ("min_weight", "max_weight", "min_price", "max_price", "rate")}


def within(value, low, high):
    return (low is None or value >= low) and (high is None or value <= high)


def method_rate(m, weight, total):
    kind = m["method_type"]
    if kind == "free":
        return Decimal(0)
    if kind == "weight_based" and weight is not None:
        for c in m["conditions"]:
            if within(weight, c["min_weight"], c["max_weight"]):
                return c["rate"]
    if kind == "price_based" and total is not None:
        for c in m["conditions"]:
            if within(total, c["min_price"], c["max_price"]):
                return c["rate"]
    return m["base_rate"]


def baseline_rates(conn, country, currency, region=None, postal=None, weight=None, total=None):
    weight = None if weight is None else Decimal(weight)
    total = None if total is None else Decimal(total)
    zones = []
    for r in conn.execute(ACTIVE_ZONES, (1,)):
        zone = {"id": uuid.UUID(r["id"]), "name": r["name"], "countries": json.loads(r["countries"]),
                "regions": json.loads(r["regions"]), "postal_codes": json.loads(r["postal_codes"]),
                "priority": r["priority"], "is_active": r["is_active"] != 0,
                "created_at": instant(r["created_at"]), "updated_at": instant(r["updated_at"])}
        if zone_takes(zone, country, region, postal):
            zones.append(zone)
    matched = {z["id"] for z in zones}
    rates = []
    for r in conn.execute(ACTIVE_METHODS):
        kind = r["method_type"].lower()
        if kind not in TYPES:
            raise ValueError(kind)
        m = {"conditions": [condition(c) for c in json.loads(r["conditions"])], "id": uuid.UUID(r["id"]),
             "zone_id": uuid.UUID(r["zone_id"]), "name": r["name"], "carrier": r["carrier"], "method_type": kind,
             "base_rate": Decimal(r["base_rate"]), "currency": r["currency"].upper(),
             "min_delivery_days": r["min_delivery_days"], "max_delivery_days": r["max_delivery_days"],
             "is_active": r["is_active"] != 0, "created_at": instant(r["created_at"]),
             "updated_at": instant(r["updated_at"])}
        if m["currency"] != currency or m["zone_id"] not in matched:
            continue
        rates.append({"method_id": str(m["id"]), "method_name": m["name"], "carrier": m["carrier"],
                      "rate": str(method_rate(m, weight, total)), "currency": m["currency"],
                      "min_delivery_days": m["min_delivery_days"], "max_delivery_days": m["max_delivery_days"]})
    return rates


# ---- shipments in Python ----

def baseline_list(conn):
    ids = [uuid.UUID(r[0]) for r in conn.execute(SHIPMENT_IDS, (100, 0))]
    out = []
    for sid in ids:
        r = conn.execute(SHIPMENT, (str(sid),)).fetchone()
        if r is None:
            continue
        items = [{"id": uuid.UUID(i["id"]), "shipment_id": uuid.UUID(i["shipment_id"]),
                  "order_item_id": i["order_item_id"] and uuid.UUID(i["order_item_id"]),
                  "product_id": i["product_id"] and uuid.UUID(i["product_id"]), "sku": i["sku"], "name": i["name"],
                  "quantity": i["quantity"], "created_at": instant(i["created_at"]),
                  "updated_at": instant(i["updated_at"])} for i in conn.execute(ITEMS, (str(sid),))]
        events = [{"id": uuid.UUID(e["id"]), "shipment_id": uuid.UUID(e["shipment_id"]),
                   "event_type": e["event_type"], "location": e["location"], "description": e["description"],
                   "event_time": instant(e["event_time"]), "created_at": instant(e["created_at"])}
                  for e in conn.execute(EVENTS, (str(sid),))]
        status, carrier, method = r["status"].lower(), r["carrier"].lower(), r["shipping_method"].lower()
        if status not in STATUSES or carrier not in CARRIERS or method not in METHODS:
            raise ValueError(r["id"])
        out.append({"id": str(uuid.UUID(r["id"])), "shipment_number": r["shipment_number"],
                    "order_id": str(uuid.UUID(r["order_id"])), "status": status, "carrier": carrier,
                    "shipping_method": method, "tracking_number": r["tracking_number"],
                    "tracking_url": r["tracking_url"], "recipient_name": r["recipient_name"],
                    "shipping_address": r["shipping_address"], "weight_kg": optional_decimal(r["weight_kg"]),
                    "shipping_cost": optional_decimal(r["shipping_cost"]),
                    "insurance_amount": optional_decimal(r["insurance_amount"]),
                    "signature_required": r["signature_required"] != 0,
                    "shipped_at": r["shipped_at"] and instant(r["shipped_at"]), "items": items, "events": events,
                    "version": 1, "created_at": instant(r["created_at"]).isoformat(),
                    "updated_at": instant(r["updated_at"]).isoformat()})
    return out


# ---- set-up ----

def populate(shop, rng):
    zones = shop.shipping_zones
    cond = ke.ShippingCondition
    for i in range(ZONES):
        country = COUNTRIES[i % len(COUNTRIES)]
        postal = ["%d*" % (i % 10)] if i % 3 == 0 else []
        regions = ["R%d" % (i % 4)] if i % 5 == 0 else []
        zone = zones.create("zone %d" % i, countries=[country], regions=regions, postal_codes=postal,
                            priority=rng.randint(0, 50))
        zones.create_method(zone.id, "flat %d" % i, "flat", "4.95", "USD", carrier="UPS", min_delivery_days=2,
                            max_delivery_days=5)
        zones.create_method(zone.id, "weight %d" % i, "weight_based", "25.00", "USD" if i % 4 else "EUR",
                            conditions=[cond("5.00", max_weight="1"), cond("8.50", min_weight="1", max_weight="5"),
                                        cond("14.00", min_weight="5", max_weight="20")])
        zones.create_method(zone.id, "price %d" % i, "price_based", "9.99", "USD",
                            conditions=[cond("0.00", min_price="100"), cond("4.99", min_price="50", max_price="100")])
    for i in range(SHIPMENTS):
        s = shop.shipments.create(str(uuid.uuid4()), "Recipient %d" % i, "%d Main St" % i, carrier="ups",
                                  tracking_number="1Z%08d" % i)
        shop.shipments.ship(s.id)


def add_lines_and_events(path, rng):
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("BEGIN")
    stamp = datetime.now(timezone.utc).isoformat()
    for (sid,) in conn.execute("SELECT id FROM shipments").fetchall():
        for n in range(2):
            conn.execute("INSERT INTO shipment_items (id, shipment_id, order_item_id, product_id, sku, name, quantity,"
                         " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         (str(uuid.uuid4()), sid, str(uuid.uuid4()), None, "SKU-%d" % n, "Item", 2, stamp, stamp))
            conn.execute("INSERT INTO shipment_events (id, shipment_id, event_type, location, description, event_time,"
                         " created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         (str(uuid.uuid4()), sid, "scan", "Hub %d" % rng.randint(1, 9), None,
                          "2026-01-0%dT10:00:00+00:00" % (n + 1), stamp))
    conn.execute("COMMIT")
    conn.close()


def requests(rng):
    out = []
    for _ in range(ROUNDS):
        out.append((rng.choice(COUNTRIES), "USD", rng.choice([None, "R1", "R2"]), str(rng.randint(0, 99999)),
                    str(rng.choice(["0.5", "1", "3", "12", "40"])), str(rng.choice(["20", "75", "150"]))))
    return out


def timed(fn, calls):
    start = time.perf_counter()
    for args in calls:
        fn(*args)
    seconds = time.perf_counter() - start
    return len(calls) / seconds if seconds > 0 else float("inf")


def main():
    rng = random.Random(7)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shipping.db")
        shop = ke.Commerce(path)
        populate(shop, rng)
        add_lines_and_events(path, rng)
        base = connection(path)
        calls = requests(rng)

        # Same answers first: the comparison is of equal work.
        for country, currency, region, postal, weight, total in calls[:20]:
            engine = [(r.method_id, r.rate) for r in shop.shipping_zones.calculate_rates(
                country, currency, region=region, postal_code=postal, weight=weight, order_total=total)]
            python = [(r["method_id"], r["rate"]) for r in baseline_rates(base, country, currency, region, postal,
                                                                         weight, total)]
            assert engine == python, (engine, python)
        assert [s.id for s in shop.shipments.list()] == [s["id"] for s in baseline_list(base)]

        zones = shop.shipping_zones
        engine_rates = timed(lambda c, cur, r, p, w, t: zones.calculate_rates(
            c, cur, region=r, postal_code=p, weight=w, order_total=t), calls)
        base_rates = timed(lambda *a: baseline_rates(base, *a), calls)
        lists = [()] * max(ROUNDS // 2, 20)
        engine_list = timed(shop.shipments.list, lists)
        base_list = timed(lambda: baseline_list(base), lists)

        for name, engine, baseline in (("calculate_rates", engine_rates, base_rates),
                                       ("Shipments.list", engine_list, base_list)):
            ratio = engine / baseline
            goal = GOALS[name]
            print("%-16s engine %8.0f/s  sqlite3 %8.0f/s  ratio %.2f  %s" % (
                name, engine, baseline, ratio, "ok" if ratio >= goal else "below goal %.1f" % goal))


if __name__ == "__main__":
    main()
