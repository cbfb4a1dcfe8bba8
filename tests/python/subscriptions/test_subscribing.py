"""Subscribing from Python: trials, skipped trials, the first billing cycle
in the subscription's own unit, price overrides, the amounts billed at the
currency's scale, and the refusals with what they leave stored."""
import time
from decimal import Decimal

import pytest
from subscriptions_support import (DAY_NS, UUID_TEXT, counts, fail_inserts_into, instant_ns, new_id, seeded,
                                   stored)

SUBSCRIPTION_ATTRIBUTES = ["cancelled_at", "created_at", "currency", "current_period_end", "current_period_start",
                           "customer_id", "ends_at", "id", "plan_id", "price", "status", "subscription_number",
                           "trial_ends_at", "updated_at"]
CYCLE_ATTRIBUTES = ["created_at", "currency", "cycle_number", "id", "invoice_id", "payment_id", "period_end",
                    "period_start", "status", "subscription_id", "total", "updated_at"]


def test_a_fourteen_day_trial(subs, customer, raw):
    coffee = seeded(subs, "MONTHLY-COFFEE")
    before = time.time_ns()
    s = subs.subscribe(customer(), coffee.id)
    after = time.time_ns()
    assert [n for n in dir(s) if not n.startswith("_")] == SUBSCRIPTION_ATTRIBUTES
    assert UUID_TEXT.match(s.id)
    assert s.subscription_number.startswith("SUB-")
    assert (s.status, s.price, s.currency, s.cancelled_at, s.ends_at) == ("trial", 29.99, "USD", None, None)
    start = instant_ns(s.current_period_start)
    assert before <= start <= after
    assert instant_ns(s.trial_ends_at) == start + 14 * DAY_NS
    assert s.current_period_end == s.trial_ends_at
    assert s.created_at == s.current_period_start == s.updated_at
    assert stored(raw, "subscriptions", s.id, "next_billing_date", "started_at", "billing_cycle_count") == (
        s.trial_ends_at, s.current_period_start, 0)

    events = subs.get_events(s.id)
    assert [(e.event_type, e.description) for e in events] == [
        ("trialstarted", "Trial started, ends on " + s.trial_ends_at[:10]),
        ("created", "Subscription created")]
    assert all(e.subscription_id == s.id for e in events)
    assert instant_ns(events[0].created_at) >= instant_ns(events[1].created_at)

    cycles = subs.list_billing_cycles(subscription_id=s.id)
    assert len(cycles) == 1
    c = cycles[0]
    assert [n for n in dir(c) if not n.startswith("_")] == CYCLE_ATTRIBUTES
    assert (c.cycle_number, c.status, c.period_start, c.period_end, c.total, c.currency, c.payment_id,
            c.invoice_id) == (1, "scheduled", s.current_period_start, s.trial_ends_at, 29.99, "USD", None, None)
    assert subs.get_billing_cycle(c.id).id == c.id
    assert stored(raw, "billing_cycles", c.id, "subtotal", "discount", "tax", "total") == ("29.99", "0", "0", "29.99")


def test_skip_trial_starts_active_for_one_interval(subs, customer):
    coffee = seeded(subs, "MONTHLY-COFFEE")
    s = subs.subscribe(customer(), coffee.id, skip_trial=True)
    assert (s.status, s.trial_ends_at) == ("active", None)
    assert instant_ns(s.current_period_end) == instant_ns(s.current_period_start) + 30 * DAY_NS
    assert [(e.event_type, e.description) for e in subs.get_events(s.id)] == [
        ("activated", "Subscription activated"), ("created", "Subscription created")]
    # skip_trial=False keeps the plan's trial.
    assert subs.subscribe(customer(), coffee.id, skip_trial=False).status == "trial"


def test_a_plan_without_trial_days_starts_active(subs, customer, plan):
    p = plan(price=10.0, billing_interval="weekly")
    s = subs.subscribe(customer(), p.id, skip_trial=False)
    assert s.status == "active"
    assert instant_ns(s.current_period_end) - instant_ns(s.current_period_start) == 7 * DAY_NS


@pytest.mark.parametrize("value", [1, 0, "yes", 1.0])
def test_skip_trial_must_be_a_bool(subs, customer, value):
    with pytest.raises(TypeError):
        subs.subscribe(customer(), seeded(subs, "MONTHLY-COFFEE").id, skip_trial=value)


def test_a_draft_or_archived_plan_cannot_be_subscribed_to(subs, customer, raw):
    draft = subs.create_plan("DR", "Draft", 5.0)
    archived = subs.archive_plan(subs.create_plan("AR", "Archived", 5.0).id)
    before = counts(raw)
    for p in (draft, archived):
        with pytest.raises(RuntimeError) as caught:
            subs.subscribe(customer(), p.id)
        assert str(caught.value) == "Failed to create subscription: Validation error: Plan is not active"
    assert counts(raw) == before


def test_an_unknown_plan_or_customer(subs, customer, raw):
    before = counts(raw)
    with pytest.raises(RuntimeError) as caught:
        subs.subscribe(customer(), new_id())
    assert str(caught.value) == "Failed to create subscription: Record not found"
    with pytest.raises(RuntimeError) as unknown:
        subs.subscribe(new_id(), seeded(subs, "MONTHLY-COFFEE").id)
    assert str(unknown.value) == (
        "Failed to create subscription: Database error: Insert error: FOREIGN KEY constraint failed")
    assert counts(raw) == before


@pytest.mark.parametrize("args, message", [
    (("abc", None), "Invalid customer UUID"),
    (("abc", "def"), "Invalid customer UUID"),
    ((None, "def"), "Invalid plan UUID"),
])
def test_malformed_ids(subs, customer, args, message):
    customer_id = args[0] if args[0] is not None else customer()
    plan_id = args[1] if args[1] is not None else seeded(subs, "MONTHLY-COFFEE").id
    with pytest.raises(ValueError) as caught:
        subs.subscribe(customer_id, plan_id)
    assert str(caught.value) == message


def test_ids_in_any_form_are_stored_hyphenated(subs, customer, raw):
    cid = customer()
    coffee = seeded(subs, "MONTHLY-COFFEE")
    s = subs.subscribe("{%s}" % cid.upper(), "urn:uuid:" + coffee.id.upper())
    assert (s.customer_id, s.plan_id) == (cid, coffee.id)
    assert stored(raw, "subscriptions", s.id, "customer_id", "plan_id") == (cid, coffee.id)
    assert subs.subscribe(cid.replace("-", ""), coffee.id).customer_id == cid


def test_a_price_override_of_45_on_a_plan_of_30_bills_45(subs, customer, plan, raw):
    p = plan(price=30.0)
    s = subs.subscribe(customer(), p.id, price=45.0)
    assert s.price == 45.0
    (cycle,) = subs.list_billing_cycles(subscription_id=s.id)
    assert cycle.total == 45.0
    assert stored(raw, "billing_cycles", cycle.id, "subtotal", "total") == ("45", "45")
    assert subs.subscribe(customer(), p.id, price=0.0).price == 0.0


@pytest.mark.parametrize("price, error, message", [
    (-5.0, RuntimeError, "Failed to create subscription: Invalid input: price - cannot be negative"),
    (-0.01, RuntimeError, "Failed to create subscription: Invalid input: price - cannot be negative"),
    (float("nan"), ValueError, "Invalid price: expected a finite decimal value"),
    ("45", TypeError, None),
])
def test_bad_price_overrides_store_nothing(subs, customer, plan, raw, price, error, message):
    p = plan()
    cid = customer()
    before = counts(raw)
    with pytest.raises(error) as caught:
        subs.subscribe(cid, p.id, price=price)
    if message:
        assert str(caught.value) == message
    assert counts(raw) == before


def test_ten_per_cent_off_29_99_bills_26_99(subs, customer, plan, raw):
    p = plan(price=29.99)
    raw.execute("UPDATE subscription_plans SET discount_percent = '0.10' WHERE id = ?", (p.id,))
    s = subs.subscribe(customer(), p.id)
    (cycle,) = subs.list_billing_cycles(subscription_id=s.id)
    assert cycle.total == 26.99
    assert stored(raw, "billing_cycles", cycle.id, "subtotal", "discount", "total") == ("29.99", "3.00", "26.99")
    assert stored(raw, "subscriptions", s.id, "discount_percent") == ("0.10",)


def test_yen_discounts_round_to_whole_yen(subs, customer, plan, raw):
    p = plan(price=1005.0, currency="JPY")
    raw.execute("UPDATE subscription_plans SET discount_percent = '0.15' WHERE id = ?", (p.id,))
    (cycle,) = subs.list_billing_cycles(subscription_id=subs.subscribe(customer(), p.id).id)
    assert stored(raw, "billing_cycles", cycle.id, "discount", "total", "currency") == ("151", "854", "JPY")


def test_lines_share_the_plan_price_at_the_currency_scale(subs, customer, plan, raw):
    p = plan(price=10.0)
    for sku in ("A", "B", "C"):
        product = new_id()
        raw.execute("INSERT INTO products (id, name, slug) VALUES (?, 'Beans', ?)", (product, product))
        raw.execute("INSERT INTO subscription_plan_items (id, plan_id, product_id, sku, name, quantity)"
                    " VALUES (?, ?, ?, ?, 'Beans', 2)", (new_id(), p.id, product, sku))
    s = subs.subscribe(customer(), p.id, price=45.0)
    lines = raw.execute("SELECT sku, quantity, unit_price, line_total FROM subscription_items"
                        " WHERE subscription_id = ? ORDER BY sku", (s.id,)).fetchall()
    assert lines == [("A", 2, "3.33", "6.66"), ("B", 2, "3.33", "6.66"), ("C", 2, "3.33", "6.66")]
    # The cycle bills the lines, not the override.
    (cycle,) = subs.list_billing_cycles(subscription_id=s.id)
    assert stored(raw, "billing_cycles", cycle.id, "subtotal", "total") == ("19.98", "19.98")
    assert s.price == 45.0


def test_the_first_cycle_is_part_of_the_subscription(subs, customer, raw):
    """A failing first cycle leaves no subscription behind: a caller that
    retries does not subscribe the customer twice."""
    cid = customer()
    fail_inserts_into(raw, "billing_cycles")
    before = counts(raw)
    with pytest.raises(RuntimeError) as caught:
        subs.subscribe(cid, seeded(subs, "MONTHLY-COFFEE").id)
    assert str(caught.value) == "Failed to create subscription: Database error: Insert error: refused by test"
    assert counts(raw) == before
    assert subs.list(customer_id=cid) == []


def test_a_failing_event_leaves_nothing(subs, customer, raw):
    fail_inserts_into(raw, "subscription_events")
    before = counts(raw)
    with pytest.raises(RuntimeError) as caught:
        subs.subscribe(customer(), seeded(subs, "MONTHLY-COFFEE").id)
    assert str(caught.value) == "Failed to create subscription: Database error: Insert error: refused by test"
    assert counts(raw) == before


@pytest.mark.parametrize("price, currency, percent, amount, billed", [
    # A price with more places than its currency has bills the subtotal at
    # the currency's places, and the discount is taken from that subtotal.
    (29.999, "USD", None, None, ("30.00", "0", "0", "30.00")),
    (29.999, "USD", "0.10", None, ("30.00", "3.00", "0", "27.00")),
    (19.9951, "USD", "0.333", "0.004", ("20.00", "6.66", "0", "13.34")),
    (1004.5, "JPY", None, None, ("1004", "0", "0", "1004")),
    (2999.9, "JPY", "0.333", None, ("3000", "999", "0", "2001")),
    (12.3456, "KWD", "0.125", None, ("12.35", "1.54", "0", "10.81")),
    (0.123456789, "BTC", "0.1", None, ("0.12345679", "0.01234568", "0", "0.11111111")),
])
def test_a_first_cycle_adds_up_in_its_currencys_places(subs, customer, plan, raw, price, currency, percent, amount,
                                                       billed):
    p = plan(price=price, currency=currency)
    raw.execute("UPDATE subscription_plans SET discount_percent = ?, discount_amount = ? WHERE id = ?",
                (percent, amount, p.id))
    (cycle,) = subs.list_billing_cycles(subscription_id=subs.subscribe(customer(), p.id).id)
    subtotal, discount, tax, total = stored(raw, "billing_cycles", cycle.id, "subtotal", "discount", "tax", "total")
    assert (subtotal, discount, tax, total) == billed
    assert Decimal(subtotal) - Decimal(discount) + Decimal(tax) == Decimal(total)
    assert cycle.total == float(total)
