"""Warranties and claims through the Python API: registration with its
number and dates, the claim refusals, and the claim decisions by status."""
import datetime as dt
import re
import uuid

import pytest

from returns_support import count_rows

NUMBER = r"-\d{17}-[0-9a-f]{8}$"


def instant(text):
    return dt.datetime.fromisoformat(text)


def test_a_warranty_with_only_a_customer(commerce):
    customer = str(uuid.uuid4())
    w = commerce.warranties.create(customer)
    assert (w.customer_id, w.status, w.warranty_type, w.product_id, w.order_id, w.end_date) == (
        customer, "active", "standard", None, None, "")
    assert re.match("^WRN" + NUMBER, w.warranty_number) and len(w.warranty_number) == 30
    assert w.start_date == w.created_at
    assert repr(w) == "Warranty(number='%s', status='active', type='standard')" % w.warranty_number
    other = commerce.warranties.create(customer)
    assert other.warranty_number != w.warranty_number
    got = commerce.warranties.get(w.id)
    assert (got.id, got.warranty_number, got.end_date) == (w.id, w.warranty_number, "")
    assert commerce.warranties.get(str(uuid.uuid4())) is None
    assert commerce.warranties.count() == 2
    assert [x.id for x in commerce.warranties.list()] == sorted([w.id, other.id], key=lambda i: i == w.id)


def test_twelve_months_are_360_days_at_the_same_time_of_day(commerce):
    product, order = str(uuid.uuid4()), str(uuid.uuid4())
    w = commerce.warranties.create(str(uuid.uuid4()), product_id=product, order_id=order, duration_months=12)
    assert (w.product_id, w.order_id) == (product, order)
    assert instant(w.end_date) - instant(w.start_date) == dt.timedelta(days=360)


def test_empty_database_and_argument_errors(commerce, raw):
    assert commerce.warranties.list() == [] and commerce.warranties.count() == 0
    customer = str(uuid.uuid4())
    for kwargs, message in [({"customer_id": "x"}, "Invalid customer UUID"),
                            ({"customer_id": customer, "product_id": ""}, "Invalid product UUID"),
                            ({"customer_id": customer, "order_id": "nope"}, "Invalid order UUID")]:
        with pytest.raises(ValueError, match="^%s$" % message):
            commerce.warranties.create(**kwargs)
    with pytest.raises(ValueError, match="^Invalid warranty UUID$"):
        commerce.warranties.create_claim("x", "broken")
    for method, args in [("get", ("x",)), ("approve_claim", ("x",)), ("deny_claim", ("x", "r")),
                         ("complete_claim", ("x", "repair"))]:
        with pytest.raises(ValueError, match="^Invalid UUID$"):
            getattr(commerce.warranties, method)(*args)
    with pytest.raises(OverflowError):
        commerce.warranties.create(customer, duration_months=2 ** 31)
    assert count_rows(raw, "warranties") == 0


def test_an_end_date_beyond_the_stored_range_is_refused(commerce, raw):
    with pytest.raises(RuntimeError, match="^Failed to create warranty: Validation error: "):
        commerce.warranties.create(str(uuid.uuid4()), duration_months=2 ** 31 - 1)
    assert count_rows(raw, "warranties") == 0
    assert commerce.warranties.count() == 0  # the lock is usable afterwards


def test_claims_and_their_refusals(commerce, raw):
    with pytest.raises(RuntimeError) as e:
        commerce.warranties.create_claim(str(uuid.uuid4()), "broken")
    assert str(e.value) == "Failed to create claim: Record not found"
    lapsed = commerce.warranties.create(str(uuid.uuid4()), duration_months=-1)
    with pytest.raises(RuntimeError) as e:
        commerce.warranties.create_claim(lapsed.id, "broken")
    assert str(e.value) == "Failed to create claim: Validation error: Warranty is not valid for claims"

    w = commerce.warranties.create(str(uuid.uuid4()), duration_months=12)
    claim = commerce.warranties.create_claim(w.id, "", contact_email="a@example.com")
    assert (claim.warranty_id, claim.status, claim.resolution, claim.issue_description) == (
        w.id, "submitted", "none", "")
    assert re.match("^CLM" + NUMBER, claim.claim_number)
    assert repr(claim) == "WarrantyClaim(number='%s', status='submitted')" % claim.claim_number
    assert raw.execute("SELECT customer_id, contact_email FROM warranty_claims WHERE id = ?",
                       (claim.id,)).fetchone() == (w.customer_id, "a@example.com")
    # The limit: the stored count already at the limit refuses before the unit.
    raw.execute("UPDATE warranties SET max_claims = 2 WHERE id = ?", (w.id,))
    commerce.warranties.create_claim(w.id, "again")
    with pytest.raises(RuntimeError, match="Warranty is not valid for claims"):
        commerce.warranties.create_claim(w.id, "third")
    assert raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone() == (2,)
    for status in ("expired", "voided", "transferred"):
        raw.execute("UPDATE warranties SET status = ?, max_claims = NULL WHERE id = ?", (status, w.id))
        with pytest.raises(RuntimeError, match="Warranty is not valid for claims"):
            commerce.warranties.create_claim(w.id, "x")
    raw.execute("UPDATE warranties SET status = 'active', start_date = '2999-01-01T00:00:00+00:00' WHERE id = ?",
                (w.id,))
    with pytest.raises(RuntimeError, match="Warranty is not valid for claims"):
        commerce.warranties.create_claim(w.id, "x")


@pytest.fixture
def claim_in(commerce, raw):
    """A claim set to the given status."""
    w = commerce.warranties.create(str(uuid.uuid4()))

    def make(status):
        c = commerce.warranties.create_claim(w.id, "broken")
        raw.execute("UPDATE warranty_claims SET status = ? WHERE id = ?", (status, c.id))
        return c.id

    return make


@pytest.mark.parametrize(("status", "approve", "deny", "complete"), [
    ("submitted", None, None, "Claim must be approved before completion"),
    ("under_review", None, None, "Claim must be approved before completion"),
    ("info_requested", None, None, "Claim must be approved before completion"),
    ("approved", "Claim is already approved", "Cannot deny an approved claim", None),
    ("denied", "Cannot approve a denied claim", "Claim is already denied", "Cannot complete a denied claim"),
    ("in_progress", "Cannot approve a claim already in progress", "Cannot deny a claim in progress", None),
    ("completed", "Cannot approve a completed claim", "Cannot deny a completed claim", "Claim is already completed"),
    ("CANCELED", "Cannot approve a cancelled claim", "Cannot deny a cancelled claim",
     "Cannot complete a cancelled claim"),
])
def test_claim_decisions_by_status(commerce, claim_in, status, approve, deny, complete):
    for method, args, expected, verb, after in [
        ("approve_claim", (), approve, "approve", ("approved", "none")),
        ("deny_claim", ("does not work",), deny, "deny", ("denied", "denied")),
        ("complete_claim", ("Repair",), complete, "complete", ("completed", "repair")),
    ]:
        cid = claim_in(status)
        if expected is None:
            done = getattr(commerce.warranties, method)(cid, *args)
            assert (done.status, done.resolution) == after
        else:
            with pytest.raises(RuntimeError) as e:
                getattr(commerce.warranties, method)(cid, *args)
            assert str(e.value) == "Failed to %s claim: Validation error: %s" % (verb, expected)


def test_deny_and_complete_check_their_texts(commerce, raw, claim_in):
    cid = claim_in("submitted")
    with pytest.raises(RuntimeError) as e:
        commerce.warranties.deny_claim(cid, " \t\n")
    assert str(e.value) == "Failed to deny claim: Validation error: Denial reason is required"
    denied = commerce.warranties.deny_claim(cid, "misuse")
    assert raw.execute("SELECT denial_reason, resolved_at IS NOT NULL FROM warranty_claims WHERE id = ?",
                       (cid,)).fetchone() == ("misuse", 1)
    assert denied.resolution == "denied"
    approved = claim_in("approved")
    for text, message in [("none", "Claim resolution is required for completion"),
                          ("fixed", "Claim resolution is required for completion"),
                          ("DENIED", "Use deny_claim for denied resolutions")]:
        with pytest.raises(RuntimeError) as e:
            commerce.warranties.complete_claim(approved, text)
        assert str(e.value) == "Failed to complete claim: Validation error: " + message
    assert commerce.warranties.complete_claim(approved, "STORE_CREDIT").resolution == "store_credit"
    ghost = str(uuid.uuid4())
    with pytest.raises(RuntimeError) as e:
        commerce.warranties.approve_claim(ghost)
    assert str(e.value) == "Failed to approve claim: Record not found"


def test_count_is_unpaged_and_list_stops_at_500(commerce):
    customer = str(uuid.uuid4())
    made = [commerce.warranties.create(customer).id for _ in range(600)]
    assert commerce.warranties.count() == 600
    listed = commerce.warranties.list()
    assert len(listed) == 500 and len({w.id for w in listed}) == 500
    assert {w.id for w in listed} <= set(made)


def test_a_single_claim_allowed(commerce, raw):
    w = commerce.warranties.create(str(uuid.uuid4()))
    raw.execute("UPDATE warranties SET max_claims = 1 WHERE id = ?", (w.id,))
    first = commerce.warranties.create_claim(w.id, "cracked screen")
    assert first.status == "submitted"
    assert raw.execute("SELECT claims_used FROM warranties WHERE id = ?", (w.id,)).fetchone() == (1,)
    # The stored count already shows the limit: refused by the validity rule.
    with pytest.raises(RuntimeError) as e:
        commerce.warranties.create_claim(w.id, "again")
    assert str(e.value) == "Failed to create claim: Validation error: Warranty is not valid for claims"
    assert count_rows(raw, "warranty_claims") == 1
    # Denying the claim does not give it back.
    commerce.warranties.deny_claim(first.id, "misuse")
    with pytest.raises(RuntimeError, match="Warranty is not valid for claims"):
        commerce.warranties.create_claim(w.id, "third")
