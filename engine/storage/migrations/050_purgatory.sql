-- 050_purgatory
-- Staging area for orders ingested from outside sales channels: an order
-- waits here until every line is mapped to a product, ignored or marked
-- non-physical, and is then posted.
-- Booleans are INTEGER 0/1, quantities and metadata TEXT, timestamps
-- RFC 3339 TEXT.
--
-- Tables: purgatory_orders, purgatory_line_items
-- Indexes (3):
--   idx_purgatory_orders_posted     purgatory_orders(is_posted)
--   idx_purgatory_orders_channel    purgatory_orders(channel_id)
--   idx_purgatory_line_items_order  purgatory_line_items(purgatory_order_id)

CREATE TABLE IF NOT EXISTS purgatory_orders (
    id TEXT PRIMARY KEY,
    channel_id TEXT,
    external_order_id TEXT NOT NULL,
    external_status TEXT,
    is_posted INTEGER NOT NULL DEFAULT 0,
    hold_reason TEXT,
    metadata TEXT NOT NULL DEFAULT 'null',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_purgatory_orders_posted ON purgatory_orders(is_posted);
CREATE INDEX IF NOT EXISTS idx_purgatory_orders_channel ON purgatory_orders(channel_id);

CREATE TABLE IF NOT EXISTS purgatory_line_items (
    id TEXT PRIMARY KEY,
    purgatory_order_id TEXT NOT NULL REFERENCES purgatory_orders(id) ON DELETE CASCADE,
    external_sku TEXT NOT NULL,
    product_id TEXT,
    quantity TEXT NOT NULL DEFAULT '0',
    ignore_item INTEGER NOT NULL DEFAULT 0,
    non_physical INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_purgatory_line_items_order
    ON purgatory_line_items(purgatory_order_id);
