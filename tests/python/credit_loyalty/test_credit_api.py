"""CreditApi on a database file: opening accounts, reading them, credit
checks, limit changes with their journal row as sqlite3 reads it, and the
over-limit list, with the argument errors and the exact failure texts (no
method prefix)."""
import math
import re

import pytest
from credit_loyalty_support import account_row, dump, new_id, refuse, set_account

import kestrune_embedded as ke
from text_signatures import METHODS

UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
CREDIT_TABLES = ("credit_accounts", "credit_transactions")


def test_surface():
    signatures = {
        "create_credit_account": METHODS["CreditApi"]["create_credit_account"],
        "get_credit_account_by_customer": METHODS["CreditApi"]["get_credit_account_by_customer"],
        "check_credit": METHODS["CreditApi"]["check_credit"],
        "adjust_credit_limit": METHODS["CreditApi"]["adjust_credit_limit"],
        "get_over_limit_customers": METHODS["CreditApi"]["get_over_limit_customers"],
    }
    assert sorted(n for n in dir(ke.CreditApi) if not n.startswith("_")) == sorted(signatures)
    for name, signature in signatures.items():
        method = getattr(ke.CreditApi, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ in ("", None)
    for cls in (ke.CreditApi, ke.CreditAccount, ke.CreditCheckResult):
        assert cls.__doc__ is None
        with pytest.raises(TypeError):
            cls()


def test_a_new_account_reads_back(credit, raw):
    customer = new_id()
    account = credit.create_credit_account(customer, 5000)
    assert UUID_TEXT.match(account.id)
    assert (account.customer_id, account.credit_limit, account.available_credit, account.current_balance,
            account.status, account.payment_terms) == (customer, 5000.0, 5000.0, 0.0, "Active", None)
    assert [n for n in dir(account) if not n.startswith("_")] == sorted(
        ["id", "customer_id", "credit_limit", "current_balance", "available_credit", "status", "payment_terms"])
    with pytest.raises(AttributeError):
        account.status = "Closed"
    assert account_row(raw, customer, "credit_limit", "available_credit", "current_balance", "hold_amount",
                       "currency", "status") == ("5000", "5000", "0", "0", "USD", "active")
    found = credit.get_credit_account_by_customer(customer)
    assert (found.id, found.credit_limit, found.status) == (account.id, 5000.0, "Active")
    assert credit.create_credit_account(new_id(), 10.5, payment_terms="NET30").payment_terms == "NET30"


@pytest.mark.parametrize("form", [str.upper, lambda u: u.replace("-", ""), lambda u: "{%s}" % u,
                                  lambda u: "urn:uuid:" + u])
def test_customer_ids_in_any_standard_form(credit, form):
    customer = new_id()
    assert credit.create_credit_account(form(customer), 1).customer_id == customer
    assert credit.get_credit_account_by_customer(form(customer)).customer_id == customer


@pytest.mark.parametrize("call, error, message", [
    (lambda c: c.create_credit_account("nope", 1), ValueError, "Invalid UUID"),
    (lambda c: c.create_credit_account("nope", math.nan), ValueError, "Invalid UUID"),
    (lambda c: c.create_credit_account(new_id(), math.nan), ValueError,
     "Invalid credit_limit: expected a finite decimal value"),
    (lambda c: c.create_credit_account(new_id(), -math.inf), ValueError,
     "Invalid credit_limit: expected a finite decimal value"),
    (lambda c: c.create_credit_account(new_id(), 1e30), ValueError,
     "Invalid credit_limit: expected a finite decimal value"),
    (lambda c: c.check_credit(new_id(), math.inf), ValueError, "Invalid order_amount: expected a finite decimal value"),
    (lambda c: c.adjust_credit_limit(new_id(), math.nan, "r"), ValueError,
     "Invalid new_limit: expected a finite decimal value"),
    (lambda c: c.get_credit_account_by_customer("x"), ValueError, "Invalid UUID"),
    (lambda c: c.check_credit("x", 1), ValueError, "Invalid UUID"),
    (lambda c: c.adjust_credit_limit("x", 1, "r"), ValueError, "Invalid UUID"),
    (lambda c: c.create_credit_account(new_id(), "5000"), TypeError, None),
    (lambda c: c.create_credit_account(5, 1.0), TypeError, None),
    (lambda c: c.create_credit_account(new_id(), None), TypeError, None),
    (lambda c: c.adjust_credit_limit(new_id(), 1, None), TypeError, None),
    (lambda c: c.create_credit_account(new_id()), TypeError, None),
    (lambda c: c.get_over_limit_customers(1), TypeError, None),
    (lambda c: c.check_credit(new_id(), 1, amount=2), TypeError, None),
])
def test_argument_errors_store_nothing(credit, raw, call, error, message):
    with pytest.raises(error) as caught:
        call(credit)
    if message is not None:
        assert str(caught.value) == message
    assert raw.execute("SELECT COUNT(*) FROM credit_accounts").fetchone() == (0,)


def test_a_second_account_is_a_conflict_without_prefix(credit):
    customer = new_id()
    credit.create_credit_account(customer, 100)
    with pytest.raises(RuntimeError) as caught:
        credit.create_credit_account(customer, 200)
    assert str(caught.value) == "Conflict: UNIQUE constraint failed: credit_accounts.customer_id"
    assert credit.get_credit_account_by_customer(customer).credit_limit == 100.0


def test_missing_accounts(credit):
    assert credit.get_credit_account_by_customer(new_id()) is None
    with pytest.raises(RuntimeError) as caught:
        credit.adjust_credit_limit(new_id(), 10, "r")
    assert str(caught.value) == "Record not found"


@pytest.mark.parametrize("stored, shown", [
    ("active", "Active"), ("suspended", "Suspended"), ("on_hold", "OnHold"), ("ONHOLD", "OnHold"),
    ("closed", "Closed"), ("pending_review", "PendingReview"), ("pendingreview", "PendingReview"),
])
def test_status_shows_its_variant_name(credit, raw, stored, shown):
    customer = new_id()
    credit.create_credit_account(customer, 1)
    set_account(raw, customer, status=stored)
    assert credit.get_credit_account_by_customer(customer).status == shown


def test_an_unreadable_status_fails_the_read(credit, raw):
    customer = new_id()
    credit.create_credit_account(customer, 1)
    set_account(raw, customer, status="on-hold")
    with pytest.raises(RuntimeError) as caught:
        credit.get_credit_account_by_customer(customer)
    assert str(caught.value).startswith("Database error: ")
    assert ("Invalid kestrune_core::models::credit::CreditAccountStatus for credit_account.status: 'on-hold' - "
            "Matching variant not found") in str(caught.value)


@pytest.mark.parametrize("stored, shown", [("1234.56", 1234.56), ("0.1", 0.1), ("-12.50", -12.5), ("7", 7.0)])
def test_amounts_read_as_floats_of_their_value(credit, raw, stored, shown):
    customer = new_id()
    credit.create_credit_account(customer, 1)
    set_account(raw, customer, credit_limit=stored, current_balance=stored)
    account = credit.get_credit_account_by_customer(customer)
    assert (account.credit_limit, account.current_balance) == (shown, shown)


# (status, balance, hold, amount) -> (approved, requires_approval, reason, available)
@pytest.mark.parametrize("status, balance, hold, amount, expected", [
    ("active", "300", "200", 500.0, (True, False, None, 500.0)),
    ("active", "300", "200", 500.01, (False, True, "Insufficient credit: available $500, required $500.01", 500.0)),
    ("active", "0", "0", 100.0, (True, False, None, 1000.0)),
    ("suspended", "0", "0", 1.0, (False, False, "Account status: suspended", 1000.0)),
    ("on_hold", "0", "0", 1.0, (False, False, "Account status: on_hold", 1000.0)),
    ("closed", "0", "0", 1.0, (False, False, "Account status: closed", 1000.0)),
])
def test_credit_checks(credit, raw, status, balance, hold, amount, expected):
    customer = new_id()
    credit.create_credit_account(customer, 1000)
    # available_credit is what the check reads; keep it what the engine keeps.
    available = str(1000 - int(balance) - int(hold))
    set_account(raw, customer, status=status, current_balance=balance, hold_amount=hold, available_credit=available)
    result = credit.check_credit(customer, amount)
    assert (result.approved, result.requires_approval, result.reason, result.available_credit) == expected
    assert [n for n in dir(result) if not n.startswith("_")] == sorted(
        ["approved", "reason", "available_credit", "requires_approval"])


def test_a_check_without_account(credit, raw):
    result = credit.check_credit(new_id(), 10)
    assert (result.approved, result.requires_approval, result.reason, result.available_credit) == (
        False, True, "No credit account found", 0.0)
    assert raw.execute("SELECT COUNT(*) FROM credit_accounts").fetchone() == (0,)


def test_a_check_of_an_on_hold_account_shows_why(credit, raw):
    customer = new_id()
    credit.create_credit_account(customer, 1000)
    set_account(raw, customer, status="on_hold")
    assert credit.get_credit_account_by_customer(customer).status == "OnHold"
    assert credit.check_credit(customer, 1).reason == "Account status: on_hold"


def test_a_lowered_limit_is_journalled(credit, raw):
    customer = new_id()
    credit.create_credit_account(customer, 1000)
    set_account(raw, customer, current_balance="250", available_credit="750")
    account = credit.adjust_credit_limit(customer, 600, "annual review")
    assert (account.credit_limit, account.current_balance, account.available_credit) == (600.0, 250.0, 350.0)
    assert raw.execute(
        "SELECT customer_id, transaction_type, amount, running_balance, reference_type, reference_id, notes"
        " FROM credit_transactions").fetchall() == [
        (customer, "limit_change", "-400", "250", None, None, "annual review")]
    assert account_row(raw, customer, "credit_limit", "available_credit") == ("600", "350")
    assert account_row(raw, customer, "substr(updated_at, -1)") == ("Z",)


def test_a_limit_below_what_is_owed_leaves_negative_credit(credit, raw):
    customer = new_id()
    credit.create_credit_account(customer, 1000)
    set_account(raw, customer, current_balance="800", available_credit="200")
    assert credit.adjust_credit_limit(customer, 0, "stop").available_credit == -800.0


def test_a_limit_change_lands_with_its_journal_row_or_not_at_all(credit, raw):
    customer = new_id()
    credit.create_credit_account(customer, 1000)
    refuse(raw, "INSERT", "credit_transactions")
    before = dump(raw, *CREDIT_TABLES)
    with pytest.raises(RuntimeError) as caught:
        credit.adjust_credit_limit(customer, 600, "cut")
    assert str(caught.value) == "Validation error: step refused"
    assert dump(raw, *CREDIT_TABLES) == before


def test_over_limit_customers(credit, raw):
    assert credit.get_over_limit_customers() == []
    customers = [new_id() for _ in range(3)]
    for day, customer in enumerate(customers, start=1):
        credit.create_credit_account(customer, 100)
        set_account(raw, customer, created_at="2024-01-0%dT00:00:00+00:00" % day)
    set_account(raw, customers[0], current_balance="100.01")
    set_account(raw, customers[1], current_balance="100")  # equal to the limit: not over
    set_account(raw, customers[2], current_balance="250")
    over = credit.get_over_limit_customers()
    assert [a.customer_id for a in over] == [customers[2], customers[0]]
    assert [a.current_balance for a in over] == [250.0, 100.01]
    assert all(type(a) is ke.CreditAccount for a in over)
