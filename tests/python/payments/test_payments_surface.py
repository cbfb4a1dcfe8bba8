"""Black-box checks of the Python surface: classes, signatures, docs and attribute tables."""
import pytest

import kestrune_embedded as ke
from payment_checks_support import attribute_doc, attribute_names, method_names, open_commerce
from text_signatures import METHODS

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
    ("create", METHODS["Payments"]["create"], CREATE_DOC),
    ("create_exact", METHODS["Payments"]["create_exact"], "Create a payment from an exact decimal string."),
    ("get", METHODS["Payments"]["get"], "Get a payment by ID."),
    ("list", METHODS["Payments"]["list"], "List all payments."),
    ("complete", METHODS["Payments"]["complete"], "Mark payment as completed."),
    ("mark_failed", METHODS["Payments"]["mark_failed"], "Mark payment as failed."),
    ("create_refund", METHODS["Payments"]["create_refund"], "Create a refund for a payment."),
    ("create_refund_exact", METHODS["Payments"]["create_refund_exact"], "Create a refund from an exact decimal string."),
    ("count", METHODS["Payments"]["count"], "Count payments."),
]

GIFT_CARDS = [
    ("is_supported", METHODS["GiftCards"]["is_supported"], "Whether the gift-cards backend is available on this engine build."),
    ("create", METHODS["GiftCards"]["create"],
     'Create a gift card. `initial_balance` and money amounts are exact\ndecimal strings (e.g. "50.00"). `expires_at` is an RFC 3339 timestamp.'),
    ("get", METHODS["GiftCards"]["get"], "Get a gift card by ID."),
    ("get_by_code", METHODS["GiftCards"]["get_by_code"], "Get a gift card by its redemption code."),
    ("update", METHODS["GiftCards"]["update"], "Update a gift card's status and/or recipient email."),
    ("list", METHODS["GiftCards"]["list"], "List gift cards, optionally filtered by status and/or code."),
    ("charge", METHODS["GiftCards"]["charge"], "Charge (debit) an amount from a gift card. `amount` is a decimal string."),
    ("refund", METHODS["GiftCards"]["refund"], "Refund (credit) an amount to a gift card. `amount` is a decimal string."),
    ("disable", METHODS["GiftCards"]["disable"], "Disable a gift card so it can no longer be used."),
    ("get_transactions", METHODS["GiftCards"]["get_transactions"], "Get the transaction history for a gift card."),
]

STORE_CREDITS = [
    ("is_supported", METHODS["StoreCredits"]["is_supported"], "Whether the store-credits backend is available on this engine build."),
    ("create", METHODS["StoreCredits"]["create"],
     'Issue a store credit to a customer. `amount` is an exact decimal string\n(e.g. "25.00"). `reason` is one of return, loyalty, compensation,\npromotion, manual, gift_card (defaults to "return"). `expires_at` is an\nRFC 3339 timestamp.'),
    ("get", METHODS["StoreCredits"]["get"], "Get a store credit by ID."),
    ("list", METHODS["StoreCredits"]["list"], "List store credits, optionally filtered by customer, status, or reason."),
    ("adjust", METHODS["StoreCredits"]["adjust"],
     'Adjust a store credit balance. `amount` is a signed decimal string\n("10.00" adds, "-10.00" subtracts). The balance may not go below zero.'),
    ("apply", METHODS["StoreCredits"]["apply"],
     "Apply (redeem) an amount from a store credit, returning the ledger\ntransaction. `amount` is a decimal string."),
    ("get_transactions", METHODS["StoreCredits"]["get_transactions"], "Get the transaction history for a store credit."),
]

PREPAYMENTS = [
    ("is_supported", METHODS["Prepayments"]["is_supported"], "Whether the prepayments backend is available on this engine build."),
    ("create", METHODS["Prepayments"]["create"], "Create a prepayment."),
    ("get", METHODS["Prepayments"]["get"], "Get a prepayment by ID."),
    ("list", METHODS["Prepayments"]["list"], "List prepayments matching the filter."),
    ("apply", METHODS["Prepayments"]["apply"],
     "Apply a prepayment against a bill or payment obligation.\n`target_type` is bill or payment_obligation."),
    ("list_applications", METHODS["Prepayments"]["list_applications"], "List applications for a prepayment."),
    ("reverse_application", METHODS["Prepayments"]["reverse_application"], "Reverse a previously-recorded application."),
    ("refund", METHODS["Prepayments"]["refund"], "Refund the remaining balance, closing the prepayment."),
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
