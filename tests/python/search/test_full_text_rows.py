"""The full-text rows of products, customers, orders and inventory items are
keyed by their source row's rowid: a file whose schema was made by the
scripts before that change opens, is mended, and searches as it did; writes
afterwards keep exactly one full-text row per source row."""
import hashlib
import pathlib
import sqlite3

import kestrune_embedded as ke
import pytest
from search_support import new_id

SCRIPTS = pathlib.Path(__file__).resolve().parents[3] / "engine" / "storage" / "migrations"
FTS_TABLES = [("product_fts", "products"), ("customer_fts", "customers"), ("order_fts", "orders"),
              ("inventory_fts", "inventory_items")]


def older_file(path):
    """A database made by every script before the rowid-keyed full-text
    tables, recorded in _migrations as the engine records them, with rows
    written through the older triggers."""
    scripts = sorted(p for p in SCRIPTS.glob("*.sql") if p.name < "074")
    assert scripts[-1].name == "073_a2a_dispute_kernel.sql"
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


def fts_rows(conn, fts, source):
    """(rowid, entity_id) of the full-text table and the source's (rowid, id)."""
    return (sorted(conn.execute("SELECT rowid, entity_id FROM %s" % fts).fetchall()),
            sorted(conn.execute("SELECT rowid, id FROM %s" % source).fetchall()))


def test_an_older_file_is_mended_when_it_opens_and_searches_as_before(tmp_path, service):
    path = str(tmp_path / "older.db")
    ids = older_file(path)
    conn = sqlite3.connect(path, isolation_level=None)
    before = {fts: sorted(r[0] for r in conn.execute("SELECT entity_id FROM %s" % fts)) for fts, _ in FTS_TABLES}
    conn.close()

    shop = ke.Commerce(path)
    conn = sqlite3.connect(path, isolation_level=None)
    assert conn.execute("SELECT COUNT(*) FROM _migrations WHERE name = '074_fts_rowid_keys_and_list_indexes'"
                        ).fetchone() == (1,)
    for fts, source in FTS_TABLES:
        keyed, sources = fts_rows(conn, fts, source)
        assert keyed == sources, fts  # every row at its source's rowid, none left over
        assert sorted(r[1] for r in keyed) == before[fts], fts
        for trigger in ("ai", "ad", "au"):
            (sql,) = conn.execute("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?",
                                  ("%s_%s" % (fts, trigger),)).fetchone()
            assert "rowid" in sql and "entity_id =" not in sql, (fts, trigger)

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
    assert keyed == sources == [(1, 1)]
    assert raw.execute("SELECT COUNT(*) FROM inventory_fts WHERE inventory_fts MATCH 'third'").fetchone() == (1,)
    assert raw.execute("SELECT COUNT(*) FROM inventory_fts WHERE inventory_fts MATCH 'first OR second'"
                       ).fetchone() == (0,)
