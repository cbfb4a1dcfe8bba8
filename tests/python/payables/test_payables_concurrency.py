"""Two shops on one file paying one bill or one obligation at once, and the
supplier record writes while another connection holds the write lock."""
import threading
from decimal import Decimal

import kestrune_embedded as k
from payables_files_support import target_of, LockHolder, UNKNOWN, commerce, count, db_path, new_id, raw, seed_bill  # noqa: F401


def race(db_path, call, attempts=6):
    """Runs `call(shop)` `attempts` times in each of two threads, each thread
    with a Commerce of its own; returns the successes and the refusal texts."""
    shops = [k.Commerce(db_path), k.Commerce(db_path)]
    done, refused = [], []

    def work(shop):
        for _ in range(attempts):
            try:
                call(shop)
                done.append(1)
            except RuntimeError as e:
                refused.append(str(e))

    threads = [threading.Thread(target=work, args=(s,)) for s in shops]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return done, refused


def test_two_shops_never_overpay_a_bill(db_path, raw, commerce):
    bid = seed_bill(raw, total="100")
    done, refused = race(db_path, lambda shop: shop.accounts_payable.pay_bill(bid, 15))
    assert len(done) == 6
    assert set(refused) <= {"Validation error: Payment amount exceeds bill amount due",
                            "Validation error: Allocation amount exceeds bill amount due",
                            "Validation error: Bill is not in a payable status"}
    paid = raw.execute("SELECT amount FROM ap_payments").fetchall()
    assert sum(Decimal(a) for (a,) in paid) == 90
    assert commerce.accounts_payable.get_bill(bid).amount_due == 10.0


def test_two_shops_never_overpay_an_obligation(db_path, commerce):
    o = commerce.payment_obligations.create(new_id(), "10", "2024-03-31")
    done, refused = race(db_path, lambda shop: shop.payment_obligations.record_payment(o.id, "1.5"))
    assert len(done) == 6
    assert set(refused) == {"Failed to record payment: Validation error: payment 1.5 exceeds outstanding balance 1.0"}
    after = commerce.payment_obligations.get(o.id)
    assert (after.amount_paid, after.status) == ("9.0", "partially_paid")


def test_supplier_record_writes_wait_for_the_write_lock(db_path, commerce, raw):
    o = commerce.payment_obligations.create(new_id(), "10", "2024-03-31")
    c = commerce.vendor_credits.create(new_id(), "10")
    bill = target_of(commerce, c.id)
    r = commerce.vendor_returns.create(new_id(), [k.VendorReturnItemInput(UNKNOWN, "1", "1")])
    with LockHolder(db_path, 0.5):
        commerce.payment_obligations.record_payment(o.id, "4")
    with LockHolder(db_path, 0.5):
        commerce.vendor_credits.apply(c.id, "bill", bill, "4")
    with LockHolder(db_path, 0.5):
        commerce.vendor_returns.submit(r.id)
    assert raw.execute("SELECT amount_paid FROM payment_obligations").fetchone() == ("4",)
    assert count(raw, "vendor_credit_applications") == 1
    assert raw.execute("SELECT status FROM vendor_returns").fetchone() == ("pending",)
