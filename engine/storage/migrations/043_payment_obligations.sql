-- 043_payment_obligations
-- Amounts scheduled to be paid to suppliers by a due date.
-- Money is decimal text, due_date "YYYY-MM-DD", timestamps RFC 3339 text,
-- linked_bill_ids a JSON array of bill UUIDs. No column references another
-- table.
--
-- Tables: payment_obligations
-- Indexes (3):
--   idx_payment_obligations_supplier  payment_obligations(supplier_id)
--   idx_payment_obligations_status    payment_obligations(status)
--   idx_payment_obligations_due       payment_obligations(due_date)

CREATE TABLE IF NOT EXISTS payment_obligations (
    id TEXT PRIMARY KEY,
    number TEXT NOT NULL,
    supplier_id TEXT NOT NULL,
    purchase_order_id TEXT,
    amount TEXT NOT NULL,
    amount_paid TEXT NOT NULL DEFAULT '0',
    currency TEXT NOT NULL DEFAULT 'USD',
    due_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    linked_bill_ids TEXT NOT NULL DEFAULT '[]',
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_payment_obligations_supplier
    ON payment_obligations(supplier_id);
CREATE INDEX IF NOT EXISTS idx_payment_obligations_status
    ON payment_obligations(status);
CREATE INDEX IF NOT EXISTS idx_payment_obligations_due
    ON payment_obligations(due_date);
