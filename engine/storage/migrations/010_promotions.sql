-- 010_promotions: promotions with their conditions, coupon codes and the
-- usage log.
--
-- Creates
--   tables   promotions, promotion_conditions, coupon_codes, promotion_usage
--   indexes  idx_promotions_code, idx_promotions_status, idx_promotions_type,
--            idx_promotions_trigger, idx_promotions_dates,
--            idx_promotions_priority,
--            idx_promotion_conditions_promotion,
--            idx_promotion_conditions_type,
--            idx_coupon_codes_code, idx_coupon_codes_promotion,
--            idx_coupon_codes_status,
--            idx_promotion_usage_promotion, idx_promotion_usage_customer,
--            idx_promotion_usage_order, idx_promotion_usage_cart,
--            idx_promotion_usage_date
--
-- Readers select these tables with "SELECT *" and map by position, so the
-- column order is part of the layout.

CREATE TABLE IF NOT EXISTS promotions (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT,
    internal_notes TEXT,
    promotion_type TEXT NOT NULL DEFAULT 'percentage_off',
    trigger TEXT NOT NULL DEFAULT 'automatic',
    target TEXT NOT NULL DEFAULT 'order',
    stacking TEXT NOT NULL DEFAULT 'stackable',
    status TEXT NOT NULL DEFAULT 'draft',
    percentage_off TEXT,
    fixed_amount_off TEXT,
    max_discount_amount TEXT,
    buy_quantity INTEGER,
    get_quantity INTEGER,
    get_discount_percent TEXT,
    tiers TEXT,
    bundle_product_ids TEXT,
    bundle_discount TEXT,
    starts_at TEXT NOT NULL DEFAULT (datetime('now')),
    ends_at TEXT,
    total_usage_limit INTEGER,
    per_customer_limit INTEGER,
    usage_count INTEGER NOT NULL DEFAULT 0,
    applicable_product_ids TEXT NOT NULL DEFAULT '[]',
    applicable_category_ids TEXT NOT NULL DEFAULT '[]',
    applicable_skus TEXT NOT NULL DEFAULT '[]',
    excluded_product_ids TEXT NOT NULL DEFAULT '[]',
    excluded_category_ids TEXT NOT NULL DEFAULT '[]',
    eligible_customer_ids TEXT NOT NULL DEFAULT '[]',
    eligible_customer_groups TEXT NOT NULL DEFAULT '[]',
    currency TEXT NOT NULL DEFAULT 'USD',
    priority INTEGER NOT NULL DEFAULT 0,
    metadata TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_promotions_code ON promotions(code);
CREATE INDEX IF NOT EXISTS idx_promotions_status ON promotions(status);
CREATE INDEX IF NOT EXISTS idx_promotions_type ON promotions(promotion_type);
CREATE INDEX IF NOT EXISTS idx_promotions_trigger ON promotions(trigger);
CREATE INDEX IF NOT EXISTS idx_promotions_dates ON promotions(starts_at, ends_at);
CREATE INDEX IF NOT EXISTS idx_promotions_priority ON promotions(priority);

CREATE TABLE IF NOT EXISTS promotion_conditions (
    id TEXT PRIMARY KEY,
    promotion_id TEXT NOT NULL,
    condition_type TEXT NOT NULL,
    operator TEXT NOT NULL DEFAULT 'equals',
    value TEXT NOT NULL,
    is_required INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (promotion_id) REFERENCES promotions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_promotion_conditions_promotion ON promotion_conditions(promotion_id);
CREATE INDEX IF NOT EXISTS idx_promotion_conditions_type ON promotion_conditions(condition_type);

CREATE TABLE IF NOT EXISTS coupon_codes (
    id TEXT PRIMARY KEY,
    promotion_id TEXT NOT NULL,
    code TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL DEFAULT 'active',
    usage_limit INTEGER,
    per_customer_limit INTEGER,
    usage_count INTEGER NOT NULL DEFAULT 0,
    starts_at TEXT,
    ends_at TEXT,
    metadata TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (promotion_id) REFERENCES promotions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_coupon_codes_code ON coupon_codes(code);
CREATE INDEX IF NOT EXISTS idx_coupon_codes_promotion ON coupon_codes(promotion_id);
CREATE INDEX IF NOT EXISTS idx_coupon_codes_status ON coupon_codes(status);

-- One row per granted discount; the per-customer limits count these rows.
CREATE TABLE IF NOT EXISTS promotion_usage (
    id TEXT PRIMARY KEY,
    promotion_id TEXT NOT NULL REFERENCES promotions(id) ON DELETE CASCADE,
    coupon_id TEXT REFERENCES coupon_codes(id) ON DELETE SET NULL,
    customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
    order_id TEXT REFERENCES orders(id) ON DELETE SET NULL,
    cart_id TEXT REFERENCES carts(id) ON DELETE SET NULL,
    discount_amount TEXT NOT NULL,
    currency TEXT NOT NULL DEFAULT 'USD',
    used_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_promotion_usage_promotion ON promotion_usage(promotion_id);
CREATE INDEX IF NOT EXISTS idx_promotion_usage_customer ON promotion_usage(customer_id);
CREATE INDEX IF NOT EXISTS idx_promotion_usage_order ON promotion_usage(order_id);
CREATE INDEX IF NOT EXISTS idx_promotion_usage_cart ON promotion_usage(cart_id);
CREATE INDEX IF NOT EXISTS idx_promotion_usage_date ON promotion_usage(used_at);
