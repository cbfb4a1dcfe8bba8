// Python classes of the subscriptions area: the Subscriptions API and the
// read-only records SubscriptionPlan, Subscription, BillingCycle and
// SubscriptionEvent. Each record object holds the engine's record and shows a
// narrower view of it: amounts as floats, instants as RFC 3339 text,
// enumerations as their variant names lower-cased ("pastdue", "annual").

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/subscriptions/bindings.hpp"
#include "engine/domains/subscriptions/model.hpp"

namespace kestrune::py {
namespace {

namespace subs = kestrune::subscriptions;
using subs::BillingCycle;
using subs::Subscription;
using subs::SubscriptionEvent;
using subs::SubscriptionPlan;


// Note for the sets whose texts a method argument accepts. The two read sets that share a filter's
// name carry it too, so both rows of one name agree in note as well as in texts.
constexpr const char* kLowerCasedOrRefused = "the text is lower-cased first; any other text is refused";

// A variant name as Python shows it: lower-cased (the names are ASCII, where
// full lower-casing and ASCII lower-casing agree).
std::string lowered(std::string_view name) {
  std::string out(name);
  // std::tolower needs an int that fits an unsigned char (or EOF), so passing a negative char
  // directly would be undefined behaviour; the outer cast narrows the int it returns. Nothing is
  // inserted between words: "PastDue" becomes "pastdue", not "past_due".
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The texts a record's status reads: each value's name, lowered as the
// getter lowers it.
template <typename E, std::string_view (*NameOf)(E)>
std::vector<std::string> lowered_names() {
  // The function takes no parameters, so an EnumDecl row can name an instantiation of it just as
  // it names billing_interval_choice_texts; the list is built when the function is called, not
  // when the table is.
  std::vector<std::string> out;
  for (const std::string& name : enum_texts<E, NameOf>()) out.push_back(lowered(name));
  return out;
}

// Note for the three sets with names of their own, which describe records and not arguments. A
// text from them need not work as a filter: SubscriptionRecordStatus lists "pastdue" where the
// status filter takes "past_due".
constexpr const char* kReadBack = "the texts a record reads back";

// A plan and a billing cycle read their statuses as the list filters take
// them, so each read set bears the filter's name (the stub writer stops the
// build if the two ever differ); a subscription reads "pastdue" where the
// filter takes "past_due", a set of its own.
const EnumDecl kSubscriptionsEnums[] = {
    {"BillingInterval", subscriptions::billing_interval_choice_texts, kLowerCasedOrRefused},
    {"SubscriptionPlanStatus", subscriptions::plan_status_filter_texts, kLowerCasedOrRefused},
    {"SubscriptionStatus", subscriptions::subscription_status_filter_texts, kLowerCasedOrRefused},
    {"BillingCycleStatus", subscriptions::billing_cycle_status_filter_texts, kLowerCasedOrRefused},
    {"SubscriptionPlanStatus", lowered_names<subs::PlanStatus, subs::plan_status_variant_name>, kLowerCasedOrRefused},
    {"BillingCycleStatus", lowered_names<subs::BillingCycleStatus, subs::billing_cycle_status_variant_name>,
     kLowerCasedOrRefused},
    {"SubscriptionRecordStatus",
     lowered_names<subs::SubscriptionStatus, subs::subscription_status_variant_name>, kReadBack},
    {"BillingRecordInterval", lowered_names<subs::BillingInterval, subs::billing_interval_variant_name>, kReadBack},
    {"SubscriptionEventType",
     lowered_names<subs::SubscriptionEventType, subs::subscription_event_type_variant_name>, kReadBack},
};

const MethodRow kSubscriptionsMethods[] = {
    {"create_plan", KPY_METHOD(subscriptions_create_plan), kSubscriptionsCreatePlanParams,
     "Create a subscription plan.",
     "-> SubscriptionPlan",
     "A new plan is \"draft\" until activate_plan makes it \"active\"; only an active plan takes subscribers.\n"
     "The setup fee is recorded on the plan only: no billing cycle or charge includes it.\n\n"
     "Args:\n"
     "    code: Unique plan code, stored exactly as given; a code another plan has fails the call\n"
     "    name: Display name of the plan\n"
     "    price: Price per billing period in the plan's currency, not negative; the float is read to the\n"
     "        digits it carries (its exact binary value rounded half up to the 15 or 16 significant\n"
     "        digits of a float), so 2.675 is 2.675 and 0.1 + 0.2 is 0.3. It is stored and read back\n"
     "        as given, with more places than the currency has too, but each billing cycle bills it\n"
     "        rounded half to even to the currency's places: 29.999 USD bills 30.00, 0.005 USD bills 0.00\n"
     "    billing_interval: Length of a billing period: a BillingInterval text (default None: \"monthly\");\n"
     "        periods are fixed day counts (weekly 7, biweekly 14, monthly 30, quarterly 90, annual 365)\n"
     "    billing_interval_count: Stored as the plan's custom day count but without effect: the period\n"
     "        follows billing_interval alone and the plan shows 1 (default None: nothing stored)\n"
     "    description: Free text describing the plan (default None: none)\n"
     "    currency: Three-letter currency code in any case, stored upper-cased; None and any other text\n"
     "        (even \"EURO\") give \"USD\" without an error\n"
     "    setup_fee: One-off fee recorded on the plan, not negative (default None: none, shown as 0.0)\n"
     "    trial_days: Days of trial a new subscription starts with (default None: 0, no trial); see\n"
     "        subscribe for what a trial means"},
    {"get_plan", KPY_METHOD(subscriptions_get_plan), kSubscriptionsGetPlanParams, "Get a subscription plan by ID.",
     "-> SubscriptionPlan | None",
     "Args:\n"
     "    id: The plan's UUID text (any case, with or without hyphens, braces or \"urn:uuid:\"); None when\n"
     "        no plan has it"},
    {"list_plans", KPY_METHOD(subscriptions_list_plans), kSubscriptionsListPlansParams,
     "List all subscription plans.",
     "-> list[SubscriptionPlan]",
     "Args:\n"
     "    status: Only plans in this status: a SubscriptionPlanStatus text (default None: every status)\n"
     "    billing_interval: Only plans of this interval: a BillingInterval text, \"annual\" and \"yearly\"\n"
     "        alike (default None: every interval)\n"
     "    limit: Most plans returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Plans skipped before the first returned (default None: none)"},
    {"activate_plan", KPY_METHOD(subscriptions_activate_plan), kSubscriptionsActivatePlanParams,
     "Activate a subscription plan.",
     "-> SubscriptionPlan",
     "Args:\n"
     "    id: The plan's UUID text; a plan in any status, archived included, becomes \"active\""},
    {"archive_plan", KPY_METHOD(subscriptions_archive_plan), kSubscriptionsArchivePlanParams,
     "Archive a subscription plan.",
     "-> SubscriptionPlan",
     "Args:\n"
     "    id: The plan's UUID text; an archived plan takes no new subscribers, its subscriptions carry on\n"
     "        unchanged"},
    {"subscribe", KPY_METHOD(subscriptions_subscribe), kSubscriptionsSubscribeParams,
     "Subscribe a customer to a plan.",
     "-> Subscription",
     "A plan with trial days starts the subscription as \"trial\", and no call of its own ends it: it stays\n"
     "\"trial\" past trial_ends_at, skip_next_cycle refuses it and its billing cycles cannot be charged\n"
     "(only pause then resume makes it \"active\", and even then a cycle that covered the trial is never\n"
     "charged). Pass skip_trial=True for a subscription that is \"active\" and chargeable from the start.\n"
     "Billing cycle 1, for the first period, is made here, and nothing makes a later one: a monthly plan\n"
     "bills its first month only. Charging a cycle is the kernel's subscriptions.charge; for the next\n"
     "period the host writes cycle 2 into billing_cycles itself (SQL) and charges it the same way.\n\n"
     "Args:\n"
     "    customer_id: UUID text of an existing customer; an unknown one fails the call\n"
     "    plan_id: UUID text of an \"active\" plan; a draft or archived plan fails with \"Plan is not active\"\n"
     "    skip_trial: True starts the subscription \"active\" without the plan's trial (default None: as\n"
     "        False)\n"
     "    price: Price per billing period for this subscription, replacing the plan's price in its billing\n"
     "        cycles; 0 allowed, not negative (default None: the plan's price). Read from the float as\n"
     "        create_plan's price is, and stored and read back as given, but its billing cycles bill it\n"
     "        rounded half to even to the currency's places: 29.999 USD bills 30.00, 0.005 USD bills 0.00"},
    {"get", KPY_METHOD(subscriptions_get), kSubscriptionsGetParams, "Get a subscription by ID.",
     "-> Subscription | None",
     "Args:\n"
     "    id: The subscription's UUID text; None when no subscription has it"},
    {"get_by_number", KPY_METHOD(subscriptions_get_by_number), kSubscriptionsGetByNumberParams,
     "Get a subscription by number.",
     "-> Subscription | None",
     "Args:\n"
     "    number: The subscription number (\"SUB-\" followed by digits, \"-\" and eight hex digits), matched\n"
     "        exactly, case included; None when no subscription has it"},
    {"list", KPY_METHOD(subscriptions_list), kSubscriptionsListParams,
     "List subscriptions.",
     "-> list[Subscription]",
     "Args:\n"
     "    customer_id: Only this customer's subscriptions, a UUID text (default None: every customer)\n"
     "    plan_id: Only subscriptions of this plan, a UUID text (default None: every plan)\n"
     "    status: Only subscriptions in this status: a SubscriptionStatus text (default None: every\n"
     "        status)\n"
     "    limit: Most subscriptions returned, newest first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Subscriptions skipped before the first returned (default None: none)"},
    {"pause", KPY_METHOD(subscriptions_pause), kSubscriptionsPauseParams, "Pause a subscription.",
     "-> Subscription",
     "Only a \"trial\" or \"active\" subscription can be paused; it has no next billing date until resume.\n\n"
     "Args:\n"
     "    id: The subscription's UUID text\n"
     "    reason: Logged in the \"paused\" event as \"Paused: \" and the reason (default None: \"Paused by\n"
     "        customer\")"},
    {"resume", KPY_METHOD(subscriptions_resume), kSubscriptionsResumeParams, "Resume a paused subscription.",
     "-> Subscription",
     "Resuming starts a new full billing period at the moment of the call; the time spent paused is not\n"
     "credited.\n\n"
     "Args:\n"
     "    id: The UUID text of a \"paused\" subscription"},
    {"cancel", KPY_METHOD(subscriptions_cancel), kSubscriptionsCancelParams,
     "Cancel a subscription.",
     "-> Subscription",
     "With immediate False (the default) the subscription becomes \"cancelled\" at once but keeps its\n"
     "service until ends_at, the end of its current period; nothing later marks it \"expired\".\n"
     "immediate=True makes it \"expired\" with ends_at now. Either way it is billed no more.\n\n"
     "Args:\n"
     "    id: The subscription's UUID text; a cancelled or expired one is refused\n"
     "    immediate: True ends the service now (default None: as False, at the end of the current period)\n"
     "    reason: Logged in the \"cancelled\" event (default None: \"Cancelled by customer\")"},
    {"skip_next_cycle", KPY_METHOD(subscriptions_skip_next_cycle), kSubscriptionsSkipNextCycleParams,
     "Skip the next billing cycle.",
     "-> Subscription",
     "Only an \"active\" subscription can skip (a \"trial\" one is refused). The next billing date and the\n"
     "current period end move one interval later; no billing cycle is created or changed.\n\n"
     "Args:\n"
     "    id: The subscription's UUID text\n"
     "    reason: Logged in the \"skipped\" event (default None: \"Customer skipped billing cycle\")"},
    {"list_billing_cycles", KPY_METHOD(subscriptions_list_billing_cycles), kSubscriptionsListBillingCyclesParams,
     "List billing cycles.",
     "-> list[BillingCycle]",
     "Args:\n"
     "    subscription_id: Only this subscription's cycles, a UUID text (default None: every subscription)\n"
     "    status: Only cycles in this status: a BillingCycleStatus text (default None: every status)\n"
     "    limit: Most cycles returned, latest period first (default None: 500; more than 1000 gives 1000)\n"
     "    offset: Cycles skipped before the first returned (default None: none)"},
    {"get_billing_cycle", KPY_METHOD(subscriptions_get_billing_cycle), kSubscriptionsGetBillingCycleParams,
     "Get a billing cycle by ID.",
     "-> BillingCycle | None",
     "Args:\n"
     "    id: The billing cycle's UUID text; None when no cycle has it"},
    {"get_events", KPY_METHOD(subscriptions_get_events), kSubscriptionsGetEventsParams,
     "Get events for a subscription.",
     "-> list[SubscriptionEvent]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    subscription_id: The subscription's UUID text; one that names no subscription gives an empty\n"
     "        list"},
};

// Attributes and the lists from lowered_names both go through lowered(), so an attribute cannot
// read a spelling its set lacks, as long as the two use the same name function.
PyObject* lowered_name(std::string_view name) { return text_to_py(lowered(name)); }

// R is the record type, Member the pointer to its enum member and NameOf the function that names
// the values. With all three as template arguments, each instantiation is a plain function with
// the getter signature CPython expects, and the void* closure stays unused. A plan whose interval
// is named "Annual" reads "annual".
template <typename R, auto Member, auto NameOf>
PyObject* get_variant_name(PyObject* self, void*) {
  // The type is declared for this exact instantiation, so the first argument has to repeat the
  // function's own template arguments. The rows that use this getter add a "str @..." text to name
  // the set the value comes from.
  KPY_ATTR_TYPE(get_variant_name<R, Member, NameOf>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](auto value) { return lowered_name(NameOf(value)); });
}

// For instants that may be missing. A member that becomes optional in the engine has to move from
// get_instant_text to this getter in its row.
template <typename R, auto Member>
PyObject* get_optional_instant_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_optional_instant_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  return read_converted<R, Member>(self, [](const std::optional<Instant>& at) -> PyObject* {
    // Py_RETURN_NONE is a whole return statement, so the dereference below is reached only when an
    // instant is present. Python can then test a missing date with "is None" instead of comparing
    // texts.
    if (!at) Py_RETURN_NONE;
    return text_to_py(at->to_rfc3339());
  });
}

// CurrencyCode offers its text as a view, so it has a getter of its own.
template <typename R, auto Member>
PyObject* get_currency_text(PyObject* self, void*) {
  KPY_ATTR_TYPE(get_currency_text<R, Member>, TextTypeOf<attr_types::MemberType<R, Member>>);
  // The view points into the code; text_to_py runs inside the lambda, while the code is still
  // alive.
  return read_converted<R, Member>(self, [](const CurrencyCode& code) { return text_to_py(code.view()); });
}

// Plans always show a count of one period per bill, whatever a custom
// interval's length.
PyObject* get_billing_interval_count(PyObject*, void*) { return PyLong_FromLong(1); }

// No setup fee shows as 0.0.
PyObject* get_setup_fee(PyObject* self, void*) {
  // The test comes before the dereference because an empty fee holds no Decimal to convert. A
  // missing fee and a stored fee of zero both read 0.0, so Python cannot tell them apart here; a
  // fee of 12.50 reads 12.5.
  return read_converted<SubscriptionPlan, &SubscriptionPlan::setup_fee>(
      self, [](const std::optional<Decimal>& fee) { return PyFloat_FromDouble(fee ? fee->to_f64() : 0.0); });
}

// No row names a setter, here or in the other three tables, so the attributes cannot be assigned.
// A last text states the type by hand: get_billing_interval_count and get_setup_fee have no
// KPY_ATTR_TYPE, so their rows say "int" and "float", and the enum rows name a set. The name after
// "@" has to match an entry of kSubscriptionsEnums. billing_interval refers to
// BillingRecordInterval, not BillingInterval, because the argument set also accepts "yearly",
// which a plan reads back as "annual".
const AttrRow kPlanFields[] = {
    {"id", get_uuid_text<SubscriptionPlan, &SubscriptionPlan::id>, nullptr, nullptr},
    {"code", get_field<SubscriptionPlan, &SubscriptionPlan::code>, nullptr, nullptr},
    {"name", get_field<SubscriptionPlan, &SubscriptionPlan::name>, nullptr, nullptr},
    {"description", get_field<SubscriptionPlan, &SubscriptionPlan::description>, nullptr, nullptr},
    {"billing_interval",
     get_variant_name<SubscriptionPlan, &SubscriptionPlan::billing_interval, subs::billing_interval_variant_name>,
     nullptr, nullptr, nullptr, "str @BillingRecordInterval"},
    {"billing_interval_count", get_billing_interval_count, nullptr, nullptr, nullptr, "int"},
    {"price", get_decimal_f64<SubscriptionPlan, &SubscriptionPlan::price>, nullptr, nullptr},
    {"currency", get_currency_text<SubscriptionPlan, &SubscriptionPlan::currency>, nullptr, nullptr},
    {"setup_fee", get_setup_fee, nullptr, nullptr, nullptr, "float"},
    {"trial_days", get_field<SubscriptionPlan, &SubscriptionPlan::trial_days>, nullptr, nullptr},
    {"status", get_variant_name<SubscriptionPlan, &SubscriptionPlan::status, subs::plan_status_variant_name>,
     nullptr, nullptr, nullptr, "str @SubscriptionPlanStatus"},
    {"created_at", get_instant_text<SubscriptionPlan, &SubscriptionPlan::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<SubscriptionPlan, &SubscriptionPlan::updated_at>, nullptr, nullptr},
};

// status refers to SubscriptionRecordStatus because a status read as "pastdue" has to be written
// "past_due" when it is passed to list. Three instants can be None: trial_ends_at, cancelled_at
// and ends_at. The plan appears by id alone, so its details need a get_plan call with plan_id.
// price leaves its Decimal for a double, which cannot hold a fraction such as 0.1 exactly.
const AttrRow kSubscriptionFields[] = {
    {"id", get_uuid_text<Subscription, &Subscription::id>, nullptr, nullptr},
    {"subscription_number", get_field<Subscription, &Subscription::subscription_number>, nullptr, nullptr},
    {"customer_id", get_uuid_text<Subscription, &Subscription::customer_id>, nullptr, nullptr},
    {"plan_id", get_uuid_text<Subscription, &Subscription::plan_id>, nullptr, nullptr},
    {"status", get_variant_name<Subscription, &Subscription::status, subs::subscription_status_variant_name>,
     nullptr, nullptr, nullptr, "str @SubscriptionRecordStatus"},
    {"current_period_start", get_instant_text<Subscription, &Subscription::current_period_start>, nullptr, nullptr},
    {"current_period_end", get_instant_text<Subscription, &Subscription::current_period_end>, nullptr, nullptr},
    {"trial_ends_at", get_optional_instant_text<Subscription, &Subscription::trial_ends_at>, nullptr, nullptr},
    {"cancelled_at", get_optional_instant_text<Subscription, &Subscription::cancelled_at>, nullptr, nullptr},
    {"ends_at", get_optional_instant_text<Subscription, &Subscription::ends_at>, nullptr, nullptr},
    {"price", get_decimal_f64<Subscription, &Subscription::price>, nullptr, nullptr},
    {"currency", get_currency_text<Subscription, &Subscription::currency>, nullptr, nullptr},
    {"created_at", get_instant_text<Subscription, &Subscription::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<Subscription, &Subscription::updated_at>, nullptr, nullptr},
};

// The two links leave in different ways: payment_id goes through get_field in the member's own
// type, while invoice_id is a UUID that may be absent and is turned into text. id and
// subscription_id are UUID texts, so they can be handed straight back to get_billing_cycle and
// list_billing_cycles.
const AttrRow kBillingCycleFields[] = {
    {"id", get_uuid_text<BillingCycle, &BillingCycle::id>, nullptr, nullptr},
    {"cycle_number", get_field<BillingCycle, &BillingCycle::cycle_number>, nullptr, nullptr},
    {"subscription_id", get_uuid_text<BillingCycle, &BillingCycle::subscription_id>, nullptr, nullptr},
    {"status", get_variant_name<BillingCycle, &BillingCycle::status, subs::billing_cycle_status_variant_name>,
     nullptr, nullptr, nullptr, "str @BillingCycleStatus"},
    {"period_start", get_instant_text<BillingCycle, &BillingCycle::period_start>, nullptr, nullptr},
    {"period_end", get_instant_text<BillingCycle, &BillingCycle::period_end>, nullptr, nullptr},
    {"total", get_decimal_f64<BillingCycle, &BillingCycle::total>, nullptr, nullptr},
    {"currency", get_currency_text<BillingCycle, &BillingCycle::currency>, nullptr, nullptr},
    {"payment_id", get_field<BillingCycle, &BillingCycle::payment_id>, nullptr, nullptr},
    {"invoice_id", get_optional_uuid_text<BillingCycle, &BillingCycle::invoice_id>, nullptr, nullptr},
    {"created_at", get_instant_text<BillingCycle, &BillingCycle::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<BillingCycle, &BillingCycle::updated_at>, nullptr, nullptr},
};

// Unlike the other three records, an event has no updated_at row. event_type reads from a set
// without a filter counterpart, since no method of Subscriptions takes an event type as an
// argument.
const AttrRow kEventFields[] = {
    {"id", get_uuid_text<SubscriptionEvent, &SubscriptionEvent::id>, nullptr, nullptr},
    {"subscription_id", get_uuid_text<SubscriptionEvent, &SubscriptionEvent::subscription_id>, nullptr, nullptr},
    {"event_type",
     get_variant_name<SubscriptionEvent, &SubscriptionEvent::event_type, subs::subscription_event_type_variant_name>,
     nullptr, nullptr, nullptr, "str @SubscriptionEventType"},
    {"description", get_field<SubscriptionEvent, &SubscriptionEvent::description>, nullptr, nullptr},
    {"created_at", get_instant_text<SubscriptionEvent, &SubscriptionEvent::created_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// The one class here with methods. It also carries the enum sets for the whole area: the record
// classes below set no .enums, although their rows refer to those sets by name. basicsize and
// dealloc have to describe the same object layout, here ApiObject. The declarations stand outside
// the unnamed namespace because subscriptions_api.cpp names the record classes when it creates
// objects.
ClassDecl Subscriptions{
    .name = "Subscriptions",
    .doc = "Subscriptions API for subscription management.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSubscriptionsMethods,
    .enums = kSubscriptionsEnums,
};

// Inside cls the bare name SubscriptionPlan means this ClassDecl, so the engine type has to be
// written subs::SubscriptionPlan; the same holds for the three declarations below. The methods
// hand create_py_object this class together with a subs::SubscriptionPlan, which must be the type
// that the size and the dealloc were made for.
ClassDecl SubscriptionPlan{
    .name = "SubscriptionPlan",
    .doc = "Subscription plan data.",
    .basicsize = sizeof(RecordObject<subs::SubscriptionPlan>),
    .dealloc = dealloc_record<subs::SubscriptionPlan>,
    .fields = kPlanFields,
};

// The record type has to be the same in .basicsize, in .dealloc and in the getters of
// kSubscriptionFields; a getter made for another record would read the object's memory as the
// wrong type.
ClassDecl Subscription{
    .name = "Subscription",
    .doc = "Subscription data.",
    .basicsize = sizeof(RecordObject<subs::Subscription>),
    .dealloc = dealloc_record<subs::Subscription>,
    .fields = kSubscriptionFields,
};

// Instances come from get_billing_cycle and list_billing_cycles. Each holds the record as it was
// read, so a status that changes in storage later shows only after the cycle is fetched again.
ClassDecl BillingCycle{
    .name = "BillingCycle",
    .doc = "Billing cycle data.",
    .basicsize = sizeof(RecordObject<subs::BillingCycle>),
    .dealloc = dealloc_record<subs::BillingCycle>,
    .fields = kBillingCycleFields,
};

// Instances come from get_events alone, as items of a list; there is no lookup of a single event
// by its id.
ClassDecl SubscriptionEvent{
    .name = "SubscriptionEvent",
    .doc = "Subscription event data.",
    .basicsize = sizeof(RecordObject<subs::SubscriptionEvent>),
    .dealloc = dealloc_record<subs::SubscriptionEvent>,
    .fields = kEventFields,
};

}  // namespace cls
}  // namespace kestrune::py
