-- 067_order_item_shipped_quantity
-- Per-line shipped quantity, so orders can ship line by line. Lines of
-- orders that had already shipped in full before this script (status
-- 'shipped', 'delivered' or 'completed') are marked as fully shipped.
--
-- Columns added: order_items.shipped_quantity INTEGER NOT NULL DEFAULT 0
-- Data update: order_items.shipped_quantity = quantity on every line of an
--   order whose status is 'shipped', 'delivered' or 'completed'

ALTER TABLE order_items ADD COLUMN shipped_quantity INTEGER NOT NULL DEFAULT 0;

UPDATE order_items
   SET shipped_quantity = quantity
 WHERE order_id IN (
        SELECT id FROM orders
         WHERE status IN ('shipped', 'delivered', 'completed'));
