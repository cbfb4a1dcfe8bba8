-- 087_wishlist_item_order
-- A wishlist's items added at one instant come back in the order they were
-- added. The reads order the items by added_at; items of one added_at came
-- in the order the walk of idx_wishlist_items_wishlist gave them (the order
-- stored) until 086 dropped it, and since then in the order of the unique
-- key (wishlist_id, product_id): by product id. Neither the item's id (a
-- random UUID) nor the table's implicit rowid (the table is keyed by text,
-- and a dump renumbers it) keeps the order added, so each item now carries
-- its number: one more than the highest of its wishlist when it is added,
-- and the reads order by added_at, then by that number.
--
-- Columns added to wishlist_items:
--   added_sequence INTEGER NOT NULL DEFAULT 0
--
-- The items already stored are numbered by their rowid: the order the walk
-- that gave their ties read them in. A build made before the script writes
-- 0 for the items it adds: they come before the numbered ones of their
-- instant. An item's add reads the number in one seek of the index below:
-- 63 of SQLite's steps beside 2 items of its wishlist as beside 2,000.
--
-- Indexes (1)
--   idx_wishlist_items_wishlist_sequence  wishlist_items(wishlist_id, added_sequence):
--     finds the highest number of a wishlist in one seek as an item is added.

ALTER TABLE wishlist_items ADD COLUMN added_sequence INTEGER NOT NULL DEFAULT 0;

UPDATE wishlist_items SET added_sequence = rowid;

CREATE INDEX IF NOT EXISTS idx_wishlist_items_wishlist_sequence ON wishlist_items(wishlist_id, added_sequence);
