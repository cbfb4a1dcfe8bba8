-- 044_price_levels
-- B2B price levels: a named adjustment with per-product fixed prices.
-- Money and decimals stored as TEXT, booleans as INTEGER 0/1, timestamps as
-- RFC 3339 TEXT.
--
-- Tables: price_levels, price_level_entries
-- Indexes (1):
--   idx_price_levels_active  price_levels(is_active)

CREATE TABLE IF NOT EXISTS price_levels (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    code TEXT NOT NULL UNIQUE,
    description TEXT,
    adjustment_type TEXT NOT NULL DEFAULT 'none',
    adjustment_value TEXT NOT NULL DEFAULT '0',
    currency TEXT NOT NULL DEFAULT 'USD',
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_price_levels_active ON price_levels(is_active);

-- One price per level and product.
CREATE TABLE IF NOT EXISTS price_level_entries (
    price_level_id TEXT NOT NULL REFERENCES price_levels(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL,
    price TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (price_level_id, product_id)
);
