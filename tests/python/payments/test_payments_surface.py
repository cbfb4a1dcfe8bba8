"""Black-box checks of the Python surface: classes, signatures, docs and attribute tables."""
import pytest

import kestrune_embedded as ke
from payment_checks_support import attribute_doc, attribute_names, method_names, open_commerce

CREATE_DOC = "\n".join([
    "Create a new payment.",
    "",
    "Args:",
    "    amount: Payment amount",
    '    currency: Currency code (default "USD")',
    "    order_id: Associated order UUID (optional)",
    "    customer_id: Customer UUID (optional)",
    "    payment_method: Payment method type (optional)",
    "",
    "Returns:",
    "    Payment: The created payment",
])

PAYMENTS = [
    ("create", "($self, amount, currency=None, order_id=None, customer_id=None, payment_method=None, idempotency_key=None)", CREATE_DOC),
    ("create_exact", "($self, amount, currency=None, order_id=None, customer_id=None, payment_method=None, idempotency_key=None)", "Create a payment from an exact decimal string."),
    ("get", "($self, id)", "Get a payment by ID."),
    ("list", "($self)", "List all payments."),
    ("complete", "($self, id)", "Mark payment as completed."),
    ("mark_failed", "($self, id, reason, code=None)", "Mark payment as failed."),
    ("create_refund", "($self, payment_id, amount, reason=None, idempotency_key=None)", "Create a refund for a payment."),
    ("create_refund_exact", "($self, payment_id, amount, reason=None, idempotency_key=None)", "Create a refund from an exact decimal string."),
    ("count", "($self)", "Count payments."),
]

GIFT_CARDS = [
    ("is_supported", "($self)", "Whether the gift-cards backend is available on this engine build."),
    ("create", "($self, initial_balance, currency, code=None, recipient_email=None, sender_name=None, message=None, expires_at=None)",
     'Create a gift card. `initial_balance` and money amounts are exact\ndecimal strings (e.g. "50.00"). `expires_at` is an RFC 3339 timestamp.'),
    ("get", "($self, id)", "Get a gift card by ID."),
    ("get_by_code", "($self, code)", "Get a gift card by its redemption code."),
    ("update", "($self, id, status=None, recipient_email=None)", "Update a gift card's status and/or recipient email."),
    ("list", "($self, status=None, code=None, limit=None, offset=None)", "List gift cards, optionally filtered by status and/or code."),
    ("charge", "($self, id, amount, reference_id=None)", "Charge (debit) an amount from a gift card. `amount` is a decimal string."),
    ("refund", "($self, id, amount, reference_id=None)", "Refund (credit) an amount to a gift card. `amount` is a decimal string."),
    ("disable", "($self, id)", "Disable a gift card so it can no longer be used."),
    ("get_transactions", "($self, gift_card_id)", "Get the transaction history for a gift card."),
]

STORE_CREDITS = [
    ("is_supported", "($self)", "Whether the store-credits backend is available on this engine build."),
    ("create", "($self, customer_id, amount, currency, reason=None, reference_id=None, note=None, expires_at=None)",
     'Issue a store credit to a customer. `amount` is an exact decimal string\n(e.g. "25.00"). `reason` is one of return, loyalty, compensation,\npromotion, manual, gift_card (defaults to "return"). `expires_at` is an\nRFC 3339 timestamp.'),
    ("get", "($self, id)", "Get a store credit by ID."),
    ("list", "($self, customer_id=None, status=None, reason=None, limit=None, offset=None)", "List store credits, optionally filtered by customer, status, or reason."),
    ("adjust", "($self, id, amount, note=None, reference_id=None)",
     'Adjust a store credit balance. `amount` is a signed decimal string\n("10.00" adds, "-10.00" subtracts). The balance may not go below zero.'),
    ("apply", "($self, id, amount, reference_id=None)",
     "Apply (redeem) an amount from a store credit, returning the ledger\ntransaction. `amount` is a decimal string."),
    ("get_transactions", "($self, store_credit_id)", "Get the transaction history for a store credit."),
]

PREPAYMENTS = [
    ("is_supported", "($self)", "Whether the prepayments backend is available on this engine build."),
    ("create", "($self, supplier_id, amount, currency=None, method=None, reference=None, memo=None)", "Create a prepayment."),
    ("get", "($self, id)", "Get a prepayment by ID."),
    ("list", "($self, supplier_id=None, status=None, limit=None, offset=None)", "List prepayments matching the filter."),
    ("apply", "($self, id, target_type, target_id, amount)",
     "Apply a prepayment against a bill or payment obligation.\n`target_type` is bill or payment_obligation."),
    ("list_applications", "($self, id)", "List applications for a prepayment."),
    ("reverse_application", "($self, id, application_id)", "Reverse a previously-recorded application."),
    ("refund", "($self, id)", "Refund the remaining balance, closing the prepayment."),
]


@pytest.mark.parametrize("cls,table", [
    (ke.Payments, PAYMENTS), (ke.GiftCards, GIFT_CARDS), (ke.StoreCredits, STORE_CREDITS), (ke.Prepayments, PREPAYMENTS),
], ids=["Payments", "GiftCards", "StoreCredits", "Prepayments"])
def test_api_methods_signatures_and_docs(cls, table):
    assert method_names(cls) == [row[0] for row in table]
    for name, sig, doc in table:
        method = getattr(cls, name)
        assert method.__text_signature__ == sig, name
        assert method.__doc__ == doc, name


RECORDS = {
    "Payment": (["id", "payment_number", "order_id", "invoice_id", "customer_id", "idempotency_key", "amount",
                 "amount_exact", "currency", "status", "payment_method", "version", "created_at", "updated_at"],
                {"amount_exact": "Exact base-10 amount. Prefer this field for calculations."}),
    "Refund": (["id", "payment_id", "idempotency_key", "amount", "amount_exact", "status", "reason", "created_at"],
               {"amount_exact": "Exact base-10 amount. Prefer this field for calculations."}),
    "GiftCard": (["id", "code", "initial_balance", "current_balance", "currency", "status", "recipient_email",
                  "sender_name", "message", "expires_at", "created_at", "updated_at"],
                 {"initial_balance": "Exact decimal string", "current_balance": "Exact decimal string"}),
    "GiftCardTransaction": (["id", "gift_card_id", "amount", "balance_after", "transaction_type", "reference_id", "created_at"],
                            {"amount": "Exact decimal string", "balance_after": "Exact decimal string"}),
    "StoreCredit": (["id", "customer_id", "original_balance", "current_balance", "currency", "status", "reason",
                     "reference_id", "note", "expires_at", "created_at", "updated_at"],
                    {"original_balance": "Exact decimal string", "current_balance": "Exact decimal string"}),
    "StoreCreditTransaction": (["id", "store_credit_id", "amount", "balance_after", "transaction_type", "reference_id", "created_at"],
                               {"amount": "Exact decimal string (positive = credit, negative = debit)",
                                "balance_after": "Exact decimal string"}),
    "Prepayment": (["id", "number", "supplier_id", "amount", "remaining", "currency", "status", "method", "reference",
                    "memo", "created_at", "updated_at"],
                   {"amount": "Exact decimal string", "remaining": "Exact decimal string",
                    "status": "open, applied, refunded, cancelled"}),
    "PrepaymentApplication": (["id", "prepayment_id", "target_type", "target_id", "amount", "reversed", "created_at"],
                              {"target_type": "bill or payment_obligation", "amount": "Exact decimal string"}),
}


@pytest.mark.parametrize("name", sorted(RECORDS))
def test_record_attributes_in_order_with_docs(name):
    cls = getattr(ke, name)
    attrs, docs = RECORDS[name]
    assert attribute_names(cls) == attrs
    for attr in attrs:
        assert attribute_doc(cls, attr) == docs.get(attr), attr


@pytest.mark.parametrize("name,doc", [
    ("Payments", "Payment processing operations."),
    ("Payment", "Payment data returned from operations."),
    ("Refund", "Refund data returned from operations."),
    ("Prepayments", "Prepayment operations. Money is exchanged as exact decimal strings,\nenums as snake_case strings."),
    ("Prepayment", "Cash paid to a supplier in advance. Money values are exact decimal strings."),
    ("PrepaymentApplication", "An application of a prepayment against a bill or payment obligation."),
    ("GiftCards", None), ("GiftCard", None), ("GiftCardTransaction", None),
    ("StoreCredits", None), ("StoreCredit", None), ("StoreCreditTransaction", None),
])
def test_class_docs(name, doc):
    assert getattr(ke, name).__doc__ == doc


def test_classes_cannot_be_constructed_and_records_are_read_only(tmp_path):
    for name in ["Payments", "Payment", "Refund", "GiftCards", "GiftCard", "GiftCardTransaction", "StoreCredits",
                 "StoreCredit", "StoreCreditTransaction", "Prepayments", "Prepayment", "PrepaymentApplication"]:
        with pytest.raises(TypeError):
            getattr(ke, name)()
    com, _ = open_commerce(tmp_path)
    payment = com.payments.create(5.0)
    with pytest.raises(AttributeError):
        payment.amount = 1.0
    assert payment == payment and payment != com.payments.get(payment.id)


def test_commerce_attributes_hand_out_new_objects(tmp_path):
    com, _ = open_commerce(tmp_path)
    assert type(com.payments) is ke.Payments and com.payments is not com.payments
    assert type(com.gift_cards) is ke.GiftCards
    assert type(com.store_credits) is ke.StoreCredits
    assert type(com.prepayments) is ke.Prepayments
    assert ke.Commerce.prepayments.__doc__ == "Get the prepayments API (advance payments to suppliers)."
    assert not hasattr(ke.Payments, "is_supported")
    assert com.gift_cards.is_supported() is True
    assert com.store_credits.is_supported() is True
    assert com.prepayments.is_supported() is True
