-- 007_carts: shopping carts and their lines.
--
-- Creates
--   tables   carts, cart_items
--   indexes  idx_carts_customer, idx_carts_email, idx_carts_status,
--            idx_carts_expires, idx_cart_items_cart, idx_cart_items_product,
--            idx_cart_items_sku
--
-- Later scripts extend these tables: 008 (cart_items.currency) and 029
-- (the carts x402 columns).

CREATE TABLE IF NOT EXISTS carts (
    id TEXT PRIMARY KEY,
    customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
    customer_email TEXT,
    customer_phone TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    currency TEXT NOT NULL DEFAULT 'USD',
    subtotal TEXT NOT NULL DEFAULT '0',
    discount_amount TEXT NOT NULL DEFAULT '0',
    tax_amount TEXT NOT NULL DEFAULT '0',
    shipping_amount TEXT NOT NULL DEFAULT '0',
    grand_total TEXT NOT NULL DEFAULT '0',
    coupon_code TEXT,
    shipping_address TEXT,
    billing_address TEXT,
    billing_same_as_shipping INTEGER NOT NULL DEFAULT 1,
    shipping_method TEXT,
    shipping_carrier TEXT,
    payment_method TEXT,
    payment_intent_id TEXT,
    payment_status TEXT,
    order_id TEXT,
    order_number TEXT,
    notes TEXT,
    metadata TEXT,
    expires_at TEXT,
    completed_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_carts_customer ON carts(customer_id);
CREATE INDEX IF NOT EXISTS idx_carts_email ON carts(customer_email);
CREATE INDEX IF NOT EXISTS idx_carts_status ON carts(status);
CREATE INDEX IF NOT EXISTS idx_carts_expires ON carts(expires_at);

CREATE TABLE IF NOT EXISTS cart_items (
    id TEXT PRIMARY KEY,
    cart_id TEXT NOT NULL REFERENCES carts(id) ON DELETE CASCADE,
    product_id TEXT,
    variant_id TEXT,
    sku TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    image_url TEXT,
    quantity INTEGER NOT NULL DEFAULT 1,
    unit_price TEXT NOT NULL,
    original_price TEXT,
    discount_amount TEXT NOT NULL DEFAULT '0',
    tax_amount TEXT NOT NULL DEFAULT '0',
    line_total TEXT NOT NULL DEFAULT '0',
    weight TEXT,
    requires_shipping INTEGER NOT NULL DEFAULT 1,
    metadata TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_cart_items_cart ON cart_items(cart_id);
CREATE INDEX IF NOT EXISTS idx_cart_items_product ON cart_items(product_id);
CREATE INDEX IF NOT EXISTS idx_cart_items_sku ON cart_items(sku);
