"""Default and maximum page sizes of the promotion and rate lists."""
import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)

CODES = ["USD", "EUR", "GBP", "JPY", "CAD", "AUD", "CHF", "CNY", "HKD", "SGD", "SEK", "NOK", "DKK", "NZD", "MXN",
         "INR", "BRL", "KRW", "ZAR", "RUB", "TRY", "PLN", "THB", "IDR", "MYR", "PHP", "CZK", "ILS", "AED", "SAR",
         "TWD", "VND", "BTC", "ETH", "USDC", "USDT"]


def create_with_generated_code(com, name):
    # Generated codes are the millisecond and four random digits, so a burst of
    # creates can draw the same code; the unique constraint then refuses it.
    while True:
        try:
            return com.promotions.create(name, percentage_off=0.0001)
        except RuntimeError as err:
            if "UNIQUE constraint failed: promotions.code" not in str(err):
                raise


def test_promotion_pages(com):
    for i in range(1001):
        com.promotions.activate(create_with_generated_code(com, f"p{i}").id)
    assert len(com.promotions.list()) == 500
    assert len(com.promotions.list(limit=5000)) == 1000
    assert len(com.promotions.get_active()) == 500
    assert len(com.promotions.apply(1000000.0).applied_promotions) == 500


def test_coupon_pages(com):
    p = com.promotions.create("many")
    for i in range(1001):
        com.promotions.create_coupon(p.id, f"c{i}")
    assert len(com.promotions.list_coupons()) == 500
    assert len(com.promotions.list_coupons(limit=5000)) == 1000
    assert len(com.promotions.list_coupons(limit=-1)) == 1000


def test_rate_list_page(com):
    pairs = [(a, b) for a in CODES for b in CODES if a != b][:700]
    out = com.currency.set_rates([ke.SetExchangeRateInput(a, b, 1.5) for a, b in pairs])
    assert [(r.base_currency, r.quote_currency) for r in out] == pairs
    listed = com.currency.list_rates()
    assert len(listed) == 500
    keys = [(r.base_currency, r.quote_currency) for r in listed]
    assert keys == sorted(keys)
