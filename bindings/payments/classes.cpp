// Python classes of the payments and stored value area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/payments/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/domains/payments/gift_cards/model.hpp"
#include "engine/domains/payments/model.hpp"
#include "engine/domains/payments/prepayments/model.hpp"
#include "engine/domains/payments/store_credits/model.hpp"

namespace kestrune::py {
namespace {

// Describes the area's Python classes as data: tables of methods, attributes and accepted texts,
// then one ClassDecl per class that names its tables. A service class such as Payments is an
// ApiObject with methods and enums; a record class such as Payment is a RecordObject around its
// struct, with fields. A call goes through a method row to its entry point, and the record it
// returns is read through the getters of a field table. Enums are linked by name only:
// "@GiftCardStatus" in a parameter or field type means the EnumDecl of that name, so both must be
// renamed together.
constexpr const char* kExactAmountDoc = "Exact base-10 amount. Prefer this field for calculations.";
// Attribute doc shared by the money fields that exist only as text. The amount_exact fields use
// the longer text above, as a float amount stands beside them.
constexpr const char* kExactDecimal = "Exact decimal string";

// Lists the texts that create_exact can read as a method. The enum table takes the function
// itself, not a finished list, so the texts come from the payments domain code when it is called
// and are not kept here by hand.
std::vector<std::string> payment_method_texts() {
  std::vector<std::string> out;
  // Each string_view is copied into a std::string of its own. That conversion is explicit, so
  // emplace_back works where push_back(text) would not compile.
  for (std::string_view text : payments::payment_method_readable_texts()) out.emplace_back(text);
  return out;
}

// The float road reads only a few of the methods; these are the texts of the
// full table that it reads as the full table does.
std::vector<std::string> basic_payment_method_texts() {
  // Filled in the order of the full table, so the result is that table with some texts left out.
  std::vector<std::string> out;
  for (std::string_view text : payments::payment_method_readable_texts()) {
    // Both parsers get the same text, and it is kept only if they agree. A text the simple parser
    // does not know comes back from it as credit_card; if the full parser gives another method,
    // the two differ and the text is dropped. If the full parser reads it as credit_card too, it
    // stays, since both roads then reach the same method. A text newly taught to the simple parser
    // shows up here without an edit, provided the full table has it with the same meaning.
    if (payments::payment_method_from_simple_text(std::string(text)) == payments::parse_payment_method(text))
      out.emplace_back(text);
  }
  return out;
}

// Note for the enums whose unknown texts are refused. It does not fit the two payment method
// enums, which turn an unknown text into credit_card.
constexpr const char* kFoldedRefused = "ASCII case is ignored; any other text is refused";

// An entry is a name, a function that lists the texts, and a note on the texts. The first two are
// inputs: create takes BasicPaymentMethod and create_exact takes PaymentMethod, so one text can
// give two results. With a text that only the full table knows, create makes a credit_card payment
// while create_exact uses the method named. PaymentRecordMethod is a separate list because a
// record's texts come from payment_method_text and the inputs from the readable texts, and the two
// sets need not be equal.
const EnumDecl kPaymentsEnums[] = {
    {"BasicPaymentMethod", basic_payment_method_texts,
     "the text is lower-cased first; any other text is taken as credit_card"},
    {"PaymentMethod", payment_method_texts, "ASCII case is ignored; any other text is taken as credit_card"},
    // What a payment and a refund read back, from the tables their
    // conversions render by.
    {"PaymentTransactionStatus",
     enum_texts<payments::PaymentTransactionStatus, payments::payment_status_text>, "the texts a record reads back"},
    {"RefundStatus", enum_texts<payments::RefundStatus, payments::refund_status_text>, "the texts a record reads back"},
    {"PaymentRecordMethod", enum_texts<payments::PaymentMethodType, payments::payment_method_text>,
     "the texts a record reads back"},
};

// GiftCardStatus works in both directions: update and list take it, and the status attribute of a
// card reads it back. GiftCardTransactionType is only read, so its note says nothing of refused
// texts. enum_texts builds both lists from the function that renders the enum value, so a spelling
// changed in the domain code reaches these declarations without an edit here.
const EnumDecl kGiftCardsEnums[] = {
    {"GiftCardStatus",
     enum_texts<payments::GiftCardStatus, payments::gift_card_status_text, payments::GiftCardStatus::Disabled>,
     kFoldedRefused},
    // What a card's transaction reads back, from the table its conversion
    // renders by.
    {"GiftCardTransactionType",
     enum_texts<payments::GiftCardTransactionType, payments::gift_card_transaction_type_text>,
     "the texts a record reads back"},
};

// StoreCreditReason appears twice under one name: the first entry passes
// StoreCreditReason::GiftCard as a third template argument, the second passes none, and both must
// yield the same texts. The doc of create also lists the reasons by hand (return, loyalty,
// compensation, promotion, manual, gift_card), so a new reason needs an edit there as well.
// StoreCreditStatus has a single entry, used by the list filter and by a credit's status
// attribute.
const EnumDecl kStoreCreditsEnums[] = {
    {"StoreCreditStatus",
     enum_texts<payments::StoreCreditStatus, payments::store_credit_status_text,
                payments::StoreCreditStatus::Voided>,
     kFoldedRefused},
    {"StoreCreditReason",
     enum_texts<payments::StoreCreditReason, payments::store_credit_reason_text,
                payments::StoreCreditReason::GiftCard>,
     kFoldedRefused},
    // A credit reads its reason as create takes it, every reason from the
    // table the conversion renders by (the stub writer stops the build if the
    // two ever differ); what its transactions read back, from theirs.
    {"StoreCreditReason", enum_texts<payments::StoreCreditReason, payments::store_credit_reason_text>, kFoldedRefused},
    {"StoreCreditTransactionType",
     enum_texts<payments::StoreCreditTransactionType, payments::store_credit_transaction_type_text>,
     "the texts a record reads back"},
};

// ApplicationTargetType is entered twice in the way StoreCreditReason is above. Its texts, bill
// and payment_obligation, are also written out in the docs of apply and of the target_type
// attribute, and the four prepayment statuses in the doc of the status attribute. Those literals
// do not follow the enums, so a new value means changing them by hand.
const EnumDecl kPrepaymentsEnums[] = {
    {"PrepaymentStatus",
     enum_texts<payments::PrepaymentStatus, payments::prepayment_status_text, payments::PrepaymentStatus::Cancelled>,
     kFoldedRefused},
    {"ApplicationTargetType",
     enum_texts<payments::PrepaymentTargetType, payments::prepayment_target_type_text,
                payments::PrepaymentTargetType::PaymentObligation>,
     kFoldedRefused},
    // An application reads its target's type as apply takes it, every type
    // from the table the conversion renders by (the stub writer stops the
    // build if the two ever differ).
    {"ApplicationTargetType", enum_texts<payments::PrepaymentTargetType, payments::prepayment_target_type_text>,
     kFoldedRefused},
};

// A row holds the Python name, the entry point, its parameter table, a doc text, the return
// annotation and further notes. Only this pairing ties a parameter table to its entry point:
// kPaymentsGetParams and kPaymentsCompleteParams have the same content, so a mix-up would compile
// and stay unseen until one of them changed. In the notes of create, a plus sign marks an argument
// that the doc text already describes; idempotency_key is not described there and has none. The
// notes quote error messages word for word, so a reworded message must be changed here too.
const MethodRow kPaymentsMethods[] = {
    {"create", KPY_METHOD(payments_create), kPaymentsCreateParams,
     "Create a new payment.\n"
     "\n"
     "Args:\n"
     "    amount: Payment amount\n"
     "    currency: Currency code (default \"USD\")\n"
     "    order_id: Associated order UUID (optional)\n"
     "    customer_id: Customer UUID (optional)\n"
     "    payment_method: Payment method type (optional)\n"
     "\n"
     "Returns:\n"
     "    Payment: The created payment",
     "-> Payment",
     "A currency text that is not three letters is ignored without an error and the payment is\n"
     "made in \"USD\"; a payment_method text other than those listed gives \"credit_card\".\n"
     "\n"
     "Args:\n"
     "    +order_id: Default None: a payment for no order; with an order, its payments may not exceed its\n"
     "        total (an id that names no order sets no cap)\n"
     "    +customer_id: Default None: no customer, and none is taken from the order; an id is stored\n"
     "        without a check that the customer exists\n"
     "    +payment_method: Default None: \"credit_card\"\n"
     "    idempotency_key: Key that makes a retry safe: a later create with the same key, amount,\n"
     "        currency and order returns the payment already made, unchanged, whatever customer and\n"
     "        payment method it names; one with another amount, currency or order under that key is\n"
     "        refused (\"Failed to create payment: Conflict: idempotency key was already used for a\n"
     "        different request\") and writes nothing (default None)"},
    {"create_exact", KPY_METHOD(payments_create_exact), kPaymentsCreateExactParams,
     "Create a payment from an exact decimal string.",
     "-> Payment",
     "Args:\n"
     "    amount: Payment amount as an exact decimal text (e.g. \"19.99\"), not negative, with\n"
     "        at most the currency's decimal places once trailing zeros are dropped; it is kept\n"
     "        as written (\"1.000\" stays 1.000), and digits past the 28th place are rounded\n"
     "        away before the places are counted\n"
     "    currency: Three-letter currency code in any case (default None: \"USD\"); any other\n"
     "        text is refused\n"
     "    order_id: UUID of the order paid; completing the payment may not take the order over\n"
     "        its total (default None)\n"
     "    customer_id: UUID of the paying customer (default None)\n"
     "    payment_method: How the payment is made: a PaymentMethod text (default None:\n"
     "        \"credit_card\")\n"
     "    idempotency_key: Key that makes a retry safe: a later create with the same key, amount,\n"
     "        currency and order returns the payment already made, unchanged, whatever customer and\n"
     "        payment method it names; one with another amount, currency or order under that key is\n"
     "        refused (\"Failed to create payment: Conflict: idempotency key was already used for a\n"
     "        different request\") and writes nothing (default None)\n"
     "\n"
     "Raises:\n"
     "    ValueError: for an amount it cannot read as money of the currency, before anything is\n"
     "        written: one with more places than the currency has (\"money amount 1.005 exceeds the\n"
     "        2-decimal scale for USD\") or no decimal number (\"invalid decimal money amount: 1,5\");\n"
     "        for a currency that is not three letters (\"Invalid currency: ...\"), and for an\n"
     "        order_id or customer_id that is no UUID. Not a RuntimeError: a handler of RuntimeError\n"
     "        alone does not catch it\n"
     "    RuntimeError: \"Failed to create payment: ...\" for what the engine refuses (a negative\n"
     "        amount: \"Invalid input: amount - cannot be negative\"; a reused idempotency_key with\n"
     "        another amount, currency or order: \"Conflict: ...\")"},
    {"get", KPY_METHOD(payments_get), kPaymentsGetParams, "Get a payment by ID.",
     "-> Payment | None",
     "Args:\n"
     "    id: UUID of the payment\n"
     "\n"
     "Returns:\n"
     "    The payment, or None when no payment has that id."},
    {"list", KPY_METHOD(payments_list), {}, "List all payments.",
     "-> list[Payment]"},
    {"complete", KPY_METHOD(payments_complete), kPaymentsCompleteParams, "Mark payment as completed.",
     "-> Payment",
     "Any payment can be completed, whatever its status.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the payment; it may not take its order over the order's total\n"
     "\n"
     "Returns:\n"
     "    The completed payment."},
    {"mark_failed", KPY_METHOD(payments_mark_failed), kPaymentsMarkFailedParams,
     "Mark payment as failed.",
     "-> Payment",
     "Any payment can be marked failed, whatever its status.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the payment\n"
     "    reason: Why the payment failed, free text (an empty text is kept)\n"
     "    code: Failure code from the processor (default None: a stored code is cleared)\n"
     "\n"
     "Returns:\n"
     "    The failed payment."},
    {"create_refund", KPY_METHOD(payments_create_refund), kPaymentsCreateRefundParams,
     "Create a refund for a payment.",
     "-> Refund",
     "The refund is created \"pending\" and counts against the refundable balance at once; no\n"
     "method of this class completes it.\n"
     "\n"
     "Args:\n"
     "    payment_id: UUID of the payment, which must be \"completed\" or \"partially_refunded\"\n"
     "    amount: Amount to refund, as a float, above zero and at most what is left to refund\n"
     "    reason: Why the refund is made, free text (default None)\n"
     "    idempotency_key: Key that makes a retry safe (default None)"},
    {"create_refund_exact", KPY_METHOD(payments_create_refund_exact), kPaymentsCreateRefundExactParams,
     "Create a refund from an exact decimal string.",
     "-> Refund",
     "The refund is created \"pending\" and counts against the refundable balance at once; no\n"
     "method of this class completes it.\n"
     "\n"
     "Args:\n"
     "    payment_id: UUID of the payment, which must be \"completed\" or \"partially_refunded\"\n"
     "    amount: Amount to refund as an exact decimal text, above zero, at most what is left\n"
     "        to refund, with at most the payment currency's decimal places once trailing zeros\n"
     "        are dropped; it is kept as written (\"1.000\" stays 1.000), and digits past the\n"
     "        28th place are rounded away before the places are counted\n"
     "    reason: Why the refund is made, free text (default None)\n"
     "    idempotency_key: Key that makes a retry safe (default None)\n"
     "\n"
     "Raises:\n"
     "    ValueError: for an amount it cannot read as money of the payment's currency, before\n"
     "        anything is written: one with more places than the currency has (\"money amount 1.005\n"
     "        exceeds the 2-decimal scale for USD\") or no decimal number (\"invalid decimal money\n"
     "        amount: 1,5\"); for a payment_id that is no UUID, and \"Payment not found\" when no\n"
     "        payment has that id. Not a RuntimeError: a handler of RuntimeError alone does not\n"
     "        catch it\n"
     "    RuntimeError: \"Failed to create refund: ...\" for what the engine refuses (an amount of\n"
     "        zero or less, or above what is left to refund)"},
    {"count", KPY_METHOD(payments_count), {}, "Count payments.",
     "-> int"},
};

// Each row joins a Python name to a getter made for one member of PaymentPy. The compiler checks
// that the member exists, but not that the string beside it matches, so a copied row must be
// changed in both places. The last column is filled only where the attribute holds one of a fixed
// set of texts, and names that enum. amount and amount_exact show the same sum; adding doubles
// drifts (0.1 + 0.2 gives 0.30000000000000004), so totals belong on the exact text.
const AttrRow kPaymentFields[] = {
    {"id", get_field<PaymentPy, &PaymentPy::id>, nullptr, nullptr},
    {"payment_number", get_field<PaymentPy, &PaymentPy::payment_number>, nullptr, nullptr},
    {"order_id", get_field<PaymentPy, &PaymentPy::order_id>, nullptr, nullptr},
    {"invoice_id", get_field<PaymentPy, &PaymentPy::invoice_id>, nullptr, nullptr},
    {"customer_id", get_field<PaymentPy, &PaymentPy::customer_id>, nullptr, nullptr},
    {"idempotency_key", get_field<PaymentPy, &PaymentPy::idempotency_key>, nullptr, nullptr},
    {"amount", get_field<PaymentPy, &PaymentPy::amount>, nullptr, nullptr},
    {"amount_exact", get_field<PaymentPy, &PaymentPy::amount_exact>, nullptr, kExactAmountDoc},
    {"currency", get_field<PaymentPy, &PaymentPy::currency>, nullptr, nullptr},
    {"status", get_field<PaymentPy, &PaymentPy::status>, nullptr, nullptr, nullptr, "str @PaymentTransactionStatus"},
    {"payment_method", get_field<PaymentPy, &PaymentPy::payment_method>, nullptr, nullptr, nullptr,
     "str @PaymentRecordMethod"},
    {"version", get_field<PaymentPy, &PaymentPy::version>, nullptr, nullptr},
    {"created_at", get_field<PaymentPy, &PaymentPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<PaymentPy, &PaymentPy::updated_at>, nullptr, nullptr},
};

// status refers to RefundStatus, not to the PaymentTransactionStatus of a payment, as the two are
// separate enums in the domain code. reason is free text and so names no enum. There is no
// currency row: a caller who holds only a Refund finds the currency through payment_id.
const AttrRow kRefundFields[] = {
    {"id", get_field<RefundPy, &RefundPy::id>, nullptr, nullptr},
    {"payment_id", get_field<RefundPy, &RefundPy::payment_id>, nullptr, nullptr},
    {"idempotency_key", get_field<RefundPy, &RefundPy::idempotency_key>, nullptr, nullptr},
    {"amount", get_field<RefundPy, &RefundPy::amount>, nullptr, nullptr},
    {"amount_exact", get_field<RefundPy, &RefundPy::amount_exact>, nullptr, kExactAmountDoc},
    {"status", get_field<RefundPy, &RefundPy::status>, nullptr, nullptr, nullptr, "str @RefundStatus"},
    {"reason", get_field<RefundPy, &RefundPy::reason>, nullptr, nullptr},
    {"created_at", get_field<RefundPy, &RefundPy::created_at>, nullptr, nullptr},
};

// is_supported is one template shared by three service classes, and its number is all that
// separates this row's function from theirs; a copied row with the number unchanged would give the
// other class's answer. The rules in the notes work together like this: a card of 50.00 charged
// 50.00 becomes depleted, and a refund of 20.00 then makes it active with a balance of 20.00. Its
// history shows those two transactions only, because the initial 50.00 writes none.
const MethodRow kGiftCardsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<0>)), {},
     "Whether the gift-cards backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(gift_cards_create), kGiftCardsCreateParams,
     "Create a gift card. `initial_balance` and money amounts are exact\n"
     "decimal strings (e.g. \"50.00\"). `expires_at` is an RFC 3339 timestamp.",
     "-> GiftCard",
     "The initial balance writes no transaction, and neither it nor expires_at is checked\n"
     "beyond a balance below zero being refused.\n"
     "\n"
     "Args:\n"
     "    initial_balance: Starting balance as an exact decimal text, zero or more\n"
     "    currency: Three-letter currency code in any case\n"
     "    code: Redemption code, kept exactly as given and unique over all cards (default\n"
     "        None: a generated code such as \"1A2B-3C4D-5E6F-4A7B\")\n"
     "    recipient_email: E-mail address of the recipient, not checked (default None)\n"
     "    sender_name: Name of the giver (default None)\n"
     "    message: Message to the recipient (default None)\n"
     "    expires_at: RFC 3339 instant with an offset after which charges are refused (default\n"
     "        None: never)"},
    {"get", KPY_METHOD(gift_cards_get), kGiftCardsGetParams, "Get a gift card by ID.",
     "-> GiftCard | None",
     "Args:\n"
     "    id: UUID of the gift card\n"
     "\n"
     "Returns:\n"
     "    The gift card, or None when no card has that id."},
    {"get_by_code", KPY_METHOD(gift_cards_get_by_code), kGiftCardsGetByCodeParams,
     "Get a gift card by its redemption code.",
     "-> GiftCard | None",
     "Args:\n"
     "    code: Redemption code, matched exactly (letter case counts)\n"
     "\n"
     "Returns:\n"
     "    The gift card, or None when no card has that code."},
    {"update", KPY_METHOD(gift_cards_update), kGiftCardsUpdateParams,
     "Update a gift card's status and/or recipient email.",
     "-> GiftCard",
     "Any status may be written over any other, whatever the balance.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the gift card\n"
     "    status: New status: a GiftCardStatus text (default None: unchanged)\n"
     "    recipient_email: New recipient e-mail address (default None: unchanged)"},
    {"list", KPY_METHOD(gift_cards_list), kGiftCardsListParams,
     "List gift cards, optionally filtered by status and/or code.",
     "-> list[GiftCard]",
     "Answers every row it matches, however many, without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "Without a limit every matching card is returned.\n"
     "\n"
     "Args:\n"
     "    status: Only cards with this GiftCardStatus text (default None: any)\n"
     "    code: Only the card with exactly this code (default None: any)\n"
     "    limit: Most cards to return (default None: all of them)\n"
     "    offset: Cards to skip, newest first, before the first one returned (default none)\n"
     "\n"
     "Returns:\n"
     "    The cards, newest first."},
    {"charge", KPY_METHOD(gift_cards_charge), kGiftCardsChargeParams,
     "Charge (debit) an amount from a gift card. `amount` is a decimal string.",
     "-> GiftCardTransaction",
     "The amount is not compared with the card's currency or its decimal places.\n"
     "\n"
     "Args:\n"
     "    id: UUID of an \"active\" gift card that has not expired\n"
     "    amount: Amount to take as an exact decimal text, above zero and at most the balance\n"
     "    reference_id: Your reference for the charge, e.g. an order id, free text (default\n"
     "        None)\n"
     "\n"
     "Returns:\n"
     "    The new transaction; a charge to a zero balance makes the card \"depleted\"."},
    {"refund", KPY_METHOD(gift_cards_refund), kGiftCardsRefundParams,
     "Refund (credit) an amount to a gift card. `amount` is a decimal string.",
     "-> GiftCardTransaction",
     "A refund may raise the balance above the initial balance.\n"
     "\n"
     "Args:\n"
     "    id: UUID of a gift card that is not \"disabled\"\n"
     "    amount: Amount to give back as an exact decimal text, above zero\n"
     "    reference_id: Your reference for the refund, free text (default None)\n"
     "\n"
     "Returns:\n"
     "    The new transaction; a depleted card becomes \"active\" again."},
    {"disable", KPY_METHOD(gift_cards_disable), kGiftCardsDisableParams,
     "Disable a gift card so it can no longer be used.",
     "-> GiftCard",
     "Args:\n"
     "    id: UUID of the gift card"},
    {"get_transactions", KPY_METHOD(gift_cards_get_transactions), kGiftCardsGetTransactionsParams,
     "Get the transaction history for a gift card.",
     "-> list[GiftCardTransaction]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    gift_card_id: UUID of the gift card\n"
     "\n"
     "Returns:\n"
     "    Its charges and refunds, newest first."},
};

// Money is shown as text alone, with no float beside it as in Payment. current_balance can exceed
// initial_balance, because a refund is not capped by it: a card of 50.00 charged 10.00 and
// refunded 30.00 stands at 70.00. Code that takes the difference of the two as the amount spent
// would then get -20.00. A card without expires_at has no expiry.
const AttrRow kGiftCardFields[] = {
    {"id", get_field<GiftCardPy, &GiftCardPy::id>, nullptr, nullptr},
    {"code", get_field<GiftCardPy, &GiftCardPy::code>, nullptr, nullptr},
    {"initial_balance", get_field<GiftCardPy, &GiftCardPy::initial_balance>, nullptr, kExactDecimal},
    {"current_balance", get_field<GiftCardPy, &GiftCardPy::current_balance>, nullptr, kExactDecimal},
    {"currency", get_field<GiftCardPy, &GiftCardPy::currency>, nullptr, nullptr},
    {"status", get_field<GiftCardPy, &GiftCardPy::status>, nullptr, nullptr, nullptr, "str @GiftCardStatus"},
    {"recipient_email", get_field<GiftCardPy, &GiftCardPy::recipient_email>, nullptr, nullptr},
    {"sender_name", get_field<GiftCardPy, &GiftCardPy::sender_name>, nullptr, nullptr},
    {"message", get_field<GiftCardPy, &GiftCardPy::message>, nullptr, nullptr},
    {"expires_at", get_field<GiftCardPy, &GiftCardPy::expires_at>, nullptr, nullptr},
    {"created_at", get_field<GiftCardPy, &GiftCardPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<GiftCardPy, &GiftCardPy::updated_at>, nullptr, nullptr},
};

// The doc of amount says nothing about a sign, unlike that of a store credit transaction, so
// transaction_type is the field that tells a charge from a refund. reference_id is whatever text
// the caller passed to charge or refund, and may be absent.
const AttrRow kGiftCardTransactionFields[] = {
    {"id", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::id>, nullptr, nullptr},
    {"gift_card_id", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::gift_card_id>, nullptr, nullptr},
    {"amount", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::amount>, nullptr, kExactDecimal},
    {"balance_after", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::balance_after>, nullptr,
     kExactDecimal},
    {"transaction_type", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::transaction_type>, nullptr,
     nullptr, nullptr, "str @GiftCardTransactionType"},
    {"reference_id", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::reference_id>, nullptr, nullptr},
    {"created_at", get_field<GiftCardTransactionPy, &GiftCardTransactionPy::created_at>, nullptr, nullptr},
};

// adjust and apply both change the balance but treat the amount differently. On a credit of 25.00,
// apply with "10.00" leaves 15.00; adjust needs "-10.00" for that, and with "10.00" makes it
// 35.00. They also answer differently, adjust with the credit and apply with the transaction, and
// only apply is stopped by expires_at. A depleted credit can be adjusted but not applied, so
// adding to it by adjust is the way to bring money back onto it.
const MethodRow kStoreCreditsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<1>)), {},
     "Whether the store-credits backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(store_credits_create), kStoreCreditsCreateParams,
     "Issue a store credit to a customer. `amount` is an exact decimal string\n"
     "(e.g. \"25.00\"). `reason` is one of return, loyalty, compensation,\n"
     "promotion, manual, gift_card (defaults to \"return\"). `expires_at` is an\n"
     "RFC 3339 timestamp.",
     "-> StoreCredit",
     "Args:\n"
     "    customer_id: UUID of the customer credited\n"
     "    amount: Amount issued as an exact decimal text, above zero\n"
     "    currency: Three-letter currency code in any case\n"
     "    reason: Why the credit is issued: a StoreCreditReason text (default None: \"return\")\n"
     "    reference_id: Your reference, e.g. the return's id, free text (default None)\n"
     "    note: Free-text note (default None)\n"
     "    expires_at: RFC 3339 instant with an offset after which the credit cannot be applied\n"
     "        (default None: never)"},
    {"get", KPY_METHOD(store_credits_get), kStoreCreditsGetParams, "Get a store credit by ID.",
     "-> StoreCredit | None",
     "Args:\n"
     "    id: UUID of the store credit\n"
     "\n"
     "Returns:\n"
     "    The store credit, or None when no credit has that id."},
    {"list", KPY_METHOD(store_credits_list), kStoreCreditsListParams,
     "List store credits, optionally filtered by customer, status, or reason.",
     "-> list[StoreCredit]",
     "Answers every row it matches, however many, without a limit; a limit is taken as given (docs/lists.md).\n\n"
     "Without a limit every matching credit is returned.\n"
     "\n"
     "Args:\n"
     "    customer_id: Only credits of this customer UUID (default None: any)\n"
     "    status: Only credits with this StoreCreditStatus text (default None: any)\n"
     "    reason: Only credits issued for this StoreCreditReason text (default None: any)\n"
     "    limit: Most credits to return (default None: all of them)\n"
     "    offset: Credits to skip, newest first, before the first one returned (default none)"},
    {"adjust", KPY_METHOD(store_credits_adjust), kStoreCreditsAdjustParams,
     "Adjust a store credit balance. `amount` is a signed decimal string\n"
     "(\"10.00\" adds, \"-10.00\" subtracts). The balance may not go below zero.",
     "-> StoreCredit",
     "Only an \"active\" or \"depleted\" credit can be adjusted; its expires_at is not looked at.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the store credit\n"
     "    amount: Signed change as an exact decimal text: the sign decides whether it adds or\n"
     "        subtracts\n"
     "    note: Why the balance is adjusted, free text (default None)\n"
     "    reference_id: Your reference, free text (default None)"},
    {"apply", KPY_METHOD(store_credits_apply), kStoreCreditsApplyParams,
     "Apply (redeem) an amount from a store credit, returning the ledger\n"
     "transaction. `amount` is a decimal string.",
     "-> StoreCreditTransaction",
     "Args:\n"
     "    id: UUID of an \"active\" store credit that has not expired\n"
     "    amount: Amount to spend as an exact decimal text, above zero and at most the balance\n"
     "    reference_id: Your reference, e.g. an order id, free text (default None)\n"
     "\n"
     "Returns:\n"
     "    The new transaction, whose amount is the negated amount spent."},
    {"get_transactions", KPY_METHOD(store_credits_get_transactions), kStoreCreditsGetTransactionsParams,
     "Get the transaction history for a store credit.",
     "-> list[StoreCreditTransaction]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    store_credit_id: UUID of the store credit\n"
     "\n"
     "Returns:\n"
     "    Its transactions, newest first."},
};

// Unlike the free-text reason of a refund, reason here is one of a fixed set, so its type names
// the same StoreCreditReason that create takes. current_balance can pass original_balance when
// adjust adds to the credit, so the original is no upper limit.
const AttrRow kStoreCreditFields[] = {
    {"id", get_field<StoreCreditPy, &StoreCreditPy::id>, nullptr, nullptr},
    {"customer_id", get_field<StoreCreditPy, &StoreCreditPy::customer_id>, nullptr, nullptr},
    {"original_balance", get_field<StoreCreditPy, &StoreCreditPy::original_balance>, nullptr, kExactDecimal},
    {"current_balance", get_field<StoreCreditPy, &StoreCreditPy::current_balance>, nullptr, kExactDecimal},
    {"currency", get_field<StoreCreditPy, &StoreCreditPy::currency>, nullptr, nullptr},
    {"status", get_field<StoreCreditPy, &StoreCreditPy::status>, nullptr, nullptr, nullptr, "str @StoreCreditStatus"},
    {"reason", get_field<StoreCreditPy, &StoreCreditPy::reason>, nullptr, nullptr, nullptr,
     "str @StoreCreditReason"},
    {"reference_id", get_field<StoreCreditPy, &StoreCreditPy::reference_id>, nullptr, nullptr},
    {"note", get_field<StoreCreditPy, &StoreCreditPy::note>, nullptr, nullptr},
    {"expires_at", get_field<StoreCreditPy, &StoreCreditPy::expires_at>, nullptr, nullptr},
    {"created_at", get_field<StoreCreditPy, &StoreCreditPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<StoreCreditPy, &StoreCreditPy::updated_at>, nullptr, nullptr},
};

// amount has its own doc text because its sign gives the direction: applying 10.00 to a credit of
// 25.00 gives an amount of -10.00 and a balance_after of 15.00. Code shared with gift card
// transactions must not assume that both record a debit in the same way.
const AttrRow kStoreCreditTransactionFields[] = {
    {"id", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::id>, nullptr, nullptr},
    {"store_credit_id", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::store_credit_id>,
     nullptr, nullptr},
    {"amount", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::amount>, nullptr,
     "Exact decimal string (positive = credit, negative = debit)"},
    {"balance_after", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::balance_after>, nullptr,
     kExactDecimal},
    {"transaction_type", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::transaction_type>,
     nullptr, nullptr, nullptr, "str @StoreCreditTransactionType"},
    {"reference_id", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::reference_id>, nullptr,
     nullptr},
    {"created_at", get_field<StoreCreditTransactionPy, &StoreCreditTransactionPy::created_at>, nullptr,
     nullptr},
};

// list differs from that of gift cards and store credits: without a limit it stops at 500 rows,
// and a limit of 5000 counts as 1000, so reading everything means stepping with offset. The other
// calls move the remaining balance: 100.00 with 30.00 applied has 70.00 left, reversing that
// application restores 100.00, and refund takes whatever is left to zero. apply returns the
// prepayment, not the application, so the application_id that reverse_application needs comes from
// list_applications.
const MethodRow kPrepaymentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<21>)), {},
     "Whether the prepayments backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(prepayments_create), kPrepaymentsCreateParams,
     "Create a prepayment.",
     "-> Prepayment",
     "Neither the supplier nor the amount's decimal places are checked.\n"
     "\n"
     "Args:\n"
     "    supplier_id: UUID of the supplier paid in advance\n"
     "    amount: Amount paid as an exact decimal text, above zero\n"
     "    currency: Three-letter currency code in any case (default None: \"USD\")\n"
     "    method: Means of payment, free text (default None)\n"
     "    reference: Your reference, e.g. a bank transfer id (default None)\n"
     "    memo: Free-text memo (default None)"},
    {"get", KPY_METHOD(prepayments_get), kPrepaymentsGetParams, "Get a prepayment by ID.",
     "-> Prepayment | None",
     "Args:\n"
     "    id: UUID of the prepayment\n"
     "\n"
     "Returns:\n"
     "    The prepayment, or None when no prepayment has that id."},
    {"list", KPY_METHOD(prepayments_list), kPrepaymentsListParams,
     "List prepayments matching the filter.",
     "-> list[Prepayment]",
     "Args:\n"
     "    supplier_id: Only prepayments to this supplier UUID (default None: any)\n"
     "    status: Only prepayments with this PrepaymentStatus text (default None: any)\n"
     "    limit: Most prepayments to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Prepayments to skip, newest first, before the first one returned (default\n"
     "        none)"},
    {"apply", KPY_METHOD(prepayments_apply), kPrepaymentsApplyParams,
     "Apply a prepayment against a bill or payment obligation.\n"
     "`target_type` is bill or payment_obligation.",
     "-> Prepayment",
     "Only the prepayment changes: the bill or payment obligation named is neither checked nor\n"
     "reduced.\n"
     "\n"
     "Args:\n"
     "    id: UUID of an \"open\" prepayment\n"
     "    target_type: Kind of document paid: an ApplicationTargetType text\n"
     "    target_id: UUID of that bill or payment obligation\n"
     "    amount: Amount to apply as an exact decimal text, above zero and at most the\n"
     "        remaining balance\n"
     "\n"
     "Returns:\n"
     "    The prepayment with its reduced remaining balance (list_applications shows the\n"
     "    application)."},
    {"list_applications", KPY_METHOD(prepayments_list_applications), kPrepaymentsListApplicationsParams,
     "List applications for a prepayment.",
     "-> list[PrepaymentApplication]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: UUID of the prepayment\n"
     "\n"
     "Returns:\n"
     "    Every application, oldest first, reversed ones included."},
    {"reverse_application", KPY_METHOD(prepayments_reverse_application), kPrepaymentsReverseApplicationParams,
     "Reverse a previously-recorded application.",
     "-> Prepayment",
     "Args:\n"
     "    id: UUID of the prepayment, which must not be \"refunded\"\n"
     "    application_id: UUID of one of its applications not yet reversed; its amount returns\n"
     "        to the remaining balance"},
    {"refund", KPY_METHOD(prepayments_refund), kPrepaymentsRefundParams,
     "Refund the remaining balance, closing the prepayment.",
     "-> Prepayment",
     "Args:\n"
     "    id: UUID of the prepayment, which must not be \"cancelled\"; its remaining balance\n"
     "        becomes zero"},
};

// amount is the sum paid and remaining the part still free, but their difference is not always
// what was applied, since a refund also brings remaining to zero: 100.00 with 30.00 applied and
// then refunded shows 0 left. method is free text and names no enum, unlike the payment_method of
// a payment.
const AttrRow kPrepaymentFields[] = {
    {"id", get_field<PrepaymentPy, &PrepaymentPy::id>, nullptr, nullptr},
    {"number", get_field<PrepaymentPy, &PrepaymentPy::number>, nullptr, nullptr},
    {"supplier_id", get_field<PrepaymentPy, &PrepaymentPy::supplier_id>, nullptr, nullptr},
    {"amount", get_field<PrepaymentPy, &PrepaymentPy::amount>, nullptr, kExactDecimal},
    {"remaining", get_field<PrepaymentPy, &PrepaymentPy::remaining>, nullptr, kExactDecimal},
    {"currency", get_field<PrepaymentPy, &PrepaymentPy::currency>, nullptr, nullptr},
    {"status", get_field<PrepaymentPy, &PrepaymentPy::status>, nullptr, "open, applied, refunded, cancelled", nullptr,
     "str @PrepaymentStatus"},
    {"method", get_field<PrepaymentPy, &PrepaymentPy::method>, nullptr, nullptr},
    {"reference", get_field<PrepaymentPy, &PrepaymentPy::reference>, nullptr, nullptr},
    {"memo", get_field<PrepaymentPy, &PrepaymentPy::memo>, nullptr, nullptr},
    {"created_at", get_field<PrepaymentPy, &PrepaymentPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<PrepaymentPy, &PrepaymentPy::updated_at>, nullptr, nullptr},
};

// A reversed application stays in list_applications, so a total must skip the rows where reversed
// is true: with 30.00 and 20.00 applied and the second reversed, 30.00 counts. The record has no
// updated_at, so it does not tell when the reversal was made.
const AttrRow kPrepaymentApplicationFields[] = {
    {"id", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::id>, nullptr, nullptr},
    {"prepayment_id", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::prepayment_id>, nullptr,
     nullptr},
    {"target_type", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::target_type>, nullptr,
     "bill or payment_obligation", nullptr, "str @ApplicationTargetType"},
    {"target_id", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::target_id>, nullptr, nullptr},
    {"amount", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::amount>, nullptr, kExactDecimal},
    {"reversed", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::reversed>, nullptr, nullptr},
    {"created_at", get_field<PrepaymentApplicationPy, &PrepaymentApplicationPy::created_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// This name lies outside the unnamed namespace, so other source files can refer to it, while the
// tables stay private to this one. Objects in one source file are initialized in the order they
// are written, so the tables above are ready before the declarations that use them. Members left
// out of the braces, such as .fields here, take their defaults.
ClassDecl GiftCards{
    .name = "GiftCards",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kGiftCardsMethods,
    .enums = kGiftCardsEnums,
};

// CPython allocates .basicsize bytes for an instance and does not destroy C++ members by itself,
// so the strings in the struct depend on .dealloc. Both lines must name the same struct: with
// GiftCardPy in one and another record in the other, the code would still compile.
ClassDecl GiftCard{
    .name = "GiftCard",
    .basicsize = sizeof(RecordObject<GiftCardPy>),
    .dealloc = dealloc_record<GiftCardPy>,
    .fields = kGiftCardFields,
};

// Comes back from charge and refund, and in the list from get_transactions. It has fields but no
// methods, so anything more about the card is asked of GiftCards with gift_card_id.
ClassDecl GiftCardTransaction{
    .name = "GiftCardTransaction",
    .basicsize = sizeof(RecordObject<GiftCardTransactionPy>),
    .dealloc = dealloc_record<GiftCardTransactionPy>,
    .fields = kGiftCardTransactionFields,
};

// Instances are ApiObjects, as those of GiftCards are, so size and dealloc are the same and only
// the name and the two tables differ.
ClassDecl StoreCredits{
    .name = "StoreCredits",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kStoreCreditsMethods,
    .enums = kStoreCreditsEnums,
};

// The fields are strings in the object's own StoreCreditPy, so they show the credit as it was when
// the object was made. After apply, which returns a transaction, get must be called again to see
// the new current_balance.
ClassDecl StoreCredit{
    .name = "StoreCredit",
    .basicsize = sizeof(RecordObject<StoreCreditPy>),
    .dealloc = dealloc_record<StoreCreditPy>,
    .fields = kStoreCreditFields,
};

// Has the same shape as GiftCardTransaction but a struct of its own, in which the owner's id is
// store_credit_id.
ClassDecl StoreCreditTransaction{
    .name = "StoreCreditTransaction",
    .basicsize = sizeof(RecordObject<StoreCreditTransactionPy>),
    .dealloc = dealloc_record<StoreCreditTransactionPy>,
    .fields = kStoreCreditTransactionFields,
};

ClassDecl Payments{
    .name = "Payments",
    .doc = "Payment processing operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPaymentsMethods,
    .enums = kPaymentsEnums,
};

// The reason and code given to mark_failed have no field here, so a caller cannot read them back
// from the payment; only status shows the failure.
ClassDecl Payment{
    .name = "Payment",
    .doc = "Payment data returned from operations.",
    .basicsize = sizeof(RecordObject<PaymentPy>),
    .dealloc = dealloc_record<PaymentPy>,
    .repr = payment_repr,
    .fields = kPaymentFields,
};

// Comes from create_refund and create_refund_exact. Payments has no method that fetches or lists
// refunds, so a caller who needs the refund's id later has to keep it from this object.
ClassDecl Refund{
    .name = "Refund",
    .doc = "Refund data returned from operations.",
    .basicsize = sizeof(RecordObject<RefundPy>),
    .dealloc = dealloc_record<RefundPy>,
    .repr = refund_repr,
    .fields = kRefundFields,
};

// The snake_case rule in the doc covers status and target_type texts such as payment_obligation;
// the method argument is free text and not bound by it.
ClassDecl Prepayments{
    .name = "Prepayments",
    .doc = "Prepayment operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPrepaymentsMethods,
    .enums = kPrepaymentsEnums,
};

// create, apply, reverse_application and refund each return one of these, so the new remaining
// balance and status can be read from the result without another get.
ClassDecl Prepayment{
    .name = "Prepayment",
    .doc = "Cash paid to a supplier in advance. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<PrepaymentPy>),
    .dealloc = dealloc_record<PrepaymentPy>,
    .fields = kPrepaymentFields,
};

// Only list_applications hands these out. To undo one, pass its prepayment_id as id and its own id
// as application_id to reverse_application.
ClassDecl PrepaymentApplication{
    .name = "PrepaymentApplication",
    .doc = "An application of a prepayment against a bill or payment obligation.",
    .basicsize = sizeof(RecordObject<PrepaymentApplicationPy>),
    .dealloc = dealloc_record<PrepaymentApplicationPy>,
    .fields = kPrepaymentApplicationFields,
};

}  // namespace cls
}  // namespace kestrune::py
