// Python classes of the customers and relationships area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"

namespace kestrune::py {
namespace {

// Covers the Python side of customers, reviews, wishlists, segments, activity logs and companies.
// Five of the six entry-point classes carry a method table whose single row reports whether a
// backend is available, so Python code can ask before relying on it. The tables share one function
// template and differ in its argument and in their text. SegmentRuleInput is the one class here
// with a constructor, which passes its arguments on together with a Signature.
const MethodRow kReviewsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<5>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the reviews backend is available on this engine build."},
};

const MethodRow kWishlistsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<6>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the wishlists backend is available on this engine build."},
};

// The template arguments follow no order within this file (5, 6, 2, 23, 12), so the value for a
// new table cannot be read off from its neighbours.
const MethodRow kSegmentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<2>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the segments backend is available on this engine build."},
};

// "operator" is a reserved word in C++, but here it is just a string, and Python accepts it as a
// keyword argument. It must keep this spelling to match .doc.
constexpr const char* kSegmentRuleInputParams[] = {"field", "operator", "value"};
// Three names and a count of 3 leave no optional argument. To add one, append it after value and
// leave the count alone; raising the count would make it required.
constexpr Signature kSegmentRuleInputSignature{"SegmentRuleInput.__new__()", kSegmentRuleInputParams, 3};
// Its parameter types are those of a CPython __new__ slot, which is why the type is still accepted
// although the body has no use for it.
PyObject* construct_SegmentRuleInput(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return construct_unavailable(kSegmentRuleInputSignature, "SegmentRuleInput", args, kwargs);
}

const MethodRow kActivityLogsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<23>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the activity-logs backend is available on this engine build."},
};

const MethodRow kCompaniesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<12>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the companies backend is available on this engine build."},
};

}  // namespace

namespace cls {

// The one entry-point class of this area without a method table; the members not named here take
// their defaults.
ClassDecl Customers{
    .name = "Customers",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
};

ClassDecl Customer{
    .name = "Customer",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The table is attached by name, and nothing ties its text to the class: pointing .methods at
// kWishlistsMethods would compile and make Reviews report on wishlists.
ClassDecl Reviews{
    .name = "Reviews",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kReviewsMethods,
};

ClassDecl Review{
    .name = "Review",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl ReviewSummary{
    .name = "ReviewSummary",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Wishlists{
    .name = "Wishlists",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWishlistsMethods,
};

ClassDecl Wishlist{
    .name = "Wishlist",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl WishlistItem{
    .name = "WishlistItem",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Segments{
    .name = "Segments",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSegmentsMethods,
};

ClassDecl Segment{
    .name = "Segment",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The record counterpart of SegmentRuleInput. It names neither .doc nor .constructor, so the two
// classes share a layout and a deallocator but not a way of being called from Python.
ClassDecl SegmentRule{
    .name = "SegmentRule",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// .doc sits between .name and .basicsize because designated initializers have to keep the member
// order of ClassDecl; moving it to the end would not compile.
ClassDecl SegmentRuleInput{
    .name = "SegmentRuleInput",
    .doc = "SegmentRuleInput(field, operator, value)\n--\n\n",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
    .constructor = construct_SegmentRuleInput,
};

ClassDecl SegmentMembership{
    .name = "SegmentMembership",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The plural names the entry point with the ApiObject layout, and ActivityLogEntry below is the
// record with the PlainObject layout. The size and the deallocator differ between them and must be
// changed as a pair.
ClassDecl ActivityLogs{
    .name = "ActivityLogs",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kActivityLogsMethods,
};

ClassDecl ActivityLogEntry{
    .name = "ActivityLogEntry",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl Companies{
    .name = "Companies",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCompaniesMethods,
};

ClassDecl Company{
    .name = "Company",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CompanyShippingAddress{
    .name = "CompanyShippingAddress",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

ClassDecl CompanyPriceOverride{
    .name = "CompanyPriceOverride",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

// The declarations in cls are not const, so they have external linkage and their names must be
// unique among all source files that define into this namespace.
ClassDecl Contact{
    .name = "Contact",
    .basicsize = sizeof(PlainObject),
    .dealloc = dealloc_plain_object,
};

}  // namespace cls
}  // namespace kestrune::py
