// Records of the lots area: a lot (batch) of one SKU with its quantities,
// dates and provenance; its journal rows, its per-location quantities and its
// certificates; the three enumerations with their stored texts; the inputs of
// the storage operations; and the trace of where a lot came from and went.
// Quantities are exact decimals kept with their scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/json.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::lots {

// ---- Enumerations ----

// The life-cycle state of a lot, in declaration order.
enum class LotStatus : std::uint8_t { Active, Quarantine, Expired, Consumed, OnHold, Recalled, Scrapped };
inline constexpr std::size_t kLotStatusCount = 7;

// "active", "quarantine", "expired", "consumed", "on_hold", "recalled",
// "scrapped": the stored form.
std::string_view lot_status_text(LotStatus status);
// "Active", "Quarantine", "Expired", "Consumed", "OnHold", "Recalled",
// "Scrapped": the form Python shows.
std::string_view lot_status_variant_name(LotStatus status);
// The whole text lower-cased must equal one stored form (surrounding blanks
// are kept, so they fail); otherwise "Unknown lot status: <text as given>".
Result<LotStatus, std::string> parse_lot_status(std::string_view text);

inline constexpr std::string_view kLotStatusTypePath = "kestrune_core::models::lot::LotStatus";

// The kind of a journal row, in declaration order.
enum class LotTransactionType : std::uint8_t {
  Received, Consumed, Adjusted, Reserved, Released, Quarantined, QuarantineReleased,
  Transferred, Scrapped, Returned, Split, Merged
};
inline constexpr std::size_t kLotTransactionTypeCount = 12;

// "received", "consumed", "adjusted", "reserved", "released", "quarantined",
// "quarantine_released", "transferred", "scrapped", "returned", "split", "merged".
std::string_view lot_transaction_type_text(LotTransactionType type);
// One of the twelve texts, ASCII case ignored; nothing otherwise.
std::optional<LotTransactionType> parse_lot_transaction_type(std::string_view text);

inline constexpr std::string_view kLotTransactionTypeTypePath =
    "kestrune_core::models::lot::LotTransactionType";

// The kind of a quality certificate, in declaration order.
enum class CertificateType : std::uint8_t {
  Coa, Coc, Msds, Sds, TestReport, InspectionReport, CountryOfOrigin, Other
};
inline constexpr std::size_t kCertificateTypeCount = 8;

// "coa", "coc", "msds", "sds", "test_report", "inspection_report",
// "country_of_origin", "other".
std::string_view certificate_type_text(CertificateType type);
// One of the eight texts, ASCII case ignored; nothing otherwise.
std::optional<CertificateType> parse_certificate_type(std::string_view text);

inline constexpr std::string_view kCertificateTypeTypePath = "kestrune_core::models::lot::CertificateType";

// ---- Records ----

// One row of lots.
struct Lot {
  Uuid id;
  std::string lot_number;  // unique across all lots
  std::string sku;
  LotStatus status = LotStatus::Active;
  Decimal quantity_produced;
  Decimal quantity_remaining;
  Decimal quantity_reserved;     // part of remaining held by reservations
  Decimal quantity_quarantined;  // part of remaining held in quarantine
  Instant production_date;
  std::optional<Instant> expiration_date;
  std::optional<Instant> best_before_date;
  std::optional<std::string> supplier_lot;
  std::optional<Uuid> supplier_id;
  std::optional<Uuid> work_order_id;
  std::optional<Uuid> purchase_order_id;
  std::optional<Decimal> cost_per_unit;
  json::Value attributes;  // any JSON value; an empty object when none was given
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;

  // Remaining minus reserved minus quarantined, not clamped (it is negative
  // when an adjustment took more than was free); "Subtraction overflowed"
  // outside the decimal range.
  Result<Decimal, std::string> available_quantity() const;
};

// One row of lot_transactions: the lot's journal.
struct LotTransaction {
  Uuid id;
  Uuid lot_id;
  LotTransactionType transaction_type = LotTransactionType::Received;
  Decimal quantity;  // signed: outflows are negative
  std::string reference_type;
  Uuid reference_id;  // the lot's own id when no outside record is meant
  std::optional<std::int32_t> from_location_id;
  std::optional<std::int32_t> to_location_id;
  std::optional<std::string> reason;
  std::optional<std::string> performed_by;
  Instant created_at;
};

// One row of lot_locations: how much of a lot lies at one location.
struct LotLocation {
  Uuid lot_id;
  std::int32_t location_id = 0;
  Decimal quantity;
  Instant updated_at;
};

// One row of lot_certificates.
struct LotCertificate {
  Uuid id;
  Uuid lot_id;
  CertificateType certificate_type = CertificateType::Coa;
  std::optional<std::string> certificate_number;
  std::optional<std::string> document_url;
  std::optional<std::string> issued_by;
  std::optional<Instant> issued_at;
  std::optional<Instant> expires_at;
  std::optional<std::string> notes;
  Instant created_at;
};

// ---- Inputs ----

struct CreateLot {
  std::string sku;  // stored as given
  std::optional<std::string> lot_number;  // generated when absent
  Decimal quantity;  // becomes produced and remaining
  std::optional<Instant> production_date;  // default: the creation instant
  std::optional<Instant> expiration_date;
  std::optional<Instant> best_before_date;
  std::optional<std::string> supplier_lot;
  std::optional<Uuid> supplier_id;
  std::optional<Uuid> work_order_id;      // also the journal reference, first choice
  std::optional<Uuid> purchase_order_id;  // the journal reference without a work order
  std::optional<Decimal> cost_per_unit;
  std::optional<json::Value> attributes;  // default: an empty object
  std::optional<std::string> notes;
  std::optional<std::int32_t> location_id;  // receiving location
};

// Given fields are written; none can be cleared back to NULL.
struct UpdateLot {
  std::optional<LotStatus> status;
  std::optional<Instant> expiration_date;
  std::optional<Instant> best_before_date;
  std::optional<Decimal> cost_per_unit;
  std::optional<json::Value> attributes;
  std::optional<std::string> notes;
};

struct LotFilter {
  std::optional<std::string> sku;
  std::optional<std::string> lot_number;
  std::optional<LotStatus> status;
  std::optional<Uuid> supplier_id;
  std::optional<bool> has_quantity;  // true: remaining above zero as a number
  std::optional<std::uint32_t> limit;   // 100 when absent, no maximum
  std::optional<std::uint32_t> offset;  // 0 when absent
};

struct AdjustLotQuantity {
  Uuid lot_id;
  Decimal quantity;  // signed change to quantity_remaining
  std::string reason;
  std::optional<std::string> reference_type;  // "manual_adjustment" when absent
  std::optional<Uuid> reference_id;           // the lot's own id when absent
  std::optional<std::int32_t> location_id;
  std::optional<std::string> performed_by;
};

struct ConsumeLot {
  Uuid lot_id;
  Decimal quantity;  // above zero
  std::string reference_type;
  Uuid reference_id;
  std::optional<std::int32_t> location_id;
  std::optional<std::string> performed_by;
};

struct ReserveLot {
  Uuid lot_id;
  Decimal quantity;  // above zero
  std::string reference_type;
  Uuid reference_id;
  std::optional<std::int64_t> expires_in_seconds;  // no expiry when absent
};

struct TransferLot {
  Uuid lot_id;
  std::int32_t from_location_id = 0;
  std::int32_t to_location_id = 0;
  Decimal quantity;  // above zero
  std::optional<std::string> reason;
  std::optional<std::string> performed_by;
};

struct SplitLot {
  Uuid lot_id;
  Decimal quantity;  // above zero and within the source's available quantity
  std::optional<std::string> new_lot_number;  // the source's number + "-SPLIT" when absent
  std::optional<std::string> reason;
};

struct MergeLots {
  std::vector<Uuid> lot_ids;  // two or more, each once; the first is the template
  std::optional<std::string> new_lot_number;  // "MERGED-" + UTC "%Y%m%d%H%M%S" when absent
  std::optional<std::string> notes;
};

struct CreateLotCertificate {
  Uuid lot_id;
  CertificateType certificate_type = CertificateType::Coa;
  std::optional<std::string> certificate_number;
  std::optional<std::string> document_url;
  std::optional<std::string> issued_by;
  std::optional<Instant> issued_at;
  std::optional<Instant> expires_at;
  std::optional<std::string> notes;
};

// ---- Trace ----

enum class LotTraceEntryKind : std::uint8_t { PurchaseOrder, WorkOrder, Order, Shipment, Other };

struct LotTraceEntry {
  LotTraceEntryKind kind = LotTraceEntryKind::Other;
  Uuid reference_id;
  std::string lot_number;  // the traced lot's
  Decimal quantity;        // upstream: produced; downstream: as journalled (negative)
  Instant occurred_at;
};

struct LotTrace {
  Lot lot;
  std::vector<LotTraceEntry> upstream;    // purchase order, then work order
  std::vector<LotTraceEntry> downstream;  // consumptions, oldest first
};

// ---- Generated numbers ----

// "LOT-" + the SKU's first six characters upper-cased + "-" + the Unix time
// in milliseconds + "-" + the last 8 hex digits of `salt`'s text.
std::string generate_lot_number(std::string_view sku, const Instant& now, const Uuid& salt);

}  // namespace kestrune::lots
