"""What the stub says of a plan's and a subscription's price, held to what
the engine does: each "<price> USD bills <amount>" the documentation of
create_plan and subscribe gives is a price stored and read back as given
whose first billing cycle bills the amount, and each "<float> is <decimal>"
is the decimal a float price is stored as."""
import re
from decimal import Decimal

import pytest

from stub_and_values_support import stub_doc
from subscriptions_support import customer, plan, stored, subs  # noqa: F401 (fixtures)

BILLS = re.compile(r"(\d+\.\d+) USD bills (\d+\.\d+)")
READ_AS = re.compile(r"(\d+\.\d+(?: \+ \d+\.\d+)*) is (\d+(?:\.\d+)?)\b")


def claims(label, pattern):
    found = pattern.findall(stub_doc(label))
    assert found, "the stub's documentation of %s gives no case of %r" % (label, pattern.pattern)
    return found


@pytest.mark.parametrize("label", ["Subscriptions.create_plan", "Subscriptions.subscribe"])
def test_a_price_with_more_places_than_its_currency_is_kept_and_billed_as_the_stub_says(subs, customer, plan, raw,
                                                                                         label):
    for given, billed in claims(label, BILLS):
        if label.endswith("create_plan"):
            p = plan(price=float(given), currency="USD")
            s = subs.subscribe(customer(), p.id, skip_trial=True)
            assert (p.price, stored(raw, "subscription_plans", p.id, "price")) == (float(given), (given,))
        else:
            s = subs.subscribe(customer(), plan(price=30.0, currency="USD").id, skip_trial=True, price=float(given))
            assert (s.price, stored(raw, "subscriptions", s.id, "price")) == (float(given), (given,))
        (cycle,) = subs.list_billing_cycles(subscription_id=s.id)
        subtotal, total = stored(raw, "billing_cycles", cycle.id, "subtotal", "total")
        assert (Decimal(subtotal), Decimal(total)) == (Decimal(billed), Decimal(billed)), (label, given)


def test_a_float_price_is_stored_as_the_stub_says(subs, plan, raw):
    for floats, decimal in claims("Subscriptions.create_plan", READ_AS):
        price = sum(float(part) for part in floats.split(" + "))
        p = plan(price=price)
        assert stored(raw, "subscription_plans", p.id, "price") == (decimal,), floats
