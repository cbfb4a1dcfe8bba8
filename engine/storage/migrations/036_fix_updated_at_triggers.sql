-- 036_fix_updated_at_triggers
-- Re-creates every updated_at trigger of the warehouse, receiving,
-- fulfilment, payables, costing, credit, backorder, receivables and ledger
-- tables in one form: after any update of a row, its updated_at becomes the
-- current UTC time in RFC 3339 with milliseconds and a "Z" suffix
-- (e.g. 2026-05-07T08:55:23.123Z), so every updated_at of these tables has
-- the same text form whatever the UPDATE statement wrote. The trigger's own
-- UPDATE does not fire it again (recursive triggers stay off).
-- location_inventory has no id column; its row is found by its composite
-- key, a NULL lot matching a NULL lot.
--
-- Triggers dropped and re-created (22):
--   update_warehouses_timestamp              warehouses
--   update_locations_timestamp               locations
--   update_location_inventory_timestamp      location_inventory
--   receipts_updated_at                      receipts
--   receipt_items_updated_at                 receipt_items
--   waves_updated_at                         waves
--   pick_tasks_updated_at                    pick_tasks
--   pack_tasks_updated_at                    pack_tasks
--   ship_tasks_updated_at                    ship_tasks
--   ap_bills_updated_at                      ap_bills
--   ap_payments_updated_at                   ap_payments
--   ap_payment_runs_updated_at               ap_payment_runs
--   item_costs_updated_at                    item_costs
--   credit_accounts_updated_at               credit_accounts
--   credit_applications_updated_at           credit_applications
--   backorders_updated_at                    backorders
--   ar_credit_memos_updated_at               ar_credit_memos
--   gl_accounts_updated_at                   gl_accounts
--   gl_periods_updated_at                    gl_periods
--   gl_journal_entries_updated_at            gl_journal_entries
--   gl_auto_posting_config_updated_at        gl_auto_posting_config
--   gl_account_balances_updated_at           gl_account_balances

DROP TRIGGER IF EXISTS update_warehouses_timestamp;
CREATE TRIGGER IF NOT EXISTS update_warehouses_timestamp
AFTER UPDATE ON warehouses
FOR EACH ROW
BEGIN
    UPDATE warehouses SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS update_locations_timestamp;
CREATE TRIGGER IF NOT EXISTS update_locations_timestamp
AFTER UPDATE ON locations
FOR EACH ROW
BEGIN
    UPDATE locations SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS update_location_inventory_timestamp;
CREATE TRIGGER IF NOT EXISTS update_location_inventory_timestamp
AFTER UPDATE ON location_inventory
FOR EACH ROW
BEGIN
    UPDATE location_inventory SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE location_id = NEW.location_id AND sku = NEW.sku AND COALESCE(lot_id, '') = COALESCE(NEW.lot_id, '');
END;

DROP TRIGGER IF EXISTS receipts_updated_at;
CREATE TRIGGER IF NOT EXISTS receipts_updated_at
AFTER UPDATE ON receipts
FOR EACH ROW
BEGIN
    UPDATE receipts SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS receipt_items_updated_at;
CREATE TRIGGER IF NOT EXISTS receipt_items_updated_at
AFTER UPDATE ON receipt_items
FOR EACH ROW
BEGIN
    UPDATE receipt_items SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS waves_updated_at;
CREATE TRIGGER IF NOT EXISTS waves_updated_at
AFTER UPDATE ON waves
FOR EACH ROW
BEGIN
    UPDATE waves SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS pick_tasks_updated_at;
CREATE TRIGGER IF NOT EXISTS pick_tasks_updated_at
AFTER UPDATE ON pick_tasks
FOR EACH ROW
BEGIN
    UPDATE pick_tasks SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS pack_tasks_updated_at;
CREATE TRIGGER IF NOT EXISTS pack_tasks_updated_at
AFTER UPDATE ON pack_tasks
FOR EACH ROW
BEGIN
    UPDATE pack_tasks SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS ship_tasks_updated_at;
CREATE TRIGGER IF NOT EXISTS ship_tasks_updated_at
AFTER UPDATE ON ship_tasks
FOR EACH ROW
BEGIN
    UPDATE ship_tasks SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS ap_bills_updated_at;
CREATE TRIGGER IF NOT EXISTS ap_bills_updated_at
AFTER UPDATE ON ap_bills
FOR EACH ROW
BEGIN
    UPDATE ap_bills SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS ap_payments_updated_at;
CREATE TRIGGER IF NOT EXISTS ap_payments_updated_at
AFTER UPDATE ON ap_payments
FOR EACH ROW
BEGIN
    UPDATE ap_payments SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS ap_payment_runs_updated_at;
CREATE TRIGGER IF NOT EXISTS ap_payment_runs_updated_at
AFTER UPDATE ON ap_payment_runs
FOR EACH ROW
BEGIN
    UPDATE ap_payment_runs SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS item_costs_updated_at;
CREATE TRIGGER IF NOT EXISTS item_costs_updated_at
AFTER UPDATE ON item_costs
FOR EACH ROW
BEGIN
    UPDATE item_costs SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS credit_accounts_updated_at;
CREATE TRIGGER IF NOT EXISTS credit_accounts_updated_at
AFTER UPDATE ON credit_accounts
FOR EACH ROW
BEGIN
    UPDATE credit_accounts SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS credit_applications_updated_at;
CREATE TRIGGER IF NOT EXISTS credit_applications_updated_at
AFTER UPDATE ON credit_applications
FOR EACH ROW
BEGIN
    UPDATE credit_applications SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS backorders_updated_at;
CREATE TRIGGER IF NOT EXISTS backorders_updated_at
AFTER UPDATE ON backorders
FOR EACH ROW
BEGIN
    UPDATE backorders SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS ar_credit_memos_updated_at;
CREATE TRIGGER IF NOT EXISTS ar_credit_memos_updated_at
AFTER UPDATE ON ar_credit_memos
FOR EACH ROW
BEGIN
    UPDATE ar_credit_memos SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS gl_accounts_updated_at;
CREATE TRIGGER IF NOT EXISTS gl_accounts_updated_at
AFTER UPDATE ON gl_accounts
FOR EACH ROW
BEGIN
    UPDATE gl_accounts SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS gl_periods_updated_at;
CREATE TRIGGER IF NOT EXISTS gl_periods_updated_at
AFTER UPDATE ON gl_periods
FOR EACH ROW
BEGIN
    UPDATE gl_periods SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS gl_journal_entries_updated_at;
CREATE TRIGGER IF NOT EXISTS gl_journal_entries_updated_at
AFTER UPDATE ON gl_journal_entries
FOR EACH ROW
BEGIN
    UPDATE gl_journal_entries SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS gl_auto_posting_config_updated_at;
CREATE TRIGGER IF NOT EXISTS gl_auto_posting_config_updated_at
AFTER UPDATE ON gl_auto_posting_config
FOR EACH ROW
BEGIN
    UPDATE gl_auto_posting_config SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;

DROP TRIGGER IF EXISTS gl_account_balances_updated_at;
CREATE TRIGGER IF NOT EXISTS gl_account_balances_updated_at
AFTER UPDATE ON gl_account_balances
FOR EACH ROW
BEGIN
    UPDATE gl_account_balances SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
    WHERE id = NEW.id;
END;
