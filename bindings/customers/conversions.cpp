// Conversions of the customers area's records into their Python-facing form,
// and the argument helpers its methods share.
#include "bindings/customers/bindings.hpp"

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"

namespace kestrune::py {

// Converts engine records of the customers area into the plain structs that Python objects are
// built from, one function per record type. A Customer arrives as an rvalue and gives up its
// strings, so the caller's record is spent afterwards; the other converters take const references
// and copy. Customer also keeps its id and timestamps in their own types, while the other records
// turn ids into text and times into RFC 3339 strings. Enum values leave as their text names. The
// nested parts of segments and wishlists are converted within their owner's function, in stored
// order.
CustomerPy customer_to_py(customers::Customer&& c) {
  CustomerPy p;
  p.id = c.id;
  p.email = std::move(c.email);
  p.first_name = std::move(c.first_name);
  p.last_name = std::move(c.last_name);
  p.phone = std::move(c.phone);
  p.status = std::string(customers::customer_status_text(c.status));
  p.accepts_marketing = c.accepts_marketing;
  p.created_at = c.created_at;
  p.updated_at = c.updated_at;
  return p;
}

CompanyPy company_to_py(const customers::Company& c) {
  CompanyPy p;
  p.id = c.id.to_string();
  p.name = c.name;
  p.reference = c.reference;
  p.email = c.email;
  p.phone = c.phone;
  p.currency = c.currency.to_string();
  p.payment_terms_days = c.payment_terms_days;
  p.status = std::string(customers::company_status_text(c.status));
  p.tags = c.tags;
  // Metadata is not copied like the fields around it: it goes through the same serializer as the
  // activity log's metadata, so both records show Python one form.
  p.metadata = serialize_json_text_value(c.metadata);
  p.created_at = c.created_at.to_rfc3339();
  p.updated_at = c.updated_at.to_rfc3339();
  return p;
}

CompanyShippingAddressPy company_address_to_py(const customers::CompanyShippingAddress& a) {
  CompanyShippingAddressPy p;
  p.id = a.id.to_string();
  p.company_id = a.company_id.to_string();
  p.label = a.label;
  p.name = a.name;
  p.line1 = a.line1;
  p.line2 = a.line2;
  p.city = a.city;
  p.region = a.region;
  p.postal_code = a.postal_code;
  p.country = a.country;
  p.is_default = a.is_default;
  p.created_at = a.created_at.to_rfc3339();
  p.updated_at = a.updated_at.to_rfc3339();
  return p;
}

CompanyPriceOverridePy price_override_to_py(const customers::CompanyPriceOverride& o) {
  // The braces fill the fields by position, so this order must match the struct's declaration.
  // Ids, price and currency all come from to_string, and a swapped pair could go unnoticed by the
  // type check.
  return CompanyPriceOverridePy{o.company_id.to_string(), o.product_id.to_string(),
                                o.price.to_string(),      o.currency.to_string(),
                                o.created_at.to_rfc3339(), o.updated_at.to_rfc3339()};
}

ContactPy contact_to_py(const customers::Contact& c) {
  ContactPy p;
  p.id = c.id.to_string();
  p.first_name = c.first_name;
  p.last_name = c.last_name;
  p.email = c.email;
  p.phone = c.phone;
  p.title = c.title;
  // Order and duplicates are kept; a contact without companies gets an empty list.
  for (const Uuid& id : c.company_ids) p.company_ids.push_back(id.to_string());
  p.portal_enabled = c.portal_enabled;
  p.is_active = c.is_active;
  p.created_at = c.created_at.to_rfc3339();
  p.updated_at = c.updated_at.to_rfc3339();
  return p;
}

SegmentPy segment_to_py(const customers::Segment& s) {
  SegmentPy p;
  p.id = s.id.to_string();
  p.name = s.name;
  p.description = s.description;
  p.segment_type = std::string(customers::segment_type_text(s.segment_type));
  // Each rule keeps its place in the list, and its operator becomes the text that the rule inputs
  // use, not a number.
  for (const customers::SegmentRule& r : s.rules)
    p.rules.push_back(
        SegmentRulePy{r.field, std::string(customers::segment_operator_text(r.op)), r.value});
  p.member_count = s.member_count;
  p.created_at = s.created_at.to_rfc3339();
  p.updated_at = s.updated_at.to_rfc3339();
  return p;
}

SegmentMembershipPy segment_membership_to_py(const customers::SegmentMembership& m) {
  return SegmentMembershipPy{m.segment_id.to_string(), m.customer_id.to_string(),
                             m.joined_at.to_rfc3339()};
}

ActivityLogEntryPy activity_log_entry_to_py(const customers::ActivityLogEntry& e) {
  ActivityLogEntryPy p;
  p.id = e.id.to_string();
  p.subject_type = e.subject_type;
  p.subject_id = e.subject_id.to_string();
  p.action = e.action;
  p.summary = e.summary;
  // The actor kind is an enum and needs its text, whereas subject_type is copied through
  // unchanged.
  p.actor_kind = std::string(customers::actor_kind_text(e.actor_kind));
  p.actor = e.actor;
  p.metadata = serialize_json_text_value(e.metadata);
  p.created_at = e.created_at.to_rfc3339();
  return p;
}

ReviewPy review_to_py(const customers::Review& r) {
  ReviewPy p;
  p.id = r.id.to_string();
  p.product_id = r.product_id.to_string();
  p.customer_id = r.customer_id.to_string();
  p.rating = r.rating;
  p.title = r.title;
  p.body = r.body;
  p.status = std::string(customers::review_status_text(r.status));
  p.verified_purchase = r.verified_purchase;
  p.helpful_count = r.helpful_count;
  p.reported_count = r.reported_count;
  p.created_at = r.created_at.to_rfc3339();
  p.updated_at = r.updated_at.to_rfc3339();
  return p;
}

ReviewSummaryPy review_summary_to_py(const customers::ReviewSummary& s) {
  ReviewSummaryPy p;
  p.product_id = s.product_id.to_string();
  p.average_rating = s.average_rating;
  p.total_reviews = s.total_reviews;
  // Copying by iterator range lets the two containers differ in type, while the buckets keep their
  // order and number.
  p.rating_distribution.assign(s.rating_distribution.begin(), s.rating_distribution.end());
  return p;
}

// Filled by position as well: quantity and priority stand side by side as numbers, so exchanging
// them here would still compile. The variant id is passed on as it is, without a UUID conversion.
WishlistItemPy wishlist_item_to_py(const customers::WishlistItem& i) {
  return WishlistItemPy{i.product_id.to_string(), i.variant_id, i.added_at.to_rfc3339(),
                        i.note, i.quantity, i.priority};
}

WishlistPy wishlist_to_py(const customers::Wishlist& w) {
  WishlistPy p;
  p.id = w.id.to_string();
  p.customer_id = w.customer_id.to_string();
  p.name = w.name;
  p.is_public = w.is_public;
  // Goes through the single-item converter, so an item inside a wishlist looks the same as one
  // returned by add_item.
  for (const customers::WishlistItem& i : w.items) p.items.push_back(wishlist_item_to_py(i));
  p.created_at = w.created_at.to_rfc3339();
  p.updated_at = w.updated_at.to_rfc3339();
  return p;
}

// Takes the item by value and moves it into the new Python object, so a caller can hand over a
// fresh conversion without a further copy.
PyObject* create_wishlist_item_pyobject(WishlistItemPy item) {
  return create_py_object(cls::WishlistItem, std::move(item));
}

}  // namespace kestrune::py
