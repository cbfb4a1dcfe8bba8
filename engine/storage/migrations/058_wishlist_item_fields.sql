-- 058_wishlist_item_fields
-- Wishlist items gain an optional variant, an optional priority and a
-- quantity (1 for items added before this script).
--
-- Columns added to wishlist_items:
--   variant_id TEXT
--   priority   INTEGER
--   quantity   INTEGER NOT NULL DEFAULT 1

ALTER TABLE wishlist_items ADD COLUMN variant_id TEXT;
ALTER TABLE wishlist_items ADD COLUMN priority INTEGER;
ALTER TABLE wishlist_items ADD COLUMN quantity INTEGER NOT NULL DEFAULT 1;
