// Python methods of GiftCards (capability code 0) and the gift-card records.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/payments/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/payments/gift_cards/repository.hpp"

namespace kestrune::py {
namespace {

using payments::GiftCard;
using payments::GiftCardTransaction;

constexpr auto kCapability = database::BackendCapability::GiftCards;

constexpr Method kCreate{"GiftCards.create()", kGiftCardsCreateParams, "Failed to create gift card: "};
constexpr Method kGet{"GiftCards.get()", kGiftCardsGetParams, "Failed to get gift card: "};
constexpr Method kDisable{"GiftCards.disable()", kGiftCardsDisableParams, "Failed to disable gift card: "};
constexpr Method kGetByCode{"GiftCards.get_by_code()", kGiftCardsGetByCodeParams,
                            "Failed to get gift card: "};
constexpr Method kUpdate{"GiftCards.update()", kGiftCardsUpdateParams, "Failed to update gift card: "};
constexpr Method kList{"GiftCards.list()", kGiftCardsListParams, "Failed to list gift cards: "};
constexpr Method kCharge{"GiftCards.charge()", kGiftCardsChargeParams, "Failed to charge gift card: "};
constexpr Method kRefund{"GiftCards.refund()", kGiftCardsRefundParams, "Failed to refund gift card: "};
constexpr Method kTransactions{"GiftCards.get_transactions()", kGiftCardsGetTransactionsParams,
                               "Failed to get transactions: "};

GiftCardPy card_to_py(GiftCard g) {
  GiftCardPy out;
  out.id = g.id.to_string();
  out.code = std::move(g.code);
  out.initial_balance = g.initial_balance.to_string();
  out.current_balance = g.current_balance.to_string();
  out.currency = g.currency.to_string();
  out.status = std::string(payments::gift_card_status_text(g.status));
  out.recipient_email = std::move(g.recipient_email);
  out.sender_name = std::move(g.sender_name);
  out.message = std::move(g.message);
  if (g.expires_at) out.expires_at = g.expires_at->to_rfc3339();
  out.created_at = g.created_at.to_rfc3339();
  out.updated_at = g.updated_at.to_rfc3339();
  return out;
}

GiftCardTransactionPy txn_to_py(GiftCardTransaction t) {
  GiftCardTransactionPy out;
  out.id = t.id.to_string();
  out.gift_card_id = t.gift_card_id.to_string();
  out.amount = t.amount.to_string();
  out.balance_after = t.balance_after.to_string();
  out.transaction_type = std::string(payments::gift_card_transaction_type_text(t.transaction_type));
  out.reference_id = std::move(t.reference_id);
  out.created_at = t.created_at.to_rfc3339();
  return out;
}

bool parse_status(const std::optional<std::string>& text, std::optional<payments::GiftCardStatus>& out) {
  out.reset();
  if (!text) return true;
  out = payments::parse_gift_card_status(*text);
  return out ? true : fail_value("Invalid gift card status");
}

// charge and refund: the same arguments, one repository operation each.
template <const Method& M, typename Op>
PyObject* movement(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames, Op op) {
  std::string_view id_text, amount_text;
  std::optional<std::string> reference_id;
  GiftCardTransaction txn;
  return run_method<M>(
      self, args, nargs, kwnames,
      [&](auto s) {
        return text_view_arg(s, M["id"], id_text) && text_view_arg(s, M["amount"], amount_text) &&
               optional_text_arg(s, M["reference_id"], reference_id);
      },
      [&](Call& c) {
        Uuid id;
        Decimal amount;
        return plain_uuid_text(id_text, id) && parse_decimal_arg(amount_text, "amount", amount) &&
               c.require(kCapability) && c.take(op(*c.database().gift_cards(), id, amount, reference_id), txn);
      },
      [&] { return create_py_object(cls::GiftCardTransaction, txn_to_py(std::move(txn))); });
}

}  // namespace

KPY_API_METHOD(gift_cards_create) {
  std::string_view balance_text;
  std::optional<std::string> currency, expires_at;
  payments::CreateGiftCard input;
  GiftCard created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string currency_text;
        if (!text_view_arg(s, kCreate["initial_balance"], balance_text) ||
            !text_arg(s, kCreate["currency"], currency_text))
          return false;
        currency = std::move(currency_text);
        return optional_text_arg(s, kCreate["code"], input.code) &&
               optional_text_arg(s, kCreate["recipient_email"], input.recipient_email) &&
               optional_text_arg(s, kCreate["sender_name"], input.sender_name) &&
               optional_text_arg(s, kCreate["message"], input.message) &&
               optional_text_arg(s, kCreate["expires_at"], expires_at);
      },
      [&](Call& c) {
        std::optional<CurrencyCode> code;
        if (!parse_decimal_arg(balance_text, "initial_balance", input.initial_balance) ||
            !parse_optional_currency_code_arg(currency, code) ||
            !parse_optional_timestamp_arg(expires_at, "expires_at", input.expires_at))
          return false;
        input.currency = *code;
        return c.require(kCapability) && c.take(c.database().gift_cards()->create(std::move(input)), created);
      },
      [&] { return create_py_object(cls::GiftCard, card_to_py(std::move(created))); });
}

KPY_API_METHOD(gift_cards_get) {
  std::optional<GiftCard> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().gift_cards()->get(id), found);
      },
      [&] { return optional_record(cls::GiftCard, found, card_to_py); });
}

KPY_API_METHOD(gift_cards_get_by_code) {
  std::string code;
  std::optional<GiftCard> found;
  return run_method<kGetByCode>(
      KPY_ROAD_ARGS, [&](auto s) { return text_arg(s, kGetByCode["code"], code); },
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().gift_cards()->get_by_code(code), found);
      },
      [&] { return optional_record(cls::GiftCard, found, card_to_py); });
}

KPY_API_METHOD(gift_cards_update) {
  std::string_view id_text;
  std::optional<std::string> status;
  payments::UpdateGiftCard changes;
  GiftCard updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["status"], status) &&
               optional_text_arg(s, kUpdate["recipient_email"], changes.recipient_email);
      },
      [&](Call& c) {
        Uuid id;
        return plain_uuid_text(id_text, id) && parse_status(status, changes.status) &&
               c.require(kCapability) &&
               c.take(c.database().gift_cards()->update(id, std::move(changes)), updated);
      },
      [&] { return create_py_object(cls::GiftCard, card_to_py(std::move(updated))); });
}

KPY_API_METHOD(gift_cards_list) {
  std::optional<std::string> status;
  payments::GiftCardFilter filter;
  std::vector<GiftCard> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["status"], status) && optional_text_arg(s, kList["code"], filter.code) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return parse_status(status, filter.status) && c.require(kCapability) &&
               c.take(c.database().gift_cards()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::GiftCard, rows, card_to_py); });
}

KPY_API_METHOD(gift_cards_charge) {
  return movement<kCharge>(KPY_ROAD_ARGS,
                  [](const payments::GiftCardRepository& repo, const Uuid& id, const Decimal& amount,
                     const std::optional<std::string>& ref) { return repo.charge(id, amount, ref); });
}

KPY_API_METHOD(gift_cards_refund) {
  return movement<kRefund>(KPY_ROAD_ARGS,
                  [](const payments::GiftCardRepository& repo, const Uuid& id, const Decimal& amount,
                     const std::optional<std::string>& ref) { return repo.refund(id, amount, ref); });
}

KPY_API_METHOD(gift_cards_disable) {
  GiftCard disabled;
  return run_id_method(
      kDisable, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().gift_cards()->disable(id), disabled);
      },
      [&] { return create_py_object(cls::GiftCard, card_to_py(std::move(disabled))); });
}

KPY_API_METHOD(gift_cards_get_transactions) {
  std::vector<GiftCardTransaction> rows;
  return run_id_method(
      kTransactions, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().gift_cards()->get_transactions(id), rows);
      },
      [&] { return record_list(cls::GiftCardTransaction, rows, txn_to_py); });
}

}  // namespace kestrune::py
