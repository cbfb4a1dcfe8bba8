-- 083_two_filter_pages
-- Indexes for the first pages asked with two equality filters, and for the
-- units sold of each returned SKU. Each list's indexes held one of its
-- filters followed by its order, so a page of two filters walked every row
-- of one of them (every cart of a customer, every subscription of a plan or
-- a customer, every billing cycle of a status) and tested the other on each,
-- however few of those rows it returned. Each index below holds both
-- equalities before the list's order: the page is read in its order, from
-- the rows of both filters only, and stops at its limit.
--
-- Only indexes change: no row changes, a file made before the script reads
-- the same afterwards, and every call answers the same rows (rows of one
-- instant have no fixed order among them: see the README's costs section).
-- Two indexes of the subscriptions that no statement reads are dropped.
--
-- What each costs a write: every new row of its table adds one entry; an
-- update rewrites the entry only when it changes a column the index holds
-- (a cart's or a subscription's status, a billing cycle's status when it is
-- billed). Of the everyday writes: a cart's customer-and-status entry is
-- rewritten with each status a checkout moves it through, and each order
-- line adds an entry by SKU (a checkout costs 23 and 12 more of SQLite's
-- steps, 1.012 times what it cost before the script); a new subscription
-- keeps two entries more, in the plan's and the customer's status indexes,
-- and two fewer, in the two indexes dropped below. The other tables' indexes
-- cost only writes of their own tables (counts, assets, shipments, accounts,
-- a supplier's documents, print jobs, batches, coupons, credits, transfers,
-- wishlists, exemptions, log entries).
--
-- Tables: none
-- Indexes dropped (2): idx_subscriptions_next_billing, idx_subscriptions_trial_ends
-- Indexes of the first part (5)
--   idx_carts_customer_status_page                carts
--   idx_subscriptions_plan_status_page            subscriptions
--   idx_subscriptions_customer_status_page        subscriptions
--   idx_billing_cycles_subscription_status_page   billing_cycles
--   idx_order_items_sku_quantity                  order_items
-- Indexes of the second part (30)
--   idx_activity_logs_subject_page                activity_logs
--   idx_cycle_counts_warehouse_status_page        cycle_counts
--   idx_cycle_counts_location_status_page         cycle_counts
--   idx_cycle_counts_warehouse_location_page      cycle_counts
--   idx_fixed_assets_category_status_page         fixed_assets
--   idx_fixed_assets_status_location_page         fixed_assets
--   idx_fixed_assets_category_location_page       fixed_assets
--   idx_inbound_shipments_supplier_status_page    inbound_shipments
--   idx_inbound_shipments_warehouse_status_page   inbound_shipments
--   idx_inbound_shipments_supplier_warehouse_page inbound_shipments
--   idx_loyalty_accounts_program_customer_page    loyalty_accounts
--   idx_loyalty_accounts_program_tier_page        loyalty_accounts
--   idx_loyalty_accounts_customer_tier_page       loyalty_accounts
--   idx_payment_obligations_supplier_status_page  payment_obligations
--   idx_prepayments_supplier_status_page          prepayments
--   idx_purchase_orders_supplier_status_page      purchase_orders
--   idx_vendor_credits_supplier_status_page       vendor_credits
--   idx_vendor_returns_supplier_status_page       vendor_returns
--   idx_print_jobs_station_status_page            print_jobs
--   idx_production_batches_vendor_status_page     production_batches
--   idx_coupon_codes_promotion_status_page        coupon_codes
--   idx_purgatory_orders_channel_posted_page      purgatory_orders
--   idx_store_credits_customer_status_page        store_credits
--   idx_store_credits_customer_reason_page        store_credits
--   idx_store_credits_status_reason_page          store_credits
--   idx_transfer_orders_source_destination_page   transfer_orders
--   idx_transfer_orders_source_status_page        transfer_orders
--   idx_transfer_orders_destination_status_page   transfer_orders
--   idx_wishlists_customer_public_page            wishlists
--   idx_tax_exemptions_customer_active            tax_exemptions

-- carts.list(customer_id=, status=): a customer's carts of one status,
-- newest first, in the (created_at, id) order of the customer's page. The
-- list reads only ids, so the index alone answers it. A cart update of a
-- checkout that changes the status rewrites this entry as it does the
-- status's own.
CREATE INDEX IF NOT EXISTS idx_carts_customer_status_page ON carts(customer_id, status, created_at, id);

-- subscriptions.list(plan_id=, status=) and (customer_id=, status=): the
-- time is held descending, as in the indexes of one filter, so that
-- subscriptions of one instant come in the order they were written.
CREATE INDEX IF NOT EXISTS idx_subscriptions_plan_status_page ON subscriptions(plan_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_subscriptions_customer_status_page
    ON subscriptions(customer_id, status, created_at DESC);

-- No statement reads subscriptions by their next billing date or the end of
-- their trial alone (the billing run reads idx_subscriptions_billing, of
-- the status and the date): every subscription written kept an entry in
-- each for nothing, which pays for two of the new ones.
DROP INDEX IF EXISTS idx_subscriptions_next_billing;
DROP INDEX IF EXISTS idx_subscriptions_trial_ends;

-- subscriptions.list_billing_cycles(subscription_id=, status=): a
-- subscription's cycles of one status, the latest period first, instead of
-- every cycle of that status over every subscription.
CREATE INDEX IF NOT EXISTS idx_billing_cycles_subscription_status_page
    ON billing_cycles(subscription_id, status, period_start DESC);

-- analytics.return_metrics: the units sold of each returned SKU, summed
-- over every order line of that SKU, read from this index alone instead of
-- a pass over every order line for each SKU. An order line's quantity is
-- written with the line, so the entry is written once.
CREATE INDEX IF NOT EXISTS idx_order_items_sku_quantity ON order_items(sku, quantity);

-- ---------------------------------------------------------------------------
-- The second part: the other pages of two equality filters that planning
-- every list statement of the engine found walking every row of one of them.
-- Each index holds the two filters, then the list's order. The lists whose
-- tables a shop keeps by hand, and the lists of four filters or more, keep
-- the indexes of one filter (the plan test lists them, with the reason).

-- activity_logs.history_for_subject: one subject's entries, newest first,
-- instead of every entry of its subject type.
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_page ON activity_logs(subject_type, subject_id, created_at DESC);

-- cycle_counts.list: a warehouse's or a location's counts of one status, and
-- a location's counts in one warehouse.
CREATE INDEX IF NOT EXISTS idx_cycle_counts_warehouse_status_page
    ON cycle_counts(warehouse_id, status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_cycle_counts_location_status_page
    ON cycle_counts(location_id, status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_cycle_counts_warehouse_location_page
    ON cycle_counts(warehouse_id, location_id, created_at DESC, id DESC);

-- fixed_assets.list: by category and status, location and status, category
-- and location. The location has no index of its own (its page walks the
-- shop's), so its pair starts with the status: one starting with the
-- location would be taken for the location alone, and sorted.
CREATE INDEX IF NOT EXISTS idx_fixed_assets_category_status_page
    ON fixed_assets(category, status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_fixed_assets_status_location_page
    ON fixed_assets(status, location_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_fixed_assets_category_location_page
    ON fixed_assets(category, location_id, created_at DESC, id DESC);

-- inbound_shipments.list: a supplier's or a warehouse's shipments of one
-- status, and a supplier's into one warehouse.
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_supplier_status_page
    ON inbound_shipments(supplier_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_warehouse_status_page
    ON inbound_shipments(warehouse_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inbound_shipments_supplier_warehouse_page
    ON inbound_shipments(supplier_id, warehouse_id, created_at DESC);

-- loyalty.list_accounts: a customer's account in a program, a program's
-- accounts of one tier, a customer's of one tier.
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_program_customer_page
    ON loyalty_accounts(program_id, customer_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_program_tier_page ON loyalty_accounts(program_id, tier, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_customer_tier_page
    ON loyalty_accounts(customer_id, tier, created_at DESC);

-- A supplier's rows of one status: payment obligations (by due date),
-- prepayments, purchase orders (by order date), vendor credits and returns.
CREATE INDEX IF NOT EXISTS idx_payment_obligations_supplier_status_page
    ON payment_obligations(supplier_id, status, due_date);
CREATE INDEX IF NOT EXISTS idx_prepayments_supplier_status_page ON prepayments(supplier_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier_status_page
    ON purchase_orders(supplier_id, status, order_date DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_credits_supplier_status_page ON vendor_credits(supplier_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_vendor_returns_supplier_status_page ON vendor_returns(supplier_id, status, created_at DESC);

-- print_stations.list_jobs: a station's jobs of one status.
CREATE INDEX IF NOT EXISTS idx_print_jobs_station_status_page ON print_jobs(station_id, status, created_at DESC);

-- production_batches.list: a vendor's batches of one status.
CREATE INDEX IF NOT EXISTS idx_production_batches_vendor_status_page
    ON production_batches(vendor_id, status, created_at DESC);

-- promotions.list_coupons: a promotion's coupons of one status.
CREATE INDEX IF NOT EXISTS idx_coupon_codes_promotion_status_page
    ON coupon_codes(promotion_id, status, created_at DESC);

-- purgatory.list: a channel's orders, posted or not (the list always names
-- the one or the other).
CREATE INDEX IF NOT EXISTS idx_purgatory_orders_channel_posted_page
    ON purgatory_orders(channel_id, is_posted, created_at DESC);

-- store_credits.list: a customer's credits of one status or reason, and a
-- status's of one reason.
CREATE INDEX IF NOT EXISTS idx_store_credits_customer_status_page ON store_credits(customer_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_store_credits_customer_reason_page ON store_credits(customer_id, reason, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_store_credits_status_reason_page ON store_credits(status, reason, created_at DESC);

-- transfer_orders.list: from one warehouse to another, and either's of one
-- status.
CREATE INDEX IF NOT EXISTS idx_transfer_orders_source_destination_page
    ON transfer_orders(source_warehouse_id, destination_warehouse_id, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_source_status_page
    ON transfer_orders(source_warehouse_id, status, created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_transfer_orders_destination_status_page
    ON transfer_orders(destination_warehouse_id, status, created_at DESC, id DESC);

-- wishlists.list: a customer's public (or private) wishlists.
CREATE INDEX IF NOT EXISTS idx_wishlists_customer_public_page ON wishlists(customer_id, is_public, created_at DESC);

-- tax.get_customer_exemptions: the customer's active exemptions, instead of
-- every active exemption of every customer.
CREATE INDEX IF NOT EXISTS idx_tax_exemptions_customer_active ON tax_exemptions(customer_id, active);
