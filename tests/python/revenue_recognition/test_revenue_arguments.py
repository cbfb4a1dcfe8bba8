"""RevenueRecognition on a database file: argument checks in their order,
the storage's checks, status transitions, schedules over a table of
amounts and months (rounded to each currency's places), recognition,
completion, cancelled contracts, and the ledger entries it posts."""
import json
import re
from decimal import Decimal

import pytest

import kestrune_embedded as ke
from cost_revenue_search_support import RFC3339_UTC, UUID_TEXT, CONVERSION, new_id, raises, scalar
from cost_revenue_search_support import service, vs, commerce, db_path, raw  # noqa: F401 (fixtures)

PO = ke.PerformanceObligationInput
NIL = "00000000-0000-0000-0000-000000000000"


@pytest.fixture
def rr(commerce):
    return commerce.revenue_recognition


@pytest.fixture
def customer():
    return new_id()


def ratable(amount, start, end, description="Support"):
    return PO(description, amount, "ratable_over_time", recognition_start=start, recognition_end=end)


def point(amount, description="Licence"):
    return PO(description, amount, "point_in_time")


def contract_of(rr, customer, price, *obligations, effective="2025-01-15", **kwargs):
    return rr.create_contract(customer, price, effective, list(obligations), **kwargs)


def activate(rr, contract):
    return rr.update_contract(contract.id, status="active")


# ------------------------------------------------------ argument checks


GOOD = dict(customer_id="7d9a0d2e-5b4f-4a51-9b3e-2d1c0f6e8a11", transaction_price="100.00",
            effective_date="2025-01-15")


@pytest.mark.parametrize("changes, text", [
    (dict(customer_id="nope", currency="EURO", transaction_price="x", obligations=[PO("d", "x", "bad")]),
     "Invalid customer UUID"),
    (dict(currency="EURO", transaction_price="x", obligations=[PO("d", "x", "bad")]), "Invalid currency code"),
    (dict(currency="E1R"), "Invalid currency code"),
    (dict(transaction_price="x", order_id="bad", obligations=[PO("d", "x", "bad")]),
     "Invalid allocated_amount decimal"),
    (dict(transaction_price="x", order_id="bad", obligations=[PO("d", "1", "bad", standalone_selling_price="y")]),
     "Invalid standalone_selling_price decimal"),
    (dict(transaction_price="x", order_id="bad", obligations=[PO("d", "1", "Point_In_Time")]),
     "Invalid recognition method (expected point_in_time, ratable_over_time, or milestone)"),
    (dict(obligations=[PO("d", "1", "ratable_over_time")]), "ratable_over_time requires recognition_start"),
    (dict(obligations=[PO("d", "1", "ratable_over_time", recognition_start="bad")]),
     "ratable_over_time requires recognition_end"),
    (dict(obligations=[PO("d", "1", "ratable_over_time", recognition_start="2025-13-01", recognition_end="x")]),
     "Invalid recognition_start date (expected YYYY-MM-DD)"),
    (dict(obligations=[PO("d", "1", "ratable_over_time", recognition_start="2025-01-01", recognition_end="x")]),
     "Invalid recognition_end date (expected YYYY-MM-DD)"),
    (dict(transaction_price="x", order_id="bad", invoice_id="bad"), "Invalid order_id UUID"),
    (dict(transaction_price="x", invoice_id="bad"), "Invalid invoice_id UUID"),
    (dict(transaction_price="1e", effective_date="2025-02-30"), "Invalid transaction_price decimal"),
    (dict(effective_date="2025-02-30"), "Invalid effective_date date (expected YYYY-MM-DD)"),
    (dict(effective_date="15/01/2025"), "Invalid effective_date date (expected YYYY-MM-DD)"),
])
def test_create_contract_arguments_are_checked_in_order(rr, raw, changes, text):
    args = dict(GOOD, obligations=[point("100.00")])
    args.update(changes)
    raises(ValueError, text, rr.create_contract, **args)
    assert scalar(raw, "SELECT COUNT(*) FROM revenue_contracts") == 0


def test_a_point_in_time_obligation_ignores_malformed_dates(rr):
    contract = rr.create_contract(obligations=[PO("d", "100", "point_in_time", recognition_start="never",
                                                  recognition_end="x")], **GOOD)
    ob = contract.obligations[0]
    assert (ob.recognition_method, ob.recognition_start, ob.recognition_end) == ("point_in_time", None, None)


@pytest.mark.parametrize("obligations, exc, text", [
    ("abc", TypeError, "Can't extract `str` to `Vec`"),
    ([PO("d", "1", "milestone"), "x"], TypeError, None),
    ([None], TypeError, None),
    (5, TypeError, None),
])
def test_obligations_must_be_a_sequence_of_inputs(rr, obligations, exc, text):
    with pytest.raises(exc) as info:
        rr.create_contract(obligations=obligations, **GOOD)
    if text:
        assert str(info.value) == text


@pytest.mark.parametrize("customer_id, price, obligations, message", [
    (NIL, "0", [point("1")], "customer_id - cannot be nil"),
    (None, "0", [point("1")], "transaction_price - must be positive"),
    (None, "-5", [], "transaction_price - must be positive"),
    (None, "100", [], "obligations - cannot be empty"),
    (None, "100.00", [point("60"), point("39.99")], "obligations - allocated amounts must sum exactly to transaction_price"),
    (None, "100", [point("100"), point("0")], "allocated_amount - must be positive"),
    (None, "100", [point("120"), point("-20")], "allocated_amount - must be positive"),
    (None, "100", [point("50", " \t "), point("50", "")], "description - cannot be empty"),
    (None, "100", [ratable("100", "2025-03-01", "2025-02-28")], "recognition_method - start must not be after end"),
    (None, "100", [ratable("100", "2025-03-01", "2025-02-28", description=" "), point("0")],
     "description - cannot be empty"),
])
def test_the_storage_checks_the_contract_then_each_obligation(rr, raw, customer, customer_id, price, obligations,
                                                                message):
    raises(RuntimeError, "Failed to create revenue contract: Invalid input: " + message,
           rr.create_contract, customer_id or customer, price, "2025-01-01", obligations)
    assert scalar(raw, "SELECT COUNT(*) FROM revenue_contracts") == 0
    assert scalar(raw, "SELECT COUNT(*) FROM performance_obligations") == 0


def test_a_new_contract_as_returned_and_as_stored(rr, raw, customer):
    order = new_id().upper()
    contract = rr.create_contract(
        "{%s}" % customer.upper(), "100.00", "2025-01-15",
        (ratable("60", "2025-01-15", "2025-01-15", description="  Support  "), point("40.00")),
        order_id=order, currency="eur")
    assert UUID_TEXT.match(contract.id)
    assert re.match(r"^RC-\d{17}-[0-9a-f]{8}$", contract.contract_number), contract.contract_number
    assert (contract.customer_id, contract.order_id, contract.invoice_id) == (customer, order.lower(), None)
    assert (contract.transaction_price, contract.currency, contract.status) == ("100.00", "EUR", "draft")
    assert (contract.effective_date, contract.total_recognized, contract.deferred_balance) == (
        "2025-01-15", "0", "100.00")
    assert RFC3339_UTC.match(contract.created_at) and contract.created_at == contract.updated_at
    assert sorted(o.description for o in contract.obligations) == ["  Support  ", "Licence"]
    assert [o.id for o in contract.obligations] == sorted(o.id for o in contract.obligations)
    for ob in contract.obligations:
        assert ob.contract_id == contract.id
        assert ob.recognized_amount == "0" and ob.deferred_amount == ob.allocated_amount
        assert ob.created_at == contract.created_at
    row = raw.execute("SELECT contract_number, customer_id, order_id, invoice_id, transaction_price, currency, status,"
                      " effective_date, created_at FROM revenue_contracts").fetchone()
    assert row == (contract.contract_number, customer, order.lower(), None, "100.00", "EUR", "draft", "2025-01-15",
                   contract.created_at)
    methods = sorted(r[0] for r in raw.execute("SELECT recognition_method FROM performance_obligations"))
    assert methods == ['{"method":"point_in_time"}',
                       '{"method":"ratable_over_time","start":"2025-01-15","end":"2025-01-15"}']


def test_a_given_contract_number_is_kept_and_may_repeat(rr, customer):
    first = contract_of(rr, customer, "10", point("10"), contract_number="C-1")
    second = contract_of(rr, customer, "10", point("10"), contract_number="C-1")
    assert first.contract_number == second.contract_number == "C-1" and first.id != second.id


# ------------------------------------------------------------- transitions


@pytest.mark.parametrize("path, refused", [
    (["completed"], "draft to completed"),
    (["active", "draft"], "active to draft"),
    (["cancelled", "active"], "cancelled to active"),
    (["active", "completed", "active"], "completed to active"),
    (["active", "completed", "cancelled"], "completed to cancelled"),
    (["draft", "active", "active", "completed", "completed"], None),
    (["cancelled", "cancelled"], None),
    (["active", "cancelled"], None),
])
def test_status_transitions(rr, raw, customer, path, refused):
    contract = contract_of(rr, customer, "10", point("10"))
    for status in path[:-1]:
        rr.update_contract(contract.id, status=status)
    before = raw.execute("SELECT status, updated_at FROM revenue_contracts").fetchone()
    if refused:
        raises(RuntimeError, "Failed to update revenue contract: Conflict: revenue contract cannot transition from "
               + refused, rr.update_contract, contract.id, status=path[-1].upper())
        assert raw.execute("SELECT status, updated_at FROM revenue_contracts").fetchone() == before
    else:
        assert rr.update_contract(contract.id, status=path[-1]).status == path[-1]


def test_update_checks_its_arguments_in_order(rr, raw, customer):
    contract = contract_of(rr, customer, "10", point("10"))
    raises(ValueError, "Invalid UUID", rr.update_contract, "x", status="done", order_id="bad")
    raises(ValueError, "Invalid revenue contract status", rr.update_contract, contract.id, status="done",
           order_id="bad")
    raises(ValueError, "Invalid order_id UUID", rr.update_contract, contract.id, order_id="bad", invoice_id="bad")
    raises(ValueError, "Invalid invoice_id UUID", rr.update_contract, contract.id, invoice_id="bad",
           effective_date="x")
    raises(ValueError, "Invalid effective_date date (expected YYYY-MM-DD)", rr.update_contract, contract.id,
           effective_date="2025-1-1x")
    raises(RuntimeError, "Failed to update revenue contract: Record not found", rr.update_contract, new_id(),
           status="active")


def test_an_update_without_changes_keeps_fields_and_moves_the_time(rr, customer):
    invoice = new_id()
    contract = contract_of(rr, customer, "10", point("10"), invoice_id=invoice)
    updated = rr.update_contract(contract.id)
    assert (updated.invoice_id, updated.status, updated.effective_date) == (invoice, "draft", "2025-01-15")
    assert updated.updated_at >= contract.updated_at
    moved = rr.update_contract(contract.id, effective_date="2025-02-01", order_id=invoice)
    assert (moved.effective_date, moved.order_id, moved.invoice_id) == ("2025-02-01", invoice, invoice)


def test_reads_of_unknown_and_malformed_ids(rr):
    assert rr.get_contract(new_id()) is None
    assert rr.get_schedule(new_id()) is None
    assert rr.list_obligations(new_id()) == []
    for call in (rr.get_contract, rr.list_obligations, rr.generate_schedule, rr.get_schedule):
        raises(ValueError, "Invalid UUID", call, "123")
    raises(ValueError, "Invalid UUID", rr.recognize, "123", "bad")
    raises(ValueError, "Invalid through date (expected YYYY-MM-DD)", rr.recognize, new_id(), "2025-01")
    raises(RuntimeError, "Failed to generate schedule: Record not found", rr.generate_schedule, new_id())
    raises(RuntimeError, "Failed to recognize revenue: Record not found", rr.recognize, new_id(), "2025-01-01")
    assert rr.is_supported() is True


# ---------------------------------------------------------------- listing


def test_list_filters(rr, customer):
    other = new_id()
    order = new_id()
    a = contract_of(rr, customer, "10", point("10"), contract_number="50%_off", effective="2025-01-01")
    b = contract_of(rr, customer, "10", point("10"), contract_number="500 off", effective="2025-02-01",
                    order_id=order)
    c = contract_of(rr, other, "10", point("10"), contract_number="a\\b", effective="2025-03-01")
    activate(rr, b)

    def ids(**kwargs):
        return [x.id for x in rr.list_contracts(**kwargs)]

    assert ids() == [x.id for x in sorted((a, b, c), key=lambda x: (x.created_at, x.id), reverse=True)]
    assert set(ids(customer_id=customer)) == {a.id, b.id}
    assert ids(order_id=order) == [b.id]
    assert ids(status="ACTIVE") == [b.id]
    assert ids(search="50%_off") == [a.id]
    assert ids(search="0%") == [a.id]
    assert ids(search="\\") == [c.id]
    assert set(ids(effective_from="2025-02-01")) == {b.id, c.id}
    assert set(ids(effective_to="2025-02-01")) == {a.id, b.id}
    assert len(ids(limit=1, offset=1)) == 1
    assert ids(limit=0) == []
    raises(ValueError, "Invalid revenue contract status", rr.list_contracts, status="done")
    raises(ValueError, "Invalid customer_id UUID", rr.list_contracts, customer_id="x", status="done")
    raises(ValueError, "Invalid effective_from date (expected YYYY-MM-DD)", rr.list_contracts, effective_from="x")
    raises(ValueError, "Invalid effective_to date (expected YYYY-MM-DD)", rr.list_contracts, effective_to="x")
    with pytest.raises(OverflowError):
        rr.list_contracts(limit=-1)
    with pytest.raises(OverflowError):
        rr.list_contracts(offset=2 ** 32)
    with pytest.raises(TypeError):
        rr.list_contracts(limit="1")


# -------------------------------------------------------------- schedules


@pytest.mark.parametrize("currency, amount, start, end, amounts, starts", [
    ("USD", "100.00", "2025-01-15", "2025-03-10", ["33.33", "33.33", "33.34"],
     ["2025-01-01", "2025-02-01", "2025-03-01"]),
    ("USD", "1000", "2025-01-01", "2025-12-31", ["83.33"] * 11 + ["83.37"], None),
    ("USD", "0.25", "2025-01-01", "2025-02-28", ["0.12", "0.13"], None),
    ("USD", "0.35", "2025-01-01", "2025-02-28", ["0.18", "0.17"], None),
    ("USD", "0.10", "2025-01-01", "2025-06-30", ["0.02"] * 5 + ["0"], None),
    ("USD", "400.00", "2024-11-30", "2025-02-01", ["100"] * 4, ["2024-11-01", "2024-12-01", "2025-01-01",
                                                                "2025-02-01"]),
    ("USD", "90", "2025-05-31", "2025-05-31", ["90"], ["2025-05-01"]),
    ("JPY", "1000", "2025-01-01", "2025-03-31", ["333", "333", "334"], None),
    ("JPY", "5", "2025-01-01", "2025-02-28", ["2", "3"], None),
    ("JPY", "7", "2025-01-01", "2025-02-28", ["4", "3"], None),
    ("BTC", "1", "2025-01-01", "2025-03-31", ["0.33333333", "0.33333333", "0.33333334"], None),
    ("EUR", "10", "2025-01-01", "2025-03-31", ["3.33", "3.33", "3.34"], None),
    ("KRW", "100", "2025-01-01", "2025-03-31", ["33", "33", "34"], None),
    ("VND", "10", "2025-01-01", "2025-04-30", ["2", "2", "2", "4"], None),     # 2.5 rounds to even
    ("ETH", "0.00000001", "2025-01-01", "2025-02-28", ["0", "0.00000001"], None),
    ("JPY", "1", "2025-01-01", "2025-12-31", ["0"] * 11 + ["1"], None),
])
def test_ratable_schedules(rr, raw, customer, currency, amount, start, end, amounts, starts):
    contract = contract_of(rr, customer, amount, ratable(amount, start, end), currency=currency)
    ob = contract.obligations[0]
    schedule = rr.generate_schedule(ob.id)
    assert [Decimal(e.amount) for e in schedule.entries] == [Decimal(a) for a in amounts]
    assert sum(Decimal(e.amount) for e in schedule.entries) == Decimal(amount)
    assert [e.period for e in schedule.entries] == list(range(1, len(amounts) + 1))
    assert {e.status for e in schedule.entries} == {"deferred"}
    if starts:
        assert [e.period_start for e in schedule.entries] == starts
    assert (schedule.obligation_id, schedule.method, schedule.recognition_start, schedule.recognition_end) == (
        ob.id, "ratable_over_time", start, end)
    assert Decimal(schedule.total_amount) == Decimal(amount)
    assert (schedule.recognized_total, Decimal(schedule.deferred_total)) == ("0", Decimal(amount))
    rows = raw.execute("SELECT period, period_start, amount, status FROM revenue_schedule_entries ORDER BY period")
    assert [(r[0], r[1], Decimal(r[2]), r[3]) for r in rows] == [
        (e.period, e.period_start, Decimal(e.amount), "deferred") for e in schedule.entries]
    again = rr.get_schedule(ob.id)
    assert [(e.period, e.period_start, e.amount, e.status) for e in again.entries] == [
        (e.period, e.period_start, e.amount, e.status) for e in schedule.entries]


def test_exact_texts_of_a_three_month_schedule(rr, customer):
    contract = contract_of(rr, customer, "100.00", ratable("100.00", "2025-01-15", "2025-03-10"))
    schedule = rr.generate_schedule(contract.obligations[0].id)
    assert [e.amount for e in schedule.entries] == ["33.33", "33.33", "33.34"]


def test_point_in_time_and_milestone_schedules(rr, raw, customer):
    contract = contract_of(rr, customer, "150.00", point("100.00"), PO("Go live", "50.00", "milestone"),
                           effective="2025-06-15")
    by_method = {o.recognition_method: o for o in contract.obligations}
    schedule = rr.generate_schedule(by_method["point_in_time"].id)
    assert [(e.period, e.period_start, e.amount) for e in schedule.entries] == [(1, "2025-06-15", "100.00")]
    assert (schedule.recognition_start, schedule.recognition_end) == (None, None)
    raises(RuntimeError, "Failed to generate schedule: Validation error: cannot generate a time-based revenue"
           " schedule for this obligation", rr.generate_schedule, by_method["milestone"].id)
    assert rr.get_schedule(by_method["milestone"].id) is None
    # regenerating before any recognition follows a moved effective date
    rr.update_contract(contract.id, effective_date="2025-07-01")
    schedule = rr.generate_schedule(by_method["point_in_time"].id)
    assert [(e.period, e.period_start) for e in schedule.entries] == [(1, "2025-07-01")]
    assert scalar(raw, "SELECT COUNT(*) FROM revenue_schedule_entries") == 1


# ------------------------------------------------------------- recognition


def test_recognition_step_by_step(rr, raw, customer):
    contract = contract_of(rr, customer, "100.00", ratable("100.00", "2025-01-15", "2025-03-10"))
    activate(rr, contract)
    ob = contract.obligations[0].id
    raises(RuntimeError, "Failed to recognize revenue: Conflict: no revenue schedule has been generated for this"
           " obligation", rr.recognize, ob, "2025-12-31")
    rr.generate_schedule(ob)
    nothing = rr.recognize(ob, "2024-12-31")
    assert [e.status for e in nothing.entries] == ["deferred"] * 3
    assert scalar(raw, "SELECT recognized_amount FROM performance_obligations") == "0"
    first = rr.recognize(ob, "2025-01-10")  # the first period starts on the first of the month
    assert [e.status for e in first.entries] == ["recognized", "deferred", "deferred"]
    assert (first.recognized_total, first.deferred_total, first.total_amount) == ("33.33", "66.67", "100.00")
    raises(RuntimeError, "Failed to generate schedule: Conflict: cannot regenerate a schedule with recognized"
           " revenue entries", rr.generate_schedule, ob)
    got = rr.get_contract(contract.id)
    assert (got.status, got.total_recognized, got.deferred_balance) == ("active", "33.33", "66.67")
    assert got.obligations[0].deferred_amount == "66.67"
    rest = rr.recognize(ob, "2025-03-01")
    assert [e.status for e in rest.entries] == ["recognized"] * 3
    assert rest.deferred_total == "0.00" or Decimal(rest.deferred_total) == 0
    done = rr.get_contract(contract.id)
    assert (done.status, done.total_recognized, Decimal(done.deferred_balance)) == ("completed", "100.00", 0)
    assert scalar(raw, "SELECT status FROM revenue_contracts") == "completed"


def test_a_contract_completes_with_its_last_obligation(rr, customer):
    contract = contract_of(rr, customer, "30", point("10"), point("20"), effective="2025-01-01")
    activate(rr, contract)
    first, second = (o.id for o in contract.obligations)
    for ob in (first, second):
        rr.generate_schedule(ob)
    rr.recognize(first, "2025-01-01")
    assert rr.get_contract(contract.id).status == "active"
    rr.recognize(second, "2025-01-01")
    assert rr.get_contract(contract.id).status == "completed"


def test_a_draft_contract_is_recognised_but_stays_draft(rr, customer):
    contract = contract_of(rr, customer, "30", point("30"), effective="2025-01-01")
    ob = contract.obligations[0].id
    rr.generate_schedule(ob)
    assert rr.recognize(ob, "2025-01-01").recognized_total == "30"
    assert rr.get_contract(contract.id).status == "draft"
    assert rr.update_contract(contract.id, status="active").status == "active"


@pytest.mark.parametrize("status_path", [["cancelled"], ["active", "cancelled"]])
def test_a_cancelled_contract_is_not_recognised(rr, raw, customer, status_path):
    contract = contract_of(rr, customer, "30", point("30"), effective="2025-01-01")
    ob = contract.obligations[0].id
    rr.generate_schedule(ob)
    for status in status_path:
        rr.update_contract(contract.id, status=status)
    before = raw.execute("SELECT recognized_amount, updated_at FROM performance_obligations").fetchone()
    raises(RuntimeError, "Failed to recognize revenue: Conflict: cannot recognize revenue for a cancelled contract",
           rr.recognize, ob, "2025-12-31")
    assert raw.execute("SELECT recognized_amount, updated_at FROM performance_obligations").fetchone() == before
    assert scalar(raw, "SELECT status FROM revenue_schedule_entries") == "deferred"


# ------------------------------------------------------------------ ledger


class Ledger:
    def __init__(self, commerce, raw):
        self.gl, self.raw = commerce.general_ledger, raw
        self.sales = self.account("4010", "Sales", "revenue", "sales_revenue")
        self.cash = self.account("1010", "Cash", "asset", "cash")

    def account(self, number, name, kind, sub_type):
        account_id = self.gl.create_account(number, name, kind).id
        self.raw.execute("UPDATE gl_accounts SET account_sub_type = ? WHERE id = ?", (sub_type, account_id))
        return account_id

    def period(self, start, end, number=1):
        period = self.gl.create_period("P%d" % number, int(start[:4]), number, start, end)
        self.gl.open_period(period.id)

    def config(self, unearned=None, revenue=True):
        stamp = "2025-01-01T00:00:00+00:00"
        c = self.cash
        self.raw.execute(
            "INSERT INTO gl_auto_posting_config (id, config_name, cash_account_id, accounts_receivable_account_id,"
            " inventory_account_id, accounts_payable_account_id, unearned_revenue_account_id,"
            " sales_revenue_account_id, cogs_account_id, is_active, created_at, updated_at,"
            " auto_post_revenue_recognition) VALUES (?, 'default', ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
            (new_id(), c, c, c, c, unearned, self.sales, c, stamp, stamp, int(revenue)))

    def entries(self):
        return self.raw.execute(
            "SELECT id, description, entry_date, source_document_type, source_document_id, status, entry_type"
            " FROM gl_journal_entries").fetchall()

    def posted_by(self):
        return [r[0] for r in self.raw.execute("SELECT posted_by FROM gl_journal_entries")]

    def lines(self, entry_id):
        return self.raw.execute(
            "SELECT account_id, description, debit_amount, credit_amount FROM gl_journal_entry_lines"
            " WHERE journal_entry_id = ? ORDER BY line_number", (entry_id,)).fetchall()


@pytest.fixture
def ledger(commerce, raw):
    return Ledger(commerce, raw)


@pytest.fixture
def due(rr, customer):
    """An active contract of 300.00 over three months from January 2025, scheduled."""
    contract = contract_of(rr, customer, "300.00", ratable("300.00", "2025-01-01", "2025-03-31"))
    activate(rr, contract)
    ob = contract.obligations[0].id
    rr.generate_schedule(ob)
    return ob


@pytest.mark.parametrize("from_config", [True, False])
def test_recognition_posts_the_due_amount(rr, ledger, due, from_config):
    unearned = ledger.account("2400", "Deferred revenue", "liability", "unearned_revenue")
    ledger.account("2300", "Other deferred", "liability", "unearned_revenue")
    ledger.period("2025-02-01", "2025-02-28")
    ledger.config(unearned if from_config else None)
    rr.recognize(due, "2025-02-15")
    [(entry_id, description, day, source, source_id, status, kind)] = ledger.entries()
    assert (description, day, source, source_id, status, kind) == (
        "Revenue recognition for obligation " + due, "2025-02-15", "revenue_recognition", due, "posted", "standard")
    lines = [(a, d, Decimal(dr), Decimal(cr)) for a, d, dr, cr in ledger.lines(entry_id)]
    deferred = unearned if from_config else scalar(ledger.raw, "SELECT id FROM gl_accounts WHERE account_number"
                                                                " = '2300'")
    assert lines == [(deferred, "Deferred Revenue", Decimal("200.00"), 0),
                     (ledger.sales, "Sales Revenue", 0, Decimal("200.00"))]
    assert ledger.posted_by() == ["system"]
    # nothing more due: no second entry
    rr.recognize(due, "2025-02-15")
    assert len(ledger.entries()) == 1


def test_no_posting_when_switched_off(rr, ledger, due):
    ledger.period("2025-02-01", "2025-02-28")
    ledger.config(revenue=False)
    assert rr.recognize(due, "2025-02-15").recognized_total == "200.00"
    assert ledger.entries() == []


@pytest.mark.parametrize("setup, message", [
    ("no_unearned", "Validation error: auto-post revenue recognition requires an unearned_revenue account in the"
                    " auto-posting config or chart of accounts"),
    ("no_period", None),
])
def test_a_failed_posting_rolls_the_recognition_back(rr, ledger, raw, due, setup, message):
    if setup == "no_period":
        ledger.account("2400", "Deferred revenue", "liability", "unearned_revenue")
    else:
        ledger.period("2025-02-01", "2025-02-28")
    ledger.config()
    before = raw.execute("SELECT recognized_amount, updated_at FROM performance_obligations").fetchone()
    with pytest.raises(RuntimeError) as info:
        rr.recognize(due, "2025-02-15")
    text = str(info.value)
    assert text.startswith("Failed to recognize revenue: "), text
    if message:
        assert text == "Failed to recognize revenue: " + message
    assert raw.execute("SELECT recognized_amount, updated_at FROM performance_obligations").fetchone() == before
    assert [r[0] for r in raw.execute("SELECT status FROM revenue_schedule_entries")] == ["deferred"] * 3
    assert ledger.entries() == []
    assert rr.get_schedule(due).recognized_total == "0"


# ---------------------------------------------------------------- records


def test_stored_rows_read_back_into_records(rr, raw, customer):
    contract = contract_of(rr, customer, "100.00", point("60"), point("40.00"))
    first, second = sorted(contract.obligations, key=lambda o: o.allocated_amount != "60")
    raw.execute("UPDATE performance_obligations SET recognized_amount = '30.00' WHERE id = ?", (first.id,))
    raw.execute("UPDATE performance_obligations SET recognized_amount = '20.5' WHERE id = ?", (second.id,))
    raw.execute("UPDATE revenue_contracts SET status = 'Completed'")
    got = rr.get_contract(contract.id)
    assert (got.status, got.total_recognized, got.deferred_balance) == ("completed", "50.50", "49.50")
    ob = [o for o in got.obligations if o.id == first.id][0]
    assert (ob.recognized_amount, ob.deferred_amount) == ("30.00", "30.00")
    obligations = got.obligations
    obligations.append("x")
    obligations[0] = None
    assert len(got.obligations) == 2 and got.obligations[0] is not None
    assert got.obligations[0] is not got.obligations[0]


def test_a_contract_without_obligations_reads_zero_recognised(rr, raw, customer):
    contract = contract_of(rr, customer, "100.00", point("100.00"))
    raw.execute("DELETE FROM performance_obligations")
    got = rr.get_contract(contract.id)
    assert (got.obligations, got.total_recognized, got.deferred_balance) == ([], "0", "100.00")


@pytest.mark.parametrize("column, value, message", [
    ("status", "complete", "Invalid kestrune_core::models::revenue_recognition::RevenueContractStatus for"
                           " revenue_contract.status: 'complete' - Matching variant not found"),
])
def test_an_unreadable_contract_row(rr, raw, customer, column, value, message):
    contract = contract_of(rr, customer, "10", point("10"))
    raw.execute("UPDATE revenue_contracts SET %s = ?" % column, (value,))
    raises(RuntimeError, "Failed to get revenue contract: " + CONVERSION + message, rr.get_contract, contract.id)
    raises(RuntimeError, "Failed to list revenue contracts: " + CONVERSION + message, rr.list_contracts)


@pytest.mark.parametrize("stored, reads", [
    ('{"end":"2025-06-30","method":"ratable_over_time","start":"2025-01-01"}', ("ratable_over_time", "2025-01-01",
                                                                                "2025-06-30")),
    ('{ "method" : "milestone", "start": "2025-01-01" }', ("milestone", None, None)),
    ('{"method":"point_in_time","start":"2025-01-01","end":"2025-02-01"}', ("point_in_time", None, None)),
    ('{"method":"ratable_over_time","start":"2025-01-01"}', None),
    ('{"method":"monthly"}', None),
    ('{"method":"ratable_over_time","start":"2025-01-01","end":"2025-02-01","pad":"' + "x" * 40 + '"}',
     ("ratable_over_time", "2025-01-01", "2025-02-01")),
    ('{"method":"ratable_over_time","start":"2025-01-01","end":"not a date at all, not at all"}', None),
])
def test_stored_recognition_methods(rr, raw, customer, stored, reads):
    contract = contract_of(rr, customer, "10", point("10"))
    raw.execute("UPDATE performance_obligations SET recognition_method = ?", (stored,))
    if reads:
        ob = rr.list_obligations(contract.id)[0]
        assert (ob.recognition_method, ob.recognition_start, ob.recognition_end) == reads
        return
    with pytest.raises(RuntimeError) as info:
        rr.list_obligations(contract.id)
    shown = stored.encode()[:50].decode()
    prefix = ("Failed to list obligations: " + CONVERSION + "Invalid JSON for performance_obligation.recognition_method: '"
              + shown + "...' - ")
    assert str(info.value).startswith(prefix), str(info.value)
    assert re.search(r"line \d+ column \d+$", str(info.value)), str(info.value)


def test_input_objects_check_types_only(rr):
    po = PO("d", "not a number", "whatever")
    assert (po.description, po.allocated_amount, po.recognition_method, po.standalone_selling_price,
            po.recognition_start, po.recognition_end) == ("d", "not a number", "whatever", None, None, None)
    po.recognition_start = "2025-01-01"
    po.recognition_start = None
    for name, value in (("description", None), ("allocated_amount", 5), ("recognition_end", 1.0),
                        ("recognition_method", None)):
        with pytest.raises(TypeError) as info:
            setattr(po, name, value)
        assert name in str(info.value) or name in "".join(getattr(info.value, "__notes__", []))
    with pytest.raises(TypeError):
        PO("d", "1")
    with pytest.raises(TypeError):
        PO("d", 1, "milestone")


def test_recognising_nothing_still_touches_the_obligation(rr, raw, customer):
    contract = contract_of(rr, customer, "10", point("10"), effective="2025-06-15")
    ob = contract.obligations[0].id
    rr.generate_schedule(ob)
    raw.execute("UPDATE performance_obligations SET updated_at = '2000-01-01T00:00:00+00:00'")
    schedule = rr.recognize(ob, "2025-06-14")
    assert (schedule.recognized_total, schedule.deferred_total) == ("0", "10")
    assert scalar(raw, "SELECT recognized_amount FROM performance_obligations") == "0"
    assert scalar(raw, "SELECT updated_at FROM performance_obligations") != "2000-01-01T00:00:00+00:00"
    assert rr.list_obligations(contract.id)[0].updated_at != "2000-01-01T00:00:00+00:00"


def test_a_completed_contract_is_still_recognised(rr, customer):
    contract = contract_of(rr, customer, "20", point("10"), point("10"), effective="2025-01-01")
    activate(rr, contract)
    rr.update_contract(contract.id, status="completed")
    ob = contract.obligations[0].id
    rr.generate_schedule(ob)
    assert rr.recognize(ob, "2025-01-01").recognized_total == "10"
    assert rr.get_contract(contract.id).status == "completed"


def seed_contracts(raw, count, with_obligation=True):
    ids = []
    for n in range(count):
        cid = new_id()
        stamp = "2025-01-01T00:00:%02d.%06d+00:00" % (n // 1000000 % 60, n % 1000000)
        raw.execute("INSERT INTO revenue_contracts (id, contract_number, customer_id, transaction_price, currency,"
                    " status, effective_date, created_at, updated_at) VALUES (?, ?, ?, '5', 'USD', 'draft',"
                    " '2025-01-01', ?, ?)", (cid, "N%04d" % n, new_id(), stamp, stamp))
        if with_obligation:
            raw.execute("INSERT INTO performance_obligations (id, contract_id, description, allocated_amount,"
                        " recognition_method, created_at, updated_at) VALUES (?, ?, 'o', '5',"
                        " '{\"method\":\"milestone\"}', ?, ?)", (new_id(), cid, stamp, stamp))
        ids.append(cid)
    return ids


def test_contract_pages(rr, raw):
    seed_contracts(raw, 1100)
    assert len(rr.list_contracts()) == 500
    page = rr.list_contracts(limit=5000)
    assert len(page) == 1000
    assert [c.contract_number for c in page[:2]] == ["N1099", "N1098"]
    assert all(len(c.obligations) == 1 and c.obligations[0].contract_id == c.id for c in page)
    assert [c.contract_number for c in rr.list_contracts(limit=2, offset=1098)] == ["N0001", "N0000"]
