-- 003_returns: customer returns and their lines.
--
-- Creates
--   tables   returns, return_items
--   indexes  idx_returns_order, idx_returns_customer, idx_returns_status,
--            idx_return_items_return
--
-- Later scripts extend these tables: 012 (returns.version), 026
-- (returns.idempotency_key) and 068 (return_items disposition columns).

CREATE TABLE IF NOT EXISTS returns (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id),
    customer_id TEXT NOT NULL REFERENCES customers(id),
    status TEXT NOT NULL DEFAULT 'requested',
    reason TEXT NOT NULL,
    reason_details TEXT,
    refund_amount TEXT,
    refund_method TEXT,
    tracking_number TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_returns_order ON returns(order_id);
CREATE INDEX IF NOT EXISTS idx_returns_customer ON returns(customer_id);
CREATE INDEX IF NOT EXISTS idx_returns_status ON returns(status);

CREATE TABLE IF NOT EXISTS return_items (
    id TEXT PRIMARY KEY,
    return_id TEXT NOT NULL REFERENCES returns(id),
    order_item_id TEXT NOT NULL REFERENCES order_items(id),
    sku TEXT NOT NULL,
    name TEXT NOT NULL,
    quantity INTEGER NOT NULL,
    condition TEXT NOT NULL DEFAULT 'new',
    refund_amount TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_return_items_return ON return_items(return_id);
