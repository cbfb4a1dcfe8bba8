// Python methods of FulfillmentApi. Engine failures are raised with their
// bare display text (no per-method prefix).
#include <cstdint>
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/fulfillment/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/fulfillment/repository.hpp"

namespace kestrune::py {
namespace {

// Carries FulfillmentApi calls for waves and pick tasks from Python to the engine and back.
// Arguments are read into locals, checked and converted, then passed to database().fulfillment();
// the answer is taken into another local, and a last step turns it into a Wave or PickTask object,
// a list or None. A false from any step means the call has failed, so later steps must not rely on
// its results.
constexpr Method kCreateWave{"FulfillmentApi.create_wave()", kFulfillmentCreateWaveParams, ""};
constexpr Method kGetWave{"FulfillmentApi.get_wave()", kFulfillmentGetWaveParams, ""};
constexpr Method kListWaves{"FulfillmentApi.list_waves()", {}, ""};
constexpr Method kReleaseWave{"FulfillmentApi.release_wave()", kFulfillmentReleaseWaveParams, ""};
constexpr Method kListPicks{"FulfillmentApi.list_picks()", {}, ""};
constexpr Method kCompletePick{"FulfillmentApi.complete_pick()", kFulfillmentCompletePickParams, ""};

}  // namespace

// Filled by position, so the order must follow WavePy. The numeric warehouse id becomes decimal
// text, for example 3 becomes "3", and the status becomes its name.
WavePy wave_to_py(const fulfillment::Wave& w) {
  return WavePy{w.id.to_string(), w.wave_number, std::to_string(w.warehouse_id),
                std::string(fulfillment::wave_status_name(w.status)), w.order_count, w.pick_count};
}

// Requested comes before picked, as in PickTaskPy; both are doubles, so the compiler would not
// notice a swap.
PickTaskPy pick_task_to_py(const fulfillment::PickTask& t) {
  return PickTaskPy{t.id.to_string(), t.order_id.to_string(), t.sku, t.quantity_requested.to_f64(),
                    t.quantity_picked.to_f64(), std::string(fulfillment::pick_status_name(t.status))};
}

KPY_API_METHOD(fulfillment_create_wave) {
  std::string_view warehouse_text;
  std::optional<std::vector<std::string>> order_texts;
  fulfillment::CreateWave input;
  fulfillment::Wave created;
  return run_method<kCreateWave>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateWave["warehouse_id"], warehouse_text) &&
               optional_text_list_arg(s, kCreateWave["order_ids"], order_texts);
      },
      [&](Call& c) {
        // A bad warehouse id fails the call, unlike a bad order id below, and it does so before
        // any order text is looked at.
        if (!parse_warehouse_id_arg(warehouse_text, input.warehouse_id)) return false;
        // Texts that do not parse are skipped: three texts with one malformed give two ids. If
        // none parses, the engine is still called with an empty list. Order is kept and repeated
        // ids are not merged here.
        if (order_texts)
          for (const std::string& text : *order_texts)
            if (auto id = Uuid::parse(text); id.ok()) input.order_ids.push_back(id.value());
        return c.take(c.database().fulfillment()->create_wave(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Wave, wave_to_py(created)); });
}

KPY_API_METHOD(fulfillment_get_wave) {
  // Stays empty when the engine finds no wave, which optional_record turns into None; a missing
  // wave is therefore a normal result, not an exception.
  std::optional<fulfillment::Wave> found;
  return run_id_method(
      kGetWave, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().fulfillment()->get_wave(id), found); },
      [&] { return optional_record(cls::Wave, found, wave_to_py); });
}

KPY_API_NOARGS(fulfillment_list_waves) {
  std::vector<fulfillment::Wave> rows;
  return run_method(
      kListWaves, self, [&](Call& c) { return c.take(c.database().fulfillment()->list_waves({}), rows); },
      [&] { return record_list(cls::Wave, rows, wave_to_py); });
}

KPY_API_METHOD(fulfillment_release_wave) {
  fulfillment::Wave released;
  // The wave's status is not examined here, so a wave that is already released goes to the engine
  // like any other, and whatever wave comes back is returned.
  return run_id_method(
      kReleaseWave, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().fulfillment()->release_wave(id), released); },
      [&] { return create_py_object(cls::Wave, wave_to_py(released)); });
}

KPY_API_NOARGS(fulfillment_list_picks) {
  std::vector<fulfillment::PickTask> rows;
  return run_method(
      kListPicks, self, [&](Call& c) { return c.take(c.database().fulfillment()->list_picks({}), rows); },
      [&] { return record_list(cls::PickTask, rows, pick_task_to_py); });
}

KPY_API_METHOD(fulfillment_complete_pick) {
  std::string_view id_text;
  double quantity = 0.0;
  fulfillment::PickTask completed;
  return run_method<kCompletePick>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCompletePick["id"], id_text) &&
               f64_arg(s, kCompletePick["quantity_picked"], quantity);
      },
      [&](Call& c) {
        fulfillment::CompletePickTask input;
        if (!plain_uuid_text(id_text, input.id)) return false;
        // Filled when the conversion succeeds, so it may be dereferenced only after the check
        // below has passed. The argument name is passed along because this parameter is
        // quantity_picked, not quantity.
        std::optional<Decimal> exact;
        if (!decimal_from_f64_arg(quantity, "quantity_picked", exact)) return false;
        input.quantity_picked = *exact;
        // The picked amount is not compared with the requested one here; that limit belongs to the
        // engine call.
        return c.take(c.database().fulfillment()->complete_pick(std::move(input)), completed);
      },
      [&] { return create_py_object(cls::PickTask, pick_task_to_py(completed)); });
}

}  // namespace kestrune::py
