"""The interpreter lock is released while the engine works: a call blocked by
another process's write transaction lets a Python thread tell that process to
commit, and the call then lands exactly once. (If the lock were kept, the
thread could not run; the other process commits on its own after a few
seconds, so the test ends either way.)"""
import subprocess
import sys
import threading

import pytest

from credit_loyalty_subscriptions_support import commerce, count, customer, db_path, new_id, raw  # noqa: F401
from credit_loyalty_subscriptions_support import subs, credit, loyalty, customer, product, plan, commerce, db_path, raw  # noqa: F401 (fixtures)


# Holds BEGIN IMMEDIATE until told on stdin, or for 5 seconds at most.
HOLDER = r"""
import select, sqlite3, sys
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute("BEGIN IMMEDIATE")
print("locked", flush=True)
told = select.select([sys.stdin], [], [], 5.0)[0]
conn.execute("COMMIT")
print("told" if told else "timed out", flush=True)
"""


def _call(commerce, kind, cid):
    if kind == "subscribe":
        s = commerce.subscriptions
        p = s.activate_plan(s.create_plan("C", "N", 5.0).id)
        return lambda: s.subscribe(cid, p.id), "subscriptions"
    if kind == "create_plan":
        return lambda: commerce.subscriptions.create_plan("C", "N", 5.0), "subscription_plans"
    if kind == "credit":
        commerce.credit.create_credit_account(cid, 100.0)
        return lambda: commerce.credit.adjust_credit_limit(cid, 50.0, "r"), "credit_transactions"
    if kind == "create_program":
        return lambda: commerce.loyalty.create_program("Club", 1), "loyalty_programs"
    account = commerce.loyalty.enroll(cid, new_id())
    return lambda: commerce.loyalty.adjust_points(account.id, 5, "earn"), "loyalty_transactions"


@pytest.mark.parametrize("kind", ["subscribe", "create_plan", "credit", "create_program", "adjust_points"])
def test_a_blocked_call_lets_the_holding_thread_commit(commerce, db_path, raw, customer, kind):
    call, table = _call(commerce, kind, customer())
    before = count(raw, table)
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, db_path], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    order = []

    def release():
        order.append("told")
        holder.stdin.write("go\n")
        holder.stdin.flush()

    try:
        assert holder.stdout.readline().strip() == "locked"
        timer = threading.Timer(0.2, release)
        timer.start()
        call()
        order.append("returned")
        timer.join()
        # The holder committed because this process's thread told it to.
        assert holder.stdout.readline().strip() == "told"
    finally:
        holder.stdin.close()
        holder.wait(60)
        holder.stdout.close()
    assert order == ["told", "returned"]
    assert count(raw, table) == before + 1
