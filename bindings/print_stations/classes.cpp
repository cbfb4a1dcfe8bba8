// Python classes of print stations: one declaration per class, from which
// the binding runtime builds its type object.

#include <string>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/print_stations/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/print_stations/model.hpp"

namespace kestrune::py {
namespace {


// Ties the Python names of stations, pairing results and jobs to the code behind them. The
// PrintStations declaration lists the methods, whose entry points hand back objects of the three
// record classes; the field tables of those classes then read the C++ record held inside each
// object. The enum rows supply the texts that arguments accept and records return. Within one
// record class, basicsize, dealloc and the getters must name the same record type, since they all
// work on the same memory.
std::vector<std::string> payload_kind_texts() {
  using print_stations::PrintPayloadKind;
  std::vector<std::string> out;
  // The kinds are listed by hand, so a new enumerator is offered to callers only once it is added
  // to these braces. Its text then comes from the engine's naming function, the same one that
  // print_job_to_py uses.
  for (PrintPayloadKind kind : {PrintPayloadKind::Zpl, PrintPayloadKind::Pdf}) {
    out.emplace_back(print_stations::print_payload_kind_text(kind));
  }
  return out;
}

// Builds the texts for the status filter of list_jobs. The list is made when the function is
// called, since the texts come from an engine function; the enum table keeps only a pointer to
// this function.
std::vector<std::string> job_status_texts() {
  using print_stations::PrintJobStatus;
  std::vector<std::string> out;
  for (PrintJobStatus status :
       {PrintJobStatus::Queued, PrintJobStatus::PickedUp, PrintJobStatus::Printed, PrintJobStatus::Failed}) {
    out.emplace_back(print_stations::print_job_status_text(status));
  }
  return out;
}

// Types marked with @ in the parameter and field rows refer to these names, so renaming one here
// means renaming it there as well. The first row of each pair is for arguments, the second for
// what a record reads back.
const EnumDecl kPrintStationsEnums[] = {
    {"PrintPayloadKind", payload_kind_texts, "case is ignored; any other text is refused"},
    // A job reads its payload's kind as submit takes it, every kind from the
    // table the conversion renders by (the stub writer stops the build if the
    // two ever differ).
    {"PrintPayloadKind", enum_texts<print_stations::PrintPayloadKind, print_stations::print_payload_kind_text>,
     "case is ignored; any other text is refused"},
    {"PrintJobStatus", job_status_texts, "case is ignored; any other text is refused"},
    // A job reads its status as list_jobs takes it: the read set, every
    // status, bears the same name (the stub writer stops the build if the
    // two ever differ).
    {"PrintJobStatus", enum_texts<print_stations::PrintJobStatus, print_stations::print_job_status_text>,
     "case is ignored; any other text is refused"},
};

// Each row joins a Python name to its entry point, parameters, summary and return type, with
// longer text where there is more to tell. Empty braces in the third place stand for no arguments,
// as for is_supported and list_stations. The parameter table must be the same one that the entry
// point's Method constant uses, or the published signature and the parsing part ways. The 27 of
// is_supported is the capability that the other methods require at each call, so a host can ask
// before it tries one.
const MethodRow kPrintStationsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<27>)), {},
     "Whether the print-stations backend is available on this engine build.",
     "-> bool"},
    {"pair", KPY_METHOD(print_stations_pair), kPrintStationsPairParams,
     "Pair a new station, returning the station and its one-time token.",
     "-> PairStationResult",
     "Args:\n"
     "    name: Display name of the station, stored as given (not unique)\n"
     "    printers: Names of the printers attached to the station (default None: no printers)\n\n"
     "Returns:\n"
     "    The station and its 64-character bearer token, which is stored only as a hash and never shown again"},
    {"list_stations", KPY_METHOD(print_stations_list_stations), {},
     "List paired stations.",
     "-> list[PrintStation]",
     "Answers every row it matches, however many (docs/lists.md)."},
    {"get_station", KPY_METHOD(print_stations_get_station), kPrintStationsGetStationParams,
     "Get a station by ID.",
     "-> PrintStation | None",
     "Args:\n"
     "    id: The station's UUID\n\n"
     "Returns:\n"
     "    The station, or None when no station has that id"},
    {"revoke_station", KPY_METHOD(print_stations_revoke_station), kPrintStationsRevokeStationParams,
     "Revoke a station's pairing token.",
     "-> PrintStation",
     "A revoked station can no longer receive or pick up jobs; jobs already queued stay queued.\n\n"
     "Args:\n"
     "    id: The station's UUID"},
    {"enqueue_job", KPY_METHOD(print_stations_enqueue_job), kPrintStationsEnqueueJobParams,
     "Enqueue a print job to a station. `payload_kind` is zpl (default) or pdf.",
     "-> PrintJob",
     "Args:\n"
     "    station_id: UUID of the station to print on; it must exist and not be revoked\n"
     "    payload: The document as text (ZPL, or the PDF carried as text), stored unchanged\n"
     "    printer_name: Which of the station's printers to use (default None: none named)\n"
     "    payload_kind: A PrintPayloadKind text (default None: \"zpl\")"},
    {"next_job", KPY_METHOD(print_stations_next_job), kPrintStationsNextJobParams,
     "Pick up the next queued job for a station.",
     "-> PrintJob | None",
     "The station's oldest queued job becomes \"picked_up\"; a revoked station raises RuntimeError.\n\n"
     "Args:\n"
     "    station_id: The station's UUID\n\n"
     "Returns:\n"
     "    The job just picked up, or None when the station has no queued job (or does not exist)"},
    {"complete_job", KPY_METHOD(print_stations_complete_job), kPrintStationsCompleteJobParams,
     "Mark a job printed (success) or failed.",
     "-> PrintJob",
     "The job's status is not checked: a queued job may be completed and a later call overwrites an earlier one.\n\n"
     "Args:\n"
     "    job_id: The job's UUID\n"
     "    success: True marks the job \"printed\", False \"failed\""},
    {"list_jobs", KPY_METHOD(print_stations_list_jobs), kPrintStationsListJobsParams,
     "List jobs for a station. `status` is queued, picked_up, printed or failed.",
     "-> list[PrintJob]",
     "Args:\n"
     "    station_id: The station's UUID; an unknown station gives an empty list\n"
     "    status: Only jobs of this PrintJobStatus text (default None: every status)\n"
     "    limit: Most jobs to return, capped at 1000 (default None: 500)\n"
     "    offset: Jobs to skip first, newest first order (default None: 0)"},
};

// A getter is built from the record type and a member pointer, so a misspelt member stops the
// build. The Python name beside it is only text, and the compiler cannot notice when it no longer
// fits the member.
const AttrRow kPrintStationFields[] = {
    {"id", get_field<PrintStationPy, &PrintStationPy::id>, nullptr, nullptr},
    {"name", get_field<PrintStationPy, &PrintStationPy::name>, nullptr, nullptr},
    {"printers", get_field<PrintStationPy, &PrintStationPy::printers>, nullptr, nullptr},
    {"revoked", get_field<PrintStationPy, &PrintStationPy::revoked>, nullptr, nullptr},
    {"last_seen_at", get_field<PrintStationPy, &PrintStationPy::last_seen_at>, nullptr, nullptr},
    {"created_at", get_field<PrintStationPy, &PrintStationPy::created_at>, nullptr, nullptr},
    {"updated_at", get_field<PrintStationPy, &PrintStationPy::updated_at>, nullptr, nullptr},
};

// The station member is itself a record, so its getter needs a class to wrap it in, given as the
// last entry. Passing the address works although PrintStation is defined further down: the address
// of a namespace-scope object is fixed before its contents are filled in.
const AttrRow kPairStationResultFields[] = {
    {"station", get_record<PairStationResultPy, PrintStationPy, &PairStationResultPy::station>, nullptr, nullptr,
     &cls::PrintStation},
    {"token", get_field<PairStationResultPy, &PairStationResultPy::token>, nullptr,
     "One-time pairing token; shown only at pairing time."},
};

// The payload kind and status are plain strings in the record, so their rows spell out the type
// with its enum name; the C++ member type alone would say no more than text.
const AttrRow kPrintJobFields[] = {
    {"id", get_field<PrintJobPy, &PrintJobPy::id>, nullptr, nullptr},
    {"station_id", get_field<PrintJobPy, &PrintJobPy::station_id>, nullptr, nullptr},
    {"printer_name", get_field<PrintJobPy, &PrintJobPy::printer_name>, nullptr, nullptr},
    {"payload_kind", get_field<PrintJobPy, &PrintJobPy::payload_kind>, nullptr, "zpl or pdf", nullptr,
     "str @PrintPayloadKind"},
    {"payload", get_field<PrintJobPy, &PrintJobPy::payload>, nullptr, nullptr},
    {"status", get_field<PrintJobPy, &PrintJobPy::status>, nullptr, "queued, picked_up, printed, failed", nullptr,
     "str @PrintJobStatus"},
    {"created_at", get_field<PrintJobPy, &PrintJobPy::created_at>, nullptr, nullptr},
    {"picked_up_at", get_field<PrintJobPy, &PrintJobPy::picked_up_at>, nullptr, nullptr},
};

}  // namespace

namespace cls {

// Instances are ApiObject and hold no record, which is why this class has methods and enums but no
// fields. The size and the dealloc must speak of the same object type, as one decides what is
// allocated and the other what is torn down.
ClassDecl PrintStations{
    .name = "PrintStations",
    .doc = "Print station operations (paired agents + print job queue).\n"
        "IDs are UUID strings, timestamps RFC3339, enums snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kPrintStationsMethods,
    .enums = kPrintStationsEnums,
};

// The size follows PrintStationPy, so a member added there needs no change here beyond its own
// field row. The record owns strings and a vector, so the dealloc has to be the one built for this
// type.
ClassDecl PrintStation{
    .name = "PrintStation",
    .doc = "A paired print station. Timestamps are RFC3339 strings.",
    .basicsize = sizeof(RecordObject<PrintStationPy>),
    .dealloc = dealloc_record<PrintStationPy>,
    .fields = kPrintStationFields,
};

// The record holds a whole PrintStationPy by value, not a reference to a station object made
// elsewhere.
ClassDecl PairStationResult{
    .name = "PairStationResult",
    .doc = "Result of pairing a station: the station plus its one-time bearer token.",
    .basicsize = sizeof(RecordObject<PairStationResultPy>),
    .dealloc = dealloc_record<PairStationResultPy>,
    .fields = kPairStationResultFields,
};

// An object of this class is a snapshot: completing the job builds a new PrintJob and leaves one
// fetched earlier with its old status.
ClassDecl PrintJob{
    .name = "PrintJob",
    .doc = "A print job queued to a station.",
    .basicsize = sizeof(RecordObject<PrintJobPy>),
    .dealloc = dealloc_record<PrintJobPy>,
    .fields = kPrintJobFields,
};

}  // namespace cls
}  // namespace kestrune::py
