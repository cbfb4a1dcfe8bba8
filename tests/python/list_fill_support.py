"""A shop whose every list holds more rows than any list answers: a small day
of trade (test_list_plans' stocked shop), then COPIES copies of every row of
every table with an id, written with sqlite3 straight into the file (the
API would take minutes for the hundreds of thousands of rows). A copy keeps
its source's values, so it matches every filter its source matches; it has
a new id, its unique texts numbered, and its instants moved into the past by
a number of seconds of its own, so that a list's order by an instant can be
told from the order the rows were written in (the copies' seconds run in a
scrambled order). A table with no id, or whose unique key holds only ids
of other rows and figures, is left as it is: fill_by_hand writes its rows
under keys of their own."""
import datetime
import json
import re
import sqlite3
import uuid

import kestrune_embedded as ke

COPIES = 1_050
# A stride prime to COPIES: copy k is moved back by (k * STRIDE) % COPIES + 1
# seconds, so the newest copies are not the first or the last written.
STRIDE = 577
NAME_STRIDE = 331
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


# The priorities a table's text column takes, where a list orders by it.
_PRIORITIES = {"backorders": ("low", "normal", "high", "critical")}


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
                if isinstance(values.get("priority"), int):
                    values["priority"] = (k * STRIDE) % 3  # so that an order by priority shows
                elif table in _PRIORITIES and values.get("priority") in _PRIORITIES[table]:
                    values["priority"] = _PRIORITIES[table][(k * STRIDE) % len(_PRIORITIES[table])]
                if "name" not in unique and isinstance(values.get("name"), str):
                    # Names in an order of their own (another stride than the
                    # instants'), so that an order by name shows.
                    values["name"] = f"{values['name']} {(k * NAME_STRIDE) % copies:04d}"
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
    shop.backorder.create_backorder(orders[0].id, ids["customer_id"], "HOT", 2.0, "high")
    raw.execute("UPDATE backorders SET expected_date = '2020-01-01T00:00:00Z'")
    raw.execute("UPDATE credit_accounts SET current_balance = '5.00'")
    bill = shop.accounts_payable.list_bills()[0].id
    prepayment = shop.prepayments.list()[0].id
    shop.prepayments.apply(prepayment, "bill", bill, "1.00")
    vendor_credit = shop.vendor_credits.list()[0].id
    shop.vendor_credits.apply(vendor_credit, "bill", bill, "1.00")
    shop.purgatory.ingest("EXT-1", [ke.IngestLineItemInput("HOT", "1")])
    now = day.isoformat()
    raw.execute("INSERT INTO company_shipping_addresses (id, company_id, line1, city, country, created_at, "
                "updated_at) VALUES (?, ?, '1 Main St', 'Springfield', 'US', ?, ?)",
                (str(uuid.uuid4()), ids["company_id"], now, now))
    raw.execute("INSERT INTO receipt_items (id, receipt_id, line_number, sku, expected_quantity, created_at, "
                "updated_at) VALUES (?, ?, 1, 'HOT', '1', ?, ?)", (str(uuid.uuid4()), ids["receipt_id"], now, now))
    raw.execute("INSERT INTO pick_tasks (id, wave_id, order_id, order_item_id, warehouse_id, sku, source_location_id, "
                "quantity_requested, created_at, updated_at) SELECT ?, (SELECT id FROM waves), ?, ?, ?, 'HOT', "
                "(SELECT id FROM locations WHERE code = 'A1'), '1', ?, ?",
                (str(uuid.uuid4()), orders[0].id, orders[0].items[0].id, int(ids["warehouse"]), now, now))
    return {
        "activity_logs.history_for_subject": {"subject_type": "order", "subject_id": ids["order_id"]},
        "loyalty.get_transactions": {"account_id": ids["account_id"]},
        "prepayments.list_applications": {"id": prepayment},
        "vendor_credits.list_applications": {"id": vendor_credit},
        "integration_field_mappings.distinct_groups": {"integration_account": "acct"},
        "analytics.revenue_by_period": {"period": "all_time", "granularity": "day"},
    }


def _copy_rows(raw, table, source, changes):
    """Writes a copy of the row `source` (a dict) for each dict of `changes`,
    with a new id where the table has one, and instants moved back in the
    copier's scrambled order; gives the ids written."""
    written = []
    for k, change in enumerate(changes):
        values = dict(source)
        if "id" in values:
            values["id"] = str(uuid.uuid4())
        back = (k * STRIDE) % COPIES + 1
        for n in values:
            if n.endswith("_at"):
                values[n] = moved_back(values[n], back)
        values.update(change)
        columns = list(values)
        raw.execute(f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({', '.join('?' * len(columns))})",
                    [values[c] for c in columns])
        written.append(values.get("id"))
    return written


def _row(raw, sql, params=()):
    cursor = raw.execute(sql, params)
    return dict(zip([d[0] for d in cursor.description], cursor.fetchone()))


def _ids(raw, sql, params=()):
    return [r[0] for r in raw.execute(sql, params)]


def fill_by_hand(raw, ids, origin, currencies):
    """After fill: the rows a copy cannot make, as a unique key of ids or of
    figures stops it (a customer's one credit account, a segment's members,
    an order's one assessment, an identity's registry and number, a pair of
    currencies, an entry of a product in a level), each written under a key
    of its own; and the copies moved apart where a report counts what they
    differ in (the days orders were placed on, the SKUs sold and moved, the
    groups of an account). Adds the copies of rows with ids to `origin`;
    gives {list: the number of rows the shop holds that its call matches},
    counted from the file, for the lists whose rows carry no id."""
    raw.execute("BEGIN")
    customers = _ids(raw, "SELECT id FROM customers ORDER BY rowid")
    new_ids = [str(uuid.uuid4()) for _ in range(COPIES)]

    account = _row(raw, "SELECT * FROM credit_accounts")
    others = [c for c in customers if c != account["customer_id"]][:COPIES]
    for copy in _copy_rows(raw, "credit_accounts", account, [{"customer_id": c} for c in others]):
        origin[copy] = account["id"]
    identity = _row(raw, "SELECT * FROM agent_identities")
    for copy in _copy_rows(raw, "agent_identities", identity,
                           [{"agent_id": str(1_000 + k)} for k in range(COPIES)]):
        origin[copy] = identity["id"]
    member = _row(raw, "SELECT * FROM segment_memberships")
    _copy_rows(raw, "segment_memberships", member,
               [{"customer_id": c} for c in customers if c != member["customer_id"]][:COPIES])
    assessment = _row(raw, "SELECT * FROM fraud_assessments")
    _copy_rows(raw, "fraud_assessments", assessment,
               [{"order_id": o} for o in _ids(raw, "SELECT id FROM orders WHERE id NOT IN "
                                                   "(SELECT order_id FROM fraud_assessments)")][:COPIES])
    rate = _row(raw, "SELECT * FROM exchange_rates")
    stored = set(raw.execute("SELECT base_currency, quote_currency FROM exchange_rates"))
    _copy_rows(raw, "exchange_rates", rate, [{"base_currency": b, "quote_currency": q} for b in currencies
                                             for q in currencies if b != q and (b, q) not in stored])
    now = rate["created_at"]
    for table, parent, key, value in (
            ("channel_product_mappings", "channel_id", ids["channel_id"],
             {"internal_sku": "HOT", "created_at": now, "updated_at": now}),
            ("company_price_overrides", "company_id", ids["company_id"],
             {"price": "9.00", "created_at": now, "updated_at": now}),
            ("price_level_entries", "price_level_id", ids["price_level_id"],
             {"price": "8.00", "created_at": now, "updated_at": now}),
            ("price_schedule_entries", "price_schedule_id", ids["price_schedule_id"],
             {"price": "7.00", "created_at": now, "updated_at": now})):
        source = {parent: key, **value}
        changes = [{"product_id": new_ids[k]} for k in range(COPIES)]
        if table == "channel_product_mappings":
            for k, change in enumerate(changes):
                change["channel_sku"] = f"WEB-{(k * NAME_STRIDE) % COPIES:04d}"
        _copy_rows(raw, table, source, changes)

    # Every copy of one order placed a day further back, so that the orders
    # fall on more days than any list answers.
    placed = ids["order_id"]
    for k, (copy, at) in enumerate(raw.execute(
            "SELECT id, created_at FROM orders WHERE id IN (SELECT value FROM json_each(?))",
            (json.dumps([c for c, s in origin.items() if s == placed]),)).fetchall()):
        raw.execute("UPDATE orders SET created_at = ? WHERE id = ?", (moved_back(at, (k + 1) * 86_400), copy))
    # Each copied order line a SKU and a total of its own: a row each in the
    # reports of products sold, ranked by totals that differ.
    raw.execute("UPDATE order_items SET sku = sku || '-' || rowid, "
                "total = printf('%d.%02d', rowid % 89 + 1, rowid % 97) WHERE id IN (SELECT value FROM json_each(?))",
                (json.dumps(sorted(_copied(raw, "order_items", origin))),))
    # A movement of each SKU that has none, of a quantity of its own.
    moved = _row(raw, "SELECT * FROM inventory_transactions ORDER BY id LIMIT 1")
    del moved["id"]
    _copy_rows(raw, "inventory_transactions", moved, [
        {"item_id": item, "quantity": str((k * STRIDE) % COPIES + 1)} for k, item in enumerate(_ids(
            raw, "SELECT id FROM inventory_items WHERE id NOT IN (SELECT item_id FROM inventory_transactions)"))])
    # A default address now and then, and receipt lines numbered in an order
    # of their own, so that the lists' orders by them show.
    raw.execute("UPDATE company_shipping_addresses SET is_default = (rowid % 7 = 0)")
    raw.execute(f"UPDATE receipt_items SET line_number = (rowid * {STRIDE}) % {COPIES + 1} + 1")
    # The account's groups, each copy of its mappings in a group of its own.
    raw.execute("UPDATE integration_field_mappings SET mapping_group = mapping_group || '-' || rowid "
                "WHERE integration_account = 'acct' AND rowid > (SELECT MIN(rowid) FROM integration_field_mappings)")
    raw.execute("COMMIT")

    month_ago = moved_back(now, 30 * 86_400)
    counted = {
        "CurrencyOperations.list_rates": "SELECT COUNT(*) FROM exchange_rates",
        "CurrencyOperations.get_rates_for": "SELECT COUNT(*) FROM exchange_rates WHERE base_currency = 'USD'",
        "Segments.list_members": ("SELECT COUNT(*) FROM segment_memberships WHERE segment_id = ?", ids["segment_id"]),
        "Fraud.list_assessments": "SELECT COUNT(*) FROM fraud_assessments",
        "Channels.list_product_mappings":
            ("SELECT COUNT(*) FROM channel_product_mappings WHERE channel_id = ?", ids["channel_id"]),
        "Companies.list_price_overrides":
            ("SELECT COUNT(*) FROM company_price_overrides WHERE company_id = ?", ids["company_id"]),
        "PriceLevels.list_entries":
            ("SELECT COUNT(*) FROM price_level_entries WHERE price_level_id = ?", ids["price_level_id"]),
        "PriceSchedules.list_entries":
            ("SELECT COUNT(*) FROM price_schedule_entries WHERE price_schedule_id = ?", ids["price_schedule_id"]),
        "IntegrationFieldMappings.distinct_groups":
            "SELECT COUNT(DISTINCT mapping_group) FROM integration_field_mappings WHERE integration_account = 'acct'",
        "Analytics.revenue_by_period": "SELECT COUNT(DISTINCT substr(created_at, 1, 10)) FROM orders "
                                       "WHERE status NOT IN ('cancelled', 'refunded')",
        "Analytics.top_products": ("SELECT COUNT(DISTINCT oi.sku) FROM orders o JOIN order_items oi "
                                   "ON oi.order_id = o.id WHERE o.created_at >= ? "
                                   "AND o.status NOT IN ('cancelled', 'refunded')", month_ago),
        "Analytics.inventory_movement": ("SELECT COUNT(DISTINCT item_id) FROM inventory_transactions "
                                         "WHERE created_at >= ?", month_ago),
    }
    counted["Analytics.product_performance"] = counted["Analytics.top_products"]
    out = {}
    for name, query in counted.items():
        sql, *params = (query,) if isinstance(query, str) else query
        out[name] = raw.execute(sql, params).fetchone()[0]
    return out


def _copied(raw, table, origin):
    """The ids of the copies in `table`."""
    return set(_ids(raw, f"SELECT id FROM {table} WHERE id IN (SELECT value FROM json_each(?))",
                    (json.dumps(list(origin)),)))
