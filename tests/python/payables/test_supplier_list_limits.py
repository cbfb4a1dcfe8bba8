"""Pages of the supplier record lists, rows written by other programs (SQLite
time stamps, receipts of other kinds), and sums beyond the exact decimal
range reported as errors rather than values."""
import pytest

import kestrune_embedded as k
from payables_files_support import (target_of, UNKNOWN, ap, batch, commerce, db_path, midnight, new_id, raises, raw, seed_bill,  # noqa: F401
                         seed_order, seed_order_line, seed_receipt, warehouse)

BIG = "79228162514264337593543950335"


def seed_returns(raw, n):
    returns = [(new_id(), UNKNOWN, "2024-01-01 10:00:%02d" % (i % 60)) for i in range(n)]
    with batch(raw):
        _insert_returns(raw, returns)
    return [i for i, _, _ in returns]


def _insert_returns(raw, returns):
    raw.executemany("INSERT INTO vendor_returns (id, number, supplier_id, created_at, updated_at)"
                    " VALUES (?, 'VR-x', ?, ?, ?)", [(i, s, t, t) for i, s, t in returns])
    raw.executemany("INSERT INTO vendor_return_items (id, vendor_return_id, product_id, sku, quantity, unit_cost)"
                    " VALUES (?, ?, ?, ?, '1', '2')",
                    [(new_id(), i, UNKNOWN, "S%d" % j) for i, _, _ in returns for j in range(2)])


@pytest.mark.parametrize("limit, expected", [(None, 500), (5000, 1000), (1000, 1000), (3, 3), (0, 0)])
def test_return_pages_carry_their_lines(commerce, raw, limit, expected):
    seed_returns(raw, 1100)
    page = commerce.vendor_returns.list(limit=limit)
    assert len(page) == expected
    assert all([i.sku for i in r.items] == ["S0", "S1"] and r.total_credit == "4" for r in page)
    assert all(r.created_at.endswith("+00:00") and "T" in r.created_at for r in page)


def test_return_without_lines_lists_with_none(commerce, raw):
    rid = new_id()
    raw.execute("INSERT INTO vendor_returns (id, number, supplier_id) VALUES (?, 'VR-x', ?)", (rid, UNKNOWN))
    (r,) = commerce.vendor_returns.list()
    assert (r.id, r.items, r.total_credit) == (rid, [], "0")


@pytest.mark.parametrize("limit, expected", [(None, 500), (5000, 1000), (7, 7)])
def test_credit_and_obligation_pages(commerce, raw, limit, expected):
    with batch(raw):
        _insert_credits_and_obligations(raw)
    assert len(commerce.vendor_credits.list(limit=limit)) == expected
    assert len(commerce.payment_obligations.list(limit=limit)) == expected


def _insert_credits_and_obligations(raw):
    raw.executemany("INSERT INTO vendor_credits (id, number, supplier_id, amount, remaining) VALUES"
                    " (?, 'VC-x', ?, '1', '1')", [(new_id(), UNKNOWN) for _ in range(1100)])
    raw.executemany("INSERT INTO payment_obligations (id, number, supplier_id, amount, due_date) VALUES"
                    " (?, 'OBL-x', ?, '1', '2024-01-01')", [(new_id(), UNKNOWN) for _ in range(1100)])


def test_sqlite_time_stamps_read_as_rfc_3339(commerce, raw):
    raw.execute("INSERT INTO vendor_credits (id, number, supplier_id, amount, remaining, created_at, updated_at)"
                " VALUES (?, 'VC-x', ?, '1', '1', '2024-01-02 03:04:05', '2024-01-02 03:04:05.250')",
                (UNKNOWN, UNKNOWN))
    c = commerce.vendor_credits.get(UNKNOWN)
    assert (c.created_at, c.updated_at) == ("2024-01-02T03:04:05+00:00", "2024-01-02T03:04:05.250+00:00")


def test_reversing_on_a_cancelled_credit_keeps_it_cancelled(commerce, raw):
    vc = commerce.vendor_credits
    c = vc.create(new_id(), "10")
    vc.apply(c.id, "bill", target_of(commerce, c.id), "4")
    raw.execute("UPDATE vendor_credits SET status = 'cancelled'")
    app = vc.list_applications(c.id)[0]
    after = vc.reverse_application(c.id, app.id)
    assert (after.status, after.remaining) == ("cancelled", "10")


def test_receipts_of_any_kind_for_the_order_count(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "5", "1")
    seed_receipt(raw, po, [(line, "2")])
    transfer = seed_receipt(raw, po, [(line, "3")])
    raw.execute("UPDATE receipts SET receipt_type = 'transfer', reference_type = NULL WHERE id = ?", (transfer,))
    seed_receipt(raw, seed_order(raw), [(line, "100")])
    bid = seed_bill(raw, po_id=po, lines=[("5", "1", line)])
    r = ap.three_way_match(bid)
    assert (r.match_status, r.lines[0].received_quantity) == ("matched", "5")


def test_line_product_beyond_range(commerce):
    items = [k.VendorReturnItemInput(UNKNOWN, BIG, "2")]
    with pytest.raises(RuntimeError) as info:
        commerce.vendor_returns.create(UNKNOWN, items)
    assert "Multiplication overflowed" in str(info.value)


def test_total_credit_beyond_range(commerce, raw):
    items = [k.VendorReturnItemInput(UNKNOWN, BIG, "1"), k.VendorReturnItemInput(UNKNOWN, "1", "1")]
    with pytest.raises(RuntimeError) as info:
        commerce.vendor_returns.create(UNKNOWN, items)
    assert "Addition overflowed" in str(info.value)


def test_obligation_outstanding_beyond_range(commerce, raw):
    ob = commerce.payment_obligations
    o = ob.create(UNKNOWN, BIG, "2024-01-01")
    raw.execute("UPDATE payment_obligations SET amount_paid = '-5'")
    for call in (lambda: ob.get(o.id), lambda: ob.dashboard("2024-03-01")):
        with pytest.raises(RuntimeError) as info:
            call()
        assert "Subtraction overflowed" in str(info.value)


def test_dashboard_sum_beyond_range(commerce):
    ob = commerce.payment_obligations
    ob.create(UNKNOWN, BIG, "2024-01-01")
    ob.create(UNKNOWN, "1", "2024-01-01")
    with pytest.raises(RuntimeError) as info:
        ob.dashboard("2024-03-01")
    assert str(info.value).startswith("Failed to build payment obligation dashboard: ")
    assert "Addition overflowed" in str(info.value)


def test_aging_sum_beyond_range(ap, raw):
    for _ in range(2):
        bid = seed_bill(raw, due=midnight(3))
        raw.execute("UPDATE ap_bills SET total_amount = ?, amount_due = ? WHERE id = ?", (BIG, BIG, bid))
    with pytest.raises(RuntimeError) as info:
        ap.get_aging_summary()
    assert "Addition overflowed" in str(info.value)


def test_received_sum_beyond_range(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "1", "1")
    seed_receipt(raw, po, [(line, BIG)])
    seed_receipt(raw, po, [(line, BIG)])
    bid = seed_bill(raw, po_id=po, lines=[("1", "1", line)])
    with pytest.raises(RuntimeError) as info:
        ap.three_way_match(bid)
    assert str(info.value).startswith("Failed to three-way match bill: ")
    assert "Addition overflowed" in str(info.value)
