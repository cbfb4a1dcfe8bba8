"""VendorCredits: balances through applications and reversals, cancelling,
argument texts, a stored amount that cannot be read, and two shops applying
one credit at once."""
import threading

import pytest

from payables_files_support import target_of, UNKNOWN, commerce, count, db_path, new_id, raises, raw  # noqa: F401


@pytest.fixture
def vc(commerce):
    return commerce.vendor_credits


def test_new_credit(vc, raw):
    supplier = new_id()
    c = vc.create(supplier, "100.00")
    assert (c.number, c.supplier_id, c.vendor_return_id, c.amount, c.remaining, c.currency, c.status, c.memo) == (
        "VC-" + c.id[:8], supplier, None, "100.00", "100.00", "USD", "open", None)
    assert c.created_at == c.updated_at
    ret = new_id()
    c2 = vc.create(supplier_id=supplier, amount="5", vendor_return_id=ret, currency="gbp", memo="m")
    assert (c2.vendor_return_id, c2.currency, c2.memo) == (ret, "GBP", "m")
    assert vc.is_supported() is True


def test_apply_until_applied_then_reverse(commerce, vc, raw):
    c = vc.create(new_id(), "100.00")
    bill, obligation = target_of(commerce, c.id), target_of(commerce, c.id, "payment_obligation")
    c = vc.apply(c.id, "bill", bill, "30.5")
    assert (c.remaining, c.status) == ("69.50", "open")
    c = vc.apply(c.id, "PAYMENT_OBLIGATION", obligation, "69.50")
    assert (c.remaining, c.status) == ("0.00", "applied")
    raises(RuntimeError, "Failed to apply vendor credit: Validation error: application exceeds remaining balance",
           vc.apply, c.id, "bill", bill, "0.01")
    apps = vc.list_applications(c.id)
    assert [(a.target_type, a.target_id, a.amount, a.reversed, a.vendor_credit_id) for a in apps] == [
        ("bill", bill, "30.5", False, c.id), ("payment_obligation", obligation, "69.50", False, c.id)]
    raises(RuntimeError, "Failed to cancel vendor credit: Conflict: cannot cancel a vendor credit with active "
           "applications", vc.cancel, c.id)
    c = vc.reverse_application(c.id, apps[1].id)
    assert (c.remaining, c.status) == ("69.50", "open")
    raises(RuntimeError, "Failed to reverse vendor credit application: Conflict: application already reversed",
           vc.reverse_application, c.id, apps[1].id)
    assert [a.reversed for a in vc.list_applications(c.id)] == [False, True]
    c = vc.reverse_application(c.id, apps[0].id)
    assert (c.remaining, c.status) == ("100.00", "open")
    c = vc.cancel(c.id)
    assert (c.status, c.remaining) == ("cancelled", "100.00")
    assert vc.cancel(c.id).status == "cancelled"
    raises(RuntimeError, "Failed to apply vendor credit: Conflict: cannot apply a cancelled vendor credit",
           vc.apply, c.id, "bill", bill, "0")


def test_reverse_needs_the_application_of_that_credit(commerce, vc):
    a = vc.create(new_id(), "10")
    b = vc.create(new_id(), "10")
    vc.apply(a.id, "bill", target_of(commerce, a.id), "4")
    app = vc.list_applications(a.id)[0]
    raises(RuntimeError, "Failed to reverse vendor credit application: Record not found",
           vc.reverse_application, b.id, app.id)
    assert vc.get(a.id).remaining == "6"


def test_unreadable_application_amount_fails_and_changes_nothing(commerce, vc, raw):
    c = vc.create(new_id(), "10")
    vc.apply(c.id, "bill", target_of(commerce, c.id), "4")
    app = vc.list_applications(c.id)[0]
    raw.execute("UPDATE vendor_credit_applications SET amount = 'four' WHERE id = ?", (app.id,))
    with pytest.raises(RuntimeError) as info:
        vc.reverse_application(c.id, app.id)
    assert str(info.value).startswith("Failed to reverse vendor credit application: Database error: ")
    assert "four" in str(info.value)
    assert raw.execute("SELECT reversed FROM vendor_credit_applications").fetchone() == (0,)
    assert raw.execute("SELECT remaining, status FROM vendor_credits").fetchone() == ("6", "open")


@pytest.mark.parametrize("amount", ["0", "-1"])
def test_apply_refuses_amounts_not_above_zero(vc, raw, amount):
    c = vc.create(new_id(), "10")
    raises(RuntimeError, "Failed to apply vendor credit: Validation error: application amount must be positive",
           vc.apply, c.id, "bill", new_id(), amount)
    assert count(raw, "vendor_credit_applications") == 0


@pytest.mark.parametrize("amount", ["0", "-3.5"])
def test_create_refuses_amounts_not_above_zero(vc, raw, amount):
    raises(RuntimeError, "Failed to create vendor credit: Validation error: vendor credit amount must be positive",
           vc.create, new_id(), amount)
    assert count(raw, "vendor_credits") == 0


@pytest.mark.parametrize("call, text", [
    (lambda vc: vc.cancel(UNKNOWN), "Failed to cancel vendor credit: Record not found"),
    (lambda vc: vc.apply(UNKNOWN, "bill", UNKNOWN, "1"), "Failed to apply vendor credit: Record not found"),
    (lambda vc: vc.reverse_application(UNKNOWN, UNKNOWN),
     "Failed to reverse vendor credit application: Record not found"),
])
def test_unknown_ids(vc, raw, call, text):
    raises(RuntimeError, text, call, vc)
    assert count(raw, "vendor_credits") == 0


def test_reads_of_unknown_ids(vc):
    assert vc.get(UNKNOWN) is None
    assert vc.list_applications(UNKNOWN) == []


@pytest.mark.parametrize("call, text", [
    (lambda vc: vc.create("s", "x"), "Invalid supplier_id UUID"),
    (lambda vc: vc.create(UNKNOWN, "x", vendor_return_id="r"), "Invalid vendor_return_id UUID"),
    (lambda vc: vc.create(UNKNOWN, "x", currency="us"), "Invalid amount decimal"),
    (lambda vc: vc.create(UNKNOWN, "1", currency="usdx"), "Invalid currency code"),
    (lambda vc: vc.create(UNKNOWN, "1", currency="u5d"), "Invalid currency code"),
    (lambda vc: vc.get("x"), "Invalid vendor credit UUID"),
    (lambda vc: vc.list(status="closed"), "Invalid vendor credit status"),
    (lambda vc: vc.list(supplier_id="s"), "Invalid supplier_id UUID"),
    (lambda vc: vc.apply("x", "nope", "t", "a"), "Invalid vendor credit UUID"),
    (lambda vc: vc.apply(UNKNOWN, "invoice", "t", "a"), "Invalid vendor credit target type"),
    (lambda vc: vc.apply(UNKNOWN, " bill", UNKNOWN, "1"), "Invalid vendor credit target type"),
    (lambda vc: vc.apply(UNKNOWN, "bill", "t", "a"), "Invalid target_id UUID"),
    (lambda vc: vc.apply(UNKNOWN, "bill", UNKNOWN, "a"), "Invalid amount decimal"),
    (lambda vc: vc.reverse_application(UNKNOWN, "a"), "Invalid application UUID"),
    (lambda vc: vc.list_applications("x"), "Invalid vendor credit UUID"),
])
def test_value_texts(vc, call, text):
    raises(ValueError, text, call, vc)


@pytest.mark.parametrize("call, exc", [
    (lambda vc: vc.create(UNKNOWN, 5), TypeError),
    (lambda vc: vc.create(UNKNOWN, 5.0), TypeError),
    (lambda vc: vc.list(limit=-1), OverflowError),
    (lambda vc: vc.list(offset=2 ** 32), OverflowError),
    (lambda vc: vc.list(limit=1.0), TypeError),
    (lambda vc: vc.apply(UNKNOWN, "bill", UNKNOWN), TypeError),
])
def test_argument_types(vc, call, exc):
    with pytest.raises(exc):
        call(vc)


def test_list_filters_newest_first(commerce, vc, raw):
    s = new_id()
    first = vc.create(s, "1")
    second = vc.create(s, "2")
    other = vc.create(new_id(), "3")
    raw.execute("UPDATE vendor_credits SET created_at = '2024-01-0' || CASE id WHEN ? THEN '1' WHEN ? THEN '2'"
                " ELSE '3' END || 'T00:00:00+00:00'", (first.id, second.id))
    vc.apply(second.id, "bill", target_of(commerce, second.id), "2")
    assert [c.id for c in vc.list()] == [other.id, second.id, first.id]
    assert [c.id for c in vc.list(supplier_id=s, status="Applied")] == [second.id]
    assert [c.id for c in vc.list(limit=1, offset=1)] == [second.id]


def test_two_shops_never_over_apply(db_path, commerce):
    import kestrune_embedded as k
    c = commerce.vendor_credits.create(new_id(), "10")
    bill = target_of(commerce, c.id)
    shops = [k.Commerce(db_path), k.Commerce(db_path)]
    done, refused = [], []

    def spend(shop):
        for _ in range(8):
            try:
                shop.vendor_credits.apply(c.id, "bill", bill, "1")
                done.append(1)
            except RuntimeError as e:
                assert "application exceeds remaining balance" in str(e)
                refused.append(1)

    threads = [threading.Thread(target=spend, args=(s,)) for s in shops]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    final = commerce.vendor_credits.get(c.id)
    assert (len(done), len(refused)) == (10, 6)
    assert (final.remaining, final.status) == ("0", "applied")
    assert len(commerce.vendor_credits.list_applications(c.id)) == 10


def test_record_classes(vc):
    import kestrune_embedded as k
    c = vc.create(new_id(), "1")
    with pytest.raises(AttributeError):
        c.remaining = "0"
    for cls in (k.VendorCredit, k.VendorCreditApplication, k.VendorCredits):
        with pytest.raises(TypeError):
            cls()
    assert k.VendorCredits.apply.__doc__ == ("Apply a vendor credit against a bill or payment obligation.\n"
                                             "`target_type` is bill or payment_obligation.")
    assert k.VendorCredit.status.__doc__ == "open, applied, cancelled"
    assert k.VendorCreditApplication.target_type.__doc__ == "bill or payment_obligation"
