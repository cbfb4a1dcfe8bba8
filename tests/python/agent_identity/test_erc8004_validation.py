"""Erc8004 validation methods on a database file: requests keyed by their
hash, answers recorded under the request's validator, the latest answer as
the status, the average score rounded down, and the argument and score
limits with their exact texts."""
import pytest
from erc8004_support import REGISTRY, RFC3339_UTC, UUID_TEXT, attributes

import kestrune_embedded as ke


def request(erc, request_hash="0xreq", agent="7", validator="0xval"):
    return erc.request_validation(request_hash, REGISTRY, agent, validator, "ipfs://request")


def test_a_request_reads_back(erc):
    req = request(erc)
    assert sorted(attributes(req)) == sorted(
        ["request_hash", "agent_registry", "agent_id", "validator_address", "request_uri", "created_at"])
    assert (req.request_hash, req.agent_registry, req.agent_id, req.validator_address, req.request_uri) == (
        "0xreq", REGISTRY, "7", "0xval", "ipfs://request")
    assert RFC3339_UTC.match(req.created_at)
    assert type(req) is ke.AgentValidationRequest


def test_a_request_hash_is_recorded_once(erc, raw):
    request(erc)
    with pytest.raises(RuntimeError) as raised:
        request(erc, agent="8", validator="0xother")
    assert str(raised.value) == ("Failed to request validation: Conflict: UNIQUE constraint failed: "
                                 "agent_validation_requests.request_hash")
    assert raw.execute("SELECT agent_id, validator_address FROM agent_validation_requests").fetchall() == [
        ("7", "0xval")]


def test_an_answer_copies_the_request_and_is_recorded_under_its_validator(erc):
    request(erc)
    answer = erc.respond_validation("0xreq", 87, response_uri="ipfs://answer", response_hash="0xh", tag="kyc")
    assert sorted(attributes(answer)) == sorted(
        ["id", "request_hash", "agent_registry", "agent_id", "validator_address", "response", "response_uri",
         "response_hash", "tag", "created_at"])
    assert UUID_TEXT.match(answer.id) and RFC3339_UTC.match(answer.created_at)
    assert (answer.request_hash, answer.agent_registry, answer.agent_id, answer.validator_address, answer.response,
            answer.response_uri, answer.response_hash, answer.tag) == (
        "0xreq", REGISTRY, "7", "0xval", 87, "ipfs://answer", "0xh", "kyc")
    bare = erc.respond_validation("0xreq", 0)
    assert (bare.response, bare.response_uri, bare.response_hash, bare.tag) == (0, None, None, None)


@pytest.mark.parametrize("score, error, message", [
    (101, RuntimeError, "Failed to respond to validation: Validation error: validation response must be between "
                        "0 and 100"),
    (255, RuntimeError, "Failed to respond to validation: Validation error: validation response must be between "
                        "0 and 100"),
    (256, ValueError, "Invalid response: out of range"),
    (4294967295, ValueError, "Invalid response: out of range"),
    (-1, OverflowError, "out of range integral type conversion attempted"),
])
def test_scores_outside_0_to_100(erc, raw, score, error, message):
    request(erc)
    with pytest.raises(error) as raised:
        erc.respond_validation("0xreq", score)
    assert str(raised.value) == message
    assert raw.execute("SELECT COUNT(*) FROM agent_validation_responses").fetchone() == (0,)


def test_a_score_above_100_is_refused_before_the_request_is_looked_up(erc):
    with pytest.raises(RuntimeError, match="must be between 0 and 100$"):
        erc.respond_validation("0xunknown", 101)


def test_an_answer_to_an_unknown_request(erc):
    with pytest.raises(RuntimeError) as raised:
        erc.respond_validation("0xunknown", 100)
    assert str(raised.value) == "Failed to respond to validation: Record not found"


def test_a_score_of_the_wrong_type(erc):
    request(erc)
    with pytest.raises(TypeError) as raised:
        erc.respond_validation("0xreq", "50")
    assert raised.value.__notes__ == ["while processing 'response'"]


def test_the_status_is_the_latest_answer(erc, raw):
    request(erc)
    assert erc.validation_status("0xreq") is None
    assert erc.validation_status("0xunknown") is None
    erc.respond_validation("0xreq", 40, response_hash="0x1", tag="a")
    erc.respond_validation("0xreq", 90, tag="b")
    raw.execute("UPDATE agent_validation_responses SET created_at = '2024-01-01T00:00:00+00:00' WHERE response = 90")
    status = erc.validation_status("0xreq")
    assert sorted(attributes(status)) == sorted(
        ["validator_address", "agent_registry", "agent_id", "response", "response_hash", "tag", "last_update"])
    assert (status.validator_address, status.agent_registry, status.agent_id, status.response, status.response_hash,
            status.tag) == ("0xval", REGISTRY, "7", 40, "0x1", "a")
    assert RFC3339_UTC.match(status.last_update)
    raw.execute("UPDATE agent_validation_responses SET created_at = '2099-01-01T00:00:00.5+00:00' "
                "WHERE response = 90")
    status = erc.validation_status("0xreq")
    assert (status.response, status.response_hash, status.tag, status.last_update) == (
        90, None, "b", "2099-01-01T00:00:00.500+00:00")


@pytest.mark.parametrize("scores, count, average", [
    ([], "0", 0),
    ([50, 51], "2", 50),
    ([99, 100], "2", 99),
    ([0, 0, 1], "3", 0),
    ([100, 100, 99], "3", 99),
    ([7], "1", 7),
])
def test_averages_are_rounded_down(erc, scores, count, average):
    request(erc)
    for score in scores:
        erc.respond_validation("0xreq", score)
    summary = erc.validation_summary(REGISTRY, "7")
    assert (summary.count, summary.average_response) == (count, average)
    assert sorted(attributes(summary)) == ["average_response", "count"]
    assert type(summary) is ke.ValidationSummary


def test_summary_filters(erc):
    request(erc, "0xr1", validator="0xv1")
    request(erc, "0xr2", validator="0xv2")
    request(erc, "0xr3", agent="8", validator="0xv1")
    erc.respond_validation("0xr1", 10, tag="kyc")
    erc.respond_validation("0xr1", 20)
    erc.respond_validation("0xr2", 90, tag="kyc")
    erc.respond_validation("0xr3", 100, tag="kyc")

    def summary(**kwargs):
        s = erc.validation_summary(REGISTRY, "7", **kwargs)
        return s.count, s.average_response

    assert summary() == ("3", 40)
    assert summary(validator_addresses=[]) == summary() == summary(validator_addresses=None)
    assert summary(validator_addresses=["0xv1"]) == ("2", 15)
    assert summary(validator_addresses=("0xv2", "0xv2")) == ("1", 90)
    assert summary(tag="kyc") == ("2", 50)
    assert summary(tag="KYC") == ("0", 0)
    assert erc.validation_summary("other", "7").count == "0"


def test_validator_addresses_given_as_one_string(erc):
    with pytest.raises(TypeError) as raised:
        erc.validation_summary(REGISTRY, "7", "0xv1")
    assert str(raised.value) == "Can't extract `str` to `Vec`"
    assert raised.value.__notes__ == ["while processing 'validator_addresses'"]


def test_requests_and_answers_are_kept_unverified(erc):
    """A request may name an agent no identity registry knows, and any caller's
    answer lands under the validator the request names."""
    assert erc.get_identity(REGISTRY, "ghost") is None
    request(erc, agent="ghost", validator="0xtrusted")
    assert erc.respond_validation("0xreq", 100).validator_address == "0xtrusted"


def test_a_missing_argument_writes_nothing(erc, raw):
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'request_uri'"):
        erc.request_validation("0xreq", REGISTRY, "7", "0xval")
    assert raw.execute("SELECT COUNT(*) FROM agent_validation_requests").fetchone() == (0,)
