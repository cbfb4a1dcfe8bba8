-- 054_topology_snapshots
-- Point-in-time counts of channels, warehouses, products and open orders,
-- with the health grade derived from them ('unknown', 'healthy',
-- 'degraded', 'critical') and free-form signals as compact JSON text.
--
-- Tables: topology_snapshots
-- Indexes (2):
--   idx_topology_snapshots_captured  topology_snapshots(captured_at)
--   idx_topology_snapshots_health    topology_snapshots(health)

CREATE TABLE IF NOT EXISTS topology_snapshots (
    id TEXT PRIMARY KEY,
    channels_total INTEGER NOT NULL DEFAULT 0,
    channels_active INTEGER NOT NULL DEFAULT 0,
    warehouses_total INTEGER NOT NULL DEFAULT 0,
    products_total INTEGER NOT NULL DEFAULT 0,
    open_orders INTEGER NOT NULL DEFAULT 0,
    health TEXT NOT NULL DEFAULT 'unknown',
    signals TEXT NOT NULL DEFAULT 'null',
    captured_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_topology_snapshots_captured
    ON topology_snapshots(captured_at);
CREATE INDEX IF NOT EXISTS idx_topology_snapshots_health
    ON topology_snapshots(health);
