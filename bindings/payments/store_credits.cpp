// Python methods of StoreCredits (capability code 1) and the store-credit records.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payments/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payments/store_credits/repository.hpp"

namespace kestrune::py {
namespace {

using payments::StoreCredit;
using payments::StoreCreditTransaction;

// Tested in each method after the arguments are parsed and just before store_credits() is used, so
// argument errors come first and a failed test stops the chain there.
constexpr auto kCapability = database::BackendCapability::StoreCredits;

// The name, parameter table and message prefix used by store_credits_create. The lookups by
// argument name go through this same constant, so renaming a parameter in the table means changing
// the matching kCreate["..."] text as well.
constexpr Method kCreate{"StoreCredits.create()", kStoreCreditsCreateParams,
                         "Failed to create store credit: "};
constexpr Method kGet{"StoreCredits.get()", kStoreCreditsGetParams, "Failed to get store credit: "};
constexpr Method kList{"StoreCredits.list()", kStoreCreditsListParams, "Failed to list store credits: "};
constexpr Method kAdjust{"StoreCredits.adjust()", kStoreCreditsAdjustParams,
                         "Failed to adjust store credit: "};
constexpr Method kApply{"StoreCredits.apply()", kStoreCreditsApplyParams, "Failed to apply store credit: "};
constexpr Method kTransactions{"StoreCredits.get_transactions()", kStoreCreditsGetTransactionsParams,
                               "Failed to get transactions: "};

// Consumes its copy of the record: the reference and the note are moved out, while ids, balances
// and instants are turned into new texts.
StoreCreditPy credit_to_py(StoreCredit s) {
  StoreCreditPy out;
  out.id = s.id.to_string();
  out.customer_id = s.customer_id.to_string();
  out.original_balance = s.original_balance.to_string();
  out.current_balance = s.current_balance.to_string();
  out.currency = s.currency.to_string();
  out.status = std::string(payments::store_credit_status_text(s.status));
  out.reason = std::string(payments::store_credit_reason_text(s.reason));
  out.reference_id = std::move(s.reference_id);
  out.note = std::move(s.note);
  // A credit without an expiry leaves the output field empty; reading through expires_at without
  // this test would be undefined behaviour.
  if (s.expires_at) out.expires_at = s.expires_at->to_rfc3339();
  out.created_at = s.created_at.to_rfc3339();
  out.updated_at = s.updated_at.to_rfc3339();
  return out;
}

// Keeps balance_after beside the amount, so a reader of one transaction sees the resulting balance
// without fetching the credit.
StoreCreditTransactionPy txn_to_py(StoreCreditTransaction t) {
  StoreCreditTransactionPy out;
  out.id = t.id.to_string();
  out.store_credit_id = t.store_credit_id.to_string();
  out.amount = t.amount.to_string();
  out.balance_after = t.balance_after.to_string();
  out.transaction_type = std::string(payments::store_credit_transaction_type_text(t.transaction_type));
  out.reference_id = std::move(t.reference_id);
  out.created_at = t.created_at.to_rfc3339();
  return out;
}

// Turns an optional text into an optional enumeration value with three outcomes: no text gives
// true and an empty out, a known text gives true and a value, an unknown text reports the message
// and fails. E is deduced from both the parser and out, so pairing a status parser with a reason
// output does not compile.
template <typename E>
bool parse_enum(const std::optional<std::string>& text, std::optional<E> (*parse)(std::string_view),
                std::string_view message, std::optional<E>& out) {
  // Clears any earlier value first, so after an omitted argument an empty out really means "not
  // given".
  out.reset();
  if (!text) return true;
  out = parse(*text);
  return out ? true : fail_value(message);
}

constexpr std::string_view kBadStatus = "Invalid store credit status";
// Shared by create and list, so both reject an unknown reason with the same words.
constexpr std::string_view kBadReason = "Invalid store credit reason";

}  // namespace

KPY_API_METHOD(store_credits_create) {
  std::string_view customer_text, amount_text;
  std::optional<std::string> currency, reason, expires_at;
  payments::CreateStoreCredit input;
  StoreCredit created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Currency is required here, so it is read with text_arg into a plain string and then
        // moved into the optional that the shared currency parser takes. That optional is
        // therefore set whenever the next lambda runs on successfully read arguments.
        std::string currency_text;
        if (!text_view_arg(s, kCreate["customer_id"], customer_text) ||
            !text_view_arg(s, kCreate["amount"], amount_text) ||
            !text_arg(s, kCreate["currency"], currency_text))
          return false;
        currency = std::move(currency_text);
        return optional_text_arg(s, kCreate["reason"], reason) &&
               optional_text_arg(s, kCreate["reference_id"], input.reference_id) &&
               optional_text_arg(s, kCreate["note"], input.note) &&
               optional_text_arg(s, kCreate["expires_at"], expires_at);
      },
      [&](Call& c) {
        std::optional<CurrencyCode> code;
        std::optional<payments::StoreCreditReason> parsed_reason;
        // The first failing parser ends the chain, so the caller gets the error of the earliest
        // bad argument in this order. The code after it can rely on all five having succeeded.
        if (!parse_uuid_arg(customer_text, "customer", input.customer_id) ||
            !parse_decimal_arg(amount_text, "amount", input.amount) ||
            !parse_optional_currency_code_arg(currency, code) ||
            !parse_enum(reason, payments::parse_store_credit_reason, kBadReason, parsed_reason) ||
            !parse_optional_timestamp_arg(expires_at, "expires_at", input.expires_at))
          return false;
        // The dereference depends on two things: the first lambda has set currency, and the parser
        // fills code for a text that is present. If currency became an optional argument, code
        // could be empty here and would need its own branch.
        input.currency = *code;
        // Only an omitted reason falls back to Return. A misspelled one has already failed in
        // parse_enum, so it never turns silently into the default.
        input.reason = parsed_reason.value_or(payments::StoreCreditReason::Return);
        return c.require(kCapability) && c.take(c.database().store_credits()->issue(std::move(input)), created);
      },
      [&] { return create_py_object(cls::StoreCredit, credit_to_py(std::move(created))); });
}

KPY_API_METHOD(store_credits_get) {
  // Stays empty when the repository finds no credit, which optional_record can then tell apart
  // from a found one.
  std::optional<StoreCredit> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().store_credits()->get(id), found);
      },
      [&] { return optional_record(cls::StoreCredit, found, credit_to_py); });
}

KPY_API_METHOD(store_credits_list) {
  std::optional<std::string> customer, status, reason;
  payments::StoreCreditFilter filter;
  std::vector<StoreCredit> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Limit and offset go directly into the filter, while customer, status and reason stay
        // texts until the next lambda can parse them and report errors.
        return optional_text_arg(s, kList["customer_id"], customer) && optional_text_arg(s, kList["status"], status) &&
               optional_text_arg(s, kList["reason"], reason) && optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // parse_enum writes into the filter's own optionals. With status omitted and a known
        // reason given, filter.status is empty and filter.reason is set, so one criterion can be
        // used without the other.
        return parse_optional_uuid_arg(customer, "customer", filter.customer_id) &&
               parse_enum(status, payments::parse_store_credit_status, kBadStatus, filter.status) &&
               parse_enum(reason, payments::parse_store_credit_reason, kBadReason, filter.reason) &&
               c.require(kCapability) && c.take(c.database().store_credits()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::StoreCredit, rows, credit_to_py); });
}

KPY_API_METHOD(store_credits_adjust) {
  std::string_view id_text, amount_text;
  // Declared outside the lambdas because two of them fill it: the first stores note and
  // reference_id, the second adds the amount and then moves the whole input into the repository.
  payments::AdjustStoreCredit input;
  StoreCredit adjusted;
  return run_method<kAdjust>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kAdjust["id"], id_text) && text_view_arg(s, kAdjust["amount"], amount_text) &&
               optional_text_arg(s, kAdjust["note"], input.note) &&
               optional_text_arg(s, kAdjust["reference_id"], input.reference_id);
      },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) && parse_decimal_arg(amount_text, "amount", input.amount) &&
               c.require(kCapability) &&
               c.take(c.database().store_credits()->adjust(id, std::move(input)), adjusted);
      },
      [&] { return create_py_object(cls::StoreCredit, credit_to_py(std::move(adjusted))); });
}

KPY_API_METHOD(store_credits_apply) {
  std::string_view id_text, amount_text;
  std::optional<std::string> reference_id;
  // Applying credit answers with the transaction it produced, whereas adjust answers with the
  // credit itself; that is why this method converts with txn_to_py.
  StoreCreditTransaction txn;
  return run_method<kApply>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kApply["id"], id_text) && text_view_arg(s, kApply["amount"], amount_text) &&
               optional_text_arg(s, kApply["reference_id"], reference_id);
      },
      [&](Call& c) {
        Uuid id;
        Decimal amount;
        // id and amount live only in this lambda, since nothing after the repository call needs
        // them. The reference is passed as the optional it was read into, so an omitted one
        // arrives empty and not as an empty text.
        return plain_uuid_text(id_text, id) && parse_decimal_arg(amount_text, "amount", amount) &&
               c.require(kCapability) &&
               c.take(c.database().store_credits()->apply(id, amount, reference_id), txn);
      },
      [&] { return create_py_object(cls::StoreCreditTransaction, txn_to_py(std::move(txn))); });
}

KPY_API_METHOD(store_credits_get_transactions) {
  // An empty vector is an ordinary result here and goes to record_list like a filled one.
  std::vector<StoreCreditTransaction> rows;
  return run_id_method(
      kTransactions, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().store_credits()->get_transactions(id), rows);
      },
      [&] { return record_list(cls::StoreCreditTransaction, rows, txn_to_py); });
}

}  // namespace kestrune::py
