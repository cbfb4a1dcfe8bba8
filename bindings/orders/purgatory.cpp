// Python methods of Purgatory and the IngestLineItemInput constructor. Every
// method but is_supported asks for the purgatory capability first.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/orders/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/orders/purgatory/repository.hpp"

namespace kestrune::py {
namespace {

// The work lambdas pass this to c.require before they call c.database().purgatory(), whose result
// is dereferenced at once. A new method needs the same order.
constexpr auto kCapability = database::BackendCapability::Purgatory;

constexpr Method kIngest{"Purgatory.ingest()", kPurgatoryIngestParams, "Failed to ingest purgatory order: "};
constexpr Method kGet{"Purgatory.get()", kPurgatoryGetParams, "Failed to get purgatory order: "};
constexpr Method kPost{"Purgatory.post()", kPurgatoryPostParams, "Failed to post purgatory order: "};
constexpr Method kDelete{"Purgatory.delete()", kPurgatoryDeleteParams, "Failed to delete purgatory order: "};
constexpr Method kList{"Purgatory.list()", kPurgatoryListParams, "Failed to list purgatory orders: "};
constexpr Method kMapLine{"Purgatory.map_line()", kPurgatoryMapLineParams, "Failed to map purgatory line: "};
constexpr Signature kInputSignature{"IngestLineItemInput.__new__()", kConstructIngestLineItemInputParams};

// Gives parse_uuid_arg_detailed the two-argument shape run_id_method is handed as its id parser,
// and fixes the name used for the order's id. map_line calls it directly for the same reason.
bool order_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "purgatory_order", out); }

}  // namespace

KPY_API_METHOD(purgatory_ingest) {
  // input is filled in two stages: the external id and status go straight into it while arguments
  // are read, whereas the channel, metadata and lines wait in the other locals until the second
  // lambda has parsed them.
  orders::IngestPurgatoryOrder input;
  std::vector<IngestLineItemInputPy> items;
  std::optional<std::string> channel_text, metadata_text;
  orders::PurgatoryOrder stored;
  return run_method<kIngest>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kIngest["external_order_id"], input.external_order_id) &&
               input_list_arg(s, kIngest["items"], cls::IngestLineItemInput, items) &&
               optional_text_arg(s, kIngest["channel_id"], channel_text) &&
               optional_text_arg(s, kIngest["external_status"], input.external_status) &&
               optional_text_arg(s, kIngest["metadata"], metadata_text);
      },
      [&](Call& c) {
        // Metadata arrives as text holding JSON. When it is omitted, the parse is skipped and
        // input.metadata keeps its initial value.
        if (metadata_text && !parse_json_arg(*metadata_text, "metadata", input.metadata)) return false;
        for (const IngestLineItemInputPy& in : items) {
          orders::IngestPurgatoryLine line;
          line.external_sku = in.external_sku;
          // The quantity is parsed from text directly into a decimal, without a detour through a
          // double, so "0.1" is not rounded to binary. A bad line ends the call before anything is
          // ingested.
          if (!parse_decimal_arg(in.quantity, "quantity", line.quantity)) return false;
          // Stricter than Orders.create(): a malformed product id is an error here and is not
          // swapped for a fresh one.
          if (!parse_optional_uuid_arg(in.product_id, "product_id", line.product_id)) return false;
          input.lines.push_back(std::move(line));
        }
        // The order matters: argument errors are reported first, then the capability is required,
        // and only then is the repository reached and input moved away.
        return parse_optional_uuid_arg(channel_text, "channel_id", input.channel_id) && c.require(kCapability) &&
               c.take(c.database().purgatory()->ingest(std::move(input)), stored);
      },
      [&] { return create_py_object(cls::PurgatoryOrder, std::move(stored)); });
}

KPY_API_METHOD(purgatory_get) {
  std::optional<orders::PurgatoryOrder> found;
  // order_id runs before the capability check, so a malformed id is reported even where the
  // backend has no purgatory.
  return run_id_method(
      kGet, KPY_ROAD_ARGS, order_id,
      [&](Call& c, const Uuid& id) { return c.require(kCapability) && c.take(c.database().purgatory()->get(id), found); },
      [&] { return optional_record(cls::PurgatoryOrder, found); });
}

KPY_API_METHOD(purgatory_list) {
  std::optional<std::string> channel_text;
  // is_posted, limit and offset are read straight into the filter. The channel id is held as text
  // first because it still has to be parsed as a UUID.
  orders::PurgatoryOrderFilter filter;
  std::vector<orders::PurgatoryOrder> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["channel_id"], channel_text) &&
               optional_bool_arg(s, kList["is_posted"], filter.is_posted) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return parse_optional_uuid_arg(channel_text, "channel_id", filter.channel_id) && c.require(kCapability) &&
               c.take(c.database().purgatory()->list(filter), rows);
      },
      [&] {
        // Rows already have the type the Python class wraps, so the lambda just moves each one
        // through, leaving rows spent.
        return record_list(cls::PurgatoryOrder, rows, [](orders::PurgatoryOrder&& o) { return std::move(o); });
      });
}

KPY_API_METHOD(purgatory_map_line) {
  std::string_view id_text, line_text;
  std::optional<std::string> product_text;
  // The two flags are written here while arguments are read; product_id is added later, after its
  // text has been parsed.
  orders::MapPurgatoryLine changes;
  orders::PurgatoryOrder updated;
  return run_method<kMapLine>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kMapLine["id"], id_text) && text_view_arg(s, kMapLine["line_id"], line_text) &&
               optional_text_arg(s, kMapLine["product_id"], product_text) &&
               optional_bool_arg(s, kMapLine["ignore_item"], changes.ignore_item) &&
               optional_bool_arg(s, kMapLine["non_physical"], changes.non_physical);
      },
      [&](Call& c) {
        Uuid id, line_id;
        // The two ids are parsed under different names, so an error can tell the order from the
        // line. If both are malformed, the order's id is the one reported.
        return order_id(id_text, id) && parse_uuid_arg_detailed(line_text, "purgatory_line_item", line_id) &&
               parse_optional_uuid_arg(product_text, "product_id", changes.product_id) && c.require(kCapability) &&
               c.take(c.database().purgatory()->map_line(id, line_id, changes), updated);
      },
      [&] { return create_py_object(cls::PurgatoryOrder, std::move(updated)); });
}

KPY_API_METHOD(purgatory_post) {
  orders::PurgatoryOrder posted;
  // The repository returns the order as it stands after posting, and that record, not the one the
  // caller held, becomes the result.
  return run_id_method(
      kPost, KPY_ROAD_ARGS, order_id,
      [&](Call& c, const Uuid& id) { return c.require(kCapability) && c.take(c.database().purgatory()->post(id), posted); },
      [&] { return create_py_object(cls::PurgatoryOrder, std::move(posted)); });
}

KPY_API_METHOD(purgatory_delete) {
  // There is no record to hand back, so the outcome goes through c.check instead of c.take and
  // success yields None.
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, order_id,
      [&](Call& c, const Uuid& id) { return c.require(kCapability) && c.check(c.database().purgatory()->delete_order(id)); },
      [&] { return py_none(); });
}

PyObject* construct_ingest_line_item_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kInputSignature.params.size()];
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kInputSignature>(slots);
  IngestLineItemInputPy input;
  if (!text_arg(s, kInputSignature["external_sku"], input.external_sku)) return nullptr;
  // The quantity is kept as text and not parsed here: "abc" makes a valid input object and fails
  // later, in ingest(). The same holds for a malformed product id.
  if (!text_arg(s, kInputSignature["quantity"], input.quantity)) return nullptr;
  if (!optional_text_arg(s, kInputSignature["product_id"], input.product_id)) return nullptr;
  return create_py_object(cls::IngestLineItemInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

}  // namespace kestrune::py
