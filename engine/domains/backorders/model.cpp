// Backorder enumeration texts (the backorder's and its fulfilments' and
// allocations'), number and row mapping.
#include "engine/domains/backorders/model.hpp"

#include <array>
#include <cctype>

#include "engine/core/enum_table.hpp"
#include "engine/domains/backorders/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"

namespace kestrune::backorders {

namespace {

// Passed with a column name to the parsers below, so a value that can't be read is reported
// against its record and field.
constexpr std::string_view kRecord = "backorder";
constexpr std::string_view kStatusPath = "kestrune_core::models::backorder::BackorderStatus";
constexpr std::string_view kPriorityPath = "kestrune_core::models::backorder::BackorderPriority";
// The first twelve hex digits of a version 4 UUID are all random, 48 bits in total; the thirteenth
// is the fixed version digit, so taking more would add a constant.
constexpr std::size_t kNumberHexDigits = 12;

// Entries stand in the order of the enumerators, because the table has only position to tie a text
// to a value. Inserting a status in the middle of the enum means inserting its text at the same
// place here and in kStatusNames.
constexpr std::array<std::string_view, kBackorderStatusCount> kStatusTexts = {
    "pending", "partially_fulfilled", "allocated", "ready_to_ship", "fulfilled", "cancelled"};
constexpr std::array<std::string_view, kBackorderPriorityCount> kPriorityTexts = {
    "low", "normal", "high", "critical"};
constexpr std::array<std::string_view, kBackorderStatusCount> kStatusNames = {
    "Pending", "PartiallyFulfilled", "Allocated", "ReadyToShip", "Fulfilled", "Cancelled"};
constexpr std::array<std::string_view, kBackorderPriorityCount> kPriorityNames = {"Low", "Normal", "High", "Critical"};
// The size is written out here, with no count constant beside the enum, so a new source type needs
// both the number and the text changed.
constexpr std::array<std::string_view, 4> kSourceTexts = {"inventory", "purchase_order", "transfer", "production"};
constexpr std::array<std::string_view, 4> kAllocationTexts = {"reserved", "confirmed", "released", "expired"};

// Every reader folds ASCII case and takes the spellings without underscores.
using BS = BackorderStatus;
// Extra spellings serve reading only. "Canceled" folds to "canceled" and reads as Cancelled, which
// is written back as "cancelled".
constexpr EnumSpelling kStatusSpellings[] = {spelling("partiallyfulfilled", BS::PartiallyFulfilled),
                                             spelling("readytoship", BS::ReadyToShip),
                                             spelling("canceled", BS::Cancelled)};
// The refusal text is the start of the error that parse returns. The other tables go without one
// because they are read through find, which answers with an empty optional.
constexpr EnumTable<BackorderStatus> kStatusTable{{.texts = kStatusTexts, .spellings = kStatusSpellings,
                                                   .fold = TextFold::AsciiCase,
                                                   .refusal = "Unknown backorder status: "}};
// Used only to turn a value into its name, never to read one, so it needs neither folding nor
// extra spellings.
constexpr EnumTable<BackorderStatus> kStatusNameTable{{.texts = kStatusNames}};
constexpr EnumTable<BackorderPriority> kPriorityTable{{.texts = kPriorityTexts, .fold = TextFold::AsciiCase}};
constexpr EnumTable<BackorderPriority> kPriorityNameTable{{.texts = kPriorityNames}};
// Written in lower case, since the input is folded before it is compared: "PO" and "PurchaseOrder"
// both read as PurchaseOrder.
constexpr EnumSpelling kSourceSpellings[] = {spelling("po", FulfillmentSourceType::PurchaseOrder),
                                             spelling("purchaseorder", FulfillmentSourceType::PurchaseOrder)};
constexpr EnumTable<FulfillmentSourceType> kSourceTable{
    {.texts = kSourceTexts, .spellings = kSourceSpellings, .fold = TextFold::AsciiCase}};
constexpr EnumTable<AllocationStatus> kAllocationTable{{.texts = kAllocationTexts, .fold = TextFold::AsciiCase}};

}  // namespace

std::string_view backorder_status_text(BackorderStatus status) { return kStatusTable.text(status); }
std::string_view backorder_priority_text(BackorderPriority priority) { return kPriorityTable.text(priority); }
std::string_view backorder_status_name(BackorderStatus status) { return kStatusNameTable.text(status); }
std::string_view backorder_priority_name(BackorderPriority priority) { return kPriorityNameTable.text(priority); }

// Returns the reason as text, which map_backorder_row passes on in its error; the priority parser
// below can only say that nothing matched.
Result<BackorderStatus, std::string> parse_backorder_status(std::string_view text) { return kStatusTable.parse(text); }

std::optional<BackorderPriority> parse_backorder_priority(std::string_view text) { return kPriorityTable.find(text); }

std::string_view fulfillment_source_type_text(FulfillmentSourceType type) { return kSourceTable.text(type); }
std::optional<FulfillmentSourceType> parse_fulfillment_source_type(std::string_view text) {
  return kSourceTable.find(text);
}
std::string_view allocation_status_text(AllocationStatus status) { return kAllocationTable.text(status); }
std::optional<AllocationStatus> parse_allocation_status(std::string_view text) { return kAllocationTable.find(text); }

std::string generate_backorder_number() {
  // Relies on the simple UUID form having no hyphens; in the hyphenated form the first twelve
  // characters would include one.
  std::string hex = Uuid::new_v4().to_simple_string().substr(0, kNumberHexDigits);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF. Digits pass through unchanged: 1a2b3c4d5e6f becomes 1A2B3C4D5E6F.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Nothing here checks that the number is unused; uniqueness rests on the random part.
  return "BO-" + Instant::now().format("%Y%m%d") + "-" + hex;
}

// The positions 0 to 16 follow kBackorderColumns, so a column added or moved there must be
// renumbered here. The first value that can't be read ends the mapping with an error, and no
// half-filled record is returned.
Result<Backorder, storage::SqliteAccessError> map_backorder_row(const storage::Statement& row) {
  using storage::parse_datetime_sql;
  using storage::parse_decimal_sql;
  using storage::parse_optional_datetime_sql;
  using storage::parse_optional_uuid_sql;
  using storage::parse_uuid_sql;
  Backorder b;
  KR_ASSIGN(std::string id, row.get_text(0));
  KR_ASSIGN(b.id, parse_uuid_sql(id, kRecord, "id"));
  KR_ASSIGN(b.backorder_number, row.get_text(1));
  KR_ASSIGN(std::string order_id, row.get_text(2));
  KR_ASSIGN(b.order_id, parse_uuid_sql(order_id, kRecord, "order_id"));
  // Nullable columns are read as an optional first and parsed second, so an absent value stays
  // apart from a malformed one.
  KR_ASSIGN(std::optional<std::string> line, row.get_optional_text(3));
  KR_ASSIGN(b.order_line_id, parse_optional_uuid_sql(line, kRecord, "order_line_id"));
  KR_ASSIGN(std::string customer, row.get_text(4));
  KR_ASSIGN(b.customer_id, parse_uuid_sql(customer, kRecord, "customer_id"));
  KR_ASSIGN(b.sku, row.get_text(5));
  // Quantities are read as text and parsed into Decimal, which avoids the rounding a
  // floating-point column read would bring.
  KR_ASSIGN(std::string ordered, row.get_text(6));
  KR_ASSIGN(b.quantity_ordered, parse_decimal_sql(ordered, kRecord, "quantity_ordered"));
  KR_ASSIGN(std::string fulfilled, row.get_text(7));
  KR_ASSIGN(b.quantity_fulfilled, parse_decimal_sql(fulfilled, kRecord, "quantity_fulfilled"));
  // Taken from its own column, not worked out as ordered minus fulfilled, so writers have to keep
  // the three quantities in step.
  KR_ASSIGN(std::string remaining, row.get_text(8));
  KR_ASSIGN(b.quantity_remaining, parse_decimal_sql(remaining, kRecord, "quantity_remaining"));
  KR_ASSIGN(std::string status, row.get_text(9));
  auto parsed_status = parse_backorder_status(status);
  // A status outside the known texts fails the row instead of falling back to the Pending default
  // of the struct. The error carries both the stored text and the parser's reason.
  if (!parsed_status.ok()) return Err(storage::enum_failure(kStatusPath, "backorder", "status", status,
                                                            parsed_status.error()));
  b.status = parsed_status.value();
  KR_ASSIGN(std::string priority, row.get_text(10));
  auto parsed_priority = parse_backorder_priority(priority);
  // The same strictness for the priority, but with no reason to pass on, as the parser gives only
  // an empty optional.
  if (!parsed_priority)
    return Err(storage::no_matching_variant(kPriorityPath, "backorder", "priority", priority));
  b.priority = *parsed_priority;
  KR_ASSIGN(std::optional<std::string> expected, row.get_optional_text(11));
  KR_ASSIGN(b.expected_date, parse_optional_datetime_sql(expected, kRecord, "expected_date"));
  KR_ASSIGN(std::optional<std::string> promised, row.get_optional_text(12));
  KR_ASSIGN(b.promised_date, parse_optional_datetime_sql(promised, kRecord, "promised_date"));
  KR_ASSIGN(b.source_location_id, storage::row_get_optional_i32_by_index(row, 13));
  KR_ASSIGN(b.notes, row.get_optional_text(14));
  KR_ASSIGN(std::string created, row.get_text(15));
  KR_ASSIGN(b.created_at, parse_datetime_sql(created, kRecord, "created_at"));
  KR_ASSIGN(std::string updated, row.get_text(16));
  KR_ASSIGN(b.updated_at, parse_datetime_sql(updated, kRecord, "updated_at"));
  return b;
}

}  // namespace kestrune::backorders
