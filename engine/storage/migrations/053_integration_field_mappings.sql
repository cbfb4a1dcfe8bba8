-- 053_integration_field_mappings
-- Field-level mappings of an integration account: which source field feeds
-- which destination field, through an optional template, transform and
-- fallback. Several mappings may share account, group and source field.
--
-- Tables: integration_field_mappings
-- Indexes (1):
--   idx_ifm_account_group  integration_field_mappings(integration_account, mapping_group)

CREATE TABLE IF NOT EXISTS integration_field_mappings (
    id TEXT PRIMARY KEY,
    integration_account TEXT NOT NULL,
    mapping_group TEXT NOT NULL,
    source_field TEXT NOT NULL,
    destination_field TEXT NOT NULL,
    template TEXT,
    transform TEXT NOT NULL DEFAULT 'none',
    fallback TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_ifm_account_group
    ON integration_field_mappings(integration_account, mapping_group);
