-- 013_quality: defect codes, inspections, non-conformance reports and
-- quality holds.
--
-- Creates
--   tables   defect_codes, inspections, inspection_items, non_conformances,
--            quality_holds
--   indexes  idx_defect_codes_code, idx_defect_codes_category,
--            idx_inspections_number, idx_inspections_type,
--            idx_inspections_status, idx_inspections_reference,
--            idx_inspections_inspector, idx_inspections_scheduled,
--            idx_inspection_items_inspection, idx_inspection_items_sku,
--            idx_inspection_items_lot, idx_inspection_items_result,
--            idx_ncr_number, idx_ncr_inspection, idx_ncr_source,
--            idx_ncr_severity, idx_ncr_status, idx_ncr_sku, idx_ncr_lot,
--            idx_ncr_assigned,
--            idx_holds_sku, idx_holds_lot, idx_holds_serial,
--            idx_holds_location, idx_holds_type, idx_holds_ncr,
--            idx_holds_active

CREATE TABLE IF NOT EXISTS defect_codes (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    description TEXT,
    category TEXT NOT NULL,
    severity TEXT NOT NULL DEFAULT 'minor',
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_defect_codes_code ON defect_codes(code);
CREATE INDEX IF NOT EXISTS idx_defect_codes_category ON defect_codes(category);

CREATE TABLE IF NOT EXISTS inspections (
    id TEXT PRIMARY KEY,
    inspection_number TEXT NOT NULL UNIQUE,
    inspection_type TEXT NOT NULL DEFAULT 'receiving',
    reference_type TEXT NOT NULL,
    reference_id TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    inspector_id TEXT,
    scheduled_at TEXT,
    started_at TEXT,
    completed_at TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_inspections_number ON inspections(inspection_number);
CREATE INDEX IF NOT EXISTS idx_inspections_type ON inspections(inspection_type);
CREATE INDEX IF NOT EXISTS idx_inspections_status ON inspections(status);
CREATE INDEX IF NOT EXISTS idx_inspections_reference ON inspections(reference_type, reference_id);
CREATE INDEX IF NOT EXISTS idx_inspections_inspector ON inspections(inspector_id);
CREATE INDEX IF NOT EXISTS idx_inspections_scheduled ON inspections(scheduled_at);

CREATE TABLE IF NOT EXISTS inspection_items (
    id TEXT PRIMARY KEY,
    inspection_id TEXT NOT NULL REFERENCES inspections(id) ON DELETE CASCADE,
    sku TEXT NOT NULL,
    lot_number TEXT,
    serial_number TEXT,
    quantity_inspected TEXT NOT NULL DEFAULT '0',
    quantity_passed TEXT NOT NULL DEFAULT '0',
    quantity_failed TEXT NOT NULL DEFAULT '0',
    defect_codes TEXT NOT NULL DEFAULT '[]',
    measurements TEXT,
    result TEXT NOT NULL DEFAULT 'pending',
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_inspection_items_inspection ON inspection_items(inspection_id);
CREATE INDEX IF NOT EXISTS idx_inspection_items_sku ON inspection_items(sku);
CREATE INDEX IF NOT EXISTS idx_inspection_items_lot ON inspection_items(lot_number);
CREATE INDEX IF NOT EXISTS idx_inspection_items_result ON inspection_items(result);

CREATE TABLE IF NOT EXISTS non_conformances (
    id TEXT PRIMARY KEY,
    ncr_number TEXT NOT NULL UNIQUE,
    inspection_id TEXT REFERENCES inspections(id),
    source TEXT NOT NULL DEFAULT 'inspection',
    severity TEXT NOT NULL DEFAULT 'minor',
    status TEXT NOT NULL DEFAULT 'open',
    sku TEXT NOT NULL,
    lot_number TEXT,
    serial_number TEXT,
    quantity_affected TEXT NOT NULL DEFAULT '0',
    description TEXT NOT NULL,
    root_cause TEXT,
    corrective_action TEXT,
    preventive_action TEXT,
    disposition TEXT,
    disposition_quantity TEXT,
    assigned_to TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    closed_at TEXT
);

CREATE INDEX IF NOT EXISTS idx_ncr_number ON non_conformances(ncr_number);
CREATE INDEX IF NOT EXISTS idx_ncr_inspection ON non_conformances(inspection_id);
CREATE INDEX IF NOT EXISTS idx_ncr_source ON non_conformances(source);
CREATE INDEX IF NOT EXISTS idx_ncr_severity ON non_conformances(severity);
CREATE INDEX IF NOT EXISTS idx_ncr_status ON non_conformances(status);
CREATE INDEX IF NOT EXISTS idx_ncr_sku ON non_conformances(sku);
CREATE INDEX IF NOT EXISTS idx_ncr_lot ON non_conformances(lot_number);
CREATE INDEX IF NOT EXISTS idx_ncr_assigned ON non_conformances(assigned_to);

-- A hold is active while released_at is NULL.
CREATE TABLE IF NOT EXISTS quality_holds (
    id TEXT PRIMARY KEY,
    sku TEXT NOT NULL,
    lot_number TEXT,
    serial_number TEXT,
    location_id INTEGER,
    quantity_held TEXT NOT NULL DEFAULT '0',
    reason TEXT NOT NULL,
    hold_type TEXT NOT NULL DEFAULT 'quality_inspection',
    ncr_id TEXT REFERENCES non_conformances(id),
    inspection_id TEXT REFERENCES inspections(id),
    placed_by TEXT NOT NULL,
    released_by TEXT,
    release_notes TEXT,
    placed_at TEXT NOT NULL DEFAULT (datetime('now')),
    released_at TEXT,
    expires_at TEXT
);

CREATE INDEX IF NOT EXISTS idx_holds_sku ON quality_holds(sku);
CREATE INDEX IF NOT EXISTS idx_holds_lot ON quality_holds(lot_number);
CREATE INDEX IF NOT EXISTS idx_holds_serial ON quality_holds(serial_number);
CREATE INDEX IF NOT EXISTS idx_holds_location ON quality_holds(location_id);
CREATE INDEX IF NOT EXISTS idx_holds_type ON quality_holds(hold_type);
CREATE INDEX IF NOT EXISTS idx_holds_ncr ON quality_holds(ncr_id);
CREATE INDEX IF NOT EXISTS idx_holds_active ON quality_holds(released_at);
