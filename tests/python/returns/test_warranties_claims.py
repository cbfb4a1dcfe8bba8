"""Warranties and claims through Python: arguments, the stored warranty,
the claim-validity rule at its bounds, the claim decisions by status and
the texts of every refusal."""
import datetime
import re
import uuid

import pytest
from return_requests_support import INSTANT, UUID4, count_rows, raises

import kestrune_embedded as ke
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import METHODS

WRN = re.compile(r"^WRN-\d{17}-[0-9a-f]{8}$")
CLM = re.compile(r"^CLM-\d{17}-[0-9a-f]{8}$")
STATUSES = ["submitted", "under_review", "info_requested", "approved", "denied", "in_progress", "completed",
            "cancelled"]


def instant(text):
    return datetime.datetime.fromisoformat(text[:26] + text[-6:] if "." in text else text)


def rfc(dt):
    return dt.astimezone(datetime.timezone.utc).isoformat()


@pytest.fixture
def customer():
    return str(uuid.uuid4())


def test_docs_and_signatures_of_warranties(commerce):
    assert ke.Warranties.__doc__ == "Warranty management operations."
    assert ke.Warranty.__doc__ == "Warranty data returned from operations."
    assert ke.WarrantyClaim.__doc__ == "Warranty claim data."
    table = {
        "create": (METHODS["Warranties"]["create"],
                   "Register a new warranty."),
        "get": (METHODS["Warranties"]["get"], "Get a warranty by ID."),
        "list": (METHODS["Warranties"]["list"], "List all warranties."),
        "create_claim": (METHODS["Warranties"]["create_claim"], "File a warranty claim."),
        "approve_claim": (METHODS["Warranties"]["approve_claim"], "Approve a warranty claim."),
        "deny_claim": (METHODS["Warranties"]["deny_claim"], "Deny a warranty claim."),
        "complete_claim": (METHODS["Warranties"]["complete_claim"], "Complete a warranty claim with resolution."),
        "count": (METHODS["Warranties"]["count"], "Count warranties."),
    }
    assert [m for m in ke.Warranties.__dict__ if not m.startswith("__")] == list(table)
    for name, (sig, doc) in table.items():
        assert (getattr(ke.Warranties, name).__text_signature__, getattr(ke.Warranties, name).__doc__) == (sig, doc)
    assert [m for m in ke.Warranty.__dict__ if not m.startswith("__")] == [
        "id", "warranty_number", "customer_id", "product_id", "order_id", "status", "warranty_type", "start_date",
        "end_date", "created_at"]
    assert [m for m in ke.WarrantyClaim.__dict__ if not m.startswith("__")] == [
        "id", "claim_number", "warranty_id", "status", "issue_description", "resolution", "created_at"]
    assert type(commerce.warranties) is ke.Warranties and commerce.warranties is not commerce.warranties


@pytest.mark.parametrize("call, exc, text", [
    (lambda W, c: W.create(), TypeError, "Warranties.create() missing 1 required positional argument: 'customer_id'"),
    (lambda W, c: W.create(c, None, None, 1, 2), TypeError,
     "Warranties.create() takes from 1 to 4 positional arguments but 5 were given"),
    (lambda W, c: W.create(c, sku="x"), TypeError, "Warranties.create() got an unexpected keyword argument 'sku'"),
    (lambda W, c: W.create(c, duration_months=2 ** 31), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda W, c: W.create(c, duration_months=-2 ** 31 - 1), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda W, c: W.create(c, duration_months="12"), TypeError, "'str' object cannot be interpreted as an integer"),
    (lambda W, c: W.create(c, product_id=5), TypeError, "'int' object is not an instance of 'str'"),
    (lambda W, c: W.create("bad", "bad", "bad"), ValueError, "Invalid customer UUID"),
    (lambda W, c: W.create(c, "", "bad"), ValueError, "Invalid product UUID"),
    (lambda W, c: W.create(c, None, ""), ValueError, "Invalid order UUID"),
    (lambda W, c: W.create(c, c + "0"), ValueError, "Invalid product UUID"),
    (lambda W, c: W.get("x"), ValueError, "Invalid UUID"),
    (lambda W, c: W.get(), TypeError, "Warranties.get() missing 1 required positional argument: 'id'"),
    (lambda W, c: W.create_claim("x", "d"), ValueError, "Invalid warranty UUID"),
    (lambda W, c: W.create_claim(c), TypeError,
     "Warranties.create_claim() missing 1 required positional argument: 'issue_description'"),
    (lambda W, c: W.create_claim(c, None), TypeError, "'NoneType' object is not an instance of 'str'"),
    (lambda W, c: W.approve_claim("x"), ValueError, "Invalid UUID"),
    (lambda W, c: W.deny_claim("x", "r"), ValueError, "Invalid UUID"),
    (lambda W, c: W.deny_claim(c), TypeError, "Warranties.deny_claim() missing 1 required positional argument: 'reason'"),
    (lambda W, c: W.complete_claim("x", "repair"), ValueError, "Invalid UUID"),
    (lambda W, c: W.complete_claim(c, None), TypeError, "'NoneType' object is not an instance of 'str'"),
    (lambda W, c: W.count(1), TypeError, "Warranties.count() takes no arguments (1 given)"),
])
def test_argument_errors(commerce, raw, customer, call, exc, text):
    raises(exc, text, call, commerce.warranties, customer)
    assert count_rows(raw, "warranties") == 0


def test_a_bare_warranty(commerce, raw, customer):
    w = commerce.warranties.create(customer.upper())
    assert (w.customer_id, w.product_id, w.order_id, w.status, w.warranty_type, w.end_date) == \
        (customer, None, None, "active", "standard", "")
    assert UUID4.match(w.id) and WRN.match(w.warranty_number) and len(w.warranty_number) == 30
    assert INSTANT.match(w.start_date) and INSTANT.match(w.created_at)
    assert repr(w) == "Warranty(number='%s', status='active', type='standard')" % w.warranty_number
    row = raw.execute("SELECT purchase_date = start_date, end_date, duration_months, max_claims, claims_used, "
                      "status, warranty_type, sku, product_id FROM warranties WHERE id = ?", (w.id,)).fetchone()
    assert row == (1, None, None, None, 0, "active", "standard", None, None)
    got = commerce.warranties.get(w.id)
    assert [getattr(got, f) for f in ("id", "warranty_number", "start_date", "end_date", "created_at")] == \
        [w.id, w.warranty_number, w.start_date, "", w.created_at]
    assert commerce.warranties.get(str(uuid.uuid4())) is None
    with pytest.raises(AttributeError):
        w.status = "expired"


@pytest.mark.parametrize("months", [0, 1, 12, -1, 97000, -24000])
def test_duration_months_are_thirty_days_each_at_the_same_time_of_day(commerce, raw, customer, months):
    product, order = str(uuid.uuid4()), str(uuid.uuid4())
    w = commerce.warranties.create(customer, product, order, months)
    assert (w.product_id, w.order_id) == (product, order)
    start, end = instant(w.start_date), instant(w.end_date)
    assert end - start == datetime.timedelta(days=30 * months)
    assert w.end_date[10:] == w.start_date[10:]
    assert raw.execute("SELECT duration_months FROM warranties WHERE id = ?", (w.id,)).fetchone()[0] == months


@pytest.mark.parametrize("months", [2 ** 31 - 1, -2 ** 31, 10 ** 6])
def test_end_date_out_of_range_is_refused_and_nothing_stored(commerce, raw, customer, months):
    with pytest.raises(RuntimeError) as info:
        commerce.warranties.create(customer, duration_months=months)
    assert str(info.value).startswith("Failed to create warranty: ")
    assert count_rows(raw, "warranties") == 0
    assert commerce.warranties.count() == 0


def test_numbers_differ(commerce, customer):
    numbers = [commerce.warranties.create(customer).warranty_number for _ in range(20)]
    assert len(set(numbers)) == 20 and all(WRN.match(n) for n in numbers)


def test_list_newest_first_500_and_count_unpaged(commerce, raw, customer):
    assert commerce.warranties.list() == [] and commerce.warranties.count() == 0
    rows = [(str(uuid.uuid4()), "WRN-%d" % n, customer, "2020-01-01T00:00:00+00:00", "2020-01-01T00:00:00+00:00",
             "2021-01-%02dT00:00:%02d+00:00" % (1 + n // 60, n % 60)) for n in range(505)]
    raw.executemany("INSERT INTO warranties (id, warranty_number, customer_id, purchase_date, start_date, created_at,"
                    " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)", [r + (r[5],) for r in rows])
    newest = commerce.warranties.create(customer)
    listed = commerce.warranties.list()
    assert len(listed) == 500 and commerce.warranties.count() == 506
    assert listed[0].id == newest.id
    assert [w.warranty_number for w in listed[1:]] == ["WRN-%d" % n for n in range(504, 5, -1)]


@pytest.mark.parametrize("column, stored, attr, shown", [
    ("status", "EXPIRED", "status", "expired"),
    ("status", "Voided", "status", "voided"),
    ("warranty_type", "Accidental_Damage", "warranty_type", "accidental_damage"),
    ("warranty_type", "LIFETIME", "warranty_type", "lifetime"),
    ("start_date", "2026-01-02 03:04:05", "start_date", "2026-01-02T03:04:05+00:00"),
    ("end_date", "2030-01-02T05:04:05.250+02:00", "end_date", "2030-01-02T03:04:05.250+00:00"),
])
def test_stored_warranty_forms_read_back(commerce, raw, customer, column, stored, attr, shown):
    w = commerce.warranties.create(customer)
    raw.execute("UPDATE warranties SET %s = ? WHERE id = ?" % column, (stored, w.id))
    assert getattr(commerce.warranties.get(w.id), attr) == shown
    assert getattr(commerce.warranties.list()[0], attr) == shown


# -- claims ------------------------------------------------------------------

def now():
    return datetime.datetime.now(datetime.timezone.utc)


@pytest.mark.parametrize("changes, valid", [
    ({}, True),
    ({"status": "expired"}, False),
    ({"status": "voided"}, False),
    ({"status": "transferred"}, False),
    ({"status": "ACTIVE"}, True),
    ({"start_date": datetime.timedelta(seconds=30)}, False),
    ({"start_date": datetime.timedelta(days=-1)}, True),
    ({"end_date": datetime.timedelta(seconds=-1)}, False),
    ({"end_date": datetime.timedelta(seconds=60)}, True),
    ({"max_claims": 0}, False),
    ({"max_claims": 2, "claims_used": 1}, True),
    ({"max_claims": 2, "claims_used": 2}, False),
    ({"max_claims": 2, "claims_used": 3}, False),
    ({"status": "expired", "end_date": datetime.timedelta(days=9)}, False),
])
def test_claim_validity(commerce, raw, customer, changes, valid):
    w = commerce.warranties.create(customer)
    for column, value in changes.items():
        if isinstance(value, datetime.timedelta):  # relative to the moment the test runs
            value = rfc(now() + value)
        raw.execute("UPDATE warranties SET %s = ? WHERE id = ?" % column, (value, w.id))
    used = raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone()[0]
    if valid:
        claim = commerce.warranties.create_claim(w.id, "cracked")
        assert claim.warranty_id == w.id
        assert raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone()[0] == used + 1
    else:
        raises(RuntimeError, "Failed to create claim: Validation error: Warranty is not valid for claims",
               commerce.warranties.create_claim, w.id, "cracked")
        assert raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone()[0] == used
        assert count_rows(raw, "warranty_claims") == 0


@pytest.mark.parametrize("months", [0, -1])
def test_warranty_that_ended_at_or_before_its_start_takes_no_claim(commerce, customer, months):
    w = commerce.warranties.create(customer, duration_months=months)
    raises(RuntimeError, "Failed to create claim: Validation error: Warranty is not valid for claims",
           commerce.warranties.create_claim, w.id, "x")


def test_claims_count_up_to_the_limit(commerce, raw, customer):
    w = commerce.warranties.create(customer, duration_months=12)
    raw.execute("UPDATE warranties SET max_claims = 2 WHERE id = ?", (w.id,))
    first = commerce.warranties.create_claim(w.id, "one", "a@example.com")
    second = commerce.warranties.create_claim(w.id, "two")
    raises(RuntimeError, "Failed to create claim: Validation error: Warranty is not valid for claims",
           commerce.warranties.create_claim, w.id, "three")
    assert first.claim_number != second.claim_number
    assert raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone()[0] == 2
    assert count_rows(raw, "warranty_claims") == 2


def test_unknown_warranty_and_claim_ids(commerce, raw):
    missing = str(uuid.uuid4())
    raises(RuntimeError, "Failed to create claim: Record not found", commerce.warranties.create_claim, missing, "x")
    raises(RuntimeError, "Failed to approve claim: Record not found", commerce.warranties.approve_claim, missing)
    raises(RuntimeError, "Failed to deny claim: Record not found", commerce.warranties.deny_claim, missing, "r")
    raises(RuntimeError, "Failed to complete claim: Record not found",
           commerce.warranties.complete_claim, missing, "repair")


def test_new_claim_fields(commerce, raw, customer):
    w = commerce.warranties.create(customer)
    c = commerce.warranties.create_claim(w.id.upper(), "screen cracked", "ann@example.com")
    assert (c.warranty_id, c.status, c.resolution, c.issue_description) == \
        (w.id, "submitted", "none", "screen cracked")
    assert UUID4.match(c.id) and CLM.match(c.claim_number) and INSTANT.match(c.created_at)
    assert repr(c) == "WarrantyClaim(number='%s', status='submitted')" % c.claim_number
    row = raw.execute("SELECT customer_id, contact_email, submitted_at = created_at, approved_at, resolved_at, "
                      "denial_reason, contact_phone FROM warranty_claims WHERE id = ?", (c.id,)).fetchone()
    assert row == (customer, "ann@example.com", 1, None, None, None, None)
    for name in ("id", "status", "resolution"):
        with pytest.raises(AttributeError):
            setattr(c, name, "x")


APPROVE = {"approved": "Claim is already approved", "denied": "Cannot approve a denied claim",
           "in_progress": "Cannot approve a claim already in progress", "completed": "Cannot approve a completed claim",
           "cancelled": "Cannot approve a cancelled claim"}
DENY = {"approved": "Cannot deny an approved claim", "denied": "Claim is already denied",
        "in_progress": "Cannot deny a claim in progress", "completed": "Cannot deny a completed claim",
        "cancelled": "Cannot deny a cancelled claim"}
COMPLETE = {"submitted": "Claim must be approved before completion",
            "under_review": "Claim must be approved before completion",
            "info_requested": "Claim must be approved before completion",
            "denied": "Cannot complete a denied claim", "completed": "Claim is already completed",
            "cancelled": "Cannot complete a cancelled claim"}


@pytest.fixture
def claim_in(commerce, raw, customer):
    def make(status):
        w = commerce.warranties.create(customer)
        c = commerce.warranties.create_claim(w.id, "broken")
        raw.execute("UPDATE warranty_claims SET status = ? WHERE id = ?", (status, c.id))
        return c
    return make


@pytest.mark.parametrize("status", STATUSES + ["UNDER_REVIEW", "Approved"])
def test_approve_by_status(commerce, raw, claim_in, status):
    c = claim_in(status)
    if status.lower() in APPROVE:
        raises(RuntimeError, "Failed to approve claim: Validation error: " + APPROVE[status.lower()],
               commerce.warranties.approve_claim, c.id)
        assert raw.execute("SELECT approved_at FROM warranty_claims WHERE id = ?", (c.id,)).fetchone()[0] is None
    else:
        a = commerce.warranties.approve_claim(c.id)
        assert (a.id, a.status, a.resolution, a.claim_number) == (c.id, "approved", "none", c.claim_number)
        approved_at, updated_at = raw.execute("SELECT approved_at, updated_at FROM warranty_claims WHERE id = ?",
                                              (c.id,)).fetchone()
        assert approved_at == updated_at and approved_at is not None


@pytest.mark.parametrize("status", STATUSES)
def test_deny_by_status(commerce, raw, claim_in, status):
    c = claim_in(status)
    if status in DENY:
        raises(RuntimeError, "Failed to deny claim: Validation error: " + DENY[status],
               commerce.warranties.deny_claim, c.id, "worn out")
        raises(RuntimeError, "Failed to deny claim: Validation error: " + DENY[status],
               commerce.warranties.deny_claim, c.id, "   ")
    else:
        for blank in ("", "   ", "\t\n "):
            raises(RuntimeError, "Failed to deny claim: Validation error: Denial reason is required",
                   commerce.warranties.deny_claim, c.id, blank)
        d = commerce.warranties.deny_claim(c.id, " worn out ")
        assert (d.status, d.resolution) == ("denied", "denied")
        reason, resolved_at, updated_at = raw.execute(
            "SELECT denial_reason, resolved_at, updated_at FROM warranty_claims WHERE id = ?", (c.id,)).fetchone()
        assert reason == " worn out " and resolved_at == updated_at


@pytest.mark.parametrize("status", STATUSES)
def test_complete_by_status_checks_the_status_before_the_resolution(commerce, raw, claim_in, status):
    c = claim_in(status)
    if status in COMPLETE:
        for resolution in ("repair", "none", "denied", "bogus"):
            raises(RuntimeError, "Failed to complete claim: Validation error: " + COMPLETE[status],
                   commerce.warranties.complete_claim, c.id, resolution)
    else:
        done = commerce.warranties.complete_claim(c.id, "Replacement")
        assert (done.status, done.resolution) == ("completed", "replacement")


@pytest.mark.parametrize("given, outcome", [
    ("repair", "repair"), ("REPAIR", "repair"), ("Replacement", "replacement"), ("refund", "refund"),
    ("Store_Credit", "store_credit"),
    ("none", "Claim resolution is required for completion"),
    ("", "Claim resolution is required for completion"),
    ("store credit", "Claim resolution is required for completion"),
    (" repair", "Claim resolution is required for completion"),
    ("denied", "Use deny_claim for denied resolutions"),
    ("DENIED", "Use deny_claim for denied resolutions"),
])
def test_complete_resolution_texts(commerce, raw, claim_in, given, outcome):
    c = claim_in("in_progress")
    if outcome in ("repair", "replacement", "refund", "store_credit"):
        done = commerce.warranties.complete_claim(c.id, given)
        assert (done.status, done.resolution) == ("completed", outcome)
        resolved, updated = raw.execute("SELECT resolved_at, updated_at FROM warranty_claims WHERE id = ?",
                                        (c.id,)).fetchone()
        assert resolved == updated and resolved is not None
        assert raw.execute("SELECT resolution FROM warranty_claims WHERE id = ?", (c.id,)).fetchone()[0] == outcome
    else:
        raises(RuntimeError, "Failed to complete claim: Validation error: " + outcome,
               commerce.warranties.complete_claim, c.id, given)
        assert raw.execute("SELECT status FROM warranty_claims WHERE id = ?", (c.id,)).fetchone()[0] == "in_progress"


def test_claim_path_through_approval_and_completion(commerce, customer):
    W = commerce.warranties
    w = W.create(customer, duration_months=24)
    c = W.create_claim(w.id, "no power")
    assert W.approve_claim(c.id).status == "approved"
    raises(RuntimeError, "Failed to approve claim: Validation error: Claim is already approved", W.approve_claim, c.id)
    raises(RuntimeError, "Failed to deny claim: Validation error: Cannot deny an approved claim",
           W.deny_claim, c.id, "x")
    done = W.complete_claim(c.id, "refund")
    assert (done.status, done.resolution, done.created_at) == ("completed", "refund", c.created_at)
    raises(RuntimeError, "Failed to complete claim: Validation error: Claim is already completed",
           W.complete_claim, c.id, "repair")


NUMBERS_UNDER_TZ = r"""
import datetime, sys, uuid
import kestrune_embedded as ke
shop = ke.Commerce(sys.argv[1])
w = shop.warranties.create(str(uuid.uuid4()))
c = shop.warranties.create_claim(w.id, "x")
print(w.warranty_number, w.created_at, c.claim_number, c.created_at)
"""


def test_numbers_carry_the_utc_time_whatever_the_local_zone(tmp_path):
    import os
    import subprocess
    import sys
    env = dict(os.environ, TZ="Pacific/Kiritimati")
    out = subprocess.run([sys.executable, "-c", NUMBERS_UNDER_TZ, str(tmp_path / "tz.db")], env=env,
                         capture_output=True, text=True, check=True).stdout.split()
    for number, created in ((out[0], out[1]), (out[2], out[3])):
        stamp = datetime.datetime.strptime(number[4:21] + "000", "%Y%m%d%H%M%S%f").replace(
            tzinfo=datetime.timezone.utc)
        assert created.endswith("+00:00")
        assert abs((instant(created) - stamp).total_seconds()) < 2
