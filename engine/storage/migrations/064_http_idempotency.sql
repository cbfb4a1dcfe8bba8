-- 064_http_idempotency
-- Durable HTTP idempotency response store, backing the HTTP layer's
-- Idempotency-Key middleware: one stored response per tenant and key.
-- created_at is a Unix-epoch millisecond time stamp (INTEGER) used for
-- expiry and purging.
--
-- Tables: http_idempotency_keys
-- Indexes (1):
--   idx_http_idempotency_keys_created_at  http_idempotency_keys(created_at)

CREATE TABLE IF NOT EXISTS http_idempotency_keys (
    tenant TEXT NOT NULL,
    idempotency_key TEXT NOT NULL,
    request_fingerprint TEXT NOT NULL,
    response_status INTEGER NOT NULL,
    content_type TEXT,
    response_body BLOB NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (tenant, idempotency_key)
);

CREATE INDEX IF NOT EXISTS idx_http_idempotency_keys_created_at
    ON http_idempotency_keys(created_at);
