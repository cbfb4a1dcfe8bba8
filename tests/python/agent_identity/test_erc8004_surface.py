"""The Python surface of Erc8004: its 17 methods with their text signatures
and documentation, the attributes of its data classes in their order, and
the Commerce attribute that hands it out."""
import pytest

import kestrune_embedded as ke
from text_signatures import METHODS as SIGNATURES

METHODS = {
    "register_identity": (
        SIGNATURES["Erc8004"]["register_identity"],
        "Register a new agent identity.\n\n`wallet_proof_type` is eip712 or erc1271."),
    "get_identity": (SIGNATURES["Erc8004"]["get_identity"], "Get an agent identity by registry and agent id."),
    "get_identity_by_wallet": (SIGNATURES["Erc8004"]["get_identity_by_wallet"], "Get an agent identity by its bound wallet address."),
    "update_identity": (
        SIGNATURES["Erc8004"]["update_identity"],
        "Update an agent identity."),
    "set_agent_wallet": (
        SIGNATURES["Erc8004"]["set_agent_wallet"],
        "Bind a wallet to an agent identity, with optional on-chain proof data."),
    "clear_agent_wallet": (SIGNATURES["Erc8004"]["clear_agent_wallet"], "Clear the wallet binding on an agent identity."),
    "list_identities": (
        SIGNATURES["Erc8004"]["list_identities"],
        "List agent identities matching the filter."),
    "count_identities": (
        SIGNATURES["Erc8004"]["count_identities"],
        "Count identities matching a filter (returned as a decimal string)."),
    "give_feedback": (
        SIGNATURES["Erc8004"]["give_feedback"],
        "Give feedback about an agent.\n\n`value` is a signed integer decimal string scaled by `value_decimals`."),
    "revoke_feedback": (SIGNATURES["Erc8004"]["revoke_feedback"],
                        "Revoke a previously given feedback entry."),
    "read_feedback": (SIGNATURES["Erc8004"]["read_feedback"],
                      "Read a single feedback entry."),
    "read_all_feedback": (
        SIGNATURES["Erc8004"]["read_all_feedback"],
        "Read all feedback entries matching the filter."),
    "feedback_summary": (SIGNATURES["Erc8004"]["feedback_summary"],
                         "Aggregate feedback summary for an agent."),
    "request_validation": (SIGNATURES["Erc8004"]["request_validation"],
                           "Submit a validation request for an agent."),
    "respond_validation": (
        SIGNATURES["Erc8004"]["respond_validation"],
        "Record a validator's response to a validation request.\n\n`response` is a validation score in the range "
        "0-100."),
    "validation_status": (SIGNATURES["Erc8004"]["validation_status"], "Current validation status for a request hash."),
    "validation_summary": (SIGNATURES["Erc8004"]["validation_summary"],
                           "Aggregate validation summary for an agent."),
}

DATA_CLASSES = {
    "AgentIdentity": ["id", "agent_registry", "agent_id", "agent_uri", "agent_wallet", "owner_address",
                      "agent_card_id", "registration", "registration_hash", "wallet_proof_type", "wallet_proof",
                      "wallet_proof_chain_id", "wallet_proof_deadline", "active", "created_at", "updated_at"],
    "AgentFeedback": ["id", "agent_registry", "agent_id", "client_address", "feedback_index", "value",
                      "value_decimals", "tag1", "tag2", "endpoint", "feedback_uri", "feedback_hash", "is_revoked",
                      "created_at", "revoked_at"],
    "FeedbackSummary": ["count", "summary_value", "summary_value_decimals"],
    "AgentValidationRequest": ["request_hash", "agent_registry", "agent_id", "validator_address", "request_uri",
                               "created_at"],
    "AgentValidationResponse": ["id", "request_hash", "agent_registry", "agent_id", "validator_address", "response",
                                "response_uri", "response_hash", "tag", "created_at"],
    "AgentValidationStatus": ["validator_address", "agent_registry", "agent_id", "response", "response_hash", "tag",
                              "last_update"],
    "ValidationSummary": ["count", "average_response"],
}


def test_the_class_has_exactly_its_17_methods():
    public = [n for n in dir(ke.Erc8004) if not n.startswith("_")]
    assert sorted(public) == sorted(METHODS)
    assert len(public) == 17


@pytest.mark.parametrize("name", sorted(METHODS))
def test_method_signature_and_documentation(name):
    signature, sentences = METHODS[name]
    method = getattr(ke.Erc8004, name)
    assert method.__text_signature__ == signature
    assert method.__doc__ == sentences


@pytest.mark.parametrize("name", sorted(DATA_CLASSES))
def test_data_classes_declare_their_attributes_in_order(name):
    cls = getattr(ke, name)
    declared = [n for n, v in vars(cls).items() if not n.startswith("_") and hasattr(v, "__get__")]
    assert declared == DATA_CLASSES[name]
    with pytest.raises(TypeError):
        cls()


def test_each_read_of_the_attribute_hands_out_a_new_object(commerce):
    first, second = commerce.erc8004, commerce.erc8004
    assert type(first) is ke.Erc8004 and first is not second
    first.register_identity("r", "1", "u")
    assert second.get_identity("r", "1").agent_uri == "u"
    with pytest.raises(TypeError):
        ke.Erc8004()
