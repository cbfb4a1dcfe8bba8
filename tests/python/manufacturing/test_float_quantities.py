"""Float quantities become exact decimals by the documented steps: the
binary value to at most 28 places, then digits dropped one at a time (half
away from zero) while the coefficient is 2^52 or more, then trailing zeros
removed. A reference of those steps checks the stored text of many floats."""
import decimal
import random

import pytest

from manufacturing_files_support import new_id
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)


def _drop_digit(coefficient, scale):
    q, r = divmod(abs(coefficient), 10)
    if r >= 5:
        q += 1
    return (q if coefficient >= 0 else -q), scale - 1


def reference_text(value):
    if value == 0:
        return "0"
    exact = decimal.Decimal(value)
    sign, digits, exponent = exact.as_tuple()
    coefficient = int("".join(map(str, digits))) * (-1 if sign else 1)
    scale = -exponent
    if scale < 0:
        coefficient, scale = coefficient * 10 ** (-scale), 0
    while scale > 28 or (scale > 0 and abs(coefficient) >= 2 ** 96):
        coefficient, scale = _drop_digit(coefficient, scale)
    while scale > 0 and abs(coefficient) >= 2 ** 52:
        coefficient, scale = _drop_digit(coefficient, scale)
    while scale > 0 and coefficient % 10 == 0:
        coefficient, scale = coefficient // 10, scale - 1
    if coefficient == 0:
        return "0"
    text = str(abs(coefficient)).rjust(scale + 1, "0")
    if scale:
        text = text[:-scale] + "." + text[-scale:]
    return ("-" if coefficient < 0 else "") + text


def samples():
    rng = random.Random(35)
    out = [0.1, 0.2, 0.3, 1 / 3, 2 / 3, 1 / 7, 123456789.123456789, 0.000123456789, 1e-10, 5e-29, 4.4e-29,
           9007199254740993.0, 4503599627370495.5, 1.5e-5, 2.675, 1.005, 99.995, 7.9e27]
    for _ in range(150):
        out.append(rng.uniform(0, 1) * 10 ** rng.randint(-12, 18))
    for _ in range(50):
        out.append(round(rng.uniform(0, 1000), rng.randint(0, 6)))
    return out


def test_stored_quantity_texts(shop, raw):
    bom = shop.bom.create("Frame", new_id())
    values = samples()
    made = [shop.bom.add_component(bom.id, "c%d" % i, v).id for i, v in enumerate(values)]
    stored = dict(raw.execute("SELECT id, quantity FROM manufacturing_bom_components").fetchall())
    wrong = [(v, stored[i], reference_text(v)) for v, i in zip(values, made) if stored[i] != reference_text(v)]
    assert wrong == []
