"""The permitted texts listed for the customer-area arguments are the texts
the methods take: each listed text is accepted in any letter case, and a
text outside the set is refused."""
import pytest

import kestrune_embedded as k
from permitted_texts import permitted_texts

SETS = [
    ("ReviewStatus", lambda c, t: c.reviews.list(status=t)),
    ("SegmentType", lambda c, t: c.segments.list(segment_type=t)),
    ("SegmentOperator", lambda c, t: c.segments.create("s", rules=[k.SegmentRuleInput("email", t, "x")])),
    ("ActorKind", lambda c, t: c.activity_logs.list(actor_kind=t)),
    ("CompanyStatus", lambda c, t: c.companies.list(status=t)),
]


@pytest.mark.parametrize("name, call", SETS, ids=[n for n, _ in SETS])
def test_listed_texts_are_taken_and_others_refused(commerce, name, call):
    texts = permitted_texts(name)
    assert texts
    for text in texts:
        call(commerce, text.upper())
        call(commerce, text)
    with pytest.raises(ValueError):
        call(commerce, texts[0] + "x")
