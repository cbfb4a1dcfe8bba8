// Records and enumerations of receiving: receipts of inbound goods at a
// warehouse, their lines, and the put-away tasks that carry received goods to
// a storage location; the inputs of the receiving repository; the receipt
// number rule.
//
// Each enumeration has a stored text (written to the tables and compared in
// filters) and a variant name (what the Python receipt classes show). Reading
// a stored text is ASCII case-insensitive and also takes a few older forms
// ("po", "inprogress", "canceled", ...); there is no trimming.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::procurement {

// Type paths named by the row-parse messages of the enumerations.
inline constexpr std::string_view kReceiptTypePath = "kestrune_core::models::receiving::ReceiptType";
inline constexpr std::string_view kReceiptStatusPath = "kestrune_core::models::receiving::ReceiptStatus";
inline constexpr std::string_view kReceiptItemStatusPath = "kestrune_core::models::receiving::ReceiptItemStatus";
inline constexpr std::string_view kPutAwayStatusPath = "kestrune_core::models::receiving::PutAwayStatus";

// Where a receipt's goods come from.
enum class ReceiptType : std::uint8_t { PurchaseOrder, Transfer, Return, Adjustment, Production, Other };
// "purchase_order", "transfer", "returns" (plural), "adjustment", "production", "other".
std::string_view receipt_type_text(ReceiptType type);
// "PurchaseOrder", "Transfer", "Return", "Adjustment", "Production", "Other".
std::string_view receipt_type_variant_name(ReceiptType type);
// The stored texts and "po", "purchaseorder", "return"; none for anything else.
std::optional<ReceiptType> parse_receipt_type(std::string_view text);

// How far receiving has gone.
enum class ReceiptStatus : std::uint8_t {
  Expected, InProgress, Received, Inspecting, PuttingAway, Completed, Cancelled
};
// "expected", "in_progress", "received", "inspecting", "putting_away", "completed", "cancelled".
std::string_view receipt_status_text(ReceiptStatus status);
// "Expected", "InProgress", ... "Cancelled".
std::string_view receipt_status_variant_name(ReceiptStatus status);
// The stored texts and "inprogress", "puttingaway", "canceled"; otherwise
// "Unknown receipt status: <text as given>".
Result<ReceiptStatus, std::string> parse_receipt_status(std::string_view text);

// The state of one receipt line.
enum class ReceiptItemStatus : std::uint8_t { Pending, PartiallyReceived, Received, Inspecting, Rejected, PutAway };
// "pending", "partially_received", "received", "inspecting", "rejected", "put_away".
std::string_view receipt_item_status_text(ReceiptItemStatus status);
// "Pending", "PartiallyReceived", "Received", "Inspecting", "Rejected", "PutAway".
std::string_view receipt_item_status_variant_name(ReceiptItemStatus status);
// The stored texts and "partiallyreceived", "putaway"; none for anything else.
std::optional<ReceiptItemStatus> parse_receipt_item_status(std::string_view text);

// The state of one put-away task.
enum class PutAwayStatus : std::uint8_t { Pending, Assigned, InProgress, Completed, Cancelled };
// "pending", "assigned", "in_progress", "completed", "cancelled".
std::string_view put_away_status_text(PutAwayStatus status);
// The stored texts and "inprogress", "canceled"; none for anything else.
std::optional<PutAwayStatus> parse_put_away_status(std::string_view text);

// One row of `receipts`. It does not carry its lines.
struct Receipt {
  Uuid id;
  std::string receipt_number;
  ReceiptType receipt_type = ReceiptType::PurchaseOrder;
  ReceiptStatus status = ReceiptStatus::Expected;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;  // a purchase-order receipt: the order's id
  std::optional<Uuid> supplier_id;   // not checked against suppliers
  std::int32_t warehouse_id = 0;
  std::optional<std::string> carrier;
  std::optional<std::string> tracking_number;
  std::optional<Instant> expected_date;
  std::optional<Instant> received_date;   // receiving started
  std::optional<Instant> completed_date;  // receiving completed
  Decimal expected_quantity;              // sum of the lines' expected quantities
  Decimal received_quantity;              // sum of the lines' received quantities
  Decimal pending_inspection_quantity;    // written by no operation
  Decimal put_away_quantity;              // sum of the completed put-aways
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  Instant created_at;
  Instant updated_at;  // stamped by the table's trigger on every update
};

// One row of `receipt_items`.
struct ReceiptLine {
  Uuid id;
  Uuid receipt_id;
  std::int32_t line_number = 0;
  std::string sku;
  std::optional<std::string> description;
  std::optional<Uuid> po_line_id;  // the purchase-order line it answers
  Decimal expected_quantity;
  Decimal received_quantity;  // cumulative
  Decimal rejected_quantity;  // cumulative
  std::optional<Decimal> unit_cost;
  std::optional<std::string> lot_number;
  std::optional<std::string> serial_numbers;  // one text, joined by ","
  std::optional<Instant> expiration_date;
  ReceiptItemStatus status = ReceiptItemStatus::Pending;
  std::optional<std::string> notes;
  Instant created_at;
  Instant updated_at;
};

// One row of `put_aways`: carry a quantity of one receipt line to a location.
struct PutAway {
  Uuid id;
  Uuid receipt_id;
  Uuid receipt_item_id;
  std::string sku;
  std::optional<std::int32_t> from_location_id;
  std::int32_t to_location_id = 0;  // planned, then where the goods went
  Decimal quantity;
  std::optional<Uuid> lot_id;
  PutAwayStatus status = PutAwayStatus::Pending;
  std::optional<std::string> assigned_to;  // a label the host vouches for
  std::optional<Instant> started_at;
  std::optional<Instant> completed_at;
  std::optional<std::string> notes;
  Instant created_at;
};

// ---- Inputs ----

struct CreateReceiptItem {
  std::string sku;
  std::optional<std::string> description;
  std::optional<Uuid> po_line_id;
  Decimal expected_quantity;  // no sign or range check
  std::optional<Decimal> unit_cost;
  std::optional<std::string> lot_number;
  std::optional<Instant> expiration_date;
  std::optional<std::string> notes;
};

struct CreateReceipt {
  std::optional<std::string> receipt_number;  // generated when absent
  ReceiptType receipt_type = ReceiptType::PurchaseOrder;
  std::optional<std::string> reference_type;
  std::optional<Uuid> reference_id;
  std::optional<Uuid> supplier_id;
  std::int32_t warehouse_id = 0;  // must name a warehouse (foreign key)
  std::optional<std::string> carrier;
  std::optional<std::string> tracking_number;
  std::optional<Instant> expected_date;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::vector<CreateReceiptItem> items;  // numbered from 1 in this order
};

// Absent fields keep the stored value; nothing can be cleared.
struct UpdateReceipt {
  std::optional<std::string> carrier;
  std::optional<std::string> tracking_number;
  std::optional<Instant> expected_date;
  std::optional<std::string> notes;
};

// Every field narrows both the list and the count; limit and offset page
// the list only.
struct ReceiptFilter {
  std::optional<std::int32_t> warehouse_id;
  std::optional<ReceiptType> receipt_type;
  std::optional<ReceiptStatus> status;
  std::optional<Uuid> supplier_id;
  std::optional<Uuid> reference_id;
  std::optional<Instant> from_date;  // created_at at or after
  std::optional<Instant> to_date;    // created_at at or before
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// Goods received on one line of the receipt.
struct ReceiveItemInput {
  Uuid receipt_item_id;
  Decimal received_quantity;                // added (negative corrects)
  std::optional<Decimal> rejected_quantity;  // added; absent adds 0
  std::optional<std::string> lot_number;     // replaces when given
  std::optional<std::vector<std::string>> serial_numbers;  // joined by ",", replaces when given
  std::optional<Instant> expiration_date;
  std::optional<std::string> notes;
};

struct ReceiveItemsInput {
  Uuid receipt_id;
  std::vector<ReceiveItemInput> items;  // in order; may be empty
};

struct CreatePutAway {
  Uuid receipt_id;
  Uuid receipt_item_id;
  std::string sku;
  std::optional<std::int32_t> from_location_id;
  std::int32_t to_location_id = 0;
  Decimal quantity;  // no sign or range check
  std::optional<Uuid> lot_id;
  std::optional<std::string> assigned_to;
  std::optional<std::string> notes;
};

struct CompletePutAway {
  Uuid put_away_id;
  std::optional<std::int32_t> to_location_id;  // absent keeps the planned one
  std::optional<std::string> notes;             // replaces when given
};

struct PutAwayFilter {
  std::optional<Uuid> receipt_id;
  std::optional<PutAwayStatus> status;
  std::optional<std::string> assigned_to;  // exact match
  std::optional<std::uint32_t> limit;      // list only; no default, no maximum
};

// "RCV-" + the UTC date of `now` as "%Y%m%d" + "-" + the first six hex digits
// of `random`'s text, upper-cased: 19 characters.
std::string receipt_number_for(const Instant& now, const Uuid& random);
// The number for a receipt created now, from the clock and a fresh UUID.
std::string generate_receipt_number();

}  // namespace kestrune::procurement
