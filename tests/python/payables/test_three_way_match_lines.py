"""AccountsPayableApi.three_way_match: a bill against its purchase order lines
and the receipts against the order, over tolerances, scales and the texts of the
issues; every receipt of the order counts, however many there are."""
import pytest

from payables_files_support import (UNKNOWN, ap, batch, commerce, db_path, new_id, raises, raw, seed_bill,  # noqa: F401
                         seed_order, seed_order_line, seed_receipt, warehouse)
from text_signatures import METHODS

LINE_FIELDS = ["po_line_id", "bill_item_id", "description", "ordered_quantity", "ordered_unit_cost",
               "received_quantity", "billed_quantity", "billed_unit_cost", "quantity_variance", "price_variance",
               "matched", "issues"]


def one_line(raw, ordered, cost, received, billed, billed_cost, receipts=1):
    po = seed_order(raw)
    line = seed_order_line(raw, po, ordered, cost)
    for _ in range(receipts):
        seed_receipt(raw, po, [(line, received)])
    return seed_bill(raw, po_id=po, lines=[(billed, billed_cost, line)]), line


def test_bill_without_order_needs_no_match(ap, raw):
    bid = seed_bill(raw)
    for tol in (None, "5"):
        r = ap.three_way_match(bid, tol)
        assert (r.match_status, r.variance_line_count, r.tolerance_percent, r.lines) == (
            "not_required", None, "0", [])


def test_exact_match(ap, raw, warehouse):
    bid, line = one_line(raw, "10", "2.00", "10.0000", "10", "2.00")
    r = ap.three_way_match(bid)
    assert (r.match_status, r.variance_line_count, r.tolerance_percent) == ("matched", None, "0")
    (m,) = r.lines
    assert (m.po_line_id, m.ordered_quantity, m.ordered_unit_cost, m.received_quantity, m.billed_quantity,
            m.billed_unit_cost, m.quantity_variance, m.price_variance, m.matched, m.issues) == (
        line, "10", "2.00", "10.0000", "10", "2.00", "0.0000", "0.00", True, [])


@pytest.mark.parametrize("tol, status, count, shown, issues", [
    ("5", "matched", None, "5", []),
    (None, "variance", 1, "0", ["billed quantity 104 differs from ordered quantity 100 beyond tolerance",
                                "billed quantity 104 differs from received quantity 100 beyond tolerance"]),
    ("3.99", "variance", 1, "3.99", ["billed quantity 104 differs from ordered quantity 100 beyond tolerance",
                                     "billed quantity 104 differs from received quantity 100 beyond tolerance"]),
    ("-3", "variance", 1, "0", ["billed quantity 104 differs from ordered quantity 100 beyond tolerance",
                                "billed quantity 104 differs from received quantity 100 beyond tolerance"]),
    ("5.0", "matched", None, "5.0", []),
    ("4", "matched", None, "4", []),
])
def test_quantity_tolerance(ap, raw, warehouse, tol, status, count, shown, issues):
    bid, _ = one_line(raw, "100", "2.00", "100", "104", "2.00")
    r = ap.three_way_match(bid, tol)
    assert (r.match_status, r.variance_line_count, r.tolerance_percent) == (status, count, shown)
    assert r.lines[0].issues == issues and r.lines[0].matched is (not issues)
    assert r.lines[0].quantity_variance == "4"


@pytest.mark.parametrize("billed_cost, issues", [
    ("2.10", []),
    ("2.11", ["billed unit price 2.11 differs from ordered unit cost 2.00 beyond tolerance"]),
    ("1.90", []),
    ("1.8999", ["billed unit price 1.8999 differs from ordered unit cost 2.00 beyond tolerance"]),
])
def test_price_tolerance(ap, raw, warehouse, billed_cost, issues):
    bid, _ = one_line(raw, "10", "2.00", "10", "10", billed_cost)
    line = ap.three_way_match(bid, "5").lines[0]
    assert line.issues == issues


def test_zero_ordered_quantity(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "0", "1")
    other = seed_order_line(raw, po, "5", "1")
    seed_receipt(raw, po, [(other, "5")])
    bid = seed_bill(raw, po_id=po, lines=[("0", "1", line), ("1", "1", line)])
    r = ap.three_way_match(bid, "50")
    assert r.lines[0].issues == []
    assert r.lines[1].issues == ["billed quantity 1 differs from ordered quantity 0 beyond tolerance",
                                 "no quantity received against this purchase order line"]
    assert (r.match_status, r.variance_line_count) == ("variance", 1)


def test_pending_without_receipts_or_with_only_cancelled_ones(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "10", "1")
    seed_receipt(raw, po, [(line, "10")], status="cancelled")
    bid = seed_bill(raw, po_id=po, lines=[("10", "1", line), ("0", "1", line)])
    r = ap.three_way_match(bid)
    assert (r.match_status, r.variance_line_count) == ("pending", None)
    assert r.lines[0].issues == ["no quantity received against this purchase order line"]
    assert r.lines[0].received_quantity == "0"
    # A line billing nothing still differs from what was ordered, but is not
    # reported as unreceived.
    assert r.lines[1].issues == ["billed quantity 0 differs from ordered quantity 10 beyond tolerance"]


def test_unlinked_and_foreign_lines(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "3", "1.5")
    other_po = seed_order(raw)
    foreign = seed_order_line(raw, other_po, "2", "1")
    seed_receipt(raw, po, [(line, "3"), (foreign, "1.5")])
    bid = seed_bill(raw, po_id=po, lines=[("3", "1.5", line), ("2.5", "9", None), ("7", "1", foreign)])
    r = ap.three_way_match(bid)
    assert (r.match_status, r.variance_line_count) == ("variance", 2)
    ok, unlinked, alien = r.lines
    assert ok.matched and ok.issues == []
    assert (unlinked.po_line_id, unlinked.received_quantity, unlinked.ordered_quantity,
            unlinked.ordered_unit_cost, unlinked.price_variance, unlinked.quantity_variance, unlinked.issues) == (
        None, "0", None, None, "0", "2.5", ["bill line is not linked to a purchase order line"])
    assert (alien.po_line_id, alien.received_quantity, alien.ordered_quantity, alien.price_variance,
            alien.quantity_variance, alien.issues) == (
        foreign, "1.5", None, "0", "5.5", ["bill line is not linked to a purchase order line"])
    assert alien.description == "line 3" and alien.bill_item_id != unlinked.bill_item_id


def test_two_bill_lines_on_one_order_line(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "4", "1")
    seed_receipt(raw, po, [(line, "1")])
    seed_receipt(raw, po, [(line, "3")])
    bid = seed_bill(raw, po_id=po, lines=[("4", "1", line), ("4", "1", line)])
    r = ap.three_way_match(bid)
    assert [l.received_quantity for l in r.lines] == ["4", "4"]
    assert r.match_status == "matched"


def test_received_lines_without_bill_lines_match(ap, raw, warehouse):
    po = seed_order(raw)
    line = seed_order_line(raw, po, "4", "1")
    seed_receipt(raw, po, [(line, "4")])
    bid = seed_bill(raw, po_id=po, lines=[])
    r = ap.three_way_match(bid)
    assert (r.match_status, r.lines) == ("matched", [])


def test_order_that_does_not_exist(ap, raw):
    bid = seed_bill(raw, po_id=new_id(), lines=[("1", "1", new_id())])
    r = ap.three_way_match(bid)
    assert r.match_status == "pending"
    assert r.lines[0].issues == ["bill line is not linked to a purchase order line"]


def test_every_receipt_of_the_order_counts(ap, raw, warehouse):
    # More receipts than one page of the receiving list.
    po = seed_order(raw)
    line = seed_order_line(raw, po, "520", "1")
    with batch(raw):
        for i in range(520):
            seed_receipt(raw, po, [(line, "1")], created_at="2024-05-01T10:%02d:%02d+00:00" % (i // 60, i % 60))
    bid = seed_bill(raw, po_id=po, lines=[("520", "1", line)])
    r = ap.three_way_match(bid)
    assert r.lines[0].received_quantity == "520"
    assert r.match_status == "matched"


def test_argument_errors(ap, raw):
    bid = seed_bill(raw, po_id=new_id())
    raises(ValueError, "Invalid UUID", ap.three_way_match, "x", "abc")
    raises(ValueError, "Invalid tolerance_percent decimal", ap.three_way_match, bid, "abc")
    raises(ValueError, "Invalid tolerance_percent decimal", ap.three_way_match, bid, "")
    raises(RuntimeError, "Failed to three-way match bill: Record not found", ap.three_way_match, UNKNOWN)
    for bad in [(bid, 5), (bid, 5.0), (None,), ()]:
        with pytest.raises(TypeError):
            ap.three_way_match(*bad)
    assert ap.three_way_match(bill_id=bid, tolerance_percent=None).tolerance_percent == "0"


def test_result_classes(ap, raw, warehouse):
    import kestrune_embedded as k
    bid, _ = one_line(raw, "1", "1", "1", "1", "1")
    r = ap.three_way_match(bid)
    assert k.ThreeWayMatchResult.__doc__ == "Result of a three-way match run."
    assert k.ThreeWayMatchLine.__doc__ == ("One line of a three-way match. Quantities and costs are decimal "
                                           "strings.")
    assert k.AccountsPayableApi.three_way_match.__doc__ == (
        "Three-way match a bill against its purchase order and receipts.\n\n"
        "`tolerance_percent` is an exact decimal string (e.g. \"5\" for 5%);\nomit it for exact matching.")
    assert k.AccountsPayableApi.three_way_match.__text_signature__ == METHODS["AccountsPayableApi"]["three_way_match"]
    assert k.ThreeWayMatchResult.match_status.__doc__ == "Overall status: not_required, pending, matched, variance"
    assert k.ThreeWayMatchLine.quantity_variance.__doc__ == (
        "Exact decimal string: billed_quantity - received_quantity")
    lines = r.lines
    assert lines is not r.lines and lines[0] is not r.lines[0]
    issues = lines[0].issues
    issues.append("x")
    assert lines[0].issues == []
    with pytest.raises(AttributeError):
        r.match_status = "matched"
    with pytest.raises(TypeError):
        k.ThreeWayMatchLine()
    assert [n for n in dir(lines[0]) if not n.startswith("_")] == sorted(LINE_FIELDS)


def test_receipts_created_at_one_instant_each_count_once(ap, raw, warehouse):
    # Receipts sharing one created_at, more than one page of them: each must be
    # read exactly once, whatever order the database gives equal time stamps.
    po = seed_order(raw)
    line = seed_order_line(raw, po, "1", "1")
    with batch(raw):
        for i in range(1, 1201):
            seed_receipt(raw, po, [(line, str(i))])
    bid = seed_bill(raw, po_id=po, lines=[("1", "1", line)])
    assert ap.three_way_match(bid).lines[0].received_quantity == str(1200 * 1201 // 2)
