"""Rows stored by other programs: enumeration texts read in any case, and
texts that name no value failing the read with the column's own message."""
import pytest

import kestrune_embedded as k
from payables_files_support import target_of, UNKNOWN, commerce, db_path, new_id, raw  # noqa: F401

CONVERSION = "Database error: Conversion error from type Text at index: 0, "


@pytest.fixture
def records(commerce):
    ob = commerce.payment_obligations.create(UNKNOWN, "5", "2024-01-01")
    vc = commerce.vendor_credits.create(UNKNOWN, "5")
    commerce.vendor_credits.apply(vc.id, "bill", target_of(commerce, vc.id), "1")
    vr = commerce.vendor_returns.create(UNKNOWN, [k.VendorReturnItemInput(UNKNOWN, "1", "1")])
    return {"ob": ob.id, "vc": vc.id, "vr": vr.id}


READS = {
    "ob": lambda shop, ids: shop.payment_obligations.get(ids["ob"]).status,
    "vc": lambda shop, ids: shop.vendor_credits.get(ids["vc"]).status,
    "app": lambda shop, ids: shop.vendor_credits.list_applications(ids["vc"])[0].target_type,
    "vr": lambda shop, ids: shop.vendor_returns.get(ids["vr"]).status,
    "item": lambda shop, ids: shop.vendor_returns.get(ids["vr"]).items[0].reason,
}

COLUMNS = {
    "ob": "UPDATE payment_obligations SET status = ?",
    "vc": "UPDATE vendor_credits SET status = ?",
    "app": "UPDATE vendor_credit_applications SET target_type = ?",
    "vr": "UPDATE vendor_returns SET status = ?",
    "item": "UPDATE vendor_return_items SET reason = ?",
}


@pytest.mark.parametrize("which, stored, shown", [
    ("ob", "PARTIALLY_PAID", "partially_paid"), ("vc", "OPEN", "open"), ("app", "Payment_Obligation",
                                                                           "payment_obligation"),
    ("vr", "Processed", "processed"), ("item", "WRONG_ITEM", "wrong_item"),
])
def test_enumerations_read_in_any_case(commerce, raw, records, which, stored, shown):
    raw.execute(COLUMNS[which], (stored,))
    assert READS[which](commerce, records) == shown


@pytest.mark.parametrize("which, stored, text", [
    ("ob", "closed", "Failed to get payment obligation: " + CONVERSION + "Invalid kestrune_core::models::"
     "payment_obligation::PaymentObligationStatus for payment_obligation.status: 'closed' - Matching variant not found"),
    ("ob", " paid", "Failed to get payment obligation: " + CONVERSION + "Invalid kestrune_core::models::"
     "payment_obligation::PaymentObligationStatus for payment_obligation.status: ' paid' - Matching variant not found"),
    ("vc", "closed", "Failed to get vendor credit: " + CONVERSION + "Invalid kestrune_core::models::vendor_credit::"
     "VendorCreditStatus for vendor_credit.status: 'closed' - Matching variant not found"),
    ("app", "invoice", "Failed to list vendor credit applications: " + CONVERSION + "Invalid kestrune_core::models::"
     "vendor_credit::VendorCreditTargetType for vendor_credit_app.target_type: 'invoice' - Matching variant not found"),
    ("vr", "open", "Failed to get vendor return: " + CONVERSION + "Invalid kestrune_core::models::vendor_return::"
     "VendorReturnStatus for vendor_return.status: 'open' - Matching variant not found"),
    ("item", "broken", "Failed to get vendor return: " + CONVERSION + "Invalid kestrune_core::models::vendor_return::"
     "VendorReturnReason for vendor_return_item.reason: 'broken' - Matching variant not found"),
])
def test_unknown_enumeration_texts_fail_the_read(commerce, raw, records, which, stored, text):
    raw.execute(COLUMNS[which], (stored,))
    with pytest.raises(RuntimeError) as info:
        READS[which](commerce, records)
    assert str(info.value) == text
