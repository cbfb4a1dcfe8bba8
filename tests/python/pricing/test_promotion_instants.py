"""Promotions.create refuses a starts_at that is not an RFC 3339 instant
with a ValueError naming the argument, as it refuses such an ends_at, and
stores nothing; create_coupon takes the same two arguments."""
import pytest

from checkout_flow_support import commerce, count, db_path, raw  # noqa: F401

NOT_INSTANTS = ["2031-06-01", "", "tomorrow", "2031-06-01T12:00:00", "2031-13-01T00:00:00Z",
                "2031-06-01T24:00:00Z", "2031-06-01T12:00Z", " 2031-06-01T12:00:00Z"]
# (text, the instant it stands for)
INSTANTS = [
    ("2031-06-01T12:00:00Z", "2031-06-01T12:00:00+00:00"),
    ("2031-06-01 12:00:00+02:00", "2031-06-01T10:00:00+00:00"),
    ("2031-06-01t12:00:00-01:30", "2031-06-01T13:30:00+00:00"),
    ("2031-06-01T12:00:00.250Z", "2031-06-01T12:00:00.250+00:00"),
]


@pytest.mark.parametrize("text", NOT_INSTANTS)
@pytest.mark.parametrize("argument,other", [("starts_at", "ends_at"), ("ends_at", "starts_at")])
def test_create_refuses_a_text_that_is_not_an_instant(commerce, raw, argument, other, text):
    for other_value in (None, "2032-01-01T00:00:00Z"):
        with pytest.raises(ValueError) as e:
            commerce.promotions.create("June", percentage_off=0.1, **{argument: text, other: other_value})
        assert str(e.value) == "Invalid %s RFC 3339 timestamp" % argument
    assert count(raw, "promotions") == 0


def test_starts_at_is_read_before_ends_at(commerce, raw):
    with pytest.raises(ValueError) as e:
        commerce.promotions.create("June", starts_at="tomorrow", ends_at="soon")
    assert str(e.value) == "Invalid starts_at RFC 3339 timestamp"
    assert count(raw, "promotions") == 0


@pytest.mark.parametrize("text,stored", INSTANTS)
def test_create_takes_rfc_3339_instants(commerce, text, stored):
    p = commerce.promotions.create("June", starts_at=text, ends_at=text)
    assert (p.starts_at, p.ends_at) == (stored, stored)
    assert commerce.promotions.get(p.id).starts_at == stored


@pytest.mark.parametrize("argument", ["starts_at", "ends_at"])
@pytest.mark.parametrize("text", ["2031-06-01", "", "tomorrow"])
def test_create_coupon_refuses_a_text_that_is_not_an_instant(commerce, raw, argument, text):
    p = commerce.promotions.create("June", trigger="coupon_code", percentage_off=0.1)
    with pytest.raises(ValueError) as e:
        commerce.promotions.create_coupon(p.id, "JUNE", **{argument: text})
    assert str(e.value) == "Invalid %s RFC 3339 timestamp" % argument
    assert count(raw, "coupon_codes") == 0


@pytest.mark.parametrize("text,stored", INSTANTS)
def test_create_coupon_takes_rfc_3339_instants(commerce, text, stored):
    p = commerce.promotions.create("June", trigger="coupon_code", percentage_off=0.1)
    c = commerce.promotions.create_coupon(p.id, "JUNE", starts_at=text, ends_at=text)
    assert (c.starts_at, c.ends_at) == (stored, stored)
