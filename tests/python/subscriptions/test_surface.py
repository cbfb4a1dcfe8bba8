"""The published face of Subscriptions: its methods with their text
signatures and documentation, the Commerce attribute, argument binding, and
the lock rule shared by every method."""
import pytest

import kestrune_embedded as ke

METHODS = {
    "create_plan": ("($self, code, name, price, billing_interval=None, billing_interval_count=None, description=None,"
                    " currency=None, setup_fee=None, trial_days=None)", "Create a subscription plan."),
    "get_plan": ("($self, id)", "Get a subscription plan by ID."),
    "list_plans": ("($self, status=None, billing_interval=None, limit=None, offset=None)",
                   "List all subscription plans."),
    "activate_plan": ("($self, id)", "Activate a subscription plan."),
    "archive_plan": ("($self, id)", "Archive a subscription plan."),
    "subscribe": ("($self, customer_id, plan_id, skip_trial=None, price=None)", "Subscribe a customer to a plan."),
    "get": ("($self, id)", "Get a subscription by ID."),
    "get_by_number": ("($self, number)", "Get a subscription by number."),
    "list": ("($self, customer_id=None, plan_id=None, status=None, limit=None, offset=None)", "List subscriptions."),
    "pause": ("($self, id, reason=None)", "Pause a subscription."),
    "resume": ("($self, id)", "Resume a paused subscription."),
    "cancel": ("($self, id, immediate=None, reason=None)", "Cancel a subscription."),
    "skip_next_cycle": ("($self, id, reason=None)", "Skip the next billing cycle."),
    "list_billing_cycles": ("($self, subscription_id=None, status=None, limit=None, offset=None)",
                            "List billing cycles."),
    "get_billing_cycle": ("($self, id)", "Get a billing cycle by ID."),
    "get_events": ("($self, subscription_id)", "Get events for a subscription."),
}


def test_methods_signatures_and_docs():
    assert sorted(n for n in dir(ke.Subscriptions) if not n.startswith("_")) == sorted(METHODS)
    for name, (signature, doc) in METHODS.items():
        method = getattr(ke.Subscriptions, name)
        assert method.__text_signature__ == signature, name
        assert method.__doc__ == doc, name


def test_each_read_of_the_attribute_is_a_new_object(commerce):
    first, second = commerce.subscriptions, commerce.subscriptions
    assert type(first) is ke.Subscriptions
    assert first is not second
    assert not hasattr(ke.Subscriptions, "is_supported")


@pytest.mark.parametrize("call", [
    lambda s: s.get(),
    lambda s: s.get("a", "b"),
    lambda s: s.get(idx="a"),
    lambda s: s.resume(id=None),
    lambda s: s.list_plans("draft", "monthly", 1, 0, 5),
    lambda s: s.get_by_number(5),
    lambda s: s.list(limit="5"),
])
def test_binding_refusals(commerce, call):
    with pytest.raises(TypeError):
        call(commerce.subscriptions)


def test_none_means_not_given(commerce):
    s = commerce.subscriptions
    assert len(s.list_plans(None, None, None, None)) == 4
    p = s.create_plan("N", "None", 5.0, None, None, None, None, None, None)
    assert (p.billing_interval, p.currency, p.trial_days) == ("monthly", "USD", 0)
