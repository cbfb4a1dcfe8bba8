"""The three-way match from Python: a bill against its order's lines and the
goods received on that order."""
import pytest

from payables_support import linked_bill, new_id, order_with_lines, receipt


@pytest.fixture
def matched_order(commerce, raw):
    """An order of 100 at 2.00 and its line id."""
    order_id, (line,) = order_with_lines(commerce, raw, [("100", "2.00")])
    return order_id, line


def test_a_bill_without_order_needs_no_match(ap, supplier):
    bill = ap.create_bill(supplier, "2030-01-01T00:00:00Z")
    result = ap.three_way_match(bill.id, "5")
    assert (result.match_status, result.variance_line_count, result.tolerance_percent, result.lines) == (
        "not_required", None, "0", [])


def test_exact_match(ap, supplier, raw, commerce):
    order_id, (line,) = order_with_lines(commerce, raw, [("10.0000", "4.50")])
    receipt(raw, order_id, [(line, "10")])
    bill = linked_bill(ap, raw, supplier, order_id, [("10", "4.50", line)])
    result = ap.three_way_match(bill)
    assert (result.match_status, result.variance_line_count, result.tolerance_percent) == ("matched", None, "0")
    (shown,) = result.lines
    assert (shown.po_line_id, shown.ordered_quantity, shown.ordered_unit_cost, shown.received_quantity,
            shown.billed_quantity, shown.billed_unit_cost, shown.quantity_variance, shown.price_variance,
            shown.matched, shown.issues) == (line, "10.0000", "4.50", "10", "10", "4.50", "0", "0.00", True, [])


@pytest.mark.parametrize("tolerance, status, count, issues", [
    ("5", "matched", None, []),
    (None, "variance", 1, ["billed quantity 104 differs from ordered quantity 100 beyond tolerance",
                           "billed quantity 104 differs from received quantity 100 beyond tolerance"]),
    ("3.99", "variance", 1, ["billed quantity 104 differs from ordered quantity 100 beyond tolerance",
                             "billed quantity 104 differs from received quantity 100 beyond tolerance"]),
])
def test_quantity_variance_within_and_beyond_tolerance(ap, supplier, raw, matched_order, tolerance, status, count,
                                                       issues):
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")])
    bill = linked_bill(ap, raw, supplier, order_id, [("104", "2.00", line)])
    result = ap.three_way_match(bill, tolerance)
    assert (result.match_status, result.variance_line_count, result.lines[0].issues) == (status, count, issues)
    assert result.lines[0].matched == (issues == [])


@pytest.mark.parametrize("price, issues", [
    ("2.10", []),
    ("2.11", ["billed unit price 2.11 differs from ordered unit cost 2.00 beyond tolerance"]),
])
def test_price_against_the_order_at_five_percent(ap, supplier, raw, matched_order, price, issues):
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")])
    bill = linked_bill(ap, raw, supplier, order_id, [("100", price, line)])
    assert ap.three_way_match(bill, "5").lines[0].issues == issues


def test_nothing_received_is_pending(ap, supplier, raw, matched_order):
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")], status="cancelled")
    bill = linked_bill(ap, raw, supplier, order_id, [("100", "2.00", line)])
    result = ap.three_way_match(bill)
    assert (result.match_status, result.variance_line_count) == ("pending", None)
    assert result.lines[0].issues == ["no quantity received against this purchase order line"]


def test_an_unlinked_line(ap, supplier, raw, matched_order):
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")])
    bill = linked_bill(ap, raw, supplier, order_id, [("100", "2.00", line), ("7.5", "1", None)])
    result = ap.three_way_match(bill)
    assert (result.match_status, result.variance_line_count) == ("variance", 1)
    loose = result.lines[1]
    assert (loose.po_line_id, loose.ordered_quantity, loose.ordered_unit_cost, loose.received_quantity,
            loose.quantity_variance, loose.price_variance, loose.issues) == (
        None, None, None, "0", "7.5", "0", ["bill line is not linked to a purchase order line"])


@pytest.mark.parametrize("given, applied", [("-3", "0"), ("5.0", "5.0"), (None, "0")])
def test_the_tolerance_applied_is_shown(ap, supplier, raw, matched_order, given, applied):
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")])
    bill = linked_bill(ap, raw, supplier, order_id, [("100", "2.00", line)])
    assert ap.three_way_match(bill, given).tolerance_percent == applied


def test_match_argument_errors(ap):
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        ap.three_way_match("bill")
    with pytest.raises(ValueError, match="^Invalid tolerance_percent decimal$"):
        ap.three_way_match(new_id(), "five")
    with pytest.raises(RuntimeError) as e:
        ap.three_way_match(new_id())
    assert str(e.value) == "Failed to three-way match bill: Record not found"


def test_receipts_beyond_the_newest_500_still_count(ap, supplier, raw, matched_order):
    # The only goods came in on the oldest of 601 receipts.
    order_id, line = matched_order
    receipt(raw, order_id, [(line, "100")], created_at="2020-01-01T00:00:00+00:00")
    raw.execute("BEGIN")
    for n in range(600):
        receipt(raw, order_id, [], created_at="2024-02-01T00:00:%02d+00:00" % (n % 60))
    raw.execute("COMMIT")
    bill = linked_bill(ap, raw, supplier, order_id, [("100", "2.00", line)])
    assert ap.three_way_match(bill).match_status == "matched"


def test_lines_and_issues_are_fresh_copies(ap, supplier, raw, matched_order):
    order_id, line = matched_order
    bill = linked_bill(ap, raw, supplier, order_id, [("100", "2.00", line)])
    result = ap.three_way_match(bill)
    result.lines[0].issues.append("x")
    assert result.lines is not result.lines
    assert result.lines[0].issues == ["no quantity received against this purchase order line"]
