"""Payments and refunds with an idempotency key: a repeat of the same
request answers the one stored record, another request under the key gets
the conflict, and exactly one row and one outbox row exist; also when the
callers race from threads with their own Commerce and from processes."""
import os
import subprocess
import sys
import textwrap
import threading

import pytest

import kestrune_embedded as k
from checkout_flow_support import commerce, count, db_path, new_id, raw  # noqa: F401

PAYMENT_CONFLICT = ("Failed to create payment: Conflict: idempotency key was already used for a different "
                    "request")
REFUND_CONFLICT = ("Failed to create refund: Conflict: idempotency key was already used for a different "
                   "request")
ORDER = "0b7d6c52-4a43-4a4e-9a55-3f0b9f8f0a11"
CUSTOMER = "6a0f1c3e-2f8c-4a52-8d4b-6f3c2b1a9e77"

def case(name, call, same):
    return pytest.param(call, same, id=name)



def exact(amount="25.00", **changed):
    """create_exact of the first request below, with some arguments changed."""
    kw = dict(dict(order_id=ORDER, customer_id=CUSTOMER), **changed)
    return lambda p, key: p.create_exact(amount, idempotency_key=key, **kw)


# (case, the repeated call, whether it is the same request as the first
# one: create_exact("25.00", order_id=ORDER, customer_id=CUSTOMER))
PAYMENT_REPEATS = [
    case("same call", exact(), True),
    case("float form of the same amount",
         lambda p, key: p.create(25.0, order_id=ORDER, customer_id=CUSTOMER, idempotency_key=key), True),
    case("the same amount with fewer zeros", exact("25.0"), True),
    # The customer and the method are not part of the request compared: the
    # repeat answers the first payment, its customer and method unchanged.
    case("another customer", exact(customer_id=new_id()), True),
    case("another payment method", exact(payment_method="paypal"), True),
    case("another amount", exact("25.01"), False),
    case("another order", exact(order_id=new_id()), False),
    case("no order", exact(order_id=None), False),
    case("another currency", exact(currency="EUR"), False),
]


@pytest.mark.parametrize("repeat,same", PAYMENT_REPEATS)
def test_a_repeated_payment_key(commerce, raw, repeat, same):
    stored = commerce.payments.create_exact("25.00", order_id=ORDER, customer_id=CUSTOMER, idempotency_key="k1")
    for _ in range(2):
        if same:
            again = repeat(commerce.payments, "k1")
            assert (again.id, again.payment_number, again.amount_exact, again.customer_id, again.payment_method) == (
                stored.id, stored.payment_number, stored.amount_exact, CUSTOMER, "credit_card")
        else:
            with pytest.raises(RuntimeError) as e:
                repeat(commerce.payments, "k1")
            assert str(e.value) == PAYMENT_CONFLICT
    assert count(raw, "payments") == 1
    assert count(raw, "kernel_outbox", "idempotency_key = 'k1'") == 1
    assert count(raw, "kernel_outbox") == 1


def test_a_repeat_answers_the_payment_as_it_stands_and_validation_comes_first(commerce, raw):
    stored = commerce.payments.create_exact("25.00", idempotency_key="k2")
    commerce.payments.complete(stored.id)
    again = commerce.payments.create_exact("25.00", idempotency_key="k2")
    assert (again.id, again.status) == (stored.id, "completed")
    with pytest.raises(RuntimeError) as e:
        commerce.payments.create(-1.0, idempotency_key="k2")
    assert str(e.value) == "Failed to create payment: Invalid input: amount - cannot be negative"
    assert count(raw, "payments") == 1 and count(raw, "kernel_outbox") == 1


def completed_payment(shop, amount="100.00"):
    return shop.payments.complete(shop.payments.create_exact(amount).id)


# (case, the repeated call given the payment and a second payment, whether
# it is the same request as the first one: create_refund_exact(payment, "40"))
REFUND_REPEATS = [
    case("same call", lambda p, pay, other, key: p.create_refund_exact(pay, "40", idempotency_key=key), True),
    case("float form", lambda p, pay, other, key: p.create_refund(pay, 40.0, idempotency_key=key), True),
    case("another amount", lambda p, pay, other, key: p.create_refund_exact(pay, "41", idempotency_key=key),
         False),
    case("another payment", lambda p, pay, other, key: p.create_refund_exact(other, "40", idempotency_key=key),
         False),
]


@pytest.mark.parametrize("repeat,same", REFUND_REPEATS)
def test_a_repeated_refund_key(commerce, raw, repeat, same):
    pay, other = completed_payment(commerce).id, completed_payment(commerce).id
    stored = commerce.payments.create_refund_exact(pay, "40", idempotency_key="r1")
    for _ in range(2):
        if same:
            again = repeat(commerce.payments, pay, other, "r1")
            assert (again.id, again.payment_id, again.amount_exact) == (stored.id, pay, "40")
        else:
            with pytest.raises(RuntimeError) as e:
                repeat(commerce.payments, pay, other, "r1")
            assert str(e.value) == REFUND_CONFLICT
    assert count(raw, "refunds") == 1
    assert count(raw, "kernel_outbox", "event_type = 'payments.refund_created.v1'") == 1


def test_a_repeated_refund_that_holds_the_whole_balance_answers_itself(commerce, raw):
    # The refund in flight takes all that is left: its repeat must not be
    # counted against it and refused.
    pay = completed_payment(commerce, "60.00").id
    stored = commerce.payments.create_refund_exact(pay, "60.00", idempotency_key="r2")
    assert commerce.payments.create_refund_exact(pay, "60.00", idempotency_key="r2").id == stored.id
    assert commerce.payments.create_refund(pay, 60.0, idempotency_key="r2").id == stored.id
    assert count(raw, "refunds") == 1


THREADS = 6
PROCESSES = 3

PROCESS_CODE = textwrap.dedent("""
    import os, sys, time, kestrune_embedded
    path, go, call = sys.argv[1:4]
    p = kestrune_embedded.Commerce(path).payments
    print("ready", flush=True)
    while not os.path.exists(go):
        time.sleep(0.001)
    try:
        print(eval(call).id)
    except Exception as exc:
        print("error: %s" % exc)
""")


def race(db_path, tmp_path, thread_call, process_call):
    """Every thread (each with its own Commerce) runs `thread_call` on its
    Payments and every process evaluates `process_call` with `p` its
    Payments, all let go at once; the answers, threads first."""
    go = str(tmp_path / ("go-" + new_id()))
    procs = [subprocess.Popen([sys.executable, "-c", PROCESS_CODE, db_path, go, process_call],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
             for _ in range(PROCESSES)]
    for proc in procs:
        assert proc.stdout.readline().strip() == "ready"
    shops = [k.Commerce(db_path) for _ in range(THREADS)]
    answers = [None] * THREADS
    barrier = threading.Barrier(THREADS + 1)

    def work(n):
        barrier.wait()
        try:
            answers[n] = thread_call(shops[n].payments).id
        except Exception as exc:  # every answer is compared by the caller
            answers[n] = "error: %s" % exc

    threads = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for t in threads:
        t.start()
    barrier.wait()
    open(go, "w").close()
    for t in threads:
        t.join()
    for proc in procs:
        out, err = proc.communicate(timeout=300)
        assert proc.returncode == 0, err
        answers.append(out.strip())
    return answers


# (case, what threads call given the payment id, what processes evaluate
# with {pay} the payment id, table, event type). A payment of 60 takes one
# refund of 50, not two: a racer counted against its own twin is refused.
SAME_RACES = [
    ("payment", lambda p, pay: p.create_exact("30.00", idempotency_key="race"),
     "p.create(30.0, idempotency_key='race')", "payments", "payments.created.v1"),
    ("refund", lambda p, pay: p.create_refund(pay, 50.0, idempotency_key="race"),
     "p.create_refund_exact('{pay}', '50', idempotency_key='race')", "refunds", "payments.refund_created.v1"),
]


@pytest.mark.parametrize("case,thread_call,process_call,table,event", SAME_RACES, ids=[c[0] for c in SAME_RACES])
def test_racing_callers_of_one_request_all_get_the_one_record(db_path, tmp_path, commerce, raw, case, thread_call,
                                                              process_call, table, event):
    pay = completed_payment(commerce, "60.00").id
    answers = race(db_path, tmp_path, lambda p: thread_call(p, pay), process_call.format(pay=pay))
    rows = raw.execute("SELECT id FROM %s WHERE idempotency_key = 'race'" % table).fetchall()
    assert len(rows) == 1
    assert answers == [rows[0][0]] * (THREADS + PROCESSES)
    assert count(raw, "kernel_outbox", "event_type = ? AND idempotency_key = 'race'", (event,)) == 1


# (case, thread request, process request, table, the threads' amount text,
# conflict text): the two sides ask for different things under one key.
MIXED_RACES = [
    ("payment", lambda p, pay: p.create_exact("30.00", idempotency_key="mixed"),
     "p.create_exact('31.00', idempotency_key='mixed')", "payments", "30.00", PAYMENT_CONFLICT),
    ("refund", lambda p, pay: p.create_refund_exact(pay, "20", idempotency_key="mixed"),
     "p.create_refund_exact('{pay}', '21', idempotency_key='mixed')", "refunds", "20", REFUND_CONFLICT),
]


@pytest.mark.parametrize("case,thread_call,process_call,table,thread_amount,conflict", MIXED_RACES,
                         ids=[c[0] for c in MIXED_RACES])
def test_racing_callers_of_different_requests_get_the_conflict(db_path, tmp_path, commerce, raw, case, thread_call,
                                                                process_call, table, thread_amount, conflict):
    pay = completed_payment(commerce, "100.00").id
    answers = race(db_path, tmp_path, lambda p: thread_call(p, pay), process_call.format(pay=pay))
    rows = raw.execute("SELECT id, amount FROM %s WHERE idempotency_key = 'mixed'" % table).fetchall()
    assert len(rows) == 1
    stored, amount = rows[0]
    refused = "error: " + conflict
    if amount == thread_amount:
        assert answers == [stored] * THREADS + [refused] * PROCESSES
    else:
        assert answers == [refused] * THREADS + [stored] * PROCESSES
    assert count(raw, "kernel_outbox", "idempotency_key = 'mixed'") == 1
