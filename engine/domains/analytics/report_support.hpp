// What the analytics reports share: the bound range texts, single-row reads,
// and the stored amounts parsed as the reports' own decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#include <utility>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/analytics/model.hpp"
#include "engine/storage/connection.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sqlite_access_error.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::analytics::detail {

using storage::Connection;
using storage::SqlParams;
using storage::SqliteAccessError;
using storage::Statement;

inline constexpr std::string_view kEntity = "analytics";
inline constexpr std::string_view kCounted = "status NOT IN ('cancelled', 'refunded')";

// A core error leaving a report body.
inline Err<SqliteAccessError> boxed(CommerceError error) {
  return Err(SqliteAccessError::boxed(std::move(error)));
}

// A stored or summed amount: DatabaseError "Invalid decimal for
// analytics.<field>: ..." when it does not parse.
inline Result<Decimal, SqliteAccessError> amount(std::string_view text, std::string_view field) {
  auto parsed = storage::parse_decimal_field(text, kEntity, field);
  if (!parsed.ok()) return boxed(std::move(parsed).error());
  return std::move(parsed).value();
}

// Exact arithmetic inside a report: an overflow fails it rather than
// showing a wrong figure.
inline Result<Decimal, SqliteAccessError> exact(Result<Decimal, std::string> value) {
  if (!value.ok()) return boxed(CommerceError::validation_error(std::move(value).error()));
  return std::move(value).value();
}

// The two bound texts of a range.
inline SqlParams range_params(const PeriodRange& range) {
  return {range.start.to_rfc3339(), range.end.to_rfc3339()};
}

// Prepares `sql`, binds `params` and steps to its one row; a statement that
// gives no row is the no-row failure.
inline Result<Statement, SqliteAccessError> one_row(Connection& connection, std::string_view sql,
                                                    const SqlParams& params) {
  KR_ASSIGN(Statement statement, connection.prepare_cached(sql));
  storage::bind_params(statement, params);
  KR_ASSIGN(bool has_row, statement.step());
  if (!has_row) return Err(SqliteAccessError::no_row());
  return statement;
}

// count x 100 / total as an exact quotient, 0 when total is below 1.
inline Result<Decimal, SqliteAccessError> percent_of(std::int64_t count, std::int64_t total) {
  if (total < 1) return Decimal::zero();
  return exact(Decimal::from_i64(count).checked_mul(Decimal::from_i64(100)).value().checked_div(
      Decimal::from_i64(total)));
}

// Half away from zero to a whole number, as a 64-bit count.
inline Result<std::int64_t, SqliteAccessError> whole_units(const Decimal& value, std::string_view field) {
  auto units = value.round_dp_with_strategy(0, RoundingStrategy::MidpointAwayFromZero).to_i64();
  if (!units) {
    return boxed(CommerceError::validation_error("analytics." + std::string(field) + " out of range: " +
                                                 value.to_string()));
  }
  return *units;
}

// A set of id texts. Ids in the engine's own form (36 characters, lower-case
// hex in 8-4-4-4-12 groups) are kept as their 128 bits, which spares a heap
// string per id on the scans of whole periods; any other text is kept as it
// is. Two texts are the same member only when they are the same text.
class IdSet {
 public:
  void insert(std::string_view text) {
    Key key;
    if (!canonical(text, key)) {
      if (others_.find(text) == others_.end()) others_.emplace(text);
      return;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    if (place(slots_, key)) ++count_;
  }
  bool contains(std::string_view text) const {
    Key key;
    if (!canonical(text, key)) return others_.find(text) != others_.end();
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }
  std::size_t size() const { return count_ + others_.size(); }

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  // An empty slot. The one id text it would stand for,
  // "ffffffff-ffff-ffff-ffff-ffffffffffff", is kept among the other texts.
  static constexpr Key kEmpty{~std::uint64_t{0}, ~std::uint64_t{0}};
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  static std::size_t hash(const Key& k) {
    std::uint64_t h = k.first * 0x9e3779b97f4a7c15ULL ^ k.second;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  // Open addressing with linear probing; false when the key was there.
  static bool place(std::vector<Key>& slots, const Key& key) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots[i] == key) return false;
      if (slots[i] == kEmpty) {
        slots[i] = key;
        return true;
      }
    }
  }
  void grow() {
    std::vector<Key> bigger(slots_.empty() ? 1024 : slots_.size() * 2, kEmpty);
    for (const Key& k : slots_) {
      if (k != kEmpty) place(bigger, k);
    }
    slots_.swap(bigger);
  }
  static bool canonical(std::string_view text, Key& out) {
    if (text.size() != 36) return false;
    std::uint64_t halves[2] = {0, 0};
    int nibble = 0;
    for (std::size_t i = 0; i < 36; ++i) {
      const char c = text[i];
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (c != '-') return false;
        continue;
      }
      std::uint64_t v;
      if (c >= '0' && c <= '9') {
        v = static_cast<std::uint64_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v = static_cast<std::uint64_t>(c - 'a' + 10);
      } else {
        return false;
      }
      std::uint64_t& half = halves[nibble / 16];
      half = (half << 4) | v;
      ++nibble;
    }
    out = {halves[0], halves[1]};
    return out != kEmpty;
  }

  std::vector<Key> slots_;
  std::size_t count_ = 0;
  std::unordered_set<std::string, TextHash, std::equal_to<>> others_;
};

}  // namespace kestrune::analytics::detail
