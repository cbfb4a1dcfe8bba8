"""Erc8004 on a database file, with a plain sqlite3 connection beside it for
seeding what Python cannot write (agent cards, odd stored texts) and for
reading what the engine stored."""
import re

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
REGISTRY = "eip155:8453:0x8004a6090Cd10A7288092483047B097295Fb8847"


@pytest.fixture
def erc(commerce):
    return commerce.erc8004


def seed_card(raw, wallet=None, networks='["kes_chain"]', assets='["usdc"]'):
    """An agent card row written directly, as the card registry would; gives its id."""
    card_id = new_id()
    raw.execute(
        "INSERT INTO agent_cards (id, name, wallet_address, public_key, supported_networks, supported_assets, "
        "created_at, updated_at) VALUES (?, 'Seller bot', ?, 'ed25519:abc', ?, ?, "
        "'2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00')",
        (card_id, wallet or "0x" + new_id().replace("-", ""), networks, assets))
    return card_id


def stored_identity(raw, agent_id, *columns, registry=REGISTRY):
    return raw.execute("SELECT %s FROM agent_identities WHERE agent_registry = ? AND agent_id = ?"
                       % ", ".join(columns), (registry, agent_id)).fetchone()


def attributes(obj):
    return [n for n in dir(obj) if not n.startswith("_")]
