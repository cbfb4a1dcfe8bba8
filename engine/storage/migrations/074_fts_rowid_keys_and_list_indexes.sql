-- 074_fts_rowid_keys_and_list_indexes
-- The full-text copies of products, customers, orders and inventory items,
-- rebuilt so that each copy's row has its source row's rowid. The triggers
-- before this script found the row to replace by entity_id, a column FTS5
-- cannot index, so every update or delete of a source row read the whole
-- full-text table inside the writer's transaction; by rowid the row is one
-- lookup. The tables keep their names and columns (entity_id still holds
-- the source row's id, and searches still join on it), the triggers keep
-- their names, and each table is refilled from its source, so a file made
-- before this script is mended when it opens.
--
-- An insert first removes any row already at the new rowid: a rowid that a
-- source table hands out again (after its last row was deleted, or a row
-- replaced) can never meet a leftover copy.
--
-- It also adds the indexes in the order of the first page of the product,
-- customer and order lists, so that a page reads only its rows instead of
-- sorting the whole table:
--   idx_products_name_id        products(name, id)
--   idx_customers_created_id    customers(created_at, id)
--   idx_orders_date_id          orders(order_date, id)

-- Products ------------------------------------------------------------------

DROP TRIGGER IF EXISTS product_fts_ai;
DROP TRIGGER IF EXISTS product_fts_ad;
DROP TRIGGER IF EXISTS product_fts_au;
DROP TABLE IF EXISTS product_fts;

CREATE VIRTUAL TABLE product_fts USING fts5(
    entity_id UNINDEXED,
    name,
    description,
    slug
);

CREATE TRIGGER product_fts_ai AFTER INSERT ON products
BEGIN
    DELETE FROM product_fts WHERE rowid = new.rowid;
    INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    VALUES (new.rowid, new.id, new.name, new.description, new.slug);
END;

CREATE TRIGGER product_fts_ad AFTER DELETE ON products
BEGIN
    DELETE FROM product_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER product_fts_au AFTER UPDATE ON products
BEGIN
    DELETE FROM product_fts WHERE rowid = old.rowid;
    DELETE FROM product_fts WHERE rowid = new.rowid;
    INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    VALUES (new.rowid, new.id, new.name, new.description, new.slug);
END;

INSERT INTO product_fts (rowid, entity_id, name, description, slug)
    SELECT rowid, id, name, description, slug FROM products;

-- Customers -----------------------------------------------------------------

DROP TRIGGER IF EXISTS customer_fts_ai;
DROP TRIGGER IF EXISTS customer_fts_ad;
DROP TRIGGER IF EXISTS customer_fts_au;
DROP TABLE IF EXISTS customer_fts;

CREATE VIRTUAL TABLE customer_fts USING fts5(
    entity_id UNINDEXED,
    first_name,
    last_name,
    email
);

CREATE TRIGGER customer_fts_ai AFTER INSERT ON customers
BEGIN
    DELETE FROM customer_fts WHERE rowid = new.rowid;
    INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    VALUES (new.rowid, new.id, new.first_name, new.last_name, new.email);
END;

CREATE TRIGGER customer_fts_ad AFTER DELETE ON customers
BEGIN
    DELETE FROM customer_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER customer_fts_au AFTER UPDATE ON customers
BEGIN
    DELETE FROM customer_fts WHERE rowid = old.rowid;
    DELETE FROM customer_fts WHERE rowid = new.rowid;
    INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    VALUES (new.rowid, new.id, new.first_name, new.last_name, new.email);
END;

INSERT INTO customer_fts (rowid, entity_id, first_name, last_name, email)
    SELECT rowid, id, first_name, last_name, email FROM customers;

-- Orders --------------------------------------------------------------------

DROP TRIGGER IF EXISTS order_fts_ai;
DROP TRIGGER IF EXISTS order_fts_ad;
DROP TRIGGER IF EXISTS order_fts_au;
DROP TABLE IF EXISTS order_fts;

CREATE VIRTUAL TABLE order_fts USING fts5(
    entity_id UNINDEXED,
    order_number,
    status,
    notes
);

CREATE TRIGGER order_fts_ai AFTER INSERT ON orders
BEGIN
    DELETE FROM order_fts WHERE rowid = new.rowid;
    INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    VALUES (new.rowid, new.id, new.order_number, new.status, COALESCE(new.notes, ''));
END;

CREATE TRIGGER order_fts_ad AFTER DELETE ON orders
BEGIN
    DELETE FROM order_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER order_fts_au AFTER UPDATE ON orders
BEGIN
    DELETE FROM order_fts WHERE rowid = old.rowid;
    DELETE FROM order_fts WHERE rowid = new.rowid;
    INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    VALUES (new.rowid, new.id, new.order_number, new.status, COALESCE(new.notes, ''));
END;

INSERT INTO order_fts (rowid, entity_id, order_number, status, notes)
    SELECT rowid, id, order_number, status, COALESCE(notes, '') FROM orders;

-- Inventory items -----------------------------------------------------------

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
    DELETE FROM inventory_fts WHERE rowid = new.rowid;
    INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    VALUES (new.rowid, new.id, new.sku, new.name, COALESCE(new.description, ''));
END;

CREATE TRIGGER inventory_fts_ad AFTER DELETE ON inventory_items
BEGIN
    DELETE FROM inventory_fts WHERE rowid = old.rowid;
END;

CREATE TRIGGER inventory_fts_au AFTER UPDATE ON inventory_items
BEGIN
    DELETE FROM inventory_fts WHERE rowid = old.rowid;
    DELETE FROM inventory_fts WHERE rowid = new.rowid;
    INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    VALUES (new.rowid, new.id, new.sku, new.name, COALESCE(new.description, ''));
END;

INSERT INTO inventory_fts (rowid, entity_id, sku, name, description)
    SELECT rowid, id, sku, name, COALESCE(description, '') FROM inventory_items;

-- List pages -----------------------------------------------------------------

CREATE INDEX IF NOT EXISTS idx_products_name_id ON products(name, id);
CREATE INDEX IF NOT EXISTS idx_customers_created_id ON customers(created_at, id);
CREATE INDEX IF NOT EXISTS idx_orders_date_id ON orders(order_date, id);
