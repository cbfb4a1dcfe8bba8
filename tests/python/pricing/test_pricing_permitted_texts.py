"""The permitted texts listed for the pricing arguments are the texts the
methods take: a refused set's every text is accepted (in any letter case)
and a text outside it refused; a set with a fallback reads each listed text
as its own value, only the fallback's own text as the fallback."""
import pytest

from permitted_texts import permitted_texts

REFUSED_SETS = [
    ("PromotionTrigger", lambda c, t: c.promotions.create("p", trigger=t)),
    ("PromotionStatus", lambda c, t: c.promotions.list(status=t)),
    ("CouponStatus", lambda c, t: c.promotions.list_coupons(status=t)),
    ("RoundingMode", lambda c, t: c.currency.update_settings("USD", ["USD"], rounding_mode=t)),
    ("CurrencyCode", lambda c, t: c.currency.is_enabled(t)),
    ("PriceAdjustmentType", lambda c, t: c.price_levels.create("Level", "L-" + t, adjustment_type=t)),
]


@pytest.mark.parametrize("name, call", REFUSED_SETS, ids=[n for n, _ in REFUSED_SETS])
def test_listed_texts_are_taken_and_others_refused(commerce, name, call):
    texts = permitted_texts(name)
    assert texts
    for text in texts:
        call(commerce, text.upper())
        call(commerce, text.lower())
    with pytest.raises(ValueError):
        call(commerce, texts[0] + "x")


def _create(commerce, **kwargs):
    # Generated codes of one millisecond differ only in four random digits,
    # and the code column's unique constraint refuses a clash: draw again.
    for _ in range(5):
        try:
            return commerce.promotions.create("p", **kwargs)
        except RuntimeError as e:
            if "UNIQUE constraint failed: promotions.code" not in str(e):
                raise
    raise AssertionError("five generated promotion codes clashed")


FALLBACK_SETS = [
    ("PromotionType", lambda c, t: _create(c, promotion_type=t).promotion_type, "percentage_off"),
    ("PromotionTarget", lambda c, t: _create(c, target=t).target, "order"),
    ("PromotionStacking", lambda c, t: _create(c, stacking=t).stacking, "stackable"),
]


@pytest.mark.parametrize("name, read, fallback", FALLBACK_SETS, ids=[n for n, _, _ in FALLBACK_SETS])
def test_listed_texts_are_read_as_their_own_values(commerce, name, read, fallback):
    texts = permitted_texts(name)
    assert fallback in texts
    fallback_value = read(commerce, "no such " + name)
    assert read(commerce, fallback) == fallback_value
    for text in texts:
        assert (read(commerce, text.upper()) == fallback_value) == (text == fallback), text


def test_rounding_modes_are_stored_as_listed(commerce):
    for mode in permitted_texts("RoundingMode"):
        assert commerce.currency.update_settings("USD", ["USD"], rounding_mode=mode.upper()).rounding_mode == mode
