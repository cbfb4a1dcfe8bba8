"""Fixtures of the manufacturing and commerce-command review tests: a shop on
a database file, a plain sqlite3 connection beside it, and envelope helpers."""
import json
import os
import sqlite3
import uuid

import pytest

from db_template import migrated_copy

ISSUED_AT = "2026-01-01T00:00:00Z"


@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(os.path.join(str(tmp_path), "shop.db"))


@pytest.fixture
def shop(db_path):
    import kestrune_embedded

    return kestrune_embedded.Commerce(db_path)


@pytest.fixture
def raw(db_path, shop):
    """Foreign keys stay off here, so that seeds need only the rows a test looks at."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    yield conn
    conn.close()


def new_id():
    return str(uuid.uuid4())


def allow(command_type):
    return {"version": "v1", "commands": {command_type: {}}}


def envelope(command_type, payload, key="key-1", mode="apply", **extra):
    out = {
        "contract_version": "1.0",
        "command_id": new_id(),
        "idempotency_key": key,
        "command_type": command_type,
        "principal": {"id": "user-1", "kind": "human", "tenant_id": "t1"},
        "store_id": "s1",
        "mode": mode,
        "issued_at": ISSUED_AT,
        "payload": payload,
    }
    out.update(extra)
    return out


def execute(shop, env):
    """The receipt text and its parse."""
    text = shop.execute_kernel_command(json.dumps(env), json.dumps(allow(env["command_type"])))
    return text, json.loads(text)


def receipts(raw, key):
    return raw.execute(
        "SELECT status, receipt FROM kernel_receipts WHERE idempotency_key = ?", (key,)
    ).fetchall()


def outbox(raw, event_type):
    return [
        (row[0], json.loads(row[1]))
        for row in raw.execute(
            "SELECT id, payload FROM kernel_outbox WHERE event_type = ? ORDER BY created_at", (event_type,)
        )
    ]
