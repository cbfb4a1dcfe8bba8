// A2A quotes and purchases: texts, transitions, the items JSON and numbers.
#include "engine/domains/a2a/model.hpp"

#include <cstdio>

#include "engine/core/enum_table.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::a2a {

namespace {

// Holds the status texts and transition rules of quotes and purchases, writes quoted lines as JSON
// and makes document numbers. The functions share no mutable state, and the transition checks only
// answer yes or no: the caller has to ask before it stores a new status. Status texts come from
// tables indexed by the enum, so enumerators and texts must keep the same order.
constexpr EnumTable<A2AQuoteStatus> kA2AQuoteStatusTable{{.texts = kA2AQuoteStatusTexts}};
constexpr EnumTable<A2APurchaseStatus> kA2APurchaseStatusTable{{.texts = kA2APurchaseStatusTexts}};

}  // namespace

std::string_view a2a_quote_status_text(A2AQuoteStatus status) { return kA2AQuoteStatusTable.text(status); }

// Asking for the current status again gives false, so callers must deal with that case first. An
// accepted quote can no longer be rejected or expire.
bool a2a_quote_transition_allowed(A2AQuoteStatus from, A2AQuoteStatus to) {
  using S = A2AQuoteStatus;
  switch (from) {
    case S::Pending:
      return to == S::Quoted || to == S::Rejected || to == S::Expired;
    case S::Quoted:
      return to == S::Accepted || to == S::Rejected || to == S::Expired;
    case S::Accepted:
      return to == S::Purchased;
    case S::Rejected:
    case S::Expired:
    case S::Purchased:
      return false;
  }
  // Reached only by a value outside the enumerators; with no default label, compilers can warn
  // when a new status is not handled.
  return false;
}

std::string_view a2a_purchase_status_text(A2APurchaseStatus status) { return kA2APurchaseStatusTable.text(status); }

bool a2a_purchase_transition_allowed(A2APurchaseStatus from, A2APurchaseStatus to) {
  using S = A2APurchaseStatus;
  // Cancelling and disputing are open from each status that is not final, so they are worked out
  // once. Completed, cancelled and disputed ignore this flag and allow nothing.
  const bool out = to == S::Cancelled || to == S::Disputed;
  switch (from) {
    case S::Initiated:
      return to == S::PaymentPending || out;
    case S::PaymentPending:
      return to == S::Paid || to == S::Shipped || out;
    case S::Paid:
      return to == S::Fulfilling || to == S::Shipped || to == S::Completed || out;
    case S::Fulfilling:
      return to == S::Shipped || out;
    case S::Shipped:
      return to == S::Delivered || to == S::Completed || out;
    case S::Delivered:
      return to == S::Completed || out;
    case S::Completed:
    case S::Cancelled:
    case S::Disputed:
      return false;
  }
  return false;
}

std::string serialize_quoted_items_json(const std::vector<QuotedItem>& items) {
  json::Value out = json::Value::array();
  for (const QuotedItem& item : items) {
    json::Value line = json::Value::object();
    line.add("line_number", json::Value::from_u64(item.line_number));
    line.add("sku", json::opt_text_json(item.sku));
    line.add("name", json::text_json(item.name));
    line.add("quantity", json::Value::from_i64(item.quantity));
    // Price and total are written as given, without recalculation: 3 at 2.50 with a total of 7.00
    // keeps 7.00.
    line.add("unit_price", json::decimal_json(item.unit_price));
    line.add("total", json::decimal_json(item.total));
    // The enum value is the index into the texts: Backorder is 2 and gives "backorder".
    line.add("availability", json::text_json(kQuotedItemAvailabilityTexts[static_cast<std::size_t>(item.availability)]));
    line.add("lead_time_days", item.lead_time_days ? json::Value::from_i64(*item.lead_time_days) : json::Value());
    out.push_back(std::move(line));
  }
  return json::to_compact(out);
}

std::string a2a_document_number(std::string_view prefix, const Instant& at) {
  const Uuid random = Uuid::new_v4();
  const auto& bytes = random.bytes();
  // The last four bytes of a version 4 UUID are fully random; the fixed version and variant bits
  // sit in bytes 6 and 8. Each byte is widened before the shift so that the top one cannot reach
  // the sign bit of an int.
  const std::uint32_t bits = (std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) |
                             (std::uint32_t{bytes[14]} << 8) | std::uint32_t{bytes[15]};
  // Eight digits and the terminating zero. Padding keeps the length fixed: 0xA1B2C becomes
  // 000A1B2C.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", bits);
  return std::string(prefix) + std::to_string(at.unix_millis()) + "-" + hex;
}

}  // namespace kestrune::a2a
