-- 039_b2b_erp_entities
-- B2B and ERP entities: sales channels and their SKU mappings, companies
-- with shipping addresses, contacts and price overrides, transfer orders
-- between warehouses, units of measure with conversion rules, and
-- production batches.
--
-- Tables: channels, channel_product_mappings, companies,
--         company_shipping_addresses, contacts, company_price_overrides,
--         transfer_orders, transfer_order_items, unit_classes,
--         units_of_measure, unit_conversion_rules, production_batches
-- Indexes (14):
--   channels: idx_channels_type, idx_channels_status
--   channel_product_mappings: idx_channel_mappings_product
--   companies: idx_companies_status, idx_companies_name
--   company_shipping_addresses: idx_company_addresses_company
--   transfer_orders: idx_transfer_orders_status, idx_transfer_orders_source,
--     idx_transfer_orders_destination
--   transfer_order_items: idx_transfer_order_items_order
--   units_of_measure: idx_uoms_class
--   unit_conversion_rules: idx_conversion_rules_product
--   production_batches: idx_production_batches_status,
--     idx_production_batches_vendor

-- Channels ------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS channels (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    channel_type TEXT NOT NULL DEFAULT 'sales_channel',
    integration TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    api_locked INTEGER NOT NULL DEFAULT 0,
    default_warehouse_id TEXT,
    tags TEXT NOT NULL DEFAULT '[]',
    metadata TEXT NOT NULL DEFAULT 'null',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_channels_type ON channels(channel_type);
CREATE INDEX IF NOT EXISTS idx_channels_status ON channels(status);

-- Each channel SKU maps to one engine product.
CREATE TABLE IF NOT EXISTS channel_product_mappings (
    channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
    channel_sku TEXT NOT NULL,
    product_id TEXT NOT NULL,
    internal_sku TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (channel_id, channel_sku)
);

CREATE INDEX IF NOT EXISTS idx_channel_mappings_product
    ON channel_product_mappings(product_id);

-- Companies and contacts ----------------------------------------------------

CREATE TABLE IF NOT EXISTS companies (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    reference TEXT,
    email TEXT,
    phone TEXT,
    currency TEXT NOT NULL DEFAULT 'USD',
    payment_terms_days INTEGER,
    status TEXT NOT NULL DEFAULT 'active',
    tags TEXT NOT NULL DEFAULT '[]',
    metadata TEXT NOT NULL DEFAULT 'null',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_companies_status ON companies(status);
CREATE INDEX IF NOT EXISTS idx_companies_name ON companies(name);

CREATE TABLE IF NOT EXISTS company_shipping_addresses (
    id TEXT PRIMARY KEY,
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
    label TEXT,
    name TEXT,
    line1 TEXT NOT NULL,
    line2 TEXT,
    city TEXT NOT NULL,
    region TEXT,
    postal_code TEXT,
    country TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_company_addresses_company
    ON company_shipping_addresses(company_id);

-- company_ids is a JSON array of company UUIDs; no foreign key.
CREATE TABLE IF NOT EXISTS contacts (
    id TEXT PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT,
    email TEXT,
    phone TEXT,
    title TEXT,
    company_ids TEXT NOT NULL DEFAULT '[]',
    portal_enabled INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

-- One negotiated price per company and product.
CREATE TABLE IF NOT EXISTS company_price_overrides (
    company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL,
    price TEXT NOT NULL,
    currency TEXT NOT NULL DEFAULT 'USD',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (company_id, product_id)
);

-- Transfer orders -----------------------------------------------------------

-- Documents only: the warehouse ids are not checked against any table.
CREATE TABLE IF NOT EXISTS transfer_orders (
    id TEXT PRIMARY KEY,
    number TEXT NOT NULL,
    source_warehouse_id TEXT NOT NULL,
    destination_warehouse_id TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'draft',
    expected_at TEXT,
    shipped_at TEXT,
    received_at TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_transfer_orders_status ON transfer_orders(status);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_source
    ON transfer_orders(source_warehouse_id);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_destination
    ON transfer_orders(destination_warehouse_id);

-- Quantities are exact decimal text.
CREATE TABLE IF NOT EXISTS transfer_order_items (
    id TEXT PRIMARY KEY,
    transfer_order_id TEXT NOT NULL REFERENCES transfer_orders(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL,
    sku TEXT NOT NULL DEFAULT '',
    quantity TEXT NOT NULL,
    quantity_shipped TEXT NOT NULL DEFAULT '0',
    quantity_received TEXT NOT NULL DEFAULT '0'
);

CREATE INDEX IF NOT EXISTS idx_transfer_order_items_order
    ON transfer_order_items(transfer_order_id);

-- Units of measure ----------------------------------------------------------

CREATE TABLE IF NOT EXISTS unit_classes (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    base_uom_id TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS units_of_measure (
    id TEXT PRIMARY KEY,
    unit_class_id TEXT NOT NULL REFERENCES unit_classes(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    abbreviation TEXT NOT NULL,
    factor TEXT NOT NULL DEFAULT '1',
    is_base INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_uoms_class ON units_of_measure(unit_class_id);

-- Rules are records only; the unit columns carry no foreign key.
CREATE TABLE IF NOT EXISTS unit_conversion_rules (
    id TEXT PRIMARY KEY,
    rule_type TEXT NOT NULL DEFAULT 'SYSTEM',
    product_id TEXT,
    from_uom_id TEXT NOT NULL,
    to_uom_id TEXT NOT NULL,
    factor TEXT NOT NULL DEFAULT '1',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_conversion_rules_product
    ON unit_conversion_rules(product_id);

-- Production batches --------------------------------------------------------

CREATE TABLE IF NOT EXISTS production_batches (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'planned',
    vendor_id TEXT,
    work_order_ids TEXT NOT NULL DEFAULT '[]',
    notes TEXT,
    scheduled_start TEXT,
    scheduled_end TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_production_batches_status ON production_batches(status);
CREATE INDEX IF NOT EXISTS idx_production_batches_vendor ON production_batches(vendor_id);
