// The pricing area's Python-facing records (every field already in the form
// Python reads: texts for identifiers and instants, floats for the amounts
// of promotions and currencies, decimal texts for price lists), the
// conversions from the engine's records, and the method entry points that
// classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/pricing/currency_repository.hpp"
#include "engine/domains/pricing/price_level_repository.hpp"
#include "engine/domains/pricing/price_schedule_repository.hpp"
#include "engine/domains/pricing/promotion_evaluation.hpp"
#include "engine/domains/pricing/promotion_model.hpp"

namespace kestrune::py {

// Optional fields keep "not set" apart from zero: an empty total_usage_limit is a different state
// from a limit of 0, and Python can see the difference. The plain numbers carry initializers
// because they would otherwise hold indeterminate values in a default-constructed record.
struct PromotionPy {
  std::string id, code, name;
  std::optional<std::string> description;
  std::string promotion_type, trigger, target, stacking, status;
  std::optional<double> percentage_off, fixed_amount_off, max_discount_amount;
  std::optional<std::int32_t> buy_quantity, get_quantity;
  std::string starts_at;
  std::optional<std::string> ends_at;
  std::optional<std::int32_t> total_usage_limit, per_customer_limit;
  std::int32_t usage_count = 0;
  std::string currency;
  std::int32_t priority = 0;
  std::string created_at, updated_at;
};

// A coupon has limits, a count and a time window of its own beside those of the promotion it
// points to. Both ends of its window may be missing, while a promotion has a start in every
// record.
struct CouponPy {
  std::string id, promotion_id, code, status;
  std::optional<std::int32_t> usage_limit, per_customer_limit;
  std::int32_t usage_count = 0;
  std::optional<std::string> starts_at, ends_at;
  std::string created_at, updated_at;
};

// One line of a discount breakdown. The name is carried beside the id so that a caller can show it
// without a second lookup, and coupon_code is empty when the record names no coupon.
struct AppliedPromotionPy {
  std::string promotion_id, promotion_name;
  std::optional<std::string> coupon_code;
  double discount_amount = 0;
  std::string discount_type;
};

// The amounts are doubles, so Python code should compare them with a tolerance: summing 0.1 and
// 0.2 gives 0.30000000000000004, not 0.3. No currency is included, so a caller that passed one to
// promotions_apply has to remember it.
struct ApplyPromotionsResultPy {
  double original_subtotal = 0, total_discount = 0, discounted_subtotal = 0, original_shipping = 0,
         shipping_discount = 0, final_shipping = 0, grand_total = 0;
  std::vector<AppliedPromotionPy> applied_promotions;
};

// The four optional ids match the four optional arguments of promotions_record_usage; the
// promotion, the amount and the currency are there in each record.
struct PromotionUsagePy {
  std::string id, promotion_id;
  std::optional<std::string> coupon_id, customer_id, order_id, cart_id;
  double discount_amount = 0;
  std::string currency, used_at;
};

// The id is what currency_delete_rate takes, so a rate has to be read before it can be deleted.
// Source is a plain text here although it may be omitted when a rate is set.
struct ExchangeRatePy {
  std::string id, base_currency, quote_currency;
  double rate = 0;
  std::string source, rate_at, created_at, updated_at;
};

// Holds both directions of the rate, so Python need not compute 1 / rate and add another rounding
// step of its own.
struct ConversionResultPy {
  double original_amount = 0;
  std::string original_currency;
  double converted_amount = 0;
  std::string target_currency;
  double rate = 0, inverse_rate = 0;
  std::string rate_at;
};

// Currencies and rounding mode are held as text, and auto_convert starts as true in a record that
// nothing has filled yet.
struct StoreCurrencySettingsPy {
  std::string base_currency;
  std::vector<std::string> enabled_currencies;
  bool auto_convert = true;
  std::string rounding_mode;
};

// Four values held as given; read only when set_rates uses them.
struct SetExchangeRateInputPy {
  // Field order and optionality follow kConstructSetExchangeRateInputParams, and a change to one
  // needs the same change in the other. Because the values are held unread, a wrong currency code
  // shows up in set_rates and not when the object is built.
  std::string base_currency, quote_currency;
  double rate = 0;
  std::optional<std::string> source;
};

// adjustment_value is text so that a value such as 0.1, which has no exact binary form, keeps its
// digits on the way to Python. Unlike a schedule's code, the code here is present in each record.
struct PriceLevelPy {
  std::string id, name, code;
  std::optional<std::string> description;
  std::string adjustment_type, adjustment_value, currency;
  bool is_active = true;
  std::string created_at, updated_at;
};

// Either end of the time window may be empty, which a reader has to handle before parsing the text
// as an instant.
struct PriceSchedulePy {
  std::string id, name;
  std::optional<std::string> code;
  std::string currency;
  std::optional<std::string> starts_at, ends_at;
  bool is_active = true;
  std::int32_t priority = 0;
  std::string created_at, updated_at;
};

// The entries of price levels and of price schedules.
struct PriceListEntryPy {
  // An entry has no id of its own: the set_entry and delete_entry methods address it by owner and
  // product. owner_id may name a level or a schedule, and nothing in the record says which, so the
  // caller must know where the entry came from.
  std::string owner_id, product_id, price, created_at, updated_at;
};

// These converters take rvalue references, so a caller must hand over its record with std::move or
// pass a temporary; an ordinary variable does not bind. Afterwards the source should be treated as
// used up, since its texts may have been moved out.
PromotionPy promotion_to_py(pricing::Promotion&& p);
CouponPy coupon_to_py(pricing::Coupon&& c);
ApplyPromotionsResultPy apply_result_to_py(pricing::PromotionApplicationResult&& r);
PromotionUsagePy promotion_usage_to_py(pricing::PromotionUsage&& u);
ExchangeRatePy exchange_rate_to_py(pricing::ExchangeRate&& r);
ConversionResultPy conversion_to_py(pricing::ConversionResult&& r);
StoreCurrencySettingsPy settings_to_py(pricing::StoreCurrencySettings&& s);
PriceLevelPy price_level_to_py(pricing::PriceLevel&& l);
PriceSchedulePy price_schedule_to_py(pricing::PriceSchedule&& s);
// One converter serves both price levels and price schedules, because the engine uses the same
// entry type for the two.
PriceListEntryPy price_entry_to_py(pricing::PriceListEntry&& e);

// Has the signature CPython expects of a type's tp_new slot: the type, a tuple of positional
// arguments and a dict of keywords that may be null. This differs from the array-based calls of
// the methods below, so the two kinds cannot share an entry in a class table.
PyObject* construct_set_exchange_rate_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
// The codes are declared here as plain str, without the @CurrencyCode marker that
// currency_set_rate uses for the same two arguments.
inline constexpr Param kConstructSetExchangeRateInputParams[] = {
    {"base_currency", "str"},
    {"quote_currency", "str"},
    {"rate", "float"},
    {"source", "str | None", "None"},
};

// The texts the enumerated arguments take, from the tables their parsers
// read, for the stub.
// A promotion enumeration's printed name as a promotion and a coupon read it.
std::string shown(std::string_view printed);
// Each of these nine lists has a marker of the same name after an @ in the parameter tables, for
// instance @PromotionType for this one. Keep the two in step when an enumerated argument is added
// or renamed.
std::vector<std::string> promotion_type_texts();
std::vector<std::string> promotion_trigger_texts();
std::vector<std::string> promotion_target_texts();
std::vector<std::string> promotion_stacking_texts();
std::vector<std::string> promotion_status_texts();
std::vector<std::string> coupon_status_texts();
std::vector<std::string> rounding_mode_texts();
std::vector<std::string> currency_code_texts();
std::vector<std::string> price_adjustment_type_texts();

// The signature of METH_FASTCALL | METH_KEYWORDS. args holds the positional values first, then the
// keyword values, whose names are in kwnames; nargs counts only the positional ones. For
// apply(50.0, currency="USD"), nargs is 1, args holds two values and kwnames is ("currency",).
// kwnames is null when no keyword is passed, and the references in args are borrowed.
#define KPY_PRICING_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
// The signature of METH_NOARGS, where CPython passes null as the second argument, hence no name
// for it. An entry point moved between the two macros needs its flags in the class table changed
// too, or it would be called with the wrong arguments.
#define KPY_PRICING_NOARGS(name) PyObject* name(PyObject* self, PyObject*)

KPY_PRICING_METHOD(promotions_create);
// Table order is the order of positional arguments, so inserting a row in the middle changes the
// meaning of existing calls. A row with a third text has a default and may be left out; here only
// name is required. Being inline constexpr, the table can sit in a header that several source
// files include.
inline constexpr Param kPromotionsCreateParams[] = {
    {"name", "str"},
    {"promotion_type", "str | None @PromotionType", "None"},
    {"trigger", "str | None @PromotionTrigger", "None"},
    {"target", "str | None @PromotionTarget", "None"},
    {"stacking", "str | None @PromotionStacking", "None"},
    {"percentage_off", "float | None", "None"},
    {"fixed_amount_off", "float | None", "None"},
    {"max_discount_amount", "float | None", "None"},
    {"buy_quantity", "int | None", "None"},
    {"get_quantity", "int | None", "None"},
    {"starts_at", "str | None", "None"},
    {"ends_at", "str | None", "None"},
    {"total_usage_limit", "int | None", "None"},
    {"per_customer_limit", "int | None", "None"},
    {"currency", "str | None", "None"},
    {"priority", "int | None", "None"},
};
KPY_PRICING_METHOD(promotions_get);
inline constexpr Param kPromotionsGetParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(promotions_get_by_code);
inline constexpr Param kPromotionsGetByCodeParams[] = {{"code", "str"}};
KPY_PRICING_METHOD(promotions_list);
// is_active has three states in Python, so None must not be treated as False.
inline constexpr Param kPromotionsListParams[] = {
    {"status", "str | None @PromotionStatus", "None"},
    {"promotion_type", "str | None @PromotionType", "None"},
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_PRICING_METHOD(promotions_activate);
inline constexpr Param kPromotionsActivateParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(promotions_deactivate);
inline constexpr Param kPromotionsDeactivateParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(promotions_delete);
inline constexpr Param kPromotionsDeleteParams[] = {{"id", "str"}};
// Declared without a parameter table because it takes no arguments; a filtered or paged listing
// goes through promotions_list.
KPY_PRICING_NOARGS(promotions_get_active);
KPY_PRICING_METHOD(promotions_create_coupon);
// A new coupon's status is not among the arguments, so a caller cannot choose it here.
inline constexpr Param kPromotionsCreateCouponParams[] = {
    {"promotion_id", "str"},
    {"code", "str"},
    {"usage_limit", "int | None", "None"},
    {"per_customer_limit", "int | None", "None"},
    {"starts_at", "str | None", "None"},
    {"ends_at", "str | None", "None"},
};
KPY_PRICING_METHOD(promotions_get_coupon);
inline constexpr Param kPromotionsGetCouponParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(promotions_get_coupon_by_code);
inline constexpr Param kPromotionsGetCouponByCodeParams[] = {{"code", "str"}};
KPY_PRICING_METHOD(promotions_list_coupons);
// promotion_id is optional here, while creating a coupon requires it.
inline constexpr Param kPromotionsListCouponsParams[] = {
    {"promotion_id", "str | None", "None"},
    {"status", "str | None @CouponStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_PRICING_METHOD(promotions_validate_coupon);
// Only the code is passed, so the answer cannot depend on a particular customer or subtotal.
inline constexpr Param kPromotionsValidateCouponParams[] = {{"code", "str"}};
KPY_PRICING_METHOD(promotions_apply);
// Just the subtotal is required. Several coupon codes can be given in one call, and the discounts
// come back as a list in ApplyPromotionsResultPy.
inline constexpr Param kPromotionsApplyParams[] = {
    {"subtotal", "float"},
    {"coupon_codes", "Sequence[str] | None", "None"},
    {"shipping_amount", "float | None", "None"},
    {"currency", "str | None", "None"},
};
KPY_PRICING_METHOD(promotions_record_usage);
// The caller supplies the discount, for example the discount_amount of an AppliedPromotionPy.
// Currency is required, although promotions_apply accepts a call without it.
inline constexpr Param kPromotionsRecordUsageParams[] = {
    {"promotion_id", "str"},
    {"discount_amount", "float"},
    {"currency", "str"},
    {"coupon_id", "str | None", "None"},
    {"customer_id", "str | None", "None"},
    {"order_id", "str | None", "None"},
    {"cart_id", "str | None", "None"},
};

KPY_PRICING_METHOD(currency_get_rate);
inline constexpr Param kCurrencyGetRateParams[] = {
    {"from_currency", "str @CurrencyCode"},
    {"to_currency", "str @CurrencyCode"},
};
KPY_PRICING_METHOD(currency_get_rates_for);
inline constexpr Param kCurrencyGetRatesForParams[] = {{"base_currency", "str @CurrencyCode"}};
KPY_PRICING_METHOD(currency_list_rates);
// Either side of the pair can be given alone, which currency_get_rates_for allows only for the
// base currency.
inline constexpr Param kCurrencyListRatesParams[] = {
    {"base_currency", "str | None @CurrencyCode", "None"},
    {"quote_currency", "str | None @CurrencyCode", "None"},
};
KPY_PRICING_METHOD(currency_set_rate);
inline constexpr Param kCurrencySetRateParams[] = {
    {"base_currency", "str @CurrencyCode"},
    {"quote_currency", "str @CurrencyCode"},
    {"rate", "float"},
    {"source", "str | None", "None"},
};
KPY_PRICING_METHOD(currency_set_rates);
// Takes ready-made SetExchangeRateInput objects, so one call can carry many rates where
// currency_set_rate carries one.
inline constexpr Param kCurrencySetRatesParams[] = {{"rates", "Sequence[SetExchangeRateInput]"}};
KPY_PRICING_METHOD(currency_delete_rate);
inline constexpr Param kCurrencyDeleteRateParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(currency_convert);
// The amount comes last here but first in currency_format, so positional calls differ:
// convert("USD", "EUR", 10.0) against format(10.0, "EUR").
inline constexpr Param kCurrencyConvertParams[] = {
    {"from_currency", "str @CurrencyCode"},
    {"to_currency", "str @CurrencyCode"},
    {"amount", "float"},
};
KPY_PRICING_NOARGS(currency_get_settings);
KPY_PRICING_METHOD(currency_update_settings);
// The base currency and the enabled list are required even if only the rounding mode is to change.
// A caller then reads the current settings first and passes those two back unaltered.
inline constexpr Param kCurrencyUpdateSettingsParams[] = {
    {"base_currency", "str @CurrencyCode"},
    {"enabled_currencies", "Sequence[str] @CurrencyCode"},
    {"auto_convert", "bool | None", "None"},
    {"rounding_mode", "str | None @RoundingMode", "None"},
};
KPY_PRICING_METHOD(currency_set_base_currency);
// Changes the base currency without asking for the other settings, which currency_update_settings
// would need.
inline constexpr Param kCurrencySetBaseCurrencyParams[] = {{"currency_code", "str @CurrencyCode"}};
KPY_PRICING_METHOD(currency_enable_currencies);
inline constexpr Param kCurrencyEnableCurrenciesParams[] = {
    {"currency_codes", "Sequence[str] @CurrencyCode"},
};
KPY_PRICING_METHOD(currency_is_enabled);
inline constexpr Param kCurrencyIsEnabledParams[] = {{"currency_code", "str @CurrencyCode"}};
// This and the next method give direct access to two values that are also fields of
// StoreCurrencySettingsPy.
KPY_PRICING_NOARGS(currency_base_currency);
KPY_PRICING_NOARGS(currency_enabled_currencies);
KPY_PRICING_METHOD(currency_format);
inline constexpr Param kCurrencyFormatParams[] = {
    {"amount", "float"},
    {"currency_code", "str @CurrencyCode"},
};

KPY_PRICING_METHOD(price_levels_create);
// adjustment_value is declared as str and not float, so decimal digits are not rounded to binary
// before the engine sees them. The same holds for the entry prices below.
inline constexpr Param kPriceLevelsCreateParams[] = {
    {"name", "str"},
    {"code", "str"},
    {"description", "str | None", "None"},
    {"adjustment_type", "str | None @PriceAdjustmentType", "None"},
    {"adjustment_value", "str | None", "None"},
    {"currency", "str | None", "None"},
};
KPY_PRICING_METHOD(price_levels_get);
inline constexpr Param kPriceLevelsGetParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(price_levels_update);
// Everything but the id may be left out. Code and currency are not in the table, so they cannot be
// changed through this call.
inline constexpr Param kPriceLevelsUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"adjustment_type", "str | None @PriceAdjustmentType", "None"},
    {"adjustment_value", "str | None", "None"},
    {"is_active", "bool | None", "None"},
};
KPY_PRICING_METHOD(price_levels_list);
inline constexpr Param kPriceLevelsListParams[] = {
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_PRICING_METHOD(price_levels_delete);
inline constexpr Param kPriceLevelsDeleteParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(price_levels_set_entry);
// The id is that of the price level; together with product_id it identifies the entry, and
// delete_entry takes the same pair.
inline constexpr Param kPriceLevelsSetEntryParams[] = {
    {"id", "str"},
    {"product_id", "str"},
    {"price", "str"},
};
KPY_PRICING_METHOD(price_levels_delete_entry);
inline constexpr Param kPriceLevelsDeleteEntryParams[] = {{"id", "str"}, {"product_id", "str"}};
KPY_PRICING_METHOD(price_levels_list_entries);
// Has no limit or offset, so a caller cannot ask for the entries in pages as it can with the
// levels themselves.
inline constexpr Param kPriceLevelsListEntriesParams[] = {{"id", "str"}};

KPY_PRICING_METHOD(price_schedules_create);
// priority is a plain int with default 0, so None is not in its declared type, unlike the other
// defaulted rows. In the update table it is int | None, where a default of 0 could not be told
// from a request to set 0.
inline constexpr Param kPriceSchedulesCreateParams[] = {
    {"name", "str"},
    {"code", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"starts_at", "str | None", "None"},
    {"ends_at", "str | None", "None"},
    {"priority", "int", "0"},
};
KPY_PRICING_METHOD(price_schedules_get);
inline constexpr Param kPriceSchedulesGetParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(price_schedules_update);
// The window, the code and the priority can be changed, but currency is absent, so it is given
// only when the schedule is created.
inline constexpr Param kPriceSchedulesUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"code", "str | None", "None"},
    {"starts_at", "str | None", "None"},
    {"ends_at", "str | None", "None"},
    {"is_active", "bool | None", "None"},
    {"priority", "int | None", "None"},
};
KPY_PRICING_METHOD(price_schedules_list);
inline constexpr Param kPriceSchedulesListParams[] = {
    {"is_active", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_PRICING_METHOD(price_schedules_delete);
inline constexpr Param kPriceSchedulesDeleteParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(price_schedules_set_entry);
inline constexpr Param kPriceSchedulesSetEntryParams[] = {
    {"id", "str"},
    {"product_id", "str"},
    {"price", "str"},
};
KPY_PRICING_METHOD(price_schedules_delete_entry);
inline constexpr Param kPriceSchedulesDeleteEntryParams[] = {{"id", "str"}, {"product_id", "str"}};
KPY_PRICING_METHOD(price_schedules_list_entries);
inline constexpr Param kPriceSchedulesListEntriesParams[] = {{"id", "str"}};
KPY_PRICING_METHOD(price_schedules_resolve_price);
// No schedule id is taken: the product and the instant are the only inputs, so which schedule
// supplies the price is settled behind this call and not by the caller.
inline constexpr Param kPriceSchedulesResolvePriceParams[] = {
    {"product_id", "str"},
    {"at", "str | None", "None"},
};

}  // namespace kestrune::py
