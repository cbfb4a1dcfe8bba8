"""Argument taking of the invoice and receivables methods: missing, surplus
and wrongly typed arguments, keyword names, None for optional arguments,
the float and 32-bit integer conversions, and the order in which bad values
are reported."""
import decimal
import fractions
import math

import pytest
from invoice_rows_support import column, new_id, raises
from invoice_rows_support import invoice, commerce, db_path, raw  # noqa: F401 (fixtures)

ID = "7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e"

MISCOUNTS = [
    ("invoices", "create", (), {}, "Invoices.create() missing 1 required positional argument: 'customer_id'"),
    ("invoices", "create", (ID, None, None, None), {},
     "Invoices.create() takes from 1 to 3 positional arguments but 4 were given"),
    ("invoices", "create", (), {"customer": ID}, "Invoices.create() got an unexpected keyword argument 'customer'"),
    ("invoices", "create", (ID,), {"customer_id": ID},
     "Invoices.create() got multiple values for argument 'customer_id'"),
    ("invoices", "get", (), {}, "Invoices.get() missing 1 required positional argument: 'id'"),
    ("invoices", "get", (ID, ID), {}, "Invoices.get() takes 1 positional arguments but 2 were given"),
    ("invoices", "get", (), {"invoice_id": ID}, "Invoices.get() got an unexpected keyword argument 'invoice_id'"),
    ("invoices", "send", (), {}, "Invoices.send() missing 1 required positional argument: 'id'"),
    ("invoices", "void", (), {}, "Invoices.void() missing 1 required positional argument: 'id'"),
    ("invoices", "record_payment", (), {},
     "Invoices.record_payment() missing 2 required positional arguments: 'id' and 'amount'"),
    ("invoices", "record_payment", (ID,), {},
     "Invoices.record_payment() missing 1 required positional argument: 'amount'"),
    ("invoices", "record_payment", (ID, 1, None, None, None), {},
     "Invoices.record_payment() takes from 2 to 4 positional arguments but 5 were given"),
    ("invoices", "record_payment", (ID, 1), {"method": "card"},
     "Invoices.record_payment() got an unexpected keyword argument 'method'"),
    ("invoices", "list", (1,), {}, "Invoices.list() takes no arguments (1 given)"),
    ("invoices", "list", (), {"limit": 1}, "Invoices.list() takes no keyword arguments"),
    ("invoices", "get_overdue", (1,), {}, "Invoices.get_overdue() takes no arguments (1 given)"),
    ("invoices", "count", (), {"status": "paid"}, "Invoices.count() takes no keyword arguments"),
    ("accounts_receivable", "get_aging_summary", (1,), {},
     "AccountsReceivableApi.get_aging_summary() takes no arguments (1 given)"),
    ("accounts_receivable", "get_dso", (30, 30), {},
     "AccountsReceivableApi.get_dso() takes from 0 to 1 positional arguments but 2 were given"),
    ("accounts_receivable", "get_dso", (), {"period": 30},
     "AccountsReceivableApi.get_dso() got an unexpected keyword argument 'period'"),
    ("accounts_receivable", "create_credit_memo", (), {},
     "AccountsReceivableApi.create_credit_memo() missing 3 required positional arguments: 'customer_id', 'amount',"
     " and 'reason'"),
    ("accounts_receivable", "create_credit_memo", (ID, 1.0), {},
     "AccountsReceivableApi.create_credit_memo() missing 1 required positional argument: 'reason'"),
    ("accounts_receivable", "create_credit_memo", (ID, 1.0, "other", None), {},
     "AccountsReceivableApi.create_credit_memo() takes 3 positional arguments but 4 were given"),
    ("accounts_receivable", "create_credit_memo", (ID, 1.0), {"reason": "other", "notes": "x"},
     "AccountsReceivableApi.create_credit_memo() got an unexpected keyword argument 'notes'"),
]


@pytest.mark.parametrize("api, method, args, kwargs, text", MISCOUNTS, ids=[m[4][:60] for m in MISCOUNTS])
def test_missing_and_surplus_arguments(commerce, api, method, args, kwargs, text):
    raises(TypeError, text, getattr(getattr(commerce, api), method), *args, **kwargs)


NOT_STR = "'%s' object is not an instance of 'str'"
WRONG_TYPES = [
    ("invoices", "create", (5,), {}, NOT_STR % "int", "customer_id"),
    ("invoices", "create", (None,), {}, NOT_STR % "NoneType", "customer_id"),
    ("invoices", "create", (ID.encode(),), {}, NOT_STR % "bytes", "customer_id"),
    ("invoices", "create", (ID, 5), {}, NOT_STR % "int", "order_id"),
    ("invoices", "create", (ID,), {"billing_email": ["a"]}, NOT_STR % "list", "billing_email"),
    ("invoices", "get", (5,), {}, NOT_STR % "int", "id"),
    ("invoices", "send", (None,), {}, NOT_STR % "NoneType", "id"),
    ("invoices", "void", (1.5,), {}, NOT_STR % "float", "id"),
    ("invoices", "record_payment", (5, 1.0), {}, NOT_STR % "int", "id"),
    ("invoices", "record_payment", (ID, "1.0"), {}, "must be real number, not str", "amount"),
    ("invoices", "record_payment", (ID, None), {}, "must be real number, not NoneType", "amount"),
    ("invoices", "record_payment", (ID, 1.0, 7), {}, NOT_STR % "int", "payment_method"),
    ("invoices", "record_payment", (ID, 1.0), {"reference": b"r"}, NOT_STR % "bytes", "reference"),
    ("accounts_receivable", "get_dso", ("30",), {}, "'str' object cannot be interpreted as an integer", "days"),
    ("accounts_receivable", "get_dso", (30.0,), {}, "'float' object cannot be interpreted as an integer", "days"),
    ("accounts_receivable", "create_credit_memo", (5, 1.0, "other"), {}, NOT_STR % "int", "customer_id"),
    ("accounts_receivable", "create_credit_memo", (ID, "1", "other"), {}, "must be real number, not str", "amount"),
    ("accounts_receivable", "create_credit_memo", (ID, 1.0, None), {}, NOT_STR % "NoneType", "reason"),
]


@pytest.mark.parametrize("api, method, args, kwargs, text, name", WRONG_TYPES,
                         ids=["%s.%s-%s" % (w[0], w[1], w[5]) for w in WRONG_TYPES])
def test_wrong_types_name_the_argument(commerce, api, method, args, kwargs, text, name):
    error = raises(TypeError, text, getattr(getattr(commerce, api), method), *args, **kwargs)
    assert error.__notes__ == ["while processing '%s'" % name]


def test_type_errors_come_before_value_errors(commerce):
    """Every argument is taken before any value is looked at: a bad UUID
    followed by an argument of the wrong type reports the type."""
    error = raises(TypeError, NOT_STR % "int", commerce.invoices.create, "nope", 5)
    assert error.__notes__ == ["while processing 'order_id'"]
    error = raises(TypeError, "must be real number, not str", commerce.invoices.record_payment, "nope", "1")
    assert error.__notes__ == ["while processing 'amount'"]
    error = raises(TypeError, NOT_STR % "int", commerce.accounts_receivable.create_credit_memo, "nope",
                   math.nan, 3)
    assert error.__notes__ == ["while processing 'reason'"]


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.invoices.create("nope", "nope"), ValueError, "Invalid customer UUID"),
    (lambda c: c.invoices.create(ID, ""), ValueError, "Invalid order UUID"),
    (lambda c: c.invoices.create(""), ValueError, "Invalid customer UUID"),
    (lambda c: c.invoices.get(ID + "0"), ValueError, "Invalid UUID"),
    (lambda c: c.invoices.void(" " + ID), ValueError, "Invalid UUID"),
    (lambda c: c.invoices.record_payment("nope", -1), ValueError, "Invalid UUID"),
    (lambda c: c.invoices.record_payment(ID, -math.inf), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda c: c.invoices.record_payment(ID, 1e29), ValueError, "Invalid amount: expected a finite decimal value"),
    (lambda c: c.invoices.record_payment(ID, 7.93e28), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda c: c.invoices.record_payment(ID, 10 ** 30), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda c: c.accounts_receivable.create_credit_memo("nope", math.inf, "other"), ValueError, "Invalid UUID"),
    (lambda c: c.accounts_receivable.create_credit_memo(ID, -1e29, "other"), ValueError,
     "Invalid amount: expected a finite decimal value"),
    (lambda c: c.accounts_receivable.create_credit_memo(ID, -math.inf, "other"), ValueError,
     "Invalid amount: expected a finite decimal value"),
])
def test_bad_values_in_argument_order(commerce, raw, call, error, text):
    raises(error, text, call, commerce)
    assert raw.execute("SELECT (SELECT COUNT(*) FROM invoices) + (SELECT COUNT(*) FROM ar_credit_memos)").fetchone()[0] == 0


# Beyond the platform's long integer the interpreter's own OverflowError
# stands, as for every integer argument of the binding layer.
@pytest.mark.parametrize("days, text", [
    (2 ** 31, "out of range integral type conversion attempted"),
    (-2 ** 31 - 1, "out of range integral type conversion attempted"),
    (2 ** 63, "Python int too large to convert to C long"),
])
def test_days_outside_32_bits_overflow(commerce, days, text):
    error = raises(OverflowError, text, commerce.accounts_receivable.get_dso, days)
    assert error.__notes__ == ["while processing 'days'"]


def test_widest_days_is_taken(commerce):
    assert commerce.accounts_receivable.get_dso(2 ** 31 - 1) == 0.0
    assert commerce.accounts_receivable.get_dso(days=None) == 0.0


class Text(str):
    pass


def test_everything_by_keyword_and_str_subclasses(commerce, raw):
    invoices = commerce.invoices
    made = invoices.create(customer_id=Text(ID), order_id=Text(ID.upper()), billing_email=Text("b@x"))
    assert (made.customer_id, made.order_id) == (ID, ID)
    assert invoices.get(id=Text(made.id)).id == made.id
    paid = invoices.record_payment(id=made.id, amount=2, payment_method=Text("card"), reference=Text("r-1"))
    assert paid.amount_paid == 2.0
    assert invoices.send(id=made.id).status == "sent"
    assert invoices.void(id=made.id).status == "voided"
    memo = commerce.accounts_receivable.create_credit_memo(reason=Text("DAMAGED"), amount=4, customer_id=Text(ID))
    assert (memo.reason, memo.amount) == ("Damaged", 4.0)
    assert column(raw, "invoices", made.id, "billing_email") == ("b@x",)


def test_none_counts_as_not_given(commerce, raw):
    made = commerce.invoices.create(ID, None, None)
    assert made.order_id is None
    assert column(raw, "invoices", made.id, "order_id", "billing_email") == (None, None)
    paid = commerce.invoices.record_payment(made.id, 1, None, None)
    assert paid.status == "paid"


class Quarter:
    def __float__(self):
        return 0.25


@pytest.mark.parametrize("amount, expected", [
    (3, 3.0), (True, 1.0), (decimal.Decimal("2.5"), 2.5), (fractions.Fraction(3, 4), 0.75), (Quarter(), 0.25),
    (10 ** 28, 1e28), (7.92e28, 7.92e28),
])
def test_amounts_accept_what_python_turns_into_a_float(commerce, amount, expected):
    made = commerce.invoices.create(new_id())
    assert commerce.invoices.record_payment(made.id, amount).amount_paid == expected
    assert commerce.accounts_receivable.create_credit_memo(made.customer_id, amount, "other").amount == expected
