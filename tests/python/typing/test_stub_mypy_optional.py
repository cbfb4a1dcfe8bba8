"""mypy in strict mode with the installed-form stub: optional attributes must
be narrowed before use, list elements carry their record type, and the same
uses written correctly pass."""
import os
import re
import subprocess
import sys
from pathlib import Path

import kestrune_embedded as ke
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
    source = tmp_path / "uses.py"
    source.write_text(PROLOGUE + "".join(f"    {line}\n" for line, _ in LINES), encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(Path(ke.__file__).parent))
    env.pop("MYPYPATH", None)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                           "--cache-dir", str(tmp_path / "cache"), str(source)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    first = PROLOGUE.count("\n") + 1
    reported = {}
    for out in done.stdout.splitlines():
        match = re.match(r".+?:(\d+): error: (.*)", out)
        if match:
            reported.setdefault(int(match.group(1)) - first, []).append(match.group(2))
    wrong = []
    for offset, (line, message) in enumerate(LINES):
        got = reported.get(offset, [])
        if message is None and got or message is not None and not any(m.startswith(message) for m in got):
            wrong.append((line, message, got))
    assert (wrong, done.stderr) == ([], "")
