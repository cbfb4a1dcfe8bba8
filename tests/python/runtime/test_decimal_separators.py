"""A "_" in a decimal text is skipped only where digits stand on both sides
of it (a run of them included), alike in every reader a caller meets: the
argument parser of quantities and amounts, the money reader of the exact
payment methods and the decimal fields of custom objects. Anywhere else it
refuses the text with the reader's own fixed message."""
import json

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy

ACCEPTED = [("1_000", "1000"), ("1__000", "1000"), ("1_000.5_0", "1000.50"), (".5_5", "0.55"),
            ("-1_0", "-10")]
REFUSED = ["1_", "_1", "1._5", "1.5_", "1_.5", "5._", "+_1", "-_1", "_", "1e1_0", "1 _0"]


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    c = ke.Commerce(migrated_copy(tmp_path_factory.mktemp("separators") / "shop.db"))
    c.custom_objects.create_type("part", "Part", fields=[ke.CustomFieldDefinitionInput("price", "decimal")])
    return c


def gift_card(shop, text):
    return shop.gift_cards.create(text, "USD").initial_balance


def exact_payment(shop, text):
    return shop.payments.create_exact(text).amount_exact


def custom_price(shop, text):
    return json.loads(shop.custom_objects.create_object("part", json.dumps({"price": text})).values_json)["price"]


# (reader, whether it takes a negative amount, the refusal of a text t)
READERS = [
    pytest.param(gift_card, False, lambda t: (ValueError, "Invalid initial_balance decimal"), id="argument"),
    pytest.param(exact_payment, False, lambda t: (ValueError, "invalid decimal money amount: " + t), id="money"),
    pytest.param(custom_price, True, lambda t: (
        RuntimeError, "Failed to create custom object: Invalid input: custom_object.values.price - must be a decimal"),
        id="custom field"),
]


@pytest.mark.parametrize("read, negative, refusal", READERS)
def test_separators_between_digits_are_skipped_and_others_refused(shop, read, negative, refusal):
    for text, value in ACCEPTED:
        if value.startswith("-") and not negative:
            continue
        got = read(shop, text)
        # A custom field keeps the text as given; the others keep the number.
        assert got == (text if read is custom_price else value), text
    for text in REFUSED:
        kind, message = refusal(text)
        with pytest.raises(kind) as e:
            read(shop, text)
        assert str(e.value) == message, text
