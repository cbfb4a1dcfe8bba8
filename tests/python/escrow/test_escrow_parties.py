"""Who a party is: wallet addresses compared in their canonical form (blanks
trimmed, hexadecimal in lower case) in every party check of the escrow and
dispute commands, under docs/kernel.md's sample policy; stored texts stay as the
caller wrote them. A text with an invisible or look-alike character, or a
blank inside, is no address and is refused."""
import pytest

from escrow_support import commerce, db_path, escrow_row, query, refused  # noqa: F401
from readme_policy_support import BUYER, CAPS, SELLER, agent, execute, file_dispute, funded_escrow, instant

@pytest.mark.parametrize("seller", ["0xb0b0", " 0xB0B0", "0XB0B0\t", "0xB0b0\u00a0"])
def test_buyer_and_seller_spelled_two_ways_are_one_party(commerce, db_path, seller):
    receipt = execute(commerce, "a2a.escrow.create",
                      {"buyer_address": BUYER, "seller_address": seller, "amount": "120.00", "asset": "USDC",
                       "network": "base", "expires_at": instant(days=7)})
    assert refused(receipt) == ("commerce.a2a.escrow.validation_failed",
                                "buyer_address and seller_address must differ", None)
    assert query(db_path, "SELECT count(*) FROM a2a_escrows") == [(0,)]


@pytest.mark.parametrize(("resolver", "delegated_by"), [
    ("resolver-bot", "0xb0b0"),      # delegated by the buyer, in lower case
    ("resolver-bot", "0xB0B0 "),     # delegated by the buyer, with a trailing blank
    ("resolver-bot", " 0x5e11"),     # delegated by the seller
    ("0xb0b0", "someone-else"),      # the buyer's own wallet as the principal
])
def test_a_party_in_another_spelling_cannot_resolve_its_own_dispute(commerce, db_path, resolver, delegated_by):
    escrow_id = funded_escrow(commerce)
    filed = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))
    assert filed["status"] == "succeeded", filed
    dispute_id = filed["result"]["id"]
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"},
                      agent(delegated_by, resolver))
    assert refused(receipt) == ("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute",
                                dispute_id)
    assert escrow_row(db_path, escrow_id) == ("disputed",)
    assert query(db_path, "SELECT status FROM a2a_disputes WHERE id = ?", dispute_id) == [("filed",)]


def test_a_party_files_and_submits_evidence_under_any_spelling_and_texts_stay_as_given(commerce, db_path):
    escrow_id = funded_escrow(commerce)
    # The buyer's agent, delegated by "0xb0b0 ", files as " 0XB0B0": one party, the buyer.
    filed = file_dispute(commerce, escrow_id, " 0XB0B0", agent("0xb0b0 "))
    assert filed["status"] == "succeeded", filed
    dispute = filed["result"]
    assert (dispute["claimant_address"], dispute["respondent_address"]) == (" 0XB0B0", SELLER)
    evidence = execute(commerce, "a2a.dispute.evidence.submit",
                       {"dispute_id": dispute["id"], "submitted_by": "0x5e11", "evidence_type": "tracking",
                        "title": "Carrier record", "content": "delivered"}, agent("0X5E11"))
    assert evidence["status"] == "succeeded", evidence
    assert evidence["result"]["submitted_by"] == "0x5e11"
    assert escrow_row(db_path, escrow_id, "buyer_address, seller_address") == (BUYER, SELLER)
    assert query(db_path, "SELECT claimant_address, respondent_address FROM a2a_disputes") == [(" 0XB0B0", SELLER)]



# Texts that look like (or hide inside) the buyer's "0xB0B0" but are no address.
NOT_ADDRESSES = [
    ("zero-width space", "0xB0B0\u200b"),
    ("byte-order mark", "\ufeff0xB0B0"),
    ("nul", "0xB0B0\x00"),
    ("combining accent", "0xB0B0\u0301"),
    ("full-width zero", "\uff10xB0B0"),
    ("cyrillic ha", "0\u0445B0B0"),
    ("greek capitals", "0x\u0392\u039fB0"),
    ("soft hyphen", "0xB\u00ad0B0"),
    ("inner blank", "0xB0 B0"),
    ("inner tab", "0xB0\tB0"),
]
SPELLING_IDS = [name for name, _ in NOT_ADDRESSES]


@pytest.mark.parametrize("role", ["buyer_address", "seller_address"])
@pytest.mark.parametrize("name,spelling", NOT_ADDRESSES, ids=SPELLING_IDS)
def test_an_escrow_party_that_is_no_address_is_refused(commerce, db_path, role, name, spelling):
    payload = {"buyer_address": "0xCAFE", "seller_address": "0xCAFE", "amount": "120.00", "asset": "USDC",
               "network": "base", "expires_at": instant(days=7)}
    payload[role] = spelling
    receipt = execute(commerce, "a2a.escrow.create", payload)
    assert refused(receipt) == ("commerce.a2a.escrow.validation_failed", role + " is not a valid address", None)
    assert query(db_path, "SELECT count(*) FROM a2a_escrows") == [(0,)]


@pytest.mark.parametrize("name,spelling", NOT_ADDRESSES, ids=SPELLING_IDS)
def test_a_claimant_that_is_no_address_is_refused(commerce, db_path, name, spelling):
    # An escrow stored with such a seller (as one written before the check was) cannot be disputed by it.
    escrow_id = funded_escrow(commerce)
    query(db_path, "UPDATE a2a_escrows SET seller_address = ? WHERE id = ?", spelling, escrow_id)
    receipt = file_dispute(commerce, escrow_id, spelling, agent(spelling))
    assert refused(receipt)[:2] == ("commerce.a2a.dispute.validation_failed",
                                    "claimant_address is not a valid address")
    assert query(db_path, "SELECT count(*) FROM a2a_disputes") == [(0,)]
    assert escrow_row(db_path, escrow_id) == ("active",)


@pytest.mark.parametrize("name,spelling", NOT_ADDRESSES, ids=SPELLING_IDS)
def test_an_evidence_submitter_that_is_no_address_is_refused(commerce, db_path, name, spelling):
    escrow_id = funded_escrow(commerce)
    dispute_id = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))["result"]["id"]
    query(db_path, "UPDATE a2a_disputes SET respondent_address = ? WHERE id = ?", spelling, dispute_id)
    receipt = execute(commerce, "a2a.dispute.evidence.submit",
                      {"dispute_id": dispute_id, "submitted_by": spelling, "evidence_type": "tracking",
                       "title": "Carrier record", "content": "delivered"}, agent(spelling))
    assert refused(receipt)[:2] == ("commerce.a2a.dispute.evidence.validation_failed",
                                    "submitted_by is not a valid address")
    assert query(db_path, "SELECT count(*) FROM a2a_dispute_evidence") == [(0,)]


# A blank inside is printable ASCII: a reader tells "0xB0 B0" from "0xB0B0" as "Ops Desk" from "OpsDesk", so as a
# resolver's name it is no party (RESOLVERS below); every other spelling here still passes for the buyer.
UNREADABLE = [(name, spelling) for name, spelling in NOT_ADDRESSES if name != "inner blank"]


@pytest.mark.parametrize("field", ["id", "delegated_by"])
@pytest.mark.parametrize("name,spelling", UNREADABLE, ids=[name for name, _ in UNREADABLE])
def test_a_party_spelled_as_no_address_cannot_resolve_its_own_dispute(commerce, db_path, field, name, spelling):
    escrow_id = funded_escrow(commerce)
    dispute_id = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))["result"]["id"]
    resolver = agent("host", "resolver-bot")
    resolver[field] = spelling
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"},
                      resolver)
    assert refused(receipt)[:2] == ("commerce.a2a.escrow.validation_failed",
                                    "the resolving principal is not a valid address")
    assert escrow_row(db_path, escrow_id) == ("disputed",)
    assert query(db_path, "SELECT status FROM a2a_disputes WHERE id = ?", dispute_id) == [("filed",)]


def test_base58_addresses_differing_in_case_stay_two_parties(commerce, db_path):
    buyer, seller = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU", "7xkxtg2cw87d97txjsdpbd5jbkhetqa83tzrujosgasu"
    escrow_id = funded_escrow(commerce, buyer, seller)
    filed = file_dispute(commerce, escrow_id, seller, agent(seller))
    assert filed["status"] == "succeeded", filed
    assert (filed["result"]["claimant_address"], filed["result"]["respondent_address"]) == (seller, buyer)
    # The buyer's wallet, a stranger to the seller's spelling only by case, is still a party.
    receipt = execute(commerce, "a2a.dispute.resolve",
                      {"dispute_id": filed["result"]["id"], "resolution_type": "full_refund"}, agent(buyer))
    assert refused(receipt)[:2] == ("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute")


# A principal's id is a name the host gives, not an address: it resolves unless it is, acts for, or only looks
# like a party. (name, principal, refusal or None)
LOOK_ALIKE = ("commerce.a2a.escrow.validation_failed", "the resolving principal is not a valid address")
RESOLVERS = [
    ("arbiter named with a blank", {"id": "Ops Desk", "kind": "human"}, None),
    ("accented name", {"id": "Jos\u00e9 Garc\u00eda", "kind": "human"}, None),
    ("cyrillic name", {"id": "\u0410\u0440\u0431\u0438\u0442\u0440", "kind": "human"}, None),
    ("agent delegated by a firm", {"id": "arbiter-bot", "kind": "agent", "delegated_by": "Acme Arbitration Ltd"},
     None),
    ("a stranger's wallet with an invisible character", {"id": "0xDEAD\u200b", "kind": "human"}, None),
    ("the seller with an invisible character", {"id": "0x5E11\u2060", "kind": "human"}, LOOK_ALIKE),
    ("agent delegated by the seller in full-width", {"id": "arbiter-bot", "kind": "agent",
                                                      "delegated_by": "\uff10\uff58\uff15\uff25\uff11\uff11"},
     LOOK_ALIKE),
    ("the buyer with a blank inside", {"id": "0xB0 B0", "kind": "human"}, None),
    ("an ascii look-alike of the buyer", {"id": "0xBOBO", "kind": "human"}, None),
] + [
    # Delegators a reader takes for the buyer: a symbol that draws nothing, or a bidi control that shows the text
    # reversed ("\u202e0B0Bx0" reads "0xB0B0").
    ("agent delegated by the buyer " + name, {"id": "arbiter-bot", "kind": "agent", "delegated_by": spelling},
     LOOK_ALIKE)
    for name, spelling in [
        ("with a braille blank after", "0xB0B0\u2800"),
        ("with a braille blank before", "\u28000xB0B0"),
        ("with a null notehead", "0xB0B0\U0001D159"),
        ("reversed by an override", "\u202e0B0Bx0"),
        ("reversed inside an isolate", "\u2067\u202e0B0Bx0\u202c\u2069"),
        ("with a hangul filler", "0xB0B0\u3164"),
        # A console draws escape sequences and goes back to overwrite: these read "0xB0B0" there.
        ("in a colour escape", "\x1b[31m0xB0B0\x1b[0m"),
        ("in a hyperlink escape", "\x1b]8;;https://x.example\x1b\\0xB0B0\x1b]8;;\x1b\\"),
        ("written over a name", "Acme\r0xB0B0"),
        # Viewers break the line at these as at a line feed: the buyer's address stands alone on its line.
        ("after a line separator", "x\u20280xB0B0"),
        ("after a paragraph separator", "Acme\u20290xB0B0"),
    ]
] + [
    ("principal reversed by an override", {"id": "\u202e0B0Bx0", "kind": "human"}, LOOK_ALIKE),
    ("principal after a line separator", {"id": "x\u20280xB0B0", "kind": "human"}, LOOK_ALIKE),
]


@pytest.mark.parametrize("name,principal,refusal", RESOLVERS, ids=[r[0] for r in RESOLVERS])
def test_only_a_principal_that_passes_for_a_party_is_refused_at_resolve(commerce, db_path, name, principal, refusal):
    escrow_id = funded_escrow(commerce)
    dispute_id = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))["result"]["id"]
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"},
                      dict(principal, tenant_id="demo", capabilities=CAPS))
    if refusal:
        assert refused(receipt) == refusal + (dispute_id,)
        assert escrow_row(db_path, escrow_id) == ("disputed",)
    else:
        assert receipt["status"] == "succeeded", receipt
        assert receipt["result"]["dispute"]["resolved_by"] == principal["id"]
        assert escrow_row(db_path, escrow_id) == ("refunded",)


def test_a_party_stored_as_no_address_cannot_resolve_its_own_dispute_under_its_plain_address(commerce, db_path):
    # A dispute written before addresses were checked keeps a respondent with an invisible character; the seller's
    # own wallet, well formed, is still that party.
    escrow_id = funded_escrow(commerce)
    dispute_id = file_dispute(commerce, escrow_id, BUYER, agent(BUYER))["result"]["id"]
    query(db_path, "UPDATE a2a_disputes SET respondent_address = ? WHERE id = ?", SELLER + "\u200b", dispute_id)
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "split",
                                                         "buyer_amount": "0", "seller_amount": "120.00"},
                      agent(SELLER, "seller-arbiter"))
    assert refused(receipt) == LOOK_ALIKE + (dispute_id,)
    assert query(db_path, "SELECT status FROM a2a_disputes WHERE id = ?", dispute_id) == [("filed",)]


# Parties with plain names: a resolver whose name differs from a party's only in what a reader plainly sees (a blank,
# "0" for "O") is no party; the party's own name still is. (buyer, seller, resolver principal, refusal or None)
NAMED_PARTIES = [
    ("OpsDesk", SELLER, {"id": "Ops Desk", "kind": "human"}, None),
    (BUYER, "0psDesk", {"id": "arbiter-bot", "kind": "agent", "delegated_by": "Ops Desk"}, None),
    ("OpsDesk", SELLER, {"id": "OpsDesk", "kind": "human"},
     ("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute")),
    (BUYER, "0psDesk", {"id": "arbiter-bot", "kind": "agent", "delegated_by": " 0psDesk"},
     ("kernel.actor_mismatch", "dispute participants cannot resolve their own dispute")),
    ("OpsDesk", SELLER, {"id": "Ops\u200bDesk", "kind": "human"}, LOOK_ALIKE),
]


@pytest.mark.parametrize("buyer,seller,principal,refusal", NAMED_PARTIES)
def test_a_resolver_named_like_a_named_party_resolves_unless_it_passes_for_it(commerce, db_path, buyer, seller,
                                                                             principal, refusal):
    escrow_id = funded_escrow(commerce, buyer, seller)
    dispute_id = file_dispute(commerce, escrow_id, buyer, agent(buyer))["result"]["id"]
    receipt = execute(commerce, "a2a.dispute.resolve", {"dispute_id": dispute_id, "resolution_type": "full_refund"},
                      dict(principal, tenant_id="demo", capabilities=CAPS))
    if refusal:
        assert refused(receipt) == refusal + (dispute_id,)
        assert escrow_row(db_path, escrow_id) == ("disputed",)
    else:
        assert receipt["status"] == "succeeded", receipt
        assert escrow_row(db_path, escrow_id) == ("refunded",)
