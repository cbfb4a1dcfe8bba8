"""How stored procurement rows reach Python: instants in their one RFC 3339
form, totals through the exact-decimal-to-double rule, and the texts of rows
that do not read."""
import math

import pytest

from procurement_files_support import (commerce, db_path, new_id, po, raw, rc, seed_line, seed_order,  # noqa: F401
                         seed_receipt, seed_supplier, skus, warehouses)


@pytest.mark.parametrize("stored, shown", [
    ("2024-05-01T10:00:00.120Z", "2024-05-01T10:00:00.120+00:00"),
    ("2024-05-01T10:00:00.000001Z", "2024-05-01T10:00:00.000001+00:00"),
    ("2024-05-01T10:00:00.0000001Z", "2024-05-01T10:00:00.000000100+00:00"),
    ("2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00+00:00"),
    ("2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00+00:00"),
    ("2024-05-01 10:00:00.5", "2024-05-01T10:00:00.500+00:00"),
    ("2024-05-01T10:00:00", "2024-05-01T10:00:00+00:00"),
    ("9999-12-31T23:59:59-01:00", "+10000-01-01T00:59:59+00:00"),
    ("0000-01-01T00:30:00+01:00", "-0001-12-31T23:30:00+00:00"),
])
def test_instants_are_written_in_one_form(po, rc, raw, warehouses, stored, shown):
    sid = seed_supplier(raw, "A")
    raw.execute("UPDATE suppliers SET created_at = ? WHERE id = ?", (stored, sid))
    oid = seed_order(raw, sid)
    raw.execute("UPDATE purchase_orders SET created_at = ?, updated_at = ? WHERE id = ?", (stored, stored, oid))
    rid = seed_receipt(raw, created_at=stored)
    o = po.get(oid)
    assert (po.get_supplier(sid).created_at, o.created_at, o.updated_at, rc.get_receipt(rid).created_at) == (
        shown, shown, shown, shown)


def to_double(text):
    """The exact-decimal-to-double rule: integer part plus fraction, rounded at the decimal's scale."""
    negative, digits = text.startswith("-"), text.lstrip("-")
    whole, _, fraction = digits.partition(".")
    scale = len(fraction)
    mantissa = int(whole + fraction)
    if scale == 0:
        value = float(mantissa)
    else:
        q, r = divmod(mantissa, 10 ** scale)
        f = float(r) / float(10 ** scale)
        if f == 0:
            value = float(q)
        else:
            x = (float(q) + f) * float(10 ** scale)
            value = math.floor(x + 0.5) / float(10 ** scale)
    return -value if negative else value


@pytest.mark.parametrize("text", ["1.2345678901234567890123456789", "0.0000000000000000000000000001",
                                  "123456789.123456789", "-1250.50", "7.9228162514264337593543950335",
                                  "79228162514264337593543950335"])
def test_totals_and_line_quantities_follow_the_decimal_rule(po, rc, raw, warehouses, text):
    oid = seed_order(raw, seed_supplier(raw, "A"), total=text)
    rid = seed_receipt(raw)
    seed_line(raw, rid, 1, expected=text, unit_cost=text)
    line = rc.get_receipt_items(rid)[0]
    assert po.get(oid).total_amount == to_double(text)
    assert (line.expected_quantity, line.unit_cost) == (to_double(text), to_double(text))


def test_rows_that_do_not_read(po, rc, skus, raw, warehouses):
    sid = seed_supplier(raw, "A")
    oid = seed_order(raw, sid, status="weird")
    prefix = "Database error: Conversion error from type Text at index: 0, "
    status_text = ("Invalid kestrune_core::models::purchase_order::PurchaseOrderStatus for purchase_order.status:"
                   " 'weird' - Unknown purchase order status: weird")
    for call, text in [
        (lambda: po.get(oid), "Failed to get PO: " + prefix + status_text),
        (lambda: po.list(), "Failed to list POs: " + prefix + status_text),
        (lambda: po.submit(oid), "Failed to submit PO: Database error: Invalid purchase_order.status 'weird':"
                                 " Unknown purchase order status: weird"),
    ]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == text
    raw.execute("UPDATE suppliers SET payment_terms = 'net 30' WHERE id = ?", (sid,))
    with pytest.raises(RuntimeError) as info:
        po.get_supplier(sid)
    assert str(info.value) == ("Failed to get supplier: " + prefix + "Invalid kestrune_core::models::purchase_order::"
                               "PaymentTerms for supplier.payment_terms: 'net 30' - Matching variant not found")
    rid = seed_receipt(raw, status="weird")
    with pytest.raises(RuntimeError) as info:
        rc.get_receipt(rid)
    assert str(info.value) == (prefix + "Invalid kestrune_core::models::receiving::ReceiptStatus for receipt.status:"
                               " 'weird' - Unknown receipt status: weird")
    seed_line(raw, rid, 1, status="x")
    with pytest.raises(RuntimeError) as info:
        rc.get_receipt_items(rid)
    assert str(info.value) == (prefix + "Invalid kestrune_core::models::receiving::ReceiptItemStatus for"
                               " receipt_item.status: 'x' - Matching variant not found")
    s = skus.create(new_id(), new_id(), "A")
    raw.execute("UPDATE supplier_skus SET currency = 'EURO'")
    with pytest.raises(RuntimeError) as info:
        skus.get(s.id)
    assert str(info.value) == ("Failed to get supplier SKU: " + prefix + "Invalid kestrune_primitives::money::"
                               "CurrencyCode for supplier_sku.currency: 'EURO' - currency code must be exactly 3"
                               " characters, got 4")


@pytest.mark.parametrize("stored_terms", ["NET30", "Net_30", "cod", "LC", "2/10_NET_30"])
def test_payment_terms_read_in_their_other_forms(po, raw, stored_terms):
    sid = seed_supplier(raw, "A")
    raw.execute("UPDATE suppliers SET payment_terms = ? WHERE id = ?", (stored_terms, sid))
    assert po.get_supplier(sid).id == sid
    assert po.create(sid).status == "draft"


def test_status_filter_lowers_case_by_unicode_rules(po, raw):
    oid = seed_order(raw, seed_supplier(raw, "A"), status="acknowledged")
    # KELVIN SIGN lowers to a plain k
    assert [o.id for o in po.list(status="AC\u212aNOWLEDGED")] == [oid]
