-- 081_kernel_approval_uses
-- An approval authorises one act. The first governed command that is
-- carried out under an approval its policy rule requires binds the approval
-- id to itself: the scope its receipt binds the key in (the principal's
-- tenant and id, as kernel_receipts.idempotency_scope has it), its store,
-- its idempotency key and its request hash. Another request under the same
-- approval id is refused; the same principal's replay of the same request
-- still replays its receipt. The row is written in the write unit that
-- stores the command's receipt, so the two commit together.
--
-- Approvals that commands used before this script are not known: receipts
-- do not record the approval they were judged with.
--
-- Tables: kernel_approval_uses
-- Indexes: none beyond the primary key, which the lookup by approval id uses.

CREATE TABLE IF NOT EXISTS kernel_approval_uses (
    approval_id TEXT PRIMARY KEY NOT NULL,
    command_id TEXT NOT NULL,
    command_type TEXT NOT NULL,
    idempotency_key TEXT NOT NULL,
    idempotency_scope TEXT NOT NULL,
    store_id TEXT,
    request_hash TEXT NOT NULL,
    receipt_id TEXT NOT NULL,
    used_at TEXT NOT NULL
);
