// Python methods of QualityApi: each converts its arguments, runs one
// quality storage operation and hands back Inspection, NonConformance or
// QualityHold objects. Failures of the engine are raised with the error's
// own message, without a method prefix.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "bindings/serials_quality/bindings.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/quality/repository.hpp"

namespace kestrune::py {
namespace {

using quality::Inspection;
using quality::NonConformance;
using quality::QualityHold;

// Each constant ties a Python method name to its parameter table. They must be constexpr because
// run_method takes most of them as a template argument. The parse steps below look parameters up
// by name, as in kCreateInspection["reference_id"], so those names have to match entries of the
// table behind the constant.
constexpr Method kCreateInspection{"QualityApi.create_inspection()", kQualityCreateInspectionParams, ""};
constexpr Method kGetInspection{"QualityApi.get_inspection()", kQualityGetInspectionParams, ""};
constexpr Method kCompleteInspection{"QualityApi.complete_inspection()", kQualityCompleteInspectionParams,
                                     ""};
constexpr Method kListInspections{"QualityApi.list_inspections()", kQualityListInspectionsParams, ""};
constexpr Method kCreateNcr{"QualityApi.create_ncr()", kQualityCreateNcrParams, ""};
constexpr Method kListNcrs{"QualityApi.list_ncrs()", kQualityListNcrsParams, ""};
constexpr Method kCreateHold{"QualityApi.create_hold()", kQualityCreateHoldParams, ""};
constexpr Method kReleaseHold{"QualityApi.release_hold()", kQualityReleaseHoldParams, ""};

// The creation methods take a word lower-cased (full Unicode) and compared
// exactly, with the few short forms people write; a word they do not know
// is refused with the list filter's text rather than filed under a default,
// so a typo cannot make a major problem minor.
template <typename E>
using Words = std::pair<std::string_view, E>;

// Lowers the text, scans the table from the top and writes out at the first match, so "MAJOR"
// becomes "major" and yields Severity::Major. On a miss out keeps its old value. Nothing is
// trimmed here and part of a word does not match. The table comes in by array reference, which
// lets N follow its length without a separate count.
template <typename E, std::size_t N>
bool creation_word(std::string_view text, const Words<E> (&words)[N], std::string_view refusal, E& out) {
  const std::string lowered = to_lower_full(text);
  for (const auto& [word, value] : words) {
    if (lowered == word) {
      out = value;
      return true;
    }
  }
  // The message quotes the text as the caller wrote it, not the lowered copy: "Majr" gives
  // "Invalid NCR severity: Majr".
  return fail_value(std::string(refusal) + std::string(text));
}

// Copies the accepted words in table order, short forms included: the nine rows of kNcrSourceWords
// give nine texts although they name six sources.
template <typename E, std::size_t N>
std::vector<std::string> words_of(const Words<E> (&words)[N]) {
  std::vector<std::string> out;
  for (const auto& entry : words) out.emplace_back(entry.first);
  return out;
}

using quality::InspectionType;
// Words must be stored in lower case, because creation_word lowers the input before comparing and
// a capital letter here could not match. "incoming" and "receiving" are two separate types, not
// two spellings of one.
constexpr Words<InspectionType> kInspectionTypeWords[] = {
    {"incoming", InspectionType::Incoming},
    {"receiving", InspectionType::Receiving},
    {"in_process", InspectionType::InProcess},
    {"final", InspectionType::Final},
    {"random", InspectionType::Random},
    {"return", InspectionType::Return},
};

using quality::NonConformanceSource;
// "customer", "supplier" and "production" carry the same value as their longer form, so the engine
// receives one source whichever spelling was used.
constexpr Words<NonConformanceSource> kNcrSourceWords[] = {
    {"inspection", NonConformanceSource::Inspection},
    {"customer_complaint", NonConformanceSource::CustomerComplaint},
    {"customer", NonConformanceSource::CustomerComplaint},
    {"internal_audit", NonConformanceSource::InternalAudit},
    {"supplier_issue", NonConformanceSource::SupplierIssue},
    {"supplier", NonConformanceSource::SupplierIssue},
    {"production_defect", NonConformanceSource::ProductionDefect},
    {"production", NonConformanceSource::ProductionDefect},
    {"shipping_damage", NonConformanceSource::ShippingDamage},
};

using quality::Severity;
// No short forms here: one word per severity. A new severity needs a row before quality_create_ncr
// can take it, and that row then also shows up in new_ncr_severity_texts().
constexpr Words<Severity> kSeverityWords[] = {
    {"critical", Severity::Critical},
    {"major", Severity::Major},
    {"minor", Severity::Minor},
    {"observation", Severity::Observation},
};

// Binds the table to its refusal text. quality_list_inspections spells the same prefix itself, so
// a change of wording has to be made in both places.
bool inspection_type_word(std::string_view text, quality::InspectionType& out) {
  return creation_word(text, kInspectionTypeWords, "Invalid inspection type: ", out);
}

// This prefix and the severity one below are repeated in quality_list_ncrs and need to stay equal
// there.
bool ncr_source_word(std::string_view text, quality::NonConformanceSource& out) {
  return creation_word(text, kNcrSourceWords, "Invalid NCR source: ", out);
}

bool severity_word(std::string_view text, quality::Severity& out) {
  return creation_word(text, kSeverityWords, "Invalid NCR severity: ", out);
}

// A filter value: absent stays absent; a text the parser does not take is
// refused with "<refusal><the text as given>".
template <typename E, typename Parse>
bool filter_word(const std::optional<std::string>& text, Parse parse, std::string_view refusal,
                 std::optional<E>& out) {
  // Success without touching out: the filter field keeps the state it had and the caller's chain
  // goes on to the next argument.
  if (!text) return true;
  // The parser must return something that converts to std::optional<E>, with empty meaning an
  // unknown word. Letter case and short forms are up to that parser; the creation tables are not
  // consulted.
  std::optional<E> value = parse(*text);
  if (!value) return fail_value(std::string(refusal) + *text);
  out = value;
  return true;
}

}  // namespace

// The tables have internal linkage, so these three functions are how other source files get the
// accepted words. They read the same rows that creation_word searches, which keeps the list and
// the check from drifting apart.
std::vector<std::string> new_inspection_type_texts() { return words_of(kInspectionTypeWords); }
std::vector<std::string> new_ncr_source_texts() { return words_of(kNcrSourceWords); }
std::vector<std::string> new_ncr_severity_texts() { return words_of(kSeverityWords); }

PyObject* inspection_repr(PyObject* self) {
  KPY_GUARD_BEGIN
  auto* o = as_record<Inspection>(self);
  // The borrow lives until the function returns, so it covers both the reference to the record and
  // the string built from it. It has to be taken and checked before the record is read.
  ReadBorrow borrow(o->borrow);
  if (!borrow.ok()) return fail_read_borrow();
  const Inspection& i = o->record;
  return text_to_py("Inspection(number='" + i.inspection_number + "', status='" +
                    std::string(quality::inspection_status_name(i.status)) + "')");
  KPY_GUARD_END(nullptr)
}

// Works in three steps that share these locals by reference: the first lambda reads the Python
// arguments, the second checks them and calls the engine, the third wraps the result. The first
// two report failure by returning false. The other run_method calls here follow the same pattern.
KPY_API_METHOD(quality_create_inspection) {
  quality::CreateInspection input;
  std::string_view reference_id;
  std::string_view type_text;
  Inspection created;
  return run_method<kCreateInspection>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        // The && chain stops at the first argument that does not convert, so later ones are not
        // looked at. reference_id and inspection_type are kept as views because the next step
        // still has to parse them; the other two go straight into input.
        return text_arg(s, kCreateInspection["reference_type"], input.reference_type) &&
               text_view_arg(s, kCreateInspection["reference_id"], reference_id) &&
               text_view_arg(s, kCreateInspection["inspection_type"], type_text) &&
               optional_text_arg(s, kCreateInspection["inspector_id"], input.inspector_id);
      },
      [&](Call& c) {
        // The checks come before storage: type word, then UUID, then the engine call. With both
        // wrong, the caller hears about the type. input is moved away in the last operand, after
        // its fields have been filled.
        return inspection_type_word(type_text, input.inspection_type) &&
               uuid_arg_or(reference_id, "Invalid reference UUID", input.reference_id) &&
               c.take(c.database().quality()->create_inspection(std::move(input)), created);
      },
      [&] { return create_py_object(cls::Inspection, std::move(created)); });
}

// found is an optional so that a lookup without a row stays distinct from a failure: take deals
// with the failure, while an empty found goes on to optional_record.
KPY_API_METHOD(quality_get_inspection) {
  std::optional<Inspection> found;
  return run_id_method(
      kGetInspection, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().quality()->get_inspection(id), found); },
      [&] { return optional_record(cls::Inspection, found); });
}

// Unlike quality_get_inspection, the result is a plain Inspection, so there is no empty outcome:
// an id the engine cannot complete has to surface as a failure in take.
KPY_API_METHOD(quality_complete_inspection) {
  Inspection completed;
  return run_id_method(
      kCompleteInspection, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.take(c.database().quality()->complete_inspection(id), completed); },
      [&] { return create_py_object(cls::Inspection, std::move(completed)); });
}

KPY_API_METHOD(quality_list_inspections) {
  // These five texts wait here because they still have to become two enums, a UUID and two
  // timestamps. The remaining arguments are stored in filter directly by the first step.
  std::optional<std::string> type_text, status_text, reference_id, from_date, to_date;
  quality::InspectionFilter filter;
  std::vector<Inspection> rows;
  return run_method<kListInspections>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListInspections["inspection_type"], type_text) &&
               optional_text_arg(s, kListInspections["status"], status_text) &&
               optional_text_arg(s, kListInspections["reference_type"], filter.reference_type) &&
               optional_text_arg(s, kListInspections["reference_id"], reference_id) &&
               optional_text_arg(s, kListInspections["inspector_id"], filter.inspector_id) &&
               optional_text_arg(s, kListInspections["from_date"], from_date) &&
               optional_text_arg(s, kListInspections["to_date"], to_date) &&
               optional_u32_arg(s, kListInspections["limit"], filter.limit) &&
               optional_u32_arg(s, kListInspections["offset"], filter.offset);
      },
      [&](Call& c) {
        // The words go through the engine's parsers, not the creation tables, so what a filter
        // accepts and what creation accepts are set in different places. Errors come in the order
        // type, status, reference_id, from_date, to_date, and filter is handed over once all five
        // have passed.
        return filter_word(type_text, quality::parse_inspection_type, "Invalid inspection type: ",
                           filter.inspection_type) &&
               filter_word(status_text, quality::parse_inspection_status, "Invalid inspection status: ",
                           filter.status) &&
               parse_uuid_arg_for(reference_id, "reference_id", filter.reference_id) &&
               parse_timestamp_arg_for(from_date, "from_date", filter.from_date) &&
               parse_timestamp_arg_for(to_date, "to_date", filter.to_date) &&
               c.take(c.database().quality()->list_inspections(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::Inspection, std::move(rows)); });
}

KPY_API_METHOD(quality_create_ncr) {
  quality::CreateNonConformance input;
  // The quantity is read as a double and turned into a Decimal in the second step, where a failed
  // conversion can still stop the call before storage.
  double quantity = 0.0;
  std::string_view source_text, severity_text;
  NonConformance created;
  return run_method<kCreateNcr>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateNcr["sku"], input.sku) && text_arg(s, kCreateNcr["description"], input.description) &&
               f64_arg(s, kCreateNcr["quantity_affected"], quantity) &&
               text_view_arg(s, kCreateNcr["source"], source_text) &&
               text_view_arg(s, kCreateNcr["severity"], severity_text);
      },
      [&](Call& c) {
        std::optional<Decimal> amount;
        // A bad source is reported before a bad severity, and the Decimal conversion is not tried
        // when either word was refused.
        if (!ncr_source_word(source_text, input.source) || !severity_word(severity_text, input.severity) ||
            !decimal_from_f64_arg(quantity, "quantity_affected", amount)) {
          return false;
        }
        // The dereference relies on decimal_from_f64_arg having returned true; moved above that
        // check, it would read an empty optional.
        input.quantity_affected = *amount;
        return c.take(c.database().quality()->create_ncr(std::move(input)), created);
      },
      [&] { return create_py_object(cls::NonConformance, std::move(created)); });
}

KPY_API_METHOD(quality_list_ncrs) {
  std::optional<std::string> source_text, severity_text, status_text, from_date, to_date;
  quality::NonConformanceFilter filter;
  std::vector<NonConformance> rows;
  return run_method<kListNcrs>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListNcrs["source"], source_text) &&
               optional_text_arg(s, kListNcrs["severity"], severity_text) &&
               optional_text_arg(s, kListNcrs["status"], status_text) &&
               optional_text_arg(s, kListNcrs["sku"], filter.sku) &&
               optional_text_arg(s, kListNcrs["lot_number"], filter.lot_number) &&
               optional_text_arg(s, kListNcrs["assigned_to"], filter.assigned_to) &&
               optional_text_arg(s, kListNcrs["from_date"], from_date) &&
               optional_text_arg(s, kListNcrs["to_date"], to_date) &&
               optional_u32_arg(s, kListNcrs["limit"], filter.limit) &&
               optional_u32_arg(s, kListNcrs["offset"], filter.offset);
      },
      [&](Call& c) {
        if (!filter_word(source_text, quality::parse_ncr_source, "Invalid NCR source: ", filter.source) ||
            !filter_word(severity_text, quality::parse_severity, "Invalid NCR severity: ", filter.severity)) {
          return false;
        }
        // parse_ncr_status returns a result with ok() and value() instead of an optional, so it
        // does not fit filter_word. These lines do the same work by hand: an absent text leaves
        // filter.status alone, and an unknown one is refused with the text as given in place of
        // the parser's own error.
        if (status_text) {
          auto status = quality::parse_ncr_status(*status_text);
          if (!status.ok()) return fail_value("Invalid NCR status: " + *status_text);
          filter.status = status.value();
        }
        // Reached once source, severity and status have been accepted. The filter is moved into
        // the engine call, so it must not be read after this.
        return parse_timestamp_arg_for(from_date, "from_date", filter.from_date) &&
               parse_timestamp_arg_for(to_date, "to_date", filter.to_date) &&
               c.take(c.database().quality()->list_ncrs(std::move(filter)), rows);
      },
      [&] { return create_py_list(cls::NonConformance, std::move(rows)); });
}

KPY_API_METHOD(quality_create_hold) {
  quality::CreateQualityHold input;
  double quantity = 0.0;
  QualityHold created;
  return run_method<kCreateHold>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kCreateHold["sku"], input.sku) && text_arg(s, kCreateHold["reason"], input.reason) &&
               f64_arg(s, kCreateHold["quantity"], quantity);
      },
      [&](Call& c) {
        std::optional<Decimal> amount;
        // The name handed over is the Python parameter "quantity", although the engine field it
        // ends up in is quantity_held.
        if (!decimal_from_f64_arg(quantity, "quantity", amount)) return false;
        input.quantity_held = *amount;
        // The hold type is fixed. It is not a Python parameter, so each hold created through this
        // method is a QualityInspection hold.
        input.hold_type = quality::HoldType::QualityInspection;
        return c.take(c.database().quality()->create_hold(std::move(input)), created);
      },
      [&] { return create_py_object(cls::QualityHold, std::move(created)); });
}

KPY_API_METHOD(quality_release_hold) {
  std::string_view id_text;
  // The hold's id is not put in this struct: release_hold takes it as a separate argument, and the
  // struct carries who releases the hold and the optional notes.
  quality::ReleaseQualityHold input;
  QualityHold released;
  return run_method<kReleaseHold>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kReleaseHold["id"], id_text) &&
               text_arg(s, kReleaseHold["released_by"], input.released_by) &&
               optional_text_arg(s, kReleaseHold["release_notes"], input.release_notes);
      },
      [&](Call& c) {
        Uuid id;
        // The id text is parsed first, so a malformed id stops the call before the engine is asked
        // to release anything.
        return plain_uuid_text(id_text, id) &&
               c.take(c.database().quality()->release_hold(id, std::move(input)), released);
      },
      [&] { return create_py_object(cls::QualityHold, std::move(released)); });
}

}  // namespace kestrune::py
