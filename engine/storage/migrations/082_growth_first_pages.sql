-- 082_growth_first_pages
-- Indexes for the reads that still grew with rows they do not return: the
-- first page of a list filtered by status (and the subscriptions' page
-- unfiltered), the receivables aging and days sales outstanding, the
-- payables aging and overdue bills, and a period's inventory movement. Each
-- replaced a walk over every row of the table (or every row of one status,
-- sorted), while the call held its Commerce object's mutex. Each index was
-- chosen by the plan of the statement it serves; none of those statements
-- changed, and each answers the same rows in the same order as before.
--
-- It also lightens what a checkout (a cart made, filled and completed, then
-- paid) writes: indexes whose every read a wider index serves as well are
-- dropped, and the open-cart index is made with a WHERE that costs a cart
-- update less to test (see each below). No row changes, and a file made
-- before the script reads the same afterwards.
--
-- The second part of the script, after the first's indexes, holds the
-- first pages that planning every list statement of the engine found.
--
-- Tables: none
-- Indexes dropped (12): idx_carts_customer, idx_carts_status, idx_orders_number,
--   idx_payments_number, idx_invoices_number, idx_ap_bills_number,
--   idx_subscriptions_number, idx_gift_cards_code, idx_subscriptions_status,
--   idx_subscriptions_customer, idx_subscriptions_plan, idx_gift_cards_status
-- Index made again with another WHERE: idx_carts_customer_open
-- Indexes of the first part (8)
--   idx_subscriptions_created             subscriptions
--   idx_subscriptions_status_created      subscriptions
--   idx_gift_cards_status_created         gift_cards
--   idx_carts_status_created_id           carts
--   idx_invoices_open_aging               invoices
--   idx_invoices_created                  invoices
--   idx_ap_bills_open_due                 ap_bills
--   idx_inventory_transactions_created    inventory_transactions

-- The first page of the subscriptions, newest first, alone and of one
-- status: read in index order, stopping at the limit, instead of sorting
-- every subscription (or every active one). The time is held descending so
-- that subscriptions of one instant still come in the order they were
-- written, as the sort gave them.
CREATE INDEX IF NOT EXISTS idx_subscriptions_created ON subscriptions(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_subscriptions_status_created ON subscriptions(status, created_at DESC);

-- The gift cards of one status, newest first (the same reasons).
CREATE INDEX IF NOT EXISTS idx_gift_cards_status_created ON gift_cards(status, created_at DESC);

-- The carts of one status, newest first, ordered by (created_at, id) like
-- the unfiltered page's index: the list reads only ids, so the index alone
-- answers it. It starts with the status, so it serves every read the index
-- of the status alone served (the count by status, the expiry sweep's
-- statuses), and that one is dropped: every cart update of a checkout
-- rewrote both.
CREATE INDEX IF NOT EXISTS idx_carts_status_created_id ON carts(status, created_at, id);
DROP INDEX IF EXISTS idx_carts_status;

-- The open invoices the receivables aging and the receivables of days sales
-- outstanding sum: only invoices neither paid, voided nor written off are
-- kept, so the paid ones of a large file are never read. The WHERE is the
-- statements' own text (SQLite uses a partial index only for a query whose
-- terms hold the index's; idx_invoices_open_due names two of the three
-- statuses, so these statements cannot use it). The balance is read from
-- the row, not held in the index: every change of an invoice's lines or
-- payments rewrites its balance, and would rewrite the entry with it.
CREATE INDEX IF NOT EXISTS idx_invoices_open_aging ON invoices(due_date)
    WHERE status NOT IN ('paid', 'voided', 'written_off');

-- The invoices created in the window of days sales outstanding; their
-- totals are read from the rows (a total held here would be rewritten with
-- every change of the invoice's lines).
CREATE INDEX IF NOT EXISTS idx_invoices_created ON invoices(created_at);

-- The open bills (neither paid nor cancelled), by due date: the overdue
-- bills read those past due and none of the paid ones, in the due-date
-- order the list answers with; the payables aging and the total
-- outstanding read every open bill and no other. The due date alone is
-- held, not the amount: bills of one due day then still come in the order
-- they were written, as idx_ap_bills_due_date gave them, and a payment,
-- which changes the amount due, leaves the index alone. The WHERE is the
-- statements' own text.
CREATE INDEX IF NOT EXISTS idx_ap_bills_open_due ON ap_bills(due_date)
    WHERE status NOT IN ('paid', 'cancelled');

-- A period's inventory transactions, for the movement report: the period's
-- rows are found by time and their items by key, instead of every item's
-- transactions being visited for the few items that moved.
CREATE INDEX IF NOT EXISTS idx_inventory_transactions_created ON inventory_transactions(created_at);

-- What a checkout writes. Each cart update of a checkout sets the cart's
-- customer and status among its columns, so SQLite rewrites every index that
-- holds either; each order and payment adds an entry to every index of its
-- table. Counted in SQLite's steps, a checkout cost 1.12 times what it cost
-- before 080_growth_indexes; with these changes (and cart writes that leave
-- out the indexed columns they do not change) it costs 0.93 times, and no
-- read reads more rows (the engine's cost tests check those reads).

-- A customer's carts: idx_carts_customer_created_id starts with the customer
-- and serves every lookup the index of the customer alone served (the list
-- and count of a customer's carts, the customer's deletion clearing them).
DROP INDEX IF EXISTS idx_carts_customer;

-- A customer's open cart, the newest. The same index as before, with the
-- open statuses written as three comparisons: an IN list of three texts is
-- built as a table each time a cart update tests its old and its new row
-- against it, which cost more than keeping the entry. The cart lookup names
-- its statuses in these very words (SQLite uses a partial index only for a
-- query whose terms hold the index's WHERE).
DROP INDEX IF EXISTS idx_carts_customer_open;
CREATE INDEX IF NOT EXISTS idx_carts_customer_open ON carts(customer_id, created_at, id)
    WHERE status = 'active' OR status = 'ready_for_payment' OR status = 'payment_pending';

-- Order, payment, invoice, bill and subscription numbers and gift card codes
-- are unique: the index of their UNIQUE constraint holds the very same key,
-- so these copies only cost every new row an entry.
DROP INDEX IF EXISTS idx_orders_number;
DROP INDEX IF EXISTS idx_payments_number;
DROP INDEX IF EXISTS idx_invoices_number;
DROP INDEX IF EXISTS idx_ap_bills_number;
DROP INDEX IF EXISTS idx_subscriptions_number;
DROP INDEX IF EXISTS idx_gift_cards_code;

-- The subscriptions' and gift cards' indexes of one column that a wider
-- index starting with that column serves as well: the status (the
-- status-and-time indexes above, and idx_subscriptions_billing), the
-- customer (idx_subscriptions_customer_created) and the plan
-- (idx_subscriptions_plan_id_page, in the second part). Every subscription
-- and gift card written kept both.
DROP INDEX IF EXISTS idx_subscriptions_status;
DROP INDEX IF EXISTS idx_subscriptions_customer;
DROP INDEX IF EXISTS idx_subscriptions_plan;
DROP INDEX IF EXISTS idx_gift_cards_status;

-- ---------------------------------------------------------------------------
-- The second part.
-- Every other first page, found by planning every list statement of the
-- engine: each list's page, alone and by each filter it takes, had its
-- matching rows sorted (or its filter's index read and then sorted) before
-- the first rows came out, however few the page asked for. Each index holds
-- a list's filter followed by the list's order, so a page is read in its
-- order and stops at its limit; with several filters the planner takes one
-- index and checks the others on the rows it walks. Only indexes are added:
-- no row and no earlier index changes, and every list answers as before.

-- activity_logs.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_type_page ON activity_logs(subject_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_activity_logs_action_page ON activity_logs(action, created_at DESC);

-- bom.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_manufacturing_boms_page ON manufacturing_boms(created_at DESC);

-- channels.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_channels_page ON channels(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_channels_channel_type_page ON channels(channel_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_channels_status_page ON channels(status, created_at DESC);

-- companies.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_companies_status_page ON companies(status, name);

-- currency.list_rates: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_exchange_rates_quote_currency_page ON exchange_rates(quote_currency, base_currency);

-- cycle_counts.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_cycle_counts_page ON cycle_counts(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_cycle_counts_warehouse_id_page ON cycle_counts(warehouse_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_cycle_counts_location_id_page ON cycle_counts(location_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_cycle_counts_status_page ON cycle_counts(status, created_at DESC, id DESC);

-- erc8004.list_identities: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_agent_identities_page ON agent_identities(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_identities_agent_registry_page ON agent_identities(agent_registry, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_identities_agent_wallet_page ON agent_identities(agent_wallet, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_identities_owner_address_page ON agent_identities(owner_address, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_identities_agent_card_id_page ON agent_identities(agent_card_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_identities_active_page ON agent_identities(active, created_at DESC);

-- erc8004.read_all_feedback: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_agent_feedback_page ON agent_feedback(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_feedback_agent_registry_page ON agent_feedback(agent_registry, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_feedback_tag1_page ON agent_feedback(tag1, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_feedback_tag2_page ON agent_feedback(tag2, created_at DESC);

-- fixed_assets.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_fixed_assets_page ON fixed_assets(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_fixed_assets_category_page ON fixed_assets(category, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_fixed_assets_status_page ON fixed_assets(status, created_at DESC, id DESC);

-- fraud.list_assessments: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_fraud_assessments_decision_page ON fraud_assessments(decision, created_at DESC);

-- fraud.list_rules: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_fraud_rules_signal_type_page ON fraud_rules(signal_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_fraud_rules_enabled_page ON fraud_rules(enabled, created_at DESC);

-- inbound_shipments.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_page ON inbound_shipments(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_supplier_id_page ON inbound_shipments(supplier_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_warehouse_id_page ON inbound_shipments(warehouse_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_status_page ON inbound_shipments(status, created_at DESC);

-- integration_field_mappings.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_integration_field_mappings_page ON integration_field_mappings(mapping_group, source_field);

-- integration_mappings.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_integration_mappings_page ON integration_mappings(mapping_group, field_name, external_value);
CREATE INDEX IF NOT EXISTS idx_integration_mappings_is_active_page ON integration_mappings(is_active, mapping_group, field_name, external_value);

-- loyalty.get_transactions: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_account_id_page ON loyalty_transactions(account_id, created_at DESC);

-- loyalty.list_accounts: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_page ON loyalty_accounts(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_customer_id_page ON loyalty_accounts(customer_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_program_id_page ON loyalty_accounts(program_id, created_at DESC);

-- loyalty.list_rewards: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_rewards_page ON rewards(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_rewards_program_id_page ON rewards(program_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_rewards_reward_type_page ON rewards(reward_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_rewards_is_active_page ON rewards(is_active, created_at DESC);

-- payment_obligations.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_payment_obligations_supplier_id_page ON payment_obligations(supplier_id, due_date);
CREATE INDEX IF NOT EXISTS idx_payment_obligations_status_page ON payment_obligations(status, due_date);

-- prepayments.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_prepayments_page ON prepayments(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_prepayments_supplier_id_page ON prepayments(supplier_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_prepayments_status_page ON prepayments(status, created_at DESC);

-- price_levels.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_price_levels_page ON price_levels(name);
CREATE INDEX IF NOT EXISTS idx_price_levels_is_active_page ON price_levels(is_active, name);

-- price_schedules.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_price_schedules_page ON price_schedules(priority DESC, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_price_schedules_is_active_page ON price_schedules(is_active, priority DESC, created_at DESC);

-- print_stations.list_jobs: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_print_jobs_station_id_page ON print_jobs(station_id, created_at DESC);

-- production_batches.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_production_batches_page ON production_batches(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_production_batches_status_page ON production_batches(status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_production_batches_vendor_id_page ON production_batches(vendor_id, created_at DESC);

-- promotions.get_active, promotions.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_promotions_status_page ON promotions(status, priority, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_promotions_promotion_type_page ON promotions(promotion_type, priority, created_at DESC);

-- promotions.list_coupons: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_coupon_codes_page ON coupon_codes(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_coupon_codes_promotion_id_page ON coupon_codes(promotion_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_coupon_codes_status_page ON coupon_codes(status, created_at DESC);

-- purchase_orders.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status_page ON purchase_orders(status, order_date DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_page ON purchase_orders(order_date DESC, id DESC);

-- purgatory.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_purgatory_orders_is_posted_page ON purgatory_orders(is_posted, created_at DESC);

-- quality.list_inspections: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_inspections_page ON inspections(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_inspections_inspection_type_page ON inspections(inspection_type, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_inspections_status_page ON inspections(status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_inspections_reference_type_page ON inspections(reference_type, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_inspections_inspector_id_page ON inspections(inspector_id, created_at DESC, id DESC);

-- quality.list_ncrs: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_non_conformances_page ON non_conformances(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_source_page ON non_conformances(source, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_severity_page ON non_conformances(severity, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_status_page ON non_conformances(status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_sku_page ON non_conformances(sku, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_lot_number_page ON non_conformances(lot_number, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_non_conformances_assigned_to_page ON non_conformances(assigned_to, created_at DESC, id DESC);

-- revenue_recognition.list_contracts: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_revenue_contracts_page ON revenue_contracts(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_revenue_contracts_customer_id_page ON revenue_contracts(customer_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_revenue_contracts_status_page ON revenue_contracts(status, created_at DESC, id DESC);

-- reviews.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_reviews_page ON reviews(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_reviews_product_id_page ON reviews(product_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_reviews_customer_id_page ON reviews(customer_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_reviews_status_page ON reviews(status, created_at DESC);

-- search_config.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_search_configs_is_active_page ON search_configs(is_active, created_at DESC);

-- segments.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_segments_page ON segments(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_segments_segment_type_page ON segments(segment_type, created_at DESC);

-- segments.list_members: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_segment_memberships_segment_id_page ON segment_memberships(segment_id, joined_at DESC);

-- shipments.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_shipments_page ON shipments(created_at DESC);

-- shipping_zones.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_shipping_zones_is_active_page ON shipping_zones(is_active, priority, created_at DESC);

-- shipping_zones.list_methods: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_zone_shipping_methods_zone_id_page ON zone_shipping_methods(zone_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_zone_shipping_methods_carrier_page ON zone_shipping_methods(carrier, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_zone_shipping_methods_method_type_page ON zone_shipping_methods(method_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_zone_shipping_methods_is_active_page ON zone_shipping_methods(is_active, created_at DESC);

-- store_credits.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_store_credits_page ON store_credits(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_store_credits_customer_id_page ON store_credits(customer_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_store_credits_status_page ON store_credits(status, created_at DESC);

-- subscriptions.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_subscriptions_plan_id_page ON subscriptions(plan_id, created_at DESC);

-- subscriptions.list_billing_cycles: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_billing_cycles_subscription_id_page ON billing_cycles(subscription_id, period_start DESC);
CREATE INDEX IF NOT EXISTS idx_billing_cycles_status_page ON billing_cycles(status, period_start DESC);

-- subscriptions.list_plans: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_subscription_plans_page ON subscription_plans(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_subscription_plans_status_page ON subscription_plans(status, created_at DESC);

-- supplier_skus.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_supplier_skus_page ON supplier_skus(is_preferred DESC, sku);
CREATE INDEX IF NOT EXISTS idx_supplier_skus_supplier_id_page ON supplier_skus(supplier_id, is_preferred DESC, sku);
CREATE INDEX IF NOT EXISTS idx_supplier_skus_product_id_page ON supplier_skus(product_id, is_preferred DESC, sku);

-- tax.list_rates: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_tax_rates_page ON tax_rates(priority, name);
CREATE INDEX IF NOT EXISTS idx_tax_rates_jurisdiction_id_page ON tax_rates(jurisdiction_id, priority, name);
CREATE INDEX IF NOT EXISTS idx_tax_rates_tax_type_page ON tax_rates(tax_type, priority, name);
CREATE INDEX IF NOT EXISTS idx_tax_rates_product_category_page ON tax_rates(product_category, priority, name);

-- topology_snapshots.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_topology_snapshots_health_page ON topology_snapshots(health, captured_at DESC, id DESC);

-- transfer_orders.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_transfer_orders_page ON transfer_orders(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_status_page ON transfer_orders(status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_source_warehouse_id_page ON transfer_orders(source_warehouse_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_destination_warehouse_id_page ON transfer_orders(destination_warehouse_id, created_at DESC, id DESC);

-- units_of_measure.list_uoms: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_units_of_measure_unit_class_id_page ON units_of_measure(unit_class_id, name);

-- vendor_credits.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_vendor_credits_page ON vendor_credits(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_credits_supplier_id_page ON vendor_credits(supplier_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_credits_status_page ON vendor_credits(status, created_at DESC);

-- vendor_returns.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_vendor_returns_page ON vendor_returns(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_returns_supplier_id_page ON vendor_returns(supplier_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_returns_status_page ON vendor_returns(status, created_at DESC);

-- warehouse.list_warehouses: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_warehouses_page ON warehouses(name);

-- warranties.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_warranties_page ON warranties(created_at DESC);

-- wishlists.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_wishlists_page ON wishlists(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_wishlists_customer_id_page ON wishlists(customer_id, created_at DESC);

-- work_orders.list: its page, and its page by each filter, in the list's order.
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_page ON manufacturing_work_orders(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_product_id_page ON manufacturing_work_orders(product_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_bom_id_page ON manufacturing_work_orders(bom_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_status_page ON manufacturing_work_orders(status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_priority_page ON manufacturing_work_orders(priority, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_manufacturing_work_orders_assigned_to_page ON manufacturing_work_orders(assigned_to, created_at DESC, id DESC);

-- custom_objects.list_objects: the first page, alone, by type and by owner.
CREATE INDEX IF NOT EXISTS idx_custom_object_records_page ON custom_object_records(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_custom_object_records_type_id_page ON custom_object_records(type_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_custom_object_records_owner_page ON custom_object_records(owner_type, owner_id, created_at DESC);

-- erc8004.read_all_feedback: the first page without revoked feedback, and of the clients asked for.
CREATE INDEX IF NOT EXISTS idx_agent_feedback_is_revoked_page ON agent_feedback(is_revoked, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_feedback_client_address_page ON agent_feedback(client_address, created_at DESC);

-- stock_snapshots.list, topology_snapshots.list: the newest snapshots first.
CREATE INDEX IF NOT EXISTS idx_stock_snapshots_page ON stock_snapshots(captured_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_topology_snapshots_page ON topology_snapshots(captured_at DESC, id DESC);

-- units_of_measure.list_uoms: the first page by name.
CREATE INDEX IF NOT EXISTS idx_units_of_measure_page ON units_of_measure(name);

-- tax.list_jurisdictions by level, tax.list_rates of the active rates: in their order.
CREATE INDEX IF NOT EXISTS idx_tax_jurisdictions_level_page ON tax_jurisdictions(level, country_code, COALESCE(state_code, ''), name);
CREATE INDEX IF NOT EXISTS idx_tax_rates_active_page ON tax_rates(active, priority, name);
