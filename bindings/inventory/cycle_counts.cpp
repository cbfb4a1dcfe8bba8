// Python methods of CycleCounts and the constructors of its input classes.
// complete publishes the completion event after the unit has committed,
// with the shared mutex still held.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/warehouse/cycle_count_service.hpp"
#include "engine/domains/warehouse/repository.hpp"

namespace kestrune::py {
namespace {

// Each Method constant joins the Python-visible name, the parameter table and an error prefix for
// one call. The prefix ends in a colon and a space so that the failure detail can follow it
// directly. The bodies below look parameters up by name, as in kCreate["lines"], so those strings
// must match the names in the parameter table.
constexpr Method kCreate{"CycleCounts.create()", kCycleCountsCreateParams, "Failed to create cycle count: "};
constexpr Method kGet{"CycleCounts.get()", kCycleCountsGetParams, "Failed to get cycle count: "};
constexpr Method kList{"CycleCounts.list()", kCycleCountsListParams, "Failed to list cycle counts: "};
constexpr Method kStart{"CycleCounts.start()", kCycleCountsStartParams, "Failed to start cycle count: "};
constexpr Method kRecord{"CycleCounts.record_counts()", kCycleCountsRecordCountsParams,
                         "Failed to record cycle counts: "};
constexpr Method kComplete{"CycleCounts.complete()", kCycleCountsCompleteParams,
                           "Failed to complete cycle count: "};
constexpr Method kCancel{"CycleCounts.cancel()", kCycleCountsCancelParams, "Failed to cancel cycle count: "};

// The constructors use a Signature, which carries no failure prefix: they only read arguments and
// never reach the database.
constexpr Signature kLineInputSignature{"CycleCountLineInput.__new__()", kConstructCycleCountLineInputParams};
constexpr Signature kRecordInputSignature{"RecordCycleCountLineInput.__new__()",
                                          kConstructRecordCycleCountLineInputParams};

// Turns the text fields of the Python line inputs into typed engine lines, appending to out in
// input order. It stops at the first bad value: if the second of three lines has an unreadable
// expected_quantity, out holds one line and the result is false. Callers must therefore drop out
// on failure.
bool create_lines_from_py(const std::vector<CycleCountLineInputPy>& inputs,
                          std::vector<warehouse::CreateCycleCountLine>& out) {
  for (const CycleCountLineInputPy& input : inputs) {
    warehouse::CreateCycleCountLine line;
    // The inputs are const, so the sku is copied; the Python-side values stay intact.
    line.sku = input.sku;
    if (!parse_optional_uuid_arg(input.lot_id, "lot_id", line.lot_id)) return false;
    if (!parse_decimal_arg(input.expected_quantity, "expected_quantity", line.expected_quantity))
      return false;
    out.push_back(std::move(line));
  }
  return true;
}

// Same contract as create_lines_from_py, but for counted quantities: lines are appended in order,
// and on false, out may be partly filled.
bool recorded_from_py(const std::vector<RecordCycleCountLineInputPy>& inputs,
                      std::vector<warehouse::RecordCycleCountLine>& out) {
  for (const RecordCycleCountLineInputPy& input : inputs) {
    warehouse::RecordCycleCountLine line;
    line.sku = input.sku;
    if (!parse_optional_uuid_arg(input.lot_id, "lot_id", line.lot_id)) return false;
    if (!parse_decimal_arg(input.counted_quantity, "counted_quantity", line.counted_quantity))
      return false;
    out.push_back(std::move(line));
  }
  return true;
}

// Moves the contents out of count although it takes a plain reference, so call it once, as the
// last use of the value.
PyObject* cycle_count_object(warehouse::CycleCount& count) {
  return create_py_object(cls::CycleCount, cycle_count_to_py(std::move(count)));
}

// The methods of one id that return the changed count.
PyObject* run_count_change(const Method& method, PyObject* self, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames,
                           Result<warehouse::CycleCount, CommerceError> (*change)(
                               const warehouse::WarehouseRepository&, events::EventBus&, const Uuid&)) {
  // Declared outside the lambdas because the work step fills it and the result step reads it, both
  // by reference.
  warehouse::CycleCount changed;
  // run_id_method is given plain_uuid_text to turn the id argument into a Uuid, so the work lambda
  // starts from a parsed id. The change function gets both the repository and the event bus,
  // whether or not it needs the bus.
  return run_id_method(
      method, self, args, nargs, kwnames, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(change(*c.database().warehouse(), c.events(), id), changed); },
      [&] { return cycle_count_object(changed); });
}

// Adapts the repository call to the function pointer type of run_count_change. The event bus is
// left unnamed because starting a count here uses only the repository.
Result<warehouse::CycleCount, CommerceError> start(const warehouse::WarehouseRepository& w,
                                                   events::EventBus&, const Uuid& id) {
  return w.start_cycle_count(id);
}
// Like start, exists to fit the shared function pointer type and ignores the event bus.
Result<warehouse::CycleCount, CommerceError> cancel(const warehouse::WarehouseRepository& w,
                                                    events::EventBus&, const Uuid& id) {
  return w.cancel_cycle_count(id);
}

}  // namespace

// Consumes the engine record: strings are moved where possible, while ids, decimals and timestamps
// are rendered as text. The caller must not read count afterwards.
CycleCountPy cycle_count_to_py(warehouse::CycleCount&& count) {
  CycleCountPy p;
  p.id = count.id.to_string();
  p.warehouse_id = count.warehouse_id;
  p.location_id = count.location_id;
  p.status = std::string(warehouse::cycle_count_status_text(count.status));
  p.scheduled_date = optional_text(count.scheduled_date);
  p.counted_by = std::move(count.counted_by);
  // The loop variable is a non-const reference so that each sku can be moved out instead of
  // copied.
  for (warehouse::CycleCountLine& line : count.lines) {
    CycleCountLinePy l;
    l.id = line.id.to_string();
    l.cycle_count_id = line.cycle_count_id.to_string();
    l.sku = std::move(line.sku);
    // Without a lot, lot_id keeps its default; there is nothing to dereference in that case.
    if (line.lot_id) l.lot_id = line.lot_id->to_string();
    l.expected_quantity = line.expected_quantity.to_string();
    // Counted quantity and variance are optional in the engine record, unlike the expected
    // quantity, so they go through optional_text.
    l.counted_quantity = optional_text(line.counted_quantity);
    l.variance = optional_text(line.variance);
    p.lines.push_back(std::move(l));
  }
  p.created_at = count.created_at.to_rfc3339();
  p.updated_at = count.updated_at.to_rfc3339();
  p.completed_at = optional_text(count.completed_at);
  return p;
}

// Works in three steps: read the Python arguments, convert and store, then build the result. Plain
// values go straight into request, while lines and scheduled_date wait in locals because they
// still need parsing.
KPY_API_METHOD(cycle_counts_create) {
  warehouse::CreateCycleCount request;
  std::vector<CycleCountLineInputPy> lines;
  std::optional<std::string> scheduled_date;
  warehouse::CycleCount created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The chain stops at the first argument that fails, so a wrong warehouse_id is reported
        // before the lines are looked at.
        return i32_arg(s, kCreate["warehouse_id"], request.warehouse_id) &&
               input_list_arg(s, kCreate["lines"], cls::CycleCountLineInput, lines) &&
               optional_i32_arg(s, kCreate["location_id"], request.location_id) &&
               optional_text_arg(s, kCreate["scheduled_date"], scheduled_date) &&
               optional_text_arg(s, kCreate["counted_by"], request.counted_by);
      },
      [&](Call& c) {
        // The order matters: request is moved into the repository call, so its date and lines must
        // be filled first. A bad date or line short-circuits the chain and nothing is created.
        return parse_optional_timestamp_arg(scheduled_date, "scheduled_date", request.scheduled_date) &&
               create_lines_from_py(lines, request.lines) &&
               c.take(c.database().warehouse()->create_cycle_count(std::move(request)), created);
      },
      [&] { return cycle_count_object(created); });
}

KPY_API_METHOD(cycle_counts_get) {
  // Optional, so that a lookup that succeeds without finding a count stays distinct from a failed
  // one.
  std::optional<warehouse::CycleCount> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().warehouse()->get_cycle_count(id), found); },
      [&] { return optional_record(cls::CycleCount, found, cycle_count_to_py); });
}

KPY_API_METHOD(cycle_counts_list) {
  warehouse::CycleCountFilter filter;
  std::optional<std::string> status;
  std::vector<warehouse::CycleCount> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_i32_arg(s, kList["warehouse_id"], filter.warehouse_id) &&
               optional_i32_arg(s, kList["location_id"], filter.location_id) &&
               optional_text_arg(s, kList["status"], status) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        // An omitted status leaves the filter unset. A given but unknown status is an error, so a
        // misspelling doesn't quietly return an unfiltered list.
        if (status) {
          filter.status = warehouse::parse_cycle_count_status(*status);
          if (!filter.status) return fail_value("Invalid cycle count status");
        }
        return c.take(c.database().warehouse()->list_cycle_counts(std::move(filter)), rows);
      },
      [&] { return record_list(cls::CycleCount, rows, cycle_count_to_py); });
}

KPY_API_METHOD(cycle_counts_start) { return run_count_change(kStart, KPY_ROAD_ARGS, start); }

KPY_API_METHOD(cycle_counts_cancel) { return run_count_change(kCancel, KPY_ROAD_ARGS, cancel); }

// Passes the domain service function directly, since its signature already matches; unlike start
// and cancel, it receives the event bus for use.
KPY_API_METHOD(cycle_counts_complete) {
  return run_count_change(kComplete, KPY_ROAD_ARGS, warehouse::complete_cycle_count);
}

// Uses run_method rather than run_id_method because it takes a list of counts besides the id, so
// it has to parse the id itself.
KPY_API_METHOD(cycle_counts_record_counts) {
  // A view that owns no text: the argument it points into must stay alive until the id is parsed
  // in the work step.
  std::string_view id_text;
  std::vector<RecordCycleCountLineInputPy> inputs;
  warehouse::CycleCount updated;
  return run_method<kRecord>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRecord["id"], id_text) &&
               input_list_arg(s, kRecord["counts"], cls::RecordCycleCountLineInput, inputs);
      },
      [&](Call& c) {
        Uuid id;
        std::vector<warehouse::RecordCycleCountLine> counts;
        // The id is parsed first, then the counts; the repository is reached only when both
        // succeed, so one bad line means that none of the counts are recorded.
        return plain_uuid_text(id_text, id) && recorded_from_py(inputs, counts) &&
               c.take(c.database().warehouse()->record_counts(id, std::move(counts)), updated);
      },
      [&] { return cycle_count_object(updated); });
}

// Stores quantities and lot id as text without parsing them. An expected_quantity of "abc" is thus
// accepted here and rejected later, when create() converts the lines.
PyObject* construct_cycle_count_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kLineInputSignature.params.size()];
  // Must run before slots_of, since it fills the array, which has one slot per parameter of the
  // signature.
  if (!take_tuple_args(kLineInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kLineInputSignature>(slots);
  CycleCountLineInputPy input;
  if (!text_arg(s, kLineInputSignature["sku"], input.sku) ||
      !text_arg(s, kLineInputSignature["expected_quantity"], input.expected_quantity) ||
      !optional_text_arg(s, kLineInputSignature["lot_id"], input.lot_id))
    return nullptr;
  return create_py_object(cls::CycleCountLineInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

// Mirrors the other constructor with counted_quantity in place of expected_quantity; number and
// lot id formats are checked only when record_counts() converts the inputs.
PyObject* construct_record_cycle_count_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kRecordInputSignature.params.size()];
  if (!take_tuple_args(kRecordInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kRecordInputSignature>(slots);
  RecordCycleCountLineInputPy input;
  // Both required fields are read before the optional lot_id, and the first failure ends
  // construction with nullptr, which tells Python that an error is set.
  if (!text_arg(s, kRecordInputSignature["sku"], input.sku) ||
      !text_arg(s, kRecordInputSignature["counted_quantity"], input.counted_quantity) ||
      !optional_text_arg(s, kRecordInputSignature["lot_id"], input.lot_id))
    return nullptr;
  return create_py_object(cls::RecordCycleCountLineInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
