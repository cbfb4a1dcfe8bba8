"""The escrow commands as docs/kernel.md runs them: its sample policy
(examples/escrow_policy.json), the host's treasury agent, and the parties'
agents delegated by their wallets, in the tenant "demo" and the store "main"."""
import json
import os

from escrow_support import envelope, instant, run  # noqa: F401

README_POLICY = json.load(open(os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples",
                                            "escrow_policy.json")))
BUYER = "0xB0B0"
SELLER = "0x5E11"
CAPS = ["escrow.create", "escrow.fund", "escrow.release", "escrow.refund", "escrow.flag", "dispute.file",
        "dispute.evidence", "dispute.resolve"]
HOST = {"id": "treasury-bot", "kind": "agent", "delegated_by": "host", "tenant_id": "demo", "capabilities": CAPS}


def agent(delegated_by, agent_id="party-agent"):
    return {"id": agent_id, "kind": "agent", "delegated_by": delegated_by, "tenant_id": "demo", "capabilities": CAPS}


def execute(commerce, command_type, payload, principal=HOST):
    return run(commerce, envelope(command_type, payload, principal, store="main"), README_POLICY)


def funded_escrow(commerce, buyer=BUYER, seller=SELLER):
    created = execute(commerce, "a2a.escrow.create",
                      {"buyer_address": buyer, "seller_address": seller, "amount": "120.00", "asset": "USDC",
                       "network": "base", "expires_at": instant(days=7)})
    assert created["status"] == "succeeded", created
    escrow_id = created["result"]["id"]
    assert execute(commerce, "a2a.escrow.fund", {"escrow_id": escrow_id})["status"] == "succeeded"
    return escrow_id


def file_dispute(commerce, escrow_id, claimant, principal):
    return execute(commerce, "a2a.dispute.file",
                   {"escrow_id": escrow_id, "claimant_address": claimant, "reason": "never arrived",
                    "category": "non_delivery", "evidence_deadline": instant(days=2),
                    "review_deadline": instant(days=5)}, principal)
