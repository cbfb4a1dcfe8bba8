"""GeneralLedgerApi.revalue from Python: foreign-currency accounts seeded with
plain SQL (currencies, exchange rates, posted entries), the adjusting entry
it books, the rounding to the base currency's scale, the rate lookup, the
error texts and the result objects."""
from decimal import Decimal

import pytest

from ledger_support import balance_text, public_attributes, seed_entry, seed_period, today
from text_signatures import METHODS


@pytest.fixture
def period(raw):
    # The schema's sample rates would hide a missing rate.
    raw.execute("DELETE FROM exchange_rates")
    return seed_period(raw)


def set_rate(raw, base, quote, rate):
    raw.execute(
        "INSERT INTO exchange_rates (id, base_currency, quote_currency, rate, source, rate_at)"
        " VALUES (lower(hex(randomblob(16))), ?, ?, ?, 'manual', datetime('now'))",
        (base, quote, rate),
    )


def set_currency(raw, account_id, currency):
    raw.execute("UPDATE gl_accounts SET currency = ? WHERE id = ?", (currency, account_id))


class Books:
    """An offset account and a gain/loss account in the base currency, and
    foreign accounts whose balances come from posted entries."""

    def __init__(self, gl, raw, period, base="USD"):
        self.gl, self.raw, self.period = gl, raw, period
        self.offset = gl.create_account("3900", "Offset", "equity").id
        self.gain_loss = gl.create_account("7900", "FX gain/loss", "expense").id
        raw.execute("UPDATE gl_accounts SET account_sub_type = 'other_expense' WHERE id = ?", (self.gain_loss,))
        for account_id in (self.offset, self.gain_loss):
            set_currency(raw, account_id, base)

    def foreign(self, number, kind, currency, debit="0", credit="0"):
        account_id = self.gl.create_account(number, kind.title() + " " + currency, kind).id
        set_currency(self.raw, account_id, currency)
        if debit != "0" or credit != "0":
            entry = seed_entry(self.raw, self.period, [(account_id, debit, credit), (self.offset, credit, debit)])
            self.gl.post_journal_entry(entry, "ann")
        return account_id


def entry_count(raw):
    return raw.execute("SELECT count(*) FROM gl_journal_entries").fetchone()[0]


def entry_lines(raw, entry_id):
    rows = raw.execute(
        "SELECT account_id, debit_amount, credit_amount, reference_type FROM gl_journal_entry_lines"
        " WHERE journal_entry_id = ?",
        (entry_id,),
    ).fetchall()
    return {account: (Decimal(d), Decimal(c), ref) for account, d, c, ref in rows}


@pytest.mark.parametrize(
    "kind, debit, credit, normal, gain_loss, own_side, gain_loss_side",
    [
        ("asset", "100", "0", "debit", "10.0", (10, 0), (0, 10)),
        ("liability", "0", "100", "credit", "-10.0", (0, 10), (10, 0)),
    ],
)
def test_revalue_books_the_difference(gl, raw, period, kind, debit, credit, normal, gain_loss, own_side,
                                      gain_loss_side):
    books = Books(gl, raw, period)
    account_id = books.foreign("1200", kind, "EUR", debit, credit)
    set_rate(raw, "EUR", "USD", "1.1")
    before = entry_count(raw)

    result = gl.revalue(str(today()), "usd")

    assert type(result).__name__ == "RevaluationResult"
    assert (result.as_of_date, result.base_currency) == (str(today()), "USD")
    assert Decimal(result.total_unrealized_gain_loss) == Decimal(gain_loss)
    [line] = result.lines
    assert type(line).__name__ == "RevaluationLine"
    assert (line.account_id, line.account_number, line.account_name, line.currency, line.normal_balance) == (
        account_id, "1200", kind.title() + " EUR", "EUR", normal)
    assert [Decimal(v) for v in (line.foreign_balance, line.carrying_value, line.rate, line.revalued_value,
                                 line.adjustment, line.unrealized_gain_loss)] == [
        Decimal(100), Decimal(100), Decimal("1.1"), Decimal(110), Decimal(10), Decimal(gain_loss)]
    assert line.revalued_value == "110.0"

    entry = result.journal_entry
    assert type(entry).__name__ == "JournalEntry"
    assert (entry.status, entry.description, entry.entry_date) == (
        "Posted", "FX revaluation as of " + str(today()), str(today()))
    assert entry_count(raw) == before + 1
    lines = entry_lines(raw, entry.id)
    assert lines == {account_id: (Decimal(own_side[0]), Decimal(own_side[1]), "fx_revaluation"),
                     books.gain_loss: (Decimal(gain_loss_side[0]), Decimal(gain_loss_side[1]), "fx_revaluation")}
    assert Decimal(balance_text(raw, account_id)) == Decimal(110)
    assert gl.get_journal_entry(entry.id).status == "Posted"


@pytest.mark.parametrize(
    "base, rates, amount, rate, revalued",
    [
        ("USD", [("USD", "EUR", "0.5")], "100", "2", "200"),  # only the inverse pair is stored
        ("USD", [("EUR", "USD", "1.1"), ("USD", "EUR", "0.5")], "100", "1.1", "110.0"),  # direct pair wins
        ("USD", [("EUR", "USD", "1.00125")], "100", "1.00125", "100.12"),  # tie to the even cent
        ("USD", [("EUR", "USD", "1.00135")], "100", "1.00135", "100.14"),
        ("USD", [("EUR", "USD", "1.001251")], "100", "1.001251", "100.13"),  # above the tie
        ("JPY", [("EUR", "JPY", "100.5")], "1", "100.5", "100"),  # no yen decimals, tie to even
        ("JPY", [("EUR", "JPY", "100.5")], "3", "100.5", "302"),
        ("JPY", [("JPY", "EUR", "0.008")], "1", "125", "125"),
    ],
)
def test_rate_lookup_and_rounding_to_the_base_scale(gl, raw, period, base, rates, amount, rate, revalued):
    books = Books(gl, raw, period, base)
    books.foreign("1200", "asset", "EUR", amount)
    for row in rates:
        set_rate(raw, *row)

    [line] = gl.revalue(str(today()), base).lines

    assert Decimal(line.rate) == Decimal(rate)
    assert line.revalued_value == revalued
    assert Decimal(line.adjustment) == Decimal(revalued) - Decimal(amount)


def test_base_currency_defaults_to_the_store_setting(gl, raw, period):
    raw.execute("UPDATE store_currency_settings SET base_currency = 'JPY'")
    books = Books(gl, raw, period, "JPY")
    books.foreign("1200", "asset", "EUR", "2")
    set_rate(raw, "EUR", "JPY", "160.25")

    result = gl.revalue(str(today()))

    assert result.base_currency == "JPY"
    assert [line.revalued_value for line in result.lines] == ["320"]


def test_accounts_in_the_base_currency_and_empty_ones_are_left_out(gl, raw, period):
    books = Books(gl, raw, period)
    books.foreign("1100", "asset", "USD", "50")
    books.foreign("1200", "asset", "GBP")  # nothing posted, no rate either

    result = gl.revalue(str(today()))

    assert (result.lines, result.journal_entry, Decimal(result.total_unrealized_gain_loss)) == ([], None, 0)


def test_a_rerun_books_nothing(gl, raw, period):
    books = Books(gl, raw, period)
    asset = books.foreign("1200", "asset", "EUR", "100")
    books.foreign("2200", "liability", "GBP", credit="40")
    set_rate(raw, "EUR", "USD", "1.1")
    set_rate(raw, "GBP", "USD", "1.25")
    first = gl.revalue(str(today()))
    assert first.journal_entry is not None
    assert Decimal(first.total_unrealized_gain_loss) == Decimal(10) - Decimal(10)
    after_first = entry_count(raw)

    second = gl.revalue(str(today()))

    assert second.journal_entry is None
    assert entry_count(raw) == after_first
    assert [(l.account_number, Decimal(l.foreign_balance), Decimal(l.carrying_value), Decimal(l.adjustment))
            for l in second.lines] == [("1200", 100, 110, 0), ("2200", 40, 50, 0)]
    assert Decimal(second.total_unrealized_gain_loss) == 0
    assert Decimal(balance_text(raw, asset)) == Decimal(110)


def test_result_objects_expose_only_their_attributes(gl, raw, period):
    books = Books(gl, raw, period)
    books.foreign("1200", "asset", "EUR", "100")
    set_rate(raw, "EUR", "USD", "1.1")
    result = gl.revalue(as_of_date=str(today()), base_currency=None)

    assert public_attributes(result) == {"as_of_date", "base_currency", "total_unrealized_gain_loss", "lines",
                                         "journal_entry"}
    assert public_attributes(result.lines[0]) == {
        "account_id", "account_number", "account_name", "currency", "normal_balance", "foreign_balance",
        "carrying_value", "rate", "revalued_value", "adjustment", "unrealized_gain_loss"}
    assert result.journal_entry.id == result.journal_entry.id
    assert result.journal_entry is not result.journal_entry  # a new object at every read
    with pytest.raises(AttributeError):
        result.lines = []


def test_revalue_signature_and_documentation(gl):
    method = type(gl).revalue
    assert method.__text_signature__ == METHODS["GeneralLedgerApi"]["revalue"]
    assert method.__doc__ == (
        "Revalue foreign-currency account balances at the as-of exchange rate.\n\n"
        "`as_of_date` is an ISO date (YYYY-MM-DD); `base_currency` defaults to\n"
        "the store's configured base currency.")


@pytest.mark.parametrize(
    "setup, args, message",
    [
        ("no_rate", (), "Validation error: No exchange rate available for EUR -> USD"),
        ("rate", ("USDT",), "Validation error: Base currency USDT is not a valid ISO code: "
                            "currency code must be exactly 3 characters, got 4"),
        ("no_gain_loss", (), "Validation error: No FX gain/loss account configured for revaluation"),
    ],
)
def test_refusals_carry_the_prefix_and_write_nothing(gl, raw, period, setup, args, message):
    books = Books(gl, raw, period)
    books.foreign("1200", "asset", "EUR", "100")
    if setup != "no_rate":
        set_rate(raw, "EUR", "USD", "1.1")
    if setup == "no_gain_loss":
        raw.execute("UPDATE gl_accounts SET account_sub_type = NULL WHERE id = ?", (books.gain_loss,))
    before = entry_count(raw)

    with pytest.raises(RuntimeError) as raised:
        gl.revalue(str(today()), *args)

    assert str(raised.value) == "Failed to revalue: " + message
    assert entry_count(raw) == before


def test_a_date_outside_every_open_period_fails(gl, raw, period):
    books = Books(gl, raw, period)
    books.foreign("1200", "asset", "EUR", "100")
    set_rate(raw, "EUR", "USD", "1.1")
    before = entry_count(raw)

    with pytest.raises(RuntimeError, match="^Failed to revalue: "):
        gl.revalue("2001-01-15")

    assert entry_count(raw) == before


@pytest.mark.parametrize(
    "args, error, message",
    [
        (("15/05/2024",), ValueError, "Invalid date format"),
        (("2024-02-30",), ValueError, "Invalid date format"),
        (("2024-05-15", "XYZ"), ValueError, "Invalid base currency code"),
        (("2024-05-15", ""), ValueError, "Invalid base currency code"),
        ((20240515,), TypeError, "as_of_date"),
        (("2024-05-15", 840), TypeError, "base_currency"),
    ],
)
def test_arguments_are_checked_before_storage(gl, raw, period, args, error, message):
    with pytest.raises(error) as raised:
        gl.revalue(*args)
    if error is ValueError:
        assert str(raised.value) == message
    else:
        assert raised.value.__notes__ == ["while processing '%s'" % message]


@pytest.mark.parametrize(
    "currency, user_rates, rate, revalued",
    [
        # The schema holds EUR to USD 1.09 as a sample: only the user's
        # inverse row counts.
        ("EUR", [("USD", "EUR", 0.5)], "2", "200"),
        # A user's direct row counts whatever sample row lies the other way.
        ("EUR", [("EUR", "USD", 1.2)], "1.2", "120"),
        # GBP has sample rows both ways and nothing else.
        ("GBP", [], None, None),
    ],
)
def test_sample_rates_do_not_revalue_while_lookups_keep_them(commerce, gl, raw, currency, user_rates, rate, revalued):
    books = Books(gl, raw, seed_period(raw))
    books.foreign("1200", "asset", currency, "100")
    for base, quote, value in user_rates:
        commerce.currency.set_rate(base, quote, value)
    before = entry_count(raw)

    if rate is None:
        with pytest.raises(RuntimeError) as raised:
            gl.revalue(str(today()))
        assert str(raised.value) == "Failed to revalue: Validation error: No exchange rate available for GBP -> USD"
        assert entry_count(raw) == before
    else:
        [line] = gl.revalue(str(today())).lines
        assert (Decimal(line.rate), Decimal(line.revalued_value)) == (Decimal(rate), Decimal(revalued))

    # Lookups and conversions still answer from the sample rows.
    sample = commerce.currency.get_rate("GBP", "USD")
    assert (sample.rate, sample.source) == (1.27, "seed")
    assert commerce.currency.get_rate("USD", "GBP").source == "seed"
    assert commerce.currency.convert("GBP", "USD", 100).converted_amount == 127
