-- 030_x402_credits
-- Prepaid x402 credit balances per payer, asset and network, with one
-- ledger row per credit or debit.
--
-- Tables: x402_credit_accounts, x402_credit_transactions
-- Indexes (6):
--   idx_x402_credit_accounts_payer          x402_credit_accounts(payer_address)
--   idx_x402_credit_accounts_asset_network  x402_credit_accounts(asset, network)
--   idx_x402_credit_tx_account              x402_credit_transactions(account_id)
--   idx_x402_credit_tx_payer                x402_credit_transactions(payer_address)
--   idx_x402_credit_tx_direction            x402_credit_transactions(direction)
--   idx_x402_credit_tx_reference            x402_credit_transactions(reference_id)

CREATE TABLE IF NOT EXISTS x402_credit_accounts (
    id TEXT PRIMARY KEY,
    payer_address TEXT NOT NULL,
    asset TEXT NOT NULL DEFAULT 'usdc',
    network TEXT NOT NULL DEFAULT 'kes_chain',
    balance INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (payer_address, asset, network)
);

CREATE TABLE IF NOT EXISTS x402_credit_transactions (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    payer_address TEXT NOT NULL,
    asset TEXT NOT NULL,
    network TEXT NOT NULL,
    direction TEXT NOT NULL,
    amount INTEGER NOT NULL,
    balance_after INTEGER NOT NULL,
    reason TEXT,
    reference_id TEXT,
    metadata TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (account_id) REFERENCES x402_credit_accounts(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_x402_credit_accounts_payer
    ON x402_credit_accounts(payer_address);
CREATE INDEX IF NOT EXISTS idx_x402_credit_accounts_asset_network
    ON x402_credit_accounts(asset, network);
CREATE INDEX IF NOT EXISTS idx_x402_credit_tx_account
    ON x402_credit_transactions(account_id);
CREATE INDEX IF NOT EXISTS idx_x402_credit_tx_payer
    ON x402_credit_transactions(payer_address);
CREATE INDEX IF NOT EXISTS idx_x402_credit_tx_direction
    ON x402_credit_transactions(direction);
CREATE INDEX IF NOT EXISTS idx_x402_credit_tx_reference
    ON x402_credit_transactions(reference_id);
