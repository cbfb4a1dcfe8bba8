-- 066_search_configs
-- Named search profiles: searchable fields, facets, synonyms and boost
-- rules (each a compact JSON array), one of them marked active.
--
-- Tables: search_configs
-- Indexes (3):
--   idx_search_configs_is_active   search_configs(is_active)
--   idx_search_configs_name        search_configs(name)
--   idx_search_configs_created_at  search_configs(created_at DESC)

CREATE TABLE IF NOT EXISTS search_configs (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    searchable_fields TEXT NOT NULL DEFAULT '[]',
    facets TEXT NOT NULL DEFAULT '[]',
    synonyms TEXT NOT NULL DEFAULT '[]',
    boost_rules TEXT NOT NULL DEFAULT '[]',
    is_active INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_search_configs_is_active ON search_configs(is_active);
CREATE INDEX IF NOT EXISTS idx_search_configs_name ON search_configs(name);
CREATE INDEX IF NOT EXISTS idx_search_configs_created_at ON search_configs(created_at DESC);
