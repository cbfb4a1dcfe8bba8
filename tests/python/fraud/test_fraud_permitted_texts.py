"""The permitted texts listed for the fraud arguments are the texts the
methods take: each listed text is accepted in any letter case, and a text
outside the set is refused."""
import pytest

from permitted_texts import permitted_texts

SETS = [
    ("FraudSignalType", lambda c, t: c.fraud.create_rule("r", t, 0.5, "review")),
    ("FraudDecision", lambda c, t: c.fraud.create_rule("r", "velocity_spike", 0.5, t)),
    ("FraudDecision", lambda c, t: c.fraud.list_assessments(decision=t)),
]


@pytest.mark.parametrize("name, call", SETS, ids=["signal_type", "action", "decision"])
def test_listed_texts_are_taken_and_others_refused(commerce, name, call):
    texts = permitted_texts(name)
    assert texts
    for text in texts:
        call(commerce, text.upper())
        call(commerce, text)
    with pytest.raises(ValueError):
        call(commerce, texts[0] + "x")
