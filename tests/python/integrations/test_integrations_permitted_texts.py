"""The permitted texts listed for a field mapping's transform are the texts
the methods take: each listed text is stored as that transform whatever its
letter case, and a text outside the set is refused."""
import pytest

from permitted_texts import permitted_texts


def test_listed_transforms_are_taken_and_others_refused(commerce):
    mappings = commerce.integration_field_mappings
    texts = permitted_texts("FieldTransform")
    assert texts
    for text in texts:
        made = mappings.create("acct", "g", "src_" + text, "dst", transform=text.upper())
        assert made.transform == text
        assert mappings.update(made.id, transform=text).transform == text
    with pytest.raises(ValueError):
        mappings.create("acct", "g", "other", "dst", transform=texts[0] + "x")
