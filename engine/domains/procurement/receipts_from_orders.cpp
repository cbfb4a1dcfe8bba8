// A receipt made from a purchase order: the order's lines announced at one
// warehouse. The order is read with its own small statements in the unit
// that creates the receipt, so a line changed meanwhile by another writer
// cannot fall between the read and the insert; the order itself is not
// changed.
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/procurement/receiving_repository.hpp"
#include "engine/domains/procurement/receiving_rows.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::procurement {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::Statement;

constexpr std::string_view kOrderLine = "purchase_order_item";

constexpr std::string_view kSelectOrderSupplier = "SELECT supplier_id FROM purchase_orders WHERE id = ?1";
constexpr std::string_view kSelectOrderLines =
    "SELECT id, sku, name, quantity_ordered, unit_cost FROM purchase_order_items WHERE purchase_order_id = ?1";

template <typename T>
Result<T, SqliteAccessError> in_unit(Result<T, CommerceError> r) {
  if (!r.ok()) return Err(boxed(std::move(r).error()));
  return std::move(r).value();
}

// Whether the order exists, and its supplier text when it reads as text.
Result<std::optional<std::string>, SqliteAccessError> order_supplier(Connection& c, const std::string& order_id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectOrderSupplier));
  s.bind_text(1, order_id);
  KR_ASSIGN(bool has_row, s.step());
  // A receipt announcing nothing for an order that is not there would
  // mislead whoever matches receipts against orders.
  if (!has_row) return Err(boxed(CommerceError::not_found()));
  auto supplier = s.get_optional_text(0);
  if (!supplier.ok()) return std::optional<std::string>();  // unreadable: no supplier
  return std::move(supplier).value();
}

// One receipt line per order line, in the order the query gives them, each
// expecting the whole ordered quantity and naming its order line.
Result<std::vector<CreateReceiptItem>, SqliteAccessError> order_lines(Connection& c, const std::string& order_id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelectOrderLines));
  s.bind_text(1, order_id);
  std::vector<CreateReceiptItem> items;
  for (;;) {
    KR_ASSIGN(bool has_row, s.step());
    if (!has_row) break;
    CreateReceiptItem item;
    KR_ASSIGN(std::string line_id, s.get_text(0));
    KR_ASSIGN(item.sku, s.get_text(1));
    KR_ASSIGN(item.description, s.get_optional_text(2));
    KR_ASSIGN(std::string quantity, s.get_text(3));
    KR_ASSIGN(std::optional<std::string> unit_cost, s.get_optional_text(4));
    KR_ASSIGN(Uuid po_line_id, in_unit(storage::parse_uuid_field(line_id, kOrderLine, "id")));
    item.po_line_id = po_line_id;
    KR_ASSIGN(item.expected_quantity, in_unit(storage::parse_decimal_field(quantity, kOrderLine, "quantity")));
    if (unit_cost && !unit_cost->empty()) {
      KR_ASSIGN(Decimal cost, in_unit(storage::parse_decimal_field(*unit_cost, kOrderLine, "unit_cost")));
      item.unit_cost = cost;
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

Result<Receipt, CommerceError> SqliteReceivingRepository::create_receipt_from_po(const Uuid& purchase_order_id,
                                                                                std::int32_t warehouse_id) const {
  const std::string order_id = purchase_order_id.to_string();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<Receipt, SqliteAccessError> {
    KR_ASSIGN(std::optional<std::string> supplier_text, order_supplier(c, order_id));
    CreateReceipt input;
    input.receipt_type = ReceiptType::PurchaseOrder;
    input.reference_type = "purchase_order";
    input.reference_id = purchase_order_id;
    input.warehouse_id = warehouse_id;
    input.notes = "Created from PO " + order_id;
    KR_ASSIGN(input.items, order_lines(c, order_id));
    KR_ASSIGN(input.supplier_id,
              in_unit(storage::parse_optional_uuid_field(supplier_text, "purchase_order", "supplier_id")));
    KR_ASSIGN(ReceiptDraft draft, in_unit(draft_receipt(std::move(input))));
    return insert_receipt(c, draft);
  });
}

}  // namespace kestrune::procurement
