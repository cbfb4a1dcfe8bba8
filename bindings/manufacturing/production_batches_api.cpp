// Python methods of ProductionBatches. Production batches are an optional
// storage module: every method asks for the capability before it reaches
// the repository (create and update through the manufacturing service).
#include <string>
#include <utility>
#include <vector>

#include "bindings/manufacturing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/manufacturing/production_batch_repository.hpp"
#include "engine/domains/work_orders/service.hpp"

namespace kestrune::py {
namespace {

using database::BackendCapability;
using manufacturing::ProductionBatch;
using manufacturing::ProductionBatchStatus;

// These constants are local to this file, so short names such as kCreate and kList can be used
// again in bom_api.cpp for other methods. The first text names the method, the last one opens its
// failure messages.
constexpr Method kCreate{"ProductionBatches.create()", kProductionBatchesCreateParams,
                         "Failed to create production batch: "};
constexpr Method kGet{"ProductionBatches.get()", kProductionBatchesGetParams,
                      "Failed to get production batch: "};
constexpr Method kUpdate{"ProductionBatches.update()", kProductionBatchesUpdateParams,
                         "Failed to update production batch: "};
constexpr Method kList{"ProductionBatches.list()", kProductionBatchesListParams,
                       "Failed to list production batches: "};
constexpr Method kDelete{"ProductionBatches.delete()", kProductionBatchesDeleteParams,
                         "Failed to delete production batch: "};
constexpr Method kAdd{"ProductionBatches.add_work_orders()", kProductionBatchesAddWorkOrdersParams,
                      "Failed to add work orders: "};
constexpr Method kRemove{"ProductionBatches.remove_work_order()", kProductionBatchesRemoveWorkOrderParams,
                         "Failed to remove work order: "};

// Has the shape run_id_method expects of a parser. The methods that read their own arguments call
// it too, so a bad batch id is named the same way throughout.
bool batch_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "production batch", out); }

// The required form of the list reader, for add_work_orders; create uses optional_text_list_arg.
// The name goes to noted along with the outcome of the conversion.
bool text_list_arg(PyObject* slot, const char* name, std::vector<std::string>& out) {
  return noted(to_text_list(slot, out), name);
}

// Each entry as a work order UUID, in the given order; the first bad one raises.
bool work_order_ids(const std::vector<std::string>& texts, std::vector<Uuid>& out) {
  // On failure out keeps the ids before the bad one: with a bad second entry it holds one id. The
  // callers return false at once and do not use it.
  out.clear();
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    Uuid id;
    if (!parse_uuid_arg(text, "work_order", id)) return false;
    out.push_back(id);
  }
  return true;
}

// A missing text succeeds and leaves out untouched, which update reads as unchanged and list as no
// condition. An unknown text raises a ValueError-style failure with a fixed message; the parser's
// own error is not passed on.
bool optional_status(const std::optional<std::string>& text, std::optional<ProductionBatchStatus>& out) {
  if (!text) return true;
  auto parsed = manufacturing::parse_production_batch_status(*text);
  if (!parsed.ok()) return fail_value("Invalid production batch status");
  out = parsed.value();
  return true;
}

// The callers put this after their argument parsing, so a malformed id is reported as such even on
// a backend without production batches.
bool capable(Call& c) { return c.require(BackendCapability::ProductionBatches); }

// Moves the record out of batch although it takes a plain reference, so call it once, as the last
// step.
PyObject* batch_object(ProductionBatch& batch) { return create_py_object(cls::ProductionBatch, std::move(batch)); }

}  // namespace

KPY_API_METHOD(production_batches_create) {
  manufacturing::CreateProductionBatch input;
  // Optional, so that an omitted list skips the parsing below; an empty list is parsed and gives
  // no ids.
  std::optional<std::vector<std::string>> ids;
  std::optional<std::string> vendor;
  std::optional<std::string> start;
  std::optional<std::string> end;
  ProductionBatch created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) && optional_text_arg(s, kCreate["vendor_id"], vendor) &&
               optional_text_list_arg(s, kCreate["work_order_ids"], ids) &&
               optional_text_arg(s, kCreate["notes"], input.notes) &&
               optional_text_arg(s, kCreate["scheduled_start"], start) &&
               optional_text_arg(s, kCreate["scheduled_end"], end);
      },
      [&](Call& c) {
        // Work order ids are parsed before the vendor and the times, so a bad one among them is
        // the error reported first.
        if (ids && !work_order_ids(*ids, input.work_order_ids)) return false;
        // input must be complete before it is moved into the service, and the && chain ensures
        // that. The service receives the whole database, not just the batch repository.
        return parse_optional_uuid_arg(vendor, "vendor_id", input.vendor_id) &&
               parse_optional_timestamp_arg(start, "scheduled_start", input.scheduled_start) &&
               parse_optional_timestamp_arg(end, "scheduled_end", input.scheduled_end) &&
               c.take(work_orders::ProductionBatchService::create(c.database(), std::move(input)), created);
      },
      [&] { return batch_object(created); });
}

KPY_API_METHOD(production_batches_get) {
  std::optional<ProductionBatch> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, batch_id,
      [&](Call& c, const Uuid& id) {
        // && keeps production_batches() from being reached when the capability is refused.
        return capable(c) && c.take(c.database().production_batches()->get(id), found);
      },
      [&] { return optional_record(cls::ProductionBatch, found); });
}

KPY_API_METHOD(production_batches_update) {
  std::string_view id_text;
  // Name and notes go straight into changes. Vendor, status and times are first read as text,
  // because turning them into engine values can fail and belongs to the second step.
  manufacturing::UpdateProductionBatch changes;
  std::optional<std::string> vendor;
  std::optional<std::string> status;
  std::optional<std::string> start;
  std::optional<std::string> end;
  ProductionBatch updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["name"], changes.name) &&
               optional_text_arg(s, kUpdate["vendor_id"], vendor) && optional_text_arg(s, kUpdate["status"], status) &&
               optional_text_arg(s, kUpdate["notes"], changes.notes) &&
               optional_text_arg(s, kUpdate["scheduled_start"], start) &&
               optional_text_arg(s, kUpdate["scheduled_end"], end);
      },
      [&](Call& c) {
        Uuid id;
        // The first failing check decides the error: with a bad id and a bad status, the id is
        // reported. Nothing is written until each given value has parsed.
        return batch_id(id_text, id) && optional_status(status, changes.status) &&
               parse_optional_uuid_arg(vendor, "vendor_id", changes.vendor_id) &&
               parse_optional_timestamp_arg(start, "scheduled_start", changes.scheduled_start) &&
               parse_optional_timestamp_arg(end, "scheduled_end", changes.scheduled_end) &&
               c.take(work_orders::ProductionBatchService::update(c.database(), id, std::move(changes)), updated);
      },
      [&] { return batch_object(updated); });
}

KPY_API_METHOD(production_batches_list) {
  std::optional<std::string> status;
  std::optional<std::string> vendor;
  // limit and offset are read straight into the filter as unsigned 32-bit numbers. No cap is
  // applied in this method, and an omitted one is left for the repository to treat as its default.
  manufacturing::ProductionBatchFilter filter;
  std::vector<ProductionBatch> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["status"], status) && optional_text_arg(s, kList["vendor_id"], vendor) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // filter is moved into list(), so its status and vendor have to be set by the checks
        // before it.
        return optional_status(status, filter.status) &&
               parse_optional_uuid_arg(vendor, "vendor_id", filter.vendor_id) && capable(c) &&
               c.take(c.database().production_batches()->list(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::ProductionBatch, std::move(rows)); });
}

KPY_API_METHOD(production_batches_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, batch_id,
      [&](Call& c, const Uuid& id) { return capable(c) && c.check(c.database().production_batches()->delete_batch(id)); },
      [] { return py_none(); });
}

KPY_API_METHOD(production_batches_add_work_orders) {
  std::string_view id_text;
  std::vector<std::string> texts;
  ProductionBatch updated;
  return run_method<kAdd>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kAdd["id"], id_text) &&
                            text_list_arg(s[kAdd["work_order_ids"]], s.name(kAdd["work_order_ids"]), texts); },
      [&](Call& c) {
        Uuid id;
        std::vector<Uuid> ids;
        // Both the batch id and the whole list are parsed before the engine is called, so one bad
        // entry means no work order is added.
        return batch_id(id_text, id) && work_order_ids(texts, ids) && capable(c) &&
               c.take(c.database().production_batches()->add_work_orders(id, std::move(ids)), updated);
      },
      [&] { return batch_object(updated); });
}

KPY_API_METHOD(production_batches_remove_work_order) {
  std::string_view id_text;
  std::string_view work_order_text;
  ProductionBatch updated;
  return run_method<kRemove>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRemove["id"], id_text) && text_view_arg(s, kRemove["work_order_id"], work_order_text);
      },
      [&](Call& c) {
        Uuid id;
        Uuid work_order;
        // The two parsers name different things, "production batch" and "work_order", so the error
        // tells which of the two ids was bad.
        return batch_id(id_text, id) && parse_uuid_arg(work_order_text, "work_order", work_order) && capable(c) &&
               c.take(c.database().production_batches()->remove_work_order(id, work_order), updated);
      },
      [&] { return batch_object(updated); });
}

}  // namespace kestrune::py
