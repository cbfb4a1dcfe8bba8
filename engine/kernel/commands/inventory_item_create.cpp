// inventory.item.create: payload and result forms, the run and its apply body.
#include "engine/kernel/commands/inventory_item_create.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/value_forms.hpp"
#include "engine/storage/statement.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

namespace {

using inventory::CreateInventoryItem;
using inventory::InventoryItem;
using json::Presence;
using json::RecordShape;
using storage::SqliteAccessError;

constexpr std::string_view kAggregateType = "inventory_item";

void bind_optional_decimal(storage::Statement& s, int index, const std::optional<Decimal>& d) {
  if (d)
    s.bind_text(index, d->to_string());
  else
    s.bind_null(index);
}

Result<bool, SqliteAccessError> exists(storage::Connection& connection, std::string_view sql,
                                       const std::function<void(storage::Statement&)>& bind) {
  KR_ASSIGN(storage::Statement statement, connection.prepare_cached(sql));
  bind(statement);
  KR_ASSIGN(bool row, statement.step());
  if (!row) return false;
  KR_ASSIGN(std::int64_t flag, statement.get_i64(0));
  return flag != 0;
}

Result<ExecutionReceipt, SqliteAccessError> apply_inventory_item_create(GovernedApply& apply,
                                                                        const CreateInventoryItem& payload) {
  storage::Connection& connection = apply.connection();
  const std::int32_t location_id = payload.location_id.value_or(inventory::kDefaultLocationId);
  const Decimal initial_quantity = payload.initial_quantity.value_or(Decimal::zero());

  KR_ASSIGN(bool sku_taken, exists(connection, "SELECT EXISTS(SELECT 1 FROM inventory_items WHERE sku = ?)",
                                   [&](storage::Statement& s) { s.bind_text(1, payload.sku); }));
  KR_ASSIGN(bool location_found,
            exists(connection, "SELECT EXISTS(SELECT 1 FROM inventory_locations WHERE id = ?)",
                   [&](storage::Statement& s) { s.bind_int(1, location_id); }));
  if (sku_taken)
    return apply.reject("commerce.inventory.sku_conflict", "inventory SKU '" + payload.sku + "' already exists");
  if (!location_found)
    return apply.reject("commerce.inventory.location_not_found",
                        "inventory location " + std::to_string(location_id) + " does not exist");
  if (apply.preview()) return apply.previewed();

  InventoryItem item;
  item.sku = payload.sku;
  item.name = payload.name;
  item.description = payload.description;
  item.unit_of_measure = payload.unit_of_measure.value_or(std::string(inventory::kDefaultUnitOfMeasure));
  item.is_active = true;
  item.created_at = Instant::now();
  item.updated_at = item.created_at;
  const std::string now = item.created_at.to_rfc3339();
  {
    KR_ASSIGN(storage::Statement insert,
              connection.prepare_cached("INSERT INTO inventory_items (sku, name, description, unit_of_measure, "
                                        "is_active, created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)"));
    insert.bind_text(1, item.sku)
        .bind_text(2, item.name)
        .bind_optional_text(3, item.description)
        .bind_text(4, item.unit_of_measure)
        .bind_text(5, now)
        .bind_text(6, now);
    KR_TRY(insert.execute());
  }
  item.id = sqlite3_last_insert_rowid(connection.handle());
  {
    KR_ASSIGN(storage::Statement insert,
              connection.prepare_cached(
                  "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
                  "quantity_available, reorder_point, safety_stock, version, updated_at) "
                  "VALUES (?, ?, ?, '0', ?, ?, ?, 1, ?)"));
    insert.bind_int(1, item.id)
        .bind_int(2, location_id)
        .bind_text(3, initial_quantity.to_string())
        .bind_text(4, initial_quantity.to_string());
    bind_optional_decimal(insert, 5, payload.reorder_point);
    bind_optional_decimal(insert, 6, payload.safety_stock);
    insert.bind_text(7, now);
    KR_TRY(insert.execute());
  }
  if (initial_quantity > Decimal::zero()) {
    KR_ASSIGN(storage::Statement insert,
              connection.prepare_cached(
                  "INSERT INTO inventory_transactions (item_id, location_id, transaction_type, quantity, reason, "
                  "created_by, created_at) VALUES (?, ?, 'receipt', ?, 'Initial stock', ?, ?)"));
    insert.bind_int(1, item.id)
        .bind_int(2, location_id)
        .bind_text(3, initial_quantity.to_string())
        .bind_text(4, apply.envelope().principal.id)
        .bind_text(5, now);
    KR_TRY(insert.execute());
  }
  const std::string aggregate_id = std::to_string(item.id);
  json::Value event = json::Value::object();
  event.add("item_id", i64_json(item.id));
  event.add("sku", text_json(item.sku));
  event.add("location_id", i64_json(location_id));
  event.add("initial_quantity", decimal_json(initial_quantity));
  KR_TRY(apply.write_outbox(events::outbox_type::kInventoryItemCreated, aggregate_id, std::move(event)));
  return apply.succeeded(inventory_item_json(item), aggregate_id, std::nullopt, 1);
}

}  // namespace

Status<JsonError> read_create_inventory_item(const Decoder& dec, const json::Value& v, CreateInventoryItem& out) {
  static const RecordShape shape{"struct CreateInventoryItem"};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text>(dec, "sku", Presence::Required, out.sku),
          into<read_text>(dec, "name", Presence::Required, out.name),
          into<read_text>(dec, "description", Presence::Optional, out.description),
          into<read_text>(dec, "unit_of_measure", Presence::Optional, out.unit_of_measure),
          into<read_decimal>(dec, "initial_quantity", Presence::Optional, out.initial_quantity),
          into<read_i32>(dec, "location_id", Presence::Optional, out.location_id),
          into<read_decimal>(dec, "reorder_point", Presence::Optional, out.reorder_point),
          into<read_decimal>(dec, "safety_stock", Presence::Optional, out.safety_stock),
      });
}

json::Value create_inventory_item_payload_json(const CreateInventoryItem& p) {
  json::Value out = json::Value::object();
  out.add("sku", text_json(p.sku));
  out.add("name", text_json(p.name));
  out.add("description", opt_text_json(p.description));
  out.add("unit_of_measure", opt_text_json(p.unit_of_measure));
  out.add("initial_quantity", opt_decimal_json(p.initial_quantity));
  out.add("reorder_point", opt_decimal_json(p.reorder_point));
  out.add("safety_stock", opt_decimal_json(p.safety_stock));
  out.add("location_id", opt_i32_json(p.location_id));
  return out;
}

json::Value inventory_item_json(const InventoryItem& item) {
  json::Value out = json::Value::object();
  out.add("id", i64_json(item.id));
  out.add("sku", text_json(item.sku));
  out.add("name", text_json(item.name));
  out.add("description", opt_text_json(item.description));
  out.add("unit_of_measure", text_json(item.unit_of_measure));
  out.add("is_active", json::Value(item.is_active));
  out.add("created_at", instant_json(item.created_at));
  out.add("updated_at", instant_json(item.updated_at));
  return out;
}

Status<JsonError> read_inventory_item(const Decoder& dec, const json::Value& v, InventoryItem& out) {
  static const RecordShape shape{"struct InventoryItem"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_i64>(dec, "id", Presence::Required, out.id),
                                 into<read_text>(dec, "sku", Presence::Required, out.sku),
                                 into<read_text>(dec, "name", Presence::Required, out.name),
                                 into<read_text>(dec, "description", Presence::Optional, out.description),
                                 into<read_text>(dec, "unit_of_measure", Presence::Required, out.unit_of_measure),
                                 into<read_bool>(dec, "is_active", Presence::Required, out.is_active),
                                 into<read_instant>(dec, "created_at", Presence::Required, out.created_at),
                                 into<read_instant>(dec, "updated_at", Presence::Required, out.updated_at),
                             });
}

Result<ExecutionReceipt, CommerceError> run_inventory_item_create_command(
    const KernelRunContext& context, const CommandEnvelope<CreateInventoryItem>& envelope) {
  static const CommandTraits traits{kInventoryItemCreate, kAggregateType,
                                [](const Decoder& dec, const json::Value& v) -> Result<json::Value, JsonError> {
                                  InventoryItem item;
                                  KR_TRY(read_inventory_item(dec, v, item));
                                  return inventory_item_json(item);
                                }};
  KR_TRY(check_kernel_contract(envelope));
  const CreateInventoryItem& payload = envelope.payload;
  const json::Value payload_json = create_inventory_item_payload_json(payload);
  RunJudgement judgement = judge_command(context, envelope, payload_json, payload_json);
  if (envelope.command_type != kInventoryItemCreate)
    judgement.rejection =
        KernelRejection{"kernel.command_type_mismatch", "expected inventory.item.create command type"};
  else
    judgement.rejection = shared_rejection(envelope, judgement, true, [&]() -> std::optional<KernelRejection> {
      auto valid = payload.validate();
      if (valid.ok()) return std::nullopt;
      return KernelRejection{"commerce.validation_failed", valid.error().message()};
    });
  return run_governed_unit(context, envelope, traits, judgement,
                           [&](GovernedApply& apply) { return apply_inventory_item_create(apply, payload); });
}

}  // namespace kestrune::kernel
