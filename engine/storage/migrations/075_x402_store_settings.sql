-- 075_x402_store_settings
-- The store's x402 settings: one row, id 'default'. allow_test_networks
-- (0 or 1, off by default) lets intents settled on a public test network
-- (kes_chain_testnet, arc-testnet, base_sepolia, ethereum_sepolia) pay
-- carts; test-network tokens are free to mint, so a store accepts them only
-- when it chooses to (for example a staging shop).
--
-- Tables: x402_store_settings
-- Indexes (0)

CREATE TABLE IF NOT EXISTS x402_store_settings (
    id TEXT PRIMARY KEY DEFAULT 'default',
    allow_test_networks INTEGER NOT NULL DEFAULT 0 CHECK (allow_test_networks IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO x402_store_settings (id, allow_test_networks) VALUES ('default', 0);
