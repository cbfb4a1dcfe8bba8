-- 026_idempotency_keys
-- Caller-supplied idempotency keys for payments, refunds and returns, so a
-- retried create finds the record it already made.
--
-- Columns added:
--   payments.idempotency_key TEXT
--   refunds.idempotency_key  TEXT
--   returns.idempotency_key  TEXT
-- Indexes (3, unique; NULL keys never collide):
--   idx_payments_idempotency_key  payments(idempotency_key)
--   idx_refunds_idempotency_key   refunds(idempotency_key)
--   idx_returns_idempotency_key   returns(idempotency_key)

ALTER TABLE payments ADD COLUMN idempotency_key TEXT;
ALTER TABLE refunds ADD COLUMN idempotency_key TEXT;
ALTER TABLE returns ADD COLUMN idempotency_key TEXT;

CREATE UNIQUE INDEX IF NOT EXISTS idx_payments_idempotency_key
    ON payments(idempotency_key);
CREATE UNIQUE INDEX IF NOT EXISTS idx_refunds_idempotency_key
    ON refunds(idempotency_key);
CREATE UNIQUE INDEX IF NOT EXISTS idx_returns_idempotency_key
    ON returns(idempotency_key);
