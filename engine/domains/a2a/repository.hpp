// The storage service of agent-to-agent commerce: quotes and purchases over
// SQLite. The implementation holds nothing but the pool handle.
//
// Status changes update only a row that still has the status they checked
// (a concurrent change makes them look again), and a purchase made from a
// quote checks and moves the quote inside its own write unit, so one quote
// is bought once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/a2a/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::a2a {

inline constexpr std::uint32_t kDefaultA2APage = 100;
inline constexpr std::uint32_t kMaxA2APage = 1000;

class A2aCommerceRepository {
 public:
  virtual ~A2aCommerceRepository() = default;

  virtual Result<A2AQuote, CommerceError> create_quote(CreateA2AQuote input) const = 0;
  virtual Result<std::optional<A2AQuote>, CommerceError> get_quote(const Uuid& id) const = 0;
  virtual Result<std::optional<A2AQuote>, CommerceError> get_quote_by_number(std::string_view number) const = 0;
  // The same status returns the quote untouched.
  virtual Result<A2AQuote, CommerceError> update_quote_status(const Uuid& id, A2AQuoteStatus status) const = 0;
  virtual Result<std::vector<A2AQuote>, CommerceError> list_quotes(const A2AQuoteFilter& filter) const = 0;
  virtual Result<std::int64_t, CommerceError> count_quotes(const A2AQuoteFilter& filter) const = 0;

  // From a quoted or accepted quote of the same two agents, still valid,
  // in the same currency and for the same total (as numbers); the quote
  // becomes purchased in the same write unit.
  virtual Result<A2APurchase, CommerceError> create_purchase(CreateA2APurchase input) const = 0;
  virtual Result<std::optional<A2APurchase>, CommerceError> get_purchase(const Uuid& id) const = 0;
  virtual Result<std::optional<A2APurchase>, CommerceError> get_purchase_by_number(std::string_view number) const = 0;
  virtual Result<A2APurchase, CommerceError> update_purchase_status(const Uuid& id,
                                                                    A2APurchaseStatus status) const = 0;
  // Any status; relinking replaces the order.
  virtual Result<A2APurchase, CommerceError> link_order(const Uuid& id, const Uuid& order_id) const = 0;
  // Shipped, delivered or completed purchases become completed with the
  // buyer's signature (stored, not verified) and an optional 0-5 rating.
  virtual Result<A2APurchase, CommerceError> confirm_delivery(const Uuid& id, const std::string& signature,
                                                              std::optional<std::uint8_t> rating,
                                                              std::optional<std::string> feedback) const = 0;
  virtual Result<std::vector<A2APurchase>, CommerceError> list_purchases(const A2APurchaseFilter& filter) const = 0;
  virtual Result<std::int64_t, CommerceError> count_purchases(const A2APurchaseFilter& filter) const = 0;
};

class SqliteA2aCommerceRepository final : public A2aCommerceRepository {
 public:
  explicit SqliteA2aCommerceRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<A2AQuote, CommerceError> create_quote(CreateA2AQuote input) const override;
  Result<std::optional<A2AQuote>, CommerceError> get_quote(const Uuid& id) const override;
  Result<std::optional<A2AQuote>, CommerceError> get_quote_by_number(std::string_view number) const override;
  Result<A2AQuote, CommerceError> update_quote_status(const Uuid& id, A2AQuoteStatus status) const override;
  Result<std::vector<A2AQuote>, CommerceError> list_quotes(const A2AQuoteFilter& filter) const override;
  Result<std::int64_t, CommerceError> count_quotes(const A2AQuoteFilter& filter) const override;
  Result<A2APurchase, CommerceError> create_purchase(CreateA2APurchase input) const override;
  Result<std::optional<A2APurchase>, CommerceError> get_purchase(const Uuid& id) const override;
  Result<std::optional<A2APurchase>, CommerceError> get_purchase_by_number(std::string_view number) const override;
  Result<A2APurchase, CommerceError> update_purchase_status(const Uuid& id, A2APurchaseStatus status) const override;
  Result<A2APurchase, CommerceError> link_order(const Uuid& id, const Uuid& order_id) const override;
  Result<A2APurchase, CommerceError> confirm_delivery(const Uuid& id, const std::string& signature,
                                                      std::optional<std::uint8_t> rating,
                                                      std::optional<std::string> feedback) const override;
  Result<std::vector<A2APurchase>, CommerceError> list_purchases(const A2APurchaseFilter& filter) const override;
  Result<std::int64_t, CommerceError> count_purchases(const A2APurchaseFilter& filter) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::a2a
