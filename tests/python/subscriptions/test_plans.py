"""Plans from Python: creation with its defaults and argument rules, the
interval and currency texts, activation and archiving, reads and the list
with its filters, the seeded plans, and what the engine stored."""
import math

import pytest
from subscriptions_support import UUID_TEXT, counts, new_id, seeded, stored

PLAN_ATTRIBUTES = ["billing_interval", "billing_interval_count", "code", "created_at", "currency", "description",
                   "id", "name", "price", "setup_fee", "status", "trial_days", "updated_at"]


def test_a_plan_with_only_code_name_and_price(subs, raw):
    p = subs.create_plan("BOX", "Box", 30.0)
    assert UUID_TEXT.match(p.id)
    assert (p.code, p.name, p.price, p.billing_interval, p.billing_interval_count, p.currency, p.setup_fee,
            p.trial_days, p.description, p.status) == ("BOX", "Box", 30.0, "monthly", 1, "USD", 0.0, 0, None, "draft")
    assert p.created_at == p.updated_at
    assert [n for n in dir(p) if not n.startswith("_")] == PLAN_ATTRIBUTES
    with pytest.raises(AttributeError):
        p.status = "active"
    assert stored(raw, "subscription_plans", p.id, "status", "billing_interval", "price", "currency",
                  "trial_requires_payment_method", "custom_interval_days", "setup_fee") == (
        "draft", "monthly", "30", "USD", 1, None, None)


def test_every_argument_is_stored(subs, raw):
    p = subs.create_plan("FULL", "Full", 12.5, "Weekly", 3, "desc", "eur", 2.25, 7)
    assert (p.billing_interval, p.billing_interval_count, p.description, p.currency, p.setup_fee, p.trial_days) == (
        "weekly", 1, "desc", "EUR", 2.25, 7)
    # The count becomes the custom interval length, though the plan shows 1.
    assert stored(raw, "subscription_plans", p.id, "custom_interval_days", "setup_fee", "price", "trial_days") == (
        3, "2.25", "12.5", 7)


@pytest.mark.parametrize("given, shown, stored_text", [
    ("weekly", "weekly", "weekly"),
    ("WEEKLY", "weekly", "weekly"),
    ("biweekly", "biweekly", "bi-weekly"),
    ("Monthly", "monthly", "monthly"),
    ("quarterly", "quarterly", "quarterly"),
    ("annual", "annual", "yearly"),
    ("ANNUAL", "annual", "yearly"),
    ("Yearly", "annual", "yearly"),
])
def test_intervals_accepted(subs, raw, given, shown, stored_text):
    p = subs.create_plan("I-" + new_id(), "Interval", 5.0, billing_interval=given)
    assert p.billing_interval == shown
    assert stored(raw, "subscription_plans", p.id, "billing_interval") == (stored_text,)


@pytest.mark.parametrize("given", ["bi-weekly", "bimonthly", "semiannual", "semi-annual", "custom", "month", "",
                                   " weekly", "weekly "])
def test_intervals_refused(subs, raw, given):
    before = counts(raw)
    with pytest.raises(ValueError) as caught:
        subs.create_plan("I-" + new_id(), "Interval", 5.0, billing_interval=given)
    assert str(caught.value) == "Invalid billing interval: " + given
    assert counts(raw) == before


@pytest.mark.parametrize("given, code", [("eur", "EUR"), ("Gbp", "GBP"), ("EURO", "USD"), ("E1R", "USD"),
                                         ("", "USD"), ("\u00e9ur", "USD"), (None, "USD")])
def test_currency_falls_back_to_usd(subs, given, code):
    assert subs.create_plan("C-" + new_id(), "C", 5.0, currency=given).currency == code


@pytest.mark.parametrize("kwargs, error, message", [
    ({"price": math.nan}, ValueError, "Invalid price: expected a finite decimal value"),
    ({"price": math.inf}, ValueError, "Invalid price: expected a finite decimal value"),
    ({"price": 1e30}, ValueError, "Invalid price: expected a finite decimal value"),
    ({"setup_fee": -math.inf}, ValueError, "Invalid setup_fee: expected a finite decimal value"),
    # The interval is read before the price.
    ({"price": math.nan, "billing_interval": "daily"}, ValueError, "Invalid billing interval: daily"),
    ({"price": -1.0}, RuntimeError, "Failed to create plan: Invalid input: price - cannot be negative"),
    ({"setup_fee": -0.5}, RuntimeError, "Failed to create plan: Invalid input: setup_fee - cannot be negative"),
    ({"price": -1.0, "setup_fee": -1.0}, RuntimeError,
     "Failed to create plan: Invalid input: price - cannot be negative"),
    ({"trial_days": 2**31}, OverflowError, "out of range integral type conversion attempted"),
    ({"billing_interval_count": -2**31 - 1}, OverflowError, "out of range integral type conversion attempted"),
    ({"price": "5"}, TypeError, None),
    ({"trial_days": 1.5}, TypeError, None),
    ({"description": 5}, TypeError, None),
])
def test_create_plan_refusals_store_nothing(subs, raw, kwargs, error, message):
    before = counts(raw)
    args = {"code": "R-" + new_id(), "name": "R", "price": 5.0}
    args.update(kwargs)
    with pytest.raises(error) as caught:
        subs.create_plan(**args)
    if message is not None:
        assert str(caught.value) == message
    assert counts(raw) == before


def test_a_repeated_code_is_refused_by_the_table(subs, raw):
    subs.create_plan("SAME", "First", 5.0)
    before = counts(raw)
    with pytest.raises(RuntimeError) as caught:
        subs.create_plan("SAME", "Second", 6.0)
    assert str(caught.value) == (
        "Failed to create plan: Database error: Insert error: UNIQUE constraint failed: subscription_plans.code")
    assert counts(raw) == before


def test_activate_and_archive_move_between_any_statuses(subs):
    p = subs.create_plan("ST", "Status", 5.0)
    archived = subs.archive_plan(p.id)
    assert archived.status == "archived"
    assert subs.activate_plan(p.id.upper()).status == "active"
    again = subs.activate_plan(p.id)
    assert again.status == "active"
    assert subs.get_plan(p.id).status == "active"


@pytest.mark.parametrize("method, prefix", [("activate_plan", "Failed to activate plan: "),
                                            ("archive_plan", "Failed to archive plan: ")])
def test_plan_changes_of_unknown_or_malformed_ids(subs, method, prefix):
    with pytest.raises(RuntimeError) as caught:
        getattr(subs, method)(new_id())
    assert str(caught.value) == prefix + "Record not found"
    with pytest.raises(ValueError) as bad:
        getattr(subs, method)("plan-1")
    assert str(bad.value) == "Invalid UUID"


def test_get_plan(subs):
    p = subs.create_plan("G", "Get", 5.0)
    for form in (p.id, p.id.upper(), p.id.replace("-", ""), "{%s}" % p.id, "urn:uuid:" + p.id):
        assert subs.get_plan(form).id == p.id
    assert subs.get_plan(new_id()) is None
    with pytest.raises(ValueError) as caught:
        subs.get_plan("nope")
    assert str(caught.value) == "Invalid UUID"


def test_seeded_plans_are_reached_by_the_id_shown(subs, customer, raw):
    coffee = seeded(subs, "MONTHLY-COFFEE")
    assert UUID_TEXT.match(coffee.id)
    assert stored(raw, "subscription_plans", coffee.id, "code") == ("MONTHLY-COFFEE",)
    assert (coffee.name, coffee.price, coffee.trial_days, coffee.status) == ("Monthly Coffee Box", 29.99, 14, "active")
    assert subs.get_plan(coffee.id).code == "MONTHLY-COFFEE"
    wellness = subs.get_plan(seeded(subs, "QUARTERLY-WELLNESS").id)
    assert (wellness.setup_fee, wellness.billing_interval) == (9.99, "quarterly")
    s = subs.subscribe(customer(), coffee.id)
    assert s.plan_id == coffee.id
    assert subs.archive_plan(seeded(subs, "WEEKLY-MEALS").id).status == "archived"


@pytest.mark.parametrize("given", ["annual", "yearly", "ANNUAL", "Yearly"])
def test_the_interval_filter_finds_the_seeded_annual_plan(subs, given):
    found = subs.list_plans(billing_interval=given)
    assert [p.code for p in found] == ["ANNUAL-PRO"]
    assert found[0].billing_interval == "annual"


def test_the_interval_filter_finds_every_stored_spelling(subs, raw):
    p = subs.create_plan("BW", "Fortnight", 5.0, billing_interval="biweekly")
    raw.execute("UPDATE subscription_plans SET billing_interval = 'Bi_Weekly' WHERE id = ?", (p.id,))
    assert [q.id for q in subs.list_plans(billing_interval="biweekly")] == [p.id]
    assert subs.get_plan(p.id).billing_interval == "biweekly"


@pytest.mark.parametrize("given, statuses", [
    ("DRAFT", {"draft"}), ("draft", {"draft"}), ("Active", {"active"}), ("archived", {"archived"}), (None, None)])
def test_status_filter(subs, given, statuses):
    subs.create_plan("D", "Draft", 5.0)
    subs.archive_plan(subs.create_plan("A", "Archived", 5.0).id)
    found = {p.status for p in subs.list_plans(status=given)}
    assert found == (statuses or {"draft", "active", "archived"})


@pytest.mark.parametrize("given", ["nonsense", "drafts", "", "activ"])
def test_a_misspelt_status_is_refused_not_read_as_draft(subs, given):
    subs.create_plan("D", "Draft", 5.0)
    with pytest.raises(ValueError) as caught:
        subs.list_plans(status=given)
    assert str(caught.value) == "Invalid plan status: " + given


def test_list_pages_newest_first(subs):
    made = [subs.create_plan("L%d" % i, "List", 5.0).id for i in range(3)]
    listed = [p.id for p in subs.list_plans(status="draft")]
    assert listed == made[::-1]
    assert [p.id for p in subs.list_plans(status="draft", limit=1, offset=1)] == [made[1]]
    assert subs.list_plans(limit=0) == []
    assert len(subs.list_plans()) == 7  # with the four seeded plans
    with pytest.raises(OverflowError):
        subs.list_plans(limit=-1)
    with pytest.raises(OverflowError):
        subs.list_plans(offset=2**32)
