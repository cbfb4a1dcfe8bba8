// Python methods of TopologySnapshots. Every method but is_supported checks
// the module's capability first.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/inventory/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/inventory/snapshots/repository.hpp"

namespace kestrune::py {
namespace {

// Separate from the stock snapshot capability, so a backend can offer one kind of snapshot without
// the other. The constant has internal linkage, which lets other source files reuse its name.
constexpr auto kCapability = database::BackendCapability::TopologySnapshots;

// The parameter names looked up through kCapture in capture must exist in this table, because they
// select both the slot and the name used in errors.
constexpr Method kCapture{"TopologySnapshots.capture()", kTopologySnapshotsCaptureParams,
                          "Failed to capture topology snapshot: "};
constexpr Method kGet{"TopologySnapshots.get()", kTopologySnapshotsGetParams,
                      "Failed to get topology snapshot: "};
constexpr Method kLatest{"TopologySnapshots.latest()", {},
                         "Failed to get latest topology snapshot: "};
constexpr Method kList{"TopologySnapshots.list()", kTopologySnapshotsListParams,
                       "Failed to list topology snapshots: "};
constexpr Method kDelete{"TopologySnapshots.delete()", kTopologySnapshotsDeleteParams,
                         "Failed to delete topology snapshot: "};

// Used by get and delete as their id parser. It calls the detailed variant of the UUID parser, so
// the choice of error wording for a bad id is made here for both.
bool snapshot_id(std::string_view text, Uuid& out) {
  return parse_uuid_arg_detailed(text, "topology_snapshot", out);
}

// Reads one required counter as an unsigned 64-bit number straight into the request field. Unlike
// an optional argument, it has no branch for an empty slot.
bool count_arg(PyObject* slot, const char* name, std::uint64_t& out) {
  return noted(to_u64(slot, out), name);
}

// The fields are filled by position, and the five counters stand side by side, so exchanging two
// of them would compile and silently report wrong numbers. Keep the order equal to that of
// TopologySnapshotPy. Health and signals leave as text, the latter as serialized JSON.
TopologySnapshotPy topology_snapshot_to_py(inventory::TopologySnapshot&& s) {
  return TopologySnapshotPy{s.id.to_string(),
                            s.channels_total,
                            s.channels_active,
                            s.warehouses_total,
                            s.products_total,
                            s.open_orders,
                            std::string(inventory::health_grade_text(s.health)),
                            serialize_json_text_value(s.signals),
                            s.captured_at.to_rfc3339()};
}

}  // namespace

KPY_API_METHOD(topology_snapshots_capture) {
  inventory::CaptureTopologySnapshot request;
  // Holds the raw JSON text until the second callback parses it; an empty optional means the
  // argument was not given.
  std::optional<std::string> signals;
  inventory::TopologySnapshot captured;
  return run_method<kCapture>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // Slot and name are looked up with the same key each time, so an error names the counter
        // that was actually read. The chain ends at the first bad one: with channels_active and
        // open_orders both invalid, only channels_active is reported.
        return count_arg(s[kCapture["channels_total"]], s.name(kCapture["channels_total"]), request.channels_total) &&
               count_arg(s[kCapture["channels_active"]], s.name(kCapture["channels_active"]),
                   request.channels_active) &&
               count_arg(s[kCapture["warehouses_total"]], s.name(kCapture["warehouses_total"]),
                   request.warehouses_total) &&
               count_arg(s[kCapture["products_total"]], s.name(kCapture["products_total"]), request.products_total) &&
               count_arg(s[kCapture["open_orders"]], s.name(kCapture["open_orders"]), request.open_orders) &&
               optional_text_arg(s, kCapture["signals"], signals);
      },
      [&](Call& c) {
        // Parsing is skipped when signals was left out, and request.signals then keeps its
        // default. Invalid JSON ends the call before the capability check and before anything is
        // stored.
        if (signals && !parse_json_arg(*signals, "signals", request.signals)) return false;
        // The capability check must come before the repository is used. request is moved here,
        // after all its fields are set.
        return c.require(kCapability) &&
               c.take(c.database().topology_snapshots()->capture(std::move(request)), captured);
      },
      [&] {
        // captured is consumed by the conversion, which is fine because this callback is the last
        // to use it.
        return create_py_object(cls::TopologySnapshot, topology_snapshot_to_py(std::move(captured)));
      });
}

// A successful lookup may leave found empty, so the result goes through optional_record rather
// than create_py_object.
KPY_API_METHOD(topology_snapshots_get) {
  std::optional<inventory::TopologySnapshot> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, snapshot_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().topology_snapshots()->get(id), found);
      },
      [&] { return optional_record(cls::TopologySnapshot, found, topology_snapshot_to_py); });
}

KPY_API_NOARGS(topology_snapshots_latest) {
  std::optional<inventory::TopologySnapshot> found;
  // kLatest is an ordinary argument here, not a template argument, as there are no slots to lay
  // out for a method without parameters.
  return run_method(
      kLatest, self,
      [&](Call& c) {
        return c.require(kCapability) && c.take(c.database().topology_snapshots()->latest(), found);
      },
      [&] { return optional_record(cls::TopologySnapshot, found, topology_snapshot_to_py); });
}

KPY_API_METHOD(topology_snapshots_list) {
  // Kept as text beside the filter, since the filter holds a parsed grade. Limit and offset need
  // no such step and are written into the filter directly.
  std::optional<std::string> health;
  inventory::TopologySnapshotFilter filter;
  std::vector<inventory::TopologySnapshot> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["health"], health) &&
               optional_u32_arg(s, kList["limit"], filter.limit) &&
               optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        if (health) {
          // The parser signals an unknown grade with an empty value. Without the check below, a
          // misspelt grade would look like no health filter at all and the list would come back
          // unfiltered.
          filter.health = inventory::parse_health_grade(*health);
          // Appends the caller's text, so an unrecognised grade "purple" gives "Invalid health
          // grade: purple".
          if (!filter.health) return fail_value("Invalid health grade: " + *health);
        }
        return c.require(kCapability) &&
               c.take(c.database().topology_snapshots()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::TopologySnapshot, rows, topology_snapshot_to_py); });
}

// The id is parsed before the callback runs, so a malformed id is reported without the capability
// being consulted.
KPY_API_METHOD(topology_snapshots_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, snapshot_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.check(c.database().topology_snapshots()->delete_snapshot(id));
      },
      [&] { return py_none(); });
}

}  // namespace kestrune::py
