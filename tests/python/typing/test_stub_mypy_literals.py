"""mypy in strict mode with the installed-form stub: an argument that takes
one of a fixed set of texts is typed as a Literal of that set, so a
misspelled text is reported at its line, also where the engine itself would
take an unknown text as a default; the same calls with a permitted text
pass."""
import pytest

from permitted_texts import permitted_texts
from stub_and_values_support import strict_mypy_errors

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


def test_the_cases_name_real_texts():
    # The permitted text is in its set and the misspelling is not, so the
    # checker's verdict below is about the spelling alone.
    for name, _, wrong, right in CASES:
        texts = permitted_texts(name)
        assert right in texts and wrong not in texts, name


@pytest.mark.parametrize("pick", ["misspelled", "permitted"])
def test_misspelled_texts_are_reported_and_permitted_ones_pass(tmp_path, pick):
    lines = [call.format(text=repr(wrong if pick == "misspelled" else right)) for _, call, wrong, right in CASES]
    reported, stderr = strict_mypy_errors(tmp_path, PROLOGUE, lines)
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
