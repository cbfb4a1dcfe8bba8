"""Erc8004 identity methods on a database file: registration with every
value as given, the proof type spellings, chain ids as unsigned 64-bit text
kept bit for bit, the merged update and the wallet binding, paging and
counting, an agent card's deletion reaching the identities that name it,
and every argument and value error with its exact text."""
import pytest
from erc8004_support import (REGISTRY, RFC3339_UTC, UUID_TEXT, attributes, new_id, seed_card,
                             stored_identity)

import kestrune_embedded as ke

IDENTITY_ATTRIBUTES = ["id", "agent_registry", "agent_id", "agent_uri", "agent_wallet", "owner_address",
                       "agent_card_id", "registration", "registration_hash", "wallet_proof_type", "wallet_proof",
                       "wallet_proof_chain_id", "wallet_proof_deadline", "active", "created_at", "updated_at"]


def values(identity):
    return {name: getattr(identity, name) for name in IDENTITY_ATTRIBUTES}


def test_a_bare_registration_reads_back_active_with_nothing_else(erc):
    agent = erc.register_identity(REGISTRY, "42", "https://agents.example/42.json")
    assert sorted(attributes(agent)) == sorted(IDENTITY_ATTRIBUTES)
    assert UUID_TEXT.match(agent.id)
    assert RFC3339_UTC.match(agent.created_at)
    assert agent.created_at == agent.updated_at
    assert (agent.agent_registry, agent.agent_id, agent.agent_uri, agent.active) == (
        REGISTRY, "42", "https://agents.example/42.json", True)
    optional = [n for n in IDENTITY_ATTRIBUTES if n not in ("id", "agent_registry", "agent_id", "agent_uri",
                                                            "active", "created_at", "updated_at")]
    assert [getattr(agent, n) for n in optional] == [None] * len(optional)
    assert values(erc.get_identity(REGISTRY, "42")) == values(agent)
    with pytest.raises(AttributeError):
        agent.active = False


def test_every_value_is_stored_as_given(erc, raw):
    card = seed_card(raw)
    agent = erc.register_identity(
        REGISTRY, " 7 ", "", agent_wallet="0xABCdef", owner_address="0xOwner", agent_card_id=card.upper(),
        registration='{"name": "bot"}', registration_hash="0xhash", wallet_proof_type="erc_1271",
        wallet_proof="not a signature", wallet_proof_chain_id="8453",
        wallet_proof_deadline="2030-01-01T02:00:00.5+02:00", active=False)
    assert values(agent) == {
        **values(agent),
        "agent_id": " 7 ", "agent_uri": "", "agent_wallet": "0xABCdef", "owner_address": "0xOwner",
        "agent_card_id": card, "registration": '{"name": "bot"}', "registration_hash": "0xhash",
        "wallet_proof_type": "erc_1271", "wallet_proof": "not a signature", "wallet_proof_chain_id": "8453",
        "wallet_proof_deadline": "2030-01-01T00:00:00.500+00:00", "active": False}
    assert stored_identity(raw, " 7 ", "agent_card_id", "wallet_proof_type", "wallet_proof_chain_id",
                           "wallet_proof_deadline", "active") == (
        card, "erc_1271", 8453, "2030-01-01T00:00:00.500+00:00", 0)


@pytest.mark.parametrize("given, shown", [
    ("eip_712", "eip_712"), ("eip712", "eip_712"), ("erc_1271", "erc_1271"), ("erc1271", "erc_1271")])
def test_proof_types_read_back_in_their_underscore_form(erc, raw, given, shown):
    agent = erc.register_identity(REGISTRY, "a", "u", wallet_proof_type=given)
    assert agent.wallet_proof_type == shown
    assert stored_identity(raw, "a", "wallet_proof_type") == (shown,)
    wallet = erc.set_agent_wallet(REGISTRY, "a", "0xw", proof_type=given)
    assert wallet.wallet_proof_type == shown


@pytest.mark.parametrize("given", ["EIP712", "Eip_712", "ERC1271", "eip-712", " eip712", "eip712 ", "", "erc_721"])
def test_other_proof_type_spellings_are_refused_and_nothing_is_written(erc, raw, given):
    with pytest.raises(ValueError) as raised:
        erc.register_identity(REGISTRY, "a", "u", wallet_proof_type=given)
    assert str(raised.value) == "Invalid agent wallet proof type: " + given
    assert raw.execute("SELECT COUNT(*) FROM agent_identities").fetchone() == (0,)
    erc.register_identity(REGISTRY, "a", "u")
    with pytest.raises(ValueError, match="^Invalid agent wallet proof type: "):
        erc.update_identity(REGISTRY, "a", wallet_proof_type=given)
    with pytest.raises(ValueError, match="^Invalid agent wallet proof type: "):
        erc.set_agent_wallet(REGISTRY, "a", "0xw", proof_type=given)


@pytest.mark.parametrize("given, shown, column", [
    ("0", "0", 0),
    ("+007", "7", 7),
    ("0008453", "8453", 8453),
    ("9223372036854775807", "9223372036854775807", 9223372036854775807),
    # Above the signed range the column keeps the same 64 bits, read as negative.
    ("9223372036854775808", "9223372036854775808", -9223372036854775808),
    ("18446744073709551615", "18446744073709551615", -1),
])
def test_chain_ids_read_back_as_plain_digits_and_are_stored_bit_for_bit(erc, raw, given, shown, column):
    agent = erc.register_identity(REGISTRY, "a", "u", wallet_proof_chain_id=given)
    assert agent.wallet_proof_chain_id == shown
    assert stored_identity(raw, "a", "wallet_proof_chain_id") == (column,)
    assert erc.get_identity(REGISTRY, "a").wallet_proof_chain_id == shown
    assert erc.set_agent_wallet(REGISTRY, "a", "0xw", proof_chain_id=given).wallet_proof_chain_id == shown


def test_a_chain_id_written_negative_by_another_program_reads_as_its_unsigned_bits(erc, raw):
    erc.register_identity(REGISTRY, "a", "u")
    raw.execute("UPDATE agent_identities SET wallet_proof_chain_id = -2")
    assert erc.get_identity(REGISTRY, "a").wallet_proof_chain_id == "18446744073709551614"


@pytest.mark.parametrize("given", ["-1", "-0", " 1", "1 ", "", "+", "++1", "1.0", "1e3", "0x10",
                                   "18446744073709551616", "99999999999999999999999", "١٢"])
def test_bad_chain_id_texts(erc, raw, given):
    with pytest.raises(ValueError) as raised:
        erc.register_identity(REGISTRY, "a", "u", wallet_proof_chain_id=given)
    assert str(raised.value) == "Invalid wallet_proof_chain_id: expected unsigned integer string"
    with pytest.raises(ValueError) as raised:
        erc.set_agent_wallet(REGISTRY, "a", "0xw", proof_chain_id=given)
    assert str(raised.value) == "Invalid proof_chain_id: expected unsigned integer string"
    assert raw.execute("SELECT COUNT(*) FROM agent_identities").fetchone() == (0,)


@pytest.mark.parametrize("method, args", [
    ("register_identity", (REGISTRY, "a", "u")),
    ("update_identity", (REGISTRY, "a")),
])
def test_value_checks_run_in_order_and_name_their_argument(erc, method, args):
    call = getattr(erc, method)
    bad = {"agent_card_id": "card-1", "wallet_proof_type": "EIP", "wallet_proof_chain_id": "-1",
           "wallet_proof_deadline": "2030-01-01"}
    messages = ["Invalid agent_card_id UUID", "Invalid agent wallet proof type: EIP",
                "Invalid wallet_proof_chain_id: expected unsigned integer string",
                "Invalid wallet_proof_deadline RFC 3339 timestamp"]
    names = list(bad)
    for first in range(len(names)):
        with pytest.raises(ValueError) as raised:
            call(*args, **{name: bad[name] for name in names[first:]})
        assert str(raised.value) == messages[first]


def test_set_agent_wallet_checks_its_proof_values_in_order(erc):
    erc.register_identity(REGISTRY, "a", "u")
    for kwargs, message in [
        ({"proof_type": "x", "proof_chain_id": "x", "proof_deadline": "x"}, "Invalid agent wallet proof type: x"),
        ({"proof_chain_id": "x", "proof_deadline": "x"}, "Invalid proof_chain_id: expected unsigned integer string"),
        ({"proof_deadline": "tomorrow"}, "Invalid proof_deadline RFC 3339 timestamp"),
    ]:
        with pytest.raises(ValueError) as raised:
            erc.set_agent_wallet(REGISTRY, "a", "0xw", **kwargs)
        assert str(raised.value) == message
    assert erc.get_identity(REGISTRY, "a").agent_wallet is None


@pytest.mark.parametrize("method", ["register_identity", "update_identity", "list_identities", "count_identities"])
def test_active_must_be_a_bool(erc, method):
    args = {"register_identity": (REGISTRY, "a", "u"), "update_identity": (REGISTRY, "a")}.get(method, ())
    with pytest.raises(TypeError) as raised:
        getattr(erc, method)(*args, active=1)
    assert raised.value.__notes__ == ["while processing 'active'"]


@pytest.mark.parametrize("method", ["register_identity", "update_identity", "list_identities", "count_identities"])
def test_a_bad_card_id_is_refused_everywhere(erc, method):
    args = {"register_identity": (REGISTRY, "a", "u"), "update_identity": (REGISTRY, "a")}.get(method, ())
    with pytest.raises(ValueError) as raised:
        getattr(erc, method)(*args, agent_card_id="not-a-uuid")
    assert str(raised.value) == "Invalid agent_card_id UUID"


@pytest.mark.parametrize("call, name", [
    (lambda e: e.register_identity(REGISTRY, 42, "u"), "agent_id"),
    (lambda e: e.register_identity(REGISTRY, "a", "u", wallet_proof_chain_id=8453), "wallet_proof_chain_id"),
    (lambda e: e.get_identity(REGISTRY, None), "agent_id"),
    (lambda e: e.get_identity_by_wallet(b"0x"), "agent_wallet"),
    (lambda e: e.set_agent_wallet(REGISTRY, "a", "0xw", proof=1), "proof"),
    (lambda e: e.list_identities(limit="5"), "limit"),
])
def test_arguments_of_the_wrong_type(erc, call, name):
    with pytest.raises(TypeError) as raised:
        call(erc)
    assert raised.value.__notes__ == [f"while processing '{name}'"]


@pytest.mark.parametrize("kwargs, name", [({"limit": -1}, "limit"), ({"offset": 2 ** 32}, "offset")])
def test_paging_numbers_outside_32_bits(erc, kwargs, name):
    with pytest.raises(OverflowError) as raised:
        erc.list_identities(**kwargs)
    assert str(raised.value) == "out of range integral type conversion attempted"
    assert raised.value.__notes__ == [f"while processing '{name}'"]


def test_missing_and_unknown_arguments(erc):
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'agent_uri'"):
        erc.register_identity(REGISTRY, "a")
    with pytest.raises(TypeError, match=r"unexpected keyword argument 'wallet'"):
        erc.get_identity_by_wallet(wallet="0x")
    with pytest.raises(TypeError):
        erc.clear_agent_wallet(REGISTRY, "a", "extra")


def test_keywords_in_any_order_equal_positions(erc):
    by_keyword = erc.register_identity(active=False, agent_uri="u", agent_id="k", agent_registry=REGISTRY,
                                       wallet_proof_chain_id="1")
    by_position = erc.register_identity(REGISTRY, "p", "u", None, None, None, None, None, None, None, "1", None, False)
    drop = ("id", "agent_id", "created_at", "updated_at")
    assert {k: v for k, v in values(by_keyword).items() if k not in drop} == {
        k: v for k, v in values(by_position).items() if k not in drop}


def test_a_key_registered_twice_conflicts_but_another_registry_is_a_new_identity(erc):
    erc.register_identity(REGISTRY, "1", "u")
    with pytest.raises(RuntimeError) as raised:
        erc.register_identity(REGISTRY, "1", "other")
    assert str(raised.value) == ("Failed to register agent identity: Conflict: UNIQUE constraint failed: "
                                 "agent_identities.agent_registry, agent_identities.agent_id")
    assert erc.get_identity(REGISTRY, "1").agent_uri == "u"
    assert erc.register_identity(REGISTRY + "2", "1", "v").agent_uri == "v"


def test_a_card_id_that_names_no_card_fails_on_the_foreign_key(erc, raw):
    with pytest.raises(RuntimeError) as raised:
        erc.register_identity(REGISTRY, "a", "u", agent_card_id=new_id())
    assert str(raised.value) == "Failed to register agent identity: Validation error: FOREIGN KEY constraint failed"
    erc.register_identity(REGISTRY, "a", "u")
    with pytest.raises(RuntimeError) as raised:
        erc.update_identity(REGISTRY, "a", agent_card_id=new_id())
    assert str(raised.value) == "Failed to update agent identity: Validation error: FOREIGN KEY constraint failed"
    assert stored_identity(raw, "a", "agent_card_id") == (None,)


def test_deleting_a_card_clears_the_link_of_every_identity_naming_it(erc, raw):
    card, other = seed_card(raw), seed_card(raw)
    erc.register_identity(REGISTRY, "a", "u", agent_card_id=card)
    erc.register_identity(REGISTRY, "b", "u")
    erc.update_identity(REGISTRY, "b", agent_card_id=card)
    erc.register_identity(REGISTRY, "c", "u", agent_card_id=other)
    assert erc.count_identities(agent_card_id=card) == "2"
    # The link is cleared by the foreign key's action, which SQLite runs for
    # connections that enforce foreign keys, as every engine connection does.
    raw.execute("PRAGMA foreign_keys = ON")
    raw.execute("DELETE FROM agent_cards WHERE id = ?", (card,))
    assert [erc.get_identity(REGISTRY, k).agent_card_id for k in "abc"] == [None, None, other]
    assert erc.list_identities(agent_card_id=card) == []
    assert erc.count_identities(agent_card_id=card) == "0"


def test_lookups_of_unknown_keys_give_none(erc):
    erc.register_identity(REGISTRY, "a", "u", agent_wallet="0xAbC")
    assert erc.get_identity(REGISTRY, "b") is None
    assert erc.get_identity(REGISTRY.lower(), "a") is None
    assert erc.get_identity_by_wallet("0xabc") is None
    assert erc.get_identity_by_wallet("0xAbC").agent_id == "a"


@pytest.mark.parametrize("call, prefix", [
    (lambda e: e.update_identity(REGISTRY, "nobody", agent_uri="u"), "Failed to update agent identity: "),
    (lambda e: e.set_agent_wallet(REGISTRY, "nobody", "0xw"), "Failed to set agent wallet: "),
    (lambda e: e.clear_agent_wallet(REGISTRY, "nobody"), "Failed to clear agent wallet: "),
])
def test_changes_to_an_unknown_identity(erc, raw, call, prefix):
    with pytest.raises(RuntimeError) as raised:
        call(erc)
    assert str(raised.value) == prefix + "Record not found"
    assert raw.execute("SELECT COUNT(*) FROM agent_identities").fetchone() == (0,)


def test_update_merges_the_given_values_and_cannot_clear_one(erc, raw):
    card = seed_card(raw)
    before = erc.register_identity(REGISTRY, "a", "u1", agent_wallet="0xw", owner_address="0xo",
                                   wallet_proof="p", wallet_proof_chain_id="1")
    same = erc.update_identity(REGISTRY, "a")
    assert {k: v for k, v in values(same).items() if k != "updated_at"} == {
        k: v for k, v in values(before).items() if k != "updated_at"}
    assert same.updated_at >= before.updated_at
    after = erc.update_identity(REGISTRY, "a", agent_uri="u2", agent_card_id=card, active=False, agent_wallet=None,
                                wallet_proof_deadline="2031-05-06T07:08:09Z")
    assert (after.agent_uri, after.agent_card_id, after.active, after.agent_wallet, after.owner_address,
            after.wallet_proof, after.wallet_proof_chain_id, after.wallet_proof_deadline) == (
        "u2", card, False, "0xw", "0xo", "p", "1", "2031-05-06T07:08:09+00:00")
    assert (after.id, after.created_at) == (before.id, before.created_at)


def test_set_agent_wallet_replaces_the_whole_binding_and_clear_removes_it(erc):
    erc.register_identity(REGISTRY, "a", "u", agent_wallet="0x1", wallet_proof_type="eip712", wallet_proof="sig",
                          wallet_proof_chain_id="10", wallet_proof_deadline="2030-01-01T00:00:00Z", owner_address="o")
    bound = erc.set_agent_wallet(REGISTRY, "a", "0x2")
    assert (bound.agent_wallet, bound.wallet_proof_type, bound.wallet_proof, bound.wallet_proof_chain_id,
            bound.wallet_proof_deadline, bound.owner_address) == ("0x2", None, None, None, None, "o")
    bound = erc.set_agent_wallet(REGISTRY, "a", "0x3", "erc1271", "0xsig", "+1", "2030-01-01T00:00:00.123456Z")
    assert (bound.agent_wallet, bound.wallet_proof_type, bound.wallet_proof, bound.wallet_proof_chain_id,
            bound.wallet_proof_deadline) == ("0x3", "erc_1271", "0xsig", "1", "2030-01-01T00:00:00.123456+00:00")
    assert erc.get_identity_by_wallet("0x3").agent_id == "a"
    cleared = erc.clear_agent_wallet(REGISTRY, "a")
    assert (cleared.agent_wallet, cleared.wallet_proof_type, cleared.wallet_proof, cleared.wallet_proof_chain_id,
            cleared.wallet_proof_deadline, cleared.owner_address) == (None, None, None, None, None, "o")
    assert erc.get_identity_by_wallet("0x3") is None


@pytest.fixture
def hundred_twenty(erc, raw):
    """120 identities with distinct creation instants, one a minute apart; every
    third one inactive and every fourth one under a second registry."""
    for n in range(120):
        erc.register_identity(REGISTRY if n % 4 else "other", "agent-%03d" % n, "u", active=n % 3 != 0,
                              owner_address="0xowner" if n < 10 else None)
    raw.execute("UPDATE agent_identities SET created_at = "
                "strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', '+' || CAST(substr(agent_id, 7) AS INTEGER) "
                "|| ' minutes')")
    return ["agent-%03d" % n for n in reversed(range(120))]  # newest first


@pytest.mark.parametrize("kwargs, expected", [
    ({}, slice(0, 100)),
    ({"limit": 5000}, slice(0, 120)),
    ({"limit": 1000}, slice(0, 120)),
    ({"limit": 7}, slice(0, 7)),
    ({"limit": 0}, slice(0, 0)),
    ({"offset": 30}, slice(30, 130)),
    ({"offset": 110}, slice(110, 120)),
    ({"limit": 10, "offset": 115}, slice(115, 120)),
    ({"offset": 120}, slice(0, 0)),
])
def test_paging_over_120_identities(erc, hundred_twenty, kwargs, expected):
    assert [i.agent_id for i in erc.list_identities(**kwargs)] == hundred_twenty[expected]
    assert erc.count_identities(**kwargs) == "120"


@pytest.mark.parametrize("kwargs, keep", [
    ({"agent_registry": "other"}, lambda n: n % 4 == 0),
    ({"active": False}, lambda n: n % 3 == 0),
    ({"active": True, "agent_registry": REGISTRY}, lambda n: n % 3 and n % 4),
    ({"agent_id": "agent-017"}, lambda n: n == 17),
    ({"owner_address": "0xowner"}, lambda n: n < 10),
    ({"agent_wallet": "0xnone"}, lambda n: False),
])
def test_filters_of_the_list_and_the_count(erc, hundred_twenty, kwargs, keep):
    wanted = [a for a in hundred_twenty if keep(int(a[6:]))]
    assert [i.agent_id for i in erc.list_identities(limit=1000, **kwargs)] == wanted
    assert erc.count_identities(limit=1, offset=500, **kwargs) == str(len(wanted))


def test_an_active_column_other_than_1_reads_as_inactive(erc, raw):
    erc.register_identity(REGISTRY, "a", "u")
    raw.execute("UPDATE agent_identities SET active = 2")
    assert erc.get_identity(REGISTRY, "a").active is False
    assert erc.list_identities(active=True) == []
    assert erc.list_identities(active=False) == []


@pytest.mark.parametrize("column, value, message", [
    ("wallet_proof_type", "EIP_712",
     "Invalid kestrune_core::models::erc8004::AgentWalletProofType for agent_identity.wallet_proof_type: "
     "'EIP_712' - Matching variant not found"),
    ("id", "agent-1", "Invalid UUID for agent_identity.id: 'agent-1' - "),
    ("created_at", "yesterday",
     "Invalid datetime for agent_identity.created_at: 'yesterday' - expected RFC3339 or SQLite datetime"),
])
def test_unreadable_rows_fail_reads_and_lists(erc, raw, column, value, message):
    erc.register_identity(REGISTRY, "a", "u")
    raw.execute("UPDATE agent_identities SET %s = ?" % column, (value,))
    for call, prefix in [(lambda: erc.get_identity(REGISTRY, "a"), "Failed to get agent identity: "),
                         (lambda: erc.list_identities(), "Failed to list agent identities: ")]:
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value).startswith(prefix + "Database error: ")
        assert message in str(raised.value)


def test_proof_spellings_without_underscore_written_by_others_read_back(erc, raw):
    erc.register_identity(REGISTRY, "a", "u")
    raw.execute("UPDATE agent_identities SET wallet_proof_type = 'erc1271'")
    assert erc.get_identity(REGISTRY, "a").wallet_proof_type == "erc_1271"


def test_wallet_proofs_and_registration_hashes_are_kept_unverified(erc):
    """The registry is a mirror: a proof that proves nothing, a hash that is no
    hash of the registration, and a deadline long past are all stored."""
    agent = erc.register_identity(REGISTRY, "a", "u", agent_wallet="0xwallet", registration='{"a":1}',
                                  registration_hash="0x00", wallet_proof_type="eip712", wallet_proof="0xdeadbeef",
                                  wallet_proof_chain_id="1", wallet_proof_deadline="1999-01-01T00:00:00Z")
    assert (agent.wallet_proof, agent.registration_hash, agent.wallet_proof_deadline) == (
        "0xdeadbeef", "0x00", "1999-01-01T00:00:00+00:00")


def test_returned_objects_are_detached_snapshots(erc):
    first = erc.register_identity(REGISTRY, "a", "u")
    erc.update_identity(REGISTRY, "a", agent_uri="v")
    assert first.agent_uri == "u"
    assert type(first) is ke.AgentIdentity
