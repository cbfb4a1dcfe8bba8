// Python methods of PromotionsApi: promotions, coupon codes, evaluation and
// usage recording.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/pricing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/pricing/promotion_repository.hpp"

namespace kestrune::py {
namespace {

using pricing::PromotionRepository;

// The methods in this file call no c.require: once the arguments are accepted, work goes directly
// to the promotion repository.
constexpr Method kCreate{"PromotionsApi.create()", kPromotionsCreateParams, "Failed to create promotion: "};
constexpr Method kGet{"PromotionsApi.get()", kPromotionsGetParams, "Failed to get promotion: "};
constexpr Method kActivate{"PromotionsApi.activate()", kPromotionsActivateParams,
                           "Failed to activate promotion: "};
constexpr Method kDeactivate{"PromotionsApi.deactivate()", kPromotionsDeactivateParams,
                             "Failed to deactivate promotion: "};
constexpr Method kDelete{"PromotionsApi.delete()", kPromotionsDeleteParams, "Failed to delete promotion: "};
constexpr Method kGetCoupon{"PromotionsApi.get_coupon()", kPromotionsGetCouponParams,
                            "Failed to get coupon: "};
// Shares its failure prefix with kGet, as the two coupon lookups share theirs. The prefix alone
// does not tell which lookup failed.
constexpr Method kGetByCode{"PromotionsApi.get_by_code()", kPromotionsGetByCodeParams,
                            "Failed to get promotion: "};
constexpr Method kGetCouponByCode{"PromotionsApi.get_coupon_by_code()", kPromotionsGetCouponByCodeParams,
                                  "Failed to get coupon: "};
constexpr Method kValidateCoupon{"PromotionsApi.validate_coupon()", kPromotionsValidateCouponParams,
                                 "Failed to validate coupon: "};
constexpr Method kList{"PromotionsApi.list()", kPromotionsListParams, "Failed to list promotions: "};
// The empty braces stand for an empty parameter list. This method takes no arguments, and its
// function uses the run_method form that has no parse step.
constexpr Method kGetActive{"PromotionsApi.get_active()", {}, "Failed to get active promotions: "};
constexpr Method kCreateCoupon{"PromotionsApi.create_coupon()", kPromotionsCreateCouponParams,
                               "Failed to create coupon: "};
constexpr Method kListCoupons{"PromotionsApi.list_coupons()", kPromotionsListCouponsParams,
                              "Failed to list coupons: "};
constexpr Method kApply{"PromotionsApi.apply()", kPromotionsApplyParams, "Failed to apply promotions: "};
constexpr Method kRecordUsage{"PromotionsApi.record_usage()", kPromotionsRecordUsageParams,
                              "Failed to record usage: "};

// Returns a new string because lower-casing can change the length of Unicode text. Argument texts
// go through it before they are compared, so "BOGO" and "Bogo" both reach the table as "bogo".
std::string lowered(std::string_view text) { return to_lower_full(text); }

// The texts the type, target and stacking arguments take, lower-cased first;
// a text not listed falls to the first entry's value (the parsers below).
template <typename E>
struct TextOf {
  // Must be written in lower case, because it is compared byte for byte with lowered input: an
  // entry holding a capital could not match. The view points at a string literal, so it stays
  // valid for the whole run.
  std::string_view text;
  E value;
};

// The order matters in the first place: PercentageOff is what an unlisted text becomes, so a new
// entry belongs further down. "bogo" is a second spelling of "buy_x_get_y", which makes seven
// texts for six types.
constexpr TextOf<pricing::PromotionType> kPromotionTypes[] = {
    {"percentage_off", pricing::PromotionType::PercentageOff},
    {"fixed_amount_off", pricing::PromotionType::FixedAmountOff},
    {"buy_x_get_y", pricing::PromotionType::BuyXGetY},
    {"bogo", pricing::PromotionType::BuyXGetY},
    {"free_shipping", pricing::PromotionType::FreeShipping},
    {"tiered_discount", pricing::PromotionType::TieredDiscount},
    {"bundle_discount", pricing::PromotionType::BundleDiscount},
};

// Order must stay first, as it is the fallback target and also the one promotions_create uses when
// the argument is omitted.
constexpr TextOf<pricing::PromotionTarget> kPromotionTargets[] = {
    {"order", pricing::PromotionTarget::Order},       {"product", pricing::PromotionTarget::Product},
    {"category", pricing::PromotionTarget::Category}, {"shipping", pricing::PromotionTarget::Shipping},
    {"line_item", pricing::PromotionTarget::LineItem},
};

// Stackable stays first for the same reason: an unlisted text and an omitted argument then give
// the same behaviour.
constexpr TextOf<pricing::StackingBehavior> kStackings[] = {
    {"stackable", pricing::StackingBehavior::Stackable},
    {"exclusive", pricing::StackingBehavior::Exclusive},
    {"selective_stack", pricing::StackingBehavior::SelectiveStack},
};

// The trigger has no fallback: a text not listed is refused.
constexpr TextOf<pricing::PromotionTrigger> kTriggers[] = {
    {"automatic", pricing::PromotionTrigger::Automatic},
    {"coupon_code", pricing::PromotionTrigger::CouponCode},
    {"both", pricing::PromotionTrigger::Both},
};

template <typename E, std::size_t N>
std::optional<E> listed(const TextOf<E> (&table)[N], std::string_view lowered_text) {
  // Compares exactly and leaves lower-casing to the caller. "Both" passed in raw finds nothing,
  // while "both" finds its entry. The empty result lets each caller choose between a fallback and
  // a refusal.
  for (const TextOf<E>& entry : table)
    if (entry.text == lowered_text) return entry.value;
  return std::nullopt;
}

template <typename E, std::size_t N>
E listed_or_first(const TextOf<E> (&table)[N], std::string_view text) {
  // The lowered string is a temporary that lives until the end of this statement. That is long
  // enough, because listed returns an enum value and not a view into it. For example "BOGO" gives
  // BuyXGetY, while "half_price" is not in the table and gives PercentageOff.
  return listed(table, lowered(text)).value_or(table[0].value);
}

template <typename E, std::size_t N>
std::vector<std::string> texts_of(const TextOf<E> (&table)[N]) {
  std::vector<std::string> out;
  // Copies the texts in table order, aliases included, so what callers see listed is exactly what
  // listed can match.
  for (const TextOf<E>& entry : table) out.emplace_back(entry.text);
  return out;
}

pricing::PromotionType promotion_type_arg(std::string_view text) { return listed_or_first(kPromotionTypes, text); }

// An unknown trigger is refused: read as "automatic" it would grant a
// coupon-only discount to everyone.
bool trigger_arg(const std::optional<std::string>& text, pricing::PromotionTrigger& out) {
  // Set before the test so that an omitted trigger succeeds with Automatic. A refused text leaves
  // this value behind as well, so the caller has to stop on false and not use out.
  out = pricing::PromotionTrigger::Automatic;
  if (!text) return true;
  auto found = listed(kTriggers, lowered(*text));
  // Quotes the text as the caller wrote it, not the lowered form that was compared.
  if (!found) return fail_value("Invalid trigger: " + *text);
  out = *found;
  return true;
}

pricing::PromotionTarget target_arg(std::string_view text) { return listed_or_first(kPromotionTargets, text); }

pricing::StackingBehavior stacking_arg(std::string_view text) { return listed_or_first(kStackings, text); }

// Bounds the loops that cast 0 to 6 into PromotionStatus. They rely on the enumerators being
// numbered from 0 without gaps. When a status is added this count must rise with it, or the new
// one can be neither filtered by nor listed.
constexpr int kPromotionStatusCount = 7;
// The same bound for CouponStatus, covering the values 0 to 3.
constexpr int kCouponStatusCount = 4;

// A status filter that names no status is refused rather than read as another.
bool status_filter_arg(const std::string& text, std::optional<pricing::PromotionStatus>& out) {
  const std::string t = lowered(text);
  // Walks the enum instead of keeping another table, so the accepted words are the stored forms
  // themselves and cannot drift from them. As the input is lowered first, a stored form has to be
  // lower case to match.
  for (int i = 0; i < kPromotionStatusCount; ++i) {
    const auto s = static_cast<pricing::PromotionStatus>(i);
    if (pricing::stored_form(s) == t) {
      out = s;
      return true;
    }
  }
  // Reached when no status matched. out has not been written, so the filter stays as it was and
  // the caller ends the call.
  return fail_value("Invalid status: " + text);
}

bool coupon_status_filter_arg(const std::string& text, std::optional<pricing::CouponStatus>& out) {
  const std::string t = lowered(text);
  // The same search over the coupon statuses. The enums are separate, so a word may be accepted
  // for promotions and refused here.
  for (int i = 0; i < kCouponStatusCount; ++i) {
    const auto s = static_cast<pricing::CouponStatus>(i);
    if (pricing::stored_form(s) == t) {
      out = s;
      return true;
    }
  }
  return fail_value("Invalid status: " + text);
}

// An end that cannot be read is refused: taken as "no end" it would keep a
// discount open for ever.
bool strict_end(const std::optional<std::string>& text, std::optional<Instant>& out) {
  // Binds the argument name used when the text is refused. An omitted end is no error and leaves
  // the period open, which makes it different from an end that was given but cannot be read.
  return parse_optional_timestamp_arg(text, "ends_at", out);
}

// A start that cannot be read is refused the same way: taken as "now" (a
// promotion) or as "no start" (a coupon) it would run a discount meant for
// later at once.
bool strict_start(const std::optional<std::string>& text, std::optional<Instant>& out) {
  // Used for promotions and coupons alike, so both treat a bad start in one way.
  return parse_optional_timestamp_arg(text, "starts_at", out);
}

// Converts the signed Python arguments to the unsigned type of the filters without a range test.
// 20 stays 20, and -1 becomes 4294967295, since the conversion wraps modulo 2 to the 32nd. An
// omitted value stays omitted and does not turn into 0.
std::optional<std::uint32_t> same_bits(const std::optional<std::int32_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Empties p by moving from it, so it is called from the build step, when the row has no other use
// left.
PyObject* promotion_object(pricing::Promotion& p) {
  return create_py_object(cls::Promotion, promotion_to_py(std::move(p)));
}

// Shared body of activate and deactivate, which differ in the repository member they call.
// KPY_ROAD_ARGS stands for the four parameters self, args, nargs and kwnames, so these names must
// be kept here. A further operation fits if it is a const member that takes an id and returns the
// promotion.
PyObject* run_promotion_by_id(const Method& method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames,
                              Result<pricing::Promotion, CommerceError> (PromotionRepository::*op)(const Uuid&) const) {
  pricing::Promotion stored;
  return run_id_method(
      method, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(((*c.database().promotions()).*op)(id), stored); },
      [&] { return promotion_object(stored); });
}

}  // namespace

// Seven texts, with "bogo" listed beside "buy_x_get_y". Code that expects one text per type must
// allow for the alias.
std::vector<std::string> promotion_type_texts() { return texts_of(kPromotionTypes); }
std::vector<std::string> promotion_trigger_texts() { return texts_of(kTriggers); }
std::vector<std::string> promotion_target_texts() { return texts_of(kPromotionTargets); }
std::vector<std::string> promotion_stacking_texts() { return texts_of(kStackings); }

// Built from the same loop bound and stored_form that status_filter_arg uses, so each text listed
// here is looked for by the filter in the same order.
std::vector<std::string> promotion_status_texts() {
  std::vector<std::string> out;
  for (int i = 0; i < kPromotionStatusCount; ++i)
    out.emplace_back(pricing::stored_form(static_cast<pricing::PromotionStatus>(i)));
  return out;
}

std::vector<std::string> coupon_status_texts() {
  std::vector<std::string> out;
  for (int i = 0; i < kCouponStatusCount; ++i)
    out.emplace_back(pricing::stored_form(static_cast<pricing::CouponStatus>(i)));
  return out;
}

// The parse step gathers the arguments and the work step converts them. Of those conversions,
// amounts, trigger and times can refuse the call, while type, target and stacking resolve to a
// value for any text.
KPY_API_METHOD(promotions_create) {
  std::string name;
  std::optional<std::string> type, trigger, target, stacking, starts_at, ends_at, currency;
  // Amounts arrive as Python floats and are turned into Decimals before they are stored. The
  // optionals keep "not given" apart from 0, so no percentage is not the same as a percentage of
  // zero.
  std::optional<double> percentage_off, fixed_amount_off, max_discount_amount;
  pricing::CreatePromotion input;
  pricing::Promotion created;
  return run_method<kCreate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreate["name"], input.name) && optional_text_arg(s, kCreate["promotion_type"], type) &&
               optional_text_arg(s, kCreate["trigger"], trigger) && optional_text_arg(s, kCreate["target"], target) &&
               optional_text_arg(s, kCreate["stacking"], stacking) &&
               optional_f64_arg(s, kCreate["percentage_off"], percentage_off) &&
               optional_f64_arg(s, kCreate["fixed_amount_off"], fixed_amount_off) &&
               optional_f64_arg(s, kCreate["max_discount_amount"], max_discount_amount) &&
               optional_i32_arg(s, kCreate["buy_quantity"], input.buy_quantity) &&
               optional_i32_arg(s, kCreate["get_quantity"], input.get_quantity) &&
               optional_text_arg(s, kCreate["starts_at"], starts_at) &&
               optional_text_arg(s, kCreate["ends_at"], ends_at) &&
               optional_i32_arg(s, kCreate["total_usage_limit"], input.total_usage_limit) &&
               optional_i32_arg(s, kCreate["per_customer_limit"], input.per_customer_limit) &&
               optional_text_arg(s, kCreate["currency"], currency) &&
               optional_i32_arg(s, kCreate["priority"], input.priority);
      },
      [&](Call& c) {
        // Done first, and the || chain stops at the first amount that does not convert, so one
        // error is raised and nothing has been written to the repository.
        if (!decimal_from_f64_arg(percentage_off, "percentage_off", input.percentage_off) ||
            !decimal_from_f64_arg(fixed_amount_off, "fixed_amount_off", input.fixed_amount_off) ||
            !decimal_from_f64_arg(max_discount_amount, "max_discount_amount", input.max_discount_amount))
          return false;
        // The defaults for omitted arguments are spelled out here and do not come from the tables.
        // They equal the first entries of kPromotionTypes, kPromotionTargets and kStackings.
        // Reordering a table would change what an unlisted text means but leave these lines as
        // they are, and the two would part.
        input.promotion_type = type ? promotion_type_arg(*type) : pricing::PromotionType::PercentageOff;
        // The trigger alone of the four can fail, so its result is tested. It has to be settled
        // before create, as it decides whether a customer needs a code.
        if (!trigger_arg(trigger, input.trigger)) return false;
        input.target = target ? target_arg(*target) : pricing::PromotionTarget::Order;
        input.stacking = stacking ? stacking_arg(*stacking) : pricing::StackingBehavior::Stackable;
        // The start is read before the end, and both before the write, so a promotion with an
        // unreadable period is not stored even in part.
        if (!strict_start(starts_at, input.starts_at) || !strict_end(ends_at, input.ends_at)) return false;
        if (currency) {
          auto code = CurrencyCode::parse(*currency);
          if (code.ok()) input.currency = code.value();
        }
        return c.take(c.database().promotions()->create(std::move(input)), created);
      },
      [&] { return promotion_object(created); });
}

KPY_API_METHOD(promotions_get) {
  // Empty when no promotion has this id. That is handed to optional_record as a result, whereas a
  // repository failure stops at take.
  std::optional<pricing::Promotion> found;
  return run_id_method(
      kGet, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().promotions()->get(id), found); },
      [&] { return optional_record(cls::Promotion, found, promotion_to_py); });
}

// The code goes to the repository as the caller typed it. It is not lowered here, unlike the type,
// trigger and status texts.
KPY_API_METHOD(promotions_get_by_code) {
  std::string_view code;
  std::optional<pricing::Promotion> found;
  return run_method<kGetByCode>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGetByCode["code"], code); },
      [&](Call& c) { return c.take(c.database().promotions()->get_by_code(code), found); },
      [&] { return optional_record(cls::Promotion, found, promotion_to_py); });
}

KPY_API_METHOD(promotions_list) {
  std::optional<std::string> status, type;
  std::optional<bool> is_active;
  std::optional<std::int32_t> limit, offset;
  std::vector<pricing::Promotion> rows;
  return run_method<kList>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kList["status"], status) && optional_text_arg(s, kList["promotion_type"], type) &&
               optional_bool_arg(s, kList["is_active"], is_active) && optional_i32_arg(s, kList["limit"], limit) &&
               optional_i32_arg(s, kList["offset"], offset);
      },
      [&](Call& c) {
        // The filter is built afresh from the raw arguments, so a condition that was not given
        // stays at the filter's own default.
        pricing::PromotionFilter filter;
        // The status is checked before anything is queried. The && keeps the parser from running
        // on an omitted text, which means "any status" and is no error.
        if (status && !status_filter_arg(*status, filter.status)) return false;
        if (type) filter.promotion_type = promotion_type_arg(*type);
        filter.is_active = is_active;
        // limit and offset were read as signed numbers and change type here, because the filter
        // holds them unsigned.
        filter.limit = same_bits(limit);
        filter.offset = same_bits(offset);
        return c.take(c.database().promotions()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Promotion, rows, promotion_to_py); });
}

// Hands back the promotion as the repository returned it, so the caller sees the state after the
// change without a second lookup.
KPY_API_METHOD(promotions_activate) {
  return run_promotion_by_id(kActivate, KPY_ROAD_ARGS, &PromotionRepository::activate);
}

KPY_API_METHOD(promotions_deactivate) {
  return run_promotion_by_id(kDeactivate, KPY_ROAD_ARGS, &PromotionRepository::deactivate);
}

KPY_API_METHOD(promotions_delete) {
  return run_id_method(
      kDelete, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.check(c.database().promotions()->delete_promotion(id)); }, py_none);
}

// Goes through the same repository list call as promotions_list with the active flag set. What
// counts as active is therefore settled by that query, not by promotion_is_active_at, which
// promotions_validate_coupon uses.
KPY_API_NOARGS(promotions_get_active) {
  std::vector<pricing::Promotion> rows;
  return run_method(
      kGetActive, self,
      [&](Call& c) {
        pricing::PromotionFilter filter;
        filter.is_active = true;
        return c.take(c.database().promotions()->list(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Promotion, rows, promotion_to_py); });
}

// The coupon belongs to an existing promotion, so the promotion id is required and refused when
// malformed. The limits go straight into the input, and the two times wait as text for the work
// step.
KPY_API_METHOD(promotions_create_coupon) {
  std::string_view promotion_text;
  std::optional<std::string> starts_at, ends_at;
  pricing::CreateCoupon input;
  pricing::Coupon created;
  return run_method<kCreateCoupon>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kCreateCoupon["promotion_id"], promotion_text) &&
               text_arg(s, kCreateCoupon["code"], input.code) &&
               optional_i32_arg(s, kCreateCoupon["usage_limit"], input.usage_limit) &&
               optional_i32_arg(s, kCreateCoupon["per_customer_limit"], input.per_customer_limit) &&
               optional_text_arg(s, kCreateCoupon["starts_at"], starts_at) &&
               optional_text_arg(s, kCreateCoupon["ends_at"], ends_at);
      },
      [&](Call& c) {
        if (!uuid_arg_or(promotion_text, "Invalid promotion UUID", input.promotion_id)) return false;
        // A coupon's period is its own and is read by the same two parsers as a promotion's.
        // Leaving both out puts no time bound on the coupon itself.
        if (!strict_start(starts_at, input.starts_at) || !strict_end(ends_at, input.ends_at)) return false;
        return c.take(c.database().promotions()->create_coupon(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Coupon, coupon_to_py(std::move(created))); });
}

KPY_API_METHOD(promotions_get_coupon) {
  std::optional<pricing::Coupon> found;
  return run_id_method(
      kGetCoupon, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().promotions()->get_coupon(id), found); },
      [&] { return optional_record(cls::Coupon, found, coupon_to_py); });
}

// Looks the code up and returns the coupon whatever its state. To learn whether it can be used
// now, call validate_coupon, which adds the tests for time and promotion.
KPY_API_METHOD(promotions_get_coupon_by_code) {
  std::string_view code;
  std::optional<pricing::Coupon> found;
  return run_method<kGetCouponByCode>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGetCouponByCode["code"], code); },
      [&](Call& c) { return c.take(c.database().promotions()->get_coupon_by_code(code), found); },
      [&] { return optional_record(cls::Coupon, found, coupon_to_py); });
}

KPY_API_METHOD(promotions_list_coupons) {
  std::optional<std::string> promotion_text, status;
  std::optional<std::int32_t> limit, offset;
  std::vector<pricing::Coupon> rows;
  return run_method<kListCoupons>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListCoupons["promotion_id"], promotion_text) &&
               optional_text_arg(s, kListCoupons["status"], status) &&
               optional_i32_arg(s, kListCoupons["limit"], limit) && optional_i32_arg(s, kListCoupons["offset"], offset);
      },
      [&](Call& c) {
        // Conditions are added one at a time, and both texts are resolved before the query. An
        // omitted promotion id leaves the list open to the coupons of all promotions.
        pricing::CouponFilter filter;
        // A malformed promotion id is refused: dropped, it would list every promotion's coupons.
        if (promotion_text) {
          Uuid id;
          if (!uuid_arg_or(*promotion_text, "Invalid promotion UUID", id)) return false;
          filter.promotion_id = id;
        }
        if (status && !coupon_status_filter_arg(*status, filter.status)) return false;
        filter.limit = same_bits(limit);
        filter.offset = same_bits(offset);
        return c.take(c.database().promotions()->list_coupons(std::move(filter)), rows);
      },
      [&] { return record_list(cls::Coupon, rows, coupon_to_py); });
}

// Returns the coupon when it can be used now, and None otherwise. Returning true from the work
// step with usable still empty is how "not usable" is reported; false is kept for failed lookups.
// No usage is recorded here, which is the task of record_usage.
KPY_API_METHOD(promotions_validate_coupon) {
  std::string_view code;
  std::optional<pricing::Coupon> usable;
  return run_method<kValidateCoupon>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kValidateCoupon["code"], code); },
      [&](Call& c) {
        // Held in a local because two lookups follow, first the coupon and then the promotion it
        // belongs to.
        auto repo = c.database().promotions();
        std::optional<pricing::Coupon> found;
        if (!c.take(repo->get_coupon_by_code(code), found)) return false;
        // Read once so that coupon and promotion are judged at the same instant. With two
        // readings, a promotion ending between them could give an answer that was true at neither
        // moment.
        const Instant now = Instant::now();
        // The test for an empty result must come first, as the right-hand side dereferences found.
        // An unknown code and an expired coupon both end here with None, so the caller cannot tell
        // them apart.
        if (!found || !pricing::coupon_is_usable_at(*found, now)) return true;
        // The code of a promotion that is not active unlocks nothing.
        std::optional<pricing::Promotion> promotion;
        if (!c.take(repo->get(found->promotion_id), promotion)) return false;
        // A promotion that no longer exists leaves the optional empty and the coupon unusable. The
        // coupon is moved out last, after its promotion_id has been read.
        if (promotion && pricing::promotion_is_active_at(*promotion, now)) usable = std::move(found);
        return true;
      },
      [&] { return optional_record(cls::Coupon, usable, coupon_to_py); });
}

// Works out the discounts for one order and returns the result object. The subtotal is required,
// while codes, shipping and currency may be left out.
KPY_API_METHOD(promotions_apply) {
  double subtotal = 0;
  std::optional<double> shipping;
  std::optional<std::vector<std::string>> codes;
  std::optional<std::string> currency;
  pricing::PromotionApplicationResult result;
  return run_method<kApply>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return f64_arg(s, kApply["subtotal"], subtotal) && optional_text_list_arg(s, kApply["coupon_codes"], codes) &&
               optional_f64_arg(s, kApply["shipping_amount"], shipping) &&
               optional_text_arg(s, kApply["currency"], currency);
      },
      [&](Call& c) {
        pricing::ApplyPromotionsRequest request;
        std::optional<Decimal> shipping_amount, subtotal_amount;
        // Shipping is converted before the subtotal, so when both are bad the shipping amount is
        // the one reported.
        if (!decimal_from_f64_arg(shipping, "shipping_amount", shipping_amount) ||
            !decimal_from_f64_arg(subtotal, "subtotal", subtotal_amount))
          return false;
        // Omitted shipping counts as zero: a subtotal of 100.0 alone gives a request with subtotal
        // 100 and shipping 0.
        request.shipping_amount = shipping_amount.value_or(Decimal::zero());
        // Dereferenced without a test because the subtotal is a required argument: the conversion
        // above was given a value, and its failure has already returned.
        request.subtotal = *subtotal_amount;
        request.currency = currency.value_or("");
        // Moves the list out of codes, so the work step can use it once. Without the argument the
        // request keeps its own empty list.
        if (codes) request.coupon_codes = std::move(*codes);
        return c.take(c.database().promotions()->apply(std::move(request)), result);
      },
      [&] { return create_py_object(cls::ApplyPromotionsResult, apply_result_to_py(std::move(result))); });
}

// Promotion, amount and currency are required. Which of the other four ids are given depends on
// the sale, and each is read on its own.
KPY_API_METHOD(promotions_record_usage) {
  std::string_view promotion_text;
  double amount = 0;
  std::string currency;
  std::optional<std::string> coupon_text, customer_text, order_text, cart_text;
  pricing::PromotionUsage recorded;
  return run_method<kRecordUsage>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kRecordUsage["promotion_id"], promotion_text) &&
               f64_arg(s, kRecordUsage["discount_amount"], amount) &&
               text_arg(s, kRecordUsage["currency"], currency) &&
               optional_text_arg(s, kRecordUsage["coupon_id"], coupon_text) &&
               optional_text_arg(s, kRecordUsage["customer_id"], customer_text) &&
               optional_text_arg(s, kRecordUsage["order_id"], order_text) &&
               optional_text_arg(s, kRecordUsage["cart_id"], cart_text);
      },
      [&](Call& c) {
        pricing::RecordUsage usage;
        if (!uuid_arg_or(promotion_text, "Invalid promotion UUID", usage.promotion_id)) return false;
        // An id that is omitted and one that does not parse give the same empty result, so neither
        // stops the recording. It serves the coupon, order and cart ids. The promotion and
        // customer ids go through uuid_arg_or, which refuses a malformed text.
        auto lenient_id = [](const std::optional<std::string>& text) -> std::optional<Uuid> {
          if (!text) return std::nullopt;
          auto id = Uuid::parse(*text);
          if (!id.ok()) return std::nullopt;
          return id.value();
        };
        usage.coupon_id = lenient_id(coupon_text);
        // A malformed customer id is refused: dropped, it would escape the per-customer limits.
        if (customer_text) {
          Uuid customer;
          if (!uuid_arg_or(*customer_text, "Invalid customer UUID", customer)) return false;
          usage.customer_id = customer;
        }
        usage.order_id = lenient_id(order_text);
        usage.cart_id = lenient_id(cart_text);
        std::optional<Decimal> discount;
        // The amount is a required float, so after a successful conversion the optional holds a
        // value and can be dereferenced on the next line.
        if (!decimal_from_f64_arg(amount, "discount_amount", discount)) return false;
        usage.discount_amount = *discount;
        // Passed on as the caller's text without being parsed as a currency code here. The string
        // is moved, so currency must not be read after this line.
        usage.currency = std::move(currency);
        return c.take(c.database().promotions()->record_usage(std::move(usage)), recorded);
      },
      [&] { return create_py_object(cls::PromotionUsage, promotion_usage_to_py(std::move(recorded))); });
}

}  // namespace kestrune::py
