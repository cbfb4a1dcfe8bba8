// Python classes of the pricing and promotions area: one declaration per class,
// from which the binding runtime builds its type object. Methods and attributes
// are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/pricing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/core/enum_count.hpp"

namespace kestrune::py {
namespace {


// Shared by the sets whose conversion turns an unknown text away, among them PromotionTrigger,
// CouponStatus and RoundingMode. Sets that fall back to a default instead spell out their own
// note, because the fallback differs: percentage_off, order or stackable. A change of wording here
// reaches every row that names the constant, in both the promotion and the currency table, so a
// conversion that stops refusing needs a note of its own rather than an edit to this one.
constexpr const char* kFoldedRefused = "the text is lower-cased first; any other text is refused";

// What a promotion, a coupon and an applied promotion read back: each
// enumeration's printed name in lower case, the way their conversions render
// it, for every value.
template <typename E>
std::vector<std::string> shown_texts() {
  // Built afresh on each call and returned by value, so a caller owns its texts and no static
  // state is shared between the instantiations.
  std::vector<std::string> out;
  // The index is cast straight to the enumeration, so this relies on the values running from 0
  // without gaps: with a count of 3 it visits 0, 1 and 2, and a gap would hand printed_name a
  // number that has no enumerator. Lower-casing adds no underscores, which is why a record reads
  // "buyxgety" where a method takes "buy_x_get_y".
  for (std::size_t i = 0; i < kEnumValueCount<E>; ++i) out.push_back(shown(pricing::printed_name(static_cast<E>(i))));
  // The texts stand in the order of the enumeration's values, with nothing sorted or merged; an
  // enumeration with a count of 0 would give an empty list.
  return out;
}

// Used for the four sets that describe record attributes only. It says nothing about folding or
// refusal because no method parameter is documented with these sets.
constexpr const char* kReadBack = "the texts a record reads back";

// Each row holds a set's name, the function that lists its texts and a note on how other texts are
// treated. The functions are named, not called, so no text is built while the table is
// initialised. The first six rows give what records show, the last six what methods take. Type,
// trigger, target and stacking need a separate Record name because the two spellings differ,
// "couponcode" against "coupon_code"; the two status sets agree and therefore appear twice under
// one name. Attribute rows refer to these names as plain text, so renaming a set means editing
// those rows too.
const EnumDecl kPromotionsApiEnums[] = {
    {"PromotionRecordType", shown_texts<pricing::PromotionType>, kReadBack},
    {"PromotionRecordTrigger", shown_texts<pricing::PromotionTrigger>, kReadBack},
    {"PromotionRecordTarget", shown_texts<pricing::PromotionTarget>, kReadBack},
    {"PromotionRecordStacking", shown_texts<pricing::StackingBehavior>, kReadBack},
    // The statuses read as the methods take them: each read set bears the
    // same name (the stub writer stops the build if the two ever differ).
    {"PromotionStatus", shown_texts<pricing::PromotionStatus>, kFoldedRefused},
    {"CouponStatus", shown_texts<pricing::CouponStatus>, kFoldedRefused},
    {"PromotionType", promotion_type_texts, "the text is lower-cased first; any other text is read as percentage_off"},
    {"PromotionTrigger", promotion_trigger_texts, kFoldedRefused},
    {"PromotionTarget", promotion_target_texts, "the text is lower-cased first; any other text is read as order"},
    {"PromotionStacking", promotion_stacking_texts,
     "the text is lower-cased first; any other text is read as stackable"},
    {"PromotionStatus", promotion_status_texts, kFoldedRefused},
    {"CouponStatus", coupon_status_texts, kFoldedRefused},
};

// RoundingMode is listed from two sources on purpose: rounding_mode_texts for what update_settings
// takes, and the rendering table for what the rounding_mode attribute shows. A mode added to one
// source has to reach the other as well. CurrencyCode folds to upper case, unlike the other sets
// here, so "eur" is accepted as "EUR".
const EnumDecl kCurrencyOperationsEnums[] = {
    {"CurrencyCode", currency_code_texts, "the text is upper-cased first; any other text is refused"},
    {"RoundingMode", rounding_mode_texts, kFoldedRefused},
    // The settings read the rounding mode as update_settings takes it: every
    // mode, from the table the conversion renders by (the stub writer stops
    // the build if the two ever differ).
    {"RoundingMode", enum_texts<pricing::RoundingMode, pricing::rounding_mode_text>, kFoldedRefused},
};

// Kept apart from kFoldedRefused because the matching is described differently: case is ignored
// for ASCII letters, so "Percentage_Markup" is taken as percentage_markup. Both rows below use it,
// which keeps the two declarations of one set name identical in their note.
constexpr const char* kAdjustmentNote = "ASCII letters match in either case; any other text is refused";
// The name PriceAdjustmentType is also written inside the adjustment_type row of
// kPriceLevelFields, as "str @PriceAdjustmentType". That reference is plain text which the C++
// compiler does not check, so the two have to be renamed together.
const EnumDecl kPriceLevelsEnums[] = {
    {"PriceAdjustmentType", price_adjustment_type_texts, kAdjustmentNote},
    // A level reads its adjustment type as the methods take it (the stub
    // writer stops the build if the two ever differ).
    {"PriceAdjustmentType", enum_texts<pricing::PriceAdjustmentType, pricing::price_adjustment_type_text>,
     kAdjustmentNote},
};

// A row gives the Python name, the bound function, its parameter table, a short description, the
// return annotation and a longer text with the arguments. Parameter names in the text are typed by
// hand and must follow the parameter table. Several texts describe another method: create explains
// how apply and Carts.apply_discount treat a type, a trigger or a limit, and record_usage explains
// what a checkout counts. A change in apply therefore means rereading the whole table. An
// attribute-free method such as get_active passes {} for its parameters and may leave out the
// longer text.
const MethodRow kPromotionsApiMethods[] = {
    {"create", KPY_METHOD(promotions_create), kPromotionsCreateParams,
     "",
     "-> Promotion",
     "A new promotion is \"draft\" and discounts nothing until activate makes it \"active\". Nothing ties the\n"
     "arguments to the promotion type: every value given is stored, and only those the type reads take\n"
     "effect in apply. The Promotion record shows promotion_type, trigger, target and stacking without\n"
     "underscores (\"buyxgety\", \"couponcode\"), texts that are not of these sets.\n\n"
     "Args:\n"
     "    name: Display name of the promotion; the code is generated (\"PROMO-\" and digits)\n"
     "    promotion_type: Kind of discount: a PromotionType text (\"bogo\" also gives buy_x_get_y; default\n"
     "        None and any other text: \"percentage_off\"); a buy_x_get_y promotion made here never\n"
     "        discounts, as it has no discount share for the free items and apply sees no line items,\n"
     "        nor do tiered_discount and bundle_discount ones, whose tiers and bundle settings this\n"
     "        method cannot give; the target decides where a discount goes, not the type, so a\n"
     "        free_shipping promotion with the default target \"order\" takes the shipping amount off\n"
     "        the subtotal and leaves the shipping charged (give target \"shipping\")\n"
     "    trigger: How the promotion is reached: a PromotionTrigger text; \"automatic\" applies without a\n"
     "        code, \"coupon_code\" only through one of its coupons, \"both\" either way (default None:\n"
     "        \"automatic\"); the trigger is apply's: carts apply discount codes only\n"
     "        (Carts.apply_discount), so a promotion discounts a cart only through one of its coupons,\n"
     "        whatever its trigger, and an automatic one without a coupon discounts no cart\n"
     "    target: What the discount comes off: a PromotionTarget text (default None and any other text:\n"
     "        \"order\"); \"shipping\" takes it off the shipping amount, every other target off the subtotal\n"
     "        (a percentage_off with target \"shipping\" is a share of the subtotal, capped at the\n"
     "        shipping amount: 0.5 of a 100.00 subtotal makes 10.00 shipping free, not half price)\n"
     "    stacking: How it combines: a PromotionStacking text (default None and any other text:\n"
     "        \"stackable\"); a second \"exclusive\" promotion in one apply is turned away\n"
     "    percentage_off: Discount as a fraction of the subtotal (under target \"shipping\" too), 0.15 for\n"
     "        15 % (15 takes the whole amount, so every order is free); default None: none, a\n"
     "        percentage_off promotion then discounts 0\n"
     "    fixed_amount_off: Amount taken off for a fixed_amount_off promotion, in the promotion's currency\n"
     "        (default None: none)\n"
     "    max_discount_amount: Cap on the discount of one application (default None: no cap)\n"
     "    buy_quantity: Items to buy for a buy_x_get_y promotion (default None: none)\n"
     "    get_quantity: Items given per group for a buy_x_get_y promotion (default None: none)\n"
     "    starts_at: Start of the promotion, an RFC 3339 timestamp; a text that is not one is refused\n"
     "        (default None: the moment of creation)\n"
     "    ends_at: End of the promotion, inclusive, an RFC 3339 timestamp; a text that is not one is\n"
     "        refused (default None: no end)\n"
     "    total_usage_limit: Uses recorded (by carts' checkouts and by record_usage) after which apply\n"
     "        and Carts.apply_discount turn the promotion away (default None: no limit)\n"
     "    per_customer_limit: Uses per customer, counted from the uses recorded for that customer;\n"
     "        Carts.apply_discount checks it for the cart's shopper, while apply names no customer and\n"
     "        so never checks it (default None: no limit)\n"
     "    currency: Three-letter currency code in any case, stored upper-cased; any other text, and None,\n"
     "        gives \"USD\" without an error; apply does not compare it with anything\n"
     "    priority: Order of evaluation in apply, lowest first (default None: 0)"},
    {"get", KPY_METHOD(promotions_get), kPromotionsGetParams, "",
     "-> Promotion | None",
     "Args:\n"
     "    id: The promotion's UUID text (any case, with or without hyphens, braces or \"urn:uuid:\"); None\n"
     "        when no promotion has it"},
    {"get_by_code", KPY_METHOD(promotions_get_by_code), kPromotionsGetByCodeParams, "",
     "-> Promotion | None",
     "Args:\n"
     "    code: The promotion's code, such as \"PROMO-123456-0042\"; None when no promotion has it"},
    {"list", KPY_METHOD(promotions_list), kPromotionsListParams,
     "",
     "-> list[Promotion]",
     "Args:\n"
     "    status: Only promotions in this status: a PromotionStatus text (default None: every status)\n"
     "    promotion_type: Only promotions of this kind: a PromotionType text; any other text selects\n"
     "        \"percentage_off\" (default None: every kind)\n"
     "    is_active: True keeps only \"active\" promotions whose window holds the current time; False\n"
     "        filters nothing (default None: no filter)\n"
     "    limit: Most promotions returned, lowest priority first, then newest (default None: 500; more\n"
     "        than 1000 gives 1000)\n"
     "    offset: Promotions skipped before the first returned (default None: none)"},
    {"activate", KPY_METHOD(promotions_activate), kPromotionsActivateParams, "",
     "-> Promotion",
     "Args:\n"
     "    id: The promotion's UUID text; a promotion in any status becomes \"active\""},
    {"deactivate", KPY_METHOD(promotions_deactivate), kPromotionsDeactivateParams, "",
     "-> Promotion",
     "Args:\n"
     "    id: The promotion's UUID text; a promotion in any status becomes \"paused\""},
    {"delete", KPY_METHOD(promotions_delete), kPromotionsDeleteParams, "",
     "-> None",
     "Args:\n"
     "    id: The promotion's UUID text; its coupons and usage records go with it, and an id that names no\n"
     "        promotion is not an error"},
    {"get_active", KPY_METHOD(promotions_get_active), {}, "",
     "-> list[Promotion]"},
    {"create_coupon", KPY_METHOD(promotions_create_coupon), kPromotionsCreateCouponParams,
     "",
     "-> Coupon",
     "Args:\n"
     "    promotion_id: UUID text of the promotion the coupon unlocks; one that names no promotion fails\n"
     "        the call\n"
     "    code: Code a shopper enters; stored upper-cased, unique, and matched in any case later\n"
     "    usage_limit: Uses recorded (by carts' checkouts and by record_usage) after which the coupon is\n"
     "        used up (default None: no limit)\n"
     "    per_customer_limit: Uses per customer, counted from the uses recorded for that customer\n"
     "        (default None: no limit)\n"
     "    starts_at: First instant the coupon can be used, an RFC 3339 timestamp; a text that is not one\n"
     "        is refused (default None: at once)\n"
     "    ends_at: Last instant the coupon can be used, an RFC 3339 timestamp; a text that is not one is\n"
     "        refused (default None: no end)"},
    {"get_coupon", KPY_METHOD(promotions_get_coupon), kPromotionsGetCouponParams, "",
     "-> Coupon | None",
     "Args:\n"
     "    id: The coupon's UUID text; None when no coupon has it"},
    {"get_coupon_by_code", KPY_METHOD(promotions_get_coupon_by_code), kPromotionsGetCouponByCodeParams,
     "",
     "-> Coupon | None",
     "Args:\n"
     "    code: The coupon code, matched in any case; None when no coupon has it"},
    {"list_coupons", KPY_METHOD(promotions_list_coupons), kPromotionsListCouponsParams,
     "",
     "-> list[Coupon]",
     "Args:\n"
     "    promotion_id: Only this promotion's coupons, a UUID text (default None: every promotion)\n"
     "    status: Only coupons in this status: a CouponStatus text (default None: every status)\n"
     "    limit: Most coupons returned (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Coupons skipped before the first returned (default None: none)"},
    {"validate_coupon", KPY_METHOD(promotions_validate_coupon), kPromotionsValidateCouponParams, "",
     "-> Coupon | None",
     "The coupon (its status, window and usage limit) and its promotion (status, window and total usage\n"
     "limit) are checked: the coupon of a paused promotion gives None, as it unlocks nothing in apply.\n\n"
     "Args:\n"
     "    code: The coupon code, matched in any case; None when no coupon has it or it cannot be used now"},
    {"apply", KPY_METHOD(promotions_apply), kPromotionsApplyParams,
     "",
     "-> ApplyPromotionsResult",
     "The call only computes: it records no use, so limits count only the uses recorded (by carts'\n"
     "checkouts and by record_usage). A code that is unknown or cannot be used is left out silently.\n\n"
     "Args:\n"
     "    subtotal: Order amount before discounts, in the order's currency\n"
     "    coupon_codes: Coupon codes the shopper entered, in any case, a sequence other than a str\n"
     "        (default None: none); a promotion takes effect at most once per call, however many of its\n"
     "        codes are given and whether or not it also applies without one\n"
     "    shipping_amount: Shipping charge that shipping-target promotions discount (default None: 0)\n"
     "    currency: Currency text of the order; accepted and ignored, no promotion is chosen or converted\n"
     "        by it (default None: none)"},
    {"record_usage", KPY_METHOD(promotions_record_usage), kPromotionsRecordUsageParams,
     "",
     "-> PromotionUsage",
     "Each call counts one use of the promotion (and of the coupon when given), and a use cannot be\n"
     "taken back. A cart's checkout (Carts.complete, and the kernel's checkout.commit) records the use\n"
     "of the cart's discount code itself; record_usage is for discounts the host grants outside carts\n"
     "(called after a checkout too, it counts that use twice).\n\n"
     "Args:\n"
     "    promotion_id: UUID text of the promotion used; its usage limit reached fails the call\n"
     "    discount_amount: Discount granted with this use, in currency\n"
     "    currency: Currency text of the discount; stored as given, shown upper-cased when it is three\n"
     "        letters and as \"USD\" otherwise\n"
     "    coupon_id: UUID text of the coupon used; a text that is not a UUID is dropped without an error\n"
     "        (default None: none)\n"
     "    customer_id: UUID text of the customer, for the per-customer limits; a text that is not a UUID\n"
     "        is refused (default None: none, the per-customer limits are not checked)\n"
     "    order_id: UUID text of an existing order; a text that is not a UUID is dropped without an error\n"
     "        (default None: none)\n"
     "    cart_id: UUID text of an existing cart; a text that is not a UUID is dropped without an error\n"
     "        (default None: none)"},
};

// Reading one rate and listing rates follow different rules, which the texts must keep apart. With
// only EUR to USD stored at 1.25, get_rate from USD to EUR answers the inverse, 0.8, while
// get_rates_for("USD") lists nothing. The texts also promise exact arithmetic: converting 10.01 at
// 1.2345 gives 12.357345, whatever rounding mode is stored. The base currency and the enabled list
// are independent, so is_enabled may be False for the base currency after set_base_currency.
const MethodRow kCurrencyOperationsMethods[] = {
    {"get_rate", KPY_METHOD(currency_get_rate), kCurrencyGetRateParams,
     "Get exchange rate between two currencies.",
     "-> ExchangeRate | None",
     "Args:\n"
     "    from_currency: Currency converted from: a CurrencyCode text, any case\n"
     "    to_currency: Currency converted to: a CurrencyCode text, any case; the same currency gives rate\n"
     "        1, and a rate stored only the other way round gives its inverse"},
    {"get_rates_for", KPY_METHOD(currency_get_rates_for), kCurrencyGetRatesForParams,
     "Get all exchange rates for a base currency.",
     "-> list[ExchangeRate]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    base_currency: Currency whose stored rates are listed: a CurrencyCode text, any case (no\n"
     "        identity or inverse rates are added)"},
    {"list_rates", KPY_METHOD(currency_list_rates), kCurrencyListRatesParams,
     "List exchange rates with optional filtering.",
     "-> list[ExchangeRate]",
     "Args:\n"
     "    base_currency: Only rates from this currency: a CurrencyCode text (default None: every currency)\n"
     "    quote_currency: Only rates into this currency: a CurrencyCode text (default None: every\n"
     "        currency)"},
    {"set_rate", KPY_METHOD(currency_set_rate), kCurrencySetRateParams,
     "Set an exchange rate.",
     "-> ExchangeRate",
     "Args:\n"
     "    base_currency: Currency the rate converts from: a CurrencyCode text, any case\n"
     "    quote_currency: Currency the rate converts to: a CurrencyCode text, any case\n"
     "    rate: Units of quote_currency per unit of base_currency, replacing any rate of the pair\n"
     "    source: Where the rate comes from, free text (default None: \"manual\")"},
    {"set_rates", KPY_METHOD(currency_set_rates), kCurrencySetRatesParams, "Set multiple exchange rates.",
     "-> list[ExchangeRate]",
     "Args:\n"
     "    rates: SetExchangeRateInput objects, stored in order in one write unit: a failing one fails\n"
     "        the call and none of them is stored, those before it neither"},
    {"delete_rate", KPY_METHOD(currency_delete_rate), kCurrencyDeleteRateParams, "Delete an exchange rate by ID.",
     "-> None",
     "Args:\n"
     "    id: The exchange rate's UUID text; one that names no rate fails with \"Record not found\""},
    {"convert", KPY_METHOD(currency_convert), kCurrencyConvertParams,
     "Convert an amount from one currency to another.",
     "-> ConversionResult",
     "The converted amount is the exact product of amount and rate: it is not rounded to the currency's\n"
     "decimal places, and the store's rounding mode is not applied.\n\n"
     "Args:\n"
     "    from_currency: Currency of amount: a CurrencyCode text, any case\n"
     "    to_currency: Currency to convert into: a CurrencyCode text, any case; no rate in either\n"
     "        direction fails the call\n"
     "    amount: Amount in from_currency"},
    {"get_settings", KPY_METHOD(currency_get_settings), {},
     "Get store currency settings.",
     "-> StoreCurrencySettings"},
    {"update_settings", KPY_METHOD(currency_update_settings), kCurrencyUpdateSettingsParams,
     "Update store currency settings.",
     "-> StoreCurrencySettings",
     "Args:\n"
     "    base_currency: The store's base currency: a CurrencyCode text, any case; it need not be enabled\n"
     "    enabled_currencies: CurrencyCode texts that replace the whole enabled list, in order (duplicates\n"
     "        kept; an empty sequence enables none)\n"
     "    auto_convert: Whether prices are to be converted automatically, stored only (default None: keep\n"
     "        the stored value)\n"
     "    rounding_mode: How amounts are to be rounded: a RoundingMode text, stored only; no conversion\n"
     "        applies it (default None: keep the stored value)"},
    {"set_base_currency", KPY_METHOD(currency_set_base_currency), kCurrencySetBaseCurrencyParams,
     "Set the store's base currency.",
     "-> StoreCurrencySettings",
     "Args:\n"
     "    currency_code: The new base currency: a CurrencyCode text, any case; the enabled list is left as\n"
     "        it is, so the currency is not enabled by this call"},
    {"enable_currencies", KPY_METHOD(currency_enable_currencies), kCurrencyEnableCurrenciesParams,
     "Enable currencies for the store.",
     "-> StoreCurrencySettings",
     "Args:\n"
     "    currency_codes: CurrencyCode texts that replace the whole enabled list, in order; currencies not\n"
     "        named are no longer enabled, and an empty sequence enables none"},
    {"is_enabled", KPY_METHOD(currency_is_enabled), kCurrencyIsEnabledParams,
     "Check if a currency is enabled for the store.",
     "-> bool",
     "Args:\n"
     "    currency_code: A CurrencyCode text, any case; the base currency counts only when it is in the\n"
     "        enabled list"},
    {"base_currency", KPY_METHOD(currency_base_currency), {},
     "Get the store's base currency code.",
     "-> str"},
    {"enabled_currencies", KPY_METHOD(currency_enabled_currencies), {},
     "Get enabled currency codes.",
     "-> list[str]"},
    {"format", KPY_METHOD(currency_format), kCurrencyFormatParams,
     "Format an amount with currency symbol.",
     "-> str",
     "Args:\n"
     "    amount: Amount written as it is: no rounding to the currency's decimal places, no thousands\n"
     "        separators (1234.5 gives \"$1234.5\")\n"
     "    currency_code: Currency whose symbol comes first: a CurrencyCode text, any case; the minus sign\n"
     "        follows the symbol (\"£-5.25\")"},
};

// Priority runs the opposite way to promotions: here the larger number wins, there the lowest is
// evaluated first. With schedules of priority 5 and 1 both open at an instant, the first decides,
// but only if it has an entry for the product; otherwise the second one answers. Both ends of a
// window are inclusive, and a window whose end precedes its start holds no instant, so
// resolve_price passes it over. The is_supported row is its own instantiation, with a different
// argument from the one for price levels, so it cannot be copied between the tables unchanged.
const MethodRow kPriceSchedulesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<22>)), {},
     "Whether the price-schedules backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(price_schedules_create), kPriceSchedulesCreateParams,
     "Create a price schedule.",
     "-> PriceSchedule",
     "Schedules are price lists that carts, orders and checkout never read: resolve_price answers what a\n"
     "schedule sets, and the caller uses the answer.\n\n"
     "Args:\n"
     "    name: Display name of the schedule\n"
     "    code: Free short code, not unique (default None: none)\n"
     "    currency: Three-letter currency code of the prices, any case, stored upper-cased; it only\n"
     "        describes them (default None: \"USD\")\n"
     "    starts_at: First instant of the window, inclusive, an RFC 3339 timestamp (default None: open)\n"
     "    ends_at: Last instant of the window, inclusive, an RFC 3339 timestamp; it may precede starts_at\n"
     "        (default None: open)\n"
     "    priority: Rank among schedules whose windows overlap, the larger wins (default 0)"},
    {"get", KPY_METHOD(price_schedules_get), kPriceSchedulesGetParams, "Get a price schedule by ID.",
     "-> PriceSchedule | None",
     "Args:\n"
     "    id: The schedule's UUID text; None when no schedule has it"},
    {"update", KPY_METHOD(price_schedules_update), kPriceSchedulesUpdateParams,
     "Update a price schedule (partial).",
     "-> PriceSchedule",
     "Args:\n"
     "    id: The schedule's UUID text; one that names no schedule fails with \"Record not found\"\n"
     "    name: New display name (default None: unchanged)\n"
     "    code: New code (default None: unchanged; a code cannot be cleared)\n"
     "    starts_at: New start of the window, an RFC 3339 timestamp (default None: unchanged; cannot be\n"
     "        cleared)\n"
     "    ends_at: New end of the window, an RFC 3339 timestamp (default None: unchanged; cannot be\n"
     "        cleared)\n"
     "    is_active: False takes the schedule out of resolve_price, True puts it back (default None:\n"
     "        unchanged)\n"
     "    priority: New rank, the larger wins (default None: unchanged)"},
    {"list", KPY_METHOD(price_schedules_list), kPriceSchedulesListParams,
     "List price schedules matching the filter.",
     "-> list[PriceSchedule]",
     "Args:\n"
     "    is_active: Only active (True) or inactive (False) schedules (default None: both)\n"
     "    limit: Most schedules returned, highest priority first (default None: 500; more than 1000 gives\n"
     "        1000)\n"
     "    offset: Schedules skipped before the first returned (default None: none)"},
    {"delete", KPY_METHOD(price_schedules_delete), kPriceSchedulesDeleteParams,
     "Delete a price schedule and its entries.",
     "-> None",
     "Args:\n"
     "    id: The schedule's UUID text; its entries go with it, and an id that names no schedule is not an\n"
     "        error"},
    {"set_entry", KPY_METHOD(price_schedules_set_entry), kPriceSchedulesSetEntryParams,
     "Upsert a per-product scheduled price (exact decimal string).",
     "-> PriceScheduleEntry",
     "Args:\n"
     "    id: UUID text of the schedule; one that names no schedule fails the call\n"
     "    product_id: UUID text of the product priced; not checked against the catalog\n"
     "    price: The product's price within the schedule as an exact decimal text such as \"19.99\",\n"
     "        replacing any earlier one"},
    {"delete_entry", KPY_METHOD(price_schedules_delete_entry), kPriceSchedulesDeleteEntryParams,
     "Remove a per-product entry.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the schedule\n"
     "    product_id: UUID text of the product; no such entry is not an error"},
    {"list_entries", KPY_METHOD(price_schedules_list_entries), kPriceSchedulesListEntriesParams,
     "List per-product entries for a schedule.",
     "-> list[PriceScheduleEntry]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: UUID text of the schedule; one that names no schedule gives an empty list"},
    {"resolve_price", KPY_METHOD(price_schedules_resolve_price), kPriceSchedulesResolvePriceParams,
     "Resolve the effective scheduled price for a product at an instant\n"
     "(`at` is an RFC 3339 timestamp; defaults to now). Returns an exact\n"
     "decimal string, or None when no schedule applies.",
     "-> str | None",
     "Args:\n"
     "    product_id: UUID text of the product\n"
     "    at: Instant asked about, an RFC 3339 timestamp (default None: now); the active schedule with the\n"
     "        highest priority whose window holds it and that prices the product decides"},
};

// The conventions differ from the neighbouring tables in ways that are easy to mix up. An
// adjustment_value of "10" means 10 %, whereas a promotion's percentage_off would be 0.10 for the
// same share. A code is unique here but free to repeat among schedules, and an unreadable currency
// is refused, where promotions quietly turn it into "USD". The arguments described for update
// include neither code nor currency. Since no call computes an adjusted price, a markup of "10"
// leaves an entry of "19.99" reading "19.99".
const MethodRow kPriceLevelsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<20>)), {},
     "Whether the price-levels backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(price_levels_create), kPriceLevelsCreateParams,
     "Create a price level. `adjustment_type` is none, percentage_discount,\n"
     "or percentage_markup; `adjustment_value` is a percentage as an exact\n"
     "decimal string (e.g. \"10\" for 10%).",
     "-> PriceLevel",
     "Price levels are reference data: carts, orders and checkout never apply a level's adjustment or\n"
     "entry prices, and no call computes an adjusted price.\n\n"
     "Args:\n"
     "    name: Display name of the level\n"
     "    code: Short code, unique among price levels, case-sensitive\n"
     "    description: Free text describing the level (default None: none)\n"
     "    adjustment_type: Kind of catalog-wide adjustment: a PriceAdjustmentType text (default None:\n"
     "        \"none\")\n"
     "    adjustment_value: The adjustment as a percentage in an exact decimal text, \"10\" for 10 % (not a\n"
     "        fraction); no range is checked (default None: \"0\")\n"
     "    currency: Three-letter currency code of the level's prices, any case, stored upper-cased; any\n"
     "        other text is refused (default None: \"USD\")"},
    {"get", KPY_METHOD(price_levels_get), kPriceLevelsGetParams, "Get a price level by ID.",
     "-> PriceLevel | None",
     "Args:\n"
     "    id: The price level's UUID text; None when no level has it"},
    {"update", KPY_METHOD(price_levels_update), kPriceLevelsUpdateParams,
     "Update a price level (partial).",
     "-> PriceLevel",
     "Args:\n"
     "    id: The price level's UUID text; one that names no level fails with \"Record not found\"\n"
     "    name: New display name (default None: unchanged)\n"
     "    description: New description (default None: unchanged; it cannot be cleared)\n"
     "    adjustment_type: New kind of adjustment: a PriceAdjustmentType text (default None: unchanged)\n"
     "    adjustment_value: New percentage as an exact decimal text, \"10\" for 10 % (default None:\n"
     "        unchanged)\n"
     "    is_active: Whether the level is in use, stored only (default None: unchanged)"},
    {"list", KPY_METHOD(price_levels_list), kPriceLevelsListParams,
     "List price levels matching the filter.",
     "-> list[PriceLevel]",
     "Args:\n"
     "    is_active: Only active (True) or inactive (False) levels (default None: both)\n"
     "    limit: Most levels returned (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Levels skipped before the first returned (default None: none)"},
    {"delete", KPY_METHOD(price_levels_delete), kPriceLevelsDeleteParams, "Delete a price level and its entries.",
     "-> None",
     "Args:\n"
     "    id: The price level's UUID text; its entries go with it, and an id that names no level is not an\n"
     "        error"},
    {"set_entry", KPY_METHOD(price_levels_set_entry), kPriceLevelsSetEntryParams,
     "Upsert a per-product fixed price entry (exact decimal string).",
     "-> PriceLevelEntry",
     "Args:\n"
     "    id: UUID text of the price level; one that names no level fails the call\n"
     "    product_id: UUID text of the product priced; not checked against the catalog\n"
     "    price: The product's fixed price within the level as an exact decimal text such as \"19.99\",\n"
     "        replacing any earlier one"},
    {"delete_entry", KPY_METHOD(price_levels_delete_entry), kPriceLevelsDeleteEntryParams,
     "Remove a per-product entry.",
     "-> None",
     "Args:\n"
     "    id: UUID text of the price level\n"
     "    product_id: UUID text of the product; no such entry is not an error"},
    {"list_entries", KPY_METHOD(price_levels_list_entries), kPriceLevelsListEntriesParams,
     "List per-product entries for a level.",
     "-> list[PriceLevelEntry]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: UUID text of the price level; one that names no level gives an empty list"},
};

// The member name is turned into the Python attribute name, so renaming a C++ member also renames
// what scripts see. KPY_RO(CouponPy, code) becomes {"code", get_field<CouponPy, &CouponPy::code>,
// nullptr, nullptr}. The third slot is the setter, and its null makes the attribute read-only;
// slots that are left out are value-initialised. An attribute whose Python name differs from its
// member has to be written out by hand.
#define KPY_RO(R, f) {#f, get_field<R, &R::f>, nullptr, nullptr}
// Same row with the documentation text in the fourth slot. It leaves no room for a set reference,
// so an attribute that needs both a text and a set is written out in full, as adjustment_type is.
#define KPY_RO_DOC(R, f, d) {#f, get_field<R, &R::f>, nullptr, d}
// A field that reads one of a fixed set of texts, typed with the set.
#define KPY_RO_SET(R, f, set) {#f, get_field<R, &R::f>, nullptr, nullptr, nullptr, "str @" set}

// The set rows work by joining adjacent string literals, "str @" and "PromotionStatus" giving "str
// @PromotionStatus", so the last macro argument must be a literal and must match a name in
// kPromotionsApiEnums. Only status uses a set that methods also take. The other four read back in
// the record spelling: a promotion created with trigger "coupon_code" shows "couponcode", which
// create would refuse as a trigger, and "buyxgety" given as a promotion_type would be read as
// percentage_off.
const AttrRow kPromotionFields[] = {
    KPY_RO(PromotionPy, id), KPY_RO(PromotionPy, code), KPY_RO(PromotionPy, name),
    KPY_RO(PromotionPy, description), KPY_RO_SET(PromotionPy, promotion_type, "PromotionRecordType"),
    KPY_RO_SET(PromotionPy, trigger, "PromotionRecordTrigger"), KPY_RO_SET(PromotionPy, target, "PromotionRecordTarget"),
    KPY_RO_SET(PromotionPy, stacking, "PromotionRecordStacking"), KPY_RO_SET(PromotionPy, status, "PromotionStatus"),
    KPY_RO(PromotionPy, percentage_off), KPY_RO(PromotionPy, fixed_amount_off),
    KPY_RO(PromotionPy, max_discount_amount), KPY_RO(PromotionPy, buy_quantity),
    KPY_RO(PromotionPy, get_quantity), KPY_RO(PromotionPy, starts_at), KPY_RO(PromotionPy, ends_at),
    KPY_RO(PromotionPy, total_usage_limit), KPY_RO(PromotionPy, per_customer_limit),
    KPY_RO(PromotionPy, usage_count), KPY_RO(PromotionPy, currency), KPY_RO(PromotionPy, priority),
    KPY_RO(PromotionPy, created_at), KPY_RO(PromotionPy, updated_at),
};

// The status carries the same set name that list_coupons takes, so a text read here can be passed
// back as that filter. usage_count is measured against usage_limit: with a limit of 3, the third
// recorded use leaves the coupon used up and validate_coupon answers None for it.
const AttrRow kCouponFields[] = {
    KPY_RO(CouponPy, id), KPY_RO(CouponPy, promotion_id), KPY_RO(CouponPy, code),
    KPY_RO_SET(CouponPy, status, "CouponStatus"),
    KPY_RO(CouponPy, usage_limit), KPY_RO(CouponPy, per_customer_limit), KPY_RO(CouponPy, usage_count),
    KPY_RO(CouponPy, starts_at), KPY_RO(CouponPy, ends_at), KPY_RO(CouponPy, created_at),
    KPY_RO(CouponPy, updated_at),
};

// The amounts are plain attributes, but applied_promotions holds records, so its row is written
// out with get_record_list, which needs the owning record, the item record and the member. The
// fifth slot names the Python class of the items. cls::AppliedPromotion is defined further down;
// only its address is taken here, so the order in which the two objects are initialised does not
// matter.
const AttrRow kApplyPromotionsResultFields[] = {
    KPY_RO(ApplyPromotionsResultPy, original_subtotal), KPY_RO(ApplyPromotionsResultPy, total_discount),
    KPY_RO(ApplyPromotionsResultPy, discounted_subtotal), KPY_RO(ApplyPromotionsResultPy, original_shipping),
    KPY_RO(ApplyPromotionsResultPy, shipping_discount), KPY_RO(ApplyPromotionsResultPy, final_shipping),
    KPY_RO(ApplyPromotionsResultPy, grand_total),
    {"applied_promotions",
     get_record_list<ApplyPromotionsResultPy, AppliedPromotionPy, &ApplyPromotionsResultPy::applied_promotions>,
     nullptr, nullptr, &cls::AppliedPromotion},
};

// discount_type refers to the same set as Promotion.promotion_type, so the two texts can be
// compared directly, while neither matches the underscored spelling used in arguments.
// promotion_id is the key back to the full promotion through get.
const AttrRow kAppliedPromotionFields[] = {
    KPY_RO(AppliedPromotionPy, promotion_id), KPY_RO(AppliedPromotionPy, promotion_name),
    KPY_RO(AppliedPromotionPy, coupon_code), KPY_RO(AppliedPromotionPy, discount_amount),
    KPY_RO_SET(AppliedPromotionPy, discount_type, "PromotionRecordType"),
};

// The currency shown may differ from the text handed to record_usage: "eur" reads back as "EUR",
// while "euro", not being three letters, reads back as "USD". Scripts that need the original text
// have to keep it themselves.
const AttrRow kPromotionUsageFields[] = {
    KPY_RO(PromotionUsagePy, id), KPY_RO(PromotionUsagePy, promotion_id), KPY_RO(PromotionUsagePy, coupon_id),
    KPY_RO(PromotionUsagePy, customer_id), KPY_RO(PromotionUsagePy, order_id), KPY_RO(PromotionUsagePy, cart_id),
    KPY_RO(PromotionUsagePy, discount_amount), KPY_RO(PromotionUsagePy, currency), KPY_RO(PromotionUsagePy, used_at),
};

// The rate is in units of the quote currency for one unit of the base currency: base USD, quote
// JPY and rate 150 mean that 1 USD buys 150 JPY. Swapping the two currency rows' members would
// invert the meaning of every rate without any compile error if they share a type. The id is what
// delete_rate takes.
const AttrRow kExchangeRateFields[] = {
    KPY_RO(ExchangeRatePy, id), KPY_RO(ExchangeRatePy, base_currency), KPY_RO(ExchangeRatePy, quote_currency),
    KPY_RO(ExchangeRatePy, rate), KPY_RO(ExchangeRatePy, source), KPY_RO(ExchangeRatePy, rate_at),
    KPY_RO(ExchangeRatePy, created_at), KPY_RO(ExchangeRatePy, updated_at),
};

// The attribute names differ from the arguments of convert: from_currency comes back as
// original_currency and to_currency as target_currency. converted_amount is the unrounded product
// of original_amount and rate, so 10 at a rate of 1.25 gives 12.5, and rounding for display is
// left to the caller.
const AttrRow kConversionResultFields[] = {
    KPY_RO(ConversionResultPy, original_amount), KPY_RO(ConversionResultPy, original_currency),
    KPY_RO(ConversionResultPy, converted_amount), KPY_RO(ConversionResultPy, target_currency),
    KPY_RO(ConversionResultPy, rate), KPY_RO(ConversionResultPy, inverse_rate), KPY_RO(ConversionResultPy, rate_at),
};

// enabled_currencies goes through get_field like the single values because its items are texts
// without a class of their own, unlike applied_promotions. auto_convert and rounding_mode only
// report what is stored; no conversion acts on the rounding mode.
const AttrRow kStoreCurrencySettingsFields[] = {
    KPY_RO(StoreCurrencySettingsPy, base_currency), KPY_RO(StoreCurrencySettingsPy, enabled_currencies),
    KPY_RO(StoreCurrencySettingsPy, auto_convert),
    KPY_RO_SET(StoreCurrencySettingsPy, rounding_mode, "RoundingMode"),
};

using RateInputPy = SetExchangeRateInputPy;
// The one table with setters, so the read-only macros do not fit and each row is spelled out. An
// attribute's name occurs in four places: the first slot, the getter, the setter and the fifth
// slot. They must agree, since a row copied from base_currency whose setter was left unchanged
// would still compile and would write to the wrong member. The const_cast is there because the
// slot takes a pointer to non-const while a string literal is const; nothing may write through it.
const AttrRow kSetExchangeRateInputFields[] = {
    {"base_currency", get_field<RateInputPy, &RateInputPy::base_currency>,
     set_field<RateInputPy, &RateInputPy::base_currency>, nullptr, const_cast<char*>("base_currency")},
    {"quote_currency", get_field<RateInputPy, &RateInputPy::quote_currency>,
     set_field<RateInputPy, &RateInputPy::quote_currency>, nullptr, const_cast<char*>("quote_currency")},
    {"rate", get_field<RateInputPy, &RateInputPy::rate>, set_field<RateInputPy, &RateInputPy::rate>, nullptr,
     const_cast<char*>("rate")},
    {"source", get_field<RateInputPy, &RateInputPy::source>, set_field<RateInputPy, &RateInputPy::source>, nullptr,
     const_cast<char*>("source")},
};

// adjustment_type is written out because it has both a documentation text and a set reference,
// which no macro above provides together; the null between them skips the fifth slot. The text
// lists the set's values by hand, so a new adjustment type has to be added there as well as to the
// enumeration's tables.
const AttrRow kPriceLevelFields[] = {
    KPY_RO(PriceLevelPy, id), KPY_RO(PriceLevelPy, name), KPY_RO(PriceLevelPy, code),
    KPY_RO(PriceLevelPy, description),
    {"adjustment_type", get_field<PriceLevelPy, &PriceLevelPy::adjustment_type>, nullptr,
     "none, percentage_discount, percentage_markup", nullptr, "str @PriceAdjustmentType"},
    KPY_RO_DOC(PriceLevelPy, adjustment_value, "Percentage as exact decimal string"),
    KPY_RO(PriceLevelPy, currency), KPY_RO(PriceLevelPy, is_active), KPY_RO(PriceLevelPy, created_at),
    KPY_RO(PriceLevelPy, updated_at),
};

// Level entries and schedule entries share the record PriceListEntryPy, whose owner_id means the
// level here. That row is written out because KPY_RO would publish the attribute as "owner_id".
// The price is read as text, which keeps "19.99" exact where a Python float would not.
const AttrRow kPriceLevelEntryFields[] = {
    {"price_level_id", get_field<PriceListEntryPy, &PriceListEntryPy::owner_id>, nullptr, nullptr},
    KPY_RO(PriceListEntryPy, product_id), KPY_RO_DOC(PriceListEntryPy, price, "Exact decimal string"),
    KPY_RO(PriceListEntryPy, created_at), KPY_RO(PriceListEntryPy, updated_at),
};

// is_active and the window are separate conditions: a schedule whose window is open still has no
// say in resolve_price while is_active is False, though list can return it. The currency only
// describes the entry prices, so an answer from resolve_price, a bare text, has to be paired with
// it by the caller.
const AttrRow kPriceScheduleFields[] = {
    KPY_RO(PriceSchedulePy, id), KPY_RO(PriceSchedulePy, name), KPY_RO(PriceSchedulePy, code),
    KPY_RO(PriceSchedulePy, currency), KPY_RO_DOC(PriceSchedulePy, starts_at, "RFC 3339 timestamp"),
    KPY_RO_DOC(PriceSchedulePy, ends_at, "RFC 3339 timestamp"), KPY_RO(PriceSchedulePy, is_active),
    KPY_RO(PriceSchedulePy, priority), KPY_RO(PriceSchedulePy, created_at), KPY_RO(PriceSchedulePy, updated_at),
};

// Differs from kPriceLevelEntryFields only in the name given to owner_id. A member added to
// PriceListEntryPy becomes visible in Python only where a row is added, so both tables need one if
// both classes are to show it.
const AttrRow kPriceScheduleEntryFields[] = {
    {"price_schedule_id", get_field<PriceListEntryPy, &PriceListEntryPy::owner_id>, nullptr, nullptr},
    KPY_RO(PriceListEntryPy, product_id), KPY_RO_DOC(PriceListEntryPy, price, "Exact decimal string"),
    KPY_RO(PriceListEntryPy, created_at), KPY_RO(PriceListEntryPy, updated_at),
};

#undef KPY_RO
#undef KPY_RO_DOC
#undef KPY_RO_SET

}  // namespace

namespace cls {

// basicsize and dealloc belong together: instances are allocated at the size of ApiObject, and
// dealloc_api_object has to tear down that same layout. The designated initialisers must keep the
// order in which ClassDecl declares its members, or the code does not compile; a member left out,
// such as fields here, takes its default. The declaration has external linkage, while the tables
// it points to are private to the unnamed namespace.
ClassDecl CurrencyOperations{
    .name = "CurrencyOperations",
    .doc = "Currency and exchange rate operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCurrencyOperationsMethods,
    .enums = kCurrencyOperationsEnums,
};

// The pattern for record classes: RecordObject and dealloc_record are given the same record type.
// Naming two different types would still compile, but the instance size and the clean-up would
// then disagree about what the object holds. When copying a declaration, change the type in both
// places along with the field table.
ClassDecl ExchangeRate{
    .name = "ExchangeRate",
    .doc = "Exchange rate between currencies.",
    .basicsize = sizeof(RecordObject<ExchangeRatePy>),
    .dealloc = dealloc_record<ExchangeRatePy>,
    .fields = kExchangeRateFields,
};

// Produced by convert alone. It has a field table but no constructor entry, and none of its
// attributes has a setter, so a script reads a result and does not fill one in.
ClassDecl ConversionResult{
    .name = "ConversionResult",
    .doc = "Result of a currency conversion.",
    .basicsize = sizeof(RecordObject<ConversionResultPy>),
    .dealloc = dealloc_record<ConversionResultPy>,
    .fields = kConversionResultFields,
};

// Returned by get_settings and also by the three methods that change settings: update_settings,
// set_base_currency and enable_currencies. Its attributes have no setters, so a change goes
// through those methods and not through the object.
ClassDecl StoreCurrencySettings{
    .name = "StoreCurrencySettings",
    .doc = "Store currency settings.",
    .basicsize = sizeof(RecordObject<StoreCurrencySettingsPy>),
    .dealloc = dealloc_record<StoreCurrencySettingsPy>,
    .fields = kStoreCurrencySettingsFields,
};

// The one class here with a constructor, as scripts build these objects themselves and pass them
// to set_rates. Because the values are read only at that point, an attribute changed after
// construction still counts, and an unknown currency code goes unnoticed until the call. There it
// fails the whole batch: with three inputs and a bad second one, the first is not stored either.
// init_params and the Args text describe the same parameters and must change together.
ClassDecl SetExchangeRateInput{
    .name = "SetExchangeRateInput",
    .doc = "Input for setting an exchange rate.",
    .basicsize = sizeof(RecordObject<SetExchangeRateInputPy>),
    .dealloc = dealloc_record<SetExchangeRateInputPy>,
    .constructor = construct_set_exchange_rate_input,
    .fields = kSetExchangeRateInputFields,
    .init_params = kConstructSetExchangeRateInputParams,
    .init_stub_doc =
        "The values are kept as given and read only when set_rates runs.\n\n"
        "Args:\n"
        "    base_currency: Currency the rate converts from: a CurrencyCode text, any case\n"
        "    quote_currency: Currency the rate converts to: a CurrencyCode text, any case\n"
        "    rate: Units of quote_currency per unit of base_currency\n"
        "    source: Where the rate comes from, free text (default None: \"manual\")",
};

// The enums entry is what gives meaning to names such as PromotionType in the method texts and to
// the "str @" references in the promotion, coupon and applied promotion field tables. Removing a
// set here therefore affects more than this class.
ClassDecl PromotionsApi{
    .name = "PromotionsApi",
    .doc = "Promotions API for managing discounts and coupon codes",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPromotionsApiMethods,
    .enums = kPromotionsApiEnums,
};

// Returned by create, activate and deactivate, and in lists by list and get_active; get and
// get_by_code may answer None instead. A new member of PromotionPy stays invisible to scripts
// until kPromotionFields has a row for it.
ClassDecl Promotion{
    .name = "Promotion",
    .doc = "Promotion output",
    .basicsize = sizeof(RecordObject<PromotionPy>),
    .dealloc = dealloc_record<PromotionPy>,
    .fields = kPromotionFields,
};

// validate_coupon returns this same class, so a Coupon obtained from get_coupon says only that the
// code exists, while one from validate_coupon has also passed the checks on status, window and
// usage, its promotion's included.
ClassDecl Coupon{
    .name = "Coupon",
    .doc = "Coupon code output",
    .basicsize = sizeof(RecordObject<CouponPy>),
    .dealloc = dealloc_record<CouponPy>,
    .fields = kCouponFields,
};

// Its field table points to the AppliedPromotion declaration, so the two classes have to be kept
// together: dropping the other one breaks the applied_promotions row. The result describes a
// calculation only; nothing in it stands for a recorded use.
ClassDecl ApplyPromotionsResult{
    .name = "ApplyPromotionsResult",
    .doc = "Result of applying promotions",
    .basicsize = sizeof(RecordObject<ApplyPromotionsResultPy>),
    .dealloc = dealloc_record<ApplyPromotionsResultPy>,
    .fields = kApplyPromotionsResultFields,
};

// No method returns this class directly; scripts reach it through applied_promotions on the result
// of apply. The type given here must stay the item type named in that row, since the list getter
// wraps AppliedPromotionPy values in instances of this class.
ClassDecl AppliedPromotion{
    .name = "AppliedPromotion",
    .doc = "An applied promotion",
    .basicsize = sizeof(RecordObject<AppliedPromotionPy>),
    .dealloc = dealloc_record<AppliedPromotionPy>,
    .fields = kAppliedPromotionFields,
};

// Returned by record_usage only. The methods of PromotionsApi offer no call that lists or removes
// single usage records, so a script that wants to refer to one later has to keep its id.
ClassDecl PromotionUsage{
    .name = "PromotionUsage",
    .doc = "Promotion usage record",
    .basicsize = sizeof(RecordObject<PromotionUsagePy>),
    .dealloc = dealloc_record<PromotionUsagePy>,
    .fields = kPromotionUsageFields,
};

// It has no enums entry because none of its arguments is documented with a named set: the currency
// is described in words as a three-letter code. An argument typed with a set would need a table
// here first, as PriceLevels has.
ClassDecl PriceSchedules{
    .name = "PriceSchedules",
    .doc = "Price schedule operations. Money is exchanged as exact decimal strings,\n"
        "timestamps as RFC 3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceSchedulesMethods,
};

// The prices themselves are not attributes of this class; they are separate PriceScheduleEntry
// objects, read through list_entries or, for one product at one instant, through resolve_price.
ClassDecl PriceSchedule{
    .name = "PriceSchedule",
    .doc = "A time-bounded set of product price overrides.",
    .basicsize = sizeof(RecordObject<PriceSchedulePy>),
    .dealloc = dealloc_record<PriceSchedulePy>,
    .fields = kPriceScheduleFields,
};

// Has the same size and deallocator as PriceLevelEntry, since both wrap PriceListEntryPy. Only the
// class object and its field table tell them apart, so a method has to wrap an entry in the right
// class for its owner to appear under the right name.
ClassDecl PriceScheduleEntry{
    .name = "PriceScheduleEntry",
    .doc = "A per-product fixed price within a schedule.",
    .basicsize = sizeof(RecordObject<PriceListEntryPy>),
    .dealloc = dealloc_record<PriceListEntryPy>,
    .fields = kPriceScheduleEntryFields,
};

// The enums entry backs both the adjustment_type argument and the attribute of the same name on
// PriceLevel. The class text promises snake_case enums, which holds because the read set here uses
// the methods' spelling, unlike most promotion sets.
ClassDecl PriceLevels{
    .name = "PriceLevels",
    .doc = "Price level operations. Money is exchanged as exact decimal strings,\n"
        "enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPriceLevelsMethods,
    .enums = kPriceLevelsEnums,
};

// A level is created with a code, but get takes the id, and no method here looks a level up by its
// code; a script that knows only the code has to search the answers of list.
ClassDecl PriceLevel{
    .name = "PriceLevel",
    .doc = "A named B2B pricing tier.",
    .basicsize = sizeof(RecordObject<PriceLevelPy>),
    .dealloc = dealloc_record<PriceLevelPy>,
    .fields = kPriceLevelFields,
};

// Read through list_entries and returned by set_entry, which replaces an earlier price for the
// same product, so a level holds at most one entry per product. The class has no setters: a price
// is changed by calling set_entry again.
ClassDecl PriceLevelEntry{
    .name = "PriceLevelEntry",
    .doc = "An explicit fixed price for a product within a price level.",
    .basicsize = sizeof(RecordObject<PriceListEntryPy>),
    .dealloc = dealloc_record<PriceListEntryPy>,
    .fields = kPriceLevelEntryFields,
};

}  // namespace cls
}  // namespace kestrune::py
