"""What Python sees of Subscriptions, CreditApi and Loyalty: method text
signatures and documentation, record attributes in their order, read-only
records without constructors, and a new API object per attribute read."""
import pytest

import kestrune_embedded as ke
from credit_loyalty_subscriptions_support import commerce, db_path  # noqa: F401
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)

SUBSCRIPTIONS = [
    ("create_plan", "($self, code, name, price, billing_interval=None, billing_interval_count=None, "
                    "description=None, currency=None, setup_fee=None, trial_days=None)", "Create a subscription plan."),
    ("get_plan", "($self, id)", "Get a subscription plan by ID."),
    ("list_plans", "($self, status=None, billing_interval=None, limit=None, offset=None)", "List all subscription plans."),
    ("activate_plan", "($self, id)", "Activate a subscription plan."),
    ("archive_plan", "($self, id)", "Archive a subscription plan."),
    ("subscribe", "($self, customer_id, plan_id, skip_trial=None, price=None)", "Subscribe a customer to a plan."),
    ("get", "($self, id)", "Get a subscription by ID."),
    ("get_by_number", "($self, number)", "Get a subscription by number."),
    ("list", "($self, customer_id=None, plan_id=None, status=None, limit=None, offset=None)", "List subscriptions."),
    ("pause", "($self, id, reason=None)", "Pause a subscription."),
    ("resume", "($self, id)", "Resume a paused subscription."),
    ("cancel", "($self, id, immediate=None, reason=None)", "Cancel a subscription."),
    ("skip_next_cycle", "($self, id, reason=None)", "Skip the next billing cycle."),
    ("list_billing_cycles", "($self, subscription_id=None, status=None, limit=None, offset=None)",
     "List billing cycles."),
    ("get_billing_cycle", "($self, id)", "Get a billing cycle by ID."),
    ("get_events", "($self, subscription_id)", "Get events for a subscription."),
]
CREDIT = [
    ("create_credit_account", "($self, customer_id, credit_limit, payment_terms=None)", None),
    ("get_credit_account_by_customer", "($self, customer_id)", None),
    ("check_credit", "($self, customer_id, order_amount)", None),
    ("adjust_credit_limit", "($self, customer_id, new_limit, reason)", None),
    ("get_over_limit_customers", "($self)", None),
]
LOYALTY = [
    ("is_supported", "($self)", "Whether the loyalty backend is available on this engine build."),
    ("create_program", "($self, name, points_per_dollar, description=None, tiers=...)",
     "Create a loyalty program. `tiers` is a list of LoyaltyTierInput."),
    ("get_program", "($self, id)", None),
    ("list_programs", "($self)", None),
    ("enroll", "($self, customer_id, program_id)", "Enroll a customer in a loyalty program."),
    ("get_account", "($self, id)", None),
    ("adjust_points", "($self, account_id, points, transaction_type, reference_id=None, description=None)",
     'Adjust an account\'s points. `transaction_type` is e.g. "earn", "redeem".'),
    ("get_transactions", "($self, account_id, limit=None)", None),
    ("create_reward", "($self, program_id, name, points_cost, reward_type, description=None, value=None)",
     "Create a reward. `value` is an exact decimal string (optional)."),
    ("get_reward", "($self, id)", None),
    ("delete_reward", "($self, id)", None),
    ("get_account_by_customer", "($self, customer_id, program_id)", None),
    ("list_accounts", "($self, customer_id=None, program_id=None, tier=None, limit=None, offset=None)", None),
    ("list_rewards", "($self, program_id=None, reward_type=None, is_active=None, limit=None, offset=None)", None),
]
METHODS = [("Subscriptions", *m) for m in SUBSCRIPTIONS] + [("CreditApi", *m) for m in CREDIT] + \
          [("Loyalty", *m) for m in LOYALTY]


@pytest.mark.parametrize("cls, name, signature, doc", METHODS, ids=["%s.%s" % (m[0], m[1]) for m in METHODS])
def test_method_signature_and_documentation(cls, name, signature, doc):
    method = getattr(getattr(ke, cls), name)
    assert method.__text_signature__ == signature
    assert method.__doc__ == doc


@pytest.mark.parametrize("cls, methods", [("Subscriptions", SUBSCRIPTIONS), ("CreditApi", CREDIT),
                                          ("Loyalty", LOYALTY)])
def test_methods_are_declared_in_order_and_nothing_else(cls, methods):
    names = [n for n, v in vars(getattr(ke, cls)).items() if callable(v) and not n.startswith("__")]
    assert names == [m[0] for m in methods]


RECORDS = {
    "SubscriptionPlan": ["id", "code", "name", "description", "billing_interval", "billing_interval_count", "price",
                         "currency", "setup_fee", "trial_days", "status", "created_at", "updated_at"],
    "Subscription": ["id", "subscription_number", "customer_id", "plan_id", "status", "current_period_start",
                     "current_period_end", "trial_ends_at", "cancelled_at", "ends_at", "price", "currency",
                     "created_at", "updated_at"],
    "BillingCycle": ["id", "cycle_number", "subscription_id", "status", "period_start", "period_end", "total",
                     "currency", "payment_id", "invoice_id", "created_at", "updated_at"],
    "SubscriptionEvent": ["id", "subscription_id", "event_type", "description", "created_at"],
    "CreditAccount": ["id", "customer_id", "credit_limit", "current_balance", "available_credit", "status",
                      "payment_terms"],
    "CreditCheckResult": ["approved", "reason", "available_credit", "requires_approval"],
    "LoyaltyProgram": ["id", "name", "description", "points_per_dollar", "tiers", "status", "created_at",
                       "updated_at"],
    "LoyaltyTier": ["name", "min_points", "multiplier", "perks"],
    "LoyaltyAccount": ["id", "customer_id", "program_id", "points_balance", "lifetime_points", "tier", "created_at",
                       "updated_at"],
    "LoyaltyTransaction": ["id", "account_id", "points", "transaction_type", "reference_id", "description",
                           "created_at"],
    "Reward": ["id", "program_id", "name", "description", "points_cost", "reward_type", "value", "is_active",
               "created_at", "updated_at"],
}
CLASS_DOCS = {"Subscriptions": "Subscriptions API for subscription management.",
              "SubscriptionPlan": "Subscription plan data.", "Subscription": "Subscription data.",
              "BillingCycle": "Billing cycle data.", "SubscriptionEvent": "Subscription event data.",
              "CreditApi": None, "CreditAccount": None, "CreditCheckResult": None, "Loyalty": None,
              "LoyaltyProgram": None, "LoyaltyTier": None, "LoyaltyAccount": None, "LoyaltyTransaction": None,
              "Reward": None}


@pytest.mark.parametrize("cls", sorted(RECORDS))
def test_record_attributes_in_order_read_only(cls):
    t = getattr(ke, cls)
    attrs = [n for n, v in vars(t).items() if type(v).__name__ == "getset_descriptor" and not n.startswith("__")]
    assert attrs == RECORDS[cls]
    with pytest.raises(TypeError):
        t()


@pytest.mark.parametrize("cls", sorted(CLASS_DOCS))
def test_class_documentation(cls):
    assert getattr(ke, cls).__doc__ == CLASS_DOCS[cls]


def test_reward_value_documents_itself():
    assert ke.Reward.value.__doc__ == "Exact decimal string, if set"
    others = [n for n in RECORDS["Reward"] if n != "value"]
    assert [getattr(ke.Reward, n).__doc__ for n in others] == [None] * len(others)


def test_tier_input_publishes_only_its_signature():
    assert ke.LoyaltyTierInput.__text_signature__ == "(name, min_points=0, multiplier=1.0, perks=...)"
    # How an empty documentation body is presented is the interpreter's affair.
    assert ke.LoyaltyTierInput.__doc__ in (None, "")


@pytest.mark.parametrize("attr, cls", [("subscriptions", "Subscriptions"), ("credit", "CreditApi"),
                                       ("loyalty", "Loyalty")])
def test_each_attribute_read_is_a_new_api_object(commerce, attr, cls):
    first, second = getattr(commerce, attr), getattr(commerce, attr)
    assert type(first) is getattr(ke, cls)
    assert first is not second
    with pytest.raises(TypeError):
        getattr(ke, cls)()


@pytest.mark.parametrize("cls", ["Subscriptions", "CreditApi", "Loyalty"])
def test_a_method_without_parameters_or_with_surplus_ones_refuses(commerce, cls):
    api = {"Subscriptions": commerce.subscriptions, "CreditApi": commerce.credit, "Loyalty": commerce.loyalty}[cls]
    with pytest.raises(TypeError):
        api.get_plan() if cls == "Subscriptions" else api.get_credit_account_by_customer() \
            if cls == "CreditApi" else api.get_program()
    with pytest.raises(TypeError):
        api.get_plan(id="x", other=1) if cls == "Subscriptions" else api.get_over_limit_customers(1) \
            if cls == "CreditApi" else api.list_programs(1)


@pytest.mark.parametrize("attr", ["subscriptions", "credit", "loyalty"])
def test_commerce_attributes_are_read_only(commerce, attr):
    with pytest.raises(AttributeError):
        setattr(commerce, attr, None)
