"""x402.settle through execute_kernel_command on a file database."""
import pytest

from commands_support import count, new_id, outbox, receipts, rejected, run, seed_intent, settle, succeeded


def intent_row(raw, intent_id):
    return raw.execute("SELECT status, tx_hash, block_number, settled_at = updated_at FROM x402_payment_intents"
                       " WHERE id = ?", (intent_id,)).fetchone()


def test_settlement_publishes_display_texts_and_receipts_json_names(commerce, raw):
    intent_id = seed_intent(raw, asset="usdc", network="arc-testnet")
    receipt = run(commerce, settle(intent_id, tx_hash=" 0xabc ", block=9223372036854775807))
    result = succeeded(receipt)
    assert (result["asset"], result["network"], result["status"]) == ("usdc", "arc_testnet", "settled")
    assert (result["tx_hash"], result["block_number"]) == (" 0xabc ", 9223372036854775807)
    assert intent_row(raw, intent_id) == ("settled", " 0xabc ", 9223372036854775807, 1)
    [(row_id, aggregate, event)] = outbox(raw, "x402.intent_settled.v1")
    assert receipt["event_ids"] == [row_id] and aggregate == receipt["aggregate_id"] == intent_id
    assert event == {"intent_id": intent_id, "tx_hash": " 0xabc ", "block_number": 9223372036854775807,
                     "amount": "2500000", "amount_decimal": "2.5", "asset": "USDC", "network": "arc-testnet"}


def test_an_unknown_intent_s_rejection_replays_after_the_intent_exists(commerce, raw):
    intent_id = new_id()
    first = run(commerce, settle(intent_id))
    rejected(first, "commerce.x402.intent_not_found", "x402 payment intent does not exist")
    seed_intent(raw, intent_id=intent_id)
    assert run(commerce, settle(intent_id)) == first
    assert intent_row(raw, intent_id)[0] == "sequenced"


def test_preview_preview_apply_leaves_one_row_and_two_chained_entries(commerce, raw):
    intent_id = seed_intent(raw)
    preview = run(commerce, settle(intent_id, mode="preview"))
    assert (preview["status"], preview["result"]["status"], preview["aggregate_id"]) == (
        "previewed", "settled", intent_id)
    assert run(commerce, settle(intent_id, mode="preview")) == preview
    assert intent_row(raw, intent_id)[0] == "sequenced"
    applied = run(commerce, settle(intent_id))
    succeeded(applied)
    rows = raw.execute("SELECT receipt_id, previous_audit_hash, audit_hash FROM kernel_receipt_audit_log"
                       " ORDER BY sequence").fetchall()
    assert count(raw, "kernel_receipts") == 1
    assert len(rows) == 2
    assert rows[1][1] == rows[0][2]
    assert (rows[0][0], rows[1][0]) == (preview["receipt_id"], applied["receipt_id"])
    assert rows[1][2] == applied["audit_hash"]


def test_a_block_beyond_the_storable_range_previews_and_fails_its_write_whole(commerce, raw):
    intent_id = seed_intent(raw)
    block = 9223372036854775808
    preview = run(commerce, settle(intent_id, key="p", block=block, mode="preview"))
    assert (preview["status"], preview["result"]["block_number"]) == ("previewed", block)
    before = receipts(raw)
    with pytest.raises(RuntimeError) as failure:
        run(commerce, settle(intent_id, key="a", block=block))
    assert str(failure.value) == "Kernel execution failed: Database error: out of range integral type conversion attempted"
    assert receipts(raw) == before
    assert outbox(raw, "x402.intent_settled.v1") == []
    assert intent_row(raw, intent_id) == ("sequenced", None, None, None)
    # The refusal is the write's: an envelope refused earlier keeps its own answer.
    rejected(run(commerce, settle(intent_id, key="e", block=block, expected_version=1)),
             "kernel.expected_version_not_applicable", "x402 payment intents do not expose an aggregate version")
    rejected(run(commerce, settle(new_id(), key="n", block=block)),
             "commerce.x402.intent_not_found", "x402 payment intent does not exist")


@pytest.mark.parametrize("status", ["batched", "settled", "created", "cancelled"])
def test_only_sequenced_intents_settle(commerce, raw, status):
    intent_id = seed_intent(raw, status=status)
    rejected(run(commerce, settle(intent_id)), "commerce.x402.intent_not_sequenced",
             "cannot settle intent in %s status" % status)


def test_payload_checks_and_conflicts(commerce, raw):
    intent_id = seed_intent(raw)
    rejected(run(commerce, settle(intent_id, tx_hash=" \u2003", expected_version=2)),
             "commerce.x402.validation_failed", "intent_id and tx_hash are required")
    rejected(run(commerce, settle(intent_id, key="k2", expected_version=2)),
             "kernel.expected_version_not_applicable", "x402 payment intents do not expose an aggregate version")
    run(commerce, settle(intent_id, key="k3"))
    conflict = run(commerce, settle(intent_id, key="k3", block=124))
    rejected(conflict, "kernel.idempotency_conflict")
    assert conflict["policy"] is None
    assert len(outbox(raw, "x402.intent_settled.v1")) == 1


@pytest.mark.parametrize("sql", [
    "UPDATE x402_payment_intents SET payer_signature = '11', signing_hash = 'nothing' WHERE id = ?",
    "UPDATE x402_payment_intents SET valid_until = 1 WHERE id = ?",
    "UPDATE x402_payment_intents SET amount_decimal = '999', chain_id = 1, payee_address = '' WHERE id = ?",
], ids=["unsigned", "expired", "terms_off"])
def test_settlement_looks_at_the_status_alone(commerce, raw, sql):
    # What docs/x402.md says a host must check itself before sending x402.settle.
    intent_id = seed_intent(raw)
    raw.execute(sql, (intent_id,))
    succeeded(run(commerce, settle(intent_id)))
    assert intent_row(raw, intent_id)[0] == "settled"


# Rows as the intent store reads them: each column set to a spelling or shape
# the store accepts, the receipt showing the value read, the event its display.
STORED_FORMS = [
    ("network", "mainnet", "network", "ethereum"),
    ("network", "eth", "network", "ethereum"),
    ("network", "Sepolia", "network", "ethereum_sepolia"),
    ("network", "ARB", "network", "arbitrum"),
    ("network", "op", "network", "optimism"),
    ("network", "KES", "network", "kes_chain"),
    ("asset", "Tether", "asset", "usdt"),
    ("payer_signature_bundle", '["00ff"]', "payer_signature_bundle", {"ml_dsa_65_signature": "00ff"}),
    ("payer_public_key_bundle", '["ABcd"]', "payer_public_key_bundle", {"ml_dsa_65_public_key": "abcd"}),
    ("payer_signature_bundle", '{"note":1,"ml_dsa_65_signature":"0A"}', "payer_signature_bundle",
     {"ml_dsa_65_signature": "0a"}),
    ("payer_signature_scheme", "ML_DSA65", "payer_signature_scheme", "ml_dsa65"),
    ("status", "SEQUENCED", "status", "settled"),
    ("status", "Sequenced", "status", "settled"),
]


@pytest.mark.parametrize("column, stored, key, shown", STORED_FORMS,
                         ids=["%s=%s" % (c, s) for c, s, _, _ in STORED_FORMS])
def test_every_form_the_intent_store_reads_settles(commerce, raw, column, stored, key, shown):
    intent_id = seed_intent(raw)
    raw.execute("UPDATE x402_payment_intents SET %s = ? WHERE id = ?" % column, (stored, intent_id))
    preview = run(commerce, settle(intent_id, mode="preview"))
    assert preview["status"] == "previewed" and preview["result"][key] == shown
    result = succeeded(run(commerce, settle(intent_id)))
    assert result[key] == shown and result["status"] == "settled"
    assert intent_row(raw, intent_id) == ("settled", "0xabc", 123, 1)
    [(_, _, event)] = outbox(raw, "x402.intent_settled.v1")
    if column == "network":
        assert event["network"] == shown
    if column == "asset":
        assert event["asset"] == "TETHER"


def kernel_failure(commerce, env):
    with pytest.raises(RuntimeError) as e:
        run(commerce, env)
    return str(e.value)


@pytest.mark.parametrize("column, stored, message", [
    ("network", "mainnet ", "Invalid kestrune_core::models::x402::X402Network for x402_intent.network: 'mainnet '"
                            " - Matching variant not found"),
    ("payer_signature_bundle", '["00ff", "11"]',
     "Invalid JSON for x402_intent.payer_signature_bundle: trailing characters at line 1 column 10"),
    ("payer_signature_bundle", '{"ml_dsa_65_signature":"0x00"}',
     "Invalid JSON for x402_intent.payer_signature_bundle: Invalid character 'x' at position 1 at line 1 column 29"),
    ("payer_public_key_bundle", '{"other":"00"}',
     "Invalid JSON for x402_intent.payer_public_key_bundle: missing field `ml_dsa_65_public_key` at line 1 column 14"),
], ids=["network_with_blank", "bundle_of_two", "bundle_with_prefix", "bundle_without_key"])
def test_a_row_the_intent_store_refuses_fails_whole_with_its_text(commerce, raw, column, stored, message):
    intent_id = seed_intent(raw)
    raw.execute("UPDATE x402_payment_intents SET %s = ? WHERE id = ?" % column, (stored, intent_id))
    text = kernel_failure(commerce, settle(intent_id))
    assert text.startswith("Kernel execution failed: Database error: ") and text.endswith(", " + message), text
    assert receipts(raw) == (0, 0) and outbox(raw, "x402.intent_settled.v1") == []
    assert intent_row(raw, intent_id)[0] == "sequenced"


@pytest.mark.parametrize("stored", ["sequenced", "SEQUENCED"])
def test_a_guarded_write_that_changes_nothing_is_a_conflict_and_leaves_nothing(commerce, raw, stored):
    intent_id = seed_intent(raw, status=stored)
    raw.execute("CREATE TRIGGER hold_intent BEFORE UPDATE ON x402_payment_intents BEGIN SELECT RAISE(IGNORE); END")
    env = settle(intent_id)
    assert kernel_failure(commerce, env) == "Kernel execution failed: Conflict: x402 intent was modified concurrently"
    assert receipts(raw) == (0, 0) and outbox(raw, "x402.intent_settled.v1") == []
    assert intent_row(raw, intent_id)[0] == stored
    raw.execute("DROP TRIGGER hold_intent")
    succeeded(run(commerce, env))
    assert intent_row(raw, intent_id)[0] == "settled"
