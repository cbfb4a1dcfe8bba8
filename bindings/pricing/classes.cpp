// Python classes of the pricing and promotions area: one declaration per class,
// from which the binding runtime builds its type object. Methods and attributes
// are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kSetExchangeRateInputParams[] = {"base_currency", "quote_currency", "rate", "source"};
constexpr Signature kSetExchangeRateInputSignature{"SetExchangeRateInput.__new__()", kSetExchangeRateInputParams, 3};
PyObject* construct_SetExchangeRateInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSetExchangeRateInputSignature, "SetExchangeRateInput", args, kwargs);
}

const MethodRow kPriceSchedulesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<22>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the price-schedules backend is available on this engine build."},
};

const MethodRow kPriceLevelsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<20>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the price-levels backend is available on this engine build."},
};

}  // namespace

namespace cls {

ClassDecl CurrencyOperations{
    .name = "CurrencyOperations",
    .doc = "Currency and exchange rate operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl ExchangeRate{
    .name = "ExchangeRate",
    .doc = "Exchange rate between currencies.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ConversionResult{
    .name = "ConversionResult",
    .doc = "Result of a currency conversion.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StoreCurrencySettings{
    .name = "StoreCurrencySettings",
    .doc = "Store currency settings.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SetExchangeRateInput{
    .name = "SetExchangeRateInput",
    .doc = "SetExchangeRateInput(base_currency, quote_currency, rate, source=None)\n--\n\n"
        "Input for setting an exchange rate.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SetExchangeRateInput,
};

ClassDecl PromotionsApi{
    .name = "PromotionsApi",
    .doc = "Promotions API for managing discounts and coupon codes",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Promotion{
    .name = "Promotion",
    .doc = "Promotion output",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Coupon{
    .name = "Coupon",
    .doc = "Coupon code output",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ApplyPromotionsResult{
    .name = "ApplyPromotionsResult",
    .doc = "Result of applying promotions",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AppliedPromotion{
    .name = "AppliedPromotion",
    .doc = "An applied promotion",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PromotionUsage{
    .name = "PromotionUsage",
    .doc = "Promotion usage record",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceSchedules{
    .name = "PriceSchedules",
    .doc = "Price schedule operations. Money is exchanged as exact decimal strings,\n"
        "timestamps as RFC 3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceSchedulesMethods,
};

ClassDecl PriceSchedule{
    .name = "PriceSchedule",
    .doc = "A time-bounded set of product price overrides.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceScheduleEntry{
    .name = "PriceScheduleEntry",
    .doc = "A per-product fixed price within a schedule.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceLevels{
    .name = "PriceLevels",
    .doc = "Price level operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceLevelsMethods,
};

ClassDecl PriceLevel{
    .name = "PriceLevel",
    .doc = "A named B2B pricing tier.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceLevelEntry{
    .name = "PriceLevelEntry",
    .doc = "An explicit fixed price for a product within a price level.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
