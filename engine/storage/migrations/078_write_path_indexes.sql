-- 078_write_path_indexes
-- Indexes for reads that run inside write units, so that their cost stays
-- the same however many rows of one item, customer or shop are open. Each
-- replaced a range that visited every such row while the write lock was
-- held, and every other writer of the file waited meanwhile. The script only
-- adds indexes: no row or earlier index changes.
--
-- Tables: none
-- Indexes (4)
--   idx_inventory_reservations_lapse             inventory_reservations
--   idx_backorder_allocations_backorder_status   backorder_allocations
--   idx_promotion_usage_customer_promotion       promotion_usage
--   idx_promotion_usage_customer_coupon          promotion_usage

-- The lapsed-reservation sweep before every reservation of an item (and so
-- before every order line and checkout that reserves it). Only open
-- reservations with an expiry are kept, in expiry order, so the sweep reads
-- just the ones that have lapsed, which it then expires out of the index;
-- the item's reservations without an expiry (an order's) are never read.
-- The WHERE is the sweep's own text: SQLite uses a partial index only for a
-- query whose terms hold the index's.
CREATE INDEX IF NOT EXISTS idx_inventory_reservations_lapse
    ON inventory_reservations(item_id, location_id, expires_at)
    WHERE expires_at IS NOT NULL AND status IN ('pending', 'confirmed', 'allocated');

-- The reserved allocations of one backorder, released when it or its order
-- is cancelled (the status index alone read every reserved allocation).
CREATE INDEX IF NOT EXISTS idx_backorder_allocations_backorder_status
    ON backorder_allocations(backorder_id, status);

-- One customer's uses of one promotion or coupon, counted against its
-- per-customer limit when a discount is applied or a cart checks out (the
-- customer index alone read every promotion use of the customer).
CREATE INDEX IF NOT EXISTS idx_promotion_usage_customer_promotion
    ON promotion_usage(customer_id, promotion_id);
CREATE INDEX IF NOT EXISTS idx_promotion_usage_customer_coupon
    ON promotion_usage(customer_id, coupon_id);
