"""Loyalty through Python: programs with tiers (finite multipliers only),
enrolment, points with their balance rules, transactions newest first,
rewards with exact decimal values, LoyaltyTierInput, and argument conversion."""
import pytest

import kestrune_embedded as ke
from credit_loyalty_subscriptions_support import (SOME_UUID, UUID_TEXT, commerce, count, customer, db_path, fail_inserts_into,  # noqa: F401
                         loyalty, new_id, raises, raw, seconds_of)
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)

Tier = ke.LoyaltyTierInput


def test_is_supported(loyalty):
    assert loyalty.is_supported() is True
    with pytest.raises(TypeError):
        loyalty.is_supported(1)


def test_program_with_name_and_rate(loyalty, raw):
    p = loyalty.create_program("Club", 2)
    assert (p.name, p.points_per_dollar, p.tiers, p.description, p.status) == ("Club", 2, [], None, "active")
    assert UUID_TEXT.match(p.id) and p.created_at == p.updated_at
    assert raw.execute("SELECT tiers FROM loyalty_programs WHERE id = ?", (p.id,)).fetchone() == ("[]",)
    assert loyalty.get_program(p.id).id == p.id
    assert [x.id for x in loyalty.list_programs()] == [p.id]


def test_program_tiers_round_trip(loyalty):
    tiers = [Tier("Gold", 1000, 1.5, ["lounge", "gift"]), Tier("Silver", min_points=-100), Tier("Bronze")]
    p = loyalty.create_program("Club", 1, "desc", tiers)
    assert [(t.name, t.min_points, t.multiplier, t.perks) for t in p.tiers] == [
        ("Gold", 1000, 1.5, ["lounge", "gift"]), ("Silver", 0, 1.0, []), ("Bronze", 0, 1.0, [])]
    assert tiers[1].min_points == -100
    assert p.tiers is not p.tiers and p.tiers[0].perks is not p.tiers[0].perks
    again = loyalty.get_program(p.id)
    assert [(t.name, t.min_points, t.multiplier, t.perks) for t in again.tiers] == \
        [(t.name, t.min_points, t.multiplier, t.perks) for t in p.tiers]


@pytest.mark.parametrize("multiplier", [float("nan"), float("inf"), float("-inf")])
def test_non_finite_multiplier_is_refused_and_nothing_stored(loyalty, raw, multiplier):
    raises(ValueError, "Invalid multiplier: expected a finite number", loyalty.create_program, "Club", 1,
           tiers=[Tier("Gold", 10), Tier("Odd", 20, multiplier)])
    assert count(raw, "loyalty_programs") == 0


@pytest.mark.parametrize("tiers", [None, "gold", [1], [Tier("a"), "b"], 5])
def test_tiers_must_be_a_sequence_of_tier_inputs(loyalty, raw, tiers):
    with pytest.raises(TypeError) as info:
        loyalty.create_program("Club", 1, tiers=tiers)
    assert info.value.__notes__ == ["while processing 'tiers'"]
    if tiers == "gold":
        assert str(info.value) == "Can't extract `str` to `Vec`"
    assert count(raw, "loyalty_programs") == 0


@pytest.mark.parametrize("rate, exc, text", [
    (-1, OverflowError, "out of range integral type conversion attempted"),
    (2 ** 32, OverflowError, "out of range integral type conversion attempted"),
    (2 ** 64, OverflowError, "Python int too large to convert to C long"),
    (1.0, TypeError, None), ("1", TypeError, None), (None, TypeError, None),
])
def test_points_per_dollar_is_unsigned_32_bit(loyalty, raw, rate, exc, text):
    with pytest.raises(exc) as info:
        loyalty.create_program("Club", rate)
    if text:
        assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'points_per_dollar'"]
    assert count(raw, "loyalty_programs") == 0


def test_points_per_dollar_upper_bound_round_trips(loyalty):
    p = loyalty.create_program("Club", 4294967295)
    assert p.points_per_dollar == 4294967295
    assert loyalty.get_program(p.id).points_per_dollar == 4294967295


@pytest.mark.parametrize("form", [str.upper, lambda s: s.replace("-", ""), lambda s: "{%s}" % s,
                                  lambda s: "urn:uuid:" + s])
def test_program_ids_in_any_form(loyalty, form):
    p = loyalty.create_program("Club", 1)
    assert loyalty.get_program(form(p.id)).id == p.id


def test_identifier_texts(loyalty):
    raises(ValueError, "Invalid UUID", loyalty.get_program, "x")
    assert loyalty.get_program(SOME_UUID) is None
    raises(ValueError, "Invalid UUID", loyalty.get_account, "x")
    raises(ValueError, "Invalid UUID", loyalty.get_reward, "x")
    raises(ValueError, "Invalid UUID", loyalty.delete_reward, "x")
    raises(ValueError, "Invalid UUID", loyalty.get_transactions, "x")
    raises(ValueError, "Invalid customer UUID", loyalty.enroll, "x", "y")
    raises(ValueError, "Invalid program UUID", loyalty.enroll, SOME_UUID, "y")
    raises(ValueError, "Invalid account UUID", loyalty.adjust_points, "x", 1, "nope")
    raises(ValueError, "Invalid transaction_type", loyalty.adjust_points, SOME_UUID, 1, "nope")
    raises(ValueError, "Invalid customer UUID", loyalty.get_account_by_customer, "x", "y")
    raises(ValueError, "Invalid customer UUID", loyalty.list_accounts, "x")
    raises(ValueError, "Invalid program UUID", loyalty.list_accounts, None, "y")
    raises(ValueError, "Invalid program UUID", loyalty.create_reward, "y", "n", 1, "discount")
    raises(ValueError, "Invalid program UUID", loyalty.list_rewards, "y")
    raises(RuntimeError, "Failed to adjust points: Record not found", loyalty.adjust_points, SOME_UUID, 1, "earn")


@pytest.fixture
def account(loyalty, customer):
    p = loyalty.create_program("Club", 1)
    return loyalty.enroll(customer(), p.id)


def test_enrolment(loyalty, customer, account):
    assert (account.points_balance, account.lifetime_points, account.tier) == (0, 0, "bronze")
    assert account.created_at == account.updated_at
    second = loyalty.enroll(account.customer_id, account.program_id)
    assert second.id != account.id
    assert loyalty.get_account_by_customer(account.customer_id, account.program_id).id in {account.id, second.id}
    assert loyalty.get_account(account.id).id == account.id
    assert loyalty.get_account(SOME_UUID) is None
    assert loyalty.enroll(customer(), SOME_UUID).program_id == SOME_UUID


def test_earn_redeem_and_refusals(loyalty, raw, account):
    earned = loyalty.adjust_points(account.id, 100, "EARN", reference_id="order-1", description="first order")
    assert (earned.points, earned.transaction_type, earned.reference_id, earned.description) == \
        (100, "earn", "order-1", "first order")
    redeemed = loyalty.adjust_points(account.id, -30, "redeem")
    assert (redeemed.points, redeemed.reference_id, redeemed.description) == (-30, None, None)
    raises(RuntimeError, "Failed to adjust points: Validation error: Insufficient points balance",
           loyalty.adjust_points, account.id, -71, "redeem")
    a = loyalty.get_account(account.id)
    assert (a.points_balance, a.lifetime_points) == (70, 100)
    assert [t.points for t in loyalty.get_transactions(account.id)] == [-30, 100]
    assert [t.points for t in loyalty.get_transactions(account.id, limit=1)] == [-30]
    assert loyalty.get_transactions(account.id, 0) == []
    assert loyalty.get_transactions(SOME_UUID) == []
    assert count(raw, "loyalty_transactions") == 2


@pytest.mark.parametrize("text", ["earnx", " earn", "earn ", "", "ear"])
def test_unknown_transaction_type(loyalty, raw, account, text):
    raises(ValueError, "Invalid transaction_type", loyalty.adjust_points, account.id, 1, text)
    assert count(raw, "loyalty_transactions") == 0


def test_overflow_at_the_largest_balance(loyalty, raw, account):
    loyalty.adjust_points(account.id, 2 ** 63 - 1, "earn")
    raises(RuntimeError, "Failed to adjust points: Validation error: Points adjustment overflows",
           loyalty.adjust_points, account.id, 1, "earn")
    assert loyalty.get_account(account.id).points_balance == 2 ** 63 - 1
    assert count(raw, "loyalty_transactions") == 1


@pytest.mark.parametrize("points, exc, text", [
    (2 ** 63, OverflowError, "Python int too large to convert to C long"),
    (-2 ** 63 - 1, OverflowError, "Python int too large to convert to C long"),
    (1.0, TypeError, None), ("1", TypeError, None), (None, TypeError, None),
])
def test_points_is_a_64_bit_int(loyalty, account, points, exc, text):
    with pytest.raises(exc) as info:
        loyalty.adjust_points(account.id, points, "earn")
    if text:
        assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'points'"]


def test_list_accounts_filters(loyalty, customer, raw):
    p = loyalty.create_program("Club", 1)
    c = customer()
    a = loyalty.enroll(c, p.id)
    b = loyalty.enroll(customer(), p.id)
    raw.execute("UPDATE loyalty_accounts SET tier = 'Gold' WHERE id = ?", (b.id,))
    assert {x.id for x in loyalty.list_accounts(program_id=p.id)} == {a.id, b.id}
    assert [x.id for x in loyalty.list_accounts(tier="Gold")] == [b.id]
    assert loyalty.list_accounts(tier="gold") == []
    assert [x.id for x in loyalty.list_accounts(customer_id=c, program_id=p.id, tier="bronze")] == [a.id]
    assert loyalty.list_accounts(limit=0) == []
    with pytest.raises(OverflowError) as info:
        loyalty.list_accounts(limit=-1)
    assert str(info.value) == "out of range integral type conversion attempted"


def test_rewards(loyalty, raw):
    pid = new_id()
    r = loyalty.create_reward(pid, "Ship", -50, "Free_Shipping")
    assert (r.program_id, r.points_cost, r.reward_type, r.value, r.description, r.is_active) == \
        (pid, 0, "free_shipping", None, None, True)
    v = loyalty.create_reward(pid, "Tenner", 500, "discount", "ten off", "10.50")
    assert v.value == "10.50" and v.description == "ten off"
    assert loyalty.get_reward(v.id).value == "10.50"
    raises(ValueError, "Invalid reward_type", loyalty.create_reward, pid, "n", 1, "freeshipping")
    raises(ValueError, "Invalid reward_type", loyalty.list_rewards, None, "free-shipping")
    for bad in ("abc", "", "1e3", "1.2.3"):
        raises(ValueError, "Invalid value decimal", loyalty.create_reward, pid, "n", 1, "discount", None, bad)
    assert {x.id for x in loyalty.list_rewards(program_id=pid)} == {r.id, v.id}
    assert [x.id for x in loyalty.list_rewards(reward_type="DISCOUNT")] == [v.id]
    assert loyalty.list_rewards(is_active=False) == []
    with pytest.raises(TypeError) as info:
        loyalty.list_rewards(is_active=1)
    assert info.value.__notes__ == ["while processing 'is_active'"]
    assert loyalty.delete_reward(v.id) is None
    assert loyalty.get_reward(v.id) is None
    assert loyalty.delete_reward(v.id) is None
    assert count(raw, "rewards") == 1


def test_tier_input():
    t = Tier("Gold")
    assert (t.name, t.min_points, t.multiplier, t.perks) == ("Gold", 0, 1.0, [])
    t.perks.append("x")
    assert t.perks == []
    t.perks = ["a", "b"]
    assert t.perks == ["a", "b"]
    t.multiplier = 2
    assert t.multiplier == 2.0 and type(t.multiplier) is float
    t.min_points = -5
    assert t.min_points == -5
    raises(AttributeError, "property has no deleter", delattr, t, "name")
    with pytest.raises(TypeError) as info:
        Tier("Gold", perks="abc")
    assert str(info.value) == "Can't extract `str` to `Vec`"
    for kwargs in (dict(name=None), dict(name="a", min_points=None), dict(name="a", multiplier=None),
                   dict(name="a", perks=None), dict(name="a", perks=[1])):
        with pytest.raises(TypeError):
            Tier(**kwargs)
    with pytest.raises(OverflowError):
        Tier("a", 2 ** 63)
    assert Tier("a", multiplier=float("nan")).multiplier != Tier("a").multiplier


@pytest.mark.parametrize("rate, stored", [(2147483647, 2147483647), (2147483648, -2147483648), (4294967295, -1)])
def test_points_per_dollar_keeps_its_32_bits(loyalty, raw, rate, stored):
    p = loyalty.create_program("Club", rate)
    assert raw.execute("SELECT points_per_dollar FROM loyalty_programs WHERE id = ?", (p.id,)).fetchone() == (stored,)
    assert [x.points_per_dollar for x in loyalty.list_programs()] == [rate]


def test_points_rules_follow_the_sign_not_the_type(loyalty):
    a = loyalty.enroll(new_id(), new_id())
    assert a.tier == "bronze"
    assert loyalty.adjust_points(a.id, 0, "adjust").points == 0
    loyalty.adjust_points(a.id, 5, "redeem")
    loyalty.adjust_points(a.id, -5, "Bonus")
    got = loyalty.get_account(a.id)
    assert (got.points_balance, got.lifetime_points) == (0, 5)
    assert [t.transaction_type for t in loyalty.get_transactions(a.id)] == ["bonus", "redeem", "adjust"]
    assert loyalty.get_account_by_customer(new_id(), new_id()) is None
