"""What the procurement classes show of themselves: class and method
documentation, text signatures, attribute names and their order, and the
Commerce attributes that hand the API objects out."""
import pytest

import kestrune_embedded as k
from text_signatures import CONSTRUCTORS as CONSTRUCTOR_SIGNATURES, METHODS as SIGNATURES

ATTRIBUTE_DOCS = [
    ("purchase_orders", "Get the purchase orders API.", "PurchaseOrders"),
    ("receiving", "Get the receiving API.", "ReceivingApi"),
    ("supplier_skus", "Get the supplier SKUs API (per-supplier SKU / unit-cost overrides).", "SupplierSkus"),
]


@pytest.mark.parametrize("name, doc, cls", ATTRIBUTE_DOCS)
def test_commerce_attributes_hand_out_a_new_api_object_each_read(commerce, name, doc, cls):
    assert getattr(k.Commerce, name).__doc__ == doc
    first, second = getattr(commerce, name), getattr(commerce, name)
    assert type(first).__name__ == cls and type(first) is getattr(k, cls)
    assert first is not second
    with pytest.raises(AttributeError):
        setattr(commerce, name, None)


CLASS_DOCS = [
    ("PurchaseOrders", "Purchase order management operations."),
    ("Supplier", "Supplier data."),
    ("PurchaseOrder", "Purchase order data."),
    ("ReceivingApi", None),
    ("Receipt", None),
    ("ReceiptLine", None),
    ("SupplierSkus", "Supplier SKU operations. Money is exchanged as exact decimal strings."),
    ("SupplierSku", "A supplier-specific SKU and optional unit-cost override for a product.\n"
                    "Money values are exact decimal strings."),
    ("SupplierSkuBulkItemInput", "A single item in a bulk supplier-SKU upsert, keyed by internal product."),
]


@pytest.mark.parametrize("cls, doc", CLASS_DOCS)
def test_class_documentation(cls, doc):
    assert cls in k.__all__
    assert getattr(k, cls).__doc__ == doc


def test_bulk_item_constructor_signature():
    assert k.SupplierSkuBulkItemInput.__text_signature__ == CONSTRUCTOR_SIGNATURES["SupplierSkuBulkItemInput"]


METHODS = [
    ("PurchaseOrders", "create_supplier", SIGNATURES["PurchaseOrders"]["create_supplier"], "Create a new supplier."),
    ("PurchaseOrders", "get_supplier", SIGNATURES["PurchaseOrders"]["get_supplier"], "Get a supplier by ID."),
    ("PurchaseOrders", "list_suppliers", SIGNATURES["PurchaseOrders"]["list_suppliers"], "List all suppliers."),
    ("PurchaseOrders", "create", SIGNATURES["PurchaseOrders"]["create"], "Create a new purchase order."),
    ("PurchaseOrders", "get", SIGNATURES["PurchaseOrders"]["get"], "Get a purchase order by ID."),
    ("PurchaseOrders", "list", SIGNATURES["PurchaseOrders"]["list"],
     "List purchase orders with optional filtering and pagination."),
    ("PurchaseOrders", "submit", SIGNATURES["PurchaseOrders"]["submit"], "Submit PO for approval."),
    ("PurchaseOrders", "approve", SIGNATURES["PurchaseOrders"]["approve"], "Approve a purchase order."),
    ("PurchaseOrders", "send", SIGNATURES["PurchaseOrders"]["send"], "Send PO to supplier."),
    ("PurchaseOrders", "cancel", SIGNATURES["PurchaseOrders"]["cancel"], "Cancel a purchase order."),
    ("PurchaseOrders", "count", SIGNATURES["PurchaseOrders"]["count"], "Count purchase orders."),
    ("ReceivingApi", "create_receipt", SIGNATURES["ReceivingApi"]["create_receipt"], None),
    ("ReceivingApi", "get_receipt", SIGNATURES["ReceivingApi"]["get_receipt"], None),
    ("ReceivingApi", "list_receipts", SIGNATURES["ReceivingApi"]["list_receipts"], None),
    ("ReceivingApi", "get_receipt_items", SIGNATURES["ReceivingApi"]["get_receipt_items"], None),
    ("ReceivingApi", "complete_receiving", SIGNATURES["ReceivingApi"]["complete_receiving"], None),
    ("SupplierSkus", "is_supported", SIGNATURES["SupplierSkus"]["is_supported"], "Whether the supplier-SKUs backend is available on this engine build."),
    ("SupplierSkus", "create", SIGNATURES["SupplierSkus"]["create"], "Create a supplier SKU."),
    ("SupplierSkus", "get", SIGNATURES["SupplierSkus"]["get"], "Get a supplier SKU by ID."),
    ("SupplierSkus", "update", SIGNATURES["SupplierSkus"]["update"], "Update a supplier SKU (partial)."),
    ("SupplierSkus", "list", SIGNATURES["SupplierSkus"]["list"],
     "List supplier SKUs matching the filter."),
    ("SupplierSkus", "delete", SIGNATURES["SupplierSkus"]["delete"], "Delete a supplier SKU."),
    ("SupplierSkus", "bulk_upsert", SIGNATURES["SupplierSkus"]["bulk_upsert"],
     "Bulk upsert supplier SKUs for a supplier, keyed by internal product.\nReturns the number of records upserted."),
]


@pytest.mark.parametrize("cls, method, signature, doc", METHODS, ids=["%s.%s" % (m[0], m[1]) for m in METHODS])
def test_method_signature_and_documentation(cls, method, signature, doc):
    fn = getattr(getattr(k, cls), method)
    assert fn.__text_signature__ == signature
    if doc is None:
        assert fn.__doc__ in (None, "")
    else:
        assert fn.__doc__ == doc


API_METHODS = [
    ("PurchaseOrders", ["create_supplier", "get_supplier", "list_suppliers", "create", "get", "list", "submit",
                        "approve", "send", "cancel", "count"]),
    ("ReceivingApi", ["create_receipt", "get_receipt", "list_receipts", "get_receipt_items", "complete_receiving"]),
    ("SupplierSkus", ["is_supported", "create", "get", "update", "list", "delete", "bulk_upsert"]),
]


@pytest.mark.parametrize("cls, methods", API_METHODS)
def test_api_classes_have_exactly_their_methods_and_no_constructor(cls, methods):
    t = getattr(k, cls)
    assert [n for n in vars(t) if not n.startswith("_")] == methods
    with pytest.raises(TypeError):
        t()


RECORD_ATTRIBUTES = [
    ("Supplier", ["id", "name", "supplier_code", "email", "phone", "is_active", "created_at"]),
    ("PurchaseOrder", ["id", "po_number", "supplier_id", "status", "total_amount", "created_at", "updated_at"]),
    ("Receipt", ["id", "receipt_number", "receipt_type", "status", "reference_id", "supplier_id", "warehouse_id",
                 "created_at"]),
    ("ReceiptLine", ["id", "receipt_id", "sku", "expected_quantity", "received_quantity", "unit_cost", "status"]),
    ("SupplierSku", ["id", "product_id", "supplier_id", "sku", "unit_cost", "currency", "min_order_qty",
                     "lead_time_days", "is_preferred", "created_at", "updated_at"]),
    ("SupplierSkuBulkItemInput", ["product_id", "sku", "unit_cost"]),
]


@pytest.mark.parametrize("cls, names", RECORD_ATTRIBUTES)
def test_record_attributes_in_order(cls, names):
    assert [n for n in vars(getattr(k, cls)) if not n.startswith("_")] == names


@pytest.mark.parametrize("cls", ["Supplier", "PurchaseOrder", "Receipt", "ReceiptLine", "SupplierSku"])
def test_record_classes_cannot_be_built_from_python(cls):
    with pytest.raises(TypeError):
        getattr(k, cls)()
