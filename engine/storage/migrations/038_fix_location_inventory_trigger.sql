-- 038_fix_location_inventory_trigger
-- location_inventory is keyed by (location_id, sku, lot_id) and has no id
-- column, so its updated_at trigger must find the updated row by that key.
-- lot_id may be NULL; COALESCE makes a NULL lot match a NULL lot.
--
-- Triggers dropped and re-created (1):
--   update_location_inventory_timestamp      location_inventory

DROP TRIGGER IF EXISTS update_location_inventory_timestamp;
CREATE TRIGGER IF NOT EXISTS update_location_inventory_timestamp
AFTER UPDATE ON location_inventory
FOR EACH ROW
BEGIN
    UPDATE location_inventory SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE location_id = NEW.location_id AND sku = NEW.sku AND COALESCE(lot_id, '') = COALESCE(NEW.lot_id, '');
END;
