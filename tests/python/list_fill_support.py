"""A shop whose every list holds more rows than any list answers: a small day
of trade (test_list_plans' stocked shop), then COPIES copies of every row of
every table with an id, written with sqlite3 straight into the file (the
API would take minutes for the hundreds of thousands of rows). A copy keeps
its source's values, so it matches every filter its source matches; it has
a new id, its unique texts numbered, and its instants moved into the past by
a number of seconds of its own, so that a list's order by an instant can be
told from the order the rows were written in (the copies' seconds run in a
scrambled order). A table whose unique key holds an id of another row, or
spans columns, is left as it is: its lists are filled by hand where the
test needs them (see fill_by_hand)."""
import datetime
import re
import sqlite3
import uuid

COPIES = 1_050
# A stride prime to COPIES: copy k is moved back by (k * STRIDE) % COPIES + 1
# seconds, so the newest copies are not the first or the last written.
STRIDE = 577
_INSTANT = re.compile(r"^(\d{4}-\d\d-\d\d)[T ](\d\d:\d\d:\d\d)")
_UUID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")


def tables_with_ids(raw):
    return [name for (name,) in raw.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE '\\_%' ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%'")
        if "id" in {r[1] for r in raw.execute(f"PRAGMA table_info({name})")}
        and not re.search(r"_(data|idx|content|docsize|config)$", name)]


def unique_keys(raw, table):
    """The columns of each unique key of `table` other than its primary key."""
    return [{r[2] for r in raw.execute(f"PRAGMA index_info({index[1]})")}
            for index in raw.execute(f"PRAGMA index_list({table})").fetchall() if index[2] and index[3] != "pk"]


def numbered_columns(keys, names, rows):
    """The columns a copy numbers so that no unique key repeats: every column
    of a key of one column, one text column of a key of several that holds
    no ids (a key that holds only ids of other rows and figures, such as a
    pair of currencies, cannot be numbered and gives None)."""
    def holds_ids(column):
        return any(isinstance(v, str) and _UUID.fullmatch(v) for row in rows for n, v in zip(names, row) if n == column)

    out = set()
    for key in keys:
        if len(key) == 1:
            (column,) = key
            if holds_ids(column):
                return None
            out.add(column)
            continue
        texts = sorted(c for c in key if c not in _FIGURES and not c.endswith("_id") and not holds_ids(c)
                       and all(isinstance(v, (str, type(None))) for row in rows for n, v in zip(names, row) if n == c))
        counts = sorted(c for c in key if all(isinstance(v, int) for row in rows for n, v in zip(names, row) if n == c))
        if not texts and not counts:
            return None
        out.add((texts or counts)[0])
    return out - {"id"}


# Texts of a key that a copy cannot number: they must stay what they name.
_FIGURES = {"currency", "base_currency", "quote_currency", "asset", "network", "payer_address", "agent_registry",
            "client_address", "agent_id"}


def moved_back(text, seconds):
    """An instant's text moved `seconds` into the past, in the text's own form."""
    found = _INSTANT.match(text) if isinstance(text, str) else None
    if not found:
        return text
    at = datetime.datetime.fromisoformat(f"{found.group(1)}T{found.group(2)}") - datetime.timedelta(seconds=seconds)
    sep = text[10]
    return at.strftime(f"%Y-%m-%d{sep}%H:%M:%S") + text[found.end():]


def fill(raw, copies=COPIES):
    """Writes the copies; gives {copy id: source id} (ids as text)."""
    origin = {}
    raw.execute("BEGIN")
    for table in tables_with_ids(raw):
        info = raw.execute(f"PRAGMA table_info({table})").fetchall()
        names = [r[1] for r in info]
        integer_key = any(r[1] == "id" and r[5] and r[2].upper() == "INTEGER" for r in info)
        rows = raw.execute(f"SELECT * FROM {table}").fetchall()
        unique = numbered_columns(unique_keys(raw, table), names, rows)
        if unique is None:
            continue
        instants = [n for n in names if n.endswith("_at")]
        for row in rows:
            source = dict(zip(names, row))
            written = []
            for k in range(copies):
                values = dict(source)
                if integer_key:
                    del values["id"]
                else:
                    values["id"] = str(uuid.uuid4())
                for n in unique:
                    if isinstance(values.get(n), str):
                        values[n] = f"{values[n]}-c{k}"
                    elif isinstance(values.get(n), int):
                        values[n] += (k + 1) * 1_000_000
                back = (k * STRIDE) % copies + 1
                for n in instants:
                    values[n] = moved_back(values[n], back)
                written.append(values)
            columns = list(written[0])
            statement = f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({', '.join('?' * len(columns))})"
            for values in written:
                try:
                    cursor = raw.execute(statement, [values[c] for c in columns])
                except sqlite3.IntegrityError:
                    break  # a unique key of numbers: the row cannot be copied
                origin[str(cursor.lastrowid if integer_key else values["id"])] = str(source["id"])
    raw.execute("COMMIT")
    return origin


def more_sources(shop, raw, ids):
    """A row for each list that a day of trade leaves empty, to be copied with
    the rest; gives the arguments of the calls that read them."""
    day = datetime.datetime.now(datetime.timezone.utc)
    shop.gift_cards.charge(ids["gift_card_id"], "1.00")
    credit = shop.store_credits.list()[0].id
    shop.store_credits.apply(credit, "1.00")
    ids["store_credit_id"] = credit
    bom = shop.bom.list()[0].id
    shop.bom.add_component(bom, "Beans", 1.0, component_sku="HOT")
    ids["bom_id"] = bom
    shop.warehouse.create_location(ids["warehouse"], "A1")
    shop.tax.create_exemption(ids["customer_id"], "resale", "2026-01-01")
    shop.lots.create_lot("HOT", "HOT-SOON", 5.0, expiration_date=(day + datetime.timedelta(days=2)).isoformat())
    orders = shop.orders.list()
    shop.shipments.create(orders[0].id, "Ann Lee", "1 Main St, Springfield")
    shop.loyalty.adjust_points(ids["account_id"], 10, "earn")
    shop.credit.create_credit_account(ids["customer_id"], 0.0)
    raw.execute("UPDATE invoices SET due_date = '2020-01-01T00:00:00Z'")
    kg = shop.units_of_measure.list_uoms()[0].id
    grams = shop.units_of_measure.create_uom(ids["class_id"], "Gram", "g", "0.001").id
    shop.units_of_measure.create_rule("SYSTEM", kg, grams, "1000")
    shop.general_ledger.initialize_chart_of_accounts()
    shop.promotions.activate(ids["promotion_id"])
    shop.fulfillment.create_wave(ids["warehouse"], [orders[0].id])
    shop.fraud.create_assessment(orders[0].id, [])
    return {
        "activity_logs.history_for_subject": {"subject_type": "order", "subject_id": ids["order_id"]},
        "loyalty.get_transactions": {"account_id": ids["account_id"]},
    }
