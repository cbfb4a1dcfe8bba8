// Python methods of StockSnapshots and the constructor of its input class.
// Every method but is_supported checks the module's capability first.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/inventory/snapshots/repository.hpp"

namespace kestrune::py {
namespace {

// Passed to c.require by each method that reaches the repository, so a single constant decides
// which backend feature they depend on.
constexpr auto kCapability = database::BackendCapability::StockSnapshots;

constexpr Method kCapture{"StockSnapshots.capture()", kStockSnapshotsCaptureParams,
                          "Failed to capture stock snapshot: "};
constexpr Method kGet{"StockSnapshots.get()", kStockSnapshotsGetParams, "Failed to get stock snapshot: "};
// Has an empty parameter table because latest takes no arguments; its method gets only self.
constexpr Method kLatest{"StockSnapshots.latest()", {}, "Failed to get latest stock snapshot: "};
constexpr Method kList{"StockSnapshots.list()", kStockSnapshotsListParams,
                       "Failed to list stock snapshots: "};
constexpr Method kDelete{"StockSnapshots.delete()", kStockSnapshotsDeleteParams,
                         "Failed to delete stock snapshot: "};

// A constructor needs a Signature rather than a Method, since it never enters run_method and has
// no failure prefix.
constexpr Signature kLineInputSignature{"CaptureStockLineInput.__new__()",
                                        kConstructCaptureStockLineInputParams};

// The id parser that get and delete hand to run_id_method; the label "stock snapshot" is what
// distinguishes its errors from those of other ids.
bool snapshot_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "stock snapshot", out); }

// Decimals are passed on as text, not as floats, so Python receives their digits without binary
// rounding. The snapshot is consumed: the label and each line's sku and location are moved out.
StockSnapshotPy stock_snapshot_to_py(inventory::StockSnapshot&& s) {
  StockSnapshotPy p;
  p.id = s.id.to_string();
  p.label = std::move(s.label);
  p.total_skus = s.total_skus;
  p.total_units = s.total_units.to_string();
  for (inventory::StockSnapshotLine& l : s.lines) {
    // Initialised by position, with several string fields next to each other, so the order here
    // must follow the field order of StockSnapshotLinePy; a swap would compile unnoticed.
    p.lines.push_back(StockSnapshotLinePy{l.id.to_string(), l.stock_snapshot_id.to_string(),
                                          l.product_id.to_string(), std::move(l.sku),
                                          l.quantity_on_hand.to_string(),
                                          l.quantity_available.to_string(), std::move(l.location)});
  }
  p.captured_at = s.captured_at.to_rfc3339();
  return p;
}

// Turns the text fields of the Python inputs into typed lines, in the same order. It stops at the
// first bad value and returns false, leaving the lines converted so far in out, so callers must
// drop out on failure. An empty input list succeeds and adds nothing.
bool lines_from_py(const std::vector<CaptureStockLineInputPy>& inputs,
                   std::vector<inventory::CaptureStockLine>& out) {
  for (const CaptureStockLineInputPy& input : inputs) {
    inventory::CaptureStockLine line;
    // These three are parsed before anything is appended, so a line enters out only when its id
    // and both quantities are valid.
    if (!parse_uuid_arg(input.product_id, "product_id", line.product_id) ||
        !parse_decimal_arg(input.quantity_on_hand, "quantity_on_hand", line.quantity_on_hand) ||
        !parse_decimal_arg(input.quantity_available, "quantity_available", line.quantity_available))
      return false;
    line.sku = input.sku;
    line.location = input.location;
    out.push_back(std::move(line));
  }
  return true;
}

}  // namespace

// inputs holds C++ copies of the Python line objects. They are gathered in the first callback and
// parsed only in the second, where request.lines is filled.
KPY_API_METHOD(stock_snapshots_capture) {
  std::vector<CaptureStockLineInputPy> inputs;
  inventory::CaptureStockSnapshot request;
  inventory::StockSnapshot captured;
  return run_method<kCapture>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return input_list_arg(s, kCapture["lines"], cls::CaptureStockLineInput, inputs) &&
               optional_text_arg(s, kCapture["label"], request.label);
      },
      [&](Call& c) {
        // The lines are parsed before the capability is required, so a malformed line is reported
        // even on a backend without stock snapshots. Moving request comes last, once its lines are
        // complete.
        return lines_from_py(inputs, request.lines) && c.require(kCapability) &&
               c.take(c.database().stock_snapshots()->capture(std::move(request)), captured);
      },
      [&] { return create_py_object(cls::StockSnapshot, stock_snapshot_to_py(std::move(captured))); });
}

KPY_API_METHOD(stock_snapshots_get) {
  // Stays empty when the repository succeeds without a match, and is then handed to
  // optional_record in that state.
  std::optional<inventory::StockSnapshot> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, snapshot_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().stock_snapshots()->get(id), found);
      },
      [&] { return optional_record(cls::StockSnapshot, found, stock_snapshot_to_py); });
}

// Uses the run_method form that takes self alone, so there is no argument callback. From the
// capability check onwards it works like get, without an id.
KPY_API_NOARGS(stock_snapshots_latest) {
  std::optional<inventory::StockSnapshot> found;
  return run_method(
      kLatest, self,
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().stock_snapshots()->latest(), found);
      },
      [&] { return optional_record(cls::StockSnapshot, found, stock_snapshot_to_py); });
}

KPY_API_METHOD(stock_snapshots_list) {
  // Both stay empty when the caller leaves them out and go to the repository that way; this layer
  // sets no default page size.
  std::optional<std::uint32_t> limit, offset;
  std::vector<inventory::StockSnapshot> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_u32_arg(s, kList["limit"], limit) && optional_u32_arg(s, kList["offset"], offset);
      },
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().stock_snapshots()->list(limit, offset), rows);
      },
      [&] { return record_list(cls::StockSnapshot, rows, stock_snapshot_to_py); });
}

// Uses check because no record comes back, and returns None on success.
KPY_API_METHOD(stock_snapshots_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, snapshot_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.check(c.database().stock_snapshots()->delete_snapshot(id));
      },
      [&] { return py_none(); });
}

// The type argument is ignored; the object is created from cls::CaptureStockLineInput. Ids and
// quantities are kept as plain text here, so a malformed number passes the constructor and is
// rejected later by lines_from_py during capture.
PyObject* construct_capture_stock_line_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kLineInputSignature.params.size()];
  // slots starts uninitialised and has one entry per parameter. It may be read only after
  // take_tuple_args has succeeded.
  if (!take_tuple_args(kLineInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kLineInputSignature>(slots);
  CaptureStockLineInputPy input;
  if (!text_arg(s, kLineInputSignature["product_id"], input.product_id) ||
      !text_arg(s, kLineInputSignature["sku"], input.sku) ||
      !text_arg(s, kLineInputSignature["quantity_on_hand"], input.quantity_on_hand) ||
      !text_arg(s, kLineInputSignature["quantity_available"], input.quantity_available) ||
      !optional_text_arg(s, kLineInputSignature["location"], input.location))
    return nullptr;
  return create_py_object(cls::CaptureStockLineInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
