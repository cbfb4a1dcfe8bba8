// Python methods of ShippingZones: zones (capability 3), zone shipping
// methods and rate quotes (capability 4), and the ShippingCondition value.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/input_list.hpp"
#include "bindings/runtime/record_values.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/shipping/bindings.hpp"
#include "engine/domains/shipping/repository.hpp"

namespace kestrune::py {
namespace {

constexpr auto kZones = database::BackendCapability::ShippingZones;
constexpr auto kMethods = database::BackendCapability::ZoneShippingMethods;

constexpr Method kCreate{"ShippingZones.create()", kShippingZonesCreateParams,
                         "Failed to create shipping zone: "};
constexpr Method kGet{"ShippingZones.get()", kShippingZonesGetParams, "Failed to get shipping zone: "};
constexpr Method kUpdate{"ShippingZones.update()", kShippingZonesUpdateParams,
                         "Failed to update shipping zone: "};
constexpr Method kList{"ShippingZones.list()", kShippingZonesListParams, "Failed to list shipping zones: "};
constexpr Method kDelete{"ShippingZones.delete()", kShippingZonesDeleteParams,
                         "Failed to delete shipping zone: "};
constexpr Method kMatch{"ShippingZones.find_matching_zones()", kShippingZonesFindMatchingZonesParams,
                        "Failed to find matching zones: "};
constexpr Method kCreateMethod{"ShippingZones.create_method()", kShippingZonesCreateMethodParams,
                               "Failed to create shipping method: "};
constexpr Method kGetMethod{"ShippingZones.get_method()", kShippingZonesGetMethodParams,
                            "Failed to get shipping method: "};
constexpr Method kListMethods{"ShippingZones.list_methods()", kShippingZonesListMethodsParams,
                              "Failed to list shipping methods: "};
constexpr Method kDeleteMethod{"ShippingZones.delete_method()", kShippingZonesDeleteMethodParams,
                               "Failed to delete shipping method: "};
constexpr Method kRates{"ShippingZones.calculate_rates()", kShippingZonesCalculateRatesParams,
                        "Failed to calculate shipping rates: "};

constexpr Signature kConditionSignature{"ShippingCondition.__new__()", kConstructShippingConditionParams};

bool zone_id_text(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "shipping_zone", out); }
bool method_id_text(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "shipping_method", out); }

bool method_type_arg(const std::string& text, shipping::ShippingMethodType& out) {
  auto parsed = shipping::parse_shipping_method_type(text);
  if (!parsed) return fail_value("Invalid shipping method type: " + text);
  out = *parsed;
  return true;
}

bool optional_decimal_arg(const std::optional<std::string>& text, const char* name, std::optional<Decimal>& out) {
  if (!text) return true;
  Decimal value;
  if (!parse_decimal_arg(*text, name, value)) return false;
  out = value;
  return true;
}

bool condition_arg(const ShippingConditionPy& in, shipping::ShippingCondition& out) {
  return optional_decimal_arg(in.min_weight, "min_weight", out.min_weight) &&
         optional_decimal_arg(in.max_weight, "max_weight", out.max_weight) &&
         optional_decimal_arg(in.min_price, "min_price", out.min_price) &&
         optional_decimal_arg(in.max_price, "max_price", out.max_price) &&
         parse_decimal_arg(in.rate, "rate", out.rate);
}

PyObject* zone_object(const shipping::ShippingZone& z) {
  return create_py_object(cls::ShippingZone, shipping_zone_to_py(z));
}

}  // namespace

ShippingZonePy shipping_zone_to_py(const shipping::ShippingZone& z) {
  return ShippingZonePy{z.id.to_string(),     z.name,       z.countries,
                        z.regions,            z.postal_codes, z.priority,
                        z.is_active,          z.created_at.to_rfc3339(), z.updated_at.to_rfc3339()};
}

ZoneShippingMethodPy zone_shipping_method_to_py(const shipping::ZoneShippingMethod& m) {
  ZoneShippingMethodPy p;
  p.id = m.id.to_string();
  p.zone_id = m.zone_id.to_string();
  p.name = m.name;
  p.carrier = m.carrier;
  p.method_type = std::string(shipping::shipping_method_type_text(m.method_type));
  p.base_rate = m.base_rate.to_string();
  p.currency = m.currency.to_string();
  p.min_delivery_days = m.min_delivery_days;
  p.max_delivery_days = m.max_delivery_days;
  p.conditions.reserve(m.conditions.size());
  for (const shipping::ShippingCondition& c : m.conditions) {
    p.conditions.push_back(ShippingConditionPy{optional_text(c.min_weight), optional_text(c.max_weight),
                                               optional_text(c.min_price), optional_text(c.max_price),
                                               c.rate.to_string()});
  }
  p.is_active = m.is_active;
  p.created_at = m.created_at.to_rfc3339();
  p.updated_at = m.updated_at.to_rfc3339();
  return p;
}

ZoneShippingRatePy zone_shipping_rate_to_py(const shipping::ZoneShippingRate& r) {
  return ZoneShippingRatePy{r.method_id.to_string(), r.method_name,        r.carrier,
                            r.rate.to_string(),      r.currency.to_string(), r.min_delivery_days,
                            r.max_delivery_days};
}

PyObject* construct_shipping_condition(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kConditionSignature.params.size()];
  if (!take_tuple_args(kConditionSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kConditionSignature>(slots);
  ShippingConditionPy c;
  if (!text_arg(s, kConditionSignature["rate"], c.rate) ||
      !optional_text_arg(s, kConditionSignature["min_weight"], c.min_weight) ||
      !optional_text_arg(s, kConditionSignature["max_weight"], c.max_weight) ||
      !optional_text_arg(s, kConditionSignature["min_price"], c.min_price) ||
      !optional_text_arg(s, kConditionSignature["max_price"], c.max_price)) {
    return nullptr;
  }
  return create_py_object(cls::ShippingCondition, std::move(c));
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(shipping_zones_create) {
  shipping::CreateShippingZone input;
  std::optional<std::vector<std::string>> countries, regions, postal_codes;
  shipping::ShippingZone created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) && optional_text_list_arg(s, kCreate["countries"], countries) &&
               optional_text_list_arg(s, kCreate["regions"], regions) &&
               optional_text_list_arg(s, kCreate["postal_codes"], postal_codes) &&
               optional_i32_arg(s, kCreate["priority"], input.priority);
      },
      [&](Call& c) {
        if (countries) input.countries = std::move(*countries);
        if (regions) input.regions = std::move(*regions);
        if (postal_codes) input.postal_codes = std::move(*postal_codes);
        return c.require(kZones) && c.take(c.database().shipping_zones()->create(std::move(input)), created);
      },
      [&] { return zone_object(created); });
}

KPY_API_METHOD(shipping_zones_get) {
  std::optional<shipping::ShippingZone> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, zone_id_text,
      [&](Call& c, const Uuid& id) { return c.require(kZones) && c.take(c.database().shipping_zones()->get(id), found); },
      [&] { return optional_record(cls::ShippingZone, found, shipping_zone_to_py); });
}

KPY_API_METHOD(shipping_zones_update) {
  std::string_view id_text;
  shipping::UpdateShippingZone input;
  shipping::ShippingZone updated;
  return run_method<kUpdate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kUpdate["id"], id_text) && optional_text_arg(s, kUpdate["name"], input.name) &&
               optional_text_list_arg(s, kUpdate["countries"], input.countries) &&
               optional_text_list_arg(s, kUpdate["regions"], input.regions) &&
               optional_text_list_arg(s, kUpdate["postal_codes"], input.postal_codes) &&
               optional_i32_arg(s, kUpdate["priority"], input.priority) &&
               optional_bool_arg(s, kUpdate["is_active"], input.is_active);
      },
      [&](Call& c) {
        Uuid id;
        return zone_id_text(id_text, id) && c.require(kZones) &&
               c.take(c.database().shipping_zones()->update(id, std::move(input)), updated);
      },
      [&] { return zone_object(updated); });
}

KPY_API_METHOD(shipping_zones_list) {
  shipping::ShippingZoneFilter filter;
  std::vector<shipping::ShippingZone> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["country"], filter.country) &&
               optional_bool_arg(s, kList["is_active"], filter.is_active) &&
               optional_u32_arg(s, kList["limit"], filter.limit) && optional_u32_arg(s, kList["offset"], filter.offset);
      },
      [&](Call& c) {
        return c.require(kZones) && c.take(c.database().shipping_zones()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::ShippingZone, rows, shipping_zone_to_py); });
}

KPY_API_METHOD(shipping_zones_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, zone_id_text,
      [&](Call& c, const Uuid& id) { return c.require(kZones) && c.check(c.database().shipping_zones()->remove(id)); },
      [] { return py_none(); });
}

KPY_API_METHOD(shipping_zones_find_matching_zones) {
  std::string country;
  std::optional<std::string> region, postal_code;
  std::vector<shipping::ShippingZone> rows;
  return run_method<kMatch>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kMatch["country"], country) && optional_text_arg(s, kMatch["region"], region) &&
               optional_text_arg(s, kMatch["postal_code"], postal_code);
      },
      [&](Call& c) {
        return c.require(kZones) &&
               c.take(c.database().shipping_zones()->find_matching_zones(country, region, postal_code), rows);
      },
      [&] { return record_list(cls::ShippingZone, rows, shipping_zone_to_py); });
}

KPY_API_METHOD(shipping_zones_create_method) {
  std::string_view zone_text;
  std::string method_type, base_rate;
  std::optional<std::string> currency;
  std::vector<ShippingConditionPy> conditions;
  shipping::CreateZoneShippingMethod input;
  shipping::ZoneShippingMethod created;
  return run_method<kCreateMethod>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        currency.emplace();
        return text_view_arg(s, kCreateMethod["zone_id"], zone_text) &&
               text_arg(s, kCreateMethod["name"], input.name) &&
               text_arg(s, kCreateMethod["method_type"], method_type) &&
               text_arg(s, kCreateMethod["base_rate"], base_rate) &&
               text_arg(s, kCreateMethod["currency"], *currency) &&
               optional_text_arg(s, kCreateMethod["carrier"], input.carrier) &&
               optional_i32_arg(s, kCreateMethod["min_delivery_days"], input.min_delivery_days) &&
               optional_i32_arg(s, kCreateMethod["max_delivery_days"], input.max_delivery_days) &&
               input_list_arg(s, kCreateMethod["conditions"], cls::ShippingCondition, conditions);
      },
      [&](Call& c) {
        std::optional<CurrencyCode> code;
        if (!parse_uuid_arg_detailed(zone_text, "zone_id", input.zone_id) ||
            !method_type_arg(method_type, input.method_type) ||
            !parse_decimal_arg(base_rate, "base_rate", input.base_rate) ||
            !parse_optional_currency_code_arg(currency, code)) {
          return false;
        }
        input.currency = *code;
        input.conditions.resize(conditions.size());
        for (std::size_t i = 0; i < conditions.size(); ++i) {
          if (!condition_arg(conditions[i], input.conditions[i])) return false;
        }
        return c.require(kMethods) &&
               c.take(c.database().zone_shipping_methods()->create_method(std::move(input)), created);
      },
      [&] { return create_py_object(cls::ZoneShippingMethod, zone_shipping_method_to_py(created)); });
}

KPY_API_METHOD(shipping_zones_get_method) {
  std::optional<shipping::ZoneShippingMethod> found;
  return run_id_method(
      kGetMethod, KPY_ROAD_ARGS, method_id_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kMethods) && c.take(c.database().zone_shipping_methods()->get_method(id), found);
      },
      [&] { return optional_record(cls::ZoneShippingMethod, found, zone_shipping_method_to_py); });
}

KPY_API_METHOD(shipping_zones_list_methods) {
  std::optional<std::string> zone_text, method_type;
  shipping::ZoneShippingMethodFilter filter;
  std::vector<shipping::ZoneShippingMethod> rows;
  return run_method<kListMethods>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListMethods["zone_id"], zone_text) &&
               optional_text_arg(s, kListMethods["carrier"], filter.carrier) &&
               optional_text_arg(s, kListMethods["method_type"], method_type) &&
               optional_bool_arg(s, kListMethods["is_active"], filter.is_active) &&
               optional_u32_arg(s, kListMethods["limit"], filter.limit) &&
               optional_u32_arg(s, kListMethods["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!parse_optional_uuid_arg(zone_text, "zone_id", filter.zone_id)) return false;
        if (method_type) {
          shipping::ShippingMethodType type{};
          if (!method_type_arg(*method_type, type)) return false;
          filter.method_type = type;
        }
        return c.require(kMethods) &&
               c.take(c.database().zone_shipping_methods()->list_methods(std::move(filter)), rows);
      },
      [&] { return record_list(cls::ZoneShippingMethod, rows, zone_shipping_method_to_py); });
}

KPY_API_METHOD(shipping_zones_delete_method) {
  return run_id_method(
      kDeleteMethod, KPY_ROAD_ARGS, method_id_text,
      [&](Call& c, const Uuid& id) {
        return c.require(kMethods) && c.check(c.database().zone_shipping_methods()->delete_method(id));
      },
      [] { return py_none(); });
}

KPY_API_METHOD(shipping_zones_calculate_rates) {
  shipping::ShippingRateRequest request;
  std::optional<std::string> currency, weight, order_total;
  std::vector<shipping::ZoneShippingRate> rates;
  return run_method<kRates>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        currency.emplace();
        return text_arg(s, kRates["country"], request.country) && text_arg(s, kRates["currency"], *currency) &&
               optional_text_arg(s, kRates["region"], request.region) &&
               optional_text_arg(s, kRates["postal_code"], request.postal_code) &&
               optional_text_arg(s, kRates["weight"], weight) &&
               optional_text_arg(s, kRates["order_total"], order_total);
      },
      [&](Call& c) {
        std::optional<CurrencyCode> code;
        if (!optional_decimal_arg(weight, "weight", request.weight) ||
            !optional_decimal_arg(order_total, "order_total", request.order_total) ||
            !parse_optional_currency_code_arg(currency, code)) {
          return false;
        }
        request.currency = *code;
        return c.require(kMethods) && c.take(c.database().zone_shipping_methods()->calculate_rates(request), rates);
      },
      [&] { return record_list(cls::ZoneShippingRate, rates, zone_shipping_rate_to_py); });
}

}  // namespace kestrune::py
