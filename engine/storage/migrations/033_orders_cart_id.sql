-- 033_orders_cart_id
-- Links an order to the cart it was checked out from, and guarantees that a
-- cart becomes at most one order even when two checkouts race.
--
-- Columns added: orders.cart_id TEXT REFERENCES carts(id)
-- Indexes (1, on an existing table):
--   idx_orders_cart_id_unique  UNIQUE orders(cart_id) WHERE cart_id IS NOT NULL

ALTER TABLE orders ADD COLUMN cart_id TEXT REFERENCES carts(id);

CREATE UNIQUE INDEX IF NOT EXISTS idx_orders_cart_id_unique
    ON orders(cart_id) WHERE cart_id IS NOT NULL;
