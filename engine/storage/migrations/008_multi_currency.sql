-- 008_multi_currency: exchange rates, the store's currency settings and
-- per-currency product prices.
--
-- Creates
--   tables     exchange_rates, store_currency_settings,
--              product_currency_prices, exchange_rate_history
--   indexes    idx_exchange_rates_base, idx_exchange_rates_quote,
--              idx_exchange_rates_rate_at,
--              idx_product_currency_prices_product,
--              idx_product_currency_prices_currency,
--              idx_exchange_rate_history_currencies,
--              idx_exchange_rate_history_rate_at
--   seed rows  exchange_rates (14 pairs, source 'seed'),
--              store_currency_settings (the 'default' row)
-- Changes
--   orders       adds exchange_rate, base_currency_total
--   order_items  adds currency, unit_price_base
--   cart_items   adds currency
--
-- Seeded ids are random hyphenated lower-case UUIDs, the same form the
-- application writes, so a seeded row is found by its id like any other.

CREATE TABLE IF NOT EXISTS exchange_rates (
    id TEXT PRIMARY KEY,
    base_currency TEXT NOT NULL,
    quote_currency TEXT NOT NULL,
    rate TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'manual',
    rate_at TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (base_currency, quote_currency)
);

CREATE INDEX IF NOT EXISTS idx_exchange_rates_base ON exchange_rates(base_currency);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_quote ON exchange_rates(quote_currency);
CREATE INDEX IF NOT EXISTS idx_exchange_rates_rate_at ON exchange_rates(rate_at);

CREATE TABLE IF NOT EXISTS store_currency_settings (
    id TEXT PRIMARY KEY DEFAULT 'default',
    base_currency TEXT NOT NULL DEFAULT 'USD',
    enabled_currencies TEXT NOT NULL DEFAULT '["USD","EUR","GBP"]',
    auto_convert INTEGER NOT NULL DEFAULT 1,
    rounding_mode TEXT NOT NULL DEFAULT 'half_up',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

-- A product's price fixed in a currency other than the base currency,
-- optionally for one variant.
CREATE TABLE IF NOT EXISTS product_currency_prices (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    variant_id TEXT REFERENCES product_variants(id) ON DELETE CASCADE,
    currency TEXT NOT NULL,
    price TEXT NOT NULL,
    compare_at_price TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (product_id, variant_id, currency)
);

CREATE INDEX IF NOT EXISTS idx_product_currency_prices_product ON product_currency_prices(product_id);
CREATE INDEX IF NOT EXISTS idx_product_currency_prices_currency ON product_currency_prices(currency);

-- Append-only record of every rate that was set.
CREATE TABLE IF NOT EXISTS exchange_rate_history (
    id TEXT PRIMARY KEY,
    base_currency TEXT NOT NULL,
    quote_currency TEXT NOT NULL,
    rate TEXT NOT NULL,
    source TEXT NOT NULL,
    rate_at TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_exchange_rate_history_currencies ON exchange_rate_history(base_currency, quote_currency);
CREATE INDEX IF NOT EXISTS idx_exchange_rate_history_rate_at ON exchange_rate_history(rate_at);

ALTER TABLE orders ADD COLUMN exchange_rate TEXT;
ALTER TABLE orders ADD COLUMN base_currency_total TEXT;
ALTER TABLE order_items ADD COLUMN currency TEXT DEFAULT 'USD';
ALTER TABLE order_items ADD COLUMN unit_price_base TEXT;
ALTER TABLE cart_items ADD COLUMN currency TEXT DEFAULT 'USD';

INSERT OR IGNORE INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       base, quote, rate, 'seed', datetime('now')
FROM (
    SELECT 'USD' AS base, 'EUR' AS quote, '0.92' AS rate
    UNION ALL SELECT 'USD', 'GBP', '0.79'
    UNION ALL SELECT 'USD', 'JPY', '149.50'
    UNION ALL SELECT 'USD', 'CAD', '1.36'
    UNION ALL SELECT 'USD', 'AUD', '1.53'
    UNION ALL SELECT 'USD', 'CHF', '0.88'
    UNION ALL SELECT 'USD', 'CNY', '7.24'
    UNION ALL SELECT 'USD', 'INR', '83.50'
    UNION ALL SELECT 'USD', 'MXN', '17.15'
    UNION ALL SELECT 'USD', 'BRL', '4.97'
    UNION ALL SELECT 'EUR', 'USD', '1.09'
    UNION ALL SELECT 'EUR', 'GBP', '0.86'
    UNION ALL SELECT 'GBP', 'USD', '1.27'
    UNION ALL SELECT 'GBP', 'EUR', '1.16'
);

INSERT OR IGNORE INTO store_currency_settings (id, base_currency, enabled_currencies, auto_convert, rounding_mode)
VALUES ('default', 'USD', '["USD","EUR","GBP"]', 1, 'half_up');
