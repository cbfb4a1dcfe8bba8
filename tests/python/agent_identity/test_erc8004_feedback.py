"""Erc8004 feedback methods on a database file: feedback numbered per client
and agent (revoked feedback keeping its number), values as signed integer
text with their decimals, revocation, reads and the filtered list, the
summary brought to the largest scale, and the argument and storage limits
with their exact texts."""
import threading

import pytest
from erc8004_support import REGISTRY, RFC3339_UTC, UUID_TEXT, attributes

import kestrune_embedded as ke

FEEDBACK_ATTRIBUTES = ["id", "agent_registry", "agent_id", "client_address", "feedback_index", "value",
                       "value_decimals", "tag1", "tag2", "endpoint", "feedback_uri", "feedback_hash", "is_revoked",
                       "created_at", "revoked_at"]


def give(erc, client="0xc1", value="5", decimals=0, agent="7", **kwargs):
    return erc.give_feedback(REGISTRY, agent, client, value, decimals, **kwargs)


def test_a_feedback_reads_back_with_every_field(erc):
    fb = give(erc, value="-15", decimals=1, tag1="quality", tag2="speed", endpoint="https://a.example/mcp",
              feedback_uri="ipfs://Qm", feedback_hash="0xfeed")
    assert sorted(attributes(fb)) == sorted(FEEDBACK_ATTRIBUTES)
    assert UUID_TEXT.match(fb.id) and RFC3339_UTC.match(fb.created_at)
    assert [getattr(fb, n) for n in FEEDBACK_ATTRIBUTES[1:13]] == [
        REGISTRY, "7", "0xc1", "1", "-15", 1, "quality", "speed", "https://a.example/mcp", "ipfs://Qm", "0xfeed",
        False]
    assert fb.revoked_at is None
    again = erc.read_feedback(REGISTRY, "7", "0xc1", "1")
    assert [getattr(again, n) for n in FEEDBACK_ATTRIBUTES] == [getattr(fb, n) for n in FEEDBACK_ATTRIBUTES]
    assert type(again) is ke.AgentFeedback


def test_indexes_count_per_client_and_agent_and_survive_a_revoke(erc, raw):
    assert [give(erc).feedback_index for _ in range(2)] == ["1", "2"]
    assert give(erc, client="0xc2").feedback_index == "1"
    assert give(erc, agent="8").feedback_index == "1"
    revoked = erc.revoke_feedback(REGISTRY, "7", "0xc1", "2")
    assert (revoked.is_revoked, revoked.feedback_index) == (True, "2")
    assert give(erc).feedback_index == "3"
    assert give(erc, client="0xc2").feedback_index == "2"
    assert raw.execute("SELECT client_address, agent_id, feedback_index, is_revoked FROM agent_feedback "
                       "ORDER BY client_address, agent_id, feedback_index").fetchall() == [
        ("0xc1", "7", 1, 0), ("0xc1", "7", 2, 1), ("0xc1", "7", 3, 0), ("0xc1", "8", 1, 0),
        ("0xc2", "7", 1, 0), ("0xc2", "7", 2, 0)]


def test_writers_on_separate_connections_never_draw_the_same_index(db_path):
    shops = [ke.Commerce(db_path) for _ in range(4)]
    errors = []

    def run(shop):
        try:
            for _ in range(10):
                shop.erc8004.give_feedback(REGISTRY, "7", "0xc1", "1", 0)
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(shop,)) for shop in shops]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    indexes = sorted(int(f.feedback_index) for f in shops[0].erc8004.read_all_feedback(limit=100))
    assert indexes == list(range(1, 41))


@pytest.mark.parametrize("given, shown", [
    ("0", "0"), ("+42", "42"), ("-0", "0"), ("0007", "7"), ("-0012", "-12"),
    ("9223372036854775807", "9223372036854775807"), ("-9223372036854775808", "-9223372036854775808"),
])
def test_values_read_back_as_plain_signed_digits(erc, raw, given, shown):
    fb = give(erc, value=given)
    assert fb.value == shown
    assert raw.execute("SELECT value FROM agent_feedback").fetchone() == (int(shown),)


@pytest.mark.parametrize("given", ["1.5", "1e3", " 1", "1 ", "", "-", "+", "--1", "+-1", "0x1", "one",
                                   str(2 ** 127), str(-2 ** 127 - 1)])
def test_values_that_are_no_integer_text_within_128_bits(erc, raw, given):
    with pytest.raises(ValueError) as raised:
        give(erc, value=given, decimals=1000)  # the value is checked before the decimals
    assert str(raised.value) == "Invalid value: expected integer string"
    assert raw.execute("SELECT COUNT(*) FROM agent_feedback").fetchone() == (0,)


@pytest.mark.parametrize("value, decimals, message", [
    # Within 128 bits but beyond the stored 64: the registry refuses it.
    (str(2 ** 127 - 1), 0, "Validation error: feedback value exceeds i64 range"),
    (str(-2 ** 127), 0, "Validation error: feedback value exceeds i64 range"),
    ("9223372036854775808", 0, "Validation error: feedback value exceeds i64 range"),
    ("-9223372036854775809", 0, "Validation error: feedback value exceeds i64 range"),
    ("1", 19, "Validation error: value_decimals must be between 0 and 18"),
    ("1", 255, "Validation error: value_decimals must be between 0 and 18"),
    # Both wrong: the decimals are looked at first.
    ("9223372036854775808", 19, "Validation error: value_decimals must be between 0 and 18"),
])
def test_storage_limits_of_feedback(erc, raw, value, decimals, message):
    with pytest.raises(RuntimeError) as raised:
        give(erc, value=value, decimals=decimals)
    assert str(raised.value) == "Failed to give agent feedback: " + message
    assert raw.execute("SELECT COUNT(*) FROM agent_feedback").fetchone() == (0,)


def test_eighteen_decimals_are_accepted(erc):
    assert give(erc, value="1", decimals=18).value_decimals == 18


@pytest.mark.parametrize("decimals, error, message", [
    (256, ValueError, "Invalid value_decimals: out of range"),
    (4294967295, ValueError, "Invalid value_decimals: out of range"),
    (-1, OverflowError, "out of range integral type conversion attempted"),
    (4294967296, OverflowError, "out of range integral type conversion attempted"),
])
def test_decimals_outside_a_byte(erc, decimals, error, message):
    with pytest.raises(error) as raised:
        give(erc, decimals=decimals)
    assert str(raised.value) == message


@pytest.mark.parametrize("call, name", [
    (lambda e: e.give_feedback(REGISTRY, "7", "0xc", 5, 0), "value"),
    (lambda e: e.give_feedback(REGISTRY, "7", "0xc", "5", "0"), "value_decimals"),
    (lambda e: e.read_feedback(REGISTRY, "7", "0xc", 1), "feedback_index"),
    (lambda e: e.read_all_feedback(include_revoked=1), "include_revoked"),
    (lambda e: e.read_all_feedback(client_addresses=["a", 1]), "client_addresses"),
])
def test_arguments_of_the_wrong_type(erc, call, name):
    with pytest.raises(TypeError) as raised:
        call(erc)
    assert raised.value.__notes__ == [f"while processing '{name}'"]


@pytest.mark.parametrize("method", ["read_all_feedback", "feedback_summary"])
def test_a_single_address_string_is_not_a_list(erc, method):
    with pytest.raises(TypeError) as raised:
        getattr(erc, method)(REGISTRY, "7", client_addresses="0xc1")
    assert str(raised.value) == "Can't extract `str` to `Vec`"
    assert raised.value.__notes__ == ["while processing 'client_addresses'"]


@pytest.mark.parametrize("index", ["-1", " 1", "", "+", "1.0", "18446744073709551616"])
def test_bad_feedback_index_texts(erc, index):
    for method in ("read_feedback", "revoke_feedback"):
        with pytest.raises(ValueError) as raised:
            getattr(erc, method)(REGISTRY, "7", "0xc1", index)
        assert str(raised.value) == "Invalid feedback_index: expected unsigned integer string"


def test_indexes_with_leading_zeros_or_plus_name_the_same_feedback(erc):
    give(erc)
    assert erc.read_feedback(REGISTRY, "7", "0xc1", "0001").feedback_index == "1"
    assert erc.revoke_feedback(REGISTRY, "7", "0xc1", "+1").is_revoked is True


def test_unknown_feedback(erc):
    give(erc)
    assert erc.read_feedback(REGISTRY, "7", "0xc1", "2") is None
    assert erc.read_feedback(REGISTRY, "7", "0xC1", "1") is None
    with pytest.raises(RuntimeError) as raised:
        erc.revoke_feedback(REGISTRY, "7", "0xc1", "2")
    assert str(raised.value) == "Failed to revoke agent feedback: Record not found"


def test_revoking_twice_moves_revoked_at(erc, raw):
    give(erc)
    first = erc.revoke_feedback(REGISTRY, "7", "0xc1", "1")
    assert RFC3339_UTC.match(first.revoked_at)
    raw.execute("UPDATE agent_feedback SET revoked_at = '2020-01-01T00:00:00+00:00'")
    second = erc.revoke_feedback(REGISTRY, "7", "0xc1", "1")
    assert second.is_revoked and second.revoked_at > "2020-01-01T00:00:00+00:00"


@pytest.fixture
def feedback_rows(erc, raw):
    """Feedback of three clients with tags, one revoked, created a minute apart."""
    rows = [("0xa", "good", None), ("0xa", "good", "fast"), ("0xb", "bad", None), ("0xc", "good", "fast"),
            ("0xb", "good", None)]
    for client, tag1, tag2 in rows:
        give(erc, client=client, tag1=tag1, tag2=tag2)
    erc.revoke_feedback(REGISTRY, "7", "0xb", "1")
    raw.execute("UPDATE agent_feedback SET created_at = strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', "
                "'+' || rowid || ' minutes')")
    give(erc, agent="other", client="0xa")
    return rows


def keys(rows):
    return [(f.agent_id, f.client_address, f.feedback_index) for f in rows]


@pytest.mark.parametrize("kwargs, expected", [
    ({}, [("other", "0xa", "1"), ("7", "0xb", "2"), ("7", "0xc", "1"), ("7", "0xa", "2"), ("7", "0xa", "1")]),
    ({"include_revoked": True, "agent_id": "7"},
     [("7", "0xb", "2"), ("7", "0xc", "1"), ("7", "0xb", "1"), ("7", "0xa", "2"), ("7", "0xa", "1")]),
    ({"include_revoked": False, "agent_id": "7", "client_addresses": ["0xb", "0xb"]}, [("7", "0xb", "2")]),
    ({"agent_registry": REGISTRY, "client_addresses": []},
     [("other", "0xa", "1"), ("7", "0xb", "2"), ("7", "0xc", "1"), ("7", "0xa", "2"), ("7", "0xa", "1")]),
    ({"tag1": "good", "tag2": "fast"}, [("7", "0xc", "1"), ("7", "0xa", "2")]),
    ({"tag1": "Good"}, []),
    ({"agent_id": "7", "limit": 2, "offset": 1}, [("7", "0xc", "1"), ("7", "0xa", "2")]),
    ({"limit": 0}, []),
    ({"client_addresses": ("0xa", "0xc"), "agent_id": "7"}, [("7", "0xc", "1"), ("7", "0xa", "2"), ("7", "0xa", "1")]),
])
def test_the_filtered_list(erc, feedback_rows, kwargs, expected):
    result = erc.read_all_feedback(**kwargs)
    assert isinstance(result, list)
    assert keys(result) == expected


def test_the_list_pages_100_by_default_and_1000_at_most(erc, raw):
    raw.execute("BEGIN")
    raw.executemany(
        "INSERT INTO agent_feedback (id, agent_registry, agent_id, client_address, feedback_index, value, "
        "value_decimals, created_at) VALUES (lower(hex(randomblob(16))), ?, '7', '0xc', ?, 1, 0, "
        "'2025-01-01T00:00:00+00:00')", [(REGISTRY, n) for n in range(1, 1101)])
    raw.execute("COMMIT")
    assert len(erc.read_all_feedback()) == 100
    assert len(erc.read_all_feedback(limit=5000)) == 1000
    assert len(erc.read_all_feedback(limit=5000, offset=1050)) == 50


def test_the_summary_of_the_worked_example_is_700_with_2_decimals(erc):
    give(erc, client="0xa", value="15", decimals=1)
    give(erc, client="0xb", value="3", decimals=0)
    give(erc, client="0xc", value="250", decimals=2)
    summary = erc.feedback_summary(REGISTRY, "7", ["0xa", "0xb", "0xc"])
    assert (summary.count, summary.summary_value, summary.summary_value_decimals) == ("3", "700", 2)
    assert sorted(attributes(summary)) == ["count", "summary_value", "summary_value_decimals"]
    assert type(summary) is ke.FeedbackSummary


def test_the_summary_counts_active_feedback_of_the_named_clients_once(erc):
    give(erc, client="0xa", value="-5", decimals=0, tag1="t")
    give(erc, client="0xa", value="1000", decimals=3, tag1="t")
    give(erc, client="0xb", value="7", decimals=0, tag1="u")
    give(erc, client="0xd", value="999", decimals=0, tag1="t")
    erc.revoke_feedback(REGISTRY, "7", "0xb", "1")
    summary = erc.feedback_summary(REGISTRY, "7", ("0xa", "0xa", "0xb"))
    assert (summary.count, summary.summary_value, summary.summary_value_decimals) == ("2", "-4000", 3)
    assert erc.feedback_summary(REGISTRY, "7", ["0xa", "0xd"], tag1="t").summary_value == "995000"
    assert erc.feedback_summary(REGISTRY, "7", ["0xa"], tag1="u").count == "0"


def test_the_summary_of_nothing(erc):
    give(erc, client="0xa")
    summary = erc.feedback_summary(REGISTRY, "7", ["0xnobody"])
    assert (summary.count, summary.summary_value, summary.summary_value_decimals) == ("0", "0", 0)


@pytest.mark.parametrize("kwargs", [{}, {"client_addresses": None}, {"client_addresses": []}])
def test_the_summary_needs_clients(erc, kwargs):
    with pytest.raises(RuntimeError) as raised:
        erc.feedback_summary(REGISTRY, "7", **kwargs)
    assert str(raised.value) == "Failed to get feedback summary: Validation error: client_addresses must be provided"


def test_the_summary_beyond_128_bits(erc, raw):
    """Values at the 64-bit edge scaled by 10^18 stay within 128 bits one at a
    time but not summed; stored decimals beyond 38 apart cannot be scaled."""
    big = str(2 ** 63 - 1)
    for client in ("0xa", "0xb", "0xc", "0xd", "0xe", "0xf", "0xg", "0xh", "0xi", "0xj", "0xk", "0xl", "0xm",
                   "0xn", "0xo", "0xp", "0xq", "0xr", "0xs"):
        give(erc, client=client, value=big)
    give(erc, client="0xz", value="1", decimals=18)
    clients = [r[0] for r in raw.execute("SELECT client_address FROM agent_feedback")]
    with pytest.raises(RuntimeError) as raised:
        erc.feedback_summary(REGISTRY, "7", clients)
    assert str(raised.value) == "Failed to get feedback summary: Validation error: feedback summary overflow"
    raw.execute("UPDATE agent_feedback SET value_decimals = 40 WHERE client_address = '0xz'")
    with pytest.raises(RuntimeError) as raised:
        erc.feedback_summary(REGISTRY, "7", ["0xa", "0xz"])
    assert str(raised.value) == "Failed to get feedback summary: Validation error: decimal scaling overflow"


def test_feedback_from_any_address_is_kept_unverified(erc):
    """Nothing checks that a client address belongs to whoever calls, nor that
    the feedback hash matches a document: the reputation is the caller's word."""
    fb = give(erc, client="not an address", feedback_hash="0x", value="100")
    assert (fb.client_address, fb.feedback_hash) == ("not an address", "0x")
    assert erc.revoke_feedback(REGISTRY, "7", "not an address", "1").is_revoked is True


def test_an_unreadable_feedback_row_fails_the_list(erc, raw):
    give(erc)
    raw.execute("UPDATE agent_feedback SET created_at = 'soon'")
    with pytest.raises(RuntimeError) as raised:
        erc.read_all_feedback()
    assert str(raised.value).startswith("Failed to read agent feedback: Database error: ")
    assert ("Invalid datetime for agent_feedback.created_at: 'soon' - expected RFC3339 or SQLite datetime"
            in str(raised.value))


OTHER_REGISTRY = "eip155:1:0x0000000000000000000000000000000000000001"


@pytest.fixture
def a_busy_tag(erc, raw):
    """Feedback of the tag "t" for many agents from many clients, beside the
    few of agent "A" and of client "0xz"; a third of the rows share one
    instant, and some are revoked."""
    rows = [(REGISTRY if n % 7 else OTHER_REGISTRY, f"o{n % 13}", f"0xc{n % 11}", n, "t" if n % 5 else "x",
             "u" if n % 3 else None, int(n % 17 == 0)) for n in range(1, 601)]
    rows += [(REGISTRY, "A", f"0xc{n % 3}", 1000 + n, "t" if n % 2 else "x", "u" if n % 4 else None,
              int(n % 6 == 0)) for n in range(12)]
    rows += [(REGISTRY, f"o{n % 4}", "0xz", 2000 + n, "t" if n % 3 else "x", "u", int(n % 5 == 0)) for n in range(12)]
    raw.execute("BEGIN")
    raw.executemany(
        "INSERT INTO agent_feedback (id, agent_registry, agent_id, client_address, feedback_index, value, "
        "value_decimals, tag1, tag2, is_revoked, created_at) VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?, 1, 0, "
        "?, ?, ?, CASE WHEN ?4 % 3 = 0 THEN '2025-01-01T00:00:00+00:00' "
        "ELSE strftime('%Y-%m-%dT%H:%M:%S+00:00', '2025-01-01', '+' || ?4 || ' minutes') END)", rows)
    raw.execute("COMMIT")


def _walk(erc, size, **kwargs):
    rows, offset = [], 0
    while True:
        page = erc.read_all_feedback(limit=size, offset=offset, **kwargs)
        rows += page
        offset += size
        if len(page) < size:
            return rows


@pytest.mark.parametrize("filters, keep", [
    ({"agent_id": "A", "tag1": "t"}, lambda f: f.agent_id == "A" and f.tag1 == "t"),
    ({"agent_registry": REGISTRY, "agent_id": "A", "tag1": "x"},
     lambda f: f.agent_registry == REGISTRY and f.agent_id == "A" and f.tag1 == "x"),
    ({"client_addresses": ["0xz"], "tag1": "t"}, lambda f: f.client_address == "0xz" and f.tag1 == "t"),
    ({"agent_registry": REGISTRY, "client_addresses": ["0xz", "0xc1"], "tag2": "u"},
     lambda f: f.agent_registry == REGISTRY and f.client_address in ("0xz", "0xc1") and f.tag2 == "u"),
    ({"agent_id": "A", "client_addresses": ["0xc1"]}, lambda f: f.agent_id == "A" and f.client_address == "0xc1"),
    ({"tag1": "x", "tag2": "u"}, lambda f: f.tag1 == "x" and f.tag2 == "u"),
    ({"agent_registry": OTHER_REGISTRY, "tag1": "t"}, lambda f: f.agent_registry == OTHER_REGISTRY and f.tag1 == "t"),
])
@pytest.mark.parametrize("include_revoked", [False, True])
def test_pages_of_several_filters_answer_what_a_filter_of_every_row_keeps(erc, a_busy_tag, filters, keep,
                                                                          include_revoked):
    every = _walk(erc, 1000, include_revoked=True)
    expected = [f for f in every if keep(f) and (include_revoked or not f.is_revoked)]
    assert expected
    walks = [_walk(erc, size, include_revoked=include_revoked, **filters) for size in (2, 5, 1000)]
    # Rows of one instant come in the order of the index a page reads: every
    # page size walks them in one order, neither repeating nor missing one.
    assert keys(walks[0]) == keys(walks[1]) == keys(walks[2])
    assert sorted(keys(walks[0])) == sorted(keys(expected))
    assert [f.created_at for f in walks[0]] == [f.created_at for f in expected]
