// Python classes of the serials and quality area: SerialsApi and QualityApi
// with their method tables, and the read-only SerialNumber, Inspection,
// NonConformance and QualityHold snapshots. No class carries documentation;
// each method's documentation is its text signature (the list methods add
// one sentence).

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/serials_quality/bindings.hpp"
#include "engine/domains/quality/model.hpp"
#include "engine/domains/serials/model.hpp"

namespace kestrune::py {
namespace {

using quality::Inspection;
using quality::NonConformance;
using quality::QualityHold;
using serials::SerialNumber;


// Shared note for the sets whose texts are matched without regard to case, so that their wording
// stays the same.
constexpr const char* kCaseIgnoredOrRefused = "case is ignored; any other text is refused";

// A record reads its status by the status's name ("Available"), spelled
// otherwise than the texts the methods take ("available"): a set of its own.
constexpr const char* kReadBack = "the texts a record reads back";

// Each entry pairs a set name with a function that yields its texts and a note on how they are
// used. The names are what "@SerialStatus" and "@SerialStatusName" refer to in the parameter and
// attribute tables: the first set is what change_status takes, the second what the status
// attribute gives back.
const EnumDecl kSerialsEnums[] = {
    {"SerialStatus", settable_serial_status_texts, "the text is lower-cased first; any other text is refused"},
    {"SerialStatusName",
     enum_texts<serials::SerialStatus, serials::kSerialStatusCount, serials::serial_status_variant_name>, kReadBack},
};

// The creation methods and the list filters read inspection types and
// severities from two tables of the same words; one name for each set lets
// the stub writer refuse them if they ever differ.
const EnumDecl kQualityEnums[] = {
    {"InspectionType", new_inspection_type_texts, kCaseIgnoredOrRefused},
    {"InspectionType",
     enum_texts<quality::InspectionType, quality::kInspectionTypeCount, quality::inspection_type_text>,
     kCaseIgnoredOrRefused},
    {"InspectionStatus",
     enum_texts<quality::InspectionStatus, quality::kInspectionStatusCount, quality::inspection_status_text>,
     kCaseIgnoredOrRefused},
    {"NewNcrSource", new_ncr_source_texts, kCaseIgnoredOrRefused},
    {"NcrSource",
     enum_texts<quality::NonConformanceSource, quality::kNonConformanceSourceCount, quality::ncr_source_text>,
     kCaseIgnoredOrRefused},
    {"NcrSeverity", new_ncr_severity_texts, kCaseIgnoredOrRefused},
    {"NcrSeverity", enum_texts<quality::Severity, quality::kSeverityCount, quality::severity_text>,
     kCaseIgnoredOrRefused},
    {"NcrStatus", enum_texts<quality::NcrStatus, quality::kNcrStatusCount, quality::ncr_status_text>,
     "the text is lower-cased first; any other text is refused"},
    {"InspectionStatusName",
     enum_texts<quality::InspectionStatus, quality::kInspectionStatusCount, quality::inspection_status_name>,
     kReadBack},
    {"NcrStatusName", enum_texts<quality::NcrStatus, quality::kNcrStatusCount, quality::ncr_status_name>, kReadBack},
    {"InspectionTypeName", enum_texts<quality::InspectionType, quality::inspection_type_name>, kReadBack},
    {"NcrSourceName", enum_texts<quality::NonConformanceSource, quality::ncr_source_name>, kReadBack},
    {"NcrSeverityName", enum_texts<quality::Severity, quality::severity_name>, kReadBack},
    {"HoldTypeName", enum_texts<quality::HoldType, quality::hold_type_name>, kReadBack},
};

// Each row binds a Python name to its entry point, parameter table, summary sentence, return
// annotation and help text. The table must be the one declared beside that entry point in
// bindings.hpp, since the signature shown to Python comes from it. List has an empty table because
// its function takes no arguments.
const MethodRow kSerialsMethods[] = {
    {"create", KPY_METHOD(serials_create), kSerialsCreateParams, "",
     "-> SerialNumber",
     "A new serial number is \"Available\".\n\n"
     "Args:\n"
     "    sku: SKU of the serialised unit\n"
     "    serial: The serial text, unique and stored as given (an empty text too)\n"
     "        (default None: one is generated, \"SN-\" and 12 hexadecimal digits)"},
    {"get_by_serial", KPY_METHOD(serials_get_by_serial), kSerialsGetBySerialParams, "",
     "-> SerialNumber | None",
     "Args:\n"
     "    serial: The serial text, compared exactly (case included)\n\n"
     "Returns:\n"
     "    The serial number, or None when no serial has that text"},
    {"list", KPY_METHOD(serials_list), {}, "",
     "-> list[SerialNumber]",
     "At most 100 serial numbers, the newest first, of every status; no argument pages or filters past\n"
     "them: a host that needs the others (a SKU's available units past the 100 newest) reads the\n"
     "serial_numbers table itself, as the README's recipe does (docs/lists.md)."},
    {"change_status", KPY_METHOD(serials_change_status), kSerialsChangeStatusParams, "",
     "-> SerialNumber",
     "No transition is checked: the status given replaces any current one.\n\n"
     "Args:\n"
     "    id: The serial number's UUID\n"
     "    status: The new status, a SerialStatus text in any case (\"quarantine\" means \"quarantined\")"},
};

// Same row layout as the serials table. Only the two list methods fill the summary column; the
// others leave it empty and start with the help text. The limits, defaults and accepted forms
// stated in these texts are promises to Python callers, so a change in an entry point's behaviour
// has to be carried over here by hand.
const MethodRow kQualityMethods[] = {
    {"create_inspection", KPY_METHOD(quality_create_inspection), kQualityCreateInspectionParams,
     "",
     "-> Inspection",
     "A new inspection is \"Pending\" and has no items.\n\n"
     "Args:\n"
     "    reference_type: What kind of record is inspected (free text, e.g. \"purchase_order\")\n"
     "    reference_id: UUID of the record inspected\n"
     "    inspection_type: An InspectionType text in any case\n"
     "    inspector_id: Who inspects, as free text (default None: nobody yet)"},
    {"get_inspection", KPY_METHOD(quality_get_inspection), kQualityGetInspectionParams, "",
     "-> Inspection | None",
     "Args:\n"
     "    id: The inspection's UUID\n\n"
     "Returns:\n"
     "    The inspection, or None when no inspection has that id"},
    {"list_inspections", KPY_METHOD(quality_list_inspections), kQualityListInspectionsParams,
     "List inspections with optional filtering and pagination.",
     "-> list[Inspection]",
     "Args:\n"
     "    inspection_type: Only inspections of this InspectionType text, any case (default None: any type)\n"
     "    status: Only inspections in this InspectionStatus text, any case (default None: every status)\n"
     "    reference_type: Only inspections of this reference type, compared as given (default None: any)\n"
     "    reference_id: Only inspections of the record with this UUID (default None: any)\n"
     "    inspector_id: Only inspections by this inspector, compared as given (default None: anyone)\n"
     "    from_date: Only inspections created at or after this RFC 3339 timestamp (default None: no bound)\n"
     "    to_date: Only inspections created at or before this RFC 3339 timestamp (default None: no bound)\n"
     "    limit: Most inspections to return, capped at 1000 (default None: 500)\n"
     "    offset: Inspections to skip first, newest first order (default None: 0)"},
    {"complete_inspection", KPY_METHOD(quality_complete_inspection), kQualityCompleteInspectionParams,
     "",
     "-> Inspection",
     "The status follows from the items' results; an inspection without items, as this class creates\n"
     "them, stays \"InProgress\".\n\n"
     "Args:\n"
     "    id: The inspection's UUID"},
    {"create_ncr", KPY_METHOD(quality_create_ncr), kQualityCreateNcrParams,
     "",
     "-> NonConformance",
     "A new report is \"Open\".\n\n"
     "Args:\n"
     "    sku: SKU of the goods that do not conform\n"
     "    description: What is wrong\n"
     "    quantity_affected: Units affected (a float, kept to its significant digits)\n"
     "    source: Where the problem was found, a NewNcrSource text in any case\n"
     "    severity: How serious it is, an NcrSeverity text in any case"},
    {"list_ncrs", KPY_METHOD(quality_list_ncrs), kQualityListNcrsParams,
     "List non-conformance reports with optional filtering and pagination.",
     "-> list[NonConformance]",
     "Args:\n"
     "    source: Only reports of this NcrSource text, any case; no short forms here (default None: any)\n"
     "    severity: Only reports of this NcrSeverity text, any case (default None: any)\n"
     "    status: Only reports in this NcrStatus text, any case (default None: every status)\n"
     "    sku: Only reports for this SKU (default None: any)\n"
     "    lot_number: Only reports for this lot number (default None: any)\n"
     "    assigned_to: Only reports assigned to this person, compared as given (default None: anyone)\n"
     "    from_date: Only reports created at or after this RFC 3339 timestamp (default None: no bound)\n"
     "    to_date: Only reports created at or before this RFC 3339 timestamp (default None: no bound)\n"
     "    limit: Most reports to return, capped at 1000 (default None: 500)\n"
     "    offset: Reports to skip first, newest first order (default None: 0)"},
    {"create_hold", KPY_METHOD(quality_create_hold), kQualityCreateHoldParams, "",
     "-> QualityHold",
     "The hold's type is always \"QualityInspection\" and placed_by is empty. A hold is a record: it\n"
     "blocks nothing in inventory, so orders still hold and Inventory.adjust still takes the units it\n"
     "names; to keep them from sale the host takes them off with Inventory.adjust.\n\n"
     "Args:\n"
     "    sku: SKU of the goods held\n"
     "    reason: Why the goods are held\n"
     "    quantity: Units held (a float, kept to its significant digits)"},
    {"release_hold", KPY_METHOD(quality_release_hold), kQualityReleaseHoldParams,
     "",
     "-> QualityHold",
     "A hold is released once; releasing it again fails. The returned QualityHold shows no sign of the release.\n\n"
     "Args:\n"
     "    id: The hold's UUID\n"
     "    released_by: Who releases the hold, as free text\n"
     "    release_notes: Free-text notes on the release (default None: none)"},
};

// Enumerations show their variant names ("InProgress"), not the stored texts.
template <typename R, auto Member, auto Name>
PyObject* get_variant_name(PyObject* self, void*) {
  // Ties this getter to a Python text type derived from the member's own type, so changing the
  // member's type in the engine record changes the declared attribute type with it.
  KPY_ATTR_TYPE(get_variant_name<R, Member, Name>, TextTypeOf<attr_types::MemberType<R, Member>>);
  // The member and the naming function are template arguments, so each combination becomes a plain
  // function with the getter signature and the void* closure is not needed. The name is looked up
  // on each read: a status held as an enum value turns into a text such as "InProgress" only when
  // Python asks for it.
  return read_converted<R, Member>(self, [](auto value) { return text_to_py(Name(value)); });
}

// A row is the attribute name and its getter. No row supplies another function, so the snapshot
// cannot be changed from Python. The status row adds a type text at the end, which narrows plain
// str to the SerialStatusName set; the two must name the same words as serial_status_variant_name
// produces.
const AttrRow kSerialFields[] = {
    {"id", get_uuid_text<SerialNumber, &SerialNumber::id>, nullptr, nullptr},
    {"serial", get_field<SerialNumber, &SerialNumber::serial>, nullptr, nullptr},
    {"sku", get_field<SerialNumber, &SerialNumber::sku>, nullptr, nullptr},
    {"status", get_variant_name<SerialNumber, &SerialNumber::status, serials::serial_status_variant_name>, nullptr,
     nullptr, nullptr, "str @SerialStatusName"},
    {"created_at", get_instant_text<SerialNumber, &SerialNumber::created_at>, nullptr, nullptr},
};

// The two enum rows carry their own type texts and the rest rely on their getters. The items of an
// inspection are not among the attributes, although its status follows from them once it is
// completed. The record and both of its ids are stored in engine form, and the ids become text on
// each read.
const AttrRow kInspectionFields[] = {
    {"id", get_uuid_text<Inspection, &Inspection::id>, nullptr, nullptr},
    {"inspection_number", get_field<Inspection, &Inspection::inspection_number>, nullptr, nullptr},
    {"inspection_type", get_variant_name<Inspection, &Inspection::inspection_type, quality::inspection_type_name>,
     nullptr, nullptr, nullptr, "str @InspectionTypeName"},
    {"status", get_variant_name<Inspection, &Inspection::status, quality::inspection_status_name>, nullptr, nullptr,
     nullptr, "str @InspectionStatusName"},
    {"reference_type", get_field<Inspection, &Inspection::reference_type>, nullptr, nullptr},
    {"reference_id", get_uuid_text<Inspection, &Inspection::reference_id>, nullptr, nullptr},
    {"inspector_id", get_field<Inspection, &Inspection::inspector_id>, nullptr, nullptr},
    {"notes", get_field<Inspection, &Inspection::notes>, nullptr, nullptr},
    {"created_at", get_instant_text<Inspection, &Inspection::created_at>, nullptr, nullptr},
};

// Quantity_affected is a decimal in the record and is handed out as a float, so a value such as
// 0.1 reaches Python as the nearest double. The lot number, the assignee and the creation time can
// be filtered on in list_ncrs but are not attributes here, so a caller cannot read back what those
// filters matched.
const AttrRow kNcrFields[] = {
    {"id", get_uuid_text<NonConformance, &NonConformance::id>, nullptr, nullptr},
    {"ncr_number", get_field<NonConformance, &NonConformance::ncr_number>, nullptr, nullptr},
    {"sku", get_field<NonConformance, &NonConformance::sku>, nullptr, nullptr},
    {"description", get_field<NonConformance, &NonConformance::description>, nullptr, nullptr},
    {"status", get_variant_name<NonConformance, &NonConformance::status, quality::ncr_status_name>, nullptr, nullptr,
     nullptr, "str @NcrStatusName"},
    {"source", get_variant_name<NonConformance, &NonConformance::source, quality::ncr_source_name>, nullptr, nullptr,
     nullptr, "str @NcrSourceName"},
    {"severity", get_variant_name<NonConformance, &NonConformance::severity, quality::severity_name>, nullptr,
     nullptr, nullptr, "str @NcrSeverityName"},
    {"quantity_affected", get_decimal_f64<NonConformance, &NonConformance::quantity_affected>, nullptr, nullptr},
};

// Nothing about a release is exposed, which is why the object returned by release_hold looks the
// same as one still in force. Quantity_held is converted from decimal to float on reading, as in
// the report table.
const AttrRow kHoldFields[] = {
    {"id", get_uuid_text<QualityHold, &QualityHold::id>, nullptr, nullptr},
    {"sku", get_field<QualityHold, &QualityHold::sku>, nullptr, nullptr},
    {"reason", get_field<QualityHold, &QualityHold::reason>, nullptr, nullptr},
    {"quantity_held", get_decimal_f64<QualityHold, &QualityHold::quantity_held>, nullptr, nullptr},
    {"hold_type", get_variant_name<QualityHold, &QualityHold::hold_type, quality::hold_type_name>, nullptr, nullptr,
     nullptr, "str @HoldTypeName"},
    {"placed_by", get_field<QualityHold, &QualityHold::placed_by>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Basicsize and dealloc describe the same layout and must change together: the object is allocated
// with the size of ApiObject and torn down by the function written for it. The initialisers have
// to follow the order of the members in ClassDecl, as C++ requires for designated initialisers.
// The enums are listed here because this class's methods and the records they return refer to
// them.
ClassDecl QualityApi{
    .name = "QualityApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kQualityMethods,
    .enums = kQualityEnums,
};

// Inside this namespace the bare name Inspection means this declaration and hides the engine type,
// so the record has to be written quality::Inspection. The size and the dealloc function must be
// given the same record type, since dealloc has to destroy the very record that the object holds.
// This is the one record class here with a repr of its own.
ClassDecl Inspection{
    .name = "Inspection",
    .basicsize = sizeof(RecordObject<quality::Inspection>),
    .dealloc = dealloc_record<quality::Inspection>,
    .repr = inspection_repr,
    .fields = kInspectionFields,
};

// Sets no repr, so that member of the declaration keeps its default. Its status, source and
// severity attributes refer to sets declared on QualityApi, not here.
ClassDecl NonConformance{
    .name = "NonConformance",
    .basicsize = sizeof(RecordObject<quality::NonConformance>),
    .dealloc = dealloc_record<quality::NonConformance>,
    .fields = kNcrFields,
};

// Shares the layout of the other records: a RecordObject around the engine's hold, with the record
// type repeated in basicsize and dealloc. Both create_hold and release_hold are documented as
// returning this class.
ClassDecl QualityHold{
    .name = "QualityHold",
    .basicsize = sizeof(RecordObject<quality::QualityHold>),
    .dealloc = dealloc_record<quality::QualityHold>,
    .fields = kHoldFields,
};

// Uses the same ApiObject layout and dealloc as QualityApi; the two classes differ in their method
// and enum tables. A method added to bindings.hpp becomes visible to Python only once it has a row
// in the table named here.
ClassDecl SerialsApi{
    .name = "SerialsApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kSerialsMethods,
    .enums = kSerialsEnums,
};

// Carries only attributes, no methods: a status is changed through SerialsApi.change_status, which
// is documented as returning a SerialNumber, and the "@SerialStatusName" in its fields is resolved
// by the enum table of SerialsApi.
ClassDecl SerialNumber{
    .name = "SerialNumber",
    .basicsize = sizeof(RecordObject<serials::SerialNumber>),
    .dealloc = dealloc_record<serials::SerialNumber>,
    .fields = kSerialFields,
};

}  // namespace cls
}  // namespace kestrune::py
