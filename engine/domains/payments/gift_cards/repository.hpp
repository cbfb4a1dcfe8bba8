// GiftCardRepository: storage of gift cards and their journals, with its
// SQLite implementation. Charges and refunds read the balance, check it and
// write the new balance and the journal row in one write unit, so two
// charges never spend the same balance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/payments/gift_cards/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::payments {

class GiftCardRepository {
 public:
  virtual ~GiftCardRepository() = default;

  // ValidationError "Gift card initial balance cannot be negative"; a code
  // already taken by another card is a Conflict when given, and draws a new
  // code when generated.
  virtual Result<GiftCard, CommerceError> create(CreateGiftCard input) const = 0;
  virtual Result<std::optional<GiftCard>, CommerceError> get(const Uuid& id) const = 0;
  // Exact, case-sensitive match.
  virtual Result<std::optional<GiftCard>, CommerceError> get_by_code(const std::string& code) const = 0;
  // Any status over any status; NotFound for an unknown id.
  virtual Result<GiftCard, CommerceError> update(const Uuid& id, UpdateGiftCard changes) const = 0;
  // Newest first; no page unless limit or offset is given.
  virtual Result<std::vector<GiftCard>, CommerceError> list(GiftCardFilter filter) const = 0;
  virtual Result<GiftCardTransaction, CommerceError> charge(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const = 0;
  virtual Result<GiftCardTransaction, CommerceError> refund(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const = 0;
  virtual Result<GiftCard, CommerceError> disable(const Uuid& id) const = 0;
  // Newest first; empty for an unknown card.
  virtual Result<std::vector<GiftCardTransaction>, CommerceError> get_transactions(
      const Uuid& gift_card_id) const = 0;
};

// The create of the SQLite repository with the source of generated codes
// given: `next_code` is asked again whenever a generated code is taken.
Result<GiftCard, CommerceError> create_gift_card(
    const storage::DbPool& pool, CreateGiftCard input,
    const std::function<Result<std::string, CommerceError>()>& next_code);

class SqliteGiftCardRepository final : public GiftCardRepository {
 public:
  explicit SqliteGiftCardRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<GiftCard, CommerceError> create(CreateGiftCard input) const override;
  Result<std::optional<GiftCard>, CommerceError> get(const Uuid& id) const override;
  Result<std::optional<GiftCard>, CommerceError> get_by_code(const std::string& code) const override;
  Result<GiftCard, CommerceError> update(const Uuid& id, UpdateGiftCard changes) const override;
  Result<std::vector<GiftCard>, CommerceError> list(GiftCardFilter filter) const override;
  Result<GiftCardTransaction, CommerceError> charge(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const override;
  Result<GiftCardTransaction, CommerceError> refund(
      const Uuid& id, const Decimal& amount, const std::optional<std::string>& reference_id) const override;
  Result<GiftCard, CommerceError> disable(const Uuid& id) const override;
  Result<std::vector<GiftCardTransaction>, CommerceError> get_transactions(
      const Uuid& gift_card_id) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::payments
