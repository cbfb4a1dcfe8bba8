-- 082_growth_first_pages
-- Indexes for the reads that still grew with rows they do not return: the
-- first page of a list filtered by status (and the subscriptions' page
-- unfiltered), the receivables aging and days sales outstanding, the
-- payables aging and overdue bills, and a period's inventory movement. Each
-- replaced a walk over every row of the table (or every row of one status,
-- sorted), while the call held its Commerce object's mutex. Each index was
-- chosen by the plan of the statement it serves; none of those statements
-- changed, and each answers the same rows in the same order as before. The
-- script only adds indexes: no row or earlier index changes, and a file
-- made before it reads the same afterwards.
--
-- Tables: none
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
-- answers it.
CREATE INDEX IF NOT EXISTS idx_carts_status_created_id ON carts(status, created_at, id);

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
