-- 070_kernel_outbox_delivery
-- Delivery bookkeeping for an outbox relay: a lease per row (owner and
-- expiry), the time of the next attempt after a failure, and the time a
-- row was given up (dead-lettered).
--
-- Columns added to kernel_outbox: lease_owner, lease_expires_at,
--   next_attempt_at, dead_lettered_at (all TEXT)
-- Indexes (1, on an existing table):
--   idx_kernel_outbox_delivery  kernel_outbox(next_attempt_at, created_at, id)
--                               WHERE published_at IS NULL AND dead_lettered_at IS NULL

ALTER TABLE kernel_outbox ADD COLUMN lease_owner TEXT;
ALTER TABLE kernel_outbox ADD COLUMN lease_expires_at TEXT;
ALTER TABLE kernel_outbox ADD COLUMN next_attempt_at TEXT;
ALTER TABLE kernel_outbox ADD COLUMN dead_lettered_at TEXT;

CREATE INDEX IF NOT EXISTS idx_kernel_outbox_delivery
    ON kernel_outbox(next_attempt_at, created_at, id)
    WHERE published_at IS NULL AND dead_lettered_at IS NULL;
