"""CreditApi through Python: accounts, checks at and one cent over the
available credit, statuses by variant name, the journalled limit change as one
write unit, over-limit listing, unprefixed errors and argument conversion."""
import decimal

import pytest

from credit_loyalty_subscriptions_support import (SOME_UUID, UUID_TEXT, commerce, count, credit, customer, db_path,  # noqa: F401
                         fail_inserts_into, new_id, raises, raw)
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)

D = decimal.Decimal


def test_new_account(credit, customer):
    c = customer()
    a = credit.create_credit_account(c, 5000)
    assert (a.customer_id, a.credit_limit, a.current_balance, a.available_credit, a.status, a.payment_terms) == \
        (c, 5000.0, 0.0, 5000.0, "Active", None)
    assert UUID_TEXT.match(a.id)
    assert credit.get_credit_account_by_customer(c).id == a.id
    with pytest.raises(AttributeError):
        a.status = "Closed"


@pytest.mark.parametrize("form", [str.upper, lambda s: s.replace("-", ""), lambda s: "{%s}" % s,
                                  lambda s: "urn:uuid:" + s])
def test_customer_id_in_any_uuid_form(credit, customer, form):
    c = customer()
    a = credit.create_credit_account(form(c), 100.0, payment_terms="NET30")
    assert a.customer_id == c and a.payment_terms == "NET30"
    assert credit.get_credit_account_by_customer(form(c)).id == a.id


def test_second_account_is_an_unprefixed_conflict(credit, raw, customer):
    c = customer()
    credit.create_credit_account(c, 1.0)
    raises(RuntimeError, "Conflict: UNIQUE constraint failed: credit_accounts.customer_id",
           credit.create_credit_account, c, 2.0)
    assert count(raw, "credit_accounts") == 1


@pytest.mark.parametrize("value", [float("nan"), float("inf"), float("-inf"), 1e30])
def test_amounts_must_be_finite_decimals(credit, raw, customer, value):
    c = customer()
    raises(ValueError, "Invalid credit_limit: expected a finite decimal value", credit.create_credit_account, c, value)
    assert count(raw, "credit_accounts") == 0
    credit.create_credit_account(c, 10.0)
    raises(ValueError, "Invalid order_amount: expected a finite decimal value", credit.check_credit, c, value)
    raises(ValueError, "Invalid new_limit: expected a finite decimal value", credit.adjust_credit_limit, c, value, "r")
    # The identifier is parsed first.
    raises(ValueError, "Invalid UUID", credit.check_credit, "bad", value)


@pytest.mark.parametrize("call, name", [
    (lambda api: api.create_credit_account(SOME_UUID, "5000"), "credit_limit"),
    (lambda api: api.create_credit_account(5, 1.0), "customer_id"),
    (lambda api: api.create_credit_account(SOME_UUID, None), "credit_limit"),
    (lambda api: api.create_credit_account(SOME_UUID, 1.0, 30), "payment_terms"),
    (lambda api: api.check_credit(SOME_UUID, "1"), "order_amount"),
    (lambda api: api.adjust_credit_limit(SOME_UUID, 1.0, None), "reason"),
    (lambda api: api.get_credit_account_by_customer(None), "customer_id"),
])
def test_wrong_types_name_the_argument(credit, call, name):
    with pytest.raises(TypeError) as info:
        call(credit)
    assert info.value.__notes__ == ["while processing '%s'" % name]


def test_keywords_and_binding(credit, customer):
    c = customer()
    a = credit.create_credit_account(customer_id=c, credit_limit=10.0, payment_terms=None)
    assert a.payment_terms is None
    with pytest.raises(TypeError):
        credit.create_credit_account(c, 1.0, terms="x")
    with pytest.raises(TypeError):
        credit.check_credit(c)
    with pytest.raises(TypeError):
        credit.get_over_limit_customers(1)


@pytest.mark.parametrize("text", ["not-a-uuid", "", " " + SOME_UUID])
def test_bad_customer_ids(credit, text):
    raises(ValueError, "Invalid UUID", credit.create_credit_account, text, 1.0)
    raises(ValueError, "Invalid UUID", credit.get_credit_account_by_customer, text)
    raises(ValueError, "Invalid UUID", credit.check_credit, text, 1.0)
    raises(ValueError, "Invalid UUID", credit.adjust_credit_limit, text, 1.0, "r")


def _verdict(r):
    return (r.approved, r.reason, r.available_credit, r.requires_approval)


def test_checks(credit, raw, customer):
    c = customer()
    assert _verdict(credit.check_credit(c, 1.0)) == (False, "No credit account found", 0.0, True)
    credit.create_credit_account(c, 500.0)
    assert _verdict(credit.check_credit(c, 100.0)) == (True, None, 500.0, False)
    assert _verdict(credit.check_credit(c, 500.0)) == (True, None, 500.0, False)
    r = credit.check_credit(c, 500.01)
    assert (r.approved, r.requires_approval, r.available_credit) == (False, True, 500.0)
    assert r.reason.startswith("Insufficient credit: available $") and r.reason.endswith(", required $500.01")
    assert D(r.reason.split("$")[1].split(",")[0]) == 500


@pytest.mark.parametrize("stored, shown", [("on_hold", "OnHold"), ("suspended", "Suspended"), ("closed", "Closed"),
                                           ("pending_review", "PendingReview"), ("ONHOLD", "OnHold")])
def test_statuses_show_variant_names_and_refuse_checks(credit, raw, customer, stored, shown):
    c = customer()
    credit.create_credit_account(c, 1000.0)
    raw.execute("UPDATE credit_accounts SET status = ? WHERE customer_id = ?", (stored, c))
    assert credit.get_credit_account_by_customer(c).status == shown
    canonical = {"ONHOLD": "on_hold"}.get(stored, stored)
    assert _verdict(credit.check_credit(c, 1.0)) == (False, "Account status: " + canonical, 1000.0, False)


def test_limit_change_is_journalled(credit, raw, customer):
    c = customer()
    credit.create_credit_account(c, 1000.0)
    a = credit.adjust_credit_limit(c, 600.0, "risk review")
    assert (a.credit_limit, a.available_credit) == (600.0, 600.0)
    rows = raw.execute("SELECT transaction_type, amount, running_balance, notes, reference_type, reference_id "
                       "FROM credit_transactions WHERE customer_id = ?", (c,)).fetchall()
    assert len(rows) == 1
    kind, amount, running, notes, ref_type, ref_id = rows[0]
    assert (kind, D(amount), D(running), notes, ref_type, ref_id) == ("limit_change", D(-400), D(0), "risk review",
                                                                    None, None)


def test_limit_change_and_its_journal_row_are_one_write_unit(credit, raw, customer):
    c = customer()
    credit.create_credit_account(c, 1000.0)
    fail_inserts_into(raw, "credit_transactions")
    with pytest.raises(RuntimeError):
        credit.adjust_credit_limit(c, 600.0, "risk review")
    assert D(raw.execute("SELECT credit_limit FROM credit_accounts WHERE customer_id = ?", (c,)).fetchone()[0]) == 1000
    assert credit.get_credit_account_by_customer(c).credit_limit == 1000.0


def test_limit_change_for_unknown_customer(credit, raw):
    raises(RuntimeError, "Record not found", credit.adjust_credit_limit, SOME_UUID, 5.0, "r")
    assert count(raw, "credit_transactions") == 0


def test_limit_below_balance_leaves_negative_available(credit, raw, customer):
    c = customer()
    credit.create_credit_account(c, 1000.0)
    raw.execute("UPDATE credit_accounts SET current_balance = '700' WHERE customer_id = ?", (c,))
    a = credit.adjust_credit_limit(c, 500.0, "cut")
    assert (a.credit_limit, a.current_balance, a.available_credit) == (500.0, 700.0, -200.0)
    assert [x.customer_id for x in credit.get_over_limit_customers()] == [c]


def test_over_limit_listing(credit, raw, customer):
    assert credit.get_over_limit_customers() == []
    ids = [customer() for _ in range(3)]
    for i, c in enumerate(ids):
        credit.create_credit_account(c, 100.0)
        raw.execute("UPDATE credit_accounts SET created_at = ? WHERE customer_id = ?",
                    ("2024-01-0%dT00:00:00+00:00" % (i + 1), c))
    raw.execute("UPDATE credit_accounts SET current_balance = '100' WHERE customer_id = ?", (ids[0],))
    raw.execute("UPDATE credit_accounts SET current_balance = '100.01' WHERE customer_id = ?", (ids[1],))
    raw.execute("UPDATE credit_accounts SET current_balance = '250' WHERE customer_id = ?", (ids[2],))
    over = credit.get_over_limit_customers()
    assert [a.customer_id for a in over] == [ids[2], ids[1]]
    assert [a.current_balance for a in over] == [250.0, 100.01]


@pytest.mark.parametrize("stored, shown", [("1234.56", 1234.56), ("0.1", 0.1), ("1000.00", 1000.0),
                                           ("-0.5", -0.5)])
def test_stored_amounts_read_as_floats(credit, raw, customer, stored, shown):
    c = customer()
    credit.create_credit_account(c, 1.0)
    raw.execute("UPDATE credit_accounts SET credit_limit = ? WHERE customer_id = ?", (stored, c))
    assert credit.get_credit_account_by_customer(c).credit_limit == shown
