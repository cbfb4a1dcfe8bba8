"""Lists without a page, lists with the shared page (500 by default, at most
1000), and concurrent writes from several threads that all land."""
import threading

import pytest

from credit_loyalty_subscriptions_support import commerce, count, customer, db_path, new_id, raw  # noqa: F401
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)

NOW = "2025-01-01T00:00:00+00:00"


@pytest.fixture
def many(raw):
    """1200 rows in each table a list reads, seeded directly; returns the loyalty account id."""
    account = new_id()
    raw.execute("BEGIN")
    for i in range(1200):
        raw.execute("INSERT INTO credit_accounts (id, customer_id, credit_limit, available_credit, current_balance, "
                    "created_at, updated_at) VALUES (?, ?, '1', '-1', '2', ?, ?)", (new_id(), new_id(), NOW, NOW))
        raw.execute("INSERT INTO loyalty_programs (id, name, points_per_dollar, created_at, updated_at) "
                    "VALUES (?, 'p', 1, ?, ?)", (new_id(), NOW, NOW))
        raw.execute("INSERT INTO loyalty_transactions (id, account_id, points, type, created_at) "
                    "VALUES (?, ?, 1, 'earn', ?)", (new_id(), account, NOW))
        raw.execute("INSERT INTO subscription_plans (id, code, name, status, billing_interval, price, created_at, "
                    "updated_at) VALUES (?, ?, 'n', 'draft', 'monthly', '1', ?, ?)", (new_id(), "B%d" % i, NOW, NOW))
        raw.execute("INSERT INTO rewards (id, program_id, name, points_cost, reward_type, is_active, created_at, "
                    "updated_at) VALUES (?, ?, 'r', 1, 'discount', 1, ?, ?)", (new_id(), new_id(), NOW, NOW))
        raw.execute("INSERT INTO loyalty_accounts (id, program_id, customer_id, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?)", (new_id(), new_id(), new_id(), NOW, NOW))
    raw.execute("COMMIT")
    return account


def test_unpaged_lists_return_everything(commerce, many):
    assert len(commerce.credit.get_over_limit_customers()) == 1200
    assert len(commerce.loyalty.list_programs()) == 1200
    assert len(commerce.loyalty.get_transactions(many)) == 1200
    assert len(commerce.loyalty.get_transactions(many, 1100)) == 1100


@pytest.mark.parametrize("kind", ["plans", "rewards", "accounts"])
def test_paged_lists(commerce, many, kind):
    fn = {"plans": commerce.subscriptions.list_plans, "rewards": commerce.loyalty.list_rewards,
          "accounts": commerce.loyalty.list_accounts}[kind]
    total = 1204 if kind == "plans" else 1200  # the four seeded plans
    assert len(fn()) == 500
    assert len(fn(limit=5000)) == 1000
    assert len(fn(limit=0)) == 0
    assert len(fn(limit=3)) == 3
    assert len(fn(offset=total - 2)) == 2
    assert len(fn(limit=5, offset=total - 1)) == 1


def test_threads_adjusting_one_account_lose_nothing(commerce, raw, customer):
    loyalty = commerce.loyalty
    account = loyalty.enroll(customer(), new_id())
    errors = []

    def work():
        try:
            for _ in range(20):
                loyalty.adjust_points(account.id, 1, "earn")
        except Exception as exc:  # reported below
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert errors == []
    a = loyalty.get_account(account.id)
    assert (a.points_balance, a.lifetime_points) == (80, 80)
    assert count(raw, "loyalty_transactions", "account_id = ?", account.id) == 80
