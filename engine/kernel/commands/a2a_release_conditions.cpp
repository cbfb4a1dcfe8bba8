// The release conditions of an escrow.
#include "engine/kernel/commands/a2a_release_conditions.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

namespace {

// The quote's status is exactly "fulfilled" in `table`; a missing row, a
// missing table or any failure counts as not fulfilled.
bool quote_fulfilled_in(storage::Connection& connection, std::string_view sql, std::string_view quote_id) {
  auto select = connection.prepare_cached(sql);
  if (!select.ok()) return false;
  storage::Statement& statement = select.value();
  statement.bind_text(1, quote_id);
  auto found = statement.step();
  if (!found.ok() || !found.value()) return false;
  auto value = statement.get_optional_i64(0);
  return value.ok() && value.value() && *value.value() != 0;
}

bool time_lock_met(const json::Value& condition, const Instant& now) {
  const json::Value* at = condition.find("releaseAfter");
  if (at == nullptr) at = condition.find("release_after");
  if (at == nullptr || !at->is_string()) return false;
  auto parsed = Instant::parse_rfc3339(at->as_string());
  return parsed.ok() && now >= parsed.value();
}

// The quote a "seller_fulfilled" element waits for. Only the escrow's own
// quote can release it: an element naming another quote (another escrow's,
// fulfilled long ago) would let any fulfilled quote release this escrow, so
// it is unmet, and so is every element of an escrow that records no quote.
// An element that names no quote, or names one by a non-text value, waits
// for the escrow's own.
std::optional<std::string> fulfilled_quote_id(const json::Value& condition, const a2a::A2AEscrow& escrow) {
  if (!escrow.quote_id) return std::nullopt;
  const json::Value* named = condition.find("quoteId");
  if (named == nullptr) named = condition.find("quote_id");
  if (named != nullptr && named->is_string() && named->as_string() != *escrow.quote_id) return std::nullopt;
  return escrow.quote_id;
}

bool seller_fulfilled_met(storage::Connection& connection, const json::Value& condition,
                          const a2a::A2AEscrow& escrow) {
  const std::optional<std::string> quote_id = fulfilled_quote_id(condition, escrow);
  if (!quote_id) return false;
  return quote_fulfilled_in(connection, "SELECT status = 'fulfilled' FROM a2a_quotes WHERE id = ?", *quote_id) ||
         quote_fulfilled_in(connection, "SELECT status = 'fulfilled' FROM a2a_market_quotes WHERE id = ?",
                            *quote_id);
}

bool condition_met(storage::Connection& connection, const json::Value& condition, const a2a::A2AEscrow& escrow,
                   const Instant& now) {
  if (!condition.is_object() || condition.as_object().empty()) return false;
  const json::Value* type = condition.find("type");
  if (type != nullptr && type->is_string()) {
    if (type->as_string() == "time_lock") return time_lock_met(condition, now);
    if (type->as_string() == "seller_fulfilled") return seller_fulfilled_met(connection, condition, escrow);
  }
  const json::Value* completed = condition.find("completed");
  return completed != nullptr && completed->is_bool() && completed->as_bool();
}

}  // namespace

bool evaluate_release_conditions(storage::Connection& connection, const a2a::A2AEscrow& escrow, const Instant& now) {
  for (const json::Value& condition : escrow.release_conditions)
    if (!condition_met(connection, condition, escrow, now)) return false;
  return true;
}

}  // namespace kestrune::kernel
