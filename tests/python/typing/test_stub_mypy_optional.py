"""mypy in strict mode with the installed-form stub: optional attributes must
be narrowed before use, list elements carry their record type, and the same
uses written correctly pass."""
from stub_and_values_support import strict_mypy_errors
from stub_and_values_support import stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)

PROLOGUE = """\
import kestrune_embedded as ke


def uses(variant: ke.ProductVariant, order: ke.Order, card: ke.GiftCard, shop: ke.Commerce) -> None:
"""

# (line, mypy's message for it, or None when the line is correct)
LINES = [
    ("x1: float = variant.compare_at_price", 'Incompatible types in assignment (expression has type "float | None"'),
    ("x2: float = variant.compare_at_price or variant.price", None),
    ("x3: int = order.items[0].quantity", None),
    ("x4: str = order.items[0].quantity", 'Incompatible types in assignment (expression has type "int"'),
    ("x5: ke.OrderItem = order.items[0]", None),
    ("x6: ke.Order = order.items[0]", 'Incompatible types in assignment (expression has type "OrderItem"'),
    ("x7: float = card.initial_balance", 'Incompatible types in assignment (expression has type "str"'),
    ("x8: ke.GiftCards = shop.gift_cards", None),
    ("x9: ke.Payments = shop.gift_cards", 'Incompatible types in assignment (expression has type "GiftCards"'),
    ("x10: bool = variant.is_default", None),
]


def test_strict_mypy_on_record_types(tmp_path):
    reported, stderr = strict_mypy_errors(tmp_path, PROLOGUE, [line for line, _ in LINES])
    wrong = []
    for offset, (line, message) in enumerate(LINES):
        got = reported.get(offset, [])
        if message is None and got or message is not None and not any(m.startswith(message) for m in got):
            wrong.append((line, message, got))
    assert (wrong, stderr) == ([], "")
