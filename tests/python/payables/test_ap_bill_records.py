"""AccountsPayableApi bills: creation over due-date texts, the Bill record,
reads, the due-date order of the list, approval and the overdue list."""
import re

import pytest

from payables_files_support import (UNKNOWN, ap, commerce, count, db_path, midnight, new_id, raises, raw,  # noqa: F401
                         seed_bill, utc_today)


@pytest.mark.parametrize("text, stored", [
    ("2025-03-31T00:00:00Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T02:00:00+02:00", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T01:59:59+02:00", "2025-03-30T00:00:00+00:00"),
    ("2025-03-31T18:45:00Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31T23:30:00-05:00", "2025-04-01T00:00:00+00:00"),
    ("2025-03-31T18:45:00.123456789Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31 18:45:00Z", "2025-03-31T00:00:00+00:00"),
    ("2025-03-31t18:45:00Z", "2025-03-31T00:00:00+00:00"),
])
def test_create_bill_keeps_the_utc_calendar_day(ap, raw, text, stored):
    supplier = new_id()
    bill = ap.create_bill(supplier, text)
    assert bill.due_date == stored
    assert (bill.status, bill.supplier_id) == ("Draft", supplier)
    assert (bill.total_amount, bill.amount_paid, bill.amount_due) == (0.0, 0.0, 0.0)
    row = raw.execute("SELECT due_date, status, currency, bill_date, subtotal, total_amount, amount_due"
                      " FROM ap_bills WHERE id = ?", (bill.id,)).fetchone()
    assert row == (stored, "draft", "USD", utc_today().isoformat() + "T00:00:00+00:00", "0", "0", "0")


@pytest.mark.parametrize("text", ["2025-03-31", "2025-03-31T18:45Z", "2025-03-31T18:45:00", "",
                                  "2025-02-30T00:00:00Z", "31/03/2025 00:00:00Z", "2025-03-31T24:30:00Z",
                                  " 2025-03-31T00:00:00Z"])
def test_create_bill_refuses_due_dates_that_are_no_timestamp(ap, raw, text):
    raises(ValueError, "Invalid due_date format", ap.create_bill, new_id(), text)
    assert count(raw, "ap_bills") == 0


@pytest.mark.parametrize("supplier", ["abc", "", "759a6735-40c6-4027-8168-558971270d2", "759a6735-40c6-4027-8168"])
def test_create_bill_checks_the_supplier_before_the_due_date(ap, supplier):
    raises(ValueError, "Invalid UUID", ap.create_bill, supplier, "2025-03-31")
    raises(ValueError, "Invalid UUID", ap.create_bill, supplier, "2025-03-31T00:00:00Z")


def test_create_bill_takes_every_uuid_form(ap):
    for form in [UNKNOWN.upper(), UNKNOWN.replace("-", ""), "{%s}" % UNKNOWN, "urn:uuid:" + UNKNOWN]:
        assert ap.create_bill(form, "2025-03-31T00:00:00Z").supplier_id == UNKNOWN


def test_new_bill_number_and_time_stamps(ap, raw):
    bill = ap.create_bill(new_id(), "2025-03-31T00:00:00Z")
    assert re.fullmatch(r"BILL-\d{8}-[0-9A-F]{6}", bill.bill_number)
    assert bill.bill_number[5:13] == utc_today().strftime("%Y%m%d")
    created, updated = raw.execute("SELECT created_at, updated_at FROM ap_bills WHERE id = ?",
                                   (bill.id,)).fetchone()
    assert created.endswith("+00:00")
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", updated)


@pytest.mark.parametrize("call", [
    lambda ap: ap.create_bill(1, "2025-03-31T00:00:00Z"),
    lambda ap: ap.create_bill(new_id(), None),
    lambda ap: ap.create_bill(new_id()),
    lambda ap: ap.create_bill(new_id(), "2025-03-31T00:00:00Z", "x"),
    lambda ap: ap.get_bill(None),
    lambda ap: ap.approve_bill(uuid_bytes()),
    lambda ap: ap.list_bills(1),
    lambda ap: ap.get_overdue_bills(None),
    lambda ap: ap.create_bill(supplier=new_id(), due_date="2025-03-31T00:00:00Z"),
])
def test_argument_types_and_counts(ap, call):
    with pytest.raises(TypeError):
        call(ap)


def uuid_bytes():
    return UNKNOWN.encode()


def test_keywords_bind_by_name(ap):
    bill = ap.create_bill(due_date="2025-03-31T00:00:00Z", supplier_id=UNKNOWN)
    assert ap.get_bill(id=bill.id).id == bill.id
    assert ap.approve_bill(id=bill.id).status == "Approved"


def test_get_bill_unknown_and_malformed(ap):
    assert ap.get_bill(UNKNOWN) is None
    raises(ValueError, "Invalid UUID", ap.get_bill, "not-a-uuid")
    raises(ValueError, "Invalid UUID", ap.approve_bill, "not-a-uuid")


def test_bill_record_shape(ap, raw):
    import kestrune_embedded as k
    bid = seed_bill(raw, total="150.5", paid="30", status="partially_paid", due="2025-03-05T00:00:00+00:00")
    bill = ap.get_bill(bid)
    assert [n for n in dir(bill) if not n.startswith("_")] == sorted(
        ["id", "bill_number", "supplier_id", "total_amount", "amount_paid", "amount_due", "status", "due_date"])
    assert (bill.total_amount, bill.amount_paid, bill.amount_due, bill.status, bill.due_date) == (
        150.5, 30.0, 120.5, "PartiallyPaid", "2025-03-05T00:00:00+00:00")
    assert all(type(getattr(bill, n)) is float for n in ("total_amount", "amount_paid", "amount_due"))
    with pytest.raises(AttributeError):
        bill.status = "Paid"
    with pytest.raises(TypeError):
        k.Bill()
    with pytest.raises(TypeError):
        k.AccountsPayableApi()


@pytest.mark.parametrize("stored, shown", [
    ("draft", "Draft"), ("pending", "Pending"), ("approved", "Approved"), ("partially_paid", "PartiallyPaid"),
    ("paid", "Paid"), ("overdue", "Overdue"), ("cancelled", "Cancelled"), ("disputed", "Disputed"),
    (" Paid ", "Paid"), ("CANCELED", "Cancelled"), ("partiallypaid", "PartiallyPaid"),
])
def test_status_shows_the_variant_name(ap, raw, stored, shown):
    assert ap.get_bill(seed_bill(raw, status=stored)).status == shown


def test_unreadable_status_fails_the_read_without_prefix(ap, raw):
    bid = seed_bill(raw, status="closed")
    raises(RuntimeError, "Database error: Conversion error from type Text at index: 0, "
           "Invalid kestrune_core::models::accounts_payable::BillStatus for "
           "bill.status: 'closed' - Unknown bill status: closed", ap.get_bill, bid)


def test_list_bills_is_every_bill_by_due_date(ap, raw):
    assert ap.list_bills() == []
    dues = [midnight(5), midnight(-400), midnight(1), midnight(-1), midnight(900)]
    ids = [seed_bill(raw, due=d, status=s) for d, s in zip(dues, ["draft", "paid", "cancelled", "approved",
                                                                  "disputed"])]
    listed = ap.list_bills()
    assert [b.id for b in listed] == [ids[1], ids[3], ids[2], ids[0], ids[4]]


@pytest.mark.parametrize("before, after", [
    ("draft", "Approved"), ("pending", "Approved"), ("approved", "Approved"), ("paid", "Paid"),
    ("partially_paid", "PartiallyPaid"), ("cancelled", "Cancelled"), ("disputed", "Disputed"),
    ("overdue", "Overdue"),
])
def test_approve_bill_moves_only_draft_and_pending(ap, raw, before, after):
    bid = seed_bill(raw, status=before)
    assert ap.approve_bill(bid).status == after
    assert raw.execute("SELECT status FROM ap_bills WHERE id = ?", (bid,)).fetchone()[0] == (
        "approved" if before in ("draft", "pending") else before)


def test_approve_bill_of_unknown_id(ap):
    raises(RuntimeError, "Database error: Failed to approve bill", ap.approve_bill, UNKNOWN)


@pytest.mark.parametrize("status, days, overdue", [
    ("approved", -1, True), ("disputed", -1, True), ("draft", -1, True), ("partially_paid", -40, True),
    ("pending", -1, True), ("overdue", -2, True), ("approved", 0, False), ("approved", 1, False),
    ("paid", -1, False), ("cancelled", -10, False),
])
def test_overdue_membership(ap, raw, status, days, overdue):
    bid = seed_bill(raw, status=status, due=midnight(days))
    assert [b.id for b in ap.get_overdue_bills()] == ([bid] if overdue else [])


def test_overdue_bills_come_earliest_due_first(ap, raw):
    late = seed_bill(raw, due=midnight(-2))
    later = seed_bill(raw, due=midnight(-20))
    seed_bill(raw, due=midnight(3))
    assert [b.id for b in ap.get_overdue_bills()] == [later, late]
