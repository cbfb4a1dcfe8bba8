"""subscriptions.charge through execute_kernel_command on a file database."""
import json
import re

import pytest

from commands_support import (charge, count, envelope, new_id, outbox, receipts, rejected, run, seed_cycle, stamp,
                              succeeded)


def cycle_row(raw, cycle_id):
    return raw.execute("SELECT status, payment_id, failure_reason FROM billing_cycles WHERE id = ?",
                       (cycle_id,)).fetchone()


def test_charge_opens_a_pending_payment_and_marks_the_cycle_processing(commerce, raw):
    cycle_id, subscription_id, customer_id = seed_cycle(raw, total="49.99")
    receipt = run(commerce, charge(cycle_id, method="pay_pal", processor=" stripe ", key="charge-key"))
    result = succeeded(receipt)
    payment = result["payment"]
    # The result carries the payment's JSON form (method "pay_pal"); the row
    # and the outbox the display text ("paypal").
    assert (payment["status"], payment["payment_method"], payment["processor"]) == ("pending", "pay_pal", " stripe ")
    assert (payment["amount"], payment["currency"], payment["amount_refunded"]) == ("49.99", "USD", "0")
    assert payment["idempotency_key"] == "charge-key"
    assert payment["customer_id"] == customer_id
    assert payment["description"] == "Subscription %s billing cycle 3" % subscription_id
    assert json.loads(payment["metadata"]) == {"billing_cycle_id": cycle_id, "subscription_id": subscription_id}
    assert result["billing_cycle"]["status"] == "processing"
    assert result["billing_cycle"]["failure_reason"] is None
    assert cycle_row(raw, cycle_id) == ("processing", payment["id"], None)
    stored = raw.execute("SELECT payment_method, processor, idempotency_key, status FROM payments").fetchall()
    assert stored == [("paypal", " stripe ", "charge-key", "pending")]
    [(row_id, aggregate, event)] = outbox(raw, "subscriptions.charge_requested.v1")
    assert receipt["event_ids"] == [row_id]
    assert aggregate == receipt["aggregate_id"] == cycle_id
    assert event == {"billing_cycle_id": cycle_id, "subscription_id": subscription_id, "payment_id": payment["id"],
                     "amount": "49.99", "currency": "USD", "payment_method": "paypal", "processor": " stripe ",
                     "status": "processing"}


def test_crypto_is_stored_and_published_as_cryptocurrency(commerce, raw):
    cycle_id, _, _ = seed_cycle(raw)
    run(commerce, charge(cycle_id, method="crypto"))
    assert raw.execute("SELECT payment_method FROM payments").fetchone() == ("cryptocurrency",)
    [(_, _, event)] = outbox(raw, "subscriptions.charge_requested.v1")
    assert (event["payment_method"], event["processor"]) == ("cryptocurrency", None)


@pytest.mark.parametrize(
    "seed, code, message",
    [
        ({"status": "processing"}, "commerce.subscription.billing_cycle_not_chargeable",
         "billing cycle in processing for active subscription is not chargeable now"),
        ({"status": "failed", "subscription_status": "past_due", "next_retry_at": stamp(3600)},
         "commerce.subscription.billing_cycle_not_chargeable",
         "billing cycle in failed for past_due subscription is not chargeable now"),
        ({"subscription_status": "paused"}, "commerce.subscription.billing_cycle_not_chargeable",
         "billing cycle in scheduled for paused subscription is not chargeable now"),
        ({"total": "0"}, "commerce.subscription.non_positive_charge",
         "billing cycle total must be positive before collection"),
        ({"total": "10.005"}, "commerce.money.scale_exceeds_currency",
         "Amount 10.005 has more decimal places than USD allows (maximum 2)"),
    ],
)
def test_refusals_are_stored_and_change_nothing(commerce, raw, seed, code, message):
    cycle_id, _, _ = seed_cycle(raw, **seed)
    before = cycle_row(raw, cycle_id)
    receipt = run(commerce, charge(cycle_id))
    rejected(receipt, code, message)
    assert receipt["aggregate_id"] == cycle_id
    assert cycle_row(raw, cycle_id) == before
    assert (count(raw, "payments"), count(raw, "kernel_outbox")) == (0, 0)
    assert receipts(raw) == (1, 1)


@pytest.mark.parametrize("seed", [
    {"status": "failed", "subscription_status": "past_due", "next_retry_at": stamp(-3600)},
    {"total": "10.005", "currency": "BTC"},
])
def test_due_retries_and_finer_currencies_are_charged(commerce, raw, seed):
    cycle_id, _, _ = seed_cycle(raw, **seed)
    result = succeeded(run(commerce, charge(cycle_id)))
    assert result["payment"]["amount"] == seed.get("total", "49.99")


def test_a_second_charge_under_a_new_key_finds_the_cycle_processing(commerce, raw):
    cycle_id, _, _ = seed_cycle(raw)
    first = run(commerce, charge(cycle_id, key="a"))
    assert run(commerce, charge(cycle_id, key="a")) == first
    rejected(run(commerce, charge(cycle_id, key="b")), "commerce.subscription.billing_cycle_not_chargeable")
    assert count(raw, "payments") == 1


def test_preview_writes_only_its_receipt_and_apply_replaces_it(commerce, raw):
    cycle_id, _, _ = seed_cycle(raw)
    preview = run(commerce, charge(cycle_id, mode="preview"))
    assert (preview["status"], preview["result"], preview["aggregate_id"]) == ("previewed", None, cycle_id)
    assert cycle_row(raw, cycle_id)[0] == "scheduled"
    assert count(raw, "payments") == 0
    succeeded(run(commerce, charge(cycle_id)))
    assert raw.execute("SELECT status FROM kernel_receipts").fetchall() == [("succeeded",)]


@pytest.mark.parametrize(
    "payload_change, code, message",
    [
        ({"billing_cycle_id": "00000000-0000-0000-0000-000000000000"}, "commerce.subscription.validation_failed",
         "billing_cycle_id is required"),
        ({"processor": " \t "}, "commerce.subscription.validation_failed", "processor cannot be blank"),
    ],
)
def test_payload_checks_come_before_the_version_refusal(commerce, raw, payload_change, code, message):
    cycle_id, _, _ = seed_cycle(raw)
    env = charge(cycle_id, expected_version=3)
    env["payload"].update(payload_change)
    receipt = run(commerce, env)
    rejected(receipt, code, message)
    assert receipt["aggregate_id"] is None
    rejected(run(commerce, charge(cycle_id, key="other", expected_version=3)),
             "kernel.expected_version_not_applicable", "billing cycles do not expose an aggregate version")


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_unknown_cycle_is_rejected_in_both_modes(commerce, raw, mode):
    receipt = run(commerce, charge("6f1c1f40-0000-4000-8000-000000000001", mode=mode))
    rejected(receipt, "commerce.subscription.billing_cycle_not_found", "billing cycle does not exist")
    assert receipt["aggregate_id"] is None


@pytest.mark.parametrize("mode", ["preview", "apply"])
def test_a_key_a_payment_already_holds_is_the_payments_conflict(commerce, raw, mode):
    cycle_id, _, _ = seed_cycle(raw)
    held = commerce.payments.create_exact("49.99", currency="USD", idempotency_key="charge-held")
    receipt = run(commerce, charge(cycle_id, key="charge-held", mode=mode))
    rejected(receipt, "commerce.payment.idempotency_conflict",
             "Conflict: idempotency key was already used for a different request")
    assert cycle_row(raw, cycle_id)[0] == "scheduled"
    assert raw.execute("SELECT id FROM payments").fetchall() == [(held.id,)]
    assert outbox(raw, "subscriptions.charge_requested.v1") == []


def test_same_key_with_another_method_is_a_conflict(commerce, raw):
    cycle_id, _, _ = seed_cycle(raw)
    run(commerce, charge(cycle_id))
    conflict = run(commerce, charge(cycle_id, method="debit_card"))
    rejected(conflict, "kernel.idempotency_conflict")
    assert conflict["policy"] is None
    assert receipts(raw) == (1, 1)


# ---- Cycles that cover a trial ---------------------------------------------

def first_cycle(commerce, raw, trial_days, skip_trial=None, pause_and_resume=False):
    """Cycle 1 of a new subscription made through the Python API; gives its id."""
    subs = commerce.subscriptions
    customer_id = new_id()
    raw.execute("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, 'Ann', 'Lee')",
                (customer_id, customer_id + "@example.com"))
    plan = subs.activate_plan(subs.create_plan("P-" + customer_id, "P", 18.5, trial_days=trial_days).id)
    s = subs.subscribe(customer_id, plan.id, skip_trial=skip_trial)
    if pause_and_resume:
        subs.pause(s.id)
        assert subs.resume(s.id).status == "active"
    [(cycle_id,)] = raw.execute("SELECT id FROM billing_cycles WHERE subscription_id = ? AND cycle_number = 1",
                                (s.id,)).fetchall()
    return cycle_id


TRIAL_REFUSAL = re.compile(r"billing cycle 1 covers the subscription's trial, which ends at \S+, and is not"
                           r" chargeable$")


@pytest.mark.parametrize("mode", ["apply", "preview"])
def test_the_cycle_of_a_trial_is_not_charged_after_pause_and_resume(commerce, raw, mode):
    # A pause and resume makes the trial subscription "active" at once; its first cycle still covers the trial.
    cycle_id = first_cycle(commerce, raw, trial_days=14, pause_and_resume=True)
    before = cycle_row(raw, cycle_id)
    receipt = run(commerce, charge(cycle_id, mode=mode))
    rejected(receipt, "commerce.subscription.billing_cycle_not_chargeable")
    assert TRIAL_REFUSAL.match(receipt["error_message"]), receipt["error_message"]
    assert receipt["aggregate_id"] == cycle_id
    assert cycle_row(raw, cycle_id) == before
    assert (count(raw, "payments"), count(raw, "kernel_outbox")) == (0, 0)


def test_the_cycle_of_a_trial_still_in_trial_keeps_its_refusal(commerce, raw):
    receipt = run(commerce, charge(first_cycle(commerce, raw, trial_days=14)))
    rejected(receipt, "commerce.subscription.billing_cycle_not_chargeable",
             "billing cycle in scheduled for trial subscription is not chargeable now")
    assert count(raw, "payments") == 0


@pytest.mark.parametrize("trial_days, skip_trial, pause_and_resume", [
    (0, None, False),
    (0, None, True),
    (14, True, False),
])
def test_the_first_cycle_of_a_subscription_without_a_trial_is_charged(commerce, raw, trial_days, skip_trial,
                                                                      pause_and_resume):
    cycle_id = first_cycle(commerce, raw, trial_days, skip_trial, pause_and_resume)
    result = succeeded(run(commerce, charge(cycle_id)))
    assert (result["payment"]["amount"], result["billing_cycle"]["status"]) == ("18.5", "processing")
    assert count(raw, "payments") == 1


def test_a_payment_another_principals_charge_created_is_never_answered(commerce, raw):
    cycle_id, _, _ = seed_cycle(raw, total="49.99")
    made = succeeded(run(commerce, charge(cycle_id, key="charge-key")))["payment"]
    other = envelope("payments.create", {"amount": "49.99", "currency": "USD"}, key="charge-key",
                     principal={"id": "someone-else", "kind": "system", "tenant_id": "t2"})
    receipt = run(commerce, other, {"version": "v1", "commands": {"payments.create": {}}})
    rejected(receipt, "commerce.payment.idempotency_conflict",
             "Conflict: idempotency key was already used for a different request")
    assert raw.execute("SELECT id FROM payments").fetchall() == [(made["id"],)]


def test_a_monthly_plan_bills_its_first_cycle_and_the_host_writes_the_second(commerce, raw):
    # Subscribing makes cycle 1 alone, and nothing makes cycle 2 when the
    # month is over; the host writes it into billing_cycles, as the README
    # says, and charges it with subscriptions.charge as it charged the first.
    plan = commerce.subscriptions.create_plan("BIKE-CARE", "Bike care", 15.0, billing_interval="monthly")
    commerce.subscriptions.activate_plan(plan.id)
    rider = commerce.customers.create("rider@example.com", "Rae", "Wheeler")
    subscription = commerce.subscriptions.subscribe(rider.id, plan.id, skip_trial=True)
    [first] = commerce.subscriptions.list_billing_cycles(subscription_id=subscription.id)
    assert (first.cycle_number, first.status) == (1, "scheduled")
    assert succeeded(run(commerce, charge(first.id, key="bike-care-1")))["payment"]["amount"] == "15"
    second_id = new_id()
    raw.execute(
        "INSERT INTO billing_cycles (id, subscription_id, cycle_number, period_start, period_end, subtotal,"
        " discount, tax, total, currency, created_at, updated_at)"
        " SELECT ?, subscription_id, cycle_number + 1, period_end, strftime('%Y-%m-%dT%H:%M:%S+00:00', period_end,"
        " '+30 days'), subtotal, discount, tax, total, currency, ?, ? FROM billing_cycles WHERE id = ?",
        (second_id, stamp(), stamp(), first.id))
    result = succeeded(run(commerce, charge(second_id, key="bike-care-2")))
    assert (result["billing_cycle"]["cycle_number"], result["payment"]["amount"]) == (2, "15")
    cycles = commerce.subscriptions.list_billing_cycles(subscription_id=subscription.id)
    assert [(c.cycle_number, c.status) for c in cycles] == [(2, "processing"), (1, "processing")]
    assert cycles[0].period_start == first.period_end
