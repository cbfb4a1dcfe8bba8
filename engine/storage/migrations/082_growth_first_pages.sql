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
-- Tables: none
-- Indexes dropped (4): idx_carts_customer, idx_carts_status, idx_orders_number,
--   idx_payments_number
-- Index made again with another WHERE: idx_carts_customer_open
-- Indexes (8)
--   idx_subscriptions_created             subscriptions
--   idx_subscriptions_status_created      subscriptions
--   idx_gift_cards_status_created         gift_cards
--   idx_carts_status_created_id           carts
--   idx_invoices_open_due_balance         invoices
--   idx_invoices_created_total            invoices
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
-- statuses, so these statements cannot use it). status is held beside the
-- two columns read so that the index alone answers them: this SQLite counts
-- the column of the WHERE among those a query needs from the row.
CREATE INDEX IF NOT EXISTS idx_invoices_open_due_balance ON invoices(due_date, balance_due, status)
    WHERE status NOT IN ('paid', 'voided', 'written_off');

-- The invoices created in the window of days sales outstanding, with the
-- total it sums: the window is read from the index alone.
CREATE INDEX IF NOT EXISTS idx_invoices_created_total ON invoices(created_at, total);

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
-- before 080_growth_indexes; these changes bring it back without a read
-- reading more rows (the engine's cost tests check those reads).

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

-- Order and payment numbers are unique: the index of their UNIQUE
-- constraint holds the very same key, so these copies only cost every new
-- order and payment an entry.
DROP INDEX IF EXISTS idx_orders_number;
DROP INDEX IF EXISTS idx_payments_number;
