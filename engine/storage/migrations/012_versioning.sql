-- 012_versioning: optimistic-concurrency version counters.
--
-- Changes
--   orders, customers, products, product_variants, returns, payments
--     adds version (starts at 1; every guarded update raises it by one)

ALTER TABLE orders ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE customers ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE products ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE product_variants ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE returns ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE payments ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
