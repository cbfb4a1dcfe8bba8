"""Subscriptions through Python: plans, subscribing with and without a trial,
lifecycle refusals, skipping, billing cycles, status filters, the seeded plans,
money rounded to the currency's scale, and one write unit per change."""
import decimal
import uuid

import pytest

from credit_loyalty_subscriptions_support import (DAY, SOME_UUID, UUID_TEXT, commerce, count, customer, db_path, fail_inserts_into,  # noqa: F401
                         fail_updates_of, new_id, plan, product, raises, raw, seconds_of, seeded, subs)
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)

D = decimal.Decimal


def test_plan_with_only_code_name_and_price(subs, raw):
    p = subs.create_plan("BASIC", "Basic", 9.99)
    assert (p.billing_interval, p.billing_interval_count, p.currency, p.setup_fee, p.trial_days, p.description,
            p.status, p.price, p.code, p.name) == ("monthly", 1, "USD", 0.0, 0, None, "draft", 9.99, "BASIC", "Basic")
    assert UUID_TEXT.match(p.id) and p.created_at == p.updated_at
    seconds_of(p.created_at)
    with pytest.raises(AttributeError):
        p.price = 1.0


@pytest.mark.parametrize("text, shown, stored", [
    ("Yearly", "annual", "yearly"), ("ANNUAL", "annual", "yearly"), ("weekly", "weekly", "weekly"),
    ("BiWeekly", "biweekly", "bi-weekly"), ("Quarterly", "quarterly", "quarterly"), ("monthly", "monthly", "monthly"),
])
def test_accepted_intervals(subs, raw, text, shown, stored):
    p = subs.create_plan("C", "N", 10.0, billing_interval=text)
    assert p.billing_interval == shown
    assert raw.execute("SELECT billing_interval FROM subscription_plans WHERE id = ?", (p.id,)).fetchone() == (stored,)


@pytest.mark.parametrize("text", ["bi-weekly", "bimonthly", "semiannual", "custom", "", "month"])
def test_refused_intervals_store_nothing(subs, raw, text):
    before = count(raw, "subscription_plans")
    raises(ValueError, "Invalid billing interval: " + text, subs.create_plan, "C", "N", 10.0, billing_interval=text)
    raises(ValueError, "Invalid billing interval: " + text, subs.list_plans, billing_interval=text)
    assert count(raw, "subscription_plans") == before


def test_interval_count_becomes_the_custom_day_count(subs, raw):
    p = subs.create_plan("C", "N", 10.0, billing_interval_count=3)
    assert p.billing_interval_count == 1
    assert raw.execute("SELECT custom_interval_days FROM subscription_plans WHERE id = ?", (p.id,)).fetchone() == (3,)


@pytest.mark.parametrize("given, stored", [("eur", "EUR"), ("EURO", "USD"), ("E1R", "USD"), ("", "USD"),
                                           ("\u00e9ur", "USD"), (None, "USD")])
def test_plan_currency(subs, given, stored):
    assert subs.create_plan("C", "N", 10.0, currency=given).currency == stored


@pytest.mark.parametrize("price", [float("nan"), float("inf"), float("-inf"), 1e30])
def test_plan_price_must_be_a_finite_decimal(subs, raw, price):
    raises(ValueError, "Invalid price: expected a finite decimal value", subs.create_plan, "C", "N", price)
    raises(ValueError, "Invalid setup_fee: expected a finite decimal value", subs.create_plan, "C", "N", 1.0,
           setup_fee=price)
    assert count(raw, "subscription_plans", "code = 'C'") == 0


def test_negative_amounts_fail_in_storage(subs, raw):
    raises(RuntimeError, "Failed to create plan: Invalid input: price - cannot be negative", subs.create_plan, "C",
           "N", -1.0)
    raises(RuntimeError, "Failed to create plan: Invalid input: setup_fee - cannot be negative", subs.create_plan,
           "C", "N", 1.0, setup_fee=-0.01)
    assert count(raw, "subscription_plans", "code = 'C'") == 0


def test_duplicate_code(subs, raw):
    subs.create_plan("DUP", "N", 1.0)
    raises(RuntimeError, "Failed to create plan: Database error: Insert error: UNIQUE constraint failed: "
                         "subscription_plans.code", subs.create_plan, "DUP", "M", 2.0)
    assert count(raw, "subscription_plans", "code = 'DUP'") == 1


@pytest.mark.parametrize("kwargs, exc, text", [
    (dict(trial_days=2 ** 31), OverflowError, "out of range integral type conversion attempted"),
    (dict(trial_days=-2 ** 31 - 1), OverflowError, "out of range integral type conversion attempted"),
    (dict(billing_interval_count=2 ** 63), OverflowError, "Python int too large to convert to C long"),
    (dict(trial_days="3"), TypeError, None),
    (dict(trial_days=1.0), TypeError, None),
    (dict(description=5), TypeError, None),
    (dict(setup_fee="1"), TypeError, None),
])
def test_create_plan_argument_conversion(subs, raw, kwargs, exc, text):
    with pytest.raises(exc) as info:
        subs.create_plan("C", "N", 1.0, **kwargs)
    if text:
        assert str(info.value) == text
    assert info.value.__notes__ == ["while processing '%s'" % next(iter(kwargs))]
    assert count(raw, "subscription_plans", "code = 'C'") == 0


def test_create_plan_float_like_arguments(subs):
    p = subs.create_plan("C", "N", 10, setup_fee=decimal.Decimal("2.5"))
    assert (p.price, p.setup_fee) == (10.0, 2.5)
    with pytest.raises(TypeError) as info:
        subs.create_plan("C2", "N", "10")
    assert info.value.__notes__ == ["while processing 'price'"]


def test_activate_and_archive(subs):
    p = subs.create_plan("C", "N", 1.0)
    assert subs.archive_plan(p.id).status == "archived"
    assert subs.activate_plan(p.id).status == "active"
    raises(RuntimeError, "Failed to activate plan: Record not found", subs.activate_plan, SOME_UUID)
    raises(RuntimeError, "Failed to archive plan: Record not found", subs.archive_plan, SOME_UUID)
    raises(ValueError, "Invalid UUID", subs.activate_plan, "nope")
    assert subs.get_plan(SOME_UUID) is None


@pytest.mark.parametrize("form", [str.upper, lambda s: s.replace("-", ""), lambda s: "{%s}" % s,
                                  lambda s: "urn:uuid:" + s])
def test_plan_ids_in_any_uuid_form(subs, form):
    p = subs.create_plan("C", "N", 1.0)
    assert subs.get_plan(form(p.id)).id == p.id


# ---- status filters (ruling: a text matching no accepted one is refused) ----

@pytest.mark.parametrize("text", ["nonsense", "drafts", "Active ", "pending"])
def test_plan_status_filter_refuses_unknown_text(subs, text):
    raises(ValueError, "Invalid plan status: " + text, subs.list_plans, status=text)


@pytest.mark.parametrize("text", ["unknown", "past-due", "trialling", "draft"])
def test_subscription_status_filter_refuses_unknown_text(subs, text):
    raises(ValueError, "Invalid subscription status: " + text, subs.list, status=text)


@pytest.mark.parametrize("text", ["x", "Scheduledd", "active"])
def test_billing_cycle_status_filter_refuses_unknown_text(subs, text):
    raises(ValueError, "Invalid billing cycle status: " + text, subs.list_billing_cycles, status=text)


def test_plan_status_filter_accepts_fallback_name(subs):
    draft = subs.create_plan("D", "N", 1.0)
    active = subs.activate_plan(subs.create_plan("A", "N", 1.0).id)
    for text in ("DRAFT", "draft", "Draft"):
        assert [p.id for p in subs.list_plans(status=text)] == [draft.id]
    assert active.id in [p.id for p in subs.list_plans(status="ACTIVE")]
    assert draft.id not in [p.id for p in subs.list_plans(status="active")]
    assert {draft.id, active.id} <= {p.id for p in subs.list_plans(status=None)}


# ---- seeded plans (ruling: reachable by the id Python shows) ----

@pytest.mark.parametrize("code", ["MONTHLY-COFFEE", "WEEKLY-MEALS", "ANNUAL-PRO", "QUARTERLY-WELLNESS"])
def test_seeded_plan_is_reached_by_its_shown_id(subs, raw, customer, code):
    p = seeded(subs, code)
    assert UUID_TEXT.match(p.id)
    assert subs.get_plan(p.id) is not None and subs.get_plan(p.id).code == code
    s = subs.subscribe(customer(), p.id, skip_trial=True)
    assert s.plan_id == p.id and s.status == "active"


@pytest.mark.parametrize("text", ["annual", "yearly", "ANNUAL", "Yearly"])
def test_interval_filter_finds_the_seeded_annual_plan(subs, text):
    assert "ANNUAL-PRO" in [p.code for p in subs.list_plans(billing_interval=text)]
    assert seeded(subs, "ANNUAL-PRO").billing_interval == "annual"


# ---- subscribing ----

def test_fourteen_day_trial(subs, raw, customer, plan):
    p = plan(trial_days=14)
    s = subs.subscribe(customer(), p.id)
    assert s.status == "trial" and s.price == 30.0 and s.currency == "USD"
    assert s.subscription_number.startswith("SUB-")
    start, end, trial = (seconds_of(t) for t in (s.current_period_start, s.current_period_end, s.trial_ends_at))
    assert end == trial and end[0] - start[0] == 14 * DAY and end[1] == start[1]
    assert (s.cancelled_at, s.ends_at) == (None, None)
    events = subs.get_events(s.id)
    assert [e.event_type for e in events] == ["trialstarted", "created"]
    assert events[0].description == "Trial started, ends on " + s.trial_ends_at[:10]
    assert events[1].description == "Subscription created"
    cycles = subs.list_billing_cycles(subscription_id=s.id)
    assert [(c.cycle_number, c.status, c.period_start, c.period_end, c.total) for c in cycles] == \
        [(1, "scheduled", s.current_period_start, s.current_period_end, 30.0)]
    assert subs.get_billing_cycle(cycles[0].id).id == cycles[0].id
    assert subs.list_billing_cycles(subscription_id=s.id, status="scheduled")[0].id == cycles[0].id
    assert subs.list_billing_cycles(subscription_id=s.id, status="paid") == []


def test_skip_trial_starts_active(subs, customer, plan):
    s = subs.subscribe(customer(), plan(trial_days=14).id, skip_trial=True)
    assert s.status == "active" and s.trial_ends_at is None
    start, end = seconds_of(s.current_period_start), seconds_of(s.current_period_end)
    assert end[0] - start[0] == 30 * DAY
    assert [(e.event_type, e.description) for e in subs.get_events(s.id)] == \
        [("activated", "Subscription activated"), ("created", "Subscription created")]


@pytest.mark.parametrize("status", ["draft", "archived"])
def test_subscribing_to_a_plan_that_is_not_active(subs, raw, customer, status):
    p = subs.create_plan("C", "N", 1.0)
    if status == "archived":
        subs.archive_plan(p.id)
    raises(RuntimeError, "Failed to create subscription: Validation error: Plan is not active", subs.subscribe,
           customer(), p.id)
    assert count(raw, "subscriptions") == 0


def test_subscribe_refusals(subs, raw, customer, plan):
    p = plan()
    raises(RuntimeError, "Failed to create subscription: Record not found", subs.subscribe, customer(), SOME_UUID)
    raises(RuntimeError, "Failed to create subscription: Database error: Insert error: FOREIGN KEY constraint failed",
           subs.subscribe, new_id(), p.id)
    raises(RuntimeError, "Failed to create subscription: Invalid input: price - cannot be negative", subs.subscribe,
           customer(), p.id, price=-5.0)
    raises(ValueError, "Invalid customer UUID", subs.subscribe, "abc", "def")
    raises(ValueError, "Invalid plan UUID", subs.subscribe, customer(), "def")
    raises(ValueError, "Invalid price: expected a finite decimal value", subs.subscribe, customer(), p.id,
           price=float("nan"))
    with pytest.raises(TypeError) as info:
        subs.subscribe(customer(), p.id, skip_trial=1)
    assert info.value.__notes__ == ["while processing 'skip_trial'"]
    assert count(raw, "subscriptions") == 0 and count(raw, "billing_cycles") == 0
    assert count(raw, "subscription_events") == 0


def test_price_override_bills_the_override(subs, customer, plan):
    s = subs.subscribe(customer(), plan(price=30.0).id, price=45.0)
    assert s.price == 45.0
    assert [c.total for c in subs.list_billing_cycles(subscription_id=s.id)] == [45.0]


def test_cycle_one_is_part_of_the_subscriptions_transaction(subs, raw, customer, plan):
    p = plan()
    fail_inserts_into(raw, "billing_cycles")
    with pytest.raises(RuntimeError) as info:
        subs.subscribe(customer(), p.id)
    assert str(info.value).startswith("Failed to create subscription: ")
    assert (count(raw, "subscriptions"), count(raw, "subscription_events")) == (0, 0)


# ---- money rounded to the currency's scale ----

def _discounted_plan(subs, raw, price, currency, percent):
    p = subs.create_plan("C-" + new_id(), "N", price, currency=currency)
    raw.execute("UPDATE subscription_plans SET discount_percent = ?, status = 'active' WHERE id = ?", (percent, p.id))
    return p


@pytest.mark.parametrize("price, currency, percent, discount, total", [
    (29.99, "USD", "0.10", "3.00", "26.99"),
    (0.25, "USD", "0.10", "0.02", "0.23"),     # 0.025: half-even keeps the even cent
    (0.35, "EUR", "0.10", "0.04", "0.31"),     # 0.035: rounds up to the even cent
    (25, "JPY", "0.10", "2", "23"),            # 2.5 yen: half-even keeps 2
    (1001, "JPY", "0.10", "100", "901"),
])
def test_cycle_discount_and_total_are_rounded_half_even(subs, raw, customer, price, currency, percent, discount,
                                                        total):
    p = _discounted_plan(subs, raw, price, currency, percent)
    s = subs.subscribe(customer(), p.id)
    cycle = subs.list_billing_cycles(subscription_id=s.id)[0]
    assert cycle.total == float(total)
    row = raw.execute("SELECT discount, total FROM billing_cycles WHERE id = ?", (cycle.id,)).fetchone()
    assert (D(row[0]), D(row[1])) == (D(discount), D(total))
    assert -D(row[1]).as_tuple().exponent <= (0 if currency == "JPY" else 2), row


def _plan_with_lines(subs, raw, product, price, currency, n):
    p = subs.create_plan("C-" + new_id(), "N", price, currency=currency)
    for i in range(n):
        raw.execute("INSERT INTO subscription_plan_items (id, plan_id, product_id, sku, name, quantity) "
                    "VALUES (?, ?, ?, ?, 'Line', 1)", (new_id(), p.id, product(), "SKU-%d" % i))
    return subs.activate_plan(p.id)


@pytest.mark.parametrize("price, currency, n, unit", [
    (10.0, "USD", 3, "3.33"), (0.05, "USD", 2, "0.02"), (0.15, "USD", 2, "0.08"), (1000, "JPY", 3, "333"),
    (30.0, "USD", 3, "10"),
])
def test_shared_line_price_is_rounded_half_even(subs, raw, customer, product, price, currency, n, unit):
    p = _plan_with_lines(subs, raw, product, price, currency, n)
    s = subs.subscribe(customer(), p.id)
    rows = raw.execute("SELECT unit_price, line_total FROM subscription_items WHERE subscription_id = ?",
                       (s.id,)).fetchall()
    assert len(rows) == n
    assert all(D(u) == D(unit) and D(t) == D(unit) for u, t in rows), rows
    cycle = subs.list_billing_cycles(subscription_id=s.id)[0]
    assert cycle.total == float(D(unit) * n)


# ---- lifecycle ----

@pytest.fixture
def active(subs, customer, plan):
    return subs.subscribe(customer(), plan().id)


def test_pause_resume_cancel(subs, active):
    paused = subs.pause(active.id, reason="holiday")
    assert paused.status == "paused"
    raises(RuntimeError, "Failed to pause subscription: Validation error: Cannot pause subscription in paused status",
           subs.pause, active.id)
    raises(RuntimeError, "Failed to skip billing cycle: Validation error: Can only skip billing for active "
                         "subscriptions", subs.skip_next_cycle, active.id)
    resumed = subs.resume(active.id)
    assert resumed.status == "active"
    a, b = seconds_of(resumed.current_period_start), seconds_of(resumed.current_period_end)
    assert b[0] - a[0] == 30 * DAY
    raises(RuntimeError, "Failed to resume subscription: Validation error: Cannot resume subscription in active "
                         "status", subs.resume, active.id)
    cancelled = subs.cancel(active.id)
    assert cancelled.status == "cancelled" and cancelled.ends_at == resumed.current_period_end
    assert cancelled.cancelled_at is not None
    raises(RuntimeError, "Failed to cancel subscription: Validation error: Cannot cancel subscription in cancelled "
                         "status", subs.cancel, active.id)
    events = subs.get_events(active.id)
    assert [(e.event_type, e.description) for e in events[:3]] == [
        ("cancelled", "Cancelled by customer"), ("resumed", "Subscription resumed"), ("paused", "Paused: holiday")]


def test_immediate_cancel_expires(subs, active):
    s = subs.cancel(active.id, immediate=True, reason="moving")
    assert s.status == "expired" and s.ends_at == s.cancelled_at
    assert subs.get_events(active.id)[0].description == "moving"
    raises(RuntimeError, "Failed to cancel subscription: Validation error: Cannot cancel subscription in expired "
                         "status", subs.cancel, active.id, True)
    assert [x.id for x in subs.list(status="expired")] == [active.id]


def test_unknown_subscription(subs):
    for name, fn, prefix in [("pause", subs.pause, "Failed to pause subscription: "),
                             ("resume", subs.resume, "Failed to resume subscription: "),
                             ("cancel", subs.cancel, "Failed to cancel subscription: "),
                             ("skip", subs.skip_next_cycle, "Failed to skip billing cycle: ")]:
        raises(RuntimeError, prefix + "Record not found", fn, SOME_UUID)
    assert subs.get(SOME_UUID) is None and subs.get_by_number("SUB-1") is None
    assert subs.get_billing_cycle(SOME_UUID) is None
    assert subs.get_events(SOME_UUID) == []
    raises(ValueError, "Invalid UUID", subs.get, "x")
    raises(ValueError, "Invalid UUID", subs.get_events, "x")
    raises(ValueError, "Invalid subscription UUID", subs.list_billing_cycles, "x")
    raises(ValueError, "Invalid customer UUID", subs.list, "abc")
    raises(ValueError, "Invalid plan UUID", subs.list, None, "abc")


def test_skip_moves_thirty_days(subs, raw, customer, plan):
    s = subs.subscribe(customer(), plan().id)
    moved = subs.skip_next_cycle(s.id)
    assert seconds_of(moved.current_period_end)[0] - seconds_of(s.current_period_end)[0] == 30 * DAY
    assert moved.current_period_start == s.current_period_start
    assert subs.get_events(s.id)[0].event_type == "skipped"
    assert subs.get_events(s.id)[0].description == "Customer skipped billing cycle"
    assert len(subs.list_billing_cycles(subscription_id=s.id)) == 1


def test_get_by_number_and_list(subs, customer, plan):
    c = customer()
    p = plan()
    first = subs.subscribe(c, p.id)
    second = subs.subscribe(c, p.id, skip_trial=True)
    assert subs.get_by_number(first.subscription_number).id == first.id
    assert subs.get_by_number(" " + first.subscription_number) is None
    assert [s.id for s in subs.list(customer_id=c.upper())] == [second.id, first.id]
    assert [s.id for s in subs.list(customer_id=c, limit=1)] == [second.id]
    assert [s.id for s in subs.list(customer_id=c, offset=1)] == [first.id]
    assert [s.id for s in subs.list(plan_id=p.id, status="ACTIVE")] == [second.id, first.id]
    assert subs.list(status="PAST_DUE") == []
    with pytest.raises(OverflowError):
        subs.list(limit=-1)
    with pytest.raises(OverflowError):
        subs.list(offset=2 ** 32)


def test_past_due_filter_and_display(subs, raw, active):
    raw.execute("UPDATE subscriptions SET status = 'past_due' WHERE id = ?", (active.id,))
    for text in ("PAST_DUE", "pastdue", "past_due"):
        assert [s.status for s in subs.list(status=text)] == ["pastdue"]


# ---- one write unit per lifecycle change (ruling) ----

@pytest.mark.parametrize("call", ["pause", "cancel", "cancel_now", "skip"])
def test_a_failed_event_write_leaves_the_subscription_unchanged(subs, raw, active, call):
    before = raw.execute("SELECT * FROM subscriptions WHERE id = ?", (active.id,)).fetchone()
    fail_inserts_into(raw, "subscription_events")
    fn = {"pause": lambda: subs.pause(active.id), "cancel": lambda: subs.cancel(active.id),
          "cancel_now": lambda: subs.cancel(active.id, immediate=True),
          "skip": lambda: subs.skip_next_cycle(active.id)}[call]
    with pytest.raises(RuntimeError):
        fn()
    assert raw.execute("SELECT * FROM subscriptions WHERE id = ?", (active.id,)).fetchone() == before


def test_a_failed_event_write_leaves_a_paused_subscription_paused(subs, raw, active):
    subs.pause(active.id)
    before = raw.execute("SELECT * FROM subscriptions WHERE id = ?", (active.id,)).fetchone()
    fail_inserts_into(raw, "subscription_events")
    with pytest.raises(RuntimeError):
        subs.resume(active.id)
    assert raw.execute("SELECT * FROM subscriptions WHERE id = ?", (active.id,)).fetchone() == before


def test_create_plan_lines_share_its_write_unit(subs, raw, product):
    # A plan and its lines land together or not at all; Python passes no lines,
    # so a failing plan insert must leave no partial state either.
    fail_inserts_into(raw, "subscription_plans")
    with pytest.raises(RuntimeError):
        subs.create_plan("C", "N", 1.0)
    assert count(raw, "subscription_plans", "code = 'C'") == 0


@pytest.mark.parametrize("interval, count_, length", [("weekly", None, 7), ("biweekly", None, 14),
                                                      ("quarterly", None, 90), ("yearly", None, 365),
                                                      ("monthly", 3, 30)])
def test_interval_lengths_for_subscribe_skip_and_resume(subs, customer, interval, count_, length):
    p = subs.activate_plan(subs.create_plan("C", "N", 1.0, billing_interval=interval,
                                            billing_interval_count=count_).id)
    s = subs.subscribe(customer(), p.id)

    def days(a, b):
        return (seconds_of(b)[0] - seconds_of(a)[0]) / DAY

    assert days(s.current_period_start, s.current_period_end) == length
    assert days(s.current_period_end, subs.skip_next_cycle(s.id).current_period_end) == length
    subs.pause(s.id)
    r = subs.resume(s.id)
    assert days(r.current_period_start, r.current_period_end) == length


@pytest.mark.parametrize("days, length", [(10, 10), (None, 30)])
def test_custom_interval_uses_the_stored_day_count(subs, raw, customer, days, length):
    p = subs.create_plan("C", "N", 1.0, billing_interval_count=days)
    raw.execute("UPDATE subscription_plans SET billing_interval = 'custom', status = 'active' WHERE id = ?", (p.id,))
    assert subs.get_plan(p.id).billing_interval == "custom"
    s = subs.subscribe(customer(), p.id)
    assert seconds_of(s.current_period_end)[0] - seconds_of(s.current_period_start)[0] == length * DAY


def test_arithmetic_overflow_stores_nothing(subs, raw, customer, product):
    p = subs.activate_plan(subs.create_plan("T", "N", 1.0, trial_days=2 ** 31 - 1).id)
    raises(RuntimeError, "Failed to create subscription: Validation error: `DateTime + TimeDelta` overflowed",
           subs.subscribe, customer(), p.id)
    big = subs.create_plan("B", "N", 7.9e28)
    raw.execute("INSERT INTO subscription_plan_items (id, plan_id, product_id, sku, name, quantity) "
                "VALUES (?, ?, ?, 'S', 'L', 2147483647)", (new_id(), big.id, product()))
    subs.activate_plan(big.id)
    with pytest.raises(RuntimeError) as info:
        subs.subscribe(customer(), big.id)
    assert str(info.value).startswith("Failed to create subscription: ") and "overflowed" in str(info.value)
    for table in ("subscriptions", "subscription_items", "subscription_events", "billing_cycles"):
        assert count(raw, table) == 0


@pytest.mark.parametrize("table, column, value, call, message", [
    ("subscriptions", "status", "past-due", "get",
     "Invalid kestrune_core::models::subscription::SubscriptionStatus for subscription.status: 'past-due' - "
     "Matching variant not found"),
    ("billing_cycles", "status", "void", "cycles",
     "Invalid kestrune_core::models::subscription::BillingCycleStatus for billing_cycle.status: 'void' - "
     "Matching variant not found"),
    ("subscription_events", "event_type", "trial-started", "events",
     "Invalid kestrune_core::models::subscription::SubscriptionEventType for subscription_event.event_type: "
     "'trial-started' - Matching variant not found"),
])
def test_unreadable_rows_fail_with_the_parse_message(subs, raw, active, table, column, value, call, message):
    key = "id" if table == "subscriptions" else "subscription_id"
    raw.execute("UPDATE %s SET %s = ? WHERE %s = ?" % (table, column, key), (value, active.id))
    fn, prefix = {"get": (lambda: subs.get(active.id), "Failed to get subscription: Database error: "),
                  "cycles": (lambda: subs.list_billing_cycles(active.id), "Failed to list billing cycles: Database "
                                                                          "error: "),
                  "events": (lambda: subs.get_events(active.id), "Failed to get events: Database error: ")}[call]
    with pytest.raises(RuntimeError) as info:
        fn()
    assert str(info.value).startswith(prefix) and message in str(info.value)


@pytest.mark.parametrize("stored, shown", [("Canceled", "cancelled"), ("PASTDUE", "pastdue"), ("PENDING", "pending")])
def test_stored_status_aliases_read_back(subs, raw, active, stored, shown):
    raw.execute("UPDATE subscriptions SET status = ? WHERE id = ?", (stored, active.id))
    assert subs.get(active.id).status == shown
