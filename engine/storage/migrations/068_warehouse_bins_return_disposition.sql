-- 068_warehouse_bins_return_disposition
-- Bins inside warehouses with per-bin stock levels and an append-only log
-- of bin movements; return lines record where a returned item went.
-- Quantities and capacity are decimal text, timestamps RFC 3339 text.
--
-- Tables: warehouse_bins, inventory_bin_levels, inventory_bin_movements
-- Columns added to return_items: disposition, disposition_at,
--   disposition_by (all TEXT)
-- Indexes (6):
--   idx_warehouse_bins_warehouse      warehouse_bins(warehouse_id)
--   idx_warehouse_bins_type           warehouse_bins(bin_type)
--   idx_inventory_bin_levels_sku      inventory_bin_levels(sku)
--   idx_inventory_bin_movements_sku   inventory_bin_movements(sku)
--   idx_inventory_bin_movements_from  inventory_bin_movements(from_bin_id)
--   idx_inventory_bin_movements_to    inventory_bin_movements(to_bin_id)

CREATE TABLE IF NOT EXISTS warehouse_bins (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id) ON DELETE CASCADE,
    code TEXT NOT NULL,
    zone TEXT,
    aisle TEXT,
    rack TEXT,
    shelf TEXT,
    position TEXT,
    bin_type TEXT NOT NULL DEFAULT 'pick',
    is_active INTEGER NOT NULL DEFAULT 1,
    capacity TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (warehouse_id, code)
);

CREATE INDEX IF NOT EXISTS idx_warehouse_bins_warehouse ON warehouse_bins(warehouse_id);
CREATE INDEX IF NOT EXISTS idx_warehouse_bins_type ON warehouse_bins(bin_type);

-- One row per bin and SKU that ever held stock; zero levels stay.
CREATE TABLE IF NOT EXISTS inventory_bin_levels (
    bin_id INTEGER NOT NULL REFERENCES warehouse_bins(id) ON DELETE CASCADE,
    sku TEXT NOT NULL,
    quantity_on_hand TEXT NOT NULL DEFAULT '0',
    quantity_allocated TEXT NOT NULL DEFAULT '0',
    updated_at TEXT NOT NULL,
    PRIMARY KEY (bin_id, sku)
);

CREATE INDEX IF NOT EXISTS idx_inventory_bin_levels_sku ON inventory_bin_levels(sku);

-- Append-only; a deleted bin leaves its movements with a NULL bin.
CREATE TABLE IF NOT EXISTS inventory_bin_movements (
    id TEXT PRIMARY KEY,
    movement_type TEXT NOT NULL,
    from_bin_id INTEGER REFERENCES warehouse_bins(id) ON DELETE SET NULL,
    to_bin_id INTEGER REFERENCES warehouse_bins(id) ON DELETE SET NULL,
    sku TEXT NOT NULL,
    quantity TEXT NOT NULL,
    reason TEXT,
    reference_type TEXT,
    reference_id TEXT,
    performed_by TEXT,
    created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_inventory_bin_movements_sku
    ON inventory_bin_movements(sku);
CREATE INDEX IF NOT EXISTS idx_inventory_bin_movements_from
    ON inventory_bin_movements(from_bin_id);
CREATE INDEX IF NOT EXISTS idx_inventory_bin_movements_to
    ON inventory_bin_movements(to_bin_id);

-- Where each returned line went (restock, scrap, ...), when and by whom.
ALTER TABLE return_items ADD COLUMN disposition TEXT;
ALTER TABLE return_items ADD COLUMN disposition_at TEXT;
ALTER TABLE return_items ADD COLUMN disposition_by TEXT;
