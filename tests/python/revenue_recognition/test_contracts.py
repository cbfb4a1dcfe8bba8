"""Revenue contracts through RevenueRecognition: the checks of a new contract
in their order, argument texts, status transitions, the list filters and the
derived amounts of the records."""
import re

import pytest
from revenue_support import new_id, point, ratable

import kestrune_embedded as ke

CUSTOMER = "7d6f3c1e-2b4a-4c5d-8e9f-0a1b2c3d4e5f"
NIL = "00000000-0000-0000-0000-000000000000"


def create(rr, price="100.00", obligations=None, **kw):
    return rr.create_contract(kw.pop("customer_id", CUSTOMER), price, kw.pop("effective_date", "2025-01-15"),
                              obligations if obligations is not None else [point(price)], **kw)


@pytest.mark.parametrize("args, message", [
    # Only the first issue is reported, contract checks before obligation checks.
    (dict(customer_id=NIL, price="0", obligations=[]), "Invalid input: customer_id - cannot be nil"),
    (dict(price="0", obligations=[]), "Invalid input: transaction_price - must be positive"),
    (dict(price="-5", obligations=[point("-5")]), "Invalid input: transaction_price - must be positive"),
    (dict(obligations=[]), "Invalid input: obligations - cannot be empty"),
    (dict(obligations=[point("60"), point("39.99")]),
     "Invalid input: obligations - allocated amounts must sum exactly to transaction_price"),
    (dict(obligations=[point("100.00", description="   ")]), "Invalid input: description - cannot be empty"),
    (dict(obligations=[point("110"), point("-10")]), "Invalid input: allocated_amount - must be positive"),
    (dict(obligations=[point("50"), ratable("50", "2025-03-01", "2025-02-01")]),
     "Invalid input: recognition_method - start must not be after end"),
])
def test_contract_checks_in_order(rr, raw, args, message):
    with pytest.raises(RuntimeError, match="^%s$" % re.escape("Failed to create revenue contract: " + message)):
        create(rr, **args)
    assert raw.execute("SELECT COUNT(*) FROM revenue_contracts").fetchone() == (0,)


def test_value_equal_allocations_and_padded_descriptions_are_accepted(rr):
    contract = create(rr, obligations=[point("60"), point("40", description="  Install  ")])
    assert contract.status == "draft"
    assert contract.transaction_price == "100.00"
    assert sorted(o.description for o in contract.obligations) == ["  Install  ", "Setup"]
    assert re.match(r"^RC-\d{17}-[0-9a-f]{8}$", contract.contract_number)
    assert contract.currency == "USD"
    assert (contract.order_id, contract.invoice_id) == (None, None)


@pytest.mark.parametrize("args, error, message", [
    (dict(customer_id="nope", obligations=[ke.PerformanceObligationInput("x", "bad", "weird")]), ValueError,
     "Invalid customer UUID"),
    (dict(currency="US"), ValueError, "Invalid currency code"),
    (dict(obligations=[ke.PerformanceObligationInput("x", "100.00", "Point_In_Time")]), ValueError,
     "Invalid recognition method (expected point_in_time, ratable_over_time, or milestone)"),
    (dict(obligations=[ke.PerformanceObligationInput("x", "100.00", "ratable_over_time")]), ValueError,
     "ratable_over_time requires recognition_start"),
    (dict(obligations=[ke.PerformanceObligationInput("x", "100.00", "ratable_over_time",
                                                     recognition_start="2025-01-01")]), ValueError,
     "ratable_over_time requires recognition_end"),
    (dict(obligations=[ratable("100.00", "2025-13-01", "2025-12-01")]), ValueError,
     "Invalid recognition_start date (expected YYYY-MM-DD)"),
    (dict(obligations=[ke.PerformanceObligationInput("x", "1,0", "point_in_time")]), ValueError,
     "Invalid allocated_amount decimal"),
    (dict(order_id="x"), ValueError, "Invalid order_id UUID"),
    (dict(price="ten", obligations=[point("100.00")]), ValueError, "Invalid transaction_price decimal"),
    (dict(effective_date="15/01/2025"), ValueError, "Invalid effective_date date (expected YYYY-MM-DD)"),
])
def test_argument_texts(rr, raw, args, error, message):
    with pytest.raises(error, match="^%s$" % re.escape(message)):
        create(rr, **args)
    assert raw.execute("SELECT COUNT(*) FROM revenue_contracts").fetchone() == (0,)


def test_point_in_time_ignores_a_malformed_start(rr):
    o = ke.PerformanceObligationInput("x", "100.00", "point_in_time", recognition_start="garbage")
    contract = create(rr, obligations=[o])
    assert contract.obligations[0].recognition_start is None


@pytest.mark.parametrize("path, refused", [
    (["active", "completed"], None),
    (["completed"], ("draft", "completed")),
    (["cancelled", "active"], ("cancelled", "active")),
    (["active", "draft"], ("active", "draft")),
    (["cancelled", "cancelled"], None),
])
def test_transitions(rr, path, refused):
    contract = create(rr)
    for i, status in enumerate(path):
        if refused and i == len(path) - 1:
            with pytest.raises(RuntimeError, match="^Failed to update revenue contract: Conflict: revenue contract "
                                                   "cannot transition from %s to %s$" % refused):
                rr.update_contract(contract.id, status=status)
        else:
            assert rr.update_contract(contract.id, status=status).status == status


def test_update_without_status_keeps_it_and_moves_updated_at(rr):
    contract = create(rr)
    rr.update_contract(contract.id, status="cancelled")
    invoice = new_id()
    updated = rr.update_contract(contract.id, invoice_id=invoice.upper())
    assert (updated.status, updated.invoice_id) == ("cancelled", invoice)
    with pytest.raises(RuntimeError, match="^Failed to update revenue contract: Record not found$"):
        rr.update_contract(new_id(), status="active")
    with pytest.raises(ValueError, match="^Invalid revenue contract status$"):
        rr.update_contract(contract.id, status="done")


def test_list_filters_and_literal_search(rr):
    a = create(rr, contract_number="50%_off")
    create(rr, contract_number="50xxoff")
    b = create(rr, contract_number="B-1", effective_date="2025-06-01")
    assert [c.id for c in rr.list_contracts(search="50%_off")] == [a.id]
    assert [c.id for c in rr.list_contracts(effective_from="2025-05-01")] == [b.id]
    rr.update_contract(b.id, status="active")
    assert [c.id for c in rr.list_contracts(status="ACTIVE")] == [b.id]
    assert len(rr.list_contracts(limit=2)) == 2
    with pytest.raises(ValueError, match="^Invalid revenue contract status$"):
        rr.list_contracts(status="done")
    with pytest.raises(OverflowError):
        rr.list_contracts(limit=-1)


def test_derived_amounts_are_exact_texts(rr, raw):
    contract = create(rr, obligations=[point("60.00"), point("40.00")])
    # Obligations come back in id order: look them up by amount.
    by_amount = {o.allocated_amount: o.id for o in contract.obligations}
    ids = [by_amount["60.00"], by_amount["40.00"]]
    raw.execute("UPDATE performance_obligations SET recognized_amount = '30.00' WHERE id = ?", (ids[0],))
    raw.execute("UPDATE performance_obligations SET recognized_amount = '20.5' WHERE id = ?", (ids[1],))
    contract = rr.get_contract(contract.id)
    assert (contract.total_recognized, contract.deferred_balance) == ("50.50", "49.50")
    deferred = {o.id: o.deferred_amount for o in contract.obligations}
    assert deferred == {ids[0]: "30.00", ids[1]: "19.50"}
    listed = contract.obligations
    listed.append("junk")
    assert len(contract.obligations) == 2
    assert rr.get_contract(new_id()) is None
    assert rr.list_obligations(new_id()) == []
    assert rr.is_supported() is True


def test_unreadable_status_row_fails_the_read(rr, raw):
    contract = create(rr)
    raw.execute("UPDATE revenue_contracts SET status = 'Completed' WHERE id = ?", (contract.id,))
    assert rr.get_contract(contract.id).status == "completed"
    raw.execute("UPDATE revenue_contracts SET status = 'complete' WHERE id = ?", (contract.id,))
    with pytest.raises(RuntimeError, match="^Failed to get revenue contract: Database error: .*"
                                           "RevenueContractStatus for revenue_contract.status: 'complete' - "
                                           "Matching variant not found$"):
        rr.get_contract(contract.id)
