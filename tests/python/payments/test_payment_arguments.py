import pytest


@pytest.mark.parametrize(
    "currency, message",
    [
        ("€U", "Invalid currency: currency code must be exactly 3 characters, got 4"),
        ("abé", "Invalid currency: currency code must be exactly 3 characters, got 4"),
        ("€", "Invalid currency: currency code must contain only ASCII letters"),
        ("u$d", "Invalid currency: currency code must contain only ASCII letters"),
    ],
)
def test_create_exact_counts_the_currency_in_bytes(commerce, currency, message):
    with pytest.raises(ValueError) as caught:
        commerce.payments.create_exact("10", currency=currency)
    assert str(caught.value) == message


def test_create_still_ignores_a_currency_it_cannot_read(commerce):
    assert commerce.payments.create(10.0, currency="€").currency == "USD"


def test_negative_zero_float_keeps_its_sign(commerce):
    created = commerce.payments.create(-0.0)
    assert created.amount_exact == "-0"
    assert commerce.payments.get(created.id).amount_exact == "-0"
    assert commerce.payments.create(0.0).amount_exact == "0"


@pytest.mark.parametrize(
    "value, exact",
    [
        (4.9e-29, "0"),
        (5e-29, "0"),
        (-4.9e-29, "0"),
        (1e-30, "0"),
        (19.99, "19.99"),
        (0.1 + 0.2, "0.3"),
    ],
)
def test_float_amount_is_rounded_once_at_the_last_place(commerce, value, exact):
    assert commerce.payments.create(value).amount_exact == exact


def test_refund_float_amount_is_rounded_once(commerce):
    payment = commerce.payments.create(10.0)
    commerce.payments.complete(payment.id)
    # Rounded digit by digit this tiny amount would become 1e-28 and fail the
    # USD scale check; rounded once it is a zero refund, refused as such.
    with pytest.raises(RuntimeError) as caught:
        commerce.payments.create_refund(payment.id, 4.9e-29)
    assert str(caught.value) == (
        "Failed to create refund: Validation error: Refund amount must be greater than zero"
    )
