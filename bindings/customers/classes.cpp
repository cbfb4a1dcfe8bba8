// Python classes of the customers and relationships area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/customers/bindings.hpp"
#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"

namespace kestrune::py {
namespace {

// Shared by the enums whose texts callers pass in: "Approved" is taken as "approved", while a
// misspelt text raises an error instead of falling back to a default. CustomerStatus has a
// different note because no method here takes it as an argument.
constexpr const char* kAsciiFoldedRefused = "ASCII letters match in either case; any other text is refused";

// What a customer reads back: its status, from the table its conversion
// renders by.
const EnumDecl kCustomersEnums[] = {
    {"CustomerStatus", enum_texts<customers::CustomerStatus, customers::customer_status_text>,
     "the texts a record reads back"},
};
// The name has to equal the one after "@" in the parameter and attribute tables. ReviewStatus is
// used by reviews_update, reviews_list and the status attribute of Review, so a rename touches all
// of these places. The enum is listed on the service class, not on the record class that also
// refers to it.
const EnumDecl kReviewsEnums[] = {{"ReviewStatus", review_status_texts, kAsciiFoldedRefused}};
// SegmentType appears twice on purpose: the first row lists what the methods parse, the second
// what a record renders. A type added to one engine table and not to the other therefore shows up
// as a difference. SegmentOperator has just the parsing side.
const EnumDecl kSegmentsEnums[] = {
    {"SegmentType", segment_type_texts, kAsciiFoldedRefused},
    // A segment reads its type as create takes it, every type from the table
    // the conversion renders by (the stub writer stops the build if the two
    // ever differ).
    {"SegmentType", enum_texts<customers::SegmentType, customers::segment_type_text>, kAsciiFoldedRefused},
    {"SegmentOperator", segment_operator_texts, kAsciiFoldedRefused},
};
// Serves both the actor_kind arguments of record and list and the attribute of ActivityLogEntry.
// The free-text `actor` is not covered by it.
const EnumDecl kActivityLogsEnums[] = {{"ActorKind", actor_kind_texts, kAsciiFoldedRefused}};
// A company reads its status as the methods take it: the read set, every
// status, bears the same name (the stub writer stops the build if the two
// ever differ).
const EnumDecl kCompaniesEnums[] = {
    {"CompanyStatus", company_status_texts, kAsciiFoldedRefused},
    {"CompanyStatus", enum_texts<customers::CompanyStatus, customers::company_status_text>, kAsciiFoldedRefused},
};

// A row holds the Python name, the entry point, its parameters, the doc text, the return
// annotation and, where needed, longer text. The number given to is_supported differs in each
// table that has that row, so a copied row must not keep it. Moderation ties the methods together:
// a first 5-star review is "pending" and leaves get_summary at total 0 and average 0.0; after
// update with status "approved" the total is 1 and index 4 of the distribution is 1. Setting
// another status takes it out again.
const MethodRow kReviewsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<5>)), {},
     "Whether the reviews backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(reviews_create), kReviewsCreateParams,
     "Create a product review. `rating` is a star rating 1–5.",
     "-> Review",
     "A new review is \"pending\"; only \"approved\" reviews count in get_summary.\n"
     "\n"
     "Args:\n"
     "    product_id: UUID of the reviewed product (not checked against the catalog)\n"
     "    customer_id: UUID of the reviewing customer (not checked against the customers)\n"
     "    rating: Star rating, a whole number from 1 to 5\n"
     "    title: Short title (default None: no title)\n"
     "    body: Review text (default None: no text)\n"
     "    verified_purchase: Whether the review comes from a verified purchase (default\n"
     "        False); it cannot be changed later"},
    {"get", KPY_METHOD(reviews_get), kReviewsGetParams,
     "Get a review by ID.",
     "-> Review | None",
     "Args:\n"
     "    id: UUID of the review\n"
     "\n"
     "Returns:\n"
     "    The review, or None when no review has that id."},
    {"update", KPY_METHOD(reviews_update), kReviewsUpdateParams,
     "Update a review's rating, title, body, and/or moderation status\n"
     "(pending, approved, rejected, flagged).",
     "-> Review",
     "Any status may follow any other; None leaves a field unchanged, so a title or body\n"
     "cannot be cleared.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the review\n"
     "    rating: New star rating from 1 to 5 (default None: unchanged)\n"
     "    title: New title (default None: unchanged)\n"
     "    body: New review text (default None: unchanged)\n"
     "    status: New moderation status: a ReviewStatus text (default None: unchanged)"},
    {"list", KPY_METHOD(reviews_list), kReviewsListParams,
     "List reviews, optionally filtered.",
     "-> list[Review]",
     "Args:\n"
     "    product_id: Only reviews of this product UUID (default None: any product)\n"
     "    customer_id: Only reviews by this customer UUID (default None: any customer)\n"
     "    status: Only reviews in this moderation status: a ReviewStatus text (default None:\n"
     "        any)\n"
     "    min_rating: Only reviews with at least this many stars (default None: any rating)\n"
     "    verified_only: True: only verified purchases; False: only reviews without one; None\n"
     "        (default): both\n"
     "    limit: Most reviews to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Reviews to skip, in the list's order, before the first one returned (default\n"
     "        none)\n"
     "\n"
     "Returns:\n"
     "    The reviews, newest first."},
    {"delete", KPY_METHOD(reviews_delete), kReviewsDeleteParams,
     "Delete a review.",
     "-> None",
     "Args:\n"
     "    id: UUID of the review; an id no review has is not an error"},
    {"get_summary", KPY_METHOD(reviews_get_summary), kReviewsGetSummaryParams,
     "Aggregate rating summary for a product (average, total, star distribution).",
     "-> ReviewSummary",
     "Only \"approved\" reviews are counted.\n"
     "\n"
     "Args:\n"
     "    product_id: UUID of the product; one without approved reviews gives average 0.0 and\n"
     "        total 0"},
    {"mark_helpful", KPY_METHOD(reviews_mark_helpful), kReviewsMarkHelpfulParams,
     "Increment the helpful counter on a review.",
     "-> None",
     "Args:\n"
     "    id: UUID of the review; an id no review has is not an error"},
    {"mark_reported", KPY_METHOD(reviews_mark_reported), kReviewsMarkReportedParams,
     "Increment the reported counter on a review.",
     "-> None",
     "Args:\n"
     "    id: UUID of the review; an id no review has is not an error"},
};

// The table has no method that edits an item, so changing a note, quantity or priority means
// remove_item followed by add_item, which creates a new item. The same holds for switching to
// another variant, because the product is already on the list. remove_item and delete accept ids
// that match nothing, so repeating either call is harmless, whereas update has to return a
// Wishlist and cannot answer None for an unknown id.
const MethodRow kWishlistsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<6>)), {},
     "Whether the wishlists backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(wishlists_create), kWishlistsCreateParams,
     "Create a wishlist for a customer.",
     "-> Wishlist",
     "Args:\n"
     "    customer_id: UUID of the customer who owns the wishlist (not checked against the\n"
     "        customers)\n"
     "    name: Name of the wishlist\n"
     "    is_public: Whether others may see the wishlist (default False; None is refused)"},
    {"get", KPY_METHOD(wishlists_get), kWishlistsGetParams,
     "Get a wishlist by ID.",
     "-> Wishlist | None",
     "Args:\n"
     "    id: UUID of the wishlist\n"
     "\n"
     "Returns:\n"
     "    The wishlist with its items, or None when no wishlist has that id."},
    {"update", KPY_METHOD(wishlists_update), kWishlistsUpdateParams,
     "Rename a wishlist and/or change its visibility.",
     "-> Wishlist",
     "Args:\n"
     "    id: UUID of the wishlist\n"
     "    name: New name (default None: unchanged)\n"
     "    is_public: New visibility (default None: unchanged)"},
    {"list", KPY_METHOD(wishlists_list), kWishlistsListParams,
     "List wishlists, optionally filtered by customer or visibility.",
     "-> list[Wishlist]",
     "Args:\n"
     "    customer_id: Only wishlists of this customer UUID (default None: any customer)\n"
     "    is_public: Only public (True) or only private (False) wishlists (default None: both)\n"
     "    limit: Most wishlists to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Wishlists to skip, in the list's order, before the first one returned\n"
     "        (default none)"},
    {"delete", KPY_METHOD(wishlists_delete), kWishlistsDeleteParams,
     "Delete a wishlist.",
     "-> None",
     "Args:\n"
     "    id: UUID of the wishlist; deleting removes its items; an unknown id is not an error"},
    {"add_item", KPY_METHOD(wishlists_add_item), kWishlistsAddItemParams,
     "Add a product to a wishlist, returning the added item.",
     "-> WishlistItem",
     "A product can be on a wishlist only once, whatever its variant; items are never changed\n"
     "in place.\n"
     "\n"
     "Args:\n"
     "    wishlist_id: UUID of the wishlist\n"
     "    product_id: UUID of the product to add\n"
     "    variant_id: Variant of the product, free text stored unchanged (default None)\n"
     "    note: Free-text note (default None)\n"
     "    quantity: Quantity wanted, 0 or more (default None: 1)\n"
     "    priority: Priority, any signed whole number (default None: none)"},
    {"remove_item", KPY_METHOD(wishlists_remove_item), kWishlistsRemoveItemParams,
     "Remove a product from a wishlist.",
     "-> None",
     "Args:\n"
     "    wishlist_id: UUID of the wishlist\n"
     "    product_id: UUID of the product to remove; one not on the list is not an error"},
};

// Rules are stored data, so a "dynamic" segment stays empty until add_member is called, just like
// a "static" one. add_member can be repeated: the second call gives back the first membership
// instead of a duplicate. The name filter of list is a pattern as well as a substring: "vip_eu"
// also finds "VIP-EU 2", since "_" stands for any one character and ASCII case is ignored. Text
// typed by a user may therefore match more names than expected when it holds "%" or "_".
const MethodRow kSegmentsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<2>)), {},
     "Whether the segments backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(segments_create), kSegmentsCreateParams,
     "Create a customer segment. `segment_type` is \"static\" (default) or\n"
     "\"dynamic\"; `rules` is a list of `SegmentRuleInput`.",
     "-> Segment",
     "No rule is ever evaluated: members change only through add_member and remove_member,\n"
     "whatever the type.\n"
     "\n"
     "Args:\n"
     "    name: Name of the segment\n"
     "    description: Free-text description (default None: none)\n"
     "    segment_type: A SegmentType text; fixed at creation (default None: \"static\")\n"
     "    rules: The segment's rules, stored as given (default: no rules; None is refused)"},
    {"get", KPY_METHOD(segments_get), kSegmentsGetParams,
     "Get a segment by ID.",
     "-> Segment | None",
     "Args:\n"
     "    id: UUID of the segment\n"
     "\n"
     "Returns:\n"
     "    The segment, or None when no segment has that id."},
    {"update", KPY_METHOD(segments_update), kSegmentsUpdateParams,
     "Update a segment's name, description, and/or rules.",
     "-> Segment",
     "Args:\n"
     "    id: UUID of the segment\n"
     "    name: New name (default None: unchanged)\n"
     "    description: New description (default None: unchanged; it cannot be cleared)\n"
     "    rules: Replaces every rule; an empty list removes them (default None: unchanged)"},
    {"list", KPY_METHOD(segments_list), kSegmentsListParams,
     "List segments, optionally filtered by type or name.",
     "-> list[Segment]",
     "Args:\n"
     "    segment_type: Only segments of this SegmentType text (default None: both types)\n"
     "    name: Only segments whose name contains this text, ASCII letters in any case; % and _\n"
     "        in it match any text and any one character (default None: any name)\n"
     "    limit: Most segments to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Segments to skip, in the list's order, before the first one returned\n"
     "        (default none)\n"
     "\n"
     "Returns:\n"
     "    The segments, newest first."},
    {"delete", KPY_METHOD(segments_delete), kSegmentsDeleteParams,
     "Delete a segment.",
     "-> None",
     "Args:\n"
     "    id: UUID of the segment; an id no segment has is not an error"},
    {"add_member", KPY_METHOD(segments_add_member), kSegmentsAddMemberParams,
     "Add a customer to a (static) segment, returning the membership record.",
     "-> SegmentMembership",
     "Adding a customer already in the segment returns the existing membership.\n"
     "\n"
     "Args:\n"
     "    segment_id: UUID of the segment (it must exist)\n"
     "    customer_id: UUID of the customer (not checked against the customers)"},
    {"remove_member", KPY_METHOD(segments_remove_member), kSegmentsRemoveMemberParams,
     "Remove a customer from a segment.",
     "-> None",
     "Args:\n"
     "    segment_id: UUID of the segment\n"
     "    customer_id: UUID of the customer; one that is not a member is not an error"},
    {"list_members", KPY_METHOD(segments_list_members), kSegmentsListMembersParams,
     "List a segment's members.",
     "-> list[SegmentMembership]",
     "Args:\n"
     "    segment_id: UUID of the segment\n"
     "    limit: Most memberships to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Memberships to skip, in the list's order, before the first one returned\n"
     "        (default none)\n"
     "\n"
     "Returns:\n"
     "    The memberships, most recently joined first."},
    {"is_member", KPY_METHOD(segments_is_member), kSegmentsIsMemberParams,
     "Whether a customer is a member of a segment.",
     "-> bool",
     "Args:\n"
     "    segment_id: UUID of the segment\n"
     "    customer_id: UUID of the customer"},
};


// There is a way to add entries and three ways to read them, but none to change or delete one,
// which keeps the log append-only. list and history_for_subject differ in size: for a subject with
// 1200 entries, list without a limit returns the newest 500, while the history returns all 1200.
// Use list with limit and offset where a subject may have a long history, since the other method
// builds the whole result at once.
const MethodRow kActivityLogsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<23>)), {},
     "Whether the activity-logs backend is available on this engine build.",
     "-> bool"},
    {"record", KPY_METHOD(activity_logs_record), kActivityLogsRecordParams,
     "Record an activity log entry.\n\n"
     "`actor_kind` is one of user, system, integration, agent (default user).",
     "-> ActivityLogEntry",
     "Args:\n"
     "    subject_type: Type of the record the entry is about, free text (e.g. sales_order)\n"
     "    subject_id: UUID of that record (not checked)\n"
     "    action: Machine action key, free text (e.g. status_changed)\n"
     "    summary: Human-readable summary\n"
     "    actor_kind: Who acted: an ActorKind text (default None: \"user\")\n"
     "    actor: Who acted, free text (default None: none)\n"
     "    metadata: Any JSON value as text (default None: JSON null)"},
    {"get", KPY_METHOD(activity_logs_get), kActivityLogsGetParams,
     "Get an activity log entry by ID.",
     "-> ActivityLogEntry | None",
     "Args:\n"
     "    id: UUID of the entry\n"
     "\n"
     "Returns:\n"
     "    The entry, or None when no entry has that id."},
    {"list", KPY_METHOD(activity_logs_list), kActivityLogsListParams,
     "List activity log entries, most recent first.",
     "-> list[ActivityLogEntry]",
     "Args:\n"
     "    subject_type: Only entries with this subject type; an empty text matches only empty\n"
     "        ones (default None: any)\n"
     "    subject_id: Only entries about this subject UUID (default None: any)\n"
     "    action: Only entries with this action key (default None: any)\n"
     "    actor_kind: Only entries by this ActorKind text (default None: any)\n"
     "    limit: Most entries to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Entries to skip, in the list's order, before the first one returned (default\n"
     "        none)"},
    {"history_for_subject", KPY_METHOD(activity_logs_history_for_subject), kActivityLogsHistoryForSubjectParams,
     "Full history for a single subject, most recent first.",
     "-> list[ActivityLogEntry]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Unlike list, this returns every entry of the subject, with no limit.\n"
     "\n"
     "Args:\n"
     "    subject_type: Type of the subject record\n"
     "    subject_id: UUID of the subject record"},
};

// Besides companies this table covers contacts, shipping addresses and price overrides, the last
// two for reading alone. Addresses come default first, then oldest first: if A, B and C were added
// in that order and B is the default, the result is B, A, C. Deleting a company affects its
// relations differently: addresses and overrides go with it, but contacts survive and still list
// the deleted id, so code that follows company_ids must expect get to return None.
const MethodRow kCompaniesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<12>)), {},
     "Whether the companies backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(companies_create), kCompaniesCreateParams,
     "Create a company.",
     "-> Company",
     "Args:\n"
     "    name: Name of the company, any text\n"
     "    reference: Your own account reference (default None)\n"
     "    email: E-mail address, not checked (default None)\n"
     "    phone: Phone number, not checked (default None)\n"
     "    currency: Trading currency, three letters in any case (default None: \"USD\")\n"
     "    payment_terms_days: Payment terms in days, any signed whole number (default None:\n"
     "        none)\n"
     "    tags: Free-form tags, order and duplicates kept (default None: no tags)\n"
     "    metadata: Any JSON value as text (default None: JSON null)"},
    {"get", KPY_METHOD(companies_get), kCompaniesGetParams,
     "Get a company by ID.",
     "-> Company | None",
     "Args:\n"
     "    id: UUID of the company\n"
     "\n"
     "Returns:\n"
     "    The company, or None when no company has that id."},
    {"update", KPY_METHOD(companies_update), kCompaniesUpdateParams,
     "Update a company (partial update; omitted fields are unchanged).",
     "-> Company",
     "Args:\n"
     "    id: UUID of the company\n"
     "    name: New name (default None: unchanged)\n"
     "    reference: New account reference (default None: unchanged; it cannot be cleared)\n"
     "    email: New e-mail address (default None: unchanged; it cannot be cleared)\n"
     "    phone: New phone number (default None: unchanged; it cannot be cleared)\n"
     "    currency: New currency, three letters in any case (default None: unchanged)\n"
     "    payment_terms_days: New payment terms in days (default None: unchanged)\n"
     "    status: New status: a CompanyStatus text (default None: unchanged)\n"
     "    tags: Replaces all tags; an empty list removes them (default None: unchanged)\n"
     "    metadata: Replaces the metadata: any JSON value as text (default None: unchanged)"},
    {"list", KPY_METHOD(companies_list), kCompaniesListParams,
     "List companies matching the filter.",
     "-> list[Company]",
     "Args:\n"
     "    status: Only companies with this CompanyStatus text (default None: any)\n"
     "    search: Only companies whose name, reference or e-mail contains this text, ASCII\n"
     "        letters in any case (default None)\n"
     "    limit: Most companies to return (default None: 500; any larger value counts as 1000)\n"
     "    offset: Companies to skip, in the list's order, before the first one returned\n"
     "        (default none)\n"
     "\n"
     "Returns:\n"
     "    The companies ordered by name."},
    {"delete", KPY_METHOD(companies_delete), kCompaniesDeleteParams,
     "Delete a company.",
     "-> None",
     "Deleting a company also removes its shipping addresses and price overrides; contacts\n"
     "keep its id.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the company; an id no company has is not an error"},
    {"list_addresses", KPY_METHOD(companies_list_addresses), kCompaniesListAddressesParams,
     "List a company's shipping addresses.",
     "-> list[CompanyShippingAddress]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    id: UUID of the company\n"
     "\n"
     "Returns:\n"
     "    The addresses, default ones first, then oldest first."},
    {"list_price_overrides", KPY_METHOD(companies_list_price_overrides), kCompaniesListPriceOverridesParams,
     "List a company's product price overrides.",
     "-> list[CompanyPriceOverride]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "The engine never applies these prices: no pricing, cart or order reads them.\n"
     "\n"
     "Args:\n"
     "    id: UUID of the company"},
    {"create_contact", KPY_METHOD(companies_create_contact), kCompaniesCreateContactParams,
     "Create a contact linked to one or more companies.",
     "-> Contact",
     "Args:\n"
     "    first_name: First name, any text\n"
     "    last_name: Last name (default None)\n"
     "    email: E-mail address, not checked (default None)\n"
     "    phone: Phone number, not checked (default None)\n"
     "    title: Job title (default None)\n"
     "    company_ids: UUIDs of the companies the contact belongs to, not checked; at least\n"
     "        one is required, so None (the default) fails"},
    {"get_contact", KPY_METHOD(companies_get_contact), kCompaniesGetContactParams,
     "Get a contact by ID.",
     "-> Contact | None",
     "Args:\n"
     "    id: UUID of the contact\n"
     "\n"
     "Returns:\n"
     "    The contact, or None when no contact has that id."},
    {"list_contacts", KPY_METHOD(companies_list_contacts), kCompaniesListContactsParams,
     "List contacts for a company.",
     "-> list[Contact]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    company_id: UUID of the company\n"
     "\n"
     "Returns:\n"
     "    The active contacts linked to it, ordered by first name."},
};

// list takes no limit or offset, unlike the lists of the other areas, so its cost grows with the
// number of customers; count gives the number without building the records. The empty braces in
// those two rows go with entry points that take no arguments. phone is described twice, briefly in
// the doc text and more fully in the trailing text, so both need to change together. Its rule
// counts digits and not characters: "12-34-567" has seven and passes, "12-34-56" has six and is
// refused.
const MethodRow kCustomersMethods[] = {
    {"create", KPY_METHOD(customers_create), kCustomersCreateParams,
     "Create a new customer.\n\nArgs:\n    email: Customer email address (required)\n"
     "    first_name: First name (required)\n    last_name: Last name (required)\n"
     "    phone: Phone number (optional)\n"
     "    accepts_marketing: Marketing opt-in (optional, default False)\n\nReturns:\n"
     "    Customer: The created customer",
     "-> Customer",
     "Args:\n"
     "    +phone: Default None: no phone. A text needs 7 to 15 digits and may hold only digits, blanks,\n"
     "        \"(\", \")\", \"+\" and \"-\"; \"\" is refused"},
    {"get", KPY_METHOD(customers_get), kCustomersGetParams,
     "Get a customer by ID.\n\nArgs:\n    id: Customer UUID\n\nReturns:\n"
     "    Customer or None if not found",
     "-> Customer | None"},
    {"get_by_email", KPY_METHOD(customers_get_by_email), kCustomersGetByEmailParams,
     "Get a customer by email.\n\nArgs:\n"
     "    email: Customer email address\n\nReturns:\n    Customer or None if not found",
     "-> Customer | None"},
    {"list", KPY_METHOD(customers_list), {},
     "List all customers.\n\nReturns:\n    List[Customer]: All customers",
     "-> list[Customer]"},
    {"count", KPY_METHOD(customers_count), {},
     "Count customers.\n\nReturns:\n    int: Number of customers",
     "-> int"},
};

// The columns are name, getter, setter, doc, closure and type annotation, the first five in the
// order of Python's PyGetSetDef. A null setter makes the attribute read-only. The id and the two
// instants need their own getters because CustomerPy stores them in binary form. Rows may stop
// early, but status has to spell out a null closure to reach the annotation column.
const AttrRow kCustomerFields[] = {
    {"id", get_uuid_text<CustomerPy, &CustomerPy::id>, nullptr, nullptr},
    {"email", get_field<CustomerPy, &CustomerPy::email>, nullptr, nullptr},
    {"first_name", get_field<CustomerPy, &CustomerPy::first_name>, nullptr, nullptr},
    {"last_name", get_field<CustomerPy, &CustomerPy::last_name>, nullptr, nullptr},
    {"phone", get_field<CustomerPy, &CustomerPy::phone>, nullptr, nullptr},
    {"status", get_field<CustomerPy, &CustomerPy::status>, nullptr, nullptr, nullptr, "str @CustomerStatus"},
    {"accepts_marketing", get_field<CustomerPy, &CustomerPy::accepts_marketing>, nullptr, nullptr},
    {"created_at", get_instant_text<CustomerPy, &CustomerPy::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<CustomerPy, &CustomerPy::updated_at>, nullptr, nullptr},
};

// Kept apart from the fields because the value comes from a function and not from a member of
// CustomerPy. The "str" has to be written out, as customer_full_name returns a bare PyObject* that
// says nothing about the type.
const AttrRow kCustomerGetters[] = {
    {"full_name", customer_full_name, nullptr, "Get the full name.", nullptr, "str"},
};

// Every getter here is get_field, including those for the id and the instants, because CompanyPy
// already holds them as text. metadata is handed over as JSON text, so a caller who wants its
// contents has to parse it, and gets "null" as text, not None, for a company without metadata.
const AttrRow kCompanyFields[] = {
    {"id", get_field<CompanyPy, &CompanyPy::id>, nullptr, nullptr},
    {"name", get_field<CompanyPy, &CompanyPy::name>, nullptr, nullptr},
    {"reference", get_field<CompanyPy, &CompanyPy::reference>, nullptr, nullptr},
    {"email", get_field<CompanyPy, &CompanyPy::email>, nullptr, nullptr},
    {"phone", get_field<CompanyPy, &CompanyPy::phone>, nullptr, nullptr},
    {"currency", get_field<CompanyPy, &CompanyPy::currency>, nullptr, "ISO 4217 currency code"},
    {"payment_terms_days", get_field<CompanyPy, &CompanyPy::payment_terms_days>, nullptr, nullptr},
    {"status", get_field<CompanyPy, &CompanyPy::status>, nullptr, "active, inactive", nullptr, "str @CompanyStatus"},
    {"tags", get_field<CompanyPy, &CompanyPy::tags>, nullptr, nullptr},
    {"metadata", get_field<CompanyPy, &CompanyPy::metadata>, nullptr, "Metadata as a JSON string"},
    {"created_at", get_field<CompanyPy, &CompanyPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<CompanyPy, &CompanyPy::updated_at>, nullptr, nullptr},
};

using AddressPy = CompanyShippingAddressPy;
// The attributes are read-only, so assigning to is_default on an address object raises an error
// instead of changing the stored address. More than one address of a company may carry the flag;
// code looking for "the" default should be ready for several or none.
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
// price goes out as text, so Python code should build a Decimal from it directly; going through
// float would lose the exactness the string preserves. The currency stands beside it because the
// text of the price does not include one.
const AttrRow kCompanyPriceOverrideFields[] = {
    {"company_id", get_field<OverridePy, &OverridePy::company_id>, nullptr, nullptr},
    {"product_id", get_field<OverridePy, &OverridePy::product_id>, nullptr, nullptr},
    {"price", get_field<OverridePy, &OverridePy::price>, nullptr, "Exact decimal string"},
    {"currency", get_field<OverridePy, &OverridePy::currency>, nullptr, "ISO 4217 currency code"},
    {"created_at", get_field<OverridePy, &OverridePy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<OverridePy, &OverridePy::updated_at>, nullptr, nullptr},
};

// is_active matters when comparing methods: list_contacts returns active contacts alone, while
// get_contact looks up by id, so a contact found by id can be absent from its company's list.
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

// These rows have no setters: the rules read from a segment are a snapshot. To change a rule,
// build SegmentRuleInput objects and pass the complete new list to Segments.update, which replaces
// every stored rule.
const AttrRow kSegmentRuleFields[] = {
    {"field", get_field<SegmentRulePy, &SegmentRulePy::field>, nullptr, nullptr},
    {"operator", get_field<SegmentRulePy, &SegmentRulePy::operator_>, nullptr, nullptr, nullptr, "str @SegmentOperator"},
    {"value", get_field<SegmentRulePy, &SegmentRulePy::value>, nullptr, nullptr},
};

using RuleInputPy = SegmentRuleInputPy;
// The one table here with setters. set_field is given the C++ member, whose name can differ from
// the Python one (operator_ against "operator"), so the closure supplies the attribute name, and
// both texts in a row must agree. The const_cast is needed because the closure slot is not const;
// the literal behind it must not be written to, as modifying a string literal is undefined
// behaviour.
const AttrRow kSegmentRuleInputFields[] = {
    {"field", get_field<RuleInputPy, &RuleInputPy::field>,
     set_field<RuleInputPy, &RuleInputPy::field>, nullptr, const_cast<char*>("field")},
    {"operator", get_field<RuleInputPy, &RuleInputPy::operator_>,
     set_field<RuleInputPy, &RuleInputPy::operator_>, nullptr, const_cast<char*>("operator")},
    {"value", get_field<RuleInputPy, &RuleInputPy::value>,
     set_field<RuleInputPy, &RuleInputPy::value>, nullptr, const_cast<char*>("value")},
};

// The rules row names the element type twice: SegmentRulePy as a template argument and
// cls::SegmentRule as the closure. The two must match, because the class fixes the size and the
// deallocator of the objects that hold the elements. The closure slot also takes plain text
// elsewhere, so the compiler does not catch a wrong class. Taking the address before SegmentRule
// is defined further down is fine; nothing is read from it at this point.
const AttrRow kSegmentFields[] = {
    {"id", get_field<SegmentPy, &SegmentPy::id>, nullptr, nullptr},
    {"name", get_field<SegmentPy, &SegmentPy::name>, nullptr, nullptr},
    {"description", get_field<SegmentPy, &SegmentPy::description>, nullptr, nullptr},
    {"segment_type", get_field<SegmentPy, &SegmentPy::segment_type>, nullptr, nullptr, nullptr, "str @SegmentType"},
    {"rules", get_record_list<SegmentPy, SegmentRulePy, &SegmentPy::rules>, nullptr, nullptr,
     &cls::SegmentRule},
    {"member_count", get_field<SegmentPy, &SegmentPy::member_count>, nullptr, nullptr},
    {"created_at", get_field<SegmentPy, &SegmentPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<SegmentPy, &SegmentPy::updated_at>, nullptr, nullptr},
};

using MembershipPy = SegmentMembershipPy;
// joined_at is the time of the first add: adding the same customer again returns the existing
// membership, so the value does not move. The customer id is not checked against the customers, so
// looking it up may find nothing.
const AttrRow kSegmentMembershipFields[] = {
    {"segment_id", get_field<MembershipPy, &MembershipPy::segment_id>, nullptr, nullptr},
    {"customer_id", get_field<MembershipPy, &MembershipPy::customer_id>, nullptr, nullptr},
    {"joined_at", get_field<MembershipPy, &MembershipPy::joined_at>, nullptr, nullptr},
};

using EntryPy = ActivityLogEntryPy;
// subject_type and subject_id together say what an entry is about, and history_for_subject needs
// both. The type is free text compared as stored, so callers should settle on one spelling per
// kind of record. actor_kind comes from a closed set, while actor may be None.
const AttrRow kActivityLogEntryFields[] = {
    {"id", get_field<EntryPy, &EntryPy::id>, nullptr, nullptr},
    {"subject_type", get_field<EntryPy, &EntryPy::subject_type>, nullptr,
     "Subject record type (e.g. sales_order)"},
    {"subject_id", get_field<EntryPy, &EntryPy::subject_id>, nullptr, nullptr},
    {"action", get_field<EntryPy, &EntryPy::action>, nullptr,
     "Machine action key (e.g. status_changed)"},
    {"summary", get_field<EntryPy, &EntryPy::summary>, nullptr, nullptr},
    {"actor_kind", get_field<EntryPy, &EntryPy::actor_kind>, nullptr,
     "user, system, integration, agent", nullptr, "str @ActorKind"},
    {"actor", get_field<EntryPy, &EntryPy::actor>, nullptr, nullptr},
    {"metadata", get_field<EntryPy, &EntryPy::metadata>, nullptr, "Metadata as a JSON string"},
    {"created_at", get_field<EntryPy, &EntryPy::created_at>, nullptr, "RFC3339 timestamp"},
};

// verified_purchase, helpful_count and reported_count cannot be set through reviews_update: the
// first is given at creation, and the counters move through mark_helpful and mark_reported. An
// object already held by Python does not follow later changes, so read the review again to see a
// new count.
const AttrRow kReviewFields[] = {
    {"id", get_field<ReviewPy, &ReviewPy::id>, nullptr, nullptr},
    {"product_id", get_field<ReviewPy, &ReviewPy::product_id>, nullptr, nullptr},
    {"customer_id", get_field<ReviewPy, &ReviewPy::customer_id>, nullptr, nullptr},
    {"rating", get_field<ReviewPy, &ReviewPy::rating>, nullptr, nullptr},
    {"title", get_field<ReviewPy, &ReviewPy::title>, nullptr, nullptr},
    {"body", get_field<ReviewPy, &ReviewPy::body>, nullptr, nullptr},
    {"status", get_field<ReviewPy, &ReviewPy::status>, nullptr, nullptr, nullptr, "str @ReviewStatus"},
    {"verified_purchase", get_field<ReviewPy, &ReviewPy::verified_purchase>, nullptr, nullptr},
    {"helpful_count", get_field<ReviewPy, &ReviewPy::helpful_count>, nullptr, nullptr},
    {"reported_count", get_field<ReviewPy, &ReviewPy::reported_count>, nullptr, nullptr},
    {"created_at", get_field<ReviewPy, &ReviewPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<ReviewPy, &ReviewPy::updated_at>, nullptr, nullptr},
};

// average_rating is 0.0 when the product has no approved review. As a real rating is at least 1,
// code should test total_reviews before showing the average, or an unrated product looks like a
// very badly rated one. For the distribution, the count of n-star reviews is at index n - 1, so 4
// stars are at index 3.
const AttrRow kReviewSummaryFields[] = {
    {"product_id", get_field<ReviewSummaryPy, &ReviewSummaryPy::product_id>, nullptr, nullptr},
    {"average_rating", get_field<ReviewSummaryPy, &ReviewSummaryPy::average_rating>, nullptr,
     nullptr},
    {"total_reviews", get_field<ReviewSummaryPy, &ReviewSummaryPy::total_reviews>, nullptr,
     nullptr},
    {"rating_distribution", get_field<ReviewSummaryPy, &ReviewSummaryPy::rating_distribution>,
     nullptr, "Counts for 1..5 stars (index 0 = 1 star)"},
};

// The time is called added_at and there is no updated_at, since an item is not changed while it is
// on the list. note, variant_id and priority can be None; quantity is a number in every item, and
// 0 is a valid one.
const AttrRow kWishlistItemFields[] = {
    {"product_id", get_field<WishlistItemPy, &WishlistItemPy::product_id>, nullptr, nullptr},
    {"variant_id", get_field<WishlistItemPy, &WishlistItemPy::variant_id>, nullptr, nullptr},
    {"added_at", get_field<WishlistItemPy, &WishlistItemPy::added_at>, nullptr, nullptr},
    {"note", get_field<WishlistItemPy, &WishlistItemPy::note>, nullptr, nullptr},
    {"quantity", get_field<WishlistItemPy, &WishlistItemPy::quantity>, nullptr, nullptr},
    {"priority", get_field<WishlistItemPy, &WishlistItemPy::priority>, nullptr, nullptr},
};

// items works like the rules of a segment: WishlistItemPy and cls::WishlistItem have to describe
// the same record. The items come along with the wishlist, so no separate call is needed to read
// them, but appending to the Python list does not store anything; that takes add_item.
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

// The member initialisers must follow the order in which ClassDecl declares its members, as C++
// requires for designated initialisers, so a new one cannot be put just anywhere. The tables have
// static storage and stay valid for as long as the class does. basicsize and dealloc belong
// together: both are those of ApiObject, the layout the service classes share.
ClassDecl Customers{
    .name = "Customers",
    .doc = "Customer management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCustomersMethods,
    .enums = kCustomersEnums,
};

// CustomerPy has std::string members, so releasing the object's memory is not enough; their
// destructors must run too. That is why dealloc_record is instantiated with the same record type
// as basicsize, and both must change together. This is the one class here with a repr of its own
// and with computed getters.
ClassDecl Customer{
    .name = "Customer",
    .doc = "Customer data returned from operations.",
    .basicsize = sizeof(RecordObject<CustomerPy>),
    .dealloc = dealloc_record<CustomerPy>,
    .repr = customer_repr,
    .fields = kCustomerFields,
    .getters = kCustomerGetters,
};

// Works as the entry point to the area: its methods return Review and ReviewSummary objects. It
// has no data attributes, so there is no fields table.
ClassDecl Reviews{
    .name = "Reviews",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kReviewsMethods,
    .enums = kReviewsEnums,
};

// No constructor is declared, unlike for SegmentRuleInput: reviews are obtained from the methods
// of Reviews.
ClassDecl Review{
    .name = "Review",
    .basicsize = sizeof(RecordObject<ReviewPy>),
    .dealloc = dealloc_record<ReviewPy>,
    .fields = kReviewFields,
};

// A computed result and not a stored record, which is why it has neither an id nor timestamps. It
// describes the moment of the call; approving another review requires a new get_summary.
ClassDecl ReviewSummary{
    .name = "ReviewSummary",
    .basicsize = sizeof(RecordObject<ReviewSummaryPy>),
    .dealloc = dealloc_record<ReviewSummaryPy>,
    .fields = kReviewSummaryFields,
};

// No enums entry is needed, because no wishlist parameter or attribute carries an "@" annotation.
// Adding one would call for an enum table here, as in Reviews.
ClassDecl Wishlists{
    .name = "Wishlists",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kWishlistsMethods,
};

// Holds its items inside the record, so the vector and the texts in it are released together with
// this object.
ClassDecl Wishlist{
    .name = "Wishlist",
    .basicsize = sizeof(RecordObject<WishlistPy>),
    .dealloc = dealloc_record<WishlistPy>,
    .fields = kWishlistFields,
};

// Produced in two ways: as an element of Wishlist.items and as the result of add_item. Both rely
// on this declaration, so changing its record type affects get_record_list in kWishlistFields and
// create_wishlist_item_pyobject.
ClassDecl WishlistItem{
    .name = "WishlistItem",
    .basicsize = sizeof(RecordObject<WishlistItemPy>),
    .dealloc = dealloc_record<WishlistItemPy>,
    .fields = kWishlistItemFields,
};

// Its enums table serves the record classes as well: Segment refers to SegmentType and SegmentRule
// to SegmentOperator, though neither declares an enum itself.
ClassDecl Segments{
    .name = "Segments",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSegmentsMethods,
    .enums = kSegmentsEnums,
};

// Carries the rules and the member count but not the members, so its size does not grow with the
// membership.
ClassDecl Segment{
    .name = "Segment",
    .basicsize = sizeof(RecordObject<SegmentPy>),
    .dealloc = dealloc_record<SegmentPy>,
    .fields = kSegmentFields,
};

// The reading counterpart of SegmentRuleInput. The sizes are computed from different record types,
// so the two classes are not interchangeable even though their attributes have the same names.
ClassDecl SegmentRule{
    .name = "SegmentRule",
    .basicsize = sizeof(RecordObject<SegmentRulePy>),
    .dealloc = dealloc_record<SegmentRulePy>,
    .fields = kSegmentRuleFields,
};

// The one class in this area that declares a constructor. A wrong operator does not fail at
// construction: an object made with "nope" exists normally, and the error appears when it is
// passed to Segments.create or update. Likewise "Between" is kept as typed and matched without
// regard to case at that later point. A new attribute needs a row in the fields table, an entry in
// the constructor's parameters and a line in the stub text.
ClassDecl SegmentRuleInput{
    .name = "SegmentRuleInput",
    .doc = "A segment rule (field/operator/value) passed to create/update.",
    .basicsize = sizeof(RecordObject<SegmentRuleInputPy>),
    .dealloc = dealloc_record<SegmentRuleInputPy>,
    .constructor = construct_segment_rule_input,
    .fields = kSegmentRuleInputFields,
    .init_params = kConstructSegmentRuleInputParams,
    .init_stub_doc =
        "The texts are not checked here; the operator is checked when the rule is passed to\n"
        "Segments.create or update, and no rule is ever evaluated against customers.\n"
        "\n"
        "Args:\n"
        "    field: Name of the field the rule is about, free text\n"
        "    operator: A SegmentOperator text, in any letter case\n"
        "    value: The value to compare with, free text (not parsed, also for \"between\" and\n"
        "        \"in\")",
};

// Returned by add_member and list_members. is_member answers with a plain bool, so use one of the
// others when the joining time is needed.
ClassDecl SegmentMembership{
    .name = "SegmentMembership",
    .doc = "",
    .basicsize = sizeof(RecordObject<SegmentMembershipPy>),
    .dealloc = dealloc_record<SegmentMembershipPy>,
    .fields = kSegmentMembershipFields,
};

// The conventions in the doc text apply to the arguments too: metadata is passed to record as JSON
// text, so a plain string value needs its own quotes inside the text, as in '"done"'.
ClassDecl ActivityLogs{
    .name = "ActivityLogs",
    .doc = "Activity log operations. Metadata crosses as a JSON string, enums as\n"
           "snake_case strings, timestamps as RFC3339 strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kActivityLogsMethods,
    .enums = kActivityLogsEnums,
};

// Append-only shows in the interface: the fields have no setters and ActivityLogs has no update or
// delete. A mistaken entry is therefore corrected by recording another one.
ClassDecl ActivityLogEntry{
    .name = "ActivityLogEntry",
    .doc = "A single append-only activity log entry for a subject record.",
    .basicsize = sizeof(RecordObject<ActivityLogEntryPy>),
    .dealloc = dealloc_record<ActivityLogEntryPy>,
    .fields = kActivityLogEntryFields,
};

// Also the way to contacts, addresses and price overrides, which have record classes of their own
// below but no service class.
ClassDecl Companies{
    .name = "Companies",
    .doc = "B2B company (account) operations. Money is exchanged as exact decimal\n"
           "strings, timestamps as RFC 3339 strings, enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCompaniesMethods,
    .enums = kCompaniesEnums,
};

// A snapshot of the stored company. Companies.update returns a Company with the new values, while
// objects read earlier keep the old ones.
ClassDecl Company{
    .name = "Company",
    .doc = "A B2B company / account. Metadata crosses as a JSON string.",
    .basicsize = sizeof(RecordObject<CompanyPy>),
    .dealloc = dealloc_record<CompanyPy>,
    .fields = kCompanyFields,
};

// Obtained through list_addresses, which returns all addresses of a company in one list; there is
// no lookup of a single address by its id.
ClassDecl CompanyShippingAddress{
    .name = "CompanyShippingAddress",
    .doc = "A shipping address belonging to a company.",
    .basicsize = sizeof(RecordObject<CompanyShippingAddressPy>),
    .dealloc = dealloc_record<CompanyShippingAddressPy>,
    .fields = kCompanyShippingAddressFields,
};

// Informational for callers: the engine does not apply these prices, so code that wants a
// company's special price in an order has to read it here and use it itself.
ClassDecl CompanyPriceOverride{
    .name = "CompanyPriceOverride",
    .doc = "A company-specific product price override. Money is an exact decimal string.",
    .basicsize = sizeof(RecordObject<CompanyPriceOverridePy>),
    .dealloc = dealloc_record<CompanyPriceOverridePy>,
    .fields = kCompanyPriceOverrideFields,
};

// The link to companies is held on this side, in company_ids; Company has no list of its contacts,
// so going from a company to its people takes list_contacts.
ClassDecl Contact{
    .name = "Contact",
    .doc = "A contact associated with one or more companies.",
    .basicsize = sizeof(RecordObject<ContactPy>),
    .dealloc = dealloc_record<ContactPy>,
    .fields = kContactFields,
};

}  // namespace cls
}  // namespace kestrune::py
