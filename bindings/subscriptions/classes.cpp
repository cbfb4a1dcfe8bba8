// Python classes of the subscriptions area: one declaration per class, from
// which the binding runtime builds its type object. Methods and attributes are
// added to a class by adding rows to its tables; a class whose documentation is
// not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

}  // namespace

namespace cls {

ClassDecl Subscriptions{
    .name = "Subscriptions",
    .doc = "Subscriptions API for subscription management.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl SubscriptionPlan{
    .name = "SubscriptionPlan",
    .doc = "Subscription plan data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Subscription{
    .name = "Subscription",
    .doc = "Subscription data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl BillingCycle{
    .name = "BillingCycle",
    .doc = "Billing cycle data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl SubscriptionEvent{
    .name = "SubscriptionEvent",
    .doc = "Subscription event data.",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
