-- 011_subscriptions: subscription plans, subscriptions, billing cycles and
-- the subscription event log.
--
-- Creates
--   tables     subscription_plans, subscription_plan_items, subscriptions,
--              subscription_items, billing_cycles, subscription_events
--   indexes    idx_subscription_plans_code, idx_subscription_plans_status,
--              idx_subscription_plans_interval,
--              idx_subscription_plan_items_plan,
--              idx_subscription_plan_items_product,
--              idx_subscriptions_number, idx_subscriptions_customer,
--              idx_subscriptions_plan, idx_subscriptions_status,
--              idx_subscriptions_next_billing, idx_subscriptions_trial_ends,
--              idx_subscription_items_subscription,
--              idx_subscription_items_product,
--              idx_billing_cycles_subscription, idx_billing_cycles_status,
--              idx_billing_cycles_period, idx_billing_cycles_order,
--              idx_subscription_events_subscription,
--              idx_subscription_events_type, idx_subscription_events_date
--   seed rows  subscription_plans: MONTHLY-COFFEE, WEEKLY-MEALS, ANNUAL-PRO,
--              QUARTERLY-WELLNESS (all active)
--
-- Seeded plan ids are random hyphenated lower-case UUIDs, the form every
-- plan lookup binds, so the seeded plans can be read, activated, archived
-- and subscribed to by id.

CREATE TABLE IF NOT EXISTS subscription_plans (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT,
    status TEXT NOT NULL DEFAULT 'draft',
    billing_interval TEXT NOT NULL DEFAULT 'monthly',
    custom_interval_days INTEGER,
    price TEXT NOT NULL,
    setup_fee TEXT,
    currency TEXT NOT NULL DEFAULT 'USD',
    trial_days INTEGER NOT NULL DEFAULT 0,
    trial_requires_payment_method INTEGER NOT NULL DEFAULT 1,
    min_cycles INTEGER,
    max_cycles INTEGER,
    discount_percent TEXT,
    discount_amount TEXT,
    metadata TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_subscription_plans_code ON subscription_plans(code);
CREATE INDEX IF NOT EXISTS idx_subscription_plans_status ON subscription_plans(status);
CREATE INDEX IF NOT EXISTS idx_subscription_plans_interval ON subscription_plans(billing_interval);

CREATE TABLE IF NOT EXISTS subscription_plan_items (
    id TEXT PRIMARY KEY,
    plan_id TEXT NOT NULL REFERENCES subscription_plans(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    variant_id TEXT,
    sku TEXT NOT NULL,
    name TEXT NOT NULL,
    quantity INTEGER NOT NULL DEFAULT 1,
    min_quantity INTEGER,
    max_quantity INTEGER,
    is_required INTEGER NOT NULL DEFAULT 1,
    unit_price TEXT
);

CREATE INDEX IF NOT EXISTS idx_subscription_plan_items_plan ON subscription_plan_items(plan_id);
CREATE INDEX IF NOT EXISTS idx_subscription_plan_items_product ON subscription_plan_items(product_id);

CREATE TABLE IF NOT EXISTS subscriptions (
    id TEXT PRIMARY KEY,
    subscription_number TEXT NOT NULL UNIQUE,
    customer_id TEXT NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    plan_id TEXT NOT NULL REFERENCES subscription_plans(id) ON DELETE RESTRICT,
    plan_name TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    billing_interval TEXT NOT NULL DEFAULT 'monthly',
    custom_interval_days INTEGER,
    price TEXT NOT NULL,
    currency TEXT NOT NULL DEFAULT 'USD',
    payment_method_id TEXT,
    started_at TEXT NOT NULL DEFAULT (datetime('now')),
    current_period_start TEXT NOT NULL DEFAULT (datetime('now')),
    current_period_end TEXT NOT NULL,
    next_billing_date TEXT,
    trial_ends_at TEXT,
    cancelled_at TEXT,
    ends_at TEXT,
    paused_at TEXT,
    resume_at TEXT,
    billing_cycle_count INTEGER NOT NULL DEFAULT 0,
    failed_payment_attempts INTEGER NOT NULL DEFAULT 0,
    shipping_address TEXT,
    billing_address TEXT,
    discount_percent TEXT,
    discount_amount TEXT,
    coupon_code TEXT,
    metadata TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_subscriptions_number ON subscriptions(subscription_number);
CREATE INDEX IF NOT EXISTS idx_subscriptions_customer ON subscriptions(customer_id);
CREATE INDEX IF NOT EXISTS idx_subscriptions_plan ON subscriptions(plan_id);
CREATE INDEX IF NOT EXISTS idx_subscriptions_status ON subscriptions(status);
CREATE INDEX IF NOT EXISTS idx_subscriptions_next_billing ON subscriptions(next_billing_date);
CREATE INDEX IF NOT EXISTS idx_subscriptions_trial_ends ON subscriptions(trial_ends_at);

CREATE TABLE IF NOT EXISTS subscription_items (
    id TEXT PRIMARY KEY,
    subscription_id TEXT NOT NULL REFERENCES subscriptions(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL REFERENCES products(id) ON DELETE CASCADE,
    variant_id TEXT,
    sku TEXT NOT NULL,
    name TEXT NOT NULL,
    quantity INTEGER NOT NULL DEFAULT 1,
    unit_price TEXT NOT NULL,
    line_total TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_subscription_items_subscription ON subscription_items(subscription_id);
CREATE INDEX IF NOT EXISTS idx_subscription_items_product ON subscription_items(product_id);

-- Readers select "*" and map by position: the column order is binding.
CREATE TABLE IF NOT EXISTS billing_cycles (
    id TEXT PRIMARY KEY,
    subscription_id TEXT NOT NULL REFERENCES subscriptions(id) ON DELETE CASCADE,
    cycle_number INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'scheduled',
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    billed_at TEXT,
    subtotal TEXT NOT NULL DEFAULT '0',
    discount TEXT NOT NULL DEFAULT '0',
    tax TEXT NOT NULL DEFAULT '0',
    total TEXT NOT NULL DEFAULT '0',
    currency TEXT NOT NULL DEFAULT 'USD',
    payment_id TEXT,
    order_id TEXT REFERENCES orders(id) ON DELETE SET NULL,
    invoice_id TEXT REFERENCES invoices(id) ON DELETE SET NULL,
    failure_reason TEXT,
    retry_count INTEGER NOT NULL DEFAULT 0,
    next_retry_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_billing_cycles_subscription ON billing_cycles(subscription_id);
CREATE INDEX IF NOT EXISTS idx_billing_cycles_status ON billing_cycles(status);
CREATE INDEX IF NOT EXISTS idx_billing_cycles_period ON billing_cycles(period_start, period_end);
CREATE INDEX IF NOT EXISTS idx_billing_cycles_order ON billing_cycles(order_id);

CREATE TABLE IF NOT EXISTS subscription_events (
    id TEXT PRIMARY KEY,
    subscription_id TEXT NOT NULL REFERENCES subscriptions(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL,
    description TEXT NOT NULL,
    data TEXT,
    triggered_by TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_subscription_events_subscription ON subscription_events(subscription_id);
CREATE INDEX IF NOT EXISTS idx_subscription_events_type ON subscription_events(event_type);
CREATE INDEX IF NOT EXISTS idx_subscription_events_date ON subscription_events(created_at);

INSERT OR IGNORE INTO subscription_plans (id, code, name, description, status, billing_interval, price, trial_days, discount_percent, setup_fee, currency)
SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
       || substr(lower(hex(randomblob(2))), 2) || '-'
       || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2)
       || '-' || lower(hex(randomblob(6))),
       code, name, description, 'active', billing_interval, price, trial_days, discount_percent, setup_fee, 'USD'
FROM (
    SELECT 1 AS ord, 'MONTHLY-COFFEE' AS code, 'Monthly Coffee Box' AS name,
           'Get fresh roasted coffee beans delivered monthly' AS description,
           'monthly' AS billing_interval, '29.99' AS price, 14 AS trial_days,
           NULL AS discount_percent, NULL AS setup_fee
    UNION ALL SELECT 2, 'WEEKLY-MEALS', 'Weekly Meal Kit',
           'Fresh ingredients and recipes delivered weekly',
           'weekly', '79.99', 7, NULL, NULL
    UNION ALL SELECT 3, 'ANNUAL-PRO', 'Pro Annual Plan',
           'Full access to all features, billed annually',
           'annual', '199.00', 0, '0.20', NULL
    UNION ALL SELECT 4, 'QUARTERLY-WELLNESS', 'Quarterly Wellness Box',
           'Curated wellness products delivered quarterly',
           'quarterly', '89.99', 0, NULL, '9.99'
)
ORDER BY ord;
