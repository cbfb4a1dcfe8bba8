"""Member names of every result record carried in a receipt."""

import uuid

import kestrune_embedded as ke

from kernel_flow_support import commerce, envelope, policy, run

TYPES = ["inventory.item.create", "inventory.reserve", "orders.transition", "payments.create",
         "payments.create_refund", "products.create"]
ALL = policy({t: {} for t in TYPES})

INVENTORY_ITEM = {"id", "sku", "name", "description", "unit_of_measure", "is_active", "created_at", "updated_at"}
RESERVATION = {"id", "item_id", "location_id", "quantity", "status", "reference_type", "reference_id", "expires_at",
               "created_at"}
PRODUCT = {"id", "name", "slug", "description", "status", "product_type", "attributes", "seo", "created_at",
           "updated_at"}
ATTRIBUTE = {"name", "value", "group", "is_visible", "is_variation"}
SEO = {"title", "description", "keywords"}
PAYMENT = {"id", "payment_number", "order_id", "invoice_id", "customer_id", "status", "payment_method", "amount",
           "currency", "amount_refunded", "external_id", "idempotency_key", "processor", "card_brand", "card_last4",
           "card_exp_month", "card_exp_year", "blockchain_network", "stablecoin_type", "from_wallet_address",
           "to_wallet_address", "tx_hash", "block_number", "confirmations", "token_address", "zel_intent_id",
           "billing_email", "billing_name", "billing_address", "description", "failure_reason", "failure_code",
           "metadata", "paid_at", "version", "created_at", "updated_at"}
REFUND = {"id", "refund_number", "payment_id", "status", "amount", "currency", "reason", "external_id",
          "idempotency_key", "failure_reason", "notes", "refunded_at", "created_at", "updated_at"}
ORDER = {"id", "order_number", "customer_id", "status", "order_date", "total_amount", "currency", "payment_status",
         "fulfillment_status", "payment_method", "shipping_method", "tracking_number", "notes", "shipping_address",
         "billing_address", "items", "version", "created_at", "updated_at"}
ORDER_ITEM = {"id", "order_id", "product_id", "variant_id", "sku", "name", "quantity", "shipped_quantity",
              "unit_price", "discount", "tax_amount", "total"}


def test_result_records_carry_exactly_their_members(tmp_path):
    c, _ = commerce(tmp_path)
    item = run(c, envelope(payload={"sku": "RR-1", "name": "r", "initial_quantity": "5"}), ALL)
    assert set(item["result"]) == INVENTORY_ITEM
    res = run(c, envelope("inventory.reserve", payload={"sku": "RR-1", "quantity": "1", "reference_type": "t",
                                                        "reference_id": "x"}), ALL)
    assert set(res["result"]) == RESERVATION
    prod = run(c, envelope("products.create", payload={
        "name": "Rec", "attributes": [{"name": "c", "value": "red", "is_visible": True, "is_variation": False}],
        "seo": {"title": "T", "keywords": ["a"]}}), ALL)
    assert set(prod["result"]) == PRODUCT
    assert set(prod["result"]["attributes"][0]) == ATTRIBUTE and set(prod["result"]["seo"]) == SEO
    assert prod["result"]["attributes"][0]["group"] is None and prod["result"]["seo"]["description"] is None
    pay = run(c, envelope("payments.create", payload={"payment_method": "stablecoin", "amount": "9.99",
                                                      "card_exp_month": 12}), ALL)
    assert set(pay["result"]) == PAYMENT
    assert pay["result"]["version"] == 1 and pay["result"]["card_exp_month"] == 12
    c.payments.complete(pay["result"]["id"])
    ref = run(c, envelope("payments.create_refund", payload={"payment_id": pay["result"]["id"]}), ALL)
    assert set(ref["result"]) == REFUND and ref["result"]["amount"] == "9.99"
    cust = c.customers.create("rr@example.com", "R", "R")
    oid = str(c.orders.create(str(cust.id), [ke.CreateOrderItemInput("RR-1", "r", 1, 2.5)]).id)
    preview = run(c, envelope("orders.transition", payload={"order_id": oid, "status": "confirmed"}, mode="preview"),
                  ALL)
    assert preview["status"] == "previewed"
    assert set(preview["result"]) == ORDER and set(preview["result"]["items"][0]) == ORDER_ITEM
    assert preview["result"]["status"] == "pending"
    assert (preview["version_before"], preview["version_after"], preview["aggregate_id"]) == (1, 2, None)
    it = preview["result"]["items"][0]
    assert (it["quantity"], it["shipped_quantity"], it["variant_id"]) == (1, 0, None)
    assert isinstance(it["unit_price"], str) and isinstance(preview["result"]["total_amount"], str)
