"""A subscription's life from Python: pause, resume, cancel (at period end
and immediately), skipping a cycle, the refusals of each, the log entries
they write in the same unit as their change, and the reads and lists."""
import time

import pytest
from subscriptions_support import DAY_NS, counts, fail_inserts_into, instant_ns, new_id, seeded, stored

EVENT_ATTRIBUTES = ["created_at", "description", "event_type", "id", "subscription_id"]


@pytest.fixture
def active(subs, customer, plan):
    """A new active monthly subscription."""

    def make():
        return subs.subscribe(customer(), plan(price=30.0).id)

    return make


@pytest.fixture
def trial(subs, customer):
    def make():
        return subs.subscribe(customer(), seeded(subs, "MONTHLY-COFFEE").id)

    return make


def latest_event(subs, sid):
    e = subs.get_events(sid)[0]
    assert [n for n in dir(e) if not n.startswith("_")] == EVENT_ATTRIBUTES
    return e.event_type, e.description


def test_pause_and_resume(subs, active, raw):
    s = active()
    paused = subs.pause(s.id, reason="holiday")
    assert paused.status == "paused"
    assert latest_event(subs, s.id) == ("paused", "Paused: holiday")
    next_billing, paused_at = stored(raw, "subscriptions", s.id, "next_billing_date", "paused_at")
    assert next_billing is None and paused_at == paused.updated_at

    before = time.time_ns()
    resumed = subs.resume(s.id)
    after = time.time_ns()
    assert resumed.status == "active"
    start = instant_ns(resumed.current_period_start)
    assert before <= start <= after
    assert instant_ns(resumed.current_period_end) == start + 30 * DAY_NS
    assert latest_event(subs, s.id) == ("resumed", "Subscription resumed")
    assert stored(raw, "subscriptions", s.id, "paused_at", "resume_at", "next_billing_date") == (
        None, None, resumed.current_period_end)


def test_a_trial_can_be_paused_without_a_reason(subs, trial):
    s = trial()
    assert subs.pause(s.id).status == "paused"
    assert latest_event(subs, s.id) == ("paused", "Paused by customer")


@pytest.mark.parametrize("status", ["paused", "past_due", "cancelled", "expired", "pending"])
def test_pause_refused(subs, active, raw, status):
    s = active()
    raw.execute("UPDATE subscriptions SET status = ? WHERE id = ?", (status, s.id))
    before = counts(raw)
    with pytest.raises(RuntimeError) as caught:
        subs.pause(s.id)
    assert str(caught.value) == (
        "Failed to pause subscription: Validation error: Cannot pause subscription in %s status" % status)
    assert counts(raw) == before


@pytest.mark.parametrize("status", ["trial", "active", "past_due", "cancelled"])
def test_resume_refused(subs, active, raw, status):
    s = active()
    raw.execute("UPDATE subscriptions SET status = ? WHERE id = ?", (status, s.id))
    with pytest.raises(RuntimeError) as caught:
        subs.resume(s.id)
    assert str(caught.value) == (
        "Failed to resume subscription: Validation error: Cannot resume subscription in %s status" % status)


def test_cancel_at_the_end_of_the_trial(subs, trial, raw):
    s = trial()
    cancelled = subs.cancel(s.id)
    assert cancelled.status == "cancelled"
    assert cancelled.ends_at == s.trial_ends_at == cancelled.current_period_end
    assert cancelled.cancelled_at == cancelled.updated_at
    assert stored(raw, "subscriptions", s.id, "next_billing_date") == (None,)
    assert latest_event(subs, s.id) == ("cancelled", "Cancelled by customer")
    with pytest.raises(RuntimeError) as caught:
        subs.cancel(s.id, reason="again")
    assert str(caught.value) == (
        "Failed to cancel subscription: Validation error: Cannot cancel subscription in cancelled status")


def test_immediate_cancel_expires_now(subs, active):
    s = active()
    expired = subs.cancel(s.id, immediate=True, reason="moving away")
    assert expired.status == "expired"
    assert expired.ends_at == expired.cancelled_at
    assert expired.current_period_end == s.current_period_end
    assert latest_event(subs, s.id) == ("cancelled", "moving away")
    with pytest.raises(RuntimeError) as caught:
        subs.cancel(s.id, immediate=False)
    assert str(caught.value) == (
        "Failed to cancel subscription: Validation error: Cannot cancel subscription in expired status")
    with pytest.raises(TypeError):
        subs.cancel(s.id, immediate=1)


@pytest.mark.parametrize("status", ["paused", "past_due", "pending"])
def test_cancel_from_other_live_statuses(subs, active, raw, status):
    s = active()
    raw.execute("UPDATE subscriptions SET status = ? WHERE id = ?", (status, s.id))
    assert subs.cancel(s.id).status == "cancelled"


def test_skip_moves_thirty_days(subs, active, raw):
    s = active()
    (next_billing,) = stored(raw, "subscriptions", s.id, "next_billing_date")
    skipped = subs.skip_next_cycle(s.id)
    assert instant_ns(skipped.current_period_end) == instant_ns(next_billing) + 30 * DAY_NS
    assert stored(raw, "subscriptions", s.id, "next_billing_date") == (skipped.current_period_end,)
    assert skipped.current_period_start == s.current_period_start
    assert latest_event(subs, s.id) == ("skipped", "Customer skipped billing cycle")
    again = subs.skip_next_cycle(s.id, reason="away")
    assert instant_ns(again.current_period_end) == instant_ns(next_billing) + 60 * DAY_NS
    assert latest_event(subs, s.id) == ("skipped", "away")
    # Skipping numbers no cycle.
    assert len(subs.list_billing_cycles(subscription_id=s.id)) == 1


def test_skip_without_a_next_billing_date_moves_from_the_period_end(subs, active, raw):
    s = active()
    raw.execute("UPDATE subscriptions SET next_billing_date = NULL WHERE id = ?", (s.id,))
    skipped = subs.skip_next_cycle(s.id)
    assert instant_ns(skipped.current_period_end) == instant_ns(s.current_period_end) + 30 * DAY_NS


@pytest.mark.parametrize("setup", ["trial", "paused", "cancelled"])
def test_skip_only_active_subscriptions(subs, active, trial, raw, setup):
    s = trial() if setup == "trial" else active()
    if setup == "paused":
        subs.pause(s.id)
    if setup == "cancelled":
        subs.cancel(s.id)
    before = counts(raw), stored(raw, "subscriptions", s.id, "next_billing_date", "current_period_end", "updated_at")
    with pytest.raises(RuntimeError) as caught:
        subs.skip_next_cycle(s.id)
    assert str(caught.value) == (
        "Failed to skip billing cycle: Validation error: Can only skip billing for active subscriptions")
    assert (counts(raw), stored(raw, "subscriptions", s.id, "next_billing_date", "current_period_end",
                                "updated_at")) == before


@pytest.mark.parametrize("call, prefix", [
    (lambda subs, sid: subs.pause(sid), "Failed to pause subscription: "),
    (lambda subs, sid: subs.cancel(sid), "Failed to cancel subscription: "),
    (lambda subs, sid: subs.cancel(sid, immediate=True), "Failed to cancel subscription: "),
    (lambda subs, sid: subs.skip_next_cycle(sid), "Failed to skip billing cycle: "),
])
def test_a_change_without_its_log_entry_is_not_kept(subs, active, raw, call, prefix):
    s = active()
    row = "status, next_billing_date, current_period_end, cancelled_at, ends_at, paused_at, updated_at"
    before = stored(raw, "subscriptions", s.id, *row.split(", ")), counts(raw)
    fail_inserts_into(raw, "subscription_events")
    with pytest.raises(RuntimeError) as caught:
        call(subs, s.id)
    assert str(caught.value) == prefix + "Database error: Insert error: refused by test"
    assert (stored(raw, "subscriptions", s.id, *row.split(", ")), counts(raw)) == before


def test_a_resume_without_its_log_entry_is_not_kept(subs, active, raw):
    s = active()
    subs.pause(s.id)
    fail_inserts_into(raw, "subscription_events")
    with pytest.raises(RuntimeError) as caught:
        subs.resume(s.id)
    assert str(caught.value) == "Failed to resume subscription: Database error: Insert error: refused by test"
    assert subs.get(s.id).status == "paused"


@pytest.mark.parametrize("method, args, prefix", [
    ("pause", (), "Failed to pause subscription: "),
    ("resume", (), "Failed to resume subscription: "),
    ("cancel", (), "Failed to cancel subscription: "),
    ("skip_next_cycle", (), "Failed to skip billing cycle: "),
])
def test_lifecycle_of_unknown_or_malformed_ids(subs, method, args, prefix):
    with pytest.raises(RuntimeError) as caught:
        getattr(subs, method)(new_id(), *args)
    assert str(caught.value) == prefix + "Record not found"
    with pytest.raises(ValueError) as bad:
        getattr(subs, method)("sub-1", *args)
    assert str(bad.value) == "Invalid UUID"


def test_reads(subs, active):
    s = active()
    assert subs.get(s.id.upper()).subscription_number == s.subscription_number
    assert subs.get(new_id()) is None
    assert subs.get_by_number(s.subscription_number).id == s.id
    assert subs.get_by_number(s.subscription_number.lower()) is None
    assert subs.get_by_number(" " + s.subscription_number) is None
    assert subs.get_events(new_id()) == []
    assert subs.get_billing_cycle(new_id()) is None
    for method in ("get", "get_events", "get_billing_cycle"):
        with pytest.raises(ValueError) as caught:
            getattr(subs, method)("x")
        assert str(caught.value) == "Invalid UUID"


def test_a_past_due_subscription_shows_pastdue(subs, active, raw):
    s = active()
    raw.execute("UPDATE subscriptions SET status = 'past_due' WHERE id = ?", (s.id,))
    assert subs.get(s.id).status == "pastdue"


@pytest.mark.parametrize("given, shown", [
    ("PAST_DUE", "pastdue"), ("pastdue", "pastdue"), ("trialing", "trial"), ("Trial", "trial"),
    ("canceled", "cancelled"), ("active", "active"), ("pending", "pending")])
def test_list_status_filter(subs, active, trial, raw, given, shown):
    a, b, t = active(), active(), trial()
    active()
    raw.execute("UPDATE subscriptions SET status = 'past_due' WHERE id = ?", (a.id,))
    raw.execute("UPDATE subscriptions SET status = 'cancelled' WHERE id = ?", (b.id,))
    raw.execute("INSERT INTO subscriptions (id, subscription_number, customer_id, plan_id, plan_name, price,"
                " current_period_end) SELECT ?, 'SUB-P', customer_id, plan_id, plan_name, price, current_period_end"
                " FROM subscriptions WHERE id = ?", (new_id(), t.id))
    found = subs.list(status=given)
    assert found and {x.status for x in found} == {shown}


@pytest.mark.parametrize("given", ["unknown", "past-due", "", "activ"])
def test_a_misspelt_subscription_status_is_refused(subs, active, given):
    active()
    with pytest.raises(ValueError) as caught:
        subs.list(status=given)
    assert str(caught.value) == "Invalid subscription status: " + given


def test_list_by_customer_and_plan(subs, customer, plan):
    cid = customer()
    p = plan()
    mine = [subs.subscribe(cid, p.id).id for _ in range(2)]
    subs.subscribe(customer(), p.id)
    assert [s.id for s in subs.list(customer_id=cid)] == mine[::-1]
    assert len(subs.list(plan_id=p.id)) == 3
    assert [s.id for s in subs.list(plan_id=p.id, customer_id=cid.upper(), limit=1)] == [mine[1]]
    assert [s.id for s in subs.list(customer_id=cid, offset=1)] == [mine[0]]
    with pytest.raises(ValueError) as caught:
        subs.list(customer_id="abc")
    assert str(caught.value) == "Invalid customer UUID"
    with pytest.raises(ValueError) as bad_plan:
        subs.list(plan_id="abc")
    assert str(bad_plan.value) == "Invalid plan UUID"
    with pytest.raises(OverflowError):
        subs.list(limit=-1)


@pytest.mark.parametrize("given, ok", [("scheduled", True), ("SCHEDULED", True), ("paid", True),
                                       ("pending", False), ("x", False), ("", False)])
def test_cycle_status_filter(subs, active, given, ok):
    s = active()
    if ok:
        found = subs.list_billing_cycles(status=given)
        expected = "scheduled" if given.lower() == "scheduled" else given
        assert all(c.status == expected for c in found)
        assert (s.id in {c.subscription_id for c in found}) == (expected == "scheduled")
    else:
        with pytest.raises(ValueError) as caught:
            subs.list_billing_cycles(status=given)
        assert str(caught.value) == "Invalid billing cycle status: " + given


def test_cycle_list_arguments(subs, active):
    s = active()
    active()
    assert len(subs.list_billing_cycles()) == 2
    assert [c.subscription_id for c in subs.list_billing_cycles(subscription_id=s.id)] == [s.id]
    assert len(subs.list_billing_cycles(limit=1)) == 1
    assert subs.list_billing_cycles(offset=2) == []
    with pytest.raises(ValueError) as caught:
        subs.list_billing_cycles(subscription_id="abc")
    assert str(caught.value) == "Invalid subscription UUID"
