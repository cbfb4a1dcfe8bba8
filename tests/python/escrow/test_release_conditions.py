"""Release conditions as a table (time locks, completion flags, fulfilled
quotes in either quote table, a quote id falling back to the escrow's), and
the dispute flag's note merged into the metadata."""
import json

import pytest

from escrow_support import (OPERATOR, commerce, db_path, escrow_row, execute, outbox, quote, refused,  # noqa: F401
                            seed_escrow)

PAST = "2020-01-01T00:00:00Z"
FUTURE = "2099-01-01T00:00:00Z"


# (conditions, escrow quote_id, quotes to seed as (id, status, table), met)
CASES = {
    "empty list": ([], None, [], True),
    "time lock passed": ([{"type": "time_lock", "releaseAfter": PAST}], None, [], True),
    "time lock ahead": ([{"type": "time_lock", "releaseAfter": FUTURE}], None, [], False),
    "snake-case time lock": ([{"type": "time_lock", "release_after": "2020-01-01 02:00:00+02:00"}], None, [], True),
    "numeric releaseAfter hides release_after": ([{"type": "time_lock", "releaseAfter": 0, "release_after": PAST}],
                                                 None, [], False),
    "unparsable time": ([{"type": "time_lock", "releaseAfter": "yesterday"}], None, [], False),
    "time lock without time but completed": ([{"type": "time_lock", "completed": True}], None, [], False),
    "completed true": ([{"type": "inspection", "completed": True}], None, [], True),
    "completed without type": ([{"completed": True}], None, [], True),
    "completed as text": ([{"type": "inspection", "completed": "true"}], None, [], False),
    "completed false": ([{"completed": False}], None, [], False),
    "not an object": (["completed"], None, [], False),
    "empty object": ([{}], None, [], False),
    "null": ([None], None, [], False),
    "second one unmet": ([{"completed": True}, {"completed": 1}], None, [], False),
    "fulfilled quote": ([{"type": "seller_fulfilled", "quoteId": "q1"}], "q1", [("q1", "fulfilled", "a2a_quotes")],
                        True),
    "purchased is not fulfilled": ([{"type": "seller_fulfilled", "quoteId": "q1"}], "q1",
                                   [("q1", "purchased", "a2a_quotes")], False),
    "status compared exactly": ([{"type": "seller_fulfilled", "quote_id": "q1"}], "q1",
                                [("q1", "Fulfilled", "a2a_quotes")], False),
    "market quote fulfilled": ([{"type": "seller_fulfilled", "quote_id": "q1"}], "q1",
                               [("q1", "pending", "a2a_quotes"), ("q1", "fulfilled", "a2a_market_quotes")], True),
    "no quote table holds it": ([{"type": "seller_fulfilled", "quoteId": "q1"}], "q1", [], False),
    "numeric quoteId falls back to the escrow's": ([{"type": "seller_fulfilled", "quoteId": 7, "quote_id": "q2"}], "q1",
                                                   [("q1", "fulfilled", "a2a_quotes")], True),
    "escrow's quote when none named": ([{"type": "seller_fulfilled"}], "q1",
                                       [("q1", "fulfilled", "a2a_market_quotes")], True),
    "no quote anywhere": ([{"type": "seller_fulfilled"}], None, [("q1", "fulfilled", "a2a_quotes")], False),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_release_conditions(commerce, db_path, case):
    conditions, quote_id, quotes, met = CASES[case]
    for qid, status, table in quotes:
        quote(db_path, qid, status, table)
    escrow_id = seed_escrow(db_path, "active", release_conditions=json.dumps(conditions), quote_id=quote_id)
    receipt = execute(commerce, "a2a.escrow.release", {"escrow_id": escrow_id})
    if met:
        assert receipt["status"] == "succeeded", receipt
        assert escrow_row(db_path, escrow_id) == ("released",)
    else:
        assert refused(receipt) == ("commerce.a2a.escrow_conditions_unmet", "not all escrow release conditions are met",
                                    escrow_id)
        assert escrow_row(db_path, escrow_id) == ("active",)


@pytest.mark.parametrize(("stored", "kept"), [
    ('{"b":1,"a":[2],"dispute":"earlier"}', {"a": [2], "b": 1}),
    ('[1,2]', {}),
    ('"text"', {}),
    ('null', {}),
    (None, {}),
])
def test_flag_puts_its_note_under_dispute_and_keeps_other_members_sorted(commerce, db_path, stored, kept):
    escrow_id = seed_escrow(db_path, "funded", metadata=stored)
    receipt = execute(commerce, "a2a.escrow.dispute", {"escrow_id": escrow_id, "reason": " late "})
    escrow = receipt["result"]
    note = {"category": None, "disputed_at": escrow["disputed_at"], "principal_id": OPERATOR["id"],
            "reason": " late "}
    assert escrow["metadata"] == dict(kept, dispute=note) and escrow["dispute_id"] is None
    text, disputed_at, updated_at = escrow_row(db_path, escrow_id, "metadata, disputed_at, updated_at")
    assert text == json.dumps(dict(kept, dispute=note), sort_keys=True, separators=(",", ":"))
    assert disputed_at == updated_at and disputed_at[:-6] == note["disputed_at"][:-1]
    _, _, _, event = outbox(db_path, receipt["event_ids"][0])
    assert (event["reason"], event["category"], event["status"]) == (" late ", None, "disputed")
    assert "amount" not in event


def test_flag_needs_a_reason(commerce, db_path):
    escrow_id = seed_escrow(db_path, "funded")
    receipt = execute(commerce, "a2a.escrow.dispute", {"escrow_id": escrow_id, "reason": "\n", "category": ""})
    assert refused(receipt) == ("commerce.a2a.escrow.validation_failed", "dispute reason is required", None)
