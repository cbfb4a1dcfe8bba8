"""ledger.post through execute_kernel_command on a file database."""
import pytest

from commands_support import (count, new_id, outbox, post, receipts, rejected, run, seed_entry, seed_period,
                              succeeded)

KINDS = [("1010", "asset"), ("2010", "liability"), ("3100", "equity"), ("4010", "revenue"), ("5010", "expense")]


@pytest.fixture
def accounts(commerce):
    gl = commerce.general_ledger
    return {kind: gl.create_account(number, kind.title(), kind).id for number, kind in KINDS}


def balance(raw, account_id):
    return raw.execute("SELECT current_balance FROM gl_accounts WHERE id = ?", (account_id,)).fetchone()[0]


@pytest.mark.parametrize(
    "kind, debit, credit, moved",
    [
        ("asset", "100", "0", "100"),
        ("asset", "0", "100", "-100"),
        ("expense", "30", "0", "30"),
        ("liability", "0", "20", "20"),
        ("equity", "7.5", "0", "-7.5"),
        ("revenue", "0", "100", "100"),
        ("revenue", "100", "0", "-100"),
    ],
)
def test_posting_moves_each_balance_by_its_account_type(commerce, raw, accounts, kind, debit, credit, moved):
    other = accounts["asset" if kind != "asset" else "equity"]
    entry_id = seed_entry(raw, seed_period(raw), [(accounts[kind], debit, credit), (other, credit, debit)])
    receipt = run(commerce, post(entry_id))
    result = succeeded(receipt)
    assert float(balance(raw, accounts[kind])) == float(moved)
    assert (result["status"], result["posted_by"], len(result["lines"])) == ("posted", "clerk", 2)
    assert raw.execute("SELECT status, posted_by FROM gl_journal_entries WHERE id = ?", (entry_id,)).fetchone() == (
        "posted", "clerk")
    [(row_id, aggregate, event)] = outbox(raw, "ledger.journal_entry_posted.v1")
    assert receipt["event_ids"] == [row_id] and aggregate == receipt["aggregate_id"] == entry_id
    assert (event["line_count"], event["posted_by"], event["status"]) == (2, "clerk", "posted")


def test_reposting_replays_under_its_key_and_is_refused_under_another(commerce, raw, accounts):
    entry_id = seed_entry(raw, seed_period(raw), [(accounts["asset"], "10", "0"), (accounts["revenue"], "0", "10")])
    first = run(commerce, post(entry_id))
    assert run(commerce, post(entry_id)) == first
    assert run(commerce, post(entry_id, mode="preview")) == first
    rejected(run(commerce, post(entry_id, key="post-2")), "commerce.ledger.entry_not_postable",
             "Validation error: Entry cannot be posted - must be draft and balanced")
    assert balance(raw, accounts["asset"]) == "10"
    assert len(outbox(raw, "ledger.journal_entry_posted.v1")) == 1


def test_a_missing_account_fails_the_command_and_keeps_every_balance(commerce, raw, accounts):
    entry_id = seed_entry(raw, seed_period(raw), [(accounts["asset"], "10", "0"), (new_id(), "0", "10")])
    with pytest.raises(RuntimeError, match="Record not found"):
        run(commerce, post(entry_id))
    assert balance(raw, accounts["asset"]) == "0"
    assert receipts(raw) == (0, 0)
    assert count(raw, "kernel_outbox") == 0
    assert raw.execute("SELECT status FROM gl_journal_entries").fetchone() == ("draft",)


@pytest.mark.parametrize("status", ["closed", "locked"])
@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_an_entry_of_a_period_not_open_is_not_postable(commerce, raw, accounts, status, mode):
    entry_id = seed_entry(raw, seed_period(raw, status),
                          [(accounts["asset"], "10", "0"), (accounts["revenue"], "0", "10")])
    rejected(run(commerce, post(entry_id, mode=mode)), "commerce.ledger.entry_not_postable",
             "Validation error: Period is not open for posting")
    assert balance(raw, accounts["asset"]) == "0"


def test_preview_shows_the_posted_entry_and_writes_nothing_else(commerce, raw, accounts):
    entry_id = seed_entry(raw, seed_period(raw), [(accounts["asset"], "10", "0"), (accounts["revenue"], "0", "10")])
    preview = run(commerce, post(entry_id, posted_by=" ann ", mode="preview"))
    assert preview["status"] == "previewed"
    assert (preview["result"]["status"], preview["result"]["posted_by"]) == ("posted", " ann ")
    assert preview["result"]["posted_at"] == preview["result"]["updated_at"]
    assert balance(raw, accounts["asset"]) == "0"
    assert count(raw, "kernel_outbox") == 0


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_an_unknown_entry_is_rejected(commerce, raw, mode):
    rejected(run(commerce, post(new_id(), mode=mode)), "commerce.ledger.entry_not_found",
             "journal entry does not exist")


def test_unbalanced_and_blank_poster(commerce, raw, accounts):
    entry_id = seed_entry(raw, seed_period(raw), [(accounts["asset"], "10", "0"), (accounts["revenue"], "0", "9")])
    rejected(run(commerce, post(entry_id)), "commerce.ledger.entry_unbalanced")
    rejected(run(commerce, post(entry_id, posted_by="  ", key="k2", expected_version=1)),
             "commerce.ledger.validation_failed", "journal_entry_id and posted_by are required")
