"""A vendor credit is spent only on a bill or payment obligation that exists,
is owed to the credit's supplier and is in the credit's currency; any other
target is refused and the credit keeps its balance."""
import pytest

from payables_support import count, credit_target, new_id

PREFIX = "Failed to apply vendor credit: Validation error: "


def other_supplier(commerce, raw, supplier, target_type):
    return credit_target(commerce, new_id(), target_type)


def in_euros(commerce, raw, supplier, target_type):
    target = credit_target(commerce, supplier, target_type)
    table = "ap_bills" if target_type == "bill" else "payment_obligations"
    raw.execute("UPDATE %s SET currency = 'EUR' WHERE id = ?" % table, (target,))
    return target


# (case, how the target is made, the refusal for a bill, for an obligation)
CASES = [
    ("unknown id", lambda commerce, raw, supplier, target_type: new_id(),
     "application target bill not found", "application target payment obligation not found"),
    ("another supplier's", other_supplier,
     "application target belongs to another supplier", "application target belongs to another supplier"),
    ("another currency", in_euros,
     "application target is in EUR, the credit in USD", "application target is in EUR, the credit in USD"),
]


@pytest.mark.parametrize("target_type", ["bill", "payment_obligation"])
@pytest.mark.parametrize("make,bill_refusal,obligation_refusal", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_credit_is_refused_for_a_target_it_does_not_cover(commerce, raw, supplier, target_type, make, bill_refusal,
                                                            obligation_refusal):
    credits = commerce.vendor_credits
    credit = credits.create(supplier, "100")
    target = make(commerce, raw, supplier, target_type)
    with pytest.raises(RuntimeError) as e:
        credits.apply(credit.id, target_type, target, "40")
    assert str(e.value) == PREFIX + (bill_refusal if target_type == "bill" else obligation_refusal)
    assert (credits.get(credit.id).remaining, credits.get(credit.id).status) == ("100", "open")
    assert count(raw, "vendor_credit_applications") == 0


@pytest.mark.parametrize("target_type", ["bill", "PAYMENT_OBLIGATION"])
def test_a_credit_is_spent_on_its_own_suppliers_target_in_its_currency(commerce, raw, supplier, target_type):
    credits = commerce.vendor_credits
    credit = credits.create(supplier, "100", currency="EUR")
    target = in_euros(commerce, raw, supplier, target_type.lower())
    # The supplier and currency as a host may write them, in other letter
    # case, name the same supplier and currency.
    table = "ap_bills" if target_type == "bill" else "payment_obligations"
    raw.execute("UPDATE %s SET supplier_id = upper(supplier_id), currency = 'eur' WHERE id = ?" % table, (target,))
    credit = credits.apply(credit.id, target_type, target, "40")
    assert (credit.remaining, credit.status) == ("60", "open")
    [app] = credits.list_applications(credit.id)
    assert (app.target_type, app.target_id, app.amount) == (target_type.lower(), target, "40")


def set_target_status(commerce, raw, target_type, target, status):
    if target_type == "bill":
        raw.execute("UPDATE ap_bills SET status = ? WHERE id = ?", (status, target))
    else:
        commerce.payment_obligations.set_status(target, status)


# (target type, its status, the refusal or None when the credit is taken)
STATUSES = [
    ("bill", "cancelled", "application target bill is cancelled"),
    ("bill", "Cancelled", "application target bill is cancelled"),
    ("bill", "draft", None),
    ("bill", "approved", None),
    ("bill", "partially_paid", None),
    ("payment_obligation", "cancelled", "application target payment obligation is cancelled"),
    ("payment_obligation", "pending", None),
    ("payment_obligation", "scheduled", None),
]


@pytest.mark.parametrize("target_type,status,refusal", STATUSES)
def test_only_a_live_target_takes_a_credit(commerce, raw, supplier, target_type, status, refusal):
    credits = commerce.vendor_credits
    credit = credits.create(supplier, "100")
    target = credit_target(commerce, supplier, target_type)
    set_target_status(commerce, raw, target_type, target, status)
    if refusal is None:
        assert credits.apply(credit.id, target_type, target, "40").remaining == "60"
        assert count(raw, "vendor_credit_applications") == 1
        return
    with pytest.raises(RuntimeError) as e:
        credits.apply(credit.id, target_type, target, "40")
    assert str(e.value) == PREFIX + refusal
    assert (credits.get(credit.id).remaining, credits.get(credit.id).status) == ("100", "open")
    assert count(raw, "vendor_credit_applications") == 0
