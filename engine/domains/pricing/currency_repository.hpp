// CurrencyRepository: exchange rates with their history, conversion between
// currencies, and the store's currency settings; with its SQLite
// implementation.
//
// One current rate per ordered pair; every rate set is also appended to
// exchange_rate_history. A lookup of equal currencies answers rate 1
// ("identity"), and a missing pair is answered from the opposite pair by
// its inverse ("inverse:<source>"). Rates are stored rounded to 10 places,
// halves away from zero, and must be above zero.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/batch.hpp"
#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/pricing/currency.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::pricing {

struct ExchangeRate {
  Uuid id;
  Currency base_currency = Currency::USD;
  Currency quote_currency = Currency::USD;
  Decimal rate;
  std::string source;
  Instant rate_at;
  Instant created_at;
  Instant updated_at;
};

struct SetExchangeRateInput {
  Currency base_currency = Currency::USD;
  Currency quote_currency = Currency::USD;
  Decimal rate;
  std::optional<std::string> source;
};

struct ExchangeRateFilter {
  std::optional<Currency> base_currency;
  std::optional<Currency> quote_currency;
  std::optional<Instant> since;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ConversionResult {
  Decimal original_amount;
  Currency original_currency = Currency::USD;
  Decimal converted_amount;
  Currency target_currency = Currency::USD;
  Decimal rate;
  Decimal inverse_rate;
  Instant rate_at;
};

struct StoreCurrencySettings {
  Currency base_currency = Currency::USD;
  std::vector<Currency> enabled_currencies{Currency::USD, Currency::EUR, Currency::GBP};
  bool auto_convert = true;
  RoundingMode rounding_mode = RoundingMode::HalfUp;
};

// Decimal places of a stored rate.
inline constexpr std::uint32_t kStoredRateScale = 10;

class CurrencyRepository {
 public:
  virtual ~CurrencyRepository() = default;

  // Identity for equal currencies, the stored row, else the inverse of the
  // opposite row (a fresh id each call), else none.
  virtual Result<std::optional<ExchangeRate>, CommerceError> get_rate(Currency base, Currency quote) const = 0;
  // Stored rows of `base`, by quote code.
  virtual Result<std::vector<ExchangeRate>, CommerceError> get_rates_for(Currency base) const = 0;
  // Stored rows by base, then quote code; 500 by default, at most 1000.
  virtual Result<std::vector<ExchangeRate>, CommerceError> list_rates(ExchangeRateFilter filter) const = 0;
  // One write unit: the upsert and its history row; then get_rate of the pair.
  // A rate not above zero (after rounding) is a validation error.
  virtual Result<ExchangeRate, CommerceError> set_rate(SetExchangeRateInput input) const = 0;
  // All or nothing: every rate and its history row in one write unit.
  virtual Result<std::vector<ExchangeRate>, CommerceError> set_rates(std::vector<SetExchangeRateInput> inputs) const = 0;
  // By the id's value: also a seeded row stored without hyphens. NotFound
  // when no row has it.
  virtual Status<CommerceError> delete_rate(const Uuid& id) const = 0;
  // amount × rate, exact; ValidationError "No exchange rate found for <from> to <to>".
  virtual Result<ConversionResult, CommerceError> convert(const Decimal& amount, Currency from,
                                                          Currency to) const = 0;
  // The 'default' row, or the defaults when it is missing.
  virtual Result<StoreCurrencySettings, CommerceError> get_settings() const = 0;
  // Writes all four values and reads them back.
  virtual Result<StoreCurrencySettings, CommerceError> update_settings(StoreCurrencySettings settings) const = 0;
  // At most 1000 inputs; the records found after commit, in input order.
  virtual Result<std::vector<ExchangeRate>, CommerceError> set_rates_atomic(
      std::vector<SetExchangeRateInput> inputs) const = 0;
  // Item by item; at most 1000 ids.
  virtual Result<BatchResult<std::string>, CommerceError> delete_rates(const std::vector<Uuid>& ids) const = 0;
  // All or nothing; NotFound unless every id matched a row.
  virtual Status<CommerceError> delete_rates_atomic(const std::vector<Uuid>& ids) const = 0;
  // get_rate per pair, pairs without a rate left out; at most 1000 pairs.
  virtual Result<std::vector<ExchangeRate>, CommerceError> get_rates_batch(
      const std::vector<std::pair<Currency, Currency>>& pairs) const = 0;
};

class SqliteCurrencyRepository final : public CurrencyRepository {
 public:
  explicit SqliteCurrencyRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<std::optional<ExchangeRate>, CommerceError> get_rate(Currency base, Currency quote) const override;
  Result<std::vector<ExchangeRate>, CommerceError> get_rates_for(Currency base) const override;
  Result<std::vector<ExchangeRate>, CommerceError> list_rates(ExchangeRateFilter filter) const override;
  Result<ExchangeRate, CommerceError> set_rate(SetExchangeRateInput input) const override;
  Result<std::vector<ExchangeRate>, CommerceError> set_rates(std::vector<SetExchangeRateInput> inputs) const override;
  Status<CommerceError> delete_rate(const Uuid& id) const override;
  Result<ConversionResult, CommerceError> convert(const Decimal& amount, Currency from, Currency to) const override;
  Result<StoreCurrencySettings, CommerceError> get_settings() const override;
  Result<StoreCurrencySettings, CommerceError> update_settings(StoreCurrencySettings settings) const override;
  Result<std::vector<ExchangeRate>, CommerceError> set_rates_atomic(
      std::vector<SetExchangeRateInput> inputs) const override;
  Result<BatchResult<std::string>, CommerceError> delete_rates(const std::vector<Uuid>& ids) const override;
  Status<CommerceError> delete_rates_atomic(const std::vector<Uuid>& ids) const override;
  Result<std::vector<ExchangeRate>, CommerceError> get_rates_batch(
      const std::vector<std::pair<Currency, Currency>>& pairs) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::pricing
