-- 032_custom_objects
-- Caller-defined object types (a handle and typed field definitions) and
-- their records. Deleting a type deletes its records through the cascade.
--
-- Tables: custom_object_types, custom_object_records
-- Indexes (3):
--   idx_custom_object_records_type_handle  UNIQUE custom_object_records(type_id, handle)
--   idx_custom_object_records_type_id      custom_object_records(type_id)
--   idx_custom_object_records_owner        custom_object_records(owner_type, owner_id)

CREATE TABLE IF NOT EXISTS custom_object_types (
    id TEXT PRIMARY KEY,
    handle TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    fields_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS custom_object_records (
    id TEXT PRIMARY KEY,
    type_id TEXT NOT NULL,
    handle TEXT,
    owner_type TEXT,
    owner_id TEXT,
    values_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (type_id) REFERENCES custom_object_types(id) ON DELETE CASCADE,
    -- An owner is either fully given or absent.
    CHECK ((owner_type IS NULL AND owner_id IS NULL)
        OR (owner_type IS NOT NULL AND owner_id IS NOT NULL))
);

-- Records without a handle never collide (NULLs are distinct).
CREATE UNIQUE INDEX IF NOT EXISTS idx_custom_object_records_type_handle
    ON custom_object_records(type_id, handle);
CREATE INDEX IF NOT EXISTS idx_custom_object_records_type_id
    ON custom_object_records(type_id);
CREATE INDEX IF NOT EXISTS idx_custom_object_records_owner
    ON custom_object_records(owner_type, owner_id);
