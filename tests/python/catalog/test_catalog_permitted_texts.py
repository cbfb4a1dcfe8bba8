"""The permitted texts listed for the catalog arguments are the texts the
methods take: each listed text is accepted in any letter case, and a text
outside the set is refused."""
import pytest

import kestrune_embedded as k
from permitted_texts import permitted_texts


def custom_field_type(commerce, text):
    handle = "t" + str(len(commerce.custom_objects.list_types()))
    commerce.custom_objects.create_type(handle, "T", fields=[k.CustomFieldDefinitionInput("f", text)])


SETS = [
    ("ChannelType", lambda c, t: c.channels.create("c", t)),
    ("ChannelStatus", lambda c, t: c.channels.list(status=t)),
    ("CustomFieldType", custom_field_type),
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


def test_conversion_rule_types_are_taken_and_others_refused(commerce):
    uom = commerce.units_of_measure
    a, b = "11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"
    product = "33333333-3333-4333-8333-333333333333"
    texts = permitted_texts("ConversionRuleType")
    assert sorted(t.lower() for t in texts) == ["sku", "system"]
    for text in texts:
        for given in (text.upper(), text.lower()):
            rule = uom.create_rule(given, a, b, "1000", product if text.lower() == "sku" else None)
            assert rule.rule_type == text
    with pytest.raises(ValueError):
        uom.create_rule(texts[0] + "x", a, b, "1000")
