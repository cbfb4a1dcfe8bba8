-- 052_edi_documents
-- EDI documents exchanged with trading partners and their processing
-- status. Timestamps are RFC 3339 text.
--
-- Tables: edi_documents
-- Indexes (4):
--   idx_edi_documents_type       edi_documents(document_type)
--   idx_edi_documents_status     edi_documents(status)
--   idx_edi_documents_direction  edi_documents(direction)
--   idx_edi_documents_partner    edi_documents(partner)

CREATE TABLE IF NOT EXISTS edi_documents (
    id TEXT PRIMARY KEY,
    document_type TEXT NOT NULL,
    direction TEXT NOT NULL DEFAULT 'inbound',
    status TEXT NOT NULL DEFAULT 'pending',
    partner TEXT,
    reference TEXT,
    payload TEXT,
    error_message TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_edi_documents_type ON edi_documents(document_type);
CREATE INDEX IF NOT EXISTS idx_edi_documents_status ON edi_documents(status);
CREATE INDEX IF NOT EXISTS idx_edi_documents_direction ON edi_documents(direction);
CREATE INDEX IF NOT EXISTS idx_edi_documents_partner ON edi_documents(partner);
