-- 004_manufacturing: bills of materials and work orders.
--
-- Creates
--   tables   manufacturing_boms, manufacturing_bom_components,
--            manufacturing_work_orders, manufacturing_work_order_tasks,
--            manufacturing_work_order_materials
--   indexes  idx_boms_product_id, idx_boms_status, idx_boms_bom_number,
--            idx_bom_components_bom_id, idx_bom_components_sku,
--            idx_work_orders_product_id, idx_work_orders_bom_id,
--            idx_work_orders_status, idx_work_orders_priority,
--            idx_work_orders_assigned_to, idx_work_orders_number,
--            idx_work_order_tasks_work_order_id, idx_work_order_tasks_status,
--            idx_work_order_materials_work_order_id,
--            idx_work_order_materials_sku

CREATE TABLE IF NOT EXISTS manufacturing_boms (
    id TEXT PRIMARY KEY,
    bom_number TEXT NOT NULL UNIQUE,
    product_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    revision TEXT NOT NULL DEFAULT 'A',
    status TEXT NOT NULL DEFAULT 'draft',
    created_by TEXT,
    updated_by TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_boms_product_id ON manufacturing_boms(product_id);
CREATE INDEX IF NOT EXISTS idx_boms_status ON manufacturing_boms(status);
CREATE INDEX IF NOT EXISTS idx_boms_bom_number ON manufacturing_boms(bom_number);

CREATE TABLE IF NOT EXISTS manufacturing_bom_components (
    id TEXT PRIMARY KEY,
    bom_id TEXT NOT NULL REFERENCES manufacturing_boms(id) ON DELETE CASCADE,
    component_product_id TEXT,
    component_sku TEXT,
    name TEXT NOT NULL,
    quantity TEXT NOT NULL,
    unit_of_measure TEXT NOT NULL DEFAULT 'each',
    position TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_bom_components_bom_id ON manufacturing_bom_components(bom_id);
CREATE INDEX IF NOT EXISTS idx_bom_components_sku ON manufacturing_bom_components(component_sku);

CREATE TABLE IF NOT EXISTS manufacturing_work_orders (
    id TEXT PRIMARY KEY,
    work_order_number TEXT NOT NULL UNIQUE,
    product_id TEXT NOT NULL,
    bom_id TEXT REFERENCES manufacturing_boms(id),
    work_center_id TEXT,
    assigned_to TEXT,
    status TEXT NOT NULL DEFAULT 'planned',
    priority TEXT NOT NULL DEFAULT 'normal',
    quantity_to_build TEXT NOT NULL,
    quantity_completed TEXT NOT NULL DEFAULT '0',
    scheduled_start TEXT,
    scheduled_end TEXT,
    actual_start TEXT,
    actual_end TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_work_orders_product_id ON manufacturing_work_orders(product_id);
CREATE INDEX IF NOT EXISTS idx_work_orders_bom_id ON manufacturing_work_orders(bom_id);
CREATE INDEX IF NOT EXISTS idx_work_orders_status ON manufacturing_work_orders(status);
CREATE INDEX IF NOT EXISTS idx_work_orders_priority ON manufacturing_work_orders(priority);
CREATE INDEX IF NOT EXISTS idx_work_orders_assigned_to ON manufacturing_work_orders(assigned_to);
CREATE INDEX IF NOT EXISTS idx_work_orders_number ON manufacturing_work_orders(work_order_number);

CREATE TABLE IF NOT EXISTS manufacturing_work_order_tasks (
    id TEXT PRIMARY KEY,
    work_order_id TEXT NOT NULL REFERENCES manufacturing_work_orders(id) ON DELETE CASCADE,
    sequence INTEGER NOT NULL DEFAULT 1,
    task_name TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    estimated_hours TEXT,
    actual_hours TEXT,
    assigned_to TEXT,
    started_at TEXT,
    completed_at TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_work_order_tasks_work_order_id ON manufacturing_work_order_tasks(work_order_id);
CREATE INDEX IF NOT EXISTS idx_work_order_tasks_status ON manufacturing_work_order_tasks(status);

CREATE TABLE IF NOT EXISTS manufacturing_work_order_materials (
    id TEXT PRIMARY KEY,
    work_order_id TEXT NOT NULL REFERENCES manufacturing_work_orders(id) ON DELETE CASCADE,
    component_id TEXT,
    component_sku TEXT NOT NULL,
    component_name TEXT NOT NULL,
    reserved_quantity TEXT NOT NULL DEFAULT '0',
    consumed_quantity TEXT NOT NULL DEFAULT '0',
    inventory_reservation_id TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_work_order_materials_work_order_id ON manufacturing_work_order_materials(work_order_id);
CREATE INDEX IF NOT EXISTS idx_work_order_materials_sku ON manufacturing_work_order_materials(component_sku);
