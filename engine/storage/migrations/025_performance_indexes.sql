-- 025_performance_indexes
-- Composite and covering indexes for the hottest list, lookup and aging
-- queries of tables created by earlier scripts. Creates no table.
--
-- Indexes (19):
--   idx_inventory_balances_item_location   inventory_balances
--   idx_credit_reservations_customer_order credit_reservations
--   idx_serial_reservations_serial_status  serial_reservations
--   idx_pick_tasks_order_status            pick_tasks
--   idx_pack_tasks_order_status            pack_tasks
--   idx_product_variants_product_active    product_variants
--   idx_exchange_rates_currencies          exchange_rates
--   idx_orders_list_cover                  orders
--   idx_inventory_reservations_cover       inventory_reservations
--   idx_backorders_fulfillment             backorders
--   idx_lots_sku_status                    lots
--   idx_serial_numbers_sku_status          serial_numbers
--   idx_location_inventory_picking         location_inventory
--   idx_cost_layers_sku_remaining          cost_layers
--   idx_ap_bills_aging                     ap_bills
--   idx_invoices_aging                     invoices
--   idx_subscriptions_billing              subscriptions
--   idx_quality_holds_active               quality_holds
--   idx_work_orders_scheduling             manufacturing_work_orders

-- Stock lookups by item and location.
CREATE INDEX IF NOT EXISTS idx_inventory_balances_item_location
    ON inventory_balances(item_id, location_id);

-- Open credit reservations of a customer's order.
CREATE INDEX IF NOT EXISTS idx_credit_reservations_customer_order
    ON credit_reservations(customer_id, order_id, status);

-- Active (neither released nor confirmed) reservations of a serial.
CREATE INDEX IF NOT EXISTS idx_serial_reservations_serial_status
    ON serial_reservations(serial_id, released_at, confirmed_at);

-- Fulfilment progress of one order.
CREATE INDEX IF NOT EXISTS idx_pick_tasks_order_status
    ON pick_tasks(order_id, status);
CREATE INDEX IF NOT EXISTS idx_pack_tasks_order_status
    ON pack_tasks(order_id, status);

-- Active variants of a product.
CREATE INDEX IF NOT EXISTS idx_product_variants_product_active
    ON product_variants(product_id, is_active);

-- Rate lookups by currency pair.
CREATE INDEX IF NOT EXISTS idx_exchange_rates_currencies
    ON exchange_rates(base_currency, quote_currency);

-- Order lists filtered by status and date, optionally by customer.
CREATE INDEX IF NOT EXISTS idx_orders_list_cover
    ON orders(status, order_date, customer_id);

-- Reservations of an item by status and the document that holds them.
CREATE INDEX IF NOT EXISTS idx_inventory_reservations_cover
    ON inventory_reservations(item_id, status, reference_type, reference_id);

-- Backorders in fulfilment order.
CREATE INDEX IF NOT EXISTS idx_backorders_fulfillment
    ON backorders(status, priority, expected_date, sku);

-- Lots and serials of a SKU by status.
CREATE INDEX IF NOT EXISTS idx_lots_sku_status
    ON lots(sku, status);
CREATE INDEX IF NOT EXISTS idx_serial_numbers_sku_status
    ON serial_numbers(sku, status);

-- Pick-location selection for a SKU.
CREATE INDEX IF NOT EXISTS idx_location_inventory_picking
    ON location_inventory(sku, location_id, quantity_on_hand);

-- FIFO/LIFO consumption of cost layers.
CREATE INDEX IF NOT EXISTS idx_cost_layers_sku_remaining
    ON cost_layers(sku, remaining_quantity, layer_date);

-- Payables and receivables aging.
CREATE INDEX IF NOT EXISTS idx_ap_bills_aging
    ON ap_bills(status, due_date, supplier_id);
CREATE INDEX IF NOT EXISTS idx_invoices_aging
    ON invoices(status, due_date, customer_id);

-- Subscriptions due for billing.
CREATE INDEX IF NOT EXISTS idx_subscriptions_billing
    ON subscriptions(status, next_billing_date);

-- Holds still in force (released_at IS NULL) by SKU and location.
CREATE INDEX IF NOT EXISTS idx_quality_holds_active
    ON quality_holds(released_at, sku, location_id);

-- Work-order scheduling board.
CREATE INDEX IF NOT EXISTS idx_work_orders_scheduling
    ON manufacturing_work_orders(status, scheduled_start, priority);
