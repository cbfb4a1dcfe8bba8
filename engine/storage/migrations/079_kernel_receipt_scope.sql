-- 079_kernel_receipt_scope
-- A kernel receipt binds its idempotency key for the principal that sent the
-- command, not for everyone: idempotency_scope holds that principal's tenant
-- and id as the compact JSON array [tenant_id or null, principal id], and a
-- key one principal bound is free for every other principal and tenant.
-- Receipts stored before this script record no scope (NULL): they keep
-- binding their key for every principal, so a replay still finds them.
--
-- The key's UNIQUE constraint belongs to the table's definition, so the
-- table is rebuilt: every row and column is kept, the scope is added last.
--
-- Tables: kernel_receipts (rebuilt, one column added)
-- Indexes (2, unique):
--   idx_kernel_receipts_key_scope     kernel_receipts(idempotency_key, idempotency_scope)
--   idx_kernel_receipts_key_unscoped  kernel_receipts(idempotency_key)
--                                     WHERE idempotency_scope IS NULL

CREATE TABLE kernel_receipts_scoped (
    command_id TEXT PRIMARY KEY NOT NULL,
    idempotency_key TEXT NOT NULL,
    command_type TEXT NOT NULL,
    contract_version TEXT NOT NULL,
    request_hash TEXT NOT NULL,
    status TEXT NOT NULL,
    receipt TEXT NOT NULL CHECK (json_valid(receipt)),
    created_at TEXT NOT NULL,
    completed_at TEXT NOT NULL,
    idempotency_scope TEXT
);

INSERT INTO kernel_receipts_scoped (command_id, idempotency_key, command_type, contract_version,
                                    request_hash, status, receipt, created_at, completed_at)
SELECT command_id, idempotency_key, command_type, contract_version,
       request_hash, status, receipt, created_at, completed_at
  FROM kernel_receipts;

DROP TABLE kernel_receipts;
ALTER TABLE kernel_receipts_scoped RENAME TO kernel_receipts;

-- One receipt per key and principal; NULLs are distinct here, so the
-- unscoped receipts of older files get an index of their own: one per key,
-- as before.
CREATE UNIQUE INDEX IF NOT EXISTS idx_kernel_receipts_key_scope
    ON kernel_receipts(idempotency_key, idempotency_scope);
CREATE UNIQUE INDEX IF NOT EXISTS idx_kernel_receipts_key_unscoped
    ON kernel_receipts(idempotency_key)
    WHERE idempotency_scope IS NULL;
