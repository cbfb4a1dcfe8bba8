"""Loyalty on a database file: programs with their tiers, enrolment, points
and their journal, and the reward catalogue, with the argument errors in
their order, the exact failure texts, and what the engine stored as read by
sqlite3."""
import math
import re

import pytest
from credit_loyalty_support import WriterHoldingTheLock, new_id

import kestrune_embedded as ke
from text_signatures import METHODS

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
MAX_I64 = 2**63 - 1

SIGNATURES = {
    "is_supported": (METHODS["Loyalty"]["is_supported"], "Whether the loyalty backend is available on this engine build."),
    "create_program": (METHODS["Loyalty"]["create_program"],
                       "Create a loyalty program. `tiers` is a list of LoyaltyTierInput."),
    "get_program": (METHODS["Loyalty"]["get_program"], ""),
    "list_programs": (METHODS["Loyalty"]["list_programs"], ""),
    "enroll": (METHODS["Loyalty"]["enroll"], "Enroll a customer in a loyalty program."),
    "get_account": (METHODS["Loyalty"]["get_account"], ""),
    "adjust_points": (METHODS["Loyalty"]["adjust_points"],
                      "Adjust an account's points. `transaction_type` is e.g. \"earn\", \"redeem\"."),
    "get_transactions": (METHODS["Loyalty"]["get_transactions"], ""),
    "create_reward": (METHODS["Loyalty"]["create_reward"],
                      "Create a reward. `value` is an exact decimal string (optional)."),
    "get_reward": (METHODS["Loyalty"]["get_reward"], ""),
    "delete_reward": (METHODS["Loyalty"]["delete_reward"], ""),
    "get_account_by_customer": (METHODS["Loyalty"]["get_account_by_customer"], ""),
    "list_accounts": (METHODS["Loyalty"]["list_accounts"], ""),
    "list_rewards": (METHODS["Loyalty"]["list_rewards"], ""),
}


def fields(obj):
    return [n for n in dir(obj) if not n.startswith("_")]


def test_surface(loyalty):
    assert sorted(fields(ke.Loyalty)) == sorted(SIGNATURES)
    for name, (signature, doc) in SIGNATURES.items():
        method = getattr(ke.Loyalty, name)
        assert method.__text_signature__ == signature
        assert (method.__doc__ or "") == doc
    for cls in (ke.Loyalty, ke.LoyaltyProgram, ke.LoyaltyTier, ke.LoyaltyAccount, ke.LoyaltyTransaction, ke.Reward):
        assert cls.__doc__ is None
        with pytest.raises(TypeError):
            cls()
    assert ke.Reward.value.__doc__ == "Exact decimal string, if set"
    assert loyalty.is_supported() is True


# ---- Tier inputs ----

def test_tier_input_defaults_and_assignment():
    tier = ke.LoyaltyTierInput("Gold")
    assert (tier.name, tier.min_points, tier.multiplier, tier.perks) == ("Gold", 0, 1.0, [])
    tier.perks.append("lost")
    assert tier.perks == []
    tier.perks = ("a", "b")
    tier.min_points = -5
    tier.multiplier = 2
    assert (tier.perks, tier.min_points, tier.multiplier) == (["a", "b"], -5, 2.0)
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del tier.name
    with pytest.raises(TypeError):
        tier.min_points = "1"
    with pytest.raises(TypeError):
        tier.perks = "ab"


@pytest.mark.parametrize("args, kwargs, error", [
    ((), {}, TypeError),
    ((None,), {}, TypeError),
    (("G",), {"min_points": None}, TypeError),
    (("G",), {"multiplier": None}, TypeError),
    (("G",), {"perks": None}, TypeError),
    (("G",), {"perks": "vip"}, TypeError),
    (("G",), {"perks": ["vip", 1]}, TypeError),
    (("G",), {"min_points": 2**63}, OverflowError),
    (("G", 1, 1.0, [], 5), {}, TypeError),
])
def test_tier_input_refusals(args, kwargs, error):
    with pytest.raises(error):
        ke.LoyaltyTierInput(*args, **kwargs)


def test_perks_as_a_str_are_refused_with_the_sequence_rule():
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        ke.LoyaltyTierInput("G", perks="vip")


# ---- Programs ----

def test_a_program_with_two_tiers(loyalty, raw):
    gold = ke.LoyaltyTierInput("Gold", 1000, 1.5, ["lounge", "priority"])
    base = ke.LoyaltyTierInput("Base", min_points=-100, multiplier=0.25)
    program = loyalty.create_program("Club", 3, "Members", [gold, base])
    gold.name = "changed after the call"
    assert UUID_TEXT.match(program.id)
    assert (program.name, program.description, program.points_per_dollar, program.status) == (
        "Club", "Members", 3, "active")
    assert [(t.name, t.min_points, t.multiplier, t.perks) for t in program.tiers] == [
        ("Gold", 1000, 1.5, ["lounge", "priority"]), ("Base", 0, 0.25, [])]
    assert base.min_points == -100
    assert RFC3339_UTC.match(program.created_at) and program.created_at == program.updated_at
    assert raw.execute("SELECT tiers, status FROM loyalty_programs").fetchone() == (
        '[{"name":"Gold","min_points":1000,"multiplier":1.5,"perks":["lounge","priority"]},'
        '{"name":"Base","min_points":0,"multiplier":0.25,"perks":[]}]', "active")
    again = loyalty.get_program(program.id)
    assert [t.name for t in again.tiers] == ["Gold", "Base"]
    assert fields(again.tiers[0]) == sorted(["name", "min_points", "multiplier", "perks"])


def test_a_program_from_a_name_and_a_rate(loyalty, raw):
    program = loyalty.create_program("Plain", 1)
    assert (program.tiers, program.description) == ([], None)
    assert raw.execute("SELECT tiers FROM loyalty_programs").fetchone() == ("[]",)
    assert fields(program) == sorted(["id", "name", "description", "points_per_dollar", "tiers", "status",
                                      "created_at", "updated_at"])


@pytest.mark.parametrize("multiplier", [math.nan, math.inf, -math.inf])
def test_a_non_finite_multiplier_is_refused_and_nothing_stored(loyalty, raw, multiplier):
    tiers = [ke.LoyaltyTierInput("Gold", 10, 2.0), ke.LoyaltyTierInput("Odd", 20, multiplier)]
    with pytest.raises(ValueError) as caught:
        loyalty.create_program("Club", 1, None, tiers)
    assert str(caught.value) == "Invalid multiplier: expected a finite number"
    assert raw.execute("SELECT COUNT(*) FROM loyalty_programs").fetchone() == (0,)


@pytest.mark.parametrize("tiers", [None, "Gold", [1], [ke.LoyaltyTierInput("A"), "B"], 5])
def test_tiers_must_be_a_sequence_of_tier_inputs(loyalty, raw, tiers):
    with pytest.raises(TypeError):
        loyalty.create_program("Club", 1, tiers=tiers)
    assert raw.execute("SELECT COUNT(*) FROM loyalty_programs").fetchone() == (0,)


@pytest.mark.parametrize("rate, stored", [(0, 0), (2147483647, 2147483647), (2147483648, -2147483648),
                                          (4294967295, -1)])
def test_the_rate_keeps_its_bits(loyalty, raw, rate, stored):
    program = loyalty.create_program("Club", rate)
    assert program.points_per_dollar == rate
    assert loyalty.get_program(program.id).points_per_dollar == rate
    assert raw.execute("SELECT points_per_dollar FROM loyalty_programs").fetchone() == (stored,)


@pytest.mark.parametrize("rate", [-1, 4294967296])
def test_a_rate_outside_32_unsigned_bits_overflows(loyalty, rate):
    with pytest.raises(OverflowError):
        loyalty.create_program("Club", rate)


@pytest.mark.parametrize("stored, tiers", [
    (None, 0),
    ('[{"name":"A","min_points":1,"multiplier":2}]', 0),
    ('{"name":"A","min_points":1,"multiplier":2,"perks":[]}', 0),
    ('[] trailing', 0),
    ('[{"name":"A","min_points":1,"multiplier":null,"perks":[]}]', 0),
    ('[{"name":"A","min_points":1,"multiplier":2,"perks":[],"extra":true}]', 1),
    ('[["A",1,2,["x"]]]', 1),
])
def test_stored_tier_texts(loyalty, raw, stored, tiers):
    program = loyalty.create_program("Club", 1)
    raw.execute("UPDATE loyalty_programs SET tiers = ?", (stored,))
    assert len(loyalty.get_program(program.id).tiers) == tiers


@pytest.mark.parametrize("stored, status", [("ACTIVE", "active"), ("Paused", "paused"), ("archived", "archived")])
def test_stored_program_status_spellings(loyalty, raw, stored, status):
    program = loyalty.create_program("Club", 1)
    raw.execute("UPDATE loyalty_programs SET status = ?", (stored,))
    assert loyalty.get_program(program.id).status == status


def test_an_unknown_program_status_fails_the_read(loyalty, raw):
    loyalty.create_program("Club", 1)
    raw.execute("UPDATE loyalty_programs SET status = 'retired'")
    with pytest.raises(RuntimeError) as caught:
        loyalty.list_programs()
    assert str(caught.value).startswith("Failed to list programs: Database error: ")
    assert str(caught.value).endswith(
        "Invalid kestrune_core::models::loyalty::LoyaltyProgramStatus for loyalty_program.status: 'retired' - "
        "Matching variant not found")


def test_program_lookups(loyalty, raw):
    assert loyalty.list_programs() == []
    first = loyalty.create_program("First", 1)
    second = loyalty.create_program("Second", 2)
    raw.execute("UPDATE loyalty_programs SET created_at = '2020-01-01T00:00:00+00:00' WHERE id = ?", (first.id,))
    assert [p.name for p in loyalty.list_programs()] == ["Second", "First"]
    for form in (second.id.upper(), second.id.replace("-", ""), "{%s}" % second.id, "urn:uuid:" + second.id):
        assert loyalty.get_program(form).id == second.id
    assert loyalty.get_program(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        loyalty.get_program("nope")


# ---- Accounts and points ----

def test_enrolment(loyalty):
    customer, program = new_id(), new_id()  # the program need not exist
    account = loyalty.enroll(customer, program)
    assert (account.customer_id, account.program_id, account.points_balance, account.lifetime_points,
            account.tier) == (customer, program, 0, 0, "bronze")
    assert account.created_at == account.updated_at
    assert fields(account) == sorted(["id", "customer_id", "program_id", "points_balance", "lifetime_points",
                                      "tier", "created_at", "updated_at"])
    twice = loyalty.enroll(customer, program)
    assert twice.id != account.id
    assert loyalty.get_account_by_customer(customer, program).id in (account.id, twice.id)
    assert loyalty.get_account(account.id).id == account.id
    assert loyalty.get_account(new_id()) is None
    assert loyalty.get_account_by_customer(new_id(), program) is None


def test_points_earned_redeemed_and_refused(loyalty, raw):
    account = loyalty.enroll(new_id(), new_id())
    earned = loyalty.adjust_points(account.id, 100, "earn", "order-1", "first order")
    assert (earned.points, earned.transaction_type, earned.reference_id, earned.description) == (
        100, "earn", "order-1", "first order")
    assert fields(earned) == sorted(["id", "account_id", "points", "transaction_type", "reference_id",
                                     "description", "created_at"])
    redeemed = loyalty.adjust_points(account.id, -30, "redeem")
    assert (redeemed.reference_id, redeemed.description) == (None, None)
    after = loyalty.get_account(account.id)
    assert (after.points_balance, after.lifetime_points) == (70, 100)
    with pytest.raises(RuntimeError) as caught:
        loyalty.adjust_points(account.id, -71, "redeem")
    assert str(caught.value) == "Failed to adjust points: Validation error: Insufficient points balance"
    assert raw.execute("SELECT points, type, notes FROM loyalty_transactions ORDER BY points").fetchall() == [
        (-30, "redeem", None), (100, "earn", "first order")]
    raw.execute("UPDATE loyalty_transactions SET created_at = '2020-01-01T00:00:00+00:00' WHERE points = 100")
    assert [t.points for t in loyalty.get_transactions(account.id)] == [-30, 100]
    assert [t.points for t in loyalty.get_transactions(account.id, 1)] == [-30]
    assert loyalty.get_transactions(account.id, 0) == []
    assert loyalty.get_transactions(new_id()) == []
    assert loyalty.adjust_points(account.id, -70, "redeem").points == -70
    assert loyalty.get_account(account.id).points_balance == 0


def test_points_up_to_the_largest_balance_and_no_further(loyalty, raw):
    account = loyalty.enroll(new_id(), new_id())
    loyalty.adjust_points(account.id, MAX_I64, "bonus")
    with pytest.raises(RuntimeError) as caught:
        loyalty.adjust_points(account.id, 1, "bonus")
    assert str(caught.value) == "Failed to adjust points: Validation error: Points adjustment overflows"
    assert loyalty.get_account(account.id).points_balance == MAX_I64
    assert raw.execute("SELECT COUNT(*) FROM loyalty_transactions").fetchone() == (1,)
    with pytest.raises(OverflowError):
        loyalty.adjust_points(account.id, MAX_I64 + 1, "bonus")


def test_the_type_labels_and_does_not_decide(loyalty):
    account = loyalty.enroll(new_id(), new_id())
    assert loyalty.adjust_points(account.id, 40, "REDEEM").transaction_type == "redeem"
    assert loyalty.adjust_points(account.id, 0, "Earn").points == 0
    after = loyalty.get_account(account.id)
    assert (after.points_balance, after.lifetime_points) == (40, 40)


@pytest.mark.parametrize("call, message", [
    (lambda api: api.enroll("bad", "worse"), "Invalid customer UUID"),
    (lambda api: api.enroll(new_id(), "worse"), "Invalid program UUID"),
    (lambda api: api.get_account_by_customer("bad", "worse"), "Invalid customer UUID"),
    (lambda api: api.adjust_points("bad", 1, "nonsense"), "Invalid account UUID"),
    (lambda api: api.adjust_points(new_id(), 1, "earns"), "Invalid transaction_type"),
    (lambda api: api.adjust_points(new_id(), 1, " earn"), "Invalid transaction_type"),
    (lambda api: api.get_transactions("bad"), "Invalid UUID"),
    (lambda api: api.get_account("bad"), "Invalid UUID"),
    (lambda api: api.list_accounts(customer_id="bad"), "Invalid customer UUID"),
    (lambda api: api.list_accounts(program_id="bad"), "Invalid program UUID"),
    (lambda api: api.create_reward("bad", "R", 1, "nonsense"), "Invalid program UUID"),
    (lambda api: api.create_reward(new_id(), "R", 1, "freeshipping"), "Invalid reward_type"),
    (lambda api: api.create_reward(new_id(), "R", 1, "discount", value="ten"), "Invalid value decimal"),
    (lambda api: api.create_reward(new_id(), "R", 1, "discount", value=""), "Invalid value decimal"),
    (lambda api: api.list_rewards(reward_type="free-shipping"), "Invalid reward_type"),
    (lambda api: api.get_reward("bad"), "Invalid UUID"),
    (lambda api: api.delete_reward("bad"), "Invalid UUID"),
])
def test_value_errors(loyalty, call, message):
    with pytest.raises(ValueError) as caught:
        call(loyalty)
    assert str(caught.value) == message


@pytest.mark.parametrize("call, error", [
    (lambda api: api.list_accounts(limit=-1), OverflowError),
    (lambda api: api.list_accounts(offset=2**32), OverflowError),
    (lambda api: api.get_transactions(new_id(), -1), OverflowError),
    (lambda api: api.list_rewards(is_active=1), TypeError),
    (lambda api: api.adjust_points(new_id(), 1.5, "earn"), TypeError),
    (lambda api: api.adjust_points(new_id(), 1, None), TypeError),
    (lambda api: api.create_reward(new_id(), "R", -2**63 - 1, "discount"), OverflowError),
    (lambda api: api.list_programs(1), TypeError),
    (lambda api: api.enroll(new_id()), TypeError),
])
def test_conversion_errors(loyalty, call, error):
    with pytest.raises(error):
        call(loyalty)


def test_listing_accounts(loyalty, raw):
    program, customer = new_id(), new_id()
    mine = loyalty.enroll(customer, program)
    loyalty.enroll(customer, new_id())
    loyalty.enroll(new_id(), program)
    raw.execute("UPDATE loyalty_accounts SET tier = 'Gold' WHERE id = ?", (mine.id,))
    assert len(loyalty.list_accounts()) == 3
    assert [a.id for a in loyalty.list_accounts(customer_id=customer, program_id=program, tier="Gold")] == [mine.id]
    assert loyalty.list_accounts(tier="gold") == []
    assert loyalty.list_accounts(limit=0) == []
    assert len(loyalty.list_accounts(limit=2, offset=2)) == 1


# ---- Rewards ----

def test_rewards(loyalty, raw):
    program = new_id()
    reward = loyalty.create_reward(program, "Ship free", -50, "FREE_Shipping", "on us", "10.50")
    assert (reward.program_id, reward.name, reward.description, reward.points_cost, reward.reward_type,
            reward.value, reward.is_active) == (program, "Ship free", "on us", 0, "free_shipping", "10.50", True)
    assert reward.created_at == reward.updated_at
    assert fields(reward) == sorted(["id", "program_id", "name", "description", "points_cost", "reward_type",
                                     "value", "is_active", "created_at", "updated_at"])
    plain = loyalty.create_reward(program, "Plain", 5, "discount")
    assert (plain.value, plain.description) == (None, None)
    assert raw.execute("SELECT value FROM rewards WHERE id = ?", (reward.id,)).fetchone() == ("10.50",)
    raw.execute("UPDATE rewards SET is_active = 0 WHERE id = ?", (plain.id,))
    assert [r.id for r in loyalty.list_rewards(program_id=program, reward_type="free_shipping", is_active=True)] == [
        reward.id]
    assert [r.id for r in loyalty.list_rewards(is_active=False)] == [plain.id]
    assert loyalty.list_rewards(limit=0) == []
    assert loyalty.get_reward(reward.id).value == "10.50"
    assert loyalty.delete_reward(reward.id) is None
    assert loyalty.get_reward(reward.id) is None
    assert loyalty.delete_reward(reward.id) is None
    assert loyalty.delete_reward(new_id()) is None


@pytest.mark.parametrize("column, stored, shown", [
    ("reward_type", "STORE_CREDIT", "store_credit"),
    ("value", "", None),
    ("value", "5.00", "5.00"),
    ("is_active", 2, True),
])
def test_stored_reward_columns(loyalty, raw, column, stored, shown):
    reward = loyalty.create_reward(new_id(), "R", 1, "discount", value="1")
    raw.execute("UPDATE rewards SET %s = ?" % column, (stored,))
    assert getattr(loyalty.get_reward(reward.id), column) == shown


# ---- Writes while another connection holds the write lock ----

def test_points_land_once_while_another_writer_holds_the_lock(loyalty, raw, db_path):
    account = loyalty.enroll(new_id(), new_id())
    with WriterHoldingTheLock(db_path):
        written = loyalty.adjust_points(account.id, 25, "earn")
    assert raw.execute("SELECT id, points FROM loyalty_transactions").fetchall() == [(written.id, 25)]
    assert loyalty.get_account(account.id).points_balance == 25


def test_a_program_lands_once_while_another_writer_holds_the_lock(loyalty, raw, db_path):
    with WriterHoldingTheLock(db_path):
        program = loyalty.create_program("Club", 2, None, [ke.LoyaltyTierInput("Gold", 10)])
    assert raw.execute("SELECT id, name FROM loyalty_programs").fetchall() == [(program.id, "Club")]
