"""Review decisions on one return sent at once by several threads, each with
its own Commerce on the file: one decision is recorded (one version step, one
outbox row) and every other caller is refused as a decision made after it
would be."""
import threading

import pytest

import kestrune_embedded as ke
from returns_support import item, outbox_rows

THREADS = 6
ROUNDS = 15


def race(shops, calls):
    """Runs calls[i](shops[i]) in one thread each, released together; gives
    each caller's answer: the return's status, or the error text."""
    answers = [None] * len(calls)
    barrier = threading.Barrier(len(calls))

    def work(i):
        barrier.wait()
        try:
            answers[i] = calls[i](shops[i]).status
        except RuntimeError as e:
            answers[i] = str(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(calls))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return answers


def decide(decision, return_id):
    if decision == "approve":
        return lambda api: api.approve(return_id)
    return lambda api: api.reject(return_id, "no")


# (case, the decision of each racing thread)
CASES = [
    ("approvals", ["approve"] * THREADS),
    ("approvals and rejections", ["approve", "reject"] * (THREADS // 2)),
]


@pytest.mark.parametrize("decisions", [c[1] for c in CASES], ids=[c[0] for c in CASES])
def test_one_of_racing_decisions_is_recorded(commerce, raw, db_path, order_of, decisions):
    order = order_of([("SKU-A", ROUNDS, 2.0)])
    shops = [ke.Commerce(db_path).returns for _ in decisions]
    for _ in range(ROUNDS):
        r = commerce.returns.create(order.id, "damaged", [item(order.items[0].id, 1)])
        answers = race(shops, [decide(d, r.id) for d in decisions])
        stored = commerce.returns.get(r.id)
        assert answers.count(stored.status) == 1, answers
        verb = {"approved": "approve", "rejected": "reject"}
        for d, answer in zip(decisions, answers):
            if answer != stored.status:
                assert answer == "Failed to %s return: Return cannot be approved in status: %s" % (d, stored.status)
        assert stored.version == 2
        assert decisions[answers.index(stored.status)] == verb[stored.status]
        assert [p["status_after"] for aggregate, p, _, _ in outbox_rows(raw, "returns.updated.v1")
                if aggregate == r.id] == [stored.status]
