// Fixed per-product prices of a price list: the entries of price levels and
// of price schedules share one shape and one upsert rule (an existing entry
// keeps its created_at), so both tables are served here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::pricing {

struct PriceListEntry {
  Uuid owner_id;  // the price level or price schedule
  Uuid product_id;
  Decimal price;
  Instant created_at;
  Instant updated_at;
};
using PriceLevelEntry = PriceListEntry;
using PriceScheduleEntry = PriceListEntry;

// Where one kind of entry lives: table, owner column and the record name of
// row-parse messages.
struct PriceEntryTable {
  std::string_view table;
  std::string_view owner_column;
  std::string_view entity;
};
inline constexpr PriceEntryTable kPriceLevelEntries{"price_level_entries", "price_level_id", "price_level_entry"};
inline constexpr PriceEntryTable kPriceScheduleEntries{"price_schedule_entries", "price_schedule_id",
                                                       "price_schedule_entry"};

// One write unit: upsert and read back. An unknown owner fails at commit
// on the foreign key (ValidationError) and nothing is stored.
Result<PriceListEntry, CommerceError> set_price_entry(const storage::DbPool& pool, const PriceEntryTable& t,
                                                      const Uuid& owner, const Uuid& product, const Decimal& price);
// One autocommit statement; a missing entry succeeds.
Status<CommerceError> delete_price_entry(const storage::DbPool& pool, const PriceEntryTable& t, const Uuid& owner,
                                         const Uuid& product);
// Every entry of the owner, by product id text.
Result<std::vector<PriceListEntry>, CommerceError> list_price_entries(const storage::DbPool& pool,
                                                                      const PriceEntryTable& t, const Uuid& owner);

}  // namespace kestrune::pricing
