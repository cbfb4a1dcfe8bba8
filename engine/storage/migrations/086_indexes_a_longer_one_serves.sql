-- 086_indexes_a_longer_one_serves
-- Drops the indexes that a longer index of their table leads with.
--
-- An index that is neither unique nor partial, whose columns (in their
-- order, with their collations) begin a longer index of the same table that
-- is not partial either, serves no read the longer one does not: SQLite
-- reads the longer one by the same leading equalities or ranges, in the
-- same order, to the same rows, in as many steps (one seek, one step a
-- row). Each still cost every write of its table an entry (and an update of
-- its columns a rewrite): a new order kept two such (its status and its
-- date), a purchase order three, a stock reservation one. Every read that named a dropped index (every list
-- statement and every page, by the plan test; the everyday reads and writes
-- at 300,000 orders, by bench/prefix_index_bench.py) reads the longer one
-- instead with the same plan and the same steps. A read without an ORDER
-- BY gets the rows of one value from the shorter index in the order they
-- were stored, and from the longer one in that index's order: the two
-- whose answer keeps that order are kept (below); the others sum what they
-- read, or find one row.
--
-- Only indexes change: no row changes, and every call answers the same rows.
-- A build made before the script opens a file that has it as it opens any
-- file of a later build: it checks its own scripts only, and no statement of
-- it names an index (none is read INDEXED BY): its reads take the longer
-- ones, as these do. A file of such a build opened by this one has the
-- script applied. The scripts that only run where SQLite has FTS5, which an
-- opening may apply after this one, make none of these indexes again.
--
-- A count of the orders, which reads a whole narrow index, reads another
-- one in as many steps. In the plan test's shop, 35 statements of the lists
-- read 12 of these indexes; each reads the longer one instead, in the same
-- steps. No list statement read the others: the planner took the longer one.
--
-- Writes, with these indexes against without them (bench/prefix_index_bench.py;
-- 1,000 / 300,000 orders): orders.create 0.96 / 0.94x (974 of SQLite's steps
-- against 994), inventory.adjust 0.97 / 0.93x, subscriptions.subscribe,
-- invoices.create and accounts_payable.create_bill 0.96 to 1.04x (10, 5 and
-- 5 steps fewer), a checkout 0.95 / 1.05x (3,424 steps against 3,452), the
-- other everyday writes 0.94 to 1.08x in the same steps. Applying the
-- script to a 300,000-order store took 3.2 s and freed 30.6 MB of pages,
-- which the file keeps for later writes.
--
-- Kept, though a longer index leads with them (2):
--   idx_zone_shipping_methods_is_active: calculate_rates answers the active
--       methods, read without an ORDER BY, in the order they were stored;
--       through the page index of the flag and the time they would come
--       newest first.
--   idx_lot_locations_lot: the lots' get_locations answers a lot's locations, read
--       without an ORDER BY, in the order they were stored; through the
--       table's unique key they would come by location.
--
-- Tables: none
-- Indexes: none made
-- Indexes dropped (110): idx_agent_identities_active, idx_agent_identities_card, idx_agent_identities_owner,
--   idx_agent_identities_registry, idx_agent_identities_wallet, idx_agent_identity_metadata_registry,
--   idx_ap_bills_status, idx_bo_alloc_backorder, idx_backorders_status, idx_billing_cycles_status,
--   idx_billing_cycles_subscription, idx_channels_status, idx_channels_type, idx_companies_status,
--   idx_cost_layers_sku, idx_coupon_codes_promotion, idx_coupon_codes_status, idx_credit_res_customer,
--   idx_custom_object_records_owner, idx_custom_object_records_type_id, idx_cycle_count_lines_cc,
--   idx_cycle_counts_status, idx_cycle_counts_warehouse, idx_embedding_metadata_type,
--   idx_exchange_rates_base, idx_exchange_rates_quote, idx_fraud_assessments_decision,
--   idx_fraud_rules_enabled, idx_fraud_rules_signal_type, idx_gl_balances_account, idx_gl_periods_year,
--   idx_inbound_shipments_status, idx_inbound_shipments_supplier, idx_inbound_shipments_warehouse,
--   idx_integration_mappings_lookup, idx_inventory_balances_item, idx_inventory_reservations_item,
--   idx_invoices_status, idx_location_inventory_sku, idx_locations_warehouse,
--   idx_lots_sku, idx_lots_sku_status, idx_loyalty_tx_account, idx_ncr_assigned, idx_ncr_lot,
--   idx_ncr_severity, idx_ncr_sku, idx_ncr_source, idx_ncr_status, idx_orders_date, idx_orders_status,
--   idx_pack_tasks_order, idx_payment_obligations_status, idx_payment_obligations_supplier,
--   idx_pick_tasks_order, idx_prepayments_status, idx_prepayments_supplier, idx_price_levels_active,
--   idx_price_schedules_active, idx_print_jobs_station, idx_product_currency_prices_product,
--   idx_product_variants_product, idx_production_batches_status, idx_production_batches_vendor,
--   idx_promotion_usage_customer, idx_promotions_status, idx_promotions_type, idx_purchase_orders_date,
--   idx_purchase_orders_status, idx_purchase_orders_supplier, idx_purgatory_orders_channel,
--   idx_purgatory_orders_posted, idx_holds_active, idx_rewards_is_active, idx_rewards_program_id,
--   idx_rewards_reward_type, idx_search_configs_is_active, idx_segments_type, idx_serials_sku,
--   idx_serial_reservations_serial, idx_shipping_zones_active, idx_stock_snapshots_captured,
--   idx_subscription_plans_status, idx_supplier_skus_product, idx_supplier_skus_supplier,
--   idx_tax_exemptions_customer, idx_tax_jurisdictions_country, idx_tax_jurisdictions_level,
--   idx_tax_rates_active, idx_tax_rates_category, idx_tax_rates_jurisdiction, idx_tax_rates_type,
--   idx_topology_snapshots_captured, idx_topology_snapshots_health, idx_transfer_orders_destination,
--   idx_transfer_orders_source, idx_transfer_orders_status, idx_uoms_class, idx_vendor_credits_status,
--   idx_vendor_credits_supplier, idx_vendor_returns_status, idx_vendor_returns_supplier,
--   idx_warehouse_bins_warehouse, idx_warehouse_zones_warehouse, idx_wishlist_items_wishlist,
--   idx_x402_credit_accounts_payer, idx_x402_intents_payer, idx_zone_shipping_methods_carrier,
--   idx_zone_shipping_methods_method_type,
--   idx_zone_shipping_methods_zone_id

-- agent_identities
DROP INDEX IF EXISTS idx_agent_identities_active;  -- read from idx_agent_identities_active_page (active, created_at)
DROP INDEX IF EXISTS idx_agent_identities_card;  -- read from idx_agent_identities_agent_card_id_page (agent_card_id, created_at)
DROP INDEX IF EXISTS idx_agent_identities_owner;  -- read from idx_agent_identities_owner_address_page (owner_address, created_at)
DROP INDEX IF EXISTS idx_agent_identities_registry;  -- read from sqlite_autoindex_agent_identities_2 (agent_registry, agent_id)
DROP INDEX IF EXISTS idx_agent_identities_wallet;  -- read from idx_agent_identities_agent_wallet_page (agent_wallet, created_at)

-- agent_identity_metadata
DROP INDEX IF EXISTS idx_agent_identity_metadata_registry;  -- read from sqlite_autoindex_agent_identity_metadata_1 (agent_registry, agent_id, metadata_key)

-- ap_bills
DROP INDEX IF EXISTS idx_ap_bills_status;  -- read from idx_ap_bills_aging (status, due_date, supplier_id)

-- backorder_allocations
DROP INDEX IF EXISTS idx_bo_alloc_backorder;  -- read from idx_backorder_allocations_backorder_status (backorder_id, status)

-- backorders
DROP INDEX IF EXISTS idx_backorders_status;  -- read from idx_backorders_fulfillment (status, priority, expected_date, sku)

-- billing_cycles
DROP INDEX IF EXISTS idx_billing_cycles_status;  -- read from idx_billing_cycles_status_page (status, period_start)
DROP INDEX IF EXISTS idx_billing_cycles_subscription;  -- read from idx_billing_cycles_subscription_id_page (subscription_id, period_start)

-- channels
DROP INDEX IF EXISTS idx_channels_status;  -- read from idx_channels_status_page (status, created_at)
DROP INDEX IF EXISTS idx_channels_type;  -- read from idx_channels_channel_type_page (channel_type, created_at)

-- companies
DROP INDEX IF EXISTS idx_companies_status;  -- read from idx_companies_status_page (status, name)

-- cost_layers
DROP INDEX IF EXISTS idx_cost_layers_sku;  -- read from idx_cost_layers_sku_remaining (sku, remaining_quantity, layer_date)

-- coupon_codes
DROP INDEX IF EXISTS idx_coupon_codes_promotion;  -- read from idx_coupon_codes_promotion_id_page (promotion_id, created_at)
DROP INDEX IF EXISTS idx_coupon_codes_status;  -- read from idx_coupon_codes_status_page (status, created_at)

-- credit_reservations
DROP INDEX IF EXISTS idx_credit_res_customer;  -- read from idx_credit_reservations_customer_order (customer_id, order_id, status)

-- custom_object_records
DROP INDEX IF EXISTS idx_custom_object_records_owner;  -- read from idx_custom_object_records_owner_page (owner_type, owner_id, created_at)
DROP INDEX IF EXISTS idx_custom_object_records_type_id;  -- read from idx_custom_object_records_type_handle (type_id, handle)

-- cycle_count_lines
DROP INDEX IF EXISTS idx_cycle_count_lines_cc;  -- read from sqlite_autoindex_cycle_count_lines_2 (cycle_count_id, sku, lot_id)

-- cycle_counts
DROP INDEX IF EXISTS idx_cycle_counts_status;  -- read from idx_cycle_counts_status_page (status, created_at, id)
DROP INDEX IF EXISTS idx_cycle_counts_warehouse;  -- read from idx_cycle_counts_warehouse_id_page (warehouse_id, created_at, id)

-- embedding_metadata
DROP INDEX IF EXISTS idx_embedding_metadata_type;  -- read from sqlite_autoindex_embedding_metadata_1 (entity_type, entity_id)

-- exchange_rates
DROP INDEX IF EXISTS idx_exchange_rates_base;  -- read from sqlite_autoindex_exchange_rates_2 (base_currency, quote_currency)
DROP INDEX IF EXISTS idx_exchange_rates_quote;  -- read from idx_exchange_rates_quote_currency_page (quote_currency, base_currency)

-- fraud_assessments
DROP INDEX IF EXISTS idx_fraud_assessments_decision;  -- read from idx_fraud_assessments_decision_page (decision, created_at)

-- fraud_rules
DROP INDEX IF EXISTS idx_fraud_rules_enabled;  -- read from idx_fraud_rules_enabled_page (enabled, created_at)
DROP INDEX IF EXISTS idx_fraud_rules_signal_type;  -- read from idx_fraud_rules_signal_type_page (signal_type, created_at)

-- gl_account_balances
DROP INDEX IF EXISTS idx_gl_balances_account;  -- read from sqlite_autoindex_gl_account_balances_2 (account_id, period_id)

-- gl_periods
DROP INDEX IF EXISTS idx_gl_periods_year;  -- read from sqlite_autoindex_gl_periods_2 (fiscal_year, period_number)

-- inbound_shipments
DROP INDEX IF EXISTS idx_inbound_shipments_status;  -- read from idx_inbound_shipments_status_page (status, created_at)
DROP INDEX IF EXISTS idx_inbound_shipments_supplier;  -- read from idx_inbound_shipments_supplier_id_page (supplier_id, created_at)
DROP INDEX IF EXISTS idx_inbound_shipments_warehouse;  -- read from idx_inbound_shipments_warehouse_id_page (warehouse_id, created_at)

-- integration_mappings
DROP INDEX IF EXISTS idx_integration_mappings_lookup;  -- read from sqlite_autoindex_integration_mappings_2 (integration, mapping_group, field_name, external_value)

-- inventory_balances
DROP INDEX IF EXISTS idx_inventory_balances_item;  -- read from sqlite_autoindex_inventory_balances_1 (item_id, location_id)

-- inventory_reservations
DROP INDEX IF EXISTS idx_inventory_reservations_item;  -- read from idx_inventory_reservations_cover (item_id, status, reference_type, reference_id)

-- invoices
DROP INDEX IF EXISTS idx_invoices_status;  -- read from idx_invoices_aging (status, due_date, customer_id)

-- location_inventory
DROP INDEX IF EXISTS idx_location_inventory_sku;  -- read from idx_location_inventory_picking (sku, location_id, quantity_on_hand)

-- locations
DROP INDEX IF EXISTS idx_locations_warehouse;  -- read from sqlite_autoindex_locations_1 (warehouse_id, code)

-- lot_locations

-- lots
DROP INDEX IF EXISTS idx_lots_sku;  -- read from idx_lots_sku_status (sku, status)
DROP INDEX IF EXISTS idx_lots_sku_status;  -- read from idx_lots_sku_status_created (sku, status, created_at)

-- loyalty_transactions
DROP INDEX IF EXISTS idx_loyalty_tx_account;  -- read from idx_loyalty_transactions_account_id_page (account_id, created_at)

-- non_conformances
DROP INDEX IF EXISTS idx_ncr_assigned;  -- read from idx_non_conformances_assigned_to_page (assigned_to, created_at, id)
DROP INDEX IF EXISTS idx_ncr_lot;  -- read from idx_non_conformances_lot_number_page (lot_number, created_at, id)
DROP INDEX IF EXISTS idx_ncr_severity;  -- read from idx_non_conformances_severity_page (severity, created_at, id)
DROP INDEX IF EXISTS idx_ncr_sku;  -- read from idx_non_conformances_sku_page (sku, created_at, id)
DROP INDEX IF EXISTS idx_ncr_source;  -- read from idx_non_conformances_source_page (source, created_at, id)
DROP INDEX IF EXISTS idx_ncr_status;  -- read from idx_non_conformances_status_page (status, created_at, id)

-- orders
DROP INDEX IF EXISTS idx_orders_date;  -- read from idx_orders_date_id (order_date, id)
DROP INDEX IF EXISTS idx_orders_status;  -- read from idx_orders_list_cover (status, order_date, customer_id)

-- pack_tasks
DROP INDEX IF EXISTS idx_pack_tasks_order;  -- read from idx_pack_tasks_order_status (order_id, status)

-- payment_obligations
DROP INDEX IF EXISTS idx_payment_obligations_status;  -- read from idx_payment_obligations_status_page (status, due_date)
DROP INDEX IF EXISTS idx_payment_obligations_supplier;  -- read from idx_payment_obligations_supplier_id_page (supplier_id, due_date)

-- pick_tasks
DROP INDEX IF EXISTS idx_pick_tasks_order;  -- read from idx_pick_tasks_order_status (order_id, status)

-- prepayments
DROP INDEX IF EXISTS idx_prepayments_status;  -- read from idx_prepayments_status_page (status, created_at)
DROP INDEX IF EXISTS idx_prepayments_supplier;  -- read from idx_prepayments_supplier_id_page (supplier_id, created_at)

-- price_levels
DROP INDEX IF EXISTS idx_price_levels_active;  -- read from idx_price_levels_is_active_page (is_active, name)

-- price_schedules
DROP INDEX IF EXISTS idx_price_schedules_active;  -- read from idx_price_schedules_is_active_page (is_active, priority, created_at)

-- print_jobs
DROP INDEX IF EXISTS idx_print_jobs_station;  -- read from idx_print_jobs_station_status_page (station_id, status, created_at)

-- product_currency_prices
DROP INDEX IF EXISTS idx_product_currency_prices_product;  -- read from sqlite_autoindex_product_currency_prices_2 (product_id, variant_id, currency)

-- product_variants
DROP INDEX IF EXISTS idx_product_variants_product;  -- read from idx_product_variants_product_active (product_id, is_active)

-- production_batches
DROP INDEX IF EXISTS idx_production_batches_status;  -- read from idx_production_batches_status_page (status, created_at)
DROP INDEX IF EXISTS idx_production_batches_vendor;  -- read from idx_production_batches_vendor_id_page (vendor_id, created_at)

-- promotion_usage
DROP INDEX IF EXISTS idx_promotion_usage_customer;  -- read from idx_promotion_usage_customer_promotion (customer_id, promotion_id)

-- promotions
DROP INDEX IF EXISTS idx_promotions_status;  -- read from idx_promotions_status_page (status, priority, created_at)
DROP INDEX IF EXISTS idx_promotions_type;  -- read from idx_promotions_promotion_type_page (promotion_type, priority, created_at)

-- purchase_orders
DROP INDEX IF EXISTS idx_purchase_orders_date;  -- read from idx_purchase_orders_page (order_date, id)
DROP INDEX IF EXISTS idx_purchase_orders_status;  -- read from idx_purchase_orders_status_page (status, order_date, id)
DROP INDEX IF EXISTS idx_purchase_orders_supplier;  -- read from idx_purchase_orders_supplier_date_id (supplier_id, order_date, id)

-- purgatory_orders
DROP INDEX IF EXISTS idx_purgatory_orders_channel;  -- read from idx_purgatory_orders_channel_posted_page (channel_id, is_posted, created_at)
DROP INDEX IF EXISTS idx_purgatory_orders_posted;  -- read from idx_purgatory_orders_is_posted_page (is_posted, created_at)

-- quality_holds
DROP INDEX IF EXISTS idx_holds_active;  -- read from idx_quality_holds_active (released_at, sku, location_id)

-- rewards
DROP INDEX IF EXISTS idx_rewards_is_active;  -- read from idx_rewards_is_active_page (is_active, created_at)
DROP INDEX IF EXISTS idx_rewards_program_id;  -- read from idx_rewards_program_id_page (program_id, created_at)
DROP INDEX IF EXISTS idx_rewards_reward_type;  -- read from idx_rewards_reward_type_page (reward_type, created_at)

-- search_configs
DROP INDEX IF EXISTS idx_search_configs_is_active;  -- read from idx_search_configs_is_active_page (is_active, created_at)

-- segments
DROP INDEX IF EXISTS idx_segments_type;  -- read from idx_segments_segment_type_page (segment_type, created_at)

-- serial_numbers
DROP INDEX IF EXISTS idx_serials_sku;  -- read from idx_serial_numbers_sku_status (sku, status)

-- serial_reservations
DROP INDEX IF EXISTS idx_serial_reservations_serial;  -- read from idx_serial_reservations_serial_status (serial_id, released_at, confirmed_at)

-- shipping_zones
DROP INDEX IF EXISTS idx_shipping_zones_active;  -- read from idx_shipping_zones_is_active_page (is_active, priority, created_at)

-- stock_snapshots
DROP INDEX IF EXISTS idx_stock_snapshots_captured;  -- read from idx_stock_snapshots_page (captured_at, id)

-- subscription_plans
DROP INDEX IF EXISTS idx_subscription_plans_status;  -- read from idx_subscription_plans_status_page (status, created_at)

-- supplier_skus
DROP INDEX IF EXISTS idx_supplier_skus_product;  -- read from sqlite_autoindex_supplier_skus_2 (product_id, supplier_id, sku)
DROP INDEX IF EXISTS idx_supplier_skus_supplier;  -- read from idx_supplier_skus_supplier_id_page (supplier_id, is_preferred, sku)

-- tax_exemptions
DROP INDEX IF EXISTS idx_tax_exemptions_customer;  -- read from idx_tax_exemptions_customer_active (customer_id, active)

-- tax_jurisdictions
DROP INDEX IF EXISTS idx_tax_jurisdictions_country;  -- read from idx_tax_jurisdictions_state (country_code, state_code)
DROP INDEX IF EXISTS idx_tax_jurisdictions_level;  -- read from idx_tax_jurisdictions_level_page (level, country_code, None, name)

-- tax_rates
DROP INDEX IF EXISTS idx_tax_rates_active;  -- read from idx_tax_rates_active_page (active, priority, name)
DROP INDEX IF EXISTS idx_tax_rates_category;  -- read from idx_tax_rates_product_category_page (product_category, priority, name)
DROP INDEX IF EXISTS idx_tax_rates_jurisdiction;  -- read from idx_tax_rates_jurisdiction_id_page (jurisdiction_id, priority, name)
DROP INDEX IF EXISTS idx_tax_rates_type;  -- read from idx_tax_rates_tax_type_page (tax_type, priority, name)

-- topology_snapshots
DROP INDEX IF EXISTS idx_topology_snapshots_captured;  -- read from idx_topology_snapshots_page (captured_at, id)
DROP INDEX IF EXISTS idx_topology_snapshots_health;  -- read from idx_topology_snapshots_health_page (health, captured_at, id)

-- transfer_orders
DROP INDEX IF EXISTS idx_transfer_orders_destination;  -- read from idx_transfer_orders_destination_warehouse_id_page (destination_warehouse_id, created_at, id)
DROP INDEX IF EXISTS idx_transfer_orders_source;  -- read from idx_transfer_orders_source_warehouse_id_page (source_warehouse_id, created_at, id)
DROP INDEX IF EXISTS idx_transfer_orders_status;  -- read from idx_transfer_orders_status_page (status, created_at, id)

-- units_of_measure
DROP INDEX IF EXISTS idx_uoms_class;  -- read from idx_units_of_measure_unit_class_id_page (unit_class_id, name)

-- vendor_credits
DROP INDEX IF EXISTS idx_vendor_credits_status;  -- read from idx_vendor_credits_status_page (status, created_at)
DROP INDEX IF EXISTS idx_vendor_credits_supplier;  -- read from idx_vendor_credits_supplier_id_page (supplier_id, created_at)

-- vendor_returns
DROP INDEX IF EXISTS idx_vendor_returns_status;  -- read from idx_vendor_returns_status_page (status, created_at)
DROP INDEX IF EXISTS idx_vendor_returns_supplier;  -- read from idx_vendor_returns_supplier_id_page (supplier_id, created_at)

-- warehouse_bins
DROP INDEX IF EXISTS idx_warehouse_bins_warehouse;  -- read from sqlite_autoindex_warehouse_bins_1 (warehouse_id, code)

-- warehouse_zones
DROP INDEX IF EXISTS idx_warehouse_zones_warehouse;  -- read from sqlite_autoindex_warehouse_zones_1 (warehouse_id, code)

-- wishlist_items
DROP INDEX IF EXISTS idx_wishlist_items_wishlist;  -- read from sqlite_autoindex_wishlist_items_2 (wishlist_id, product_id)

-- x402_credit_accounts
DROP INDEX IF EXISTS idx_x402_credit_accounts_payer;  -- read from sqlite_autoindex_x402_credit_accounts_2 (payer_address, asset, network)

-- x402_payment_intents
DROP INDEX IF EXISTS idx_x402_intents_payer;  -- read from ux_x402_intents_payer_nonce (payer_address, nonce)

-- zone_shipping_methods
DROP INDEX IF EXISTS idx_zone_shipping_methods_carrier;  -- read from idx_zone_shipping_methods_carrier_page (carrier, created_at)
DROP INDEX IF EXISTS idx_zone_shipping_methods_method_type;  -- read from idx_zone_shipping_methods_method_type_page (method_type, created_at)
DROP INDEX IF EXISTS idx_zone_shipping_methods_zone_id;  -- read from idx_zone_shipping_methods_zone_id_page (zone_id, created_at)
