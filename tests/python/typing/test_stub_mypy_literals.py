"""mypy in strict mode with the installed-form stub: an argument that takes
one of a fixed set of texts is typed as a Literal of that set, so a
misspelled text is reported at its line, also where the engine itself would
take an unknown text as a default; the same calls with a permitted text
pass."""
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import kestrune_embedded as ke

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from permitted_texts import permitted_texts  # noqa: E402

PROLOGUE = """\
import kestrune_embedded as ke


def calls(shop: ke.Commerce, order_id: str) -> None:
"""

# (the set, a call with {text} for the argument, a misspelling, a permitted text)
CASES = [
    ("BasicPaymentMethod", "shop.payments.create(10.0, payment_method={text})", "bank_tranfser", "bank_transfer"),
    ("PaymentMethod", 'shop.payments.create_exact("10.00", payment_method={text})', "paypall", "paypal"),
    ("AnalyticsPeriod", "shop.analytics.sales_summary({text})", "this_mnth", "this_month"),
    ("AnalyticsPeriod", "shop.analytics.top_products(period={text}, limit=5)", "last_7days", "last_7_days"),
    ("OrderStatus", "shop.orders.update_status(order_id, {text})", "shiped", "shipped"),
    ("PromotionType", 'shop.promotions.create("Sale", promotion_type={text})', "percent_of", "percentage_off"),
    ("GlAccountType", 'shop.general_ledger.create_account("1000", "Cash", {text})', "assets", "asset"),
]


def strict_mypy(tmp_path: Path, lines: list[str]) -> tuple[dict[int, list[str]], str]:
    """mypy's errors on `lines` (inside a function), by line index."""
    source = tmp_path / "calls.py"
    source.write_text(PROLOGUE + "".join(f"    {line}\n" for line in lines), encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(Path(ke.__file__).parent))
    env.pop("MYPYPATH", None)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                           "--cache-dir", str(tmp_path / "cache"), str(source)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    first = PROLOGUE.count("\n") + 1
    reported: dict[int, list[str]] = {}
    for out in done.stdout.splitlines():
        match = re.match(r".+?:(\d+): error: (.*)", out)
        if match:
            reported.setdefault(int(match.group(1)) - first, []).append(match.group(2))
    return reported, done.stderr


def test_the_cases_name_real_texts():
    # The permitted text is in its set and the misspelling is not, so the
    # checker's verdict below is about the spelling alone.
    for name, _, wrong, right in CASES:
        texts = permitted_texts(name)
        assert right in texts and wrong not in texts, name


@pytest.mark.parametrize("pick", ["misspelled", "permitted"])
def test_misspelled_texts_are_reported_and_permitted_ones_pass(tmp_path, pick):
    lines = [call.format(text=repr(wrong if pick == "misspelled" else right)) for _, call, wrong, right in CASES]
    reported, stderr = strict_mypy(tmp_path, lines)
    assert stderr == ""
    if pick == "permitted":
        assert reported == {}
        return
    missing = []
    for index, (_, _, wrong, _) in enumerate(CASES):
        found = reported.get(index, [])
        if not any("incompatible type" in m and f"\"Literal['{wrong}']\"" in m for m in found):
            missing.append((lines[index], found))
    assert missing == []
    assert set(reported) == set(range(len(CASES)))
