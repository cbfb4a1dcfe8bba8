"""The request hash of each command over its semantic payload, and the
timestamp texts written into columns and JSON."""
import pytest

from escrow_commands_support import BUYER, SELLER, create_payload, envelope, principal, query, request_hash, run
from escrow_commands_support import db_path, commerce, shop  # noqa: F401 (fixtures)


def create_form(p):
    return {"quote_id": p.get("quote_id"), "payment_id": p.get("payment_id"), "buyer_address": p["buyer_address"],
            "seller_address": p["seller_address"], "amount": p["amount"], "asset": p["asset"], "network": p["network"],
            "release_conditions": p.get("release_conditions", []), "expires_at": p["expires_at"],
            "auto_release_after": p.get("auto_release_after"), "metadata": p.get("metadata")}


CASES = [
    ("a2a.escrow.create", create_payload(amount="12.50", expires_at="2099-01-01T00:00:00.250Z", quote_id=" q",
                                         release_conditions=[{"completed": True}], metadata={"b": 1}), None),
    ("a2a.escrow.fund", {"escrow_id": " e1 "}, {"escrow_id": " e1 "}),
    ("a2a.escrow.release", {"escrow_id": "e1"}, {"escrow_id": "e1"}),
    ("a2a.escrow.refund", {"escrow_id": "e1"}, {"escrow_id": "e1", "reason": None}),
    ("a2a.escrow.refund", {"escrow_id": "e1", "reason": ""}, {"escrow_id": "e1", "reason": ""}),
    ("a2a.escrow.dispute", {"escrow_id": "e1", "reason": " r "}, {"escrow_id": "e1", "reason": " r ", "category": None}),
    ("a2a.dispute.file", {"escrow_id": "e1", "claimant_address": BUYER, "reason": " r ", "category": "c",
                          "evidence_deadline": "2099-01-01T00:00:00Z", "review_deadline": "2099-01-02T00:00:00.123456Z"},
     {"escrow_id": "e1", "claimant_address": BUYER, "reason": " r ", "category": "c",
      "evidence_deadline": "2099-01-01T00:00:00Z", "review_deadline": "2099-01-02T00:00:00.123456Z", "metadata": None}),
    ("a2a.dispute.evidence.submit", {"dispute_id": "d1", "submitted_by": BUYER, "evidence_type": "t", "title": " t ",
                                     "content": "c"},
     {"dispute_id": "d1", "submitted_by": BUYER, "evidence_type": "t", "title": " t ", "description": None, "content": "c"}),
    ("a2a.dispute.resolve", {"dispute_id": "d1", "resolution_type": "split", "buyer_amount": 40.5, "seller_amount": "59.50"},
     {"dispute_id": "d1", "resolution_type": "split", "buyer_amount": "40.5", "seller_amount": "59.50", "note": None}),
    ("a2a.dispute.resolve", {"dispute_id": "d1", "resolution_type": "escalated", "note": "n"},
     {"dispute_id": "d1", "resolution_type": "escalated", "buyer_amount": None, "seller_amount": None, "note": "n"}),
]


@pytest.mark.parametrize("command_type,payload,form", CASES)
def test_request_hash(shop, command_type, payload, form):
    env = envelope(command_type, payload, who=principal(BUYER, capabilities=["z", "a", "z"]))
    r = run(shop.commerce, env)
    stored = query(shop.db, "SELECT request_hash FROM kernel_receipts WHERE idempotency_key = ?", env["idempotency_key"])
    assert stored == [(request_hash(env, form if form is not None else create_form(payload)),)], r


def test_offsets_and_fractions(shop):
    r = shop.run("a2a.escrow.create", create_payload(expires_at="2099-01-01T02:00:00.250+02:00",
                                                     auto_release_after="2098-12-31T00:00:00.000001Z"))
    esc = r["result"]
    assert (esc["expires_at"], esc["auto_release_after"]) == ("2099-01-01T00:00:00.250Z", "2098-12-31T00:00:00.000001Z")
    assert query(shop.db, "SELECT expires_at, auto_release_after FROM a2a_escrows") == [
        ("2099-01-01T00:00:00.250+00:00", "2098-12-31T00:00:00.000001+00:00")]
