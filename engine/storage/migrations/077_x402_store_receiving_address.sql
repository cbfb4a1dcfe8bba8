-- 077_x402_store_receiving_address
-- The store's x402 receiving address: the wallet that an x402 intent must
-- pay (its signed payee_address) for the intent to pay a cart. NULL until
-- the host sets it with SQL on the 'default' row, as it sets
-- allow_test_networks; while it is NULL no x402 intent pays a cart.
--
-- Tables: none (one column added to x402_store_settings)
-- Indexes (0)

ALTER TABLE x402_store_settings ADD COLUMN receiving_address TEXT;
