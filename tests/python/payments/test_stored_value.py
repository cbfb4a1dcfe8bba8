"""Stored value shared by gift cards and store credits: a credit past the largest decimal is refused."""
import uuid

import pytest

LARGEST = "79228162514264337593543950335"


def gift_card(commerce):
    card = commerce.gift_cards.create(LARGEST, "USD")
    return (
        lambda: commerce.gift_cards.refund(card.id, "1"),
        lambda: commerce.gift_cards.get(card.id).current_balance,
        lambda: len(commerce.gift_cards.get_transactions(card.id)),
        "Failed to refund gift card: ",
    )


def store_credit(commerce):
    credit = commerce.store_credits.create(str(uuid.uuid4()), LARGEST, "USD")
    return (
        lambda: commerce.store_credits.adjust(credit.id, "1"),
        lambda: commerce.store_credits.get(credit.id).current_balance,
        lambda: len(commerce.store_credits.get_transactions(credit.id)),
        "Failed to adjust store credit: ",
    )


@pytest.mark.parametrize("account", [gift_card, store_credit])
def test_a_credit_past_the_largest_balance_is_refused_and_writes_nothing(commerce, account):
    credit, balance, journal_rows, prefix = account(commerce)
    rows_before = journal_rows()
    with pytest.raises(RuntimeError) as refused:
        credit()
    assert str(refused.value) == prefix + "Validation error: Addition overflowed"
    assert balance() == LARGEST
    assert journal_rows() == rows_before
