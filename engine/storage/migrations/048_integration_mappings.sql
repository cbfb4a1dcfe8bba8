-- 048_integration_mappings
-- Value translations between outside systems and the engine
-- (for example a marketplace's carrier names). Keys compare byte for byte.
--
-- Tables: integration_mappings
-- Indexes (1):
--   idx_integration_mappings_lookup
--     integration_mappings(integration, mapping_group, field_name)

CREATE TABLE IF NOT EXISTS integration_mappings (
    id TEXT PRIMARY KEY,
    integration TEXT NOT NULL,
    mapping_group TEXT NOT NULL,
    field_name TEXT NOT NULL,
    external_value TEXT NOT NULL,
    internal_value TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE (integration, mapping_group, field_name, external_value)
);

CREATE INDEX IF NOT EXISTS idx_integration_mappings_lookup
    ON integration_mappings(integration, mapping_group, field_name);
