// Python classes of the customers and relationships area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

constexpr const char* kAsciiFoldedRefused = "ASCII letters match in either case; any other text is refused";

const EnumDecl kReviewsEnums[] = {{"ReviewStatus", review_status_texts, kAsciiFoldedRefused}};
const EnumDecl kSegmentsEnums[] = {
    {"SegmentType", segment_type_texts, kAsciiFoldedRefused},
    {"SegmentOperator", segment_operator_texts, kAsciiFoldedRefused},
};
const EnumDecl kActivityLogsEnums[] = {{"ActorKind", actor_kind_texts, kAsciiFoldedRefused}};
const EnumDecl kCompaniesEnums[] = {{"CompanyStatus", company_status_texts, kAsciiFoldedRefused}};

const MethodRow kReviewsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<5>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the reviews backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(reviews_create), METH_FASTCALL | METH_KEYWORDS,
     "create($self, product_id, customer_id, rating, title=None, body=None, verified_purchase=False)\n--\n\n"
     "Create a product review. `rating` is a star rating 1–5.",
     "product_id: str, customer_id: str, rating: int, title: str | None, body: str | None, verified_purchase: bool -> Review"},
    {"get", KPY_METHOD(reviews_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet a review by ID.",
     "id: str -> Review | None"},
    {"update", KPY_METHOD(reviews_update), METH_FASTCALL | METH_KEYWORDS,
     "update($self, id, rating=None, title=None, body=None, status=None)\n--\n\n"
     "Update a review's rating, title, body, and/or moderation status\n"
     "(pending, approved, rejected, flagged).",
     "id: str, rating: int | None, title: str | None, body: str | None, status: str | None @ReviewStatus -> Review"},
    {"list", KPY_METHOD(reviews_list), METH_FASTCALL | METH_KEYWORDS,
     "list($self, product_id=None, customer_id=None, status=None, min_rating=None, verified_only=None, limit=None, offset=None)\n--\n\n"
     "List reviews, optionally filtered.",
     "product_id: str | None, customer_id: str | None, status: str | None @ReviewStatus, min_rating: int | None, verified_only: bool | None, limit: int | None, offset: int | None -> list[Review]"},
    {"delete", KPY_METHOD(reviews_delete), METH_FASTCALL | METH_KEYWORDS,
     "delete($self, id)\n--\n\nDelete a review.",
     "id: str -> None"},
    {"get_summary", KPY_METHOD(reviews_get_summary), METH_FASTCALL | METH_KEYWORDS,
     "get_summary($self, product_id)\n--\n\n"
     "Aggregate rating summary for a product (average, total, star distribution).",
     "product_id: str -> ReviewSummary"},
    {"mark_helpful", KPY_METHOD(reviews_mark_helpful), METH_FASTCALL | METH_KEYWORDS,
     "mark_helpful($self, id)\n--\n\nIncrement the helpful counter on a review.",
     "id: str -> None"},
    {"mark_reported", KPY_METHOD(reviews_mark_reported), METH_FASTCALL | METH_KEYWORDS,
     "mark_reported($self, id)\n--\n\nIncrement the reported counter on a review.",
     "id: str -> None"},
};

const MethodRow kWishlistsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<6>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the wishlists backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(wishlists_create), METH_FASTCALL | METH_KEYWORDS,
     "create($self, customer_id, name, is_public=False)\n--\n\nCreate a wishlist for a customer.",
     "customer_id: str, name: str, is_public: bool -> Wishlist"},
    {"get", KPY_METHOD(wishlists_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet a wishlist by ID.",
     "id: str -> Wishlist | None"},
    {"update", KPY_METHOD(wishlists_update), METH_FASTCALL | METH_KEYWORDS,
     "update($self, id, name=None, is_public=None)\n--\n\nRename a wishlist and/or change its visibility.",
     "id: str, name: str | None, is_public: bool | None -> Wishlist"},
    {"list", KPY_METHOD(wishlists_list), METH_FASTCALL | METH_KEYWORDS,
     "list($self, customer_id=None, is_public=None, limit=None, offset=None)\n--\n\n"
     "List wishlists, optionally filtered by customer or visibility.",
     "customer_id: str | None, is_public: bool | None, limit: int | None, offset: int | None -> list[Wishlist]"},
    {"delete", KPY_METHOD(wishlists_delete), METH_FASTCALL | METH_KEYWORDS,
     "delete($self, id)\n--\n\nDelete a wishlist.",
     "id: str -> None"},
    {"add_item", KPY_METHOD(wishlists_add_item), METH_FASTCALL | METH_KEYWORDS,
     "add_item($self, wishlist_id, product_id, variant_id=None, note=None, quantity=None, priority=None)\n--\n\n"
     "Add a product to a wishlist, returning the added item.",
     "wishlist_id: str, product_id: str, variant_id: str | None, note: str | None, quantity: int | None, priority: int | None -> WishlistItem"},
    {"remove_item", KPY_METHOD(wishlists_remove_item), METH_FASTCALL | METH_KEYWORDS,
     "remove_item($self, wishlist_id, product_id)\n--\n\nRemove a product from a wishlist.",
     "wishlist_id: str, product_id: str -> None"},
};

const MethodRow kSegmentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<2>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the segments backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(segments_create), METH_FASTCALL | METH_KEYWORDS,
     "create($self, name, description=None, segment_type=None, rules=...)\n--\n\n"
     "Create a customer segment. `segment_type` is \"static\" (default) or\n"
     "\"dynamic\"; `rules` is a list of `SegmentRuleInput`.",
     "name: str, description: str | None, segment_type: str | None @SegmentType, rules: Sequence[SegmentRuleInput] -> Segment"},
    {"get", KPY_METHOD(segments_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet a segment by ID.",
     "id: str -> Segment | None"},
    {"update", KPY_METHOD(segments_update), METH_FASTCALL | METH_KEYWORDS,
     "update($self, id, name=None, description=None, rules=None)\n--\n\n"
     "Update a segment's name, description, and/or rules.",
     "id: str, name: str | None, description: str | None, rules: Sequence[SegmentRuleInput] | None -> Segment"},
    {"list", KPY_METHOD(segments_list), METH_FASTCALL | METH_KEYWORDS,
     "list($self, segment_type=None, name=None, limit=None, offset=None)\n--\n\n"
     "List segments, optionally filtered by type or name.",
     "segment_type: str | None @SegmentType, name: str | None, limit: int | None, offset: int | None -> list[Segment]"},
    {"delete", KPY_METHOD(segments_delete), METH_FASTCALL | METH_KEYWORDS,
     "delete($self, id)\n--\n\nDelete a segment.",
     "id: str -> None"},
    {"add_member", KPY_METHOD(segments_add_member), METH_FASTCALL | METH_KEYWORDS,
     "add_member($self, segment_id, customer_id)\n--\n\n"
     "Add a customer to a (static) segment, returning the membership record.",
     "segment_id: str, customer_id: str -> SegmentMembership"},
    {"remove_member", KPY_METHOD(segments_remove_member), METH_FASTCALL | METH_KEYWORDS,
     "remove_member($self, segment_id, customer_id)\n--\n\nRemove a customer from a segment.",
     "segment_id: str, customer_id: str -> None"},
    {"list_members", KPY_METHOD(segments_list_members), METH_FASTCALL | METH_KEYWORDS,
     "list_members($self, segment_id, limit=None, offset=None)\n--\n\nList a segment's members.",
     "segment_id: str, limit: int | None, offset: int | None -> list[SegmentMembership]"},
    {"is_member", KPY_METHOD(segments_is_member), METH_FASTCALL | METH_KEYWORDS,
     "is_member($self, segment_id, customer_id)\n--\n\nWhether a customer is a member of a segment.",
     "segment_id: str, customer_id: str -> bool"},
};


const MethodRow kActivityLogsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<23>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the activity-logs backend is available on this engine build.",
     "-> bool"},
    {"record", KPY_METHOD(activity_logs_record), METH_FASTCALL | METH_KEYWORDS,
     "record($self, subject_type, subject_id, action, summary, actor_kind=None, actor=None, metadata=None)\n--\n\n"
     "Record an activity log entry.\n\n"
     "`actor_kind` is one of user, system, integration, agent (default user).",
     "subject_type: str, subject_id: str, action: str, summary: str, actor_kind: str | None @ActorKind, actor: str | None, metadata: str | None -> ActivityLogEntry"},
    {"get", KPY_METHOD(activity_logs_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet an activity log entry by ID.",
     "id: str -> ActivityLogEntry | None"},
    {"list", KPY_METHOD(activity_logs_list), METH_FASTCALL | METH_KEYWORDS,
     "list($self, subject_type=None, subject_id=None, action=None, actor_kind=None, limit=None, offset=None)\n--\n\n"
     "List activity log entries, most recent first.",
     "subject_type: str | None, subject_id: str | None, action: str | None, actor_kind: str | None @ActorKind, limit: int | None, offset: int | None -> list[ActivityLogEntry]"},
    {"history_for_subject", KPY_METHOD(activity_logs_history_for_subject), METH_FASTCALL | METH_KEYWORDS,
     "history_for_subject($self, subject_type, subject_id)\n--\n\n"
     "Full history for a single subject, most recent first.",
     "subject_type: str, subject_id: str -> list[ActivityLogEntry]"},
};

const MethodRow kCompaniesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<12>)), METH_NOARGS,
     "is_supported($self)\n--\n\nWhether the companies backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(companies_create), METH_FASTCALL | METH_KEYWORDS,
     "create($self, name, reference=None, email=None, phone=None, currency=None, payment_terms_days=None, tags=None, metadata=None)\n--\n\n"
     "Create a company.",
     "name: str, reference: str | None, email: str | None, phone: str | None, currency: str | None, payment_terms_days: int | None, tags: Sequence[str] | None, metadata: str | None -> Company"},
    {"get", KPY_METHOD(companies_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet a company by ID.",
     "id: str -> Company | None"},
    {"update", KPY_METHOD(companies_update), METH_FASTCALL | METH_KEYWORDS,
     "update($self, id, name=None, reference=None, email=None, phone=None, currency=None, payment_terms_days=None, status=None, tags=None, metadata=None)\n--\n\n"
     "Update a company (partial update; omitted fields are unchanged).",
     "id: str, name: str | None, reference: str | None, email: str | None, phone: str | None, currency: str | None, payment_terms_days: int | None, status: str | None @CompanyStatus, tags: Sequence[str] | None, metadata: str | None -> Company"},
    {"list", KPY_METHOD(companies_list), METH_FASTCALL | METH_KEYWORDS,
     "list($self, status=None, search=None, limit=None, offset=None)\n--\n\nList companies matching the filter.",
     "status: str | None @CompanyStatus, search: str | None, limit: int | None, offset: int | None -> list[Company]"},
    {"delete", KPY_METHOD(companies_delete), METH_FASTCALL | METH_KEYWORDS,
     "delete($self, id)\n--\n\nDelete a company.",
     "id: str -> None"},
    {"list_addresses", KPY_METHOD(companies_list_addresses), METH_FASTCALL | METH_KEYWORDS,
     "list_addresses($self, id)\n--\n\nList a company's shipping addresses.",
     "id: str -> list[CompanyShippingAddress]"},
    {"list_price_overrides", KPY_METHOD(companies_list_price_overrides), METH_FASTCALL | METH_KEYWORDS,
     "list_price_overrides($self, id)\n--\n\nList a company's product price overrides.",
     "id: str -> list[CompanyPriceOverride]"},
    {"create_contact", KPY_METHOD(companies_create_contact), METH_FASTCALL | METH_KEYWORDS,
     "create_contact($self, first_name, last_name=None, email=None, phone=None, title=None, company_ids=None)\n--\n\n"
     "Create a contact linked to one or more companies.",
     "first_name: str, last_name: str | None, email: str | None, phone: str | None, title: str | None, company_ids: Sequence[str] | None -> Contact"},
    {"get_contact", KPY_METHOD(companies_get_contact), METH_FASTCALL | METH_KEYWORDS,
     "get_contact($self, id)\n--\n\nGet a contact by ID.",
     "id: str -> Contact | None"},
    {"list_contacts", KPY_METHOD(companies_list_contacts), METH_FASTCALL | METH_KEYWORDS,
     "list_contacts($self, company_id)\n--\n\nList contacts for a company.",
     "company_id: str -> list[Contact]"},
};

const MethodRow kCustomersMethods[] = {
    {"create", KPY_METHOD(customers_create), METH_FASTCALL | METH_KEYWORDS,
     "create($self, email, first_name, last_name, phone=None, accepts_marketing=None)\n--\n\n"
     "Create a new customer.\n\nArgs:\n    email: Customer email address (required)\n"
     "    first_name: First name (required)\n    last_name: Last name (required)\n"
     "    phone: Phone number (optional)\n"
     "    accepts_marketing: Marketing opt-in (optional, default False)\n\nReturns:\n"
     "    Customer: The created customer",
     "email: str, first_name: str, last_name: str, phone: str | None, accepts_marketing: bool | None -> Customer"},
    {"get", KPY_METHOD(customers_get), METH_FASTCALL | METH_KEYWORDS,
     "get($self, id)\n--\n\nGet a customer by ID.\n\nArgs:\n    id: Customer UUID\n\nReturns:\n"
     "    Customer or None if not found",
     "id: str -> Customer | None"},
    {"get_by_email", KPY_METHOD(customers_get_by_email), METH_FASTCALL | METH_KEYWORDS,
     "get_by_email($self, email)\n--\n\nGet a customer by email.\n\nArgs:\n"
     "    email: Customer email address\n\nReturns:\n    Customer or None if not found",
     "email: str -> Customer | None"},
    {"list", KPY_METHOD(customers_list), METH_NOARGS,
     "list($self)\n--\n\nList all customers.\n\nReturns:\n    List[Customer]: All customers",
     "-> list[Customer]"},
    {"count", KPY_METHOD(customers_count), METH_NOARGS,
     "count($self)\n--\n\nCount customers.\n\nReturns:\n    int: Number of customers",
     "-> int"},
};

const AttrRow kCustomerFields[] = {
    {"id", get_uuid_text<CustomerPy, &CustomerPy::id>, nullptr, nullptr},
    {"email", get_field<CustomerPy, &CustomerPy::email>, nullptr, nullptr},
    {"first_name", get_field<CustomerPy, &CustomerPy::first_name>, nullptr, nullptr},
    {"last_name", get_field<CustomerPy, &CustomerPy::last_name>, nullptr, nullptr},
    {"phone", get_field<CustomerPy, &CustomerPy::phone>, nullptr, nullptr},
    {"status", get_field<CustomerPy, &CustomerPy::status>, nullptr, nullptr},
    {"accepts_marketing", get_field<CustomerPy, &CustomerPy::accepts_marketing>, nullptr, nullptr},
    {"created_at", get_instant_text<CustomerPy, &CustomerPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<CustomerPy, &CustomerPy::updated_at>, nullptr, nullptr},
};

const AttrRow kCustomerGetters[] = {
    {"full_name", customer_full_name, nullptr, "Get the full name.", nullptr, "str"},
};

const AttrRow kCompanyFields[] = {
    {"id", get_field<CompanyPy, &CompanyPy::id>, nullptr, nullptr},
    {"name", get_field<CompanyPy, &CompanyPy::name>, nullptr, nullptr},
    {"reference", get_field<CompanyPy, &CompanyPy::reference>, nullptr, nullptr},
    {"email", get_field<CompanyPy, &CompanyPy::email>, nullptr, nullptr},
    {"phone", get_field<CompanyPy, &CompanyPy::phone>, nullptr, nullptr},
    {"currency", get_field<CompanyPy, &CompanyPy::currency>, nullptr, "ISO 4217 currency code"},
    {"payment_terms_days", get_field<CompanyPy, &CompanyPy::payment_terms_days>, nullptr, nullptr},
    {"status", get_field<CompanyPy, &CompanyPy::status>, nullptr, "active, inactive"},
    {"tags", get_field<CompanyPy, &CompanyPy::tags>, nullptr, nullptr},
    {"metadata", get_field<CompanyPy, &CompanyPy::metadata>, nullptr, "Metadata as a JSON string"},
    {"created_at", get_field<CompanyPy, &CompanyPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<CompanyPy, &CompanyPy::updated_at>, nullptr, nullptr},
};

using AddressPy = CompanyShippingAddressPy;
const AttrRow kCompanyShippingAddressFields[] = {
    {"id", get_field<AddressPy, &AddressPy::id>, nullptr, nullptr},
    {"company_id", get_field<AddressPy, &AddressPy::company_id>, nullptr, nullptr},
    {"label", get_field<AddressPy, &AddressPy::label>, nullptr, nullptr},
    {"name", get_field<AddressPy, &AddressPy::name>, nullptr, nullptr},
    {"line1", get_field<AddressPy, &AddressPy::line1>, nullptr, nullptr},
    {"line2", get_field<AddressPy, &AddressPy::line2>, nullptr, nullptr},
    {"city", get_field<AddressPy, &AddressPy::city>, nullptr, nullptr},
    {"region", get_field<AddressPy, &AddressPy::region>, nullptr, nullptr},
    {"postal_code", get_field<AddressPy, &AddressPy::postal_code>, nullptr, nullptr},
    {"country", get_field<AddressPy, &AddressPy::country>, nullptr, "ISO 3166-1 alpha-2 country code"},
    {"is_default", get_field<AddressPy, &AddressPy::is_default>, nullptr, nullptr},
    {"created_at", get_field<AddressPy, &AddressPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<AddressPy, &AddressPy::updated_at>, nullptr, nullptr},
};

using OverridePy = CompanyPriceOverridePy;
const AttrRow kCompanyPriceOverrideFields[] = {
    {"company_id", get_field<OverridePy, &OverridePy::company_id>, nullptr, nullptr},
    {"product_id", get_field<OverridePy, &OverridePy::product_id>, nullptr, nullptr},
    {"price", get_field<OverridePy, &OverridePy::price>, nullptr, "Exact decimal string"},
    {"currency", get_field<OverridePy, &OverridePy::currency>, nullptr, "ISO 4217 currency code"},
    {"created_at", get_field<OverridePy, &OverridePy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<OverridePy, &OverridePy::updated_at>, nullptr, nullptr},
};

const AttrRow kContactFields[] = {
    {"id", get_field<ContactPy, &ContactPy::id>, nullptr, nullptr},
    {"first_name", get_field<ContactPy, &ContactPy::first_name>, nullptr, nullptr},
    {"last_name", get_field<ContactPy, &ContactPy::last_name>, nullptr, nullptr},
    {"email", get_field<ContactPy, &ContactPy::email>, nullptr, nullptr},
    {"phone", get_field<ContactPy, &ContactPy::phone>, nullptr, nullptr},
    {"title", get_field<ContactPy, &ContactPy::title>, nullptr, nullptr},
    {"company_ids", get_field<ContactPy, &ContactPy::company_ids>, nullptr, nullptr},
    {"portal_enabled", get_field<ContactPy, &ContactPy::portal_enabled>, nullptr, nullptr},
    {"is_active", get_field<ContactPy, &ContactPy::is_active>, nullptr, nullptr},
    {"created_at", get_field<ContactPy, &ContactPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<ContactPy, &ContactPy::updated_at>, nullptr, nullptr},
};

const AttrRow kSegmentRuleFields[] = {
    {"field", get_field<SegmentRulePy, &SegmentRulePy::field>, nullptr, nullptr},
    {"operator", get_field<SegmentRulePy, &SegmentRulePy::operator_>, nullptr, nullptr},
    {"value", get_field<SegmentRulePy, &SegmentRulePy::value>, nullptr, nullptr},
};

using RuleInputPy = SegmentRuleInputPy;
const AttrRow kSegmentRuleInputFields[] = {
    {"field", get_field<RuleInputPy, &RuleInputPy::field>,
     set_field<RuleInputPy, &RuleInputPy::field>, nullptr, const_cast<char*>("field")},
    {"operator", get_field<RuleInputPy, &RuleInputPy::operator_>,
     set_field<RuleInputPy, &RuleInputPy::operator_>, nullptr, const_cast<char*>("operator")},
    {"value", get_field<RuleInputPy, &RuleInputPy::value>,
     set_field<RuleInputPy, &RuleInputPy::value>, nullptr, const_cast<char*>("value")},
};

const AttrRow kSegmentFields[] = {
    {"id", get_field<SegmentPy, &SegmentPy::id>, nullptr, nullptr},
    {"name", get_field<SegmentPy, &SegmentPy::name>, nullptr, nullptr},
    {"description", get_field<SegmentPy, &SegmentPy::description>, nullptr, nullptr},
    {"segment_type", get_field<SegmentPy, &SegmentPy::segment_type>, nullptr, nullptr},
    {"rules", get_record_list<SegmentPy, SegmentRulePy, &SegmentPy::rules>, nullptr, nullptr,
     &cls::SegmentRule},
    {"member_count", get_field<SegmentPy, &SegmentPy::member_count>, nullptr, nullptr},
    {"created_at", get_field<SegmentPy, &SegmentPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<SegmentPy, &SegmentPy::updated_at>, nullptr, nullptr},
};

using MembershipPy = SegmentMembershipPy;
const AttrRow kSegmentMembershipFields[] = {
    {"segment_id", get_field<MembershipPy, &MembershipPy::segment_id>, nullptr, nullptr},
    {"customer_id", get_field<MembershipPy, &MembershipPy::customer_id>, nullptr, nullptr},
    {"joined_at", get_field<MembershipPy, &MembershipPy::joined_at>, nullptr, nullptr},
};

using EntryPy = ActivityLogEntryPy;
const AttrRow kActivityLogEntryFields[] = {
    {"id", get_field<EntryPy, &EntryPy::id>, nullptr, nullptr},
    {"subject_type", get_field<EntryPy, &EntryPy::subject_type>, nullptr,
     "Subject record type (e.g. sales_order)"},
    {"subject_id", get_field<EntryPy, &EntryPy::subject_id>, nullptr, nullptr},
    {"action", get_field<EntryPy, &EntryPy::action>, nullptr,
     "Machine action key (e.g. status_changed)"},
    {"summary", get_field<EntryPy, &EntryPy::summary>, nullptr, nullptr},
    {"actor_kind", get_field<EntryPy, &EntryPy::actor_kind>, nullptr,
     "user, system, integration, agent"},
    {"actor", get_field<EntryPy, &EntryPy::actor>, nullptr, nullptr},
    {"metadata", get_field<EntryPy, &EntryPy::metadata>, nullptr, "Metadata as a JSON string"},
    {"created_at", get_field<EntryPy, &EntryPy::created_at>, nullptr, "RFC3339 timestamp"},
};

const AttrRow kReviewFields[] = {
    {"id", get_field<ReviewPy, &ReviewPy::id>, nullptr, nullptr},
    {"product_id", get_field<ReviewPy, &ReviewPy::product_id>, nullptr, nullptr},
    {"customer_id", get_field<ReviewPy, &ReviewPy::customer_id>, nullptr, nullptr},
    {"rating", get_field<ReviewPy, &ReviewPy::rating>, nullptr, nullptr},
    {"title", get_field<ReviewPy, &ReviewPy::title>, nullptr, nullptr},
    {"body", get_field<ReviewPy, &ReviewPy::body>, nullptr, nullptr},
    {"status", get_field<ReviewPy, &ReviewPy::status>, nullptr, nullptr},
    {"verified_purchase", get_field<ReviewPy, &ReviewPy::verified_purchase>, nullptr, nullptr},
    {"helpful_count", get_field<ReviewPy, &ReviewPy::helpful_count>, nullptr, nullptr},
    {"reported_count", get_field<ReviewPy, &ReviewPy::reported_count>, nullptr, nullptr},
    {"created_at", get_field<ReviewPy, &ReviewPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<ReviewPy, &ReviewPy::updated_at>, nullptr, nullptr},
};

const AttrRow kReviewSummaryFields[] = {
    {"product_id", get_field<ReviewSummaryPy, &ReviewSummaryPy::product_id>, nullptr, nullptr},
    {"average_rating", get_field<ReviewSummaryPy, &ReviewSummaryPy::average_rating>, nullptr,
     nullptr},
    {"total_reviews", get_field<ReviewSummaryPy, &ReviewSummaryPy::total_reviews>, nullptr,
     nullptr},
    {"rating_distribution", get_field<ReviewSummaryPy, &ReviewSummaryPy::rating_distribution>,
     nullptr, "Counts for 1..5 stars (index 0 = 1 star)"},
};

const AttrRow kWishlistItemFields[] = {
    {"product_id", get_field<WishlistItemPy, &WishlistItemPy::product_id>, nullptr, nullptr},
    {"variant_id", get_field<WishlistItemPy, &WishlistItemPy::variant_id>, nullptr, nullptr},
    {"added_at", get_field<WishlistItemPy, &WishlistItemPy::added_at>, nullptr, nullptr},
    {"note", get_field<WishlistItemPy, &WishlistItemPy::note>, nullptr, nullptr},
    {"quantity", get_field<WishlistItemPy, &WishlistItemPy::quantity>, nullptr, nullptr},
    {"priority", get_field<WishlistItemPy, &WishlistItemPy::priority>, nullptr, nullptr},
};

const AttrRow kWishlistFields[] = {
    {"id", get_field<WishlistPy, &WishlistPy::id>, nullptr, nullptr},
    {"customer_id", get_field<WishlistPy, &WishlistPy::customer_id>, nullptr, nullptr},
    {"name", get_field<WishlistPy, &WishlistPy::name>, nullptr, nullptr},
    {"is_public", get_field<WishlistPy, &WishlistPy::is_public>, nullptr, nullptr},
    {"items", get_record_list<WishlistPy, WishlistItemPy, &WishlistPy::items>, nullptr, nullptr,
     &cls::WishlistItem},
    {"created_at", get_field<WishlistPy, &WishlistPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<WishlistPy, &WishlistPy::updated_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

ClassDecl Customers{
    .name = "Customers",
    .doc = "Customer management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCustomersMethods,
};

ClassDecl Customer{
    .name = "Customer",
    .doc = "Customer data returned from operations.",
    .basicsize = sizeof(RecordObject<CustomerPy>),
    .dealloc = dealloc_record<CustomerPy>,
    .repr = customer_repr,
    .fields = kCustomerFields,
    .getters = kCustomerGetters,
};

ClassDecl Reviews{
    .name = "Reviews",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kReviewsMethods,
    .enums = kReviewsEnums,
};

ClassDecl Review{
    .name = "Review",
    .basicsize = sizeof(RecordObject<ReviewPy>),
    .dealloc = dealloc_record<ReviewPy>,
    .fields = kReviewFields,
};

ClassDecl ReviewSummary{
    .name = "ReviewSummary",
    .basicsize = sizeof(RecordObject<ReviewSummaryPy>),
    .dealloc = dealloc_record<ReviewSummaryPy>,
    .fields = kReviewSummaryFields,
};

ClassDecl Wishlists{
    .name = "Wishlists",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWishlistsMethods,
};

ClassDecl Wishlist{
    .name = "Wishlist",
    .basicsize = sizeof(RecordObject<WishlistPy>),
    .dealloc = dealloc_record<WishlistPy>,
    .fields = kWishlistFields,
};

ClassDecl WishlistItem{
    .name = "WishlistItem",
    .basicsize = sizeof(RecordObject<WishlistItemPy>),
    .dealloc = dealloc_record<WishlistItemPy>,
    .fields = kWishlistItemFields,
};

ClassDecl Segments{
    .name = "Segments",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSegmentsMethods,
    .enums = kSegmentsEnums,
};

ClassDecl Segment{
    .name = "Segment",
    .basicsize = sizeof(RecordObject<SegmentPy>),
    .dealloc = dealloc_record<SegmentPy>,
    .fields = kSegmentFields,
};

ClassDecl SegmentRule{
    .name = "SegmentRule",
    .basicsize = sizeof(RecordObject<SegmentRulePy>),
    .dealloc = dealloc_record<SegmentRulePy>,
    .fields = kSegmentRuleFields,
};

ClassDecl SegmentRuleInput{
    .name = "SegmentRuleInput",
    .doc = "SegmentRuleInput(field, operator, value)\n--\n\n"
           "A segment rule (field/operator/value) passed to create/update.",
    .basicsize = sizeof(RecordObject<SegmentRuleInputPy>),
    .dealloc = dealloc_record<SegmentRuleInputPy>,
    .constructor = construct_segment_rule_input,
    .fields = kSegmentRuleInputFields,
    .init_types = "field: str, operator: str @SegmentOperator, value: str",
};

ClassDecl SegmentMembership{
    .name = "SegmentMembership",
    .doc = "",
    .basicsize = sizeof(RecordObject<SegmentMembershipPy>),
    .dealloc = dealloc_record<SegmentMembershipPy>,
    .fields = kSegmentMembershipFields,
};

ClassDecl ActivityLogs{
    .name = "ActivityLogs",
    .doc = "Activity log operations. Metadata crosses as a JSON string, enums as\n"
           "snake_case strings, timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kActivityLogsMethods,
    .enums = kActivityLogsEnums,
};

ClassDecl ActivityLogEntry{
    .name = "ActivityLogEntry",
    .doc = "A single append-only activity log entry for a subject record.",
    .basicsize = sizeof(RecordObject<ActivityLogEntryPy>),
    .dealloc = dealloc_record<ActivityLogEntryPy>,
    .fields = kActivityLogEntryFields,
};

ClassDecl Companies{
    .name = "Companies",
    .doc = "B2B company (account) operations. Money is exchanged as exact decimal\n"
           "strings, timestamps as RFC 3339 strings, enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCompaniesMethods,
    .enums = kCompaniesEnums,
};

ClassDecl Company{
    .name = "Company",
    .doc = "A B2B company / account. Metadata crosses as a JSON string.",
    .basicsize = sizeof(RecordObject<CompanyPy>),
    .dealloc = dealloc_record<CompanyPy>,
    .fields = kCompanyFields,
};

ClassDecl CompanyShippingAddress{
    .name = "CompanyShippingAddress",
    .doc = "A shipping address belonging to a company.",
    .basicsize = sizeof(RecordObject<CompanyShippingAddressPy>),
    .dealloc = dealloc_record<CompanyShippingAddressPy>,
    .fields = kCompanyShippingAddressFields,
};

ClassDecl CompanyPriceOverride{
    .name = "CompanyPriceOverride",
    .doc = "A company-specific product price override. Money is an exact decimal string.",
    .basicsize = sizeof(RecordObject<CompanyPriceOverridePy>),
    .dealloc = dealloc_record<CompanyPriceOverridePy>,
    .fields = kCompanyPriceOverrideFields,
};

ClassDecl Contact{
    .name = "Contact",
    .doc = "A contact associated with one or more companies.",
    .basicsize = sizeof(RecordObject<ContactPy>),
    .dealloc = dealloc_record<ContactPy>,
    .fields = kContactFields,
};

}  // namespace cls
}  // namespace kestrune::py
