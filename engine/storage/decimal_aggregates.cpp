// decimal_sum / decimal_sum_product: aggregate state, value conversion and
// registration.
#include "engine/storage/decimal_aggregates.hpp"

#include <sqlite3.h>

#include <cstring>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/decimal.hpp"
#include "engine/storage/utf8_check.hpp"

namespace kestrune::storage {

namespace {

// Each name serves both as the SQL name at registration and as the prefix of the error texts.
constexpr const char* kDecimalSum = "decimal_sum";
constexpr const char* kDecimalSumProduct = "decimal_sum_product";

// The total lives as raw bytes moved by memcpy, and SQLite frees that memory without running a
// destructor; both need a trivially copyable type.
static_assert(std::is_trivially_copyable_v<Decimal>);

// The running total of one group, in SQLite's aggregate context (which
// SQLite zero-fills, so `initialized` starts false). That memory is only
// 8-byte aligned while Decimal wants 16, so the total is copied in and out.
struct AggregateState {
  bool initialized;
  unsigned char storage[sizeof(Decimal)];
  Decimal total() const {
    Decimal d;
    std::memcpy(&d, storage, sizeof d);
    return d;
  }
  void set_total(const Decimal& d) { std::memcpy(storage, &d, sizeof d); }
};

// Unicode White_Space at either end of the text (the text is valid UTF-8).
std::size_t white_space_length_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Reads past the end give 0, which matches no continuation byte below, so a sequence cut short
  // counts as no white space.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && at(1) == 0x80) {
    const unsigned char d = at(2);
    // The third byte selects U+2000 to U+200A, U+2028, U+2029 or U+202F.
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trim_unicode_white_space(std::string_view s) {
  for (std::size_t n; !s.empty() && (n = white_space_length_at(s, 0)) != 0;) s.remove_prefix(n);
  while (!s.empty()) {
    // Step back to the start of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // For "5" followed by U+00A0 (bytes 35 C2 A0), `start` steps back from A0 to C2, the length is
    // 2 and 1 + 2 equals the size, so both bytes go; the next pass stops at "5".
    const std::size_t n = white_space_length_at(s, start);
    if (n == 0 || start + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

// None for NULL, a decimal, or the error text.
Result<std::optional<Decimal>, std::string> sql_value_to_decimal(sqlite3_value* value,
                                                                const char* function) {
  using Out = std::optional<Decimal>;
  // The choice follows the value's own storage class, not the column's declared type, so one
  // column may take several of these branches.
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return Out();
    case SQLITE_INTEGER:
      return Out(Decimal::from_i64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT: {
      KR_ASSIGN(Decimal d, Decimal::from_f64(sqlite3_value_double(value)));
      return Out(d);
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
      // The text is fetched before its byte count, so the count is that of the UTF-8 form. Taking
      // the length from SQLite keeps any embedded NUL in the view instead of ending the text
      // there.
      std::string_view text(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
      // Checked before trimming, which steps over characters on the assumption of valid UTF-8.
      // Text of white space alone reaches the parser empty; it is not taken for NULL.
      if (auto bad = utf8_error(text)) return Err(*bad);
      KR_ASSIGN(Decimal d, Decimal::parse(trim_unicode_white_space(text)));
      return Out(d);
    }
    default:
      return Err(std::string(function) + ": BLOB is not a valid money value");
  }
}

void report_error(sqlite3_context* ctx, const std::string& message) {
  sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT_FUNCTION);
  sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

AggregateState* state_of(sqlite3_context* ctx) {
  // SQLite returns the same memory for every step of one group, allocating it at the first call;
  // null means that allocation failed.
  auto* state = static_cast<AggregateState*>(sqlite3_aggregate_context(ctx, sizeof(AggregateState)));
  if (state && !state->initialized) {
    state->set_total(Decimal());
    state->initialized = true;
  }
  return state;
}

void add_to_total(sqlite3_context* ctx, const Decimal& amount, const char* function) {
  AggregateState* state = state_of(ctx);
  if (!state) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  // The sum is checked before it is stored, so an overflow leaves the previous total in place.
  auto sum = state->total().checked_add(amount);
  if (!sum.ok()) {
    report_error(ctx, std::string(function) + ": decimal overflow");
    return;
  }
  state->set_total(sum.value());
}

void decimal_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto value = sql_value_to_decimal(argv[0], kDecimalSum);
  if (!value.ok()) return report_error(ctx, value.error());
  // A NULL returns before the state is touched, so a group of NULLs alone never allocates one and
  // the final step answers as for no rows.
  if (!value.value()) return;
  add_to_total(ctx, *value.value(), kDecimalSum);
}

void decimal_sum_product_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto x = sql_value_to_decimal(argv[0], kDecimalSumProduct);
  if (!x.ok()) return report_error(ctx, x.error());
  auto y = sql_value_to_decimal(argv[1], kDecimalSumProduct);
  if (!y.ok()) return report_error(ctx, y.error());
  // Both arguments are converted before either is tested for NULL: (NULL, 5) is skipped, but a
  // NULL paired with a BLOB is an error.
  if (!x.value() || !y.value()) return;
  auto product = x.value()->checked_mul(*y.value());
  if (!product.ok()) return report_error(ctx, std::string(kDecimalSumProduct) + ": decimal overflow");
  // Rows (2, 3) and (4, 5) add 6 and then 20, for a total of 26.
  add_to_total(ctx, product.value(), kDecimalSumProduct);
}

void decimal_total_final(sqlite3_context* ctx) {
  // Size 0 asks for the state without allocating it, so the result is null when no step created
  // one. Both aggregates share this function because they keep the same state.
  auto* state = static_cast<AggregateState*>(sqlite3_aggregate_context(ctx, 0));
  const std::string text =
      state && state->initialized ? state->total().to_string() : Decimal().to_string();
  // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed on return.
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

Status<SqliteAccessError> register_decimal_aggregates(Connection& connection) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3* db = connection.handle();
  // The fixed argument count lets the step read argv without checking its length: SQLite rejects a
  // call with any other count. The same holds for the two arguments below.
  int rc = sqlite3_create_function_v2(db, kDecimalSum, 1, kFlags, nullptr, nullptr,
                                      decimal_sum_step, decimal_total_final, nullptr);
  if (rc != SQLITE_OK) return Err(last_sqlite_failure(db, rc));
  rc = sqlite3_create_function_v2(db, kDecimalSumProduct, 2, kFlags, nullptr, nullptr,
                                  decimal_sum_product_step, decimal_total_final, nullptr);
  // A failure here leaves decimal_sum registered on the connection.
  if (rc != SQLITE_OK) return Err(last_sqlite_failure(db, rc));
  return Unit{};
}

}  // namespace kestrune::storage
