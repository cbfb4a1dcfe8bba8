-- Tenant-bound A2A disputes with exact money and immutable evidence.
--
-- 073_a2a_dispute_kernel
-- Escrows become tenant- and store-scoped (rows from before belong to
-- tenant and store 'legacy'); disputes are filed against one escrow, at
-- most one open dispute per escrow; evidence rows are only ever inserted.
-- A database holding disputes of the earlier layout has them moved aside
-- (as a2a_disputes_legacy / a2a_dispute_evidence_legacy) before this
-- script runs and copied into the new tables right after it.
--
-- Columns added to a2a_escrows:
--   tenant_id TEXT NOT NULL DEFAULT 'legacy'
--   store_id  TEXT NOT NULL DEFAULT 'legacy'
-- Tables: a2a_disputes, a2a_dispute_evidence
-- Indexes (6):
--   idx_a2a_escrows_scope                 a2a_escrows(tenant_id, store_id, id)
--   idx_a2a_disputes_scope                a2a_disputes(tenant_id, store_id, id)
--   idx_a2a_disputes_escrow               a2a_disputes(escrow_id)
--   idx_a2a_disputes_status               a2a_disputes(status)
--   idx_a2a_disputes_one_open_per_escrow  UNIQUE a2a_disputes(escrow_id)
--       WHERE status IN ('filed', 'evidence_period', 'under_review', 'escalated')
--   idx_a2a_dispute_evidence_scope        a2a_dispute_evidence(tenant_id, store_id, dispute_id, created_at)

ALTER TABLE a2a_escrows ADD COLUMN tenant_id TEXT NOT NULL DEFAULT 'legacy';
ALTER TABLE a2a_escrows ADD COLUMN store_id TEXT NOT NULL DEFAULT 'legacy';

CREATE INDEX IF NOT EXISTS idx_a2a_escrows_scope ON a2a_escrows(tenant_id, store_id, id);

CREATE TABLE IF NOT EXISTS a2a_disputes (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    store_id TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'filed',
    escrow_id TEXT NOT NULL,
    quote_id TEXT,
    claimant_address TEXT NOT NULL,
    respondent_address TEXT NOT NULL,
    reason TEXT NOT NULL,
    category TEXT NOT NULL,
    amount_decimal TEXT NOT NULL,
    asset TEXT NOT NULL,
    resolution_type TEXT,
    buyer_amount_decimal TEXT,
    seller_amount_decimal TEXT,
    resolution_note TEXT,
    resolved_by TEXT,
    evidence_deadline TEXT NOT NULL,
    review_deadline TEXT NOT NULL,
    metadata TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    resolved_at TEXT,
    FOREIGN KEY (escrow_id) REFERENCES a2a_escrows(id)
);

CREATE INDEX IF NOT EXISTS idx_a2a_disputes_scope ON a2a_disputes(tenant_id, store_id, id);
CREATE INDEX IF NOT EXISTS idx_a2a_disputes_escrow ON a2a_disputes(escrow_id);
CREATE INDEX IF NOT EXISTS idx_a2a_disputes_status ON a2a_disputes(status);
-- Any number of resolved or cancelled disputes, but one open at a time.
CREATE UNIQUE INDEX IF NOT EXISTS idx_a2a_disputes_one_open_per_escrow
    ON a2a_disputes(escrow_id)
    WHERE status IN ('filed', 'evidence_period', 'under_review', 'escalated');

CREATE TABLE IF NOT EXISTS a2a_dispute_evidence (
    id TEXT PRIMARY KEY,
    tenant_id TEXT NOT NULL,
    store_id TEXT NOT NULL,
    dispute_id TEXT NOT NULL,
    submitted_by TEXT NOT NULL,
    evidence_type TEXT NOT NULL,
    title TEXT NOT NULL,
    description TEXT,
    content TEXT NOT NULL,
    content_hash TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (dispute_id) REFERENCES a2a_disputes(id)
);

CREATE INDEX IF NOT EXISTS idx_a2a_dispute_evidence_scope
    ON a2a_dispute_evidence(tenant_id, store_id, dispute_id, created_at);
