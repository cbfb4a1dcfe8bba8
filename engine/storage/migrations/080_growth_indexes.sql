-- 080_growth_indexes
-- Indexes for the reads whose cost grew with rows they do not return: a
-- return's earlier returns of the same line, an order's receipts, the first
-- page of a list, a period's orders and the overdue invoices. Each replaced a
-- walk over every row of the table (or of one customer, supplier or SKU), and
-- each call holds its Commerce object's mutex meanwhile, so the other threads
-- of that object waited too. The script only adds indexes: no row or earlier
-- index changes, and a file made before it reads the same afterwards.
--
-- Tables: none
-- Indexes (16)
--   idx_return_items_order_item           return_items
--   idx_receipts_reference_created        receipts
--   idx_receipts_created                  receipts
--   idx_payments_created                  payments
--   idx_carts_created_id                  carts
--   idx_carts_customer_created_id         carts
--   idx_carts_customer_open               carts
--   idx_gift_cards_created                gift_cards
--   idx_returns_created_id                returns
--   idx_lots_created                      lots
--   idx_lots_sku_status_created           lots
--   idx_serials_created                   serial_numbers
--   idx_subscriptions_customer_created    subscriptions
--   idx_purchase_orders_supplier_date_id  purchase_orders
--   idx_orders_created_period             orders
--   idx_invoices_open_due                 invoices

-- The units of an order line already returned, summed inside the write unit
-- of every new return of that line (the sum read every return line of the
-- file while each writer waited).
CREATE INDEX IF NOT EXISTS idx_return_items_order_item ON return_items(order_item_id);

-- An order's receipts, page by page newest first, as the three-way match of
-- a bill reads them: by reference_id alone, which the (reference_type,
-- reference_id) index cannot serve.
CREATE INDEX IF NOT EXISTS idx_receipts_reference_created ON receipts(reference_id, created_at);

-- The first page of each list, newest first: the page is read in index order
-- and stops at its limit instead of sorting the whole table (or all of one
-- customer's, supplier's or SKU's rows). Where the list orders by a second
-- key, the index carries it too. Lists ordered by the time alone keep it
-- descending in the index, so that rows of one instant still come in the
-- order they were written, as the sort over the table gave them, and a
-- host paging across the upgrade sees each row once.
CREATE INDEX IF NOT EXISTS idx_receipts_created ON receipts(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_payments_created ON payments(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_carts_created_id ON carts(created_at, id);
CREATE INDEX IF NOT EXISTS idx_carts_customer_created_id ON carts(customer_id, created_at, id);
CREATE INDEX IF NOT EXISTS idx_gift_cards_created ON gift_cards(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_returns_created_id ON returns(created_at, id);
CREATE INDEX IF NOT EXISTS idx_lots_created ON lots(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_serials_created ON serial_numbers(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_subscriptions_customer_created ON subscriptions(customer_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier_date_id ON purchase_orders(supplier_id, order_date, id);

-- One SKU's active lots, newest first (the lots listed for a SKU): the page
-- is read in index order within the SKU's active lots instead of sorting
-- all of them.
CREATE INDEX IF NOT EXISTS idx_lots_sku_status_created ON lots(sku, status, created_at DESC);

-- A customer's open cart, the newest: only open carts are kept, so a
-- customer's many checked-out carts are never read. The WHERE is the
-- statement's own text: SQLite uses a partial index only for a query whose
-- terms hold the index's.
CREATE INDEX IF NOT EXISTS idx_carts_customer_open ON carts(customer_id, created_at, id)
    WHERE status IN ('active', 'ready_for_payment', 'payment_pending');

-- The orders of a report's period. Every period report filters by
-- created_at and reads the status, the total, the customer and the id (to
-- find the lines); holding them all, the index answers a period without the
-- table, so a day of a large file reads only that day, and a period covering
-- most of the file costs about what a scan of the table did.
CREATE INDEX IF NOT EXISTS idx_orders_created_period
    ON orders(created_at, status, total_amount, customer_id, id);

-- The overdue invoices: only invoices that can still be overdue (neither
-- paid nor voided) are kept, by due date, so the list reads those past due
-- and none of the paid ones. The WHERE is the overdue test's own text.
CREATE INDEX IF NOT EXISTS idx_invoices_open_due ON invoices(due_date)
    WHERE status NOT IN ('paid', 'voided');
