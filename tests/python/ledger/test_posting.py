"""GeneralLedgerApi journal entries from Python: reading an entry, posting
a seeded draft (the sign rule by account type, the outbox row, the texts
of the refusals, which carry no prefix)."""
import json
import uuid

import pytest

from ledger_support import balance_text, outbox_rows, public_attributes, seed_entry, seed_period, today


@pytest.fixture
def period(raw):
    return seed_period(raw)


@pytest.fixture
def accounts(gl):
    return {kind: gl.create_account(number, kind.title(), kind).id
            for number, kind in [("1010", "asset"), ("2010", "liability"), ("3100", "equity"),
                                 ("4010", "revenue"), ("5010", "expense")]}


def balances(gl, accounts):
    return {kind: gl.get_account(account_id).current_balance for kind, account_id in accounts.items()}


@pytest.mark.parametrize(
    "kind, debit, credit, change",
    [
        ("asset", "100", "0", 100.0),
        ("asset", "0", "100", -100.0),
        ("expense", "30", "0", 30.0),
        ("expense", "0", "30", -30.0),
        ("liability", "0", "20", 20.0),
        ("liability", "20", "0", -20.0),
        ("equity", "0", "7.5", 7.5),
        ("equity", "7.5", "0", -7.5),
        ("revenue", "0", "0.01", 0.01),
        ("revenue", "0.01", "0", -0.01),
    ],
)
def test_posting_moves_balances_by_account_type(gl, raw, period, accounts, kind, debit, credit, change):
    # The other side goes to a second account of the same kind so that only
    # the sign rule of one type is at work.
    other = gl.create_account("9" + kind, "Other " + kind, kind).id
    entry_id = seed_entry(raw, period, [(accounts[kind], debit, credit), (other, credit, debit)])
    before = balances(gl, accounts)
    gl.post_journal_entry(entry_id, "ann")
    after = balances(gl, accounts)
    assert after[kind] == before[kind] + change
    assert gl.get_account(other).current_balance == -change
    assert {k: v for k, v in after.items() if k != kind} == {k: v for k, v in before.items() if k != kind}


def test_posting_a_sale_raises_cash_and_revenue(gl, raw, period, accounts):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "100.00", "0"), (accounts["revenue"], "0", "100")])
    posted = gl.post_journal_entry(entry_id, "ann")
    assert type(posted).__name__ == "JournalEntry"
    assert (posted.id, posted.status, posted.description, posted.entry_date) == (
        entry_id, "Posted", "Seeded", str(today()))
    assert public_attributes(posted) == {"id", "entry_number", "description", "status", "entry_date"}
    assert (balance_text(raw, accounts["asset"]), balance_text(raw, accounts["revenue"])) == ("100.00", "100")
    row = raw.execute("SELECT status, posted_by, posted_at FROM gl_journal_entries WHERE id = ?",
                      (entry_id,)).fetchone()
    assert row[:2] == ("posted", "ann") and row[2].startswith(str(today()) + "T")


def test_two_lines_on_one_account_add_up(gl, raw, period, accounts):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "10", "0"), (accounts["asset"], "15", "0"),
                                        (accounts["revenue"], "0", "25")])
    gl.post_journal_entry(entry_id, "ann")
    assert gl.get_account(accounts["asset"]).current_balance == 25.0


def test_posting_leaves_one_outbox_row(gl, raw, period, accounts):
    entry_id = seed_entry(raw, period, [(accounts["expense"], "12.50", "0"), (accounts["asset"], "0", "12.5")])
    posted = gl.post_journal_entry(entry_id, "clerk 7")
    rows = outbox_rows(raw, entry_id)
    assert len(rows) == 1
    event_type, aggregate_type, aggregate_id, payload, command_id, key = rows[0]
    assert (event_type, aggregate_type, aggregate_id, command_id, key) == (
        "ledger.journal_entry_posted.v1", "journal_entry", entry_id, None, None)
    assert json.loads(payload) == {
        "journal_entry_id": entry_id,
        "entry_number": posted.entry_number,
        "source": "manual",
        "total_debits": "12.50",
        "total_credits": "12.5",
        "line_count": 2,
        "posted_by": "clerk 7",
        "status": "posted",
    }
    assert list(json.loads(payload)) == sorted(json.loads(payload))


def test_posting_twice_is_refused_and_moves_nothing(gl, raw, period, accounts):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "100", "0"), (accounts["revenue"], "0", "100")])
    gl.post_journal_entry(entry_id, "ann")
    with pytest.raises(RuntimeError) as e:
        gl.post_journal_entry(entry_id, "bob")
    assert e.value.args == ("Validation error: Entry cannot be posted - must be draft and balanced",)
    assert gl.get_account(accounts["asset"]).current_balance == 100.0
    assert len(outbox_rows(raw, entry_id)) == 1
    assert raw.execute("SELECT posted_by FROM gl_journal_entries WHERE id = ?", (entry_id,)).fetchone()[0] == "ann"


@pytest.mark.parametrize(
    "lines, totals, message",
    [
        ([("asset", "100", "0"), ("revenue", "0", "60")], None,
         "Journal entry {id} does not balance: debits 100 != credits 60"),
        ([("asset", "90", "0"), ("revenue", "0", "90")], ("100", "100"),
         "Journal entry {id} does not balance: debits 90 != credits 90"),
        ([("asset", "50", "50"), ("revenue", "0", "0")], ("50", "50"),
         "Journal line 1 of entry {id} must have either a positive debit or a positive credit, not both and not neither"),
        ([("asset", "10", "0"), ("revenue", "0", "0")], ("10", "0"),
         "Journal line 2 of entry {id} must have either a positive debit or a positive credit, not both and not neither"),
        ([("asset", "-5", "0"), ("revenue", "0", "-5")], None,
         "Journal line 1 of entry {id} must have either a positive debit or a positive credit, not both and not neither"),
        ([], ("0", "0"), "Validation error: Entry cannot be posted - must be draft and balanced"),
    ],
)
def test_refused_drafts_stay_drafts(gl, raw, period, accounts, lines, totals, message):
    entry_id = seed_entry(raw, period, [(accounts[k], d, c) for k, d, c in lines], totals=totals)
    before = balances(gl, accounts)
    with pytest.raises(RuntimeError) as e:
        gl.post_journal_entry(entry_id, "ann")
    assert e.value.args == (message.format(id=entry_id),)
    assert balances(gl, accounts) == before
    assert gl.get_journal_entry(entry_id).status == "Draft"
    assert outbox_rows(raw, entry_id) == []


def test_posting_an_unknown_entry(gl):
    with pytest.raises(RuntimeError) as e:
        gl.post_journal_entry(str(uuid.uuid4()), "ann")
    assert e.value.args == ("Record not found",)


def test_an_empty_poster_is_stored_as_given(gl, raw, period, accounts):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "1", "0"), (accounts["revenue"], "0", "1")])
    assert gl.post_journal_entry(posted_by="", id=entry_id).status == "Posted"
    assert raw.execute("SELECT posted_by FROM gl_journal_entries WHERE id = ?", (entry_id,)).fetchone()[0] == ""


# Posting into books that were closed after the draft was made would change
# closed figures; the engine refuses it and the draft stays as it was.
@pytest.mark.parametrize("status", ["closed", "locked"])
def test_a_draft_in_a_period_no_longer_open_is_not_posted(gl, raw, period, accounts, status):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "1", "0"), (accounts["revenue"], "0", "1")])
    raw.execute("UPDATE gl_periods SET status = ?", (status,))
    with pytest.raises(RuntimeError) as e:
        gl.post_journal_entry(entry_id, "late")
    assert e.value.args == ("Validation error: Period is not open for posting",)
    assert gl.get_journal_entry(entry_id).status == "Draft"
    assert gl.get_account(accounts["asset"]).current_balance == 0.0
    assert outbox_rows(raw, entry_id) == []


@pytest.mark.parametrize("call, name", [
    (lambda gl: gl.post_journal_entry(None, "ann"), "id"),
    (lambda gl: gl.post_journal_entry(str(uuid.uuid4()), None), "posted_by"),
    (lambda gl: gl.get_journal_entry(1), "id"),
])
def test_wrong_argument_types(gl, call, name):
    with pytest.raises(TypeError) as e:
        call(gl)
    assert e.value.__notes__ == ["while processing '%s'" % name]


@pytest.mark.parametrize(
    "stored, shown",
    [("draft", "Draft"), ("pending", "Pending"), ("posted", "Posted"), ("voided", "Voided"),
     ("reversed", "Reversed"), ("VOIDED", "Voided")],
)
def test_entry_status_reads_as_its_variant_name(gl, raw, period, accounts, stored, shown):
    entry_id = seed_entry(raw, period, [(accounts["asset"], "1", "0")], status=stored, description="",
                          entry_date="2025-12-31")
    entry = gl.get_journal_entry(entry_id)
    assert (entry.status, entry.description, entry.entry_date) == (shown, "", "2025-12-31")
    assert entry.entry_number == "JE-" + entry_id[:8]


def test_unknown_entry_is_none_and_a_bad_row_is_the_bare_error(gl, raw, period, accounts):
    assert gl.get_journal_entry(str(uuid.uuid4())) is None
    entry_id = seed_entry(raw, period, [(accounts["asset"], "1", "0")], status="closed")
    with pytest.raises(RuntimeError) as e:
        gl.get_journal_entry(entry_id)
    assert e.value.args == (
        "Database error: Conversion error from type Text at index: 12, Unknown journal entry status: closed",)
