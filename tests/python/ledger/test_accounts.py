"""GeneralLedgerApi accounts from Python: the default chart, the lenient
account type, lookups by id and number, the list's page, and how an account
reads (variant names, the balance as a float, nothing else)."""
import uuid

import pytest

from ledger_support import public_attributes
from text_signatures import METHODS

CHART = [
    ("1000", "Assets", "Asset"),
    ("1010", "Cash", "Asset"),
    ("1100", "Accounts Receivable", "Asset"),
    ("1200", "Inventory", "Asset"),
    ("2000", "Liabilities", "Liability"),
    ("2010", "Accounts Payable", "Liability"),
    ("3000", "Equity", "Equity"),
    ("3100", "Retained Earnings", "Equity"),
    ("4000", "Revenue", "Revenue"),
    ("4010", "Sales Revenue", "Revenue"),
    ("5000", "Expenses", "Expense"),
    ("5010", "Cost of Goods Sold", "Expense"),
    ("5900", "Bad Debt Expense", "Expense"),
]


def test_chart_on_an_empty_ledger_then_again(gl, raw):
    created = gl.initialize_chart_of_accounts()
    assert [(a.account_number, a.name, a.account_type) for a in created] == CHART
    assert {(a.status, a.current_balance) for a in created} == {("Active", 0.0)}
    assert [type(a).__name__ for a in created] == ["GlAccount"] * 13
    headers = raw.execute(
        "SELECT account_number FROM gl_accounts WHERE is_header = 1 AND is_posting = 0 ORDER BY account_number"
    ).fetchall()
    assert [h[0] for h in headers] == ["1000", "2000", "3000", "4000", "5000"]
    assert gl.initialize_chart_of_accounts() == []
    assert [a.account_number for a in gl.list_accounts()] == [c[0] for c in CHART]


def test_chart_leaves_an_existing_number_alone(gl):
    mine = gl.create_account("1010", "Petty cash box", "expense")
    created = gl.initialize_chart_of_accounts()
    assert [a.account_number for a in created] == [c[0] for c in CHART if c[0] != "1010"]
    kept = gl.get_account_by_number("1010")
    assert (kept.id, kept.name, kept.account_type) == (mine.id, "Petty cash box", "Expense")


@pytest.mark.parametrize(
    "text, name, normal",
    [
        ("liability", "Liability", "credit"),
        ("LIABILITY", "Liability", "credit"),
        ("LiAbIlItY", "Liability", "credit"),
        ("equity", "Equity", "credit"),
        ("Revenue", "Revenue", "credit"),
        ("EXPENSE", "Expense", "debit"),
        ("asset", "Asset", "debit"),
        ("assets", "Asset", "debit"),
        ("liabilities", "Asset", "debit"),
        ("expnse", "Asset", "debit"),
        (" revenue", "Asset", "debit"),
        ("", "Asset", "debit"),
    ],
)
def test_account_type_is_lenient(gl, raw, text, name, normal):
    account = gl.create_account("7000", "Any", text)
    assert (account.account_type, account.status, account.current_balance) == (name, "Active", 0.0)
    stored = raw.execute(
        "SELECT account_type, normal_balance FROM gl_accounts WHERE id = ?", (account.id,)
    ).fetchone()
    assert stored == (name.lower(), normal)


@pytest.mark.parametrize("kwargs, stored", [({}, None), ({"description": None}, None), ({"description": "Till"}, "Till")])
def test_description_is_stored_but_not_shown(gl, raw, kwargs, stored):
    account = gl.create_account("1010", "Cash", "asset", **kwargs)
    row = raw.execute(
        "SELECT description, is_header, is_posting, currency, status, current_balance, created_at = updated_at"
        " FROM gl_accounts WHERE id = ?",
        (account.id,),
    ).fetchone()
    assert row == (stored, 0, 1, "USD", "active", "0", 1)
    assert public_attributes(account) == {"id", "account_number", "name", "account_type", "current_balance", "status"}
    assert str(uuid.UUID(account.id)) == account.id
    with pytest.raises(AttributeError):
        account.name = "Other"


def test_duplicate_number_raises_the_bare_conflict(gl, raw):
    gl.create_account("1010", "Cash", "asset")
    with pytest.raises(RuntimeError) as e:
        gl.create_account("1010", "Cash again", "asset")
    assert e.value.args == ("Conflict: UNIQUE constraint failed: gl_accounts.account_number",)
    assert raw.execute("SELECT COUNT(*) FROM gl_accounts").fetchone()[0] == 1


def test_get_account_takes_every_uuid_form(gl):
    account = gl.create_account("1010", "Cash", "asset")
    u = uuid.UUID(account.id)
    for text in (account.id, account.id.upper(), u.hex, "{" + account.id + "}", "urn:uuid:" + account.id):
        found = gl.get_account(text)
        assert (found.id, found.account_number) == (account.id, "1010")
    assert gl.get_account(id=str(uuid.uuid4())) is None
    assert gl.get_account(account.id) is not gl.get_account(account.id)


@pytest.mark.parametrize(
    "text", ["", "not-a-uuid", "URN:UUID:00000000-0000-0000-0000-000000000000", "0000000-0000-0000-0000-000000000000",
             " 00000000-0000-0000-0000-000000000000"]
)
@pytest.mark.parametrize("method", ["get_account", "get_journal_entry", "open_period"])
def test_malformed_ids_are_value_errors(gl, method, text):
    with pytest.raises(ValueError) as e:
        getattr(gl, method)(text)
    assert e.value.args == ("Invalid UUID",)


def test_malformed_post_id_is_a_value_error(gl):
    with pytest.raises(ValueError) as e:
        gl.post_journal_entry("nope", "ann")
    assert e.value.args == ("Invalid UUID",)


def test_lookup_by_number_is_exact(gl):
    account = gl.create_account("1010", "Cash", "asset")
    assert gl.get_account_by_number("1010").id == account.id
    assert gl.get_account_by_number(account_number="1010").id == account.id
    for miss in (" 1010", "1010 ", "101", "9999"):
        assert gl.get_account_by_number(miss) is None


def test_list_is_empty_then_pages_at_500_by_number(gl, raw):
    assert gl.list_accounts() == []
    raw.execute("BEGIN")
    for n in range(600, 0, -1):
        raw.execute(
            "INSERT INTO gl_accounts (id, account_number, name, account_type, normal_balance, created_at, updated_at)"
            " VALUES (?, ?, ?, 'asset', 'debit', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
            (str(uuid.uuid4()), "A%04d" % n, "n%d" % n),
        )
    raw.execute("COMMIT")
    listed = gl.list_accounts()
    assert [a.account_number for a in listed] == ["A%04d" % n for n in range(1, 501)]


@pytest.mark.parametrize(
    "stored, shown",
    [("0.10", 0.1), ("-12.5", -12.5), ("100", 100.0), ("0.000", 0.0), ("1234567.891", 1234567.891),
     ("-0.01", -0.01), ("79228162514264337593543950335", 7.922816251426434e28)],
)
def test_balance_reads_as_a_float(gl, raw, stored, shown):
    account = gl.create_account("1010", "Cash", "asset")
    raw.execute("UPDATE gl_accounts SET current_balance = ? WHERE id = ?", (stored, account.id))
    value = gl.get_account(account.id).current_balance
    assert type(value) is float and value == shown


@pytest.mark.parametrize("stored, shown", [("inactive", "Inactive"), ("ARCHIVED", "Archived"), ("Active", "Active")])
def test_status_reads_as_its_variant_name(gl, raw, stored, shown):
    account = gl.create_account("1010", "Cash", "asset")
    raw.execute("UPDATE gl_accounts SET status = ? WHERE id = ?", (stored, account.id))
    assert gl.get_account(account.id).status == shown
    assert gl.list_accounts()[0].status == shown


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda gl, a: gl.get_account(a.id), "Conversion error from type Text at index: 4, Matching variant not found"),
        (lambda gl, a: gl.get_account_by_number("1010"),
         "Conversion error from type Text at index: 4, Matching variant not found"),
        (lambda gl, a: gl.list_accounts(), "Conversion error from type Text at index: 4, Matching variant not found"),
        (lambda gl, a: gl.get_trial_balance(),
         "Conversion error from type Text at index: 3, Matching variant not found"),
        (lambda gl, a: gl.initialize_chart_of_accounts(),
         "Conversion error from type Text at index: 4, Matching variant not found"),
    ],
)
def test_a_row_that_does_not_read_is_the_bare_database_error(gl, raw, call, message):
    account = gl.create_account("1010", "Cash", "asset")
    raw.execute("UPDATE gl_accounts SET account_type = 'assets' WHERE id = ?", (account.id,))
    with pytest.raises(RuntimeError) as e:
        call(gl, account)
    assert e.value.args == ("Database error: " + message,)


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda gl: gl.create_account(1010, "Cash", "asset"), "account_number"),
        (lambda gl: gl.create_account("1010", None, "asset"), "name"),
        (lambda gl: gl.create_account("1010", "Cash", 3), "account_type"),
        (lambda gl: gl.create_account("1010", "Cash", "asset", description=5), "description"),
        (lambda gl: gl.get_account(None), "id"),
        (lambda gl: gl.get_account_by_number(b"1010"), "account_number"),
    ],
)
def test_wrong_argument_types_name_the_argument(gl, raw, call, name):
    with pytest.raises(TypeError) as e:
        call(gl)
    assert e.value.__notes__ == ["while processing '%s'" % name]
    assert raw.execute("SELECT COUNT(*) FROM gl_accounts").fetchone()[0] == 0


@pytest.mark.parametrize(
    "call",
    [
        lambda gl: gl.create_account("1010", "Cash"),
        lambda gl: gl.create_account("1010", "Cash", "asset", None, None),
        lambda gl: gl.create_account("1010", "Cash", "asset", kind="x"),
        lambda gl: gl.create_account("1010", "Cash", "asset", account_number="1"),
        lambda gl: gl.get_account(),
        lambda gl: gl.list_accounts(1),
        lambda gl: gl.initialize_chart_of_accounts(True),
    ],
)
def test_binding_errors(gl, call):
    with pytest.raises(TypeError):
        call(gl)


def test_signatures_and_docs(commerce):
    api = type(commerce.general_ledger)
    expected = {
        "create_account": METHODS["GeneralLedgerApi"]["create_account"],
        "get_account": METHODS["GeneralLedgerApi"]["get_account"],
        "get_account_by_number": METHODS["GeneralLedgerApi"]["get_account_by_number"],
        "list_accounts": METHODS["GeneralLedgerApi"]["list_accounts"],
        "get_journal_entry": METHODS["GeneralLedgerApi"]["get_journal_entry"],
        "post_journal_entry": METHODS["GeneralLedgerApi"]["post_journal_entry"],
        "get_trial_balance": METHODS["GeneralLedgerApi"]["get_trial_balance"],
        "initialize_chart_of_accounts": METHODS["GeneralLedgerApi"]["initialize_chart_of_accounts"],
        "create_period": METHODS["GeneralLedgerApi"]["create_period"],
        "open_period": METHODS["GeneralLedgerApi"]["open_period"],
    }
    for name, signature in expected.items():
        assert getattr(api, name).__text_signature__ == signature
    docs = {name: getattr(api, name).__doc__ for name in expected}
    assert docs == {
        **{name: None for name in expected},
        "initialize_chart_of_accounts": "Initialize the standard chart of accounts.",
        "create_period": "Create an accounting period. Dates are ISO strings (YYYY-MM-DD).",
        "open_period": "Open a period (transition from future to open).",
    }
    assert api.__doc__ is None
    assert not hasattr(api, "is_supported")
    assert commerce.general_ledger is not commerce.general_ledger


def test_api_objects_share_one_ledger(commerce):
    first, second = commerce.general_ledger, commerce.general_ledger
    account = first.create_account("1010", "Cash", "asset")
    assert second.get_account(account.id).name == "Cash"


def test_the_api_outlives_its_commerce(db_path):
    import gc

    import kestrune_embedded

    gl = kestrune_embedded.Commerce(db_path).general_ledger
    gc.collect()
    account = gl.create_account("1010", "Cash", "asset")
    assert gl.get_account(account.id).account_number == "1010"
