"""Baseline for bench_tax_bench: the same tax calculation through Python's
sqlite3 and decimal modules, on the database file the native bench made.

  python3 tax_baseline.py DB_PATH CALCULATIONS

Per calculation, as the engine does it: one connection in a read
transaction, the settings row, the active rates in effect today of the
jurisdictions coded as the address's country and "<country>-<state>" with
those jurisdictions' names (one statement per category), then the line,
compound and shipping arithmetic, the breakdown, the jurisdiction summaries
and the rounding. Prints "per_second N" and "total_tax T".
"""
import datetime
import decimal
import sqlite3
import sys
import time

RATES_AT_ADDRESS = (
    "SELECT r.id, r.jurisdiction_id, r.tax_type, r.product_category, r.rate, r.name, r.description, "
    "r.is_compound, r.priority, r.threshold_min, r.threshold_max, r.fixed_amount, r.effective_from, "
    "r.effective_to, r.active, r.created_at, r.updated_at, j.name, j.code, j.level "
    "FROM tax_rates r JOIN tax_jurisdictions j ON j.id = r.jurisdiction_id "
    "WHERE j.code IN (?1, ?2) AND r.product_category = ?3 AND r.active = 1 AND r.effective_from <= ?4 "
    "AND (r.effective_to IS NULL OR r.effective_to >= ?4) "
    "ORDER BY r.priority, j.code <> ?1, r.name")
SETTINGS = ("SELECT id, enabled, calculation_method, compound_method, tax_shipping, tax_handling, tax_gift_wrap, "
            "origin_address, default_product_category, rounding_mode, decimal_places, validate_addresses, "
            "tax_provider, provider_credentials, created_at, updated_at FROM tax_settings WHERE id = 'default'")

D = decimal.Decimal
decimal.getcontext().prec = 40


def dec(text):
    return None if text is None or text == "" else D(text)


def rates_for(conn, country, state, category, day):
    combined = None if state is None else country + "-" + state
    out = []
    for r in conn.execute(RATES_AT_ADDRESS, (country, combined, category, day)):
        out.append({"jurisdiction_id": r[1], "tax_type": r[2], "rate": D(r[4]), "name": r[5],
                    "is_compound": r[7] != 0, "priority": r[8], "threshold_min": dec(r[9]),
                    "threshold_max": dec(r[10]), "fixed_amount": dec(r[11]),
                    "jurisdiction": (r[17], r[18], r[19])})
    return out


def calculate(conn, lines, country, state, shipping):
    conn.execute("BEGIN")
    settings = conn.execute(SETTINGS).fetchone()
    tax_shipping, rounding, places = settings[4] != 0, settings[9], settings[10]
    day = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    rate_cache, jurisdictions, breakdown = {}, {}, {}

    def apply(category, amount, running, details):
        if category not in rate_cache:
            rate_cache[category] = rates_for(conn, country, state, category, day)
        for rate in rate_cache[category]:
            if amount <= 0:
                continue
            if rate["threshold_min"] is not None and amount < rate["threshold_min"]:
                continue
            base = amount if rate["threshold_max"] is None else min(amount, rate["threshold_max"])
            if base <= 0:
                continue
            if rate["fixed_amount"] is not None:
                tax = rate["fixed_amount"]
            else:
                if rate["is_compound"]:
                    base = base + running
                tax = base * rate["rate"]
            running += tax
            jid = rate["jurisdiction_id"]
            name, code, level = rate["jurisdiction"]
            summary = jurisdictions.setdefault(jid, [name, code, level, D(0), D(0)])
            summary[3] += rate["rate"]
            summary[4] += tax
            key = (jid, rate["tax_type"])
            entry = breakdown.setdefault(key, [D(0), D(0)])
            entry[0] += base
            entry[1] += tax
            if details is not None:
                details.append((rate["tax_type"], name, rate["rate"], tax))
        return running

    subtotal, total_tax = D(0), D(0)
    for qty, price, discount, category in lines:
        taxable = max(qty * price - discount, D(0))
        subtotal += taxable
        details = []
        line_tax = apply(category, taxable, D(0), details)
        if taxable != 0:
            _ = line_tax / taxable
        total_tax += line_tax
    shipping_tax = D(0)
    if tax_shipping and shipping is not None:
        shipping_tax = apply("standard", max(shipping, D(0)), D(0), None)
        total_tax += shipping_tax
    mode = decimal.ROUND_HALF_UP if rounding == "half_up" else decimal.ROUND_HALF_EVEN
    quantum = D(1).scaleb(-places)
    total_tax = total_tax.quantize(quantum, rounding=mode)
    shipping_tax = shipping_tax.quantize(quantum, rounding=mode)
    total = subtotal + total_tax + (shipping or D(0))
    conn.execute("COMMIT")
    return total_tax, shipping_tax, total


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA foreign_keys = ON")
    lines = [(D(i + 1), D("19.99"), D("1.00"), "standard") for i in range(10)]
    for _ in range(200):
        calculate(conn, lines, "CA", "QC", D("7.50"))
    start = time.perf_counter()
    first = None
    for i in range(count):
        result = calculate(conn, lines, "CA", "QC", D("7.50"))
        if first is None:
            first = result
    elapsed = time.perf_counter() - start
    print("per_second %.1f" % (count / elapsed))
    print("total_tax %s" % first[0])


if __name__ == "__main__":
    main()
