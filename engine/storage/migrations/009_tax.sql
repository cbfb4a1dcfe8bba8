-- 009_tax: tax jurisdictions, rates, customer exemptions, the store's tax
-- settings and the record of finished calculations.
--
-- Creates
--   tables     tax_jurisdictions, tax_rates, tax_exemptions, tax_settings,
--              tax_calculations
--   indexes    idx_tax_jurisdictions_country, idx_tax_jurisdictions_state,
--              idx_tax_jurisdictions_code, idx_tax_jurisdictions_level,
--              idx_tax_jurisdictions_parent,
--              idx_tax_rates_jurisdiction, idx_tax_rates_type,
--              idx_tax_rates_category, idx_tax_rates_effective,
--              idx_tax_rates_active,
--              idx_tax_exemptions_customer, idx_tax_exemptions_type,
--              idx_tax_exemptions_active, idx_tax_exemptions_expires,
--              idx_tax_calculations_order, idx_tax_calculations_cart,
--              idx_tax_calculations_customer, idx_tax_calculations_date
--   seed rows  tax_settings ('default'), tax_jurisdictions (33: US with 15
--              states, 8 European countries, Canada with 8 provinces),
--              tax_rates (34, in effect from the day the script runs)
--
-- Seeded ids are random hyphenated lower-case UUIDs, the form every tax
-- lookup binds, so seeded jurisdictions and rates are found by id, serve
-- as parents and rate owners, and take part in address lookups.

CREATE TABLE IF NOT EXISTS tax_jurisdictions (
    id TEXT PRIMARY KEY,
    parent_id TEXT REFERENCES tax_jurisdictions(id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    code TEXT NOT NULL UNIQUE,
    level TEXT NOT NULL,
    country_code TEXT NOT NULL,
    state_code TEXT,
    county TEXT,
    city TEXT,
    postal_codes TEXT NOT NULL DEFAULT '[]',
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_country ON tax_jurisdictions(country_code);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_state ON tax_jurisdictions(country_code, state_code);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_code ON tax_jurisdictions(code);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_level ON tax_jurisdictions(level);
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_parent ON tax_jurisdictions(parent_id);

CREATE TABLE IF NOT EXISTS tax_rates (
    id TEXT PRIMARY KEY,
    jurisdiction_id TEXT NOT NULL REFERENCES tax_jurisdictions(id) ON DELETE CASCADE,
    tax_type TEXT NOT NULL DEFAULT 'sales_tax',
    product_category TEXT NOT NULL DEFAULT 'standard',
    rate TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    is_compound INTEGER NOT NULL DEFAULT 0,
    priority INTEGER NOT NULL DEFAULT 0,
    threshold_min TEXT,
    threshold_max TEXT,
    fixed_amount TEXT,
    effective_from TEXT NOT NULL,
    effective_to TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_tax_rates_jurisdiction ON tax_rates(jurisdiction_id);
CREATE INDEX IF NOT EXISTS idx_tax_rates_type ON tax_rates(tax_type);
CREATE INDEX IF NOT EXISTS idx_tax_rates_category ON tax_rates(product_category);
CREATE INDEX IF NOT EXISTS idx_tax_rates_effective ON tax_rates(effective_from, effective_to);
CREATE INDEX IF NOT EXISTS idx_tax_rates_active ON tax_rates(active);

CREATE TABLE IF NOT EXISTS tax_exemptions (
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    exemption_type TEXT NOT NULL,
    certificate_number TEXT,
    issuing_authority TEXT,
    jurisdiction_ids TEXT NOT NULL DEFAULT '[]',
    exempt_categories TEXT NOT NULL DEFAULT '[]',
    effective_from TEXT NOT NULL,
    expires_at TEXT,
    verified INTEGER NOT NULL DEFAULT 0,
    verified_at TEXT,
    notes TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_tax_exemptions_customer ON tax_exemptions(customer_id);
CREATE INDEX IF NOT EXISTS idx_tax_exemptions_type ON tax_exemptions(exemption_type);
CREATE INDEX IF NOT EXISTS idx_tax_exemptions_active ON tax_exemptions(active);
CREATE INDEX IF NOT EXISTS idx_tax_exemptions_expires ON tax_exemptions(expires_at);

-- One row, id 'default'.
CREATE TABLE IF NOT EXISTS tax_settings (
    id TEXT PRIMARY KEY DEFAULT 'default',
    enabled INTEGER NOT NULL DEFAULT 1,
    calculation_method TEXT NOT NULL DEFAULT 'exclusive',
    compound_method TEXT NOT NULL DEFAULT 'combined',
    tax_shipping INTEGER NOT NULL DEFAULT 1,
    tax_handling INTEGER NOT NULL DEFAULT 1,
    tax_gift_wrap INTEGER NOT NULL DEFAULT 1,
    origin_address TEXT,
    default_product_category TEXT NOT NULL DEFAULT 'standard',
    rounding_mode TEXT NOT NULL DEFAULT 'half_up',
    decimal_places INTEGER NOT NULL DEFAULT 2,
    validate_addresses INTEGER NOT NULL DEFAULT 0,
    tax_provider TEXT,
    provider_credentials TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS tax_calculations (
    id TEXT PRIMARY KEY,
    order_id TEXT REFERENCES orders(id) ON DELETE SET NULL,
    cart_id TEXT REFERENCES carts(id) ON DELETE SET NULL,
    customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
    subtotal TEXT NOT NULL,
    total_tax TEXT NOT NULL,
    shipping_tax TEXT NOT NULL DEFAULT '0',
    total TEXT NOT NULL,
    currency TEXT NOT NULL DEFAULT 'USD',
    shipping_address TEXT NOT NULL,
    billing_address TEXT,
    line_items TEXT NOT NULL,
    tax_breakdown TEXT NOT NULL,
    exemptions_applied INTEGER NOT NULL DEFAULT 0,
    exemption_details TEXT,
    is_estimate INTEGER NOT NULL DEFAULT 1,
    calculated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_tax_calculations_order ON tax_calculations(order_id);
CREATE INDEX IF NOT EXISTS idx_tax_calculations_cart ON tax_calculations(cart_id);
CREATE INDEX IF NOT EXISTS idx_tax_calculations_customer ON tax_calculations(customer_id);
CREATE INDEX IF NOT EXISTS idx_tax_calculations_date ON tax_calculations(calculated_at);

INSERT OR IGNORE INTO tax_settings (id, enabled, calculation_method, tax_shipping, default_product_category)
VALUES ('default', 1, 'exclusive', 1, 'standard');

-- Countries come before their states and provinces, which name them as parent.
INSERT OR IGNORE INTO tax_jurisdictions (id, parent_id, name, code, level, country_code, state_code)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       NULL,
       name, code, level, country_code, state_code
FROM (
    SELECT 1 AS ord, 'United States' AS name, 'US' AS code, 'country' AS level, 'US' AS country_code, NULL AS state_code
)
ORDER BY ord;

-- United States: states.
INSERT OR IGNORE INTO tax_jurisdictions (id, parent_id, name, code, level, country_code, state_code)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       (SELECT id FROM tax_jurisdictions WHERE code = 'US'),
       name, code, level, country_code, state_code
FROM (
    SELECT 1 AS ord, 'Alaska' AS name, 'US-AK' AS code, 'state' AS level, 'US' AS country_code, 'AK' AS state_code
    UNION ALL SELECT 2, 'Delaware', 'US-DE', 'state', 'US', 'DE'
    UNION ALL SELECT 3, 'Montana', 'US-MT', 'state', 'US', 'MT'
    UNION ALL SELECT 4, 'New Hampshire', 'US-NH', 'state', 'US', 'NH'
    UNION ALL SELECT 5, 'Oregon', 'US-OR', 'state', 'US', 'OR'
    UNION ALL SELECT 6, 'California', 'US-CA', 'state', 'US', 'CA'
    UNION ALL SELECT 7, 'Texas', 'US-TX', 'state', 'US', 'TX'
    UNION ALL SELECT 8, 'Florida', 'US-FL', 'state', 'US', 'FL'
    UNION ALL SELECT 9, 'New York', 'US-NY', 'state', 'US', 'NY'
    UNION ALL SELECT 10, 'Washington', 'US-WA', 'state', 'US', 'WA'
    UNION ALL SELECT 11, 'Arizona', 'US-AZ', 'state', 'US', 'AZ'
    UNION ALL SELECT 12, 'Colorado', 'US-CO', 'state', 'US', 'CO'
    UNION ALL SELECT 13, 'Illinois', 'US-IL', 'state', 'US', 'IL'
    UNION ALL SELECT 14, 'Pennsylvania', 'US-PA', 'state', 'US', 'PA'
    UNION ALL SELECT 15, 'Ohio', 'US-OH', 'state', 'US', 'OH'
)
ORDER BY ord;

-- European countries and Canada.
INSERT OR IGNORE INTO tax_jurisdictions (id, parent_id, name, code, level, country_code, state_code)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       NULL,
       name, code, level, country_code, state_code
FROM (
    SELECT 1 AS ord, 'Germany' AS name, 'DE' AS code, 'country' AS level, 'DE' AS country_code, NULL AS state_code
    UNION ALL SELECT 2, 'France', 'FR', 'country', 'FR', NULL
    UNION ALL SELECT 3, 'United Kingdom', 'GB', 'country', 'GB', NULL
    UNION ALL SELECT 4, 'Italy', 'IT', 'country', 'IT', NULL
    UNION ALL SELECT 5, 'Spain', 'ES', 'country', 'ES', NULL
    UNION ALL SELECT 6, 'Netherlands', 'NL', 'country', 'NL', NULL
    UNION ALL SELECT 7, 'Ireland', 'IE', 'country', 'IE', NULL
    UNION ALL SELECT 8, 'Sweden', 'SE', 'country', 'SE', NULL
    UNION ALL SELECT 9, 'Canada', 'CA', 'country', 'CA', NULL
)
ORDER BY ord;

-- Canada: provinces.
INSERT OR IGNORE INTO tax_jurisdictions (id, parent_id, name, code, level, country_code, state_code)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       (SELECT id FROM tax_jurisdictions WHERE code = 'CA'),
       name, code, level, country_code, state_code
FROM (
    SELECT 1 AS ord, 'Ontario' AS name, 'CA-ON' AS code, 'state' AS level, 'CA' AS country_code, 'ON' AS state_code
    UNION ALL SELECT 2, 'Quebec', 'CA-QC', 'state', 'CA', 'QC'
    UNION ALL SELECT 3, 'British Columbia', 'CA-BC', 'state', 'CA', 'BC'
    UNION ALL SELECT 4, 'Alberta', 'CA-AB', 'state', 'CA', 'AB'
    UNION ALL SELECT 5, 'Nova Scotia', 'CA-NS', 'state', 'CA', 'NS'
    UNION ALL SELECT 6, 'New Brunswick', 'CA-NB', 'state', 'CA', 'NB'
    UNION ALL SELECT 7, 'Manitoba', 'CA-MB', 'state', 'CA', 'MB'
    UNION ALL SELECT 8, 'Saskatchewan', 'CA-SK', 'state', 'CA', 'SK'
)
ORDER BY ord;

-- Rates in effect from the day the database is created; Quebec's QST is
-- applied on top of the federal GST.
INSERT OR IGNORE INTO tax_rates (id, jurisdiction_id, tax_type, product_category, rate, name, is_compound, priority, effective_from, active)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       j.id, r.tax_type, r.product_category, r.rate, r.name, r.is_compound, 0, date('now'), 1
FROM (
    SELECT 1 AS ord, 'US-CA' AS code, 'sales_tax' AS tax_type, 'standard' AS product_category, '0.0725' AS rate, 'California State Tax' AS name, 0 AS is_compound
    UNION ALL SELECT 2, 'US-TX', 'sales_tax', 'standard', '0.0625', 'Texas State Tax', 0
    UNION ALL SELECT 3, 'US-FL', 'sales_tax', 'standard', '0.0600', 'Florida State Tax', 0
    UNION ALL SELECT 4, 'US-NY', 'sales_tax', 'standard', '0.0400', 'New York State Tax', 0
    UNION ALL SELECT 5, 'US-WA', 'sales_tax', 'standard', '0.0650', 'Washington State Tax', 0
    UNION ALL SELECT 6, 'US-AZ', 'sales_tax', 'standard', '0.0560', 'Arizona State Tax', 0
    UNION ALL SELECT 7, 'US-CO', 'sales_tax', 'standard', '0.0290', 'Colorado State Tax', 0
    UNION ALL SELECT 8, 'US-IL', 'sales_tax', 'standard', '0.0625', 'Illinois State Tax', 0
    UNION ALL SELECT 9, 'US-PA', 'sales_tax', 'standard', '0.0600', 'Pennsylvania State Tax', 0
    UNION ALL SELECT 10, 'US-OH', 'sales_tax', 'standard', '0.0575', 'Ohio State Tax', 0
    UNION ALL SELECT 11, 'DE', 'vat', 'standard', '0.19', 'Germany Standard VAT', 0
    UNION ALL SELECT 12, 'FR', 'vat', 'standard', '0.20', 'France Standard VAT', 0
    UNION ALL SELECT 13, 'GB', 'vat', 'standard', '0.20', 'United Kingdom Standard VAT', 0
    UNION ALL SELECT 14, 'IT', 'vat', 'standard', '0.22', 'Italy Standard VAT', 0
    UNION ALL SELECT 15, 'ES', 'vat', 'standard', '0.21', 'Spain Standard VAT', 0
    UNION ALL SELECT 16, 'NL', 'vat', 'standard', '0.21', 'Netherlands Standard VAT', 0
    UNION ALL SELECT 17, 'IE', 'vat', 'standard', '0.23', 'Ireland Standard VAT', 0
    UNION ALL SELECT 18, 'SE', 'vat', 'standard', '0.25', 'Sweden Standard VAT', 0
    UNION ALL SELECT 19, 'DE', 'vat', 'reduced', '0.07', 'Germany Reduced VAT', 0
    UNION ALL SELECT 20, 'FR', 'vat', 'reduced', '0.10', 'France Reduced VAT', 0
    UNION ALL SELECT 21, 'GB', 'vat', 'reduced', '0.05', 'United Kingdom Reduced VAT', 0
    UNION ALL SELECT 22, 'IT', 'vat', 'reduced', '0.10', 'Italy Reduced VAT', 0
    UNION ALL SELECT 23, 'ES', 'vat', 'reduced', '0.10', 'Spain Reduced VAT', 0
    UNION ALL SELECT 24, 'NL', 'vat', 'reduced', '0.09', 'Netherlands Reduced VAT', 0
    UNION ALL SELECT 25, 'IE', 'vat', 'reduced', '0.135', 'Ireland Reduced VAT', 0
    UNION ALL SELECT 26, 'SE', 'vat', 'reduced', '0.12', 'Sweden Reduced VAT', 0
    UNION ALL SELECT 27, 'CA', 'gst', 'standard', '0.05', 'Federal GST', 0
    UNION ALL SELECT 28, 'CA-ON', 'hst', 'standard', '0.13', 'Ontario HST', 0
    UNION ALL SELECT 29, 'CA-NS', 'hst', 'standard', '0.15', 'Nova Scotia HST', 0
    UNION ALL SELECT 30, 'CA-NB', 'hst', 'standard', '0.15', 'New Brunswick HST', 0
    UNION ALL SELECT 31, 'CA-BC', 'pst', 'standard', '0.07', 'British Columbia PST', 0
    UNION ALL SELECT 32, 'CA-MB', 'pst', 'standard', '0.07', 'Manitoba PST', 0
    UNION ALL SELECT 33, 'CA-SK', 'pst', 'standard', '0.06', 'Saskatchewan PST', 0
    UNION ALL SELECT 34, 'CA-QC', 'qst', 'standard', '0.09975', 'Quebec QST', 1
) AS r
JOIN tax_jurisdictions AS j ON j.code = r.code
ORDER BY r.ord;
