// Revenue recognition: a contract with a customer whose transaction price
// is split exactly over its performance obligations; each obligation earns
// its share by its recognition method along a schedule of dated periods,
// deferred until recognised.
//
// Amounts are exact decimals kept with the scale they were computed with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/error.hpp"
#include "engine/core/money.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::revenue {

enum class RevenueContractStatus : std::uint8_t { Draft, Active, Completed, Cancelled };
enum class RevenueEntryStatus : std::uint8_t { Deferred, Recognized };

// Type paths named by the row-parse messages of the status columns.
inline constexpr std::string_view kRevenueContractStatusTypePath =
    "kestrune_core::models::revenue_recognition::RevenueContractStatus";
inline constexpr std::string_view kRevenueEntryStatusTypePath =
    "kestrune_core::models::revenue_recognition::RevenueEntryStatus";

// "draft", "active", "completed", "cancelled"; "deferred", "recognized".
std::string_view revenue_contract_status_text(RevenueContractStatus status);
std::string_view revenue_entry_status_text(RevenueEntryStatus status);
// The whole text compared with each form ignoring ASCII case only; the
// failure reason is "Matching variant not found".
Result<RevenueContractStatus, std::string> parse_revenue_contract_status(std::string_view text);
Result<RevenueEntryStatus, std::string> parse_revenue_entry_status(std::string_view text);

// Whether a caller may move a contract from `current` to `requested`;
// staying where it is is always allowed. Completion by recognition does not
// ask this.
bool can_transition_to(RevenueContractStatus current, RevenueContractStatus requested);

enum class RecognitionMethodKind : std::uint8_t { PointInTime, RatableOverTime, Milestone };
// "point_in_time", "ratable_over_time", "milestone".
std::string_view recognition_method_kind_text(RecognitionMethodKind kind);

// How an obligation earns its revenue. Only the ratable variant carries
// values: the months from `start`'s through `end`'s, both included.
struct RecognitionMethod {
  RecognitionMethodKind kind = RecognitionMethodKind::PointInTime;
  Date start;  // ratable only
  Date end;    // ratable only

  static RecognitionMethod point_in_time() { return {RecognitionMethodKind::PointInTime, {}, {}}; }
  static RecognitionMethod ratable_over_time(Date start, Date end) {
    return {RecognitionMethodKind::RatableOverTime, start, end};
  }
  static RecognitionMethod milestone() { return {RecognitionMethodKind::Milestone, {}, {}}; }
  bool operator==(const RecognitionMethod& o) const {
    return kind == o.kind && (kind != RecognitionMethodKind::RatableOverTime || (start == o.start && end == o.end));
  }
};

// The method-tagged JSON text the column holds, compact:
// {"method":"ratable_over_time","start":"2025-01-15","end":"2025-12-31"}.
std::string write_recognition_method_json(const RecognitionMethod& method);
// Reads an object with "method" anywhere among its members; the ratable
// variant needs "start" and "end" as "YYYY-MM-DD" strings; other members
// are ignored. The error is the reader's message with its position.
Result<RecognitionMethod, std::string> read_recognition_method_json(std::string_view text);

struct PerformanceObligation {
  Uuid id;
  Uuid contract_id;
  std::string description;
  std::optional<Decimal> standalone_selling_price;
  Decimal allocated_amount;
  RecognitionMethod recognition_method;
  Decimal recognized_amount;
  Instant created_at;
  Instant updated_at;
};

struct RevenueContract {
  Uuid id;
  std::string contract_number;
  Uuid customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  Decimal transaction_price;
  CurrencyCode currency;
  RevenueContractStatus status = RevenueContractStatus::Draft;
  Date effective_date;
  std::vector<PerformanceObligation> obligations;  // created_at, then id
  Instant created_at;
  Instant updated_at;
};

struct RevenueScheduleEntry {
  std::uint32_t period = 0;
  Date period_start;
  Decimal amount;
  RevenueEntryStatus status = RevenueEntryStatus::Deferred;
};

struct RevenueSchedule {
  Uuid obligation_id;
  RecognitionMethod method;
  std::vector<RevenueScheduleEntry> entries;  // by period
  Decimal total_amount;                       // all entries, whatever their status
};

struct CreatePerformanceObligation {
  std::string description;
  Decimal allocated_amount;
  std::optional<Decimal> standalone_selling_price;
  RecognitionMethod recognition_method;
};

struct CreateRevenueContract {
  Uuid customer_id;
  Decimal transaction_price;
  Date effective_date;
  std::vector<CreatePerformanceObligation> obligations;
  std::optional<std::string> contract_number;  // generated when absent
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<CurrencyCode> currency;  // USD when absent
};

// An absent field keeps the stored value; order and invoice cannot be
// cleared.
struct UpdateRevenueContract {
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<RevenueContractStatus> status;
  std::optional<Date> effective_date;
};

// The entries of an obligation's schedule (all deferred, by period): one on
// the effective date for a point-in-time method; one per calendar month
// from start's month through end's for a ratable method, each the share
// rounded half-even to the currency's places (JPY 0, BTC 8), the rounding
// difference in the last entry so that they sum to `allocated` exactly;
// none for a milestone, a ratable start after its end or an amount that is
// not positive. An overflow is the decimal type's text.
Result<std::vector<RevenueScheduleEntry>, std::string> build_revenue_schedule(const Decimal& allocated,
                                                                             const RecognitionMethod& method,
                                                                             const Date& effective_date,
                                                                             const CurrencyCode& currency);

// Keyset position: the created_at and id texts of the last contract of the
// previous page, as stored.
struct RevenueContractCursor {
  std::string created_at;
  std::string id;
};

struct RevenueContractFilter {
  std::optional<Uuid> customer_id;
  std::optional<Uuid> order_id;
  std::optional<Uuid> invoice_id;
  std::optional<RevenueContractStatus> status;
  std::optional<Date> effective_from;
  std::optional<Date> effective_to;
  std::optional<std::string> search;  // in contract_number, wildcards literal
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;  // ignored with a cursor
  std::optional<RevenueContractCursor> cursor;
};

// The checks of a new contract, first failing issue as InvalidInput: the
// contract's own (nil customer, price not positive, no obligations,
// allocations not summing to the price in value), then each obligation in
// order (blank description, amount not positive, ratable start after end).
// An allocation sum that overflows is a ValidationError with the decimal
// type's text.
Status<CommerceError> validate_new_revenue_contract(const CreateRevenueContract& input);

// "RC-" + the UTC time as %Y%m%d%H%M%S%3f + "-" + 8 random hex digits.
std::string generate_contract_number(const Instant& now);

}  // namespace kestrune::revenue
