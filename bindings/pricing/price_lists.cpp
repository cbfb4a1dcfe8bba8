// Python methods of PriceLevels (capability 20) and PriceSchedules
// (capability 22).
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/pricing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/pricing/price_level_repository.hpp"
#include "engine/domains/pricing/price_schedule_repository.hpp"

namespace kestrune::py {
namespace {

// Each PriceLevels method tests this capability with c.require before it reaches the price level
// repository, and the && chain stops there on a refusal. Arguments are parsed earlier in the
// chain, so a malformed id or amount is reported before the backend's support is tested.
constexpr auto kLevels = database::BackendCapability::PriceLevels;
// The same gate for PriceSchedules, resolve_price included. The two constants stay separate so
// that by_entry can be handed the one that fits its caller.
constexpr auto kSchedules = database::BackendCapability::PriceSchedules;


// A Method ties a call's name and parameter list to the prefix of its failure text. These are
// namespace-scope constants because by_entry takes its Method as a reference template argument,
// which needs static storage. A lookup such as kLevelCreate["name"] picks a parameter by its name,
// so a rename in a parameter list must be repeated in the method that reads it.
constexpr Method kLevelCreate{"PriceLevels.create()", kPriceLevelsCreateParams,
                              "Failed to create price level: "};
constexpr Method kLevelGet{"PriceLevels.get()", kPriceLevelsGetParams, "Failed to get price level: "};
constexpr Method kLevelUpdate{"PriceLevels.update()", kPriceLevelsUpdateParams,
                              "Failed to update price level: "};
constexpr Method kLevelList{"PriceLevels.list()", kPriceLevelsListParams, "Failed to list price levels: "};
constexpr Method kLevelDelete{"PriceLevels.delete()", kPriceLevelsDeleteParams,
                              "Failed to delete price level: "};
constexpr Method kLevelSetEntry{"PriceLevels.set_entry()", kPriceLevelsSetEntryParams,
                                "Failed to set price level entry: "};
constexpr Method kLevelDeleteEntry{"PriceLevels.delete_entry()", kPriceLevelsDeleteEntryParams,
                                   "Failed to delete price level entry: "};
constexpr Method kLevelListEntries{"PriceLevels.list_entries()", kPriceLevelsListEntriesParams,
                                   "Failed to list price level entries: "};

// `priority` defaults to 0: an explicit None reaches the integer check.
constexpr Method kScheduleCreate{"PriceSchedules.create()", kPriceSchedulesCreateParams,
                                 "Failed to create price schedule: "};
constexpr Method kScheduleGet{"PriceSchedules.get()", kPriceSchedulesGetParams,
                              "Failed to get price schedule: "};
constexpr Method kScheduleUpdate{"PriceSchedules.update()", kPriceSchedulesUpdateParams,
                                 "Failed to update price schedule: "};
constexpr Method kScheduleList{"PriceSchedules.list()", kPriceSchedulesListParams,
                               "Failed to list price schedules: "};
constexpr Method kScheduleDelete{"PriceSchedules.delete()", kPriceSchedulesDeleteParams,
                                 "Failed to delete price schedule: "};
constexpr Method kScheduleSetEntry{"PriceSchedules.set_entry()", kPriceSchedulesSetEntryParams,
                                   "Failed to set price schedule entry: "};
constexpr Method kScheduleDeleteEntry{"PriceSchedules.delete_entry()", kPriceSchedulesDeleteEntryParams,
                                      "Failed to delete price schedule entry: "};
constexpr Method kScheduleListEntries{"PriceSchedules.list_entries()", kPriceSchedulesListEntriesParams,
                                      "Failed to list price schedule entries: "};
constexpr Method kResolve{"PriceSchedules.resolve_price()", kPriceSchedulesResolvePriceParams,
                          "Failed to resolve scheduled price: "};

// Fixes the noun for parse_uuid_arg so that the parser fits the plain bool(std::string_view,
// Uuid&) function that by_entry takes and that run_id_method is given. Passing the schedule parser
// to a level method would still compile, but would put the wrong noun in the call.
bool level_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "price level", out); }
bool schedule_id(std::string_view text, Uuid& out) { return parse_uuid_arg(text, "price schedule", out); }

// Feeds price_adjustment_type_texts and nothing else: parsing goes through
// parse_price_adjustment_type and does not look here. A new enumerator has to be added by hand, or
// it is missing from the listed texts even where the parser accepts it.
constexpr pricing::PriceAdjustmentType kAdjustmentTypes[] = {pricing::PriceAdjustmentType::None,
                                                              pricing::PriceAdjustmentType::PercentageDiscount,
                                                              pricing::PriceAdjustmentType::PercentageMarkup};

// Refuses a text the parser does not know instead of falling back to a default, since a guessed
// type would change what the adjustment value does to a price. On refusal out keeps its earlier
// value and the caller must return false at once.
bool adjustment_type_arg(const std::string& text, pricing::PriceAdjustmentType& out) {
  auto parsed = pricing::parse_price_adjustment_type(text);
  if (!parsed) return fail_value("Invalid price adjustment type");
  out = *parsed;
  return true;
}

// Moves the row out of l, so it belongs in the build step, after the last use of the row, and may
// run once per row.
PyObject* level_object(pricing::PriceLevel& l) {
  return create_py_object(cls::PriceLevel, price_level_to_py(std::move(l)));
}
PyObject* schedule_object(pricing::PriceSchedule& s) {
  return create_py_object(cls::PriceSchedule, price_schedule_to_py(std::move(s)));
}

// set_entry, delete_entry: the owner id, the product id and, for set_entry, the price.
template <const Method& M, typename Value>
PyObject* by_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   bool (*owner_parser)(std::string_view, Uuid&), database::BackendCapability capability,
                   bool with_price, Value& value,
                   FunctionRef<bool(Call&, const Uuid&, const Uuid&, const Decimal&)> work, BuildPhase build) {
  // These views are filled by the parse step and read by the work step, so they live outside both
  // lambdas. They do not own their characters and must not outlast the call.
  std::string_view owner_text, product_text, price_text;
  return run_method<M>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The first slot that fails ends the parse, so with both ids wrong the owner id is the one
        // reported.
        if (!text_view_arg(s, M["id"], owner_text) || !text_view_arg(s, M["product_id"], product_text)) return false;
        // Only set_entry's list has a price.
        if constexpr (M.signature.params.size() > 2) return !with_price || text_view_arg(s, M["price"], price_text);
        // Reached with a two-parameter list. There the branch above is discarded at compile time,
        // so M["price"] is not looked up in a list that lacks it. with_price has to agree with the
        // list: true with two parameters would send an empty price_text to the decimal parser
        // below.
        return true;
      },
      [&](Call& c) {
        // Without a price this keeps its default value and is still passed to work, so that both
        // kinds of call share one callback signature. The delete callbacks leave that parameter
        // unnamed and ignore it.
        Uuid owner, product;
        Decimal price;
        // The order decides which error the caller sees: owner id, product id, price, capability,
        // then the repository's own. work therefore runs with parsed values and a supported
        // backend, and need not repeat these tests.
        return owner_parser(owner_text, owner) && parse_uuid_arg(product_text, "product", product) &&
               (!with_price || parse_decimal_arg(price_text, "price", price)) && c.require(capability) &&
               work(c, owner, product, price);
      },
      build);
}

}  // namespace

// The forms parse_price_adjustment_type matches (ASCII case ignored).
std::vector<std::string> price_adjustment_type_texts() {
  std::vector<std::string> out;
  // The result follows the table's order, one text for each of its three entries.
  for (auto type : kAdjustmentTypes) out.emplace_back(pricing::price_adjustment_type_text(type));
  return out;
}

// Name and code are required here. Type, value and currency arrive as text and are converted in
// the work step, while description goes straight into the input.
KPY_API_METHOD(price_levels_create) {
  // The input, the raw texts and the result are shared by reference between the three lambdas: the
  // first fills the texts, the second converts them and stores the row, the third turns the row
  // into a Python object.
  pricing::CreatePriceLevel input;
  std::optional<std::string> type, value, currency;
  pricing::PriceLevel created;
  return run_method<kLevelCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kLevelCreate["name"], input.name) && text_arg(s, kLevelCreate["code"], input.code) &&
               optional_text_arg(s, kLevelCreate["description"], input.description) &&
               optional_text_arg(s, kLevelCreate["adjustment_type"], type) &&
               optional_text_arg(s, kLevelCreate["adjustment_value"], value) &&
               optional_text_arg(s, kLevelCreate["currency"], currency);
      },
      [&](Call& c) {
        // An omitted type or value skips its parser and leaves the field as CreatePriceLevel
        // initialises it.
        if (type && !adjustment_type_arg(*type, input.adjustment_type)) return false;
        if (value && !parse_decimal_arg(*value, "adjustment_value", input.adjustment_value)) return false;
        // The input is moved into create as the last step, after each parser has written to it.
        // Nothing may read it afterwards.
        return parse_optional_currency_code_arg(currency, input.currency) && c.require(kLevels) &&
               c.take(c.database().price_levels()->create(std::move(input)), created);
      },
      [&] { return level_object(created); });
}

KPY_API_METHOD(price_levels_get) {
  // An optional keeps "no such level" apart from a failed lookup. A failure ends at take, while an
  // empty result carries on to optional_record.
  std::optional<pricing::PriceLevel> found;
  return run_id_method(
      kLevelGet, KPY_ROAD_ARGS, level_id,
      [&](Call& c, const Uuid& id) { return c.require(kLevels) && c.take(c.database().price_levels()->get(id), found); },
      [&] { return optional_record(cls::PriceLevel, found, price_level_to_py); });
}

// Changes name, description, adjustment and active flag. Code and currency are not among the
// arguments, so they cannot be changed through this method although create takes both.
KPY_API_METHOD(price_levels_update) {
  std::string_view id_text;
  std::optional<std::string> type, value;
  pricing::UpdatePriceLevel changes;
  pricing::PriceLevel updated;
  return run_method<kLevelUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kLevelUpdate["id"], id_text) &&
               optional_text_arg(s, kLevelUpdate["name"], changes.name) &&
               optional_text_arg(s, kLevelUpdate["description"], changes.description) &&
               optional_text_arg(s, kLevelUpdate["adjustment_type"], type) &&
               optional_text_arg(s, kLevelUpdate["adjustment_value"], value) &&
               optional_bool_arg(s, kLevelUpdate["is_active"], changes.is_active);
      },
      [&](Call& c) {
        Uuid id;
        // The id is parsed ahead of the changes, so a bad id is reported even when the adjustment
        // is malformed too.
        if (!level_id(id_text, id)) return false;
        // The type is parsed into a local and copied over after it succeeds. When the argument is
        // omitted the field in changes stays untouched, which keeps "not given" distinct from a
        // given type of None.
        if (type) {
          pricing::PriceAdjustmentType t{};
          if (!adjustment_type_arg(*type, t)) return false;
          changes.adjustment_type = t;
        }
        // Tests whether a text was given, not whether the amount is nonzero: a value of "0" is
        // parsed and set as a change to zero, while an omitted one leaves the field alone.
        if (value) {
          Decimal d;
          if (!parse_decimal_arg(*value, "adjustment_value", d)) return false;
          changes.adjustment_value = d;
        }
        return c.require(kLevels) && c.take(c.database().price_levels()->update(id, std::move(changes)), updated);
      },
      [&] { return level_object(updated); });
}

// The arguments are written straight into the filter. limit and offset are read as unsigned 32-bit
// numbers, so no conversion is needed before the filter is moved into the repository call.
KPY_API_METHOD(price_levels_list) {
  pricing::PriceLevelFilter filter;
  std::vector<pricing::PriceLevel> rows;
  return run_method<kLevelList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_bool_arg(s, kLevelList["is_active"], filter.is_active) &&
               optional_u32_arg(s, kLevelList["limit"], filter.limit) &&
               optional_u32_arg(s, kLevelList["offset"], filter.offset);
      },
      [&](Call& c) { return c.require(kLevels) && c.take(c.database().price_levels()->list(std::move(filter)), rows); },
      [&] { return record_list(cls::PriceLevel, rows, price_level_to_py); });
}

// Uses check where the other id methods use take, because there is no row to keep: success is
// reported as None.
KPY_API_METHOD(price_levels_delete) {
  return run_id_method(
      kLevelDelete, KPY_ROAD_ARGS, level_id,
      [&](Call& c, const Uuid& id) { return c.require(kLevels) && c.check(c.database().price_levels()->delete_level(id)); },
      py_none);
}

// The price travels as text into a Decimal. A price such as 19.99 has no exact binary
// floating-point form, so reading it as a double first could alter it. The entry handed back is
// the one the repository returned, not a copy of the arguments.
KPY_API_METHOD(price_levels_set_entry) {
  pricing::PriceLevelEntry stored;
  return by_entry<kLevelSetEntry>(
      KPY_ROAD_ARGS, level_id, kLevels, true, stored,
      [&](Call& c, const Uuid& id, const Uuid& product, const Decimal& price) {
        return c.take(c.database().price_levels()->set_entry(id, product, price), stored);
      },
      [&] { return create_py_object(cls::PriceLevelEntry, price_entry_to_py(std::move(stored))); });
}

KPY_API_METHOD(price_levels_delete_entry) {
  // Fills by_entry's value parameter, since a delete has no row to return. The false passed below
  // goes with it and switches off both price steps.
  Unit done;
  return by_entry<kLevelDeleteEntry>(
      KPY_ROAD_ARGS, level_id, kLevels, false, done,
      [&](Call& c, const Uuid& id, const Uuid& product, const Decimal&) {
        return c.check(c.database().price_levels()->delete_entry(id, product));
      },
      py_none);
}

// Takes the level's id and no limit or offset, so it asks the repository for the entries without
// paging.
KPY_API_METHOD(price_levels_list_entries) {
  std::vector<pricing::PriceLevelEntry> rows;
  return run_id_method(
      kLevelListEntries, KPY_ROAD_ARGS, level_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kLevels) && c.take(c.database().price_levels()->list_entries(id), rows);
      },
      [&] { return record_list(cls::PriceLevelEntry, rows, price_entry_to_py); });
}

// Differs from a price level in that the code is optional. Priority uses the plain integer reader
// rather than the optional one, so the work step has a number in every case.
KPY_API_METHOD(price_schedules_create) {
  pricing::CreatePriceSchedule input;
  std::optional<std::string> currency, starts_at, ends_at;
  pricing::PriceSchedule created;
  return run_method<kScheduleCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kScheduleCreate["name"], input.name) &&
               optional_text_arg(s, kScheduleCreate["code"], input.code) &&
               optional_text_arg(s, kScheduleCreate["currency"], currency) &&
               optional_text_arg(s, kScheduleCreate["starts_at"], starts_at) &&
               optional_text_arg(s, kScheduleCreate["ends_at"], ends_at) &&
               i32_arg(s, kScheduleCreate["priority"], input.priority);
      },
      [&](Call& c) {
        // Currency, start and end are checked in that order, and the first bad one ends the call
        // before the capability test or any write. An omitted time is passed through as an empty
        // optional.
        return parse_optional_currency_code_arg(currency, input.currency) &&
               parse_optional_timestamp_arg(starts_at, "starts_at", input.starts_at) &&
               parse_optional_timestamp_arg(ends_at, "ends_at", input.ends_at) && c.require(kSchedules) &&
               c.take(c.database().price_schedules()->create(std::move(input)), created);
      },
      [&] { return schedule_object(created); });
}

KPY_API_METHOD(price_schedules_get) {
  std::optional<pricing::PriceSchedule> found;
  return run_id_method(
      kScheduleGet, KPY_ROAD_ARGS, schedule_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kSchedules) && c.take(c.database().price_schedules()->get(id), found);
      },
      [&] { return optional_record(cls::PriceSchedule, found, price_schedule_to_py); });
}

// Takes code and priority as optional changes but no currency, which can be given at creation
// alone. The optional integer reader matters for priority: 0 is a real new value and must differ
// from an omitted argument.
KPY_API_METHOD(price_schedules_update) {
  std::string_view id_text;
  std::optional<std::string> starts_at, ends_at;
  pricing::UpdatePriceSchedule changes;
  pricing::PriceSchedule updated;
  return run_method<kScheduleUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kScheduleUpdate["id"], id_text) &&
               optional_text_arg(s, kScheduleUpdate["name"], changes.name) &&
               optional_text_arg(s, kScheduleUpdate["code"], changes.code) &&
               optional_text_arg(s, kScheduleUpdate["starts_at"], starts_at) &&
               optional_text_arg(s, kScheduleUpdate["ends_at"], ends_at) &&
               optional_bool_arg(s, kScheduleUpdate["is_active"], changes.is_active) &&
               optional_i32_arg(s, kScheduleUpdate["priority"], changes.priority);
      },
      [&](Call& c) {
        Uuid id;
        // The schedule id is parsed first, then the two times. changes is moved out in the last
        // call, once both times have been written into it.
        return schedule_id(id_text, id) && parse_optional_timestamp_arg(starts_at, "starts_at", changes.starts_at) &&
               parse_optional_timestamp_arg(ends_at, "ends_at", changes.ends_at) && c.require(kSchedules) &&
               c.take(c.database().price_schedules()->update(id, std::move(changes)), updated);
      },
      [&] { return schedule_object(updated); });
}

// Works as the price level list does, with the schedule capability and repository.
KPY_API_METHOD(price_schedules_list) {
  pricing::PriceScheduleFilter filter;
  std::vector<pricing::PriceSchedule> rows;
  return run_method<kScheduleList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_bool_arg(s, kScheduleList["is_active"], filter.is_active) &&
               optional_u32_arg(s, kScheduleList["limit"], filter.limit) &&
               optional_u32_arg(s, kScheduleList["offset"], filter.offset);
      },
      [&](Call& c) {
        return c.require(kSchedules) && c.take(c.database().price_schedules()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::PriceSchedule, rows, price_schedule_to_py); });
}

KPY_API_METHOD(price_schedules_delete) {
  return run_id_method(
      kScheduleDelete, KPY_ROAD_ARGS, schedule_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kSchedules) && c.check(c.database().price_schedules()->delete_schedule(id));
      },
      py_none);
}

// Shares by_entry with the price level version. The id parser, the capability and the repository
// in the callback must be changed together, because nothing in the types ties a level id to the
// level repository.
KPY_API_METHOD(price_schedules_set_entry) {
  pricing::PriceScheduleEntry stored;
  return by_entry<kScheduleSetEntry>(
      KPY_ROAD_ARGS, schedule_id, kSchedules, true, stored,
      [&](Call& c, const Uuid& id, const Uuid& product, const Decimal& price) {
        return c.take(c.database().price_schedules()->set_entry(id, product, price), stored);
      },
      [&] { return create_py_object(cls::PriceScheduleEntry, price_entry_to_py(std::move(stored))); });
}

KPY_API_METHOD(price_schedules_delete_entry) {
  Unit done;
  return by_entry<kScheduleDeleteEntry>(
      KPY_ROAD_ARGS, schedule_id, kSchedules, false, done,
      [&](Call& c, const Uuid& id, const Uuid& product, const Decimal&) {
        return c.check(c.database().price_schedules()->delete_entry(id, product));
      },
      py_none);
}

KPY_API_METHOD(price_schedules_list_entries) {
  std::vector<pricing::PriceScheduleEntry> rows;
  return run_id_method(
      kScheduleListEntries, KPY_ROAD_ARGS, schedule_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kSchedules) && c.take(c.database().price_schedules()->list_entries(id), rows);
      },
      [&] { return record_list(cls::PriceScheduleEntry, rows, price_entry_to_py); });
}

// Three outcomes leave this method: an error when an argument, the capability or the lookup fails,
// None when the lookup gives no price, and otherwise the price as text.
KPY_API_METHOD(price_schedules_resolve_price) {
  std::string_view product_text;
  std::optional<std::string> at_text;
  // Stays empty when the repository resolves no price, which is a normal answer and not a failure.
  std::optional<Decimal> price;
  return run_method<kResolve>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kResolve["product_id"], product_text) &&
                            optional_text_arg(s, kResolve["at"], at_text); },
      [&](Call& c) {
        Uuid product;
        std::optional<Instant> at;
        // Both texts are parsed before the capability test. A malformed time is refused instead of
        // being replaced by the current time, which would answer for another moment than the one
        // asked about.
        if (!parse_uuid_arg(product_text, "product", product) || !parse_optional_timestamp_arg(at_text, "at", at))
          return false;
        if (!c.require(kSchedules)) return false;
        // An omitted time means the moment of this call. Given a time next week, the same call
        // asks for the price that will hold then.
        return c.take(c.database().price_schedules()->resolve_price(product, at.value_or(Instant::now())), price);
      },
      [&]() -> PyObject* {
        if (!price) Py_RETURN_NONE;
        // Returned as text rather than a Python float, so the decimal digits reach the caller
        // unrounded.
        return text_to_py(price->to_string());
      });
}

}  // namespace kestrune::py
