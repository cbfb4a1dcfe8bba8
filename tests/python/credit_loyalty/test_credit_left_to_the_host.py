"""What Python reaches of customer credit is a limit and a check: a
customer's account keeps its balance and available credit through everything
else Python does for that customer (an order, a cart checked out, an invoice
paid, a payment taken, the kernel's checkout), nothing is held, reserved or
charged against it, and an amount equal to the limit still passes the check
afterwards. The README's areas table and "What it does not do" say so."""
import json
import uuid

import kestrune_embedded as ke
from credit_loyalty_subscriptions_support import commerce, credit, customer, db_path, raw  # noqa: F401 (fixtures)


def count(raw, table):
    return raw.execute(f"SELECT COUNT(*) FROM {table}").fetchone()[0]


def checkout_command(cart_id):
    return json.dumps({
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
        "command_type": "checkout.commit", "store_id": "main", "mode": "apply", "issued_at": "2026-03-02T08:00:00Z",
        "principal": {"id": "storefront", "kind": "system", "tenant_id": "demo"}, "payload": {"cart_id": cart_id}})


def test_orders_invoices_and_payments_leave_a_customers_credit_as_it_was(commerce, credit, customer, raw):
    buyer = customer()
    credit.create_credit_account(buyer, 500.0, payment_terms="Net 30")
    commerce.inventory.create_item("MUG-01", "Mug", initial_quantity=100)
    journal_before = count(raw, "credit_transactions")

    order = commerce.orders.create(buyer, [ke.CreateOrderItemInput("MUG-01", "Mug", 10, 12.0)])
    for kernel in (False, True):
        cart = commerce.carts.create(customer_id=buyer, currency="USD")
        commerce.carts.add_item(cart.id, ke.AddCartItemInput("MUG-01", "Mug", 5, 12.0))
        commerce.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield",
                                                                    "62701", "US"))
        if kernel:
            policy = json.dumps({"version": "p", "commands": {"checkout.commit": {}}})
            receipt = json.loads(commerce.execute_kernel_command(checkout_command(cart.id), policy))
            assert receipt["status"] == "succeeded", receipt
        else:
            commerce.carts.complete(cart.id)
    invoice = commerce.invoices.create(buyer, order_id=order.id)
    commerce.invoices.send(invoice.id)
    commerce.invoices.record_payment(invoice.id, 120.0, "bank_transfer")
    payment = commerce.payments.create_exact("120.00", currency="USD", order_id=order.id, customer_id=buyer,
                                             payment_method="bank_transfer")
    commerce.payments.complete(payment.id)

    account = credit.get_credit_account_by_customer(buyer)
    assert (account.credit_limit, account.current_balance, account.available_credit, account.status) == \
        (500.0, 0.0, 500.0, "Active")
    assert (count(raw, "credit_holds"), count(raw, "credit_reservations"), count(raw, "credit_applications")) == \
        (0, 0, 0)
    assert count(raw, "credit_transactions") == journal_before
    check = credit.check_credit(buyer, 500.0)
    assert (check.approved, check.available_credit) == (True, 500.0)
    assert credit.get_over_limit_customers() == []
