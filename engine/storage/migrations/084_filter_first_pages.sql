-- 084_filter_first_pages
-- Indexes for the first pages filtered by a column that no index led with.
-- Each of these pages read its table's time index from the newest row on and
-- tested the filter on every row, so a page of few rows (or none) read the
-- whole table, while the call held its Commerce object's mutex. Each index
-- below leads with the filter and then holds the page's exact order, so the
-- page is read in its order from the filter's rows alone and stops at its
-- limit, without a sort; a flag (a wishlist's being public, a review's
-- verified purchase) is led with like any other value.
--
-- Two pages need more than an index:
-- - reviews.list(min_rating=) asks for a range of ratings, newest first. An
--   index leading with the rating gives the rows of the range grouped by
--   rating, not by time: the planner would read every row of the range and
--   sort it. A rating is one of five values, so the page is read as one
--   ordered walk per rating of the range (a UNION ALL of them, ordered by
--   the time), which SQLite merges in order from this index and stops at the
--   limit: it reads at most one row beyond the page from each rating.
-- - work_orders.list(overdue_only=) asks for the open work orders whose end
--   date has passed. A date of end is a range the page is not ordered by,
--   so no index leads with it usefully; the index holds, in the page's
--   order, only the work orders the statement's fixed terms keep (open, with
--   an end date). The page walks those and tests the date on each: the
--   completed and cancelled work orders, which are what a shop accumulates,
--   are never read. Its WHERE is the statement's own text, as SQLite uses a
--   partial index only for a query whose terms hold the index's.
--
-- Only indexes change: no row changes, a file made
-- before the script reads the same afterwards, and every call answers the
-- same rows (rows of one instant have no fixed order among them: see the
-- README's costs section). A build made before the script opens a file that
-- has it as it opens any file of a later build: it checks its own scripts
-- only, and SQLite keeps these indexes in step with its writes.
--
-- What each costs a write: every new row of its table adds one entry to
-- each index of that table, save the indexes of a column a row may leave
-- empty (a contract's order and invoice, a work order's work center, an
-- asset's location), which hold only the rows that fill it; an update
-- rewrites an entry only when it sets a column the index holds (a
-- contract's order and invoice, which its update sets; a work order's
-- status, which moves it into or out of the open ones' index). To pay for
-- them, each of these tables drops the indexes whose every read a wider
-- index serves as well: an index of one column (or of the subject's type
-- and id) that an index of the same leading columns followed by the list's
-- order holds too (082 and 083 made those). A statement that filtered by
-- the column reads the wider index instead, to the same rows. Each write
-- of these tables keeps as many entries as before the script or fewer,
-- but some are wider (they hold the time, and the id): in SQLite's steps a
-- write of these tables costs 0.93 to 1.02 times what it cost before.
--
-- Tables: none
-- Indexes dropped (26): idx_store_credits_customer, idx_store_credits_status,
--   idx_activity_logs_subject, idx_activity_logs_action, idx_reviews_product,
--   idx_reviews_customer, idx_reviews_status, idx_inspections_type,
--   idx_inspections_status, idx_inspections_inspector,
--   idx_revenue_contracts_customer, idx_revenue_contracts_status,
--   idx_wishlists_customer, idx_work_orders_product_id, idx_work_orders_bom_id,
--   idx_work_orders_status, idx_work_orders_priority,
--   idx_work_orders_assigned_to, idx_loyalty_accounts_customer,
--   idx_loyalty_accounts_program, idx_fixed_assets_status,
--   idx_fixed_assets_category, idx_agent_feedback_client,
--   idx_agent_feedback_tag1, idx_agent_feedback_tag2, idx_agent_feedback_revoked
-- Indexes (15)
--   idx_store_credits_reason_page               store_credits
--   idx_activity_logs_subject_id_page           activity_logs
--   idx_activity_logs_actor_kind_page           activity_logs
--   idx_reviews_rating_page                     reviews
--   idx_reviews_verified_purchase_page          reviews
--   idx_inspections_reference_id_page           inspections
--   idx_revenue_contracts_order_id_page         revenue_contracts
--   idx_revenue_contracts_invoice_id_page       revenue_contracts
--   idx_wishlists_is_public_page                wishlists
--   idx_work_orders_overdue_page                manufacturing_work_orders
--   idx_work_orders_work_center_id_page         manufacturing_work_orders
--   idx_loyalty_accounts_tier_page              loyalty_accounts
--   idx_fixed_assets_location_id_page           fixed_assets
--   idx_agent_feedback_agent_id_page            agent_feedback
--   idx_agent_feedback_agent_active_page        agent_feedback

-- store_credits.list(reason=): the credits of one reason, newest first.
CREATE INDEX IF NOT EXISTS idx_store_credits_reason_page ON store_credits(reason, created_at DESC);

-- activity_logs.list(subject_id=) and (actor_kind=): one subject's entries
-- whatever its type, and the entries of one kind of actor.
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_id_page ON activity_logs(subject_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_activity_logs_actor_kind_page ON activity_logs(actor_kind, created_at DESC);

-- reviews.list(min_rating=): each rating's reviews, newest first (see above);
-- reviews.list(verified_only=): the reviews with or without a verified
-- purchase.
CREATE INDEX IF NOT EXISTS idx_reviews_rating_page ON reviews(rating, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_reviews_verified_purchase_page ON reviews(verified_purchase, created_at DESC);

-- quality.list_inspections(reference_id=): the inspections of one order,
-- receipt or return (a job asking each order for its inspections read the
-- whole table once an order).
CREATE INDEX IF NOT EXISTS idx_inspections_reference_id_page ON inspections(reference_id, created_at DESC, id DESC);

-- revenue_recognition.list_contracts(order_id=) and (invoice_id=): the
-- contracts of one order or one invoice. A contract need name neither, and
-- a page of one never matches a row without it: only the rows that name
-- one are held (an equality implies its column is not NULL, so SQLite uses
-- the index for it), and a contract written without one keeps no entry.
CREATE INDEX IF NOT EXISTS idx_revenue_contracts_order_id_page
    ON revenue_contracts(order_id, created_at DESC, id DESC) WHERE order_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_revenue_contracts_invoice_id_page
    ON revenue_contracts(invoice_id, created_at DESC, id DESC) WHERE invoice_id IS NOT NULL;

-- wishlists.list(is_public=): the public (or the private) wishlists.
CREATE INDEX IF NOT EXISTS idx_wishlists_is_public_page ON wishlists(is_public, created_at DESC);

-- work_orders.list(overdue_only=): the open work orders with an end date, in
-- the page's order (see above); work_orders.list(work_center_id=): one work
-- center's work orders.
CREATE INDEX IF NOT EXISTS idx_work_orders_overdue_page ON manufacturing_work_orders(created_at DESC, id DESC)
    WHERE scheduled_end IS NOT NULL AND status NOT IN ('completed', 'cancelled');
CREATE INDEX IF NOT EXISTS idx_work_orders_work_center_id_page
    ON manufacturing_work_orders(work_center_id, created_at DESC, id DESC) WHERE work_center_id IS NOT NULL;

-- loyalty.list_accounts(tier=): the accounts of one tier, every program's.
CREATE INDEX IF NOT EXISTS idx_loyalty_accounts_tier_page ON loyalty_accounts(tier, created_at DESC);

-- fixed_assets.list(location_id=): the assets at one location (those with
-- none keep no entry). Its pairs with the status and the category keep
-- their own indexes (083).
CREATE INDEX IF NOT EXISTS idx_fixed_assets_location_id_page
    ON fixed_assets(location_id, created_at DESC, id DESC) WHERE location_id IS NOT NULL;

-- erc8004.read_all_feedback(agent_id=): one agent's feedback, whatever its
-- registry (the index of the agent holds the registry first); without
-- include_revoked the list also asks for feedback not revoked, and the
-- planner took the index of that flag, every agent's, for it: the second
-- index holds both, so the list's everyday call reads the agent's own.
CREATE INDEX IF NOT EXISTS idx_agent_feedback_agent_id_page ON agent_feedback(agent_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_agent_feedback_agent_active_page
    ON agent_feedback(agent_id, is_revoked, created_at DESC);

-- ---------------------------------------------------------------------------
-- The indexes a wider one serves: each one-column index below (and the
-- subject's pair) is the leading part of an index that then holds the
-- list's order, which every statement filtering by it reads as well.

-- store_credits: (customer_id, created_at) and (status, created_at).
DROP INDEX IF EXISTS idx_store_credits_customer;
DROP INDEX IF EXISTS idx_store_credits_status;

-- activity_logs: (subject_type, subject_id, created_at) and (action, created_at).
DROP INDEX IF EXISTS idx_activity_logs_subject;
DROP INDEX IF EXISTS idx_activity_logs_action;

-- reviews: (product_id, created_at), (customer_id, created_at), (status, created_at).
DROP INDEX IF EXISTS idx_reviews_product;
DROP INDEX IF EXISTS idx_reviews_customer;
DROP INDEX IF EXISTS idx_reviews_status;

-- inspections: (inspection_type, ...), (status, ...), (inspector_id, ...), each then the page's order.
DROP INDEX IF EXISTS idx_inspections_type;
DROP INDEX IF EXISTS idx_inspections_status;
DROP INDEX IF EXISTS idx_inspections_inspector;

-- revenue_contracts: (customer_id, ...) and (status, ...), then the page's order.
DROP INDEX IF EXISTS idx_revenue_contracts_customer;
DROP INDEX IF EXISTS idx_revenue_contracts_status;

-- wishlists: (customer_id, created_at).
DROP INDEX IF EXISTS idx_wishlists_customer;

-- manufacturing_work_orders: each filter's index with the page's order.
DROP INDEX IF EXISTS idx_work_orders_product_id;
DROP INDEX IF EXISTS idx_work_orders_bom_id;
DROP INDEX IF EXISTS idx_work_orders_status;
DROP INDEX IF EXISTS idx_work_orders_priority;
DROP INDEX IF EXISTS idx_work_orders_assigned_to;

-- loyalty_accounts: (customer_id, created_at) and (program_id, created_at).
DROP INDEX IF EXISTS idx_loyalty_accounts_customer;
DROP INDEX IF EXISTS idx_loyalty_accounts_program;

-- fixed_assets: (status, ...) and (category, ...), then the page's order.
DROP INDEX IF EXISTS idx_fixed_assets_status;
DROP INDEX IF EXISTS idx_fixed_assets_category;

-- agent_feedback: (client_address, ...), (tag1, ...), (tag2, ...), (is_revoked, ...), then the time.
DROP INDEX IF EXISTS idx_agent_feedback_client;
DROP INDEX IF EXISTS idx_agent_feedback_tag1;
DROP INDEX IF EXISTS idx_agent_feedback_tag2;
DROP INDEX IF EXISTS idx_agent_feedback_revoked;
