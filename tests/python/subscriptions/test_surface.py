"""The published face of Subscriptions: its methods with their text
signatures and documentation, the Commerce attribute, argument binding, and
the lock rule shared by every method."""
import pytest

import kestrune_embedded as ke
from text_signatures import METHODS as SIGNATURES

METHODS = {
    "create_plan": (SIGNATURES["Subscriptions"]["create_plan"], "Create a subscription plan."),
    "get_plan": (SIGNATURES["Subscriptions"]["get_plan"], "Get a subscription plan by ID."),
    "list_plans": (SIGNATURES["Subscriptions"]["list_plans"],
                   "List all subscription plans."),
    "activate_plan": (SIGNATURES["Subscriptions"]["activate_plan"], "Activate a subscription plan."),
    "archive_plan": (SIGNATURES["Subscriptions"]["archive_plan"], "Archive a subscription plan."),
    "subscribe": (SIGNATURES["Subscriptions"]["subscribe"], "Subscribe a customer to a plan."),
    "get": (SIGNATURES["Subscriptions"]["get"], "Get a subscription by ID."),
    "get_by_number": (SIGNATURES["Subscriptions"]["get_by_number"], "Get a subscription by number."),
    "list": (SIGNATURES["Subscriptions"]["list"], "List subscriptions."),
    "pause": (SIGNATURES["Subscriptions"]["pause"], "Pause a subscription."),
    "resume": (SIGNATURES["Subscriptions"]["resume"], "Resume a paused subscription."),
    "cancel": (SIGNATURES["Subscriptions"]["cancel"], "Cancel a subscription."),
    "skip_next_cycle": (SIGNATURES["Subscriptions"]["skip_next_cycle"], "Skip the next billing cycle."),
    "list_billing_cycles": (SIGNATURES["Subscriptions"]["list_billing_cycles"],
                            "List billing cycles."),
    "get_billing_cycle": (SIGNATURES["Subscriptions"]["get_billing_cycle"], "Get a billing cycle by ID."),
    "get_events": (SIGNATURES["Subscriptions"]["get_events"], "Get events for a subscription."),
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
