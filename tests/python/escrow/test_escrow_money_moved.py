"""What an escrow's records say about money, under docs/kernel.md's sample
policy: a split hands out exactly the escrow amount, a seller_fulfilled
condition waits for the escrow's own quote only, and the refund event of an
escrow that was never funded says that nothing was held."""
import json

import pytest

from escrow_support import commerce, db_path, escrow_row, outbox, query, quote, refused, seed_escrow  # noqa: F401
from readme_policy_support import BUYER, HOST, SELLER, agent, execute, file_dispute, funded_escrow


@pytest.mark.parametrize(("buyer_amount", "seller_amount"), [
    ("120", "0.0000000000000000000000000001"),
    ("0.0000000000000000000000000001", "120.00"),
    ("60.000000000000000000000000001", "60"),
])
def test_a_split_that_only_rounds_to_the_amount_does_not_balance(commerce, db_path, buyer_amount, seller_amount):
    escrow_id = funded_escrow(commerce)
    dispute_id = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))["result"]["id"]
    receipt = execute(commerce, "a2a.dispute.resolve",
                      {"dispute_id": dispute_id, "resolution_type": "split", "buyer_amount": buyer_amount,
                       "seller_amount": seller_amount}, agent("arbitration-house", "arbiter"))
    assert refused(receipt) == ("commerce.a2a.dispute.allocations_do_not_balance",
                                "buyer and seller allocations must be non-negative and sum exactly to escrow amount",
                                dispute_id)
    assert escrow_row(db_path, escrow_id) == ("disputed",)
    exact = execute(commerce, "a2a.dispute.resolve",
                    {"dispute_id": dispute_id, "resolution_type": "split", "buyer_amount": "119.9999",
                     "seller_amount": "0.0001"}, agent("arbitration-house", "arbiter"))
    assert exact["status"] == "succeeded", exact
    assert escrow_row(db_path, escrow_id) == ("resolved",)


@pytest.mark.parametrize(("escrow_quote", "named"), [
    ("q-own", {"quoteId": "q-other"}),   # another escrow's fulfilled quote
    ("q-own", {"quote_id": "q-other"}),
    (None, {"quoteId": "q-other"}),      # an escrow that pays for no quote
])
def test_another_escrow_s_fulfilled_quote_does_not_release_this_one(commerce, db_path, escrow_quote, named):
    quote(db_path, "q-other", "fulfilled")
    quote(db_path, "q-own", "pending")
    condition = dict({"type": "seller_fulfilled"}, **named)
    escrow_id = seed_escrow(db_path, "active", tenant="demo", store="main", quote_id=escrow_quote,
                            release_conditions=json.dumps([condition]))
    receipt = execute(commerce, "a2a.escrow.release", {"escrow_id": escrow_id})
    assert refused(receipt) == ("commerce.a2a.escrow_conditions_unmet", "not all escrow release conditions are met",
                                escrow_id)
    assert escrow_row(db_path, escrow_id) == ("active",)


@pytest.mark.parametrize(("status", "held"), [("created", False), ("active", True), ("funded", True),
                                               ("disputed", True)])
def test_the_refund_event_tells_whether_anything_was_held(commerce, db_path, status, held):
    escrow_id = seed_escrow(db_path, status, tenant="demo", store="main", amount=12000, amount_decimal="120.00")
    receipt = execute(commerce, "a2a.escrow.refund", {"escrow_id": escrow_id, "reason": "expired"})
    assert receipt["status"] == "succeeded", receipt
    event_type, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert event_type == "a2a.escrow_refunded.v1"
    # The shape is the one peers read, with one member more.
    assert event == {"amount_decimal": "120.00", "asset": "USDC", "buyer_address": "0xbuyer",
                     "escrow_id": escrow_id, "funds_held": held, "network": "base", "payment_id": None,
                     "quote_id": None, "reason": "expired", "seller_address": "0xseller", "status": "refunded"}


def test_refunding_a_created_escrow_through_its_life_says_nothing_was_held(commerce, db_path):
    created = execute(commerce, "a2a.escrow.create",
                      {"buyer_address": BUYER, "seller_address": SELLER, "amount": "120.00", "asset": "USDC",
                       "network": "base", "expires_at": "2036-06-01T00:00:00Z"})
    receipt = execute(commerce, "a2a.escrow.refund", {"escrow_id": created["result"]["id"]}, HOST)
    _, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert (event["funds_held"], event["amount_decimal"]) == (False, "120.00")
    assert query(db_path, "SELECT count(*) FROM kernel_outbox WHERE event_type = 'a2a.escrow_funded.v1'") == [(0,)]
