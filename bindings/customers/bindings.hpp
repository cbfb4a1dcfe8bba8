// The customers area's Python-facing records (every field already in the form
// Python reads: texts for identifiers and instants), the conversions from the
// engine's records, the argument helpers its methods share, and the method
// entry points that customers_classes.cpp lists in its class tables.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "engine/domains/customers/activity_logs/model.hpp"
#include "engine/domains/customers/companies/model.hpp"
#include "engine/domains/customers/model.hpp"
#include "engine/domains/customers/reviews/model.hpp"
#include "engine/domains/customers/segments/model.hpp"
#include "engine/domains/customers/wishlists/model.hpp"

namespace kestrune::py {

// ---- Python-facing records ----

// The id and the instants stay in their binary form and are written out as
// text only when Python reads them: a keyed read formats none of them.
struct CustomerPy {
  // Binary, so the attribute table has to read it through get_uuid_text; the records below hold
  // their ids as text and use get_field instead.
  Uuid id;
  std::string email, first_name, last_name;
  std::optional<std::string> phone;
  std::string status;
  bool accepts_marketing = false;
  // These need get_instant_text in the attribute table. Changing them to text means changing those
  // two rows as well.
  Instant created_at, updated_at;
};

// Ids and instants are std::string here, unlike in CustomerPy, so company_to_py has to render them
// before the record is wrapped for Python.
struct CompanyPy {
  std::string id, name;
  std::optional<std::string> reference, email, phone;
  std::string currency;
  // Unset means no terms were agreed, which is not the same as 0 days; the type is signed because
  // the methods take any signed whole number.
  std::optional<std::int32_t> payment_terms_days;
  std::string status;
  // A vector and not a set, because the order and the duplicates of the tags are kept.
  std::vector<std::string> tags;
  // JSON text and not optional: a company created without metadata holds JSON null rather than an
  // unset value.
  std::string metadata;
  std::string created_at, updated_at;
};

// The optional members may be missing from an address, while line1, city and country are present
// as text in each one. company_id points back to the owning company, whose deletion removes the
// address too.
struct CompanyShippingAddressPy {
  std::string id, company_id;
  std::optional<std::string> label, name;
  std::string line1;
  std::optional<std::string> line2;
  std::string city;
  std::optional<std::string> region, postal_code;
  std::string country;
  bool is_default = false;
  std::string created_at, updated_at;
};

// There is no id of its own: the row is described by its company and product. The price is text so
// that an exact decimal does not pass through a binary double, where a value such as 0.10 has no
// exact form.
struct CompanyPriceOverridePy {
  std::string company_id, product_id, price, currency, created_at, updated_at;
};

// A contact may belong to several companies, so it carries a list of ids and not one owner. Those
// ids can outlive their companies, since deleting a company leaves its contacts as they are.
struct ContactPy {
  std::string id, first_name;
  std::optional<std::string> last_name, email, phone, title;
  std::vector<std::string> company_ids;
  bool portal_enabled = false;
  bool is_active = true;
  std::string created_at, updated_at;
};

// The trailing underscore is needed because operator is a C++ keyword; the Python attribute is
// still called "operator".
struct SegmentRulePy {
  std::string field, operator_, value;
};

// Same members as SegmentRulePy but a type of its own, since it backs a separate Python class
// whose attributes can be assigned and which callers construct themselves.
struct SegmentRuleInputPy {
  std::string field, operator_, value;
};

// The rules are nested records held by value. They reach Python as SegmentRule objects through
// get_record_list, not through the plain field getter.
struct SegmentPy {
  std::string id, name;
  std::optional<std::string> description;
  std::string segment_type;
  std::vector<SegmentRulePy> rules;
  // Just the number of members; the memberships themselves are read page by page with
  // list_members.
  std::uint64_t member_count = 0;
  std::string created_at, updated_at;
};

struct SegmentMembershipPy {
  std::string segment_id, customer_id, joined_at;
};

// There is a created_at but no updated_at, because entries are appended and not edited afterwards.
struct ActivityLogEntryPy {
  std::string id, subject_type, subject_id, action, summary, actor_kind;
  std::optional<std::string> actor;
  std::string metadata, created_at;
};

// A default-constructed record has rating 0, which lies outside the valid range 1 to 5, so the
// conversion has to fill it in.
struct ReviewPy {
  std::string id, product_id, customer_id;
  std::uint32_t rating = 0;
  std::optional<std::string> title, body;
  std::string status;
  bool verified_purchase = false;
  std::int32_t helpful_count = 0, reported_count = 0;
  std::string created_at, updated_at;
};

// Position i of rating_distribution counts the reviews with i + 1 stars. One approved 3-star and
// two 5-star reviews give {0, 0, 1, 0, 2} and total_reviews 3.
struct ReviewSummaryPy {
  std::string product_id;
  double average_rating = 0.0;
  std::uint64_t total_reviews = 0;
  std::vector<std::uint32_t> rating_distribution;
};

// No id is needed, as a product can be on a wishlist once at most, so product_id picks out the
// item. variant_id is free text, not a UUID. The default quantity 0 is this struct's initial
// value; add_item without a quantity stores 1.
struct WishlistItemPy {
  std::string product_id;
  std::optional<std::string> variant_id;
  std::string added_at;
  std::optional<std::string> note;
  std::uint32_t quantity = 0;
  std::optional<std::int32_t> priority;
};

struct WishlistPy {
  std::string id, customer_id, name;
  bool is_public = false;
  std::vector<WishlistItemPy> items;
  std::string created_at, updated_at;
};

// ---- Conversions from engine records ----

// Moves the texts out of `c`.
CustomerPy customer_to_py(customers::Customer&& c);
// Takes a const reference, so unlike customer_to_py it copies what it keeps and leaves the
// engine's record usable. The result owns its texts and may outlive `c`.
CompanyPy company_to_py(const customers::Company& c);
CompanyShippingAddressPy company_address_to_py(const customers::CompanyShippingAddress& a);
CompanyPriceOverridePy price_override_to_py(const customers::CompanyPriceOverride& o);
ContactPy contact_to_py(const customers::Contact& c);
SegmentPy segment_to_py(const customers::Segment& s);
SegmentMembershipPy segment_membership_to_py(const customers::SegmentMembership& m);
ActivityLogEntryPy activity_log_entry_to_py(const customers::ActivityLogEntry& e);
ReviewPy review_to_py(const customers::Review& r);
ReviewSummaryPy review_summary_to_py(const customers::ReviewSummary& s);
// Separate from wishlist_to_py because an item also travels alone: add_item answers with a single
// WishlistItem.
WishlistItemPy wishlist_item_to_py(const customers::WishlistItem& i);
WishlistPy wishlist_to_py(const customers::Wishlist& w);

// A new Python WishlistItem holding `item`.
PyObject* create_wishlist_item_pyobject(WishlistItemPy item);

// ---- Argument helpers: false with the error set and the parameter noted ----

// The plain readers (text_arg, optional_*_arg, uuid_arg_or) are in
// argument_slots.hpp.

// ---- Method entry points (METH_FASTCALL | METH_KEYWORDS unless noted) ----

#define KPY_CUSTOMERS_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// In this calling convention `args` holds the `nargs` positional values first and the keyword
// values right after them, with their names in `kwnames`, which is null when there are none.
// `nargs` does not count the keyword values.
KPY_CUSTOMERS_METHOD(customers_create);
// Each row gives a name, a type and, for a parameter that may be left out, its default. inline
// constexpr yields one array for all files that include this header, so the method and its class
// table can refer to the same description.
inline constexpr Param kCustomersCreateParams[] = {
    {"email", "str"},
    {"first_name", "str"},
    {"last_name", "str"},
    {"phone", "str | None", "None"},
    {"accepts_marketing", "bool | None", "None"},
};
KPY_CUSTOMERS_METHOD(customers_get);
inline constexpr Param kCustomersGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(customers_get_by_email);
inline constexpr Param kCustomersGetByEmailParams[] = {{"email", "str"}};
// The METH_NOARGS signature has just two parameters, so the macro does not fit; Python passes null
// as the second one.
PyObject* customers_list(PyObject* self, PyObject*);   // METH_NOARGS
PyObject* customers_count(PyObject* self, PyObject*);  // METH_NOARGS
// Has the shape of an attribute getter, with the closure as second parameter. It is a function of
// its own because CustomerPy has no member for the full name.
PyObject* customer_full_name(PyObject* self, void*);
PyObject* customer_repr(PyObject* self);

KPY_CUSTOMERS_METHOD(companies_create);
inline constexpr Param kCompaniesCreateParams[] = {
    {"name", "str"},
    {"reference", "str | None", "None"},
    {"email", "str | None", "None"},
    {"phone", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"payment_terms_days", "int | None", "None"},
    {"tags", "Sequence[str] | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_CUSTOMERS_METHOD(companies_get);
inline constexpr Param kCompaniesGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(companies_update);
// None means "leave unchanged" here, so a text such as the phone cannot be cleared through this
// method. The name after "@" refers to an enum listed by the Companies class.
inline constexpr Param kCompaniesUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"reference", "str | None", "None"},
    {"email", "str | None", "None"},
    {"phone", "str | None", "None"},
    {"currency", "str | None", "None"},
    {"payment_terms_days", "int | None", "None"},
    {"status", "str | None @CompanyStatus", "None"},
    {"tags", "Sequence[str] | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_CUSTOMERS_METHOD(companies_list);
inline constexpr Param kCompaniesListParams[] = {
    {"status", "str | None @CompanyStatus", "None"},
    {"search", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(companies_delete);
inline constexpr Param kCompaniesDeleteParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(companies_list_addresses);
// The company is called `id` here but `company_id` in list_contacts. Both names are part of the
// Python interface, as callers may pass them by keyword.
inline constexpr Param kCompaniesListAddressesParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(companies_list_price_overrides);
inline constexpr Param kCompaniesListPriceOverridesParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(companies_create_contact);
// company_ids follows parameters with defaults and therefore has one too, yet a call without at
// least one company id fails.
inline constexpr Param kCompaniesCreateContactParams[] = {
    {"first_name", "str"},
    {"last_name", "str | None", "None"},
    {"email", "str | None", "None"},
    {"phone", "str | None", "None"},
    {"title", "str | None", "None"},
    {"company_ids", "Sequence[str] | None", "None"},
};
KPY_CUSTOMERS_METHOD(companies_get_contact);
inline constexpr Param kCompaniesGetContactParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(companies_list_contacts);
inline constexpr Param kCompaniesListContactsParams[] = {{"company_id", "str"}};

KPY_CUSTOMERS_METHOD(segments_create);
// The default of rules is written "..." and not "None" because None is refused: leaving the
// argument out is what gives a segment without rules.
inline constexpr Param kSegmentsCreateParams[] = {
    {"name", "str"},
    {"description", "str | None", "None"},
    {"segment_type", "str | None @SegmentType", "None"},
    {"rules", "Sequence[SegmentRuleInput]", "..."},
};
KPY_CUSTOMERS_METHOD(segments_get);
inline constexpr Param kSegmentsGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(segments_update);
// segment_type is missing because the type is fixed at creation. Here None is accepted for rules
// and keeps the old ones, while an empty list removes them.
inline constexpr Param kSegmentsUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"description", "str | None", "None"},
    {"rules", "Sequence[SegmentRuleInput] | None", "None"},
};
KPY_CUSTOMERS_METHOD(segments_list);
inline constexpr Param kSegmentsListParams[] = {
    {"segment_type", "str | None @SegmentType", "None"},
    {"name", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(segments_delete);
inline constexpr Param kSegmentsDeleteParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(segments_add_member);
// Both ids are texts, so their types do not reveal a swapped pair; the order, segment first, is
// the same in the three membership methods.
inline constexpr Param kSegmentsAddMemberParams[] = {{"segment_id", "str"}, {"customer_id", "str"}};
KPY_CUSTOMERS_METHOD(segments_remove_member);
inline constexpr Param kSegmentsRemoveMemberParams[] = {{"segment_id", "str"}, {"customer_id", "str"}};
KPY_CUSTOMERS_METHOD(segments_list_members);
inline constexpr Param kSegmentsListMembersParams[] = {
    {"segment_id", "str"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(segments_is_member);
inline constexpr Param kSegmentsIsMemberParams[] = {{"segment_id", "str"}, {"customer_id", "str"}};
// Uses the tp_new signature, with a tuple and a dictionary, since it creates an object instead of
// being called on one.
PyObject* construct_segment_rule_input(PyTypeObject*, PyObject* args, PyObject* kwargs);
inline constexpr Param kConstructSegmentRuleInputParams[] = {
    {"field", "str"},
    {"operator", "str @SegmentOperator"},
    {"value", "str"},
};

// The texts the enumerated arguments take, listed by the engine's parse
// tables, for the stub.
std::vector<std::string> review_status_texts();
// These functions are stored in EnumDecl rows next to enum_texts instantiations, so their
// signatures have to stay compatible with that slot.
std::vector<std::string> segment_type_texts();
std::vector<std::string> segment_operator_texts();
std::vector<std::string> actor_kind_texts();
std::vector<std::string> company_status_texts();

KPY_CUSTOMERS_METHOD(activity_logs_record);
inline constexpr Param kActivityLogsRecordParams[] = {
    {"subject_type", "str"},
    {"subject_id", "str"},
    {"action", "str"},
    {"summary", "str"},
    {"actor_kind", "str | None @ActorKind", "None"},
    {"actor", "str | None", "None"},
    {"metadata", "str | None", "None"},
};
KPY_CUSTOMERS_METHOD(activity_logs_get);
inline constexpr Param kActivityLogsGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(activity_logs_list);
inline constexpr Param kActivityLogsListParams[] = {
    {"subject_type", "str | None", "None"},
    {"subject_id", "str | None", "None"},
    {"action", "str | None", "None"},
    {"actor_kind", "str | None @ActorKind", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(activity_logs_history_for_subject);
inline constexpr Param kActivityLogsHistoryForSubjectParams[] = {
    {"subject_type", "str"},
    {"subject_id", "str"},
};

KPY_CUSTOMERS_METHOD(reviews_create);
// verified_purchase is "bool" without None and has no counterpart in update, so its value is
// settled when the review is created.
inline constexpr Param kReviewsCreateParams[] = {
    {"product_id", "str"},
    {"customer_id", "str"},
    {"rating", "int"},
    {"title", "str | None", "None"},
    {"body", "str | None", "None"},
    {"verified_purchase", "bool", "False"},
};
KPY_CUSTOMERS_METHOD(reviews_get);
inline constexpr Param kReviewsGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(reviews_update);
inline constexpr Param kReviewsUpdateParams[] = {
    {"id", "str"},
    {"rating", "int | None", "None"},
    {"title", "str | None", "None"},
    {"body", "str | None", "None"},
    {"status", "str | None @ReviewStatus", "None"},
};
KPY_CUSTOMERS_METHOD(reviews_list);
// verified_only has three states: True and False each select one kind of review, and None selects
// both.
inline constexpr Param kReviewsListParams[] = {
    {"product_id", "str | None", "None"},
    {"customer_id", "str | None", "None"},
    {"status", "str | None @ReviewStatus", "None"},
    {"min_rating", "int | None", "None"},
    {"verified_only", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(reviews_delete);
inline constexpr Param kReviewsDeleteParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(reviews_get_summary);
inline constexpr Param kReviewsGetSummaryParams[] = {{"product_id", "str"}};
KPY_CUSTOMERS_METHOD(reviews_mark_helpful);
inline constexpr Param kReviewsMarkHelpfulParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(reviews_mark_reported);
inline constexpr Param kReviewsMarkReportedParams[] = {{"id", "str"}};

KPY_CUSTOMERS_METHOD(wishlists_create);
inline constexpr Param kWishlistsCreateParams[] = {
    {"customer_id", "str"},
    {"name", "str"},
    {"is_public", "bool", "False"},
};
KPY_CUSTOMERS_METHOD(wishlists_get);
inline constexpr Param kWishlistsGetParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(wishlists_update);
inline constexpr Param kWishlistsUpdateParams[] = {
    {"id", "str"},
    {"name", "str | None", "None"},
    {"is_public", "bool | None", "None"},
};
KPY_CUSTOMERS_METHOD(wishlists_list);
inline constexpr Param kWishlistsListParams[] = {
    {"customer_id", "str | None", "None"},
    {"is_public", "bool | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(wishlists_delete);
inline constexpr Param kWishlistsDeleteParams[] = {{"id", "str"}};
KPY_CUSTOMERS_METHOD(wishlists_add_item);
inline constexpr Param kWishlistsAddItemParams[] = {
    {"wishlist_id", "str"},
    {"product_id", "str"},
    {"variant_id", "str | None", "None"},
    {"note", "str | None", "None"},
    {"quantity", "int | None", "None"},
    {"priority", "int | None", "None"},
};
KPY_CUSTOMERS_METHOD(wishlists_remove_item);
// The product alone names the item to remove, since a second variant of it cannot be on the same
// wishlist.
inline constexpr Param kWishlistsRemoveItemParams[] = {{"wishlist_id", "str"}, {"product_id", "str"}};

#undef KPY_CUSTOMERS_METHOD

}  // namespace kestrune::py
