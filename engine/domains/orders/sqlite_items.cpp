// Order lines added and removed one at a time (with the total recomputed),
// and order deletion.
#include "engine/domains/orders/sql_support.hpp"
#include "engine/domains/orders/sqlite_repository.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::orders {

namespace {

// The placeholders follow the column list in order, so the bind positions in add_item have to
// change together with it.
constexpr std::string_view kInsertItem =
    "INSERT INTO order_items (id, order_id, product_id, variant_id, sku, name, quantity, unit_price, "
    "discount, tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Matching on both ids means that a line id belonging to another order deletes nothing.
constexpr std::string_view kDeleteItem = "DELETE FROM order_items WHERE id = ? AND order_id = ?";
constexpr std::string_view kDeleteItems = "DELETE FROM order_items WHERE order_id = ?";
constexpr std::string_view kDeleteOrder = "DELETE FROM orders WHERE id = ?";

}  // namespace

// Reads the version, adds up the stored line totals and writes the sum only if the version is
// still the one read. It sees lines inserted or deleted earlier on the same connection, so
// add_item and remove_item call it last. Lines of 10.00 and 5.50 on an order at version 3 give a
// total of 15.50 and version 4.
Status<SqliteAccessError> recompute_order_total(Connection& connection, const Uuid& order_id) {
  const std::string id = order_id.to_string();
  std::int32_t version = 0;
  {
    KR_ASSIGN(storage::Statement select, connection.prepare_cached("SELECT version FROM orders WHERE id = ?"));
    select.bind_text(1, id);
    KR_ASSIGN(bool has_row, select.step());
    // Without this check an unknown order would reach the UPDATE, change zero rows and be reported
    // as a version conflict.
    if (!has_row) return boxed(CommerceError::order_not_found(id));
    KR_ASSIGN(version, select.get_i32(0));
  }
  Decimal total;
  {
    // The totals are read as text and added as Decimal. SUM in SQL would turn text values into
    // floating point and could lose cents.
    KR_ASSIGN(storage::Statement select,
              connection.prepare_cached("SELECT total FROM order_items WHERE order_id = ?"));
    select.bind_text(1, id);
    for (;;) {
      KR_ASSIGN(bool has_row, select.step());
      if (!has_row) break;
      // A string_view owns no text, so the field is parsed before the next step moves the
      // statement to another row.
      KR_ASSIGN(std::string_view text, select.get_text_view(0));
      auto line = storage::parse_decimal_field(text, "order_item", "total");
      if (!line.ok()) return boxed(std::move(line).error());
      // A sum that Decimal refuses ends the whole recompute as a database error, and the order row
      // is left unwritten.
      auto sum = total.checked_add(line.value());
      if (!sum.ok()) return boxed(CommerceError::database(sum.error()));
      total = sum.value();
    }
  }
  KR_ASSIGN(storage::Statement update,
            connection.prepare_cached("UPDATE orders SET total_amount = ?, updated_at = ?, "
                                      "version = version + 1 WHERE id = ? AND version = ?"));
  update.bind_text(1, total.to_string())
      .bind_text(2, Instant::now().to_rfc3339())
      .bind_text(3, id)
      .bind_int(4, version);
  KR_ASSIGN(std::int64_t changed, update.execute());
  if (changed == 0) return boxed(CommerceError::version_conflict("order", id, version));
  return Unit{};
}

// Builds the complete line in memory first, then inserts it and recomputes the order total in one
// write unit, so a line is not stored without its order's total following. The caller gets the
// in-memory item, which is not read back from the table.
Result<OrderItem, CommerceError> SqliteOrderRepository::add_item(const Uuid& order_id,
                                                                 CreateOrderItem input) const {
  if (order_id.is_nil()) return Err(CommerceError::invalid_input("order.id", "cannot be nil"));
  KR_TRY(validate_order_item(input));
  OrderItem item;
  item.id = Uuid::new_v4();
  item.order_id = order_id;
  item.product_id = input.product_id;
  item.variant_id = input.variant_id;
  item.sku = input.sku;
  item.name = input.name;
  item.quantity = input.quantity;
  item.unit_price = input.unit_price;
  item.discount = input.discount.value_or(Decimal());
  item.tax_amount = input.tax_amount.value_or(Decimal());
  // Computed before the write unit starts, so amounts that give no valid total fail without
  // touching the database.
  KR_ASSIGN(item.total, compute_line_total(item.quantity, item.unit_price, item.discount, item.tax_amount));
  KR_TRY(storage::run_write_unit(pool_, [&](Connection& connection) -> Status<SqliteAccessError> {
    KR_ASSIGN(storage::Statement insert, connection.prepare_cached(kInsertItem));
    insert.bind_text(1, item.id.to_string())
        .bind_text(2, order_id.to_string())
        .bind_text(3, item.product_id.to_string());
    if (item.variant_id) insert.bind_text(4, item.variant_id->to_string());
    else insert.bind_null(4);
    insert.bind_text(5, item.sku)
        .bind_text(6, item.name)
        .bind_int(7, item.quantity)
        .bind_text(8, item.unit_price.to_string())
        .bind_text(9, item.discount.to_string())
        .bind_text(10, item.tax_amount.to_string())
        .bind_text(11, item.total.to_string());
    KR_TRY(insert.execute());
    return recompute_order_total(connection, order_id);
  }));
  return item;
}

// The delete and the new total share one write unit. An unknown order is reported by the
// recompute, which finds no row for it.
Status<CommerceError> SqliteOrderRepository::remove_item(const Uuid& order_id, const Uuid& item_id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Status<SqliteAccessError> {
    KR_ASSIGN(storage::Statement remove, connection.prepare_cached(kDeleteItem));
    remove.bind_text(1, item_id.to_string()).bind_text(2, order_id.to_string());
    KR_TRY(remove.execute());
    return recompute_order_total(connection, order_id);
  });
}

Status<CommerceError> SqliteOrderRepository::delete_order(const Uuid& id) const {
  return storage::run_write_unit(pool_, [&](Connection& connection) -> Status<SqliteAccessError> {
    // A deleted order must not keep stock allocated or backorders open.
    KR_TRY(release_order_stock(connection, id, Instant::now()));
    const std::string text = id.to_string();
    // Lines go before the order row, so that no line points at a missing order in between. With
    // foreign keys enforced, the opposite order could be refused.
    for (std::string_view sql : {kDeleteItems, kDeleteOrder}) {
      KR_ASSIGN(storage::Statement remove, connection.prepare_cached(sql));
      remove.bind_text(1, text);
      KR_TRY(remove.execute());
    }
    return Unit{};
  });
}

}  // namespace kestrune::orders
