"""The full-text rows of products, customers, orders and inventory items are
found through keys a backup keeps (a key table's INTEGER PRIMARY KEY, or the
stock item's integer id), never by scanning: a file whose schema was made by
older scripts opens, is mended, and searches as it did; a file backed up as
SQL text and restored (which numbers the records' rowids afresh) keeps one
full-text row per record, with its current text, through later writes."""
import hashlib
import pathlib
import sqlite3
import subprocess

import kestrune_embedded as ke
import pytest
from search_support import new_id

SCRIPTS = pathlib.Path(__file__).resolve().parents[3] / "engine" / "storage" / "migrations"
FTS_TABLES = [("product_fts", "products"), ("customer_fts", "customers"), ("order_fts", "orders"),
              ("inventory_fts", "inventory_items")]


def older_file(path, before="074", last="073_a2a_dispute_kernel.sql"):
    """A database made by every script before `before` (by default those
    before the rowid-keyed full-text tables), recorded in _migrations as the
    engine records them, with rows written through the older triggers."""
    scripts = sorted(p for p in SCRIPTS.glob("*.sql") if p.name < before)
    assert scripts[-1].name == last
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("CREATE TABLE _migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, checksum TEXT,"
                 " applied_at TEXT NOT NULL DEFAULT (datetime('now')))")
    for script in scripts:
        text = script.read_bytes()
        conn.executescript(text.decode())
        conn.execute("INSERT INTO _migrations (name, checksum) VALUES (?, ?)",
                     (script.stem, hashlib.sha256(text).hexdigest()))
    ids = {}
    conn.execute("BEGIN")
    for n, word in enumerate(["kettle", "lantern", "saddle"]):
        ids[word] = new_id()
        conn.execute("INSERT INTO products (id, name, slug, description) VALUES (?, ?, ?, ?)",
                     (ids[word], "Brass " + word, "brass-" + word, "old " + word))
        cid = new_id()
        conn.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, ?, ?)",
                     (cid, "%s@example.com" % word, word.title(), "Smith"))
        conn.execute("INSERT INTO orders (id, order_number, customer_id, notes) VALUES (?, ?, ?, ?)",
                     (new_id(), "ORD-%d" % n, cid, "ship the " + word))
        conn.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", ("SKU-" + word, word))
    # An update and a delete through the older triggers.
    conn.execute("UPDATE products SET description = 'polished kettle' WHERE id = ?", (ids["kettle"],))
    conn.execute("DELETE FROM products WHERE id = ?", (ids["saddle"],))
    conn.execute("COMMIT")
    conn.close()
    return ids


KEYS = {"product_fts": "product_fts_keys", "customer_fts": "customer_fts_keys", "order_fts": "order_fts_keys"}


def fts_rows(conn, fts, source):
    """The full-text table's entity ids and the source's ids, each sorted as
    text; every full-text row must sit at its record's key."""
    if fts in KEYS:
        misplaced = conn.execute("SELECT COUNT(*) FROM %s f LEFT JOIN %s k ON k.entity_id = f.entity_id"
                                 " WHERE k.fts_rowid IS NOT f.rowid" % (fts, KEYS[fts])).fetchone()[0]
    else:
        misplaced = conn.execute("SELECT COUNT(*) FROM %s WHERE rowid IS NOT entity_id" % fts).fetchone()[0]
    assert misplaced == 0, fts
    return (sorted(str(r[0]) for r in conn.execute("SELECT entity_id FROM %s" % fts)),
            sorted(str(r[0]) for r in conn.execute("SELECT id FROM %s" % source)))


def test_an_older_file_is_mended_when_it_opens_and_searches_as_before(tmp_path, service):
    path = str(tmp_path / "older.db")
    ids = older_file(path)
    conn = sqlite3.connect(path, isolation_level=None)
    before = {fts: sorted(str(r[0]) for r in conn.execute("SELECT entity_id FROM %s" % fts)) for fts, _ in FTS_TABLES}
    conn.close()

    shop = ke.Commerce(path)
    conn = sqlite3.connect(path, isolation_level=None)
    assert conn.execute("SELECT COUNT(*) FROM _migrations WHERE name = '074_fts_rowid_keys_and_list_indexes'"
                        ).fetchone() == (1,)
    for fts, source in FTS_TABLES:
        keyed, sources = fts_rows(conn, fts, source)
        assert keyed == sources, fts  # one row per record, none left over
        assert keyed == before[fts], fts
        for trigger in ("ai", "ad", "au"):
            (sql,) = conn.execute("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?",
                                  ("%s_%s" % (fts, trigger),)).fetchone()
            # Found by key, never by the full-text table's unindexed entity_id.
            assert "rowid" in sql and "%s WHERE entity_id" % fts not in sql, (fts, trigger)

    vs = shop.vector("sk-test")
    assert [r.id for r in vs.search_products("polished")] == [ids["kettle"]]
    assert [r.id for r in vs.search_products("lantern")] == [ids["lantern"]]
    assert vs.search_products("saddle") == []
    assert [r.email for r in vs.search_customers("lantern")] == ["lantern@example.com"]

    # Writes after the change keep one full-text row per source row.
    conn.execute("UPDATE products SET name = 'Copper lantern' WHERE id = ?", (ids["lantern"],))
    conn.execute("DELETE FROM products WHERE id = ?", (ids["kettle"],))
    conn.execute("UPDATE orders SET status = 'confirmed'")
    for fts, source in FTS_TABLES:
        keyed, sources = fts_rows(conn, fts, source)
        assert keyed == sources, fts
    assert [r.name for r in vs.search_products("copper")] == ["Copper lantern"]
    assert vs.search_products("polished") == []
    assert conn.execute("SELECT COUNT(*) FROM order_fts WHERE order_fts MATCH 'confirmed'").fetchone() == (3,)

    # Opening again changes nothing.
    ke.Commerce(path)
    assert conn.execute("SELECT COUNT(*) FROM _migrations WHERE name LIKE '074%'").fetchone() == (1,)


def test_a_replaced_stock_item_leaves_one_full_text_row(commerce, raw):
    # A conflict resolved by REPLACE removes the old row without its delete
    # trigger, and the new row has the same rowid (the item's integer id):
    # the insert trigger finds the old full-text row there and puts the new
    # one in its place.
    for word in ("first", "second", "third"):
        raw.execute("INSERT OR REPLACE INTO inventory_items (id, sku, name) VALUES (1, 'S1', ?)", (word,))
    keyed, sources = fts_rows(raw, "inventory_fts", "inventory_items")
    assert keyed == sources == ["1"]
    assert raw.execute("SELECT COUNT(*) FROM inventory_fts WHERE inventory_fts MATCH 'third'").fetchone() == (1,)
    assert raw.execute("SELECT COUNT(*) FROM inventory_fts WHERE inventory_fts MATCH 'first OR second'"
                       ).fetchone() == (0,)


# Each full-text table's text and the text its records hold now.
FTS_TEXT = {
    "product_fts": "SELECT entity_id, name || ' ' || description || ' ' || slug FROM product_fts",
    "customer_fts": "SELECT entity_id, first_name || ' ' || last_name || ' ' || email FROM customer_fts",
    "order_fts": "SELECT entity_id, order_number || ' ' || status || ' ' || notes FROM order_fts",
    "inventory_fts": "SELECT CAST(entity_id AS TEXT), sku || ' ' || name || ' ' || description FROM inventory_fts",
}
SOURCE_TEXT = {
    "product_fts": "SELECT id, name || ' ' || description || ' ' || slug FROM products",
    "customer_fts": "SELECT id, first_name || ' ' || last_name || ' ' || email FROM customers",
    "order_fts": "SELECT id, order_number || ' ' || status || ' ' || COALESCE(notes, '') FROM orders",
    "inventory_fts": "SELECT CAST(id AS TEXT), sku || ' ' || name || ' ' || COALESCE(description, '')"
                     " FROM inventory_items",
}


def full_text_mismatches(conn):
    """Per full-text table: records without exactly one row holding their
    current text, and rows of no record; empty when the index is sound."""
    found = {}
    for fts, _ in FTS_TABLES:
        rows = sorted(conn.execute(FTS_TEXT[fts]).fetchall())
        records = sorted(conn.execute(SOURCE_TEXT[fts]).fetchall())
        if rows != records:
            found[fts] = (len(set(records) - set(rows)), len(set(rows) - set(records)), len(rows) - len(records))
    return found


def assert_words_find(conn, words):
    """Each word finds exactly the records given (none for a word no record has any more)."""
    for (fts, word), ids in words.items():
        hits = sorted(str(r[0]) for r in conn.execute("SELECT entity_id FROM %s WHERE %s MATCH ?" % (fts, fts),
                                                      (word,)))
        assert hits == sorted(ids), (fts, word)


def dump_and_restore(src, dst):
    """A backup as SQL text with the sqlite3 shell, restored into a new file."""
    sql = subprocess.run(["sqlite3", str(src), ".dump"], check=True, capture_output=True, text=True).stdout
    subprocess.run(["sqlite3", str(dst)], input=sql, check=True, capture_output=True, text=True)


def renumbered(src, dst, table):
    """How many rows of `table` have another rowid in the restored file."""
    ids = {}
    for path in (src, dst):
        conn = sqlite3.connect(str(path))
        ids[path] = dict(conn.execute("SELECT id, rowid FROM %s" % table))
        conn.close()
    assert ids[src].keys() == ids[dst].keys()
    return sum(1 for key, rowid in ids[src].items() if ids[dst][key] != rowid)


def host_writes(conn, ids, words):
    """Renames, deletes and INSERT OR REPLACE by host SQL on kept records of
    `ids` (table -> list of ids), updating `words` ((fts, word) -> ids)."""
    p, c, o = ids["products"], ids["customers"], ids["orders"]
    conn.execute("UPDATE products SET name = 'Item renamedp' WHERE id = ?", (p[0],))
    words[("product_fts", "renamedp")] = [p[0]]
    words[("product_fts", "pa%s" % p[0][:8])] = []
    conn.execute("DELETE FROM products WHERE id = ?", (p[1],))
    words[("product_fts", "pa%s" % p[1][:8])] = []
    conn.execute("INSERT OR REPLACE INTO products (id, name, slug, description) VALUES (?, 'Item replacedp', ?, '')",
                 (p[2], "slug-" + p[2]))
    words[("product_fts", "replacedp")] = [p[2]]
    words[("product_fts", "pa%s" % p[2][:8])] = []
    conn.execute("UPDATE customers SET first_name = 'renamedc' WHERE id = ?", (c[0],))
    words[("customer_fts", "renamedc")] = [c[0]]
    conn.execute("DELETE FROM customers WHERE id = ?", (c[1],))
    conn.execute("INSERT OR REPLACE INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'replacedc', 'Smith')",
                 (c[2], "replaced@example.com"))
    words[("customer_fts", "replacedc")] = [c[2]]
    conn.execute("UPDATE orders SET notes = 'renamedo' WHERE id = ?", (o[0],))
    words[("order_fts", "renamedo")] = [o[0]]
    conn.execute("DELETE FROM orders WHERE id = ?", (o[1],))
    conn.execute("INSERT OR REPLACE INTO orders (id, order_number, customer_id, notes) VALUES (?, 'ORD-R', ?, 'replacedo')",
                 (o[2], c[0]))
    words[("order_fts", "replacedo")] = [o[2]]


def test_a_restored_backup_keeps_one_full_text_row_per_record_with_its_current_text(tmp_path, commerce, raw, db_path):
    words, ids, made = {}, {"products": [], "customers": [], "orders": []}, []
    for i in range(24):
        p = commerce.products.create("Item pa%s" % i, "")
        cust = commerce.customers.create("c%d@example.com" % i, "ca%d" % i, "Smith")
        order = commerce.orders.create(cust.id, [ke.CreateOrderItemInput("S-1", "Item", 1, 1.0)], notes="oa%d" % i)
        raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", ("SKU-%d" % i, "ia%d" % i))
        made.append((p.id, cust.id, order.id))
    for i, record in enumerate(made):
        if i % 3 == 0:  # the host deletes every third before the backup
            for table, key in zip(("products", "customers", "orders"), record):
                raw.execute("DELETE FROM %s WHERE id = ?" % table, (key,))
            continue
        for table, key in zip(("products", "customers", "orders"), record):
            ids[table].append(key)
    # Words by the id's first characters, so that a record's words stay its own.
    raw.execute("UPDATE products SET name = 'Item pa' || substr(id, 1, 8)")
    for pid in ids["products"]:
        words[("product_fts", "pa" + pid[:8])] = [pid]
    raw.execute("PRAGMA wal_checkpoint(TRUNCATE)")

    restored = tmp_path / "restored.db"
    dump_and_restore(db_path, restored)
    for table in ("products", "customers", "orders"):
        assert renumbered(db_path, restored, table) > 0, table  # the restore did number them afresh

    shop = ke.Commerce(str(restored))
    conn = sqlite3.connect(str(restored), isolation_level=None, timeout=30)
    assert full_text_mismatches(conn) == {}
    mirror = shop.products.create("Mirror", "")
    words[("product_fts", "mirror")] = [mirror.id]
    newcomer = shop.customers.create("new@example.com", "Newcomer", "Smith")
    words[("customer_fts", "newcomer")] = [newcomer.id]
    shop.orders.update_status(ids["orders"][3], "confirmed")
    words[("order_fts", "confirmed")] = [ids["orders"][3]]
    host_writes(conn, ids, words)

    assert full_text_mismatches(conn) == {}
    assert_words_find(conn, words)
    for fts, source in FTS_TABLES:
        keyed, sources = fts_rows(conn, fts, source)
        assert keyed == sources, fts
    conn.close()


def test_a_file_mixed_up_by_a_restore_is_mended_when_it_opens(tmp_path):
    # A file of the scripts before the key tables, restored from a backup and
    # then written through the triggers that found rows by rowid.
    older = tmp_path / "older.db"
    older_file(str(older), before="076", last="075_x402_store_settings.sql")
    conn = sqlite3.connect(str(older), isolation_level=None)
    conn.execute("BEGIN")
    for i in range(30):
        conn.execute("INSERT INTO products (id, name, slug, description) VALUES (?, ?, ?, '')",
                     (new_id(), "Extra e%d" % i, "extra-%d" % i))
    conn.execute("DELETE FROM products WHERE rowid % 3 = 0")
    conn.execute("COMMIT")
    conn.close()
    restored = tmp_path / "restored.db"
    dump_and_restore(older, restored)
    assert renumbered(older, restored, "products") > 0
    conn = sqlite3.connect(str(restored), isolation_level=None, timeout=30)
    conn.execute("INSERT INTO products (id, name, slug, description) VALUES (?, 'Mirror', 'mirror', '')", (new_id(),))
    conn.execute("UPDATE products SET description = 'dusted' WHERE name LIKE 'Extra e1%'")
    assert "product_fts" in full_text_mismatches(conn)  # the rows are mixed up

    ke.Commerce(str(restored))
    assert full_text_mismatches(conn) == {}
    for fts, source in FTS_TABLES:
        keyed, sources = fts_rows(conn, fts, source)
        assert keyed == sources, fts
    conn.close()


def seed(conn, start, count):
    conn.execute("BEGIN")
    for i in range(start, start + count):
        conn.execute("INSERT INTO products (id, name, slug, description) VALUES (?, ?, ?, '')",
                     ("p%d" % i, "Item %d" % i, "item-%d" % i))
        conn.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'Ann', 'Smith')",
                     ("c%d" % i, "c%d@example.com" % i))
        conn.execute("INSERT INTO orders (id, order_number, customer_id) VALUES (?, ?, 'c0')", ("o%d" % i, "N-%d" % i))
    conn.execute("COMMIT")


def steps(conn, sql):
    """Virtual machine steps one statement takes, its triggers included."""
    counted = [0]

    def tick():
        counted[0] += 1
        return 0

    conn.set_progress_handler(tick, 1)
    conn.execute(sql)
    conn.set_progress_handler(None, 1)
    return counted[0]


UPDATES = [
    "UPDATE products SET name = 'Renamed lamp' WHERE id = 'p7'",
    "UPDATE customers SET last_name = 'Byron' WHERE id = 'c7'",
    "UPDATE orders SET status = 'confirmed' WHERE id = 'o7'",
    "DELETE FROM products WHERE id = 'p9'",
]


@pytest.mark.parametrize("sql", UPDATES)
def test_a_write_finds_its_full_text_row_without_reading_the_table(commerce, raw, sql):
    seed(raw, 0, 100)
    small = steps(raw, sql)
    seed(raw, 100, 5000)
    large = steps(raw, sql.replace("p7", "p8").replace("c7", "c8").replace("o7", "o8").replace("p9", "p10"))
    # Reading the 5,000 added rows would take at least one step each; what
    # grows instead is the full-text index's own bookkeeping.
    assert large < small + 2500, (small, large)
