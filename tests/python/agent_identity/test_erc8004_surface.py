"""The Python surface of Erc8004: its 17 methods with their text signatures
and documentation, the attributes of its data classes in their order, and
the Commerce attribute that hands it out."""
import pytest

import kestrune_embedded as ke

METHODS = {
    "register_identity": (
        "($self, agent_registry, agent_id, agent_uri, agent_wallet=None, owner_address=None, agent_card_id=None, "
        "registration=None, registration_hash=None, wallet_proof_type=None, wallet_proof=None, "
        "wallet_proof_chain_id=None, wallet_proof_deadline=None, active=None)",
        "Register a new agent identity.\n\n`wallet_proof_type` is eip712 or erc1271."),
    "get_identity": ("($self, agent_registry, agent_id)", "Get an agent identity by registry and agent id."),
    "get_identity_by_wallet": ("($self, agent_wallet)", "Get an agent identity by its bound wallet address."),
    "update_identity": (
        "($self, agent_registry, agent_id, agent_uri=None, agent_wallet=None, owner_address=None, "
        "agent_card_id=None, registration=None, registration_hash=None, wallet_proof_type=None, wallet_proof=None, "
        "wallet_proof_chain_id=None, wallet_proof_deadline=None, active=None)",
        "Update an agent identity."),
    "set_agent_wallet": (
        "($self, agent_registry, agent_id, agent_wallet, proof_type=None, proof=None, proof_chain_id=None, "
        "proof_deadline=None)",
        "Bind a wallet to an agent identity, with optional on-chain proof data."),
    "clear_agent_wallet": ("($self, agent_registry, agent_id)", "Clear the wallet binding on an agent identity."),
    "list_identities": (
        "($self, agent_registry=None, agent_id=None, agent_wallet=None, owner_address=None, agent_card_id=None, "
        "active=None, limit=None, offset=None)",
        "List agent identities matching the filter."),
    "count_identities": (
        "($self, agent_registry=None, agent_id=None, agent_wallet=None, owner_address=None, agent_card_id=None, "
        "active=None, limit=None, offset=None)",
        "Count identities matching a filter (returned as a decimal string)."),
    "give_feedback": (
        "($self, agent_registry, agent_id, client_address, value, value_decimals, tag1=None, tag2=None, "
        "endpoint=None, feedback_uri=None, feedback_hash=None)",
        "Give feedback about an agent.\n\n`value` is a signed integer decimal string scaled by `value_decimals`."),
    "revoke_feedback": ("($self, agent_registry, agent_id, client_address, feedback_index)",
                        "Revoke a previously given feedback entry."),
    "read_feedback": ("($self, agent_registry, agent_id, client_address, feedback_index)",
                      "Read a single feedback entry."),
    "read_all_feedback": (
        "($self, agent_registry=None, agent_id=None, client_addresses=None, tag1=None, tag2=None, "
        "include_revoked=None, limit=None, offset=None)",
        "Read all feedback entries matching the filter."),
    "feedback_summary": ("($self, agent_registry, agent_id, client_addresses=None, tag1=None, tag2=None)",
                         "Aggregate feedback summary for an agent."),
    "request_validation": ("($self, request_hash, agent_registry, agent_id, validator_address, request_uri)",
                           "Submit a validation request for an agent."),
    "respond_validation": (
        "($self, request_hash, response, response_uri=None, response_hash=None, tag=None)",
        "Record a validator's response to a validation request.\n\n`response` is a validation score in the range "
        "0-100."),
    "validation_status": ("($self, request_hash)", "Current validation status for a request hash."),
    "validation_summary": ("($self, agent_registry, agent_id, validator_addresses=None, tag=None)",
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
