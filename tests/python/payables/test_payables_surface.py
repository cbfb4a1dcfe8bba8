"""The published face of the payables classes: Commerce attributes, method
order, text signatures and documentation, attribute order and documentation."""
import pytest

import kestrune_embedded as k
from text_signatures import METHODS as SIGNATURES

METHODS = {
    "AccountsPayableApi": [
        ("create_bill", SIGNATURES["AccountsPayableApi"]["create_bill"], None),
        ("get_bill", SIGNATURES["AccountsPayableApi"]["get_bill"], None),
        ("list_bills", SIGNATURES["AccountsPayableApi"]["list_bills"], None),
        ("approve_bill", SIGNATURES["AccountsPayableApi"]["approve_bill"], None),
        ("pay_bill", SIGNATURES["AccountsPayableApi"]["pay_bill"], None),
        ("get_aging_summary", SIGNATURES["AccountsPayableApi"]["get_aging_summary"], None),
        ("get_overdue_bills", SIGNATURES["AccountsPayableApi"]["get_overdue_bills"], None),
        ("three_way_match", SIGNATURES["AccountsPayableApi"]["three_way_match"],
         "Three-way match a bill against its purchase order and receipts.\n\n`tolerance_percent` is an exact "
         "decimal string (e.g. \"5\" for 5%);\nomit it for exact matching."),
    ],
    "PaymentObligations": [
        ("is_supported", SIGNATURES["PaymentObligations"]["is_supported"], "Whether the payment-obligations backend is available on this engine build."),
        ("create", SIGNATURES["PaymentObligations"]["create"],
         "Create a payment obligation."),
        ("get", SIGNATURES["PaymentObligations"]["get"], "Get a payment obligation by ID."),
        ("list", SIGNATURES["PaymentObligations"]["list"],
         "List payment obligations matching the filter."),
        ("record_payment", SIGNATURES["PaymentObligations"]["record_payment"], "Record a payment against an obligation."),
        ("set_status", SIGNATURES["PaymentObligations"]["set_status"], "Set the obligation status (e.g. `scheduled`, `cancelled`)."),
        ("link_bill", SIGNATURES["PaymentObligations"]["link_bill"], "Link an AP bill to an obligation."),
        ("dashboard", SIGNATURES["PaymentObligations"]["dashboard"], "Aggregate dashboard summary as of the given date (YYYY-MM-DD)."),
    ],
    "VendorCredits": [
        ("is_supported", SIGNATURES["VendorCredits"]["is_supported"], "Whether the vendor-credits backend is available on this engine build."),
        ("create", SIGNATURES["VendorCredits"]["create"],
         "Create a vendor credit."),
        ("get", SIGNATURES["VendorCredits"]["get"], "Get a vendor credit by ID."),
        ("list", SIGNATURES["VendorCredits"]["list"],
         "List vendor credits matching the filter."),
        ("apply", SIGNATURES["VendorCredits"]["apply"],
         "Apply a vendor credit against a bill or payment obligation.\n`target_type` is bill or payment_obligation."),
        ("list_applications", SIGNATURES["VendorCredits"]["list_applications"], "List applications for a vendor credit."),
        ("reverse_application", SIGNATURES["VendorCredits"]["reverse_application"], "Reverse a previously-recorded application."),
        ("cancel", SIGNATURES["VendorCredits"]["cancel"], "Cancel a vendor credit."),
    ],
    "VendorReturns": [
        ("is_supported", SIGNATURES["VendorReturns"]["is_supported"], "Whether the vendor-returns backend is available on this engine build."),
        ("create", SIGNATURES["VendorReturns"]["create"],
         "Create a vendor return (draft). At least one item is required."),
        ("get", SIGNATURES["VendorReturns"]["get"], "Get a vendor return by ID."),
        ("list", SIGNATURES["VendorReturns"]["list"],
         "List vendor returns, optionally filtered."),
        ("submit", SIGNATURES["VendorReturns"]["submit"], "Submit a draft vendor return to the supplier."),
        ("process", SIGNATURES["VendorReturns"]["process"], "Process a vendor return, optionally generating a vendor credit."),
        ("cancel", SIGNATURES["VendorReturns"]["cancel"], "Cancel a vendor return."),
    ],
}

EXACT = "Exact decimal string"
RECORDS = {
    "Bill": (None, [("id", None), ("bill_number", None), ("supplier_id", None), ("total_amount", None),
                    ("amount_paid", None), ("amount_due", None), ("status", None), ("due_date", None)]),
    "ApAgingSummary": (None, [(n, None) for n in ("current", "days_1_30", "days_31_60", "days_61_90",
                                                  "days_over_90", "total")]),
    "PaymentObligation": (
        "A scheduled amount owed to a supplier. Money values are exact decimal\nstrings; dates are ISO strings "
        "(YYYY-MM-DD).",
        [("id", None), ("number", None), ("supplier_id", None), ("purchase_order_id", None), ("amount", EXACT),
         ("amount_paid", EXACT), ("outstanding", "Exact decimal string: amount - amount_paid (never negative)"),
         ("currency", None), ("due_date", "ISO date (YYYY-MM-DD)"),
         ("status", "pending, scheduled, partially_paid, paid, cancelled"), ("linked_bill_ids", None),
         ("notes", None), ("created_at", None), ("updated_at", None)]),
    "PaymentObligationDashboard": (
        "Aggregate summary across payment obligations. Counts are integers, money\nvalues are exact decimal "
        "strings.",
        [("open_count", None), ("total_outstanding", EXACT), ("overdue_count", None), ("overdue_amount", EXACT)]),
    "VendorCredit": (
        "A vendor credit balance owed by a supplier. Money values are exact decimal\nstrings.",
        [("id", None), ("number", None), ("supplier_id", None), ("vendor_return_id", None), ("amount", EXACT),
         ("remaining", EXACT), ("currency", None), ("status", "open, applied, cancelled"), ("memo", None),
         ("created_at", None), ("updated_at", None)]),
    "VendorCreditApplication": (
        "An application of a vendor credit against a bill or payment obligation.",
        [("id", None), ("vendor_credit_id", None), ("target_type", "bill or payment_obligation"),
         ("target_id", None), ("amount", EXACT), ("reversed", None), ("created_at", None)]),
    "VendorReturn": (
        "A return of goods to a supplier. Money values are exact decimal strings,\ntimestamps RFC 3339 strings, "
        "enums snake_case strings.",
        [("id", None), ("number", None), ("supplier_id", None), ("purchase_order_id", None),
         ("status", "draft, pending, processed, cancelled"), ("currency", None), ("items", None),
         ("total_credit", EXACT), ("credit_generated", None), ("notes", None), ("processed_at", None),
         ("created_at", None), ("updated_at", None)]),
    "VendorReturnItem": (
        "A single line on a vendor return. Money values are exact decimal strings.",
        [("id", None), ("vendor_return_id", None), ("product_id", None), ("sku", None), ("quantity", EXACT),
         ("unit_cost", EXACT), ("line_total", "Exact decimal string: quantity * unit_cost"),
         ("reason", "defective, overage, wrong_item, other")]),
    "VendorReturnItemInput": (
        "A line on a create-vendor-return request. Quantities and money are exact\ndecimal strings; `reason` is "
        "one of defective, overage, wrong_item, other.",
        [("product_id", None), ("quantity", EXACT), ("unit_cost", EXACT),
         ("reason", "Snake-case reason: defective, overage, wrong_item, other")]),
}


@pytest.mark.parametrize("name", sorted(METHODS))
def test_method_tables(name):
    cls = getattr(k, name)
    published = [(n, v.__text_signature__, v.__doc__) for n, v in vars(cls).items() if not n.startswith("_")]
    assert published == METHODS[name]


@pytest.mark.parametrize("name", sorted(RECORDS))
def test_record_classes(name):
    cls = getattr(k, name)
    doc, fields = RECORDS[name]
    assert cls.__doc__ == doc
    assert [(n, v.__doc__) for n, v in vars(cls).items() if not n.startswith("_")] == fields


@pytest.mark.parametrize("attr, cls, doc", [
    ("accounts_payable", "AccountsPayableApi", "Get the accounts payable API."),
    ("payment_obligations", "PaymentObligations", "Get the payment obligations API (amounts scheduled to suppliers)."),
    ("vendor_credits", "VendorCredits", "Get the vendor credits API (supplier-owed credits)."),
    ("vendor_returns", "VendorReturns", "Get the vendor returns (return-to-supplier) API."),
])
def test_commerce_attributes(tmp_path, attr, cls, doc):
    from db_template import migrated_copy
    shop = k.Commerce(migrated_copy(tmp_path / "shop.db"))
    assert vars(k.Commerce)[attr].__doc__ == doc
    first, second = getattr(shop, attr), getattr(shop, attr)
    assert type(first) is getattr(k, cls) and first is not second
    with pytest.raises(AttributeError):
        setattr(shop, attr, None)
    if attr != "accounts_payable":
        assert first.is_supported() is True
        with pytest.raises(TypeError):
            first.is_supported(1)


def test_api_classes_documented_as_written():
    assert k.AccountsPayableApi.__doc__ is None
    assert k.PaymentObligations.__doc__ == ("Payment obligation operations. Money is exchanged as exact decimal "
                                            "strings,\ndates as ISO strings (YYYY-MM-DD), enums as snake_case "
                                            "strings.")
    assert k.VendorCredits.__doc__ == ("Vendor credit operations. Money is exchanged as exact decimal strings,\n"
                                       "enums as snake_case strings.")
    assert k.VendorReturns.__doc__ == ("Vendor return operations. Money and quantities are exchanged as exact\n"
                                       "decimal strings, timestamps as RFC 3339 strings, enums as snake_case.")
