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

// Describes the currency, promotion and price list types to the Python runtime. Two API classes,
// PriceSchedules and PriceLevels, attach a one-row method table, and SetExchangeRateInput attaches
// a constructor that hands its arguments to construct_unavailable. The remaining declarations
// carry just a name, an instance size and the matching dealloc function. The tables are local to
// this source file, whereas the ClassDecl objects in cls have external linkage, so other sources
// can refer to them by name.
constexpr const char* kSetExchangeRateInputParams[] = {"base_currency", "quote_currency", "rate", "source"};
// Three of the four names are required: base_currency, quote_currency and rate. The count has to
// agree with the doc text of SetExchangeRateInput, where source alone has a default.
constexpr Signature kSetExchangeRateInputSignature{"SetExchangeRateInput.__new__()", kSetExchangeRateInputParams, 3};
PyObject* construct_SetExchangeRateInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSetExchangeRateInputSignature, "SetExchangeRateInput", args, kwargs);
}

// The number given to is_supported and the backend name in the doc text are what set this row
// apart from the one for price levels, so a copied row needs both changed.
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
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl ExchangeRate{
    .name = "ExchangeRate",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ConversionResult{
    .name = "ConversionResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl StoreCurrencySettings{
    .name = "StoreCurrencySettings",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// C++20 designated initializers must follow the order in which ClassDecl declares its members,
// which is why doc stands between name and basicsize; moving it to the end would not compile.
ClassDecl SetExchangeRateInput{
    .name = "SetExchangeRateInput",
    .doc = "SetExchangeRateInput(base_currency, quote_currency, rate, source=None)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SetExchangeRateInput,
};

ClassDecl PromotionsApi{
    .name = "PromotionsApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Promotion{
    .name = "Promotion",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Coupon{
    .name = "Coupon",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ApplyPromotionsResult{
    .name = "ApplyPromotionsResult",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl AppliedPromotion{
    .name = "AppliedPromotion",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PromotionUsage{
    .name = "PromotionUsage",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The row array is referred to, not written out here, so a method added to kPriceSchedulesMethods
// reaches the class without touching this declaration.
ClassDecl PriceSchedules{
    .name = "PriceSchedules",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceSchedulesMethods,
};

ClassDecl PriceSchedule{
    .name = "PriceSchedule",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceScheduleEntry{
    .name = "PriceScheduleEntry",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceLevels{
    .name = "PriceLevels",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceLevelsMethods,
};

ClassDecl PriceLevel{
    .name = "PriceLevel",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl PriceLevelEntry{
    .name = "PriceLevelEntry",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
