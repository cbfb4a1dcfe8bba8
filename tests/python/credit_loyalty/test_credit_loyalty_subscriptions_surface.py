"""What Python sees of Subscriptions, CreditApi and Loyalty: method text
signatures and documentation, record attributes in their order, read-only
records without constructors, and a new API object per attribute read."""
import pytest

import kestrune_embedded as ke
from credit_loyalty_subscriptions_support import commerce, db_path  # noqa: F401
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import CONSTRUCTORS as CONSTRUCTOR_SIGNATURES, METHODS as SIGNATURES

SUBSCRIPTIONS = [
    ("create_plan", SIGNATURES["Subscriptions"]["create_plan"], "Create a subscription plan."),
    ("get_plan", SIGNATURES["Subscriptions"]["get_plan"], "Get a subscription plan by ID."),
    ("list_plans", SIGNATURES["Subscriptions"]["list_plans"], "List all subscription plans."),
    ("activate_plan", SIGNATURES["Subscriptions"]["activate_plan"], "Activate a subscription plan."),
    ("archive_plan", SIGNATURES["Subscriptions"]["archive_plan"], "Archive a subscription plan."),
    ("subscribe", SIGNATURES["Subscriptions"]["subscribe"], "Subscribe a customer to a plan."),
    ("get", SIGNATURES["Subscriptions"]["get"], "Get a subscription by ID."),
    ("get_by_number", SIGNATURES["Subscriptions"]["get_by_number"], "Get a subscription by number."),
    ("list", SIGNATURES["Subscriptions"]["list"], "List subscriptions."),
    ("pause", SIGNATURES["Subscriptions"]["pause"], "Pause a subscription."),
    ("resume", SIGNATURES["Subscriptions"]["resume"], "Resume a paused subscription."),
    ("cancel", SIGNATURES["Subscriptions"]["cancel"], "Cancel a subscription."),
    ("skip_next_cycle", SIGNATURES["Subscriptions"]["skip_next_cycle"], "Skip the next billing cycle."),
    ("list_billing_cycles", SIGNATURES["Subscriptions"]["list_billing_cycles"],
     "List billing cycles."),
    ("get_billing_cycle", SIGNATURES["Subscriptions"]["get_billing_cycle"], "Get a billing cycle by ID."),
    ("get_events", SIGNATURES["Subscriptions"]["get_events"], "Get events for a subscription."),
]
CREDIT = [
    ("create_credit_account", SIGNATURES["CreditApi"]["create_credit_account"], None),
    ("get_credit_account_by_customer", SIGNATURES["CreditApi"]["get_credit_account_by_customer"], None),
    ("check_credit", SIGNATURES["CreditApi"]["check_credit"], None),
    ("adjust_credit_limit", SIGNATURES["CreditApi"]["adjust_credit_limit"], None),
    ("get_over_limit_customers", SIGNATURES["CreditApi"]["get_over_limit_customers"], None),
]
LOYALTY = [
    ("is_supported", SIGNATURES["Loyalty"]["is_supported"], "Whether the loyalty backend is available on this engine build."),
    ("create_program", SIGNATURES["Loyalty"]["create_program"],
     "Create a loyalty program. `tiers` is a list of LoyaltyTierInput."),
    ("get_program", SIGNATURES["Loyalty"]["get_program"], None),
    ("list_programs", SIGNATURES["Loyalty"]["list_programs"], None),
    ("enroll", SIGNATURES["Loyalty"]["enroll"], "Enroll a customer in a loyalty program."),
    ("get_account", SIGNATURES["Loyalty"]["get_account"], None),
    ("adjust_points", SIGNATURES["Loyalty"]["adjust_points"],
     'Adjust an account\'s points. `transaction_type` is e.g. "earn", "redeem".'),
    ("get_transactions", SIGNATURES["Loyalty"]["get_transactions"], None),
    ("create_reward", SIGNATURES["Loyalty"]["create_reward"],
     "Create a reward. `value` is an exact decimal string (optional)."),
    ("get_reward", SIGNATURES["Loyalty"]["get_reward"], None),
    ("delete_reward", SIGNATURES["Loyalty"]["delete_reward"], None),
    ("get_account_by_customer", SIGNATURES["Loyalty"]["get_account_by_customer"], None),
    ("list_accounts", SIGNATURES["Loyalty"]["list_accounts"], None),
    ("list_rewards", SIGNATURES["Loyalty"]["list_rewards"], None),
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
    assert ke.LoyaltyTierInput.__text_signature__ == CONSTRUCTOR_SIGNATURES["LoyaltyTierInput"]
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
