-- 076_fts_key_tables
-- The full-text copies of products, customers, orders and inventory items,
-- rebuilt so that a copy's row is found through something a backup keeps.
-- Since 074 a copy's row had its source row's implicit rowid; SQLite keeps
-- those through VACUUM but not through a dump and restore (the sqlite3
-- shell's .dump numbers products, customers and orders afresh while the
-- full-text tables keep theirs), after which a write replaced another
-- record's copy.
--
-- Each of the three tables keyed by text now has a small key table whose
-- INTEGER PRIMARY KEY (which a dump writes out) is the rowid of the copy's
-- row, with a unique index on the record's id; the triggers find the row
-- through it, one index look-up each, never a scan of the full-text table.
-- Inventory items are keyed by an INTEGER PRIMARY KEY already, so their
-- copy's rowid is that id.
--
-- An insert first removes the copy kept under the new row's id: a host's
-- INSERT OR REPLACE deletes the old row without a delete trigger, and its
-- copy goes here. A key is added only where none exists, never by a
-- conflict clause: the statement that fires a trigger lends it its own
-- (an outer OR REPLACE would replace the key and strand the old copy).
--
-- The tables keep their names and columns, the triggers their names; every
-- table and key is refilled from its source, so a file made by 074, or one
-- already mixed up by a restore, is mended when it opens.

-- Products -----------------------------------------------------------------

DROP TRIGGER IF EXISTS product_fts_ai;
DROP TRIGGER IF EXISTS product_fts_ad;
DROP TRIGGER IF EXISTS product_fts_au;
DROP TABLE IF EXISTS product_fts;
DROP TABLE IF EXISTS product_fts_keys;

CREATE VIRTUAL TABLE product_fts USING fts5(
    entity_id UNINDEXED,
    name,
    description,
    slug
);

CREATE TABLE IF NOT EXISTS product_fts_keys (
    fts_rowid INTEGER PRIMARY KEY,
    entity_id TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_product_fts_keys_entity_id ON product_fts_keys(entity_id);

CREATE TRIGGER product_fts_ai AFTER INSERT ON products
BEGIN
    INSERT INTO product_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM product_fts_keys WHERE entity_id = new.id);
    DELETE FROM product_fts WHERE rowid = (SELECT fts_rowid FROM product_fts_keys WHERE entity_id = new.id);
    INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    SELECT fts_rowid, new.id, new.name, new.description, new.slug FROM product_fts_keys WHERE entity_id = new.id;
END;

CREATE TRIGGER product_fts_ad AFTER DELETE ON products
BEGIN
    DELETE FROM product_fts WHERE rowid = (SELECT fts_rowid FROM product_fts_keys WHERE entity_id = old.id);
    DELETE FROM product_fts_keys WHERE entity_id = old.id;
END;

CREATE TRIGGER product_fts_au AFTER UPDATE ON products
BEGIN
    DELETE FROM product_fts WHERE rowid = (SELECT fts_rowid FROM product_fts_keys WHERE entity_id = old.id);
    DELETE FROM product_fts_keys WHERE entity_id = old.id AND old.id IS NOT new.id;
    INSERT INTO product_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM product_fts_keys WHERE entity_id = new.id);
    DELETE FROM product_fts WHERE old.id IS NOT new.id
        AND rowid = (SELECT fts_rowid FROM product_fts_keys WHERE entity_id = new.id);
    INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    SELECT fts_rowid, new.id, new.name, new.description, new.slug FROM product_fts_keys WHERE entity_id = new.id;
END;

INSERT INTO product_fts_keys (entity_id) SELECT id FROM products ORDER BY rowid;
INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    SELECT k.fts_rowid, s.id, s.name, s.description, s.slug FROM products s JOIN product_fts_keys k ON k.entity_id = s.id;

-- Customers ----------------------------------------------------------------

DROP TRIGGER IF EXISTS customer_fts_ai;
DROP TRIGGER IF EXISTS customer_fts_ad;
DROP TRIGGER IF EXISTS customer_fts_au;
DROP TABLE IF EXISTS customer_fts;
DROP TABLE IF EXISTS customer_fts_keys;

CREATE VIRTUAL TABLE customer_fts USING fts5(
    entity_id UNINDEXED,
    first_name,
    last_name,
    email
);

CREATE TABLE IF NOT EXISTS customer_fts_keys (
    fts_rowid INTEGER PRIMARY KEY,
    entity_id TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_customer_fts_keys_entity_id ON customer_fts_keys(entity_id);

CREATE TRIGGER customer_fts_ai AFTER INSERT ON customers
BEGIN
    INSERT INTO customer_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM customer_fts_keys WHERE entity_id = new.id);
    DELETE FROM customer_fts WHERE rowid = (SELECT fts_rowid FROM customer_fts_keys WHERE entity_id = new.id);
    INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    SELECT fts_rowid, new.id, new.first_name, new.last_name, new.email FROM customer_fts_keys WHERE entity_id = new.id;
END;

CREATE TRIGGER customer_fts_ad AFTER DELETE ON customers
BEGIN
    DELETE FROM customer_fts WHERE rowid = (SELECT fts_rowid FROM customer_fts_keys WHERE entity_id = old.id);
    DELETE FROM customer_fts_keys WHERE entity_id = old.id;
END;

CREATE TRIGGER customer_fts_au AFTER UPDATE ON customers
BEGIN
    DELETE FROM customer_fts WHERE rowid = (SELECT fts_rowid FROM customer_fts_keys WHERE entity_id = old.id);
    DELETE FROM customer_fts_keys WHERE entity_id = old.id AND old.id IS NOT new.id;
    INSERT INTO customer_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM customer_fts_keys WHERE entity_id = new.id);
    DELETE FROM customer_fts WHERE old.id IS NOT new.id
        AND rowid = (SELECT fts_rowid FROM customer_fts_keys WHERE entity_id = new.id);
    INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    SELECT fts_rowid, new.id, new.first_name, new.last_name, new.email FROM customer_fts_keys WHERE entity_id = new.id;
END;

INSERT INTO customer_fts_keys (entity_id) SELECT id FROM customers ORDER BY rowid;
INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    SELECT k.fts_rowid, s.id, s.first_name, s.last_name, s.email FROM customers s JOIN customer_fts_keys k ON k.entity_id = s.id;

-- Orders -------------------------------------------------------------------

DROP TRIGGER IF EXISTS order_fts_ai;
DROP TRIGGER IF EXISTS order_fts_ad;
DROP TRIGGER IF EXISTS order_fts_au;
DROP TABLE IF EXISTS order_fts;
DROP TABLE IF EXISTS order_fts_keys;

CREATE VIRTUAL TABLE order_fts USING fts5(
    entity_id UNINDEXED,
    order_number,
    status,
    notes
);

CREATE TABLE IF NOT EXISTS order_fts_keys (
    fts_rowid INTEGER PRIMARY KEY,
    entity_id TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_order_fts_keys_entity_id ON order_fts_keys(entity_id);

CREATE TRIGGER order_fts_ai AFTER INSERT ON orders
BEGIN
    INSERT INTO order_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM order_fts_keys WHERE entity_id = new.id);
    DELETE FROM order_fts WHERE rowid = (SELECT fts_rowid FROM order_fts_keys WHERE entity_id = new.id);
    INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    SELECT fts_rowid, new.id, new.order_number, new.status, COALESCE(new.notes, '') FROM order_fts_keys WHERE entity_id = new.id;
END;

CREATE TRIGGER order_fts_ad AFTER DELETE ON orders
BEGIN
    DELETE FROM order_fts WHERE rowid = (SELECT fts_rowid FROM order_fts_keys WHERE entity_id = old.id);
    DELETE FROM order_fts_keys WHERE entity_id = old.id;
END;

CREATE TRIGGER order_fts_au AFTER UPDATE ON orders
BEGIN
    DELETE FROM order_fts WHERE rowid = (SELECT fts_rowid FROM order_fts_keys WHERE entity_id = old.id);
    DELETE FROM order_fts_keys WHERE entity_id = old.id AND old.id IS NOT new.id;
    INSERT INTO order_fts_keys (entity_id) SELECT new.id
        WHERE NOT EXISTS (SELECT 1 FROM order_fts_keys WHERE entity_id = new.id);
    DELETE FROM order_fts WHERE old.id IS NOT new.id
        AND rowid = (SELECT fts_rowid FROM order_fts_keys WHERE entity_id = new.id);
    INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    SELECT fts_rowid, new.id, new.order_number, new.status, COALESCE(new.notes, '') FROM order_fts_keys WHERE entity_id = new.id;
END;

INSERT INTO order_fts_keys (entity_id) SELECT id FROM orders ORDER BY rowid;
INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    SELECT k.fts_rowid, s.id, s.order_number, s.status, COALESCE(s.notes, '') FROM orders s JOIN order_fts_keys k ON k.entity_id = s.id;

-- Inventory items ----------------------------------------------------------

DROP TRIGGER IF EXISTS inventory_fts_ai;
DROP TRIGGER IF EXISTS inventory_fts_ad;
DROP TRIGGER IF EXISTS inventory_fts_au;
DROP TABLE IF EXISTS inventory_fts;

CREATE VIRTUAL TABLE inventory_fts USING fts5(
    entity_id UNINDEXED,
    sku,
    name,
    description
);

CREATE TRIGGER inventory_fts_ai AFTER INSERT ON inventory_items
BEGIN
    DELETE FROM inventory_fts WHERE rowid = new.id;
    INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    VALUES (new.id, new.id, new.sku, new.name, COALESCE(new.description, ''));
END;

CREATE TRIGGER inventory_fts_ad AFTER DELETE ON inventory_items
BEGIN
    DELETE FROM inventory_fts WHERE rowid = old.id;
END;

CREATE TRIGGER inventory_fts_au AFTER UPDATE ON inventory_items
BEGIN
    DELETE FROM inventory_fts WHERE rowid = old.id;
    DELETE FROM inventory_fts WHERE rowid = new.id;
    INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    VALUES (new.id, new.id, new.sku, new.name, COALESCE(new.description, ''));
END;

INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    SELECT id, id, sku, name, COALESCE(description, '') FROM inventory_items;
