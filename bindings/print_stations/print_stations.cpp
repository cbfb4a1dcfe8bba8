// Python methods of PrintStations (capability code 27). Station calls are
// addressed by id alone: the host program authenticates the station.
#include <string>

#include "bindings/commerce/method_road.hpp"
#include "bindings/print_stations/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/value_parsers.hpp"
#include "engine/domains/print_stations/repository.hpp"

namespace kestrune::py {
namespace {

// Runs each PrintStations method as a chain of steps given as lambdas to a shared runner. One step
// fills locals from the Python arguments, the next converts texts and makes a single repository
// call, and the last builds the Python object from what that call stored. The steps share the
// method's locals by reference, so each relies on the one before it having succeeded. Methods that
// take only an id use run_id_method, which is given the id parser in place of an argument step.
// Every storage call stands behind a check of this capability.
constexpr auto kCapability = database::BackendCapability::PrintStations;

// Each Method joins the call's name, its parameter table and the opening words of its failure
// message. It has to be constexpr to serve as the template argument in run_method<kPair>.
// Arguments are found by name, as in kPair["printers"], so reordering a table does not misdirect
// them.
constexpr Method kPair{"PrintStations.pair()", kPrintStationsPairParams, "Failed to pair print station: "};
constexpr Method kListStations{"PrintStations.list_stations()", {}, "Failed to list print stations: "};
constexpr Method kGetStation{"PrintStations.get_station()", kPrintStationsGetStationParams,
                             "Failed to get print station: "};
constexpr Method kRevokeStation{"PrintStations.revoke_station()", kPrintStationsRevokeStationParams,
                                "Failed to revoke print station: "};
constexpr Method kEnqueue{"PrintStations.enqueue_job()", kPrintStationsEnqueueJobParams,
                          "Failed to enqueue print job: "};
constexpr Method kNextJob{"PrintStations.next_job()", kPrintStationsNextJobParams,
                          "Failed to get next print job: "};
constexpr Method kComplete{"PrintStations.complete_job()", kPrintStationsCompleteJobParams,
                           "Failed to complete print job: "};
constexpr Method kListJobs{"PrintStations.list_jobs()", kPrintStationsListJobsParams,
                           "Failed to list print jobs: "};

// Fixes the kind of id so that the function has the text-in, Uuid-out shape that run_id_method
// takes as its parser. Methods with further arguments call it directly in their second step.
bool station_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "print_station", out); }
bool job_id(std::string_view text, Uuid& out) { return parse_uuid_arg_detailed(text, "print_job", out); }

// Copies out of the engine station through the same conversion that the list and optional answers
// use, so a station looks alike whichever method returns it.
PyObject* station_object(const print_stations::PrintStation& s) {
  return create_py_object(cls::PrintStation, print_station_to_py(s));
}
PyObject* job_object(const print_stations::PrintJob& j) {
  return create_py_object(cls::PrintJob, print_job_to_py(j));
}

}  // namespace

PrintStationPy print_station_to_py(const print_stations::PrintStation& s) {
  PrintStationPy p;
  p.id = s.id.to_string();
  p.name = s.name;
  p.printers = s.printers;
  p.revoked = s.revoked;
  // Tested first, because reading through an empty optional is undefined.
  if (s.last_seen_at) p.last_seen_at = s.last_seen_at->to_rfc3339();
  p.created_at = s.created_at.to_rfc3339();
  p.updated_at = s.updated_at.to_rfc3339();
  return p;
}

PrintJobPy print_job_to_py(const print_stations::PrintJob& j) {
  PrintJobPy p;
  p.id = j.id.to_string();
  p.station_id = j.station_id.to_string();
  // The optional is copied as it is, so a job that names no printer reads as None and not as an
  // empty name.
  p.printer_name = j.printer_name;
  // Made into an owned string, so the record does not depend on where the engine keeps the text.
  p.payload_kind = std::string(print_stations::print_payload_kind_text(j.payload_kind));
  p.payload = j.payload;
  p.status = std::string(print_stations::print_job_status_text(j.status));
  p.created_at = j.created_at.to_rfc3339();
  if (j.picked_up_at) p.picked_up_at = j.picked_up_at->to_rfc3339();
  return p;
}

KPY_API_METHOD(print_stations_pair) {
  print_stations::PairStation input;
  std::optional<std::vector<std::string>> printers;
  print_stations::PairStationResult paired;
  return run_method<kPair>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_arg(s, kPair["name"], input.name) && optional_text_list_arg(s, kPair["printers"], printers);
      },
      [&](Call& c) {
        // None leaves the printers as PairStation sets them up; a given list is moved in, since
        // the local is not read again.
        if (printers) input.printers = std::move(*printers);
        // The && keeps this order: without the capability the repository is not called and input
        // is not moved from.
        return c.require(kCapability) && c.take(c.database().print_stations()->pair(std::move(input)), paired);
      },
      [&] {
        // The station is converted by copy and the token moved out, so paired must not be read
        // after this.
        return create_py_object(cls::PairStationResult,
                                PairStationResultPy{print_station_to_py(paired.station), std::move(paired.token)});
      });
}

KPY_API_NOARGS(print_stations_list_stations) {
  std::vector<print_stations::PrintStation> rows;
  return run_method(
      kListStations, self,
      [&](Call& c) { return c.require(kCapability) && c.take(c.database().print_stations()->list_stations(), rows); },
      [&] { return record_list(cls::PrintStation, rows, print_station_to_py); });
}

KPY_API_METHOD(print_stations_get_station) {
  // A text that is no UUID fails in the parser, while a well-formed id that matches no station
  // leaves this empty and Python gets None.
  std::optional<print_stations::PrintStation> found;
  return run_id_method(
      kGetStation, KPY_ROAD_ARGS, station_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().print_stations()->get_station(id), found);
      },
      [&] { return optional_record(cls::PrintStation, found, print_station_to_py); });
}

KPY_API_METHOD(print_stations_revoke_station) {
  // Not an optional as in get_station: this method has no None answer to give.
  print_stations::PrintStation revoked;
  return run_id_method(
      kRevokeStation, KPY_ROAD_ARGS, station_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().print_stations()->revoke_station(id), revoked);
      },
      [&] { return station_object(revoked); });
}

KPY_API_METHOD(print_stations_enqueue_job) {
  // A view does not own its text, so it is turned into a Uuid within the call and not kept.
  std::string_view station_text;
  std::optional<std::string> kind_text;
  print_stations::EnqueuePrintJob input;
  print_stations::PrintJob job;
  return run_method<kEnqueue>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kEnqueue["station_id"], station_text) &&
               text_arg(s, kEnqueue["payload"], input.payload) &&
               optional_text_arg(s, kEnqueue["printer_name"], input.printer_name) &&
               optional_text_arg(s, kEnqueue["payload_kind"], kind_text);
      },
      [&](Call& c) {
        Uuid id;
        // The order of the checks decides which error is seen: the id first, then the kind, then
        // the capability.
        if (!station_id(station_text, id)) return false;
        // None keeps the kind that EnqueuePrintJob starts with. With "pdf" the parser yields Pdf,
        // which is stored; "png" yields nothing and the call ends with "Invalid print payload
        // kind: png" before any storage work.
        if (kind_text) {
          auto kind = print_stations::parse_print_payload_kind(*kind_text);
          if (!kind) return fail_value("Invalid print payload kind: " + *kind_text);
          input.payload_kind = *kind;
        }
        return c.require(kCapability) &&
               c.take(c.database().print_stations()->enqueue_job(id, std::move(input)), job);
      },
      [&] { return job_object(job); });
}

KPY_API_METHOD(print_stations_next_job) {
  // Not a plain read: the job answered has been picked up, so a repeated call moves on to the next
  // one.
  std::optional<print_stations::PrintJob> job;
  return run_id_method(
      kNextJob, KPY_ROAD_ARGS, station_id,
      [&](Call& c, const Uuid& id) {
        return c.require(kCapability) && c.take(c.database().print_stations()->next_job(id), job);
      },
      [&] { return optional_record(cls::PrintJob, job, print_job_to_py); });
}

KPY_API_METHOD(print_stations_complete_job) {
  std::string_view job_text;
  bool success = false;
  print_stations::PrintJob job;
  return run_method<kComplete>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kComplete["job_id"], job_text) &&
                            bool_arg(s, kComplete["success"], success); },
      [&](Call& c) {
        Uuid id;
        // Read left to right: id has no useful value until job_id has filled it, and complete_job
        // comes last.
        return job_id(job_text, id) && c.require(kCapability) &&
               c.take(c.database().print_stations()->complete_job(id, success), job);
      },
      [&] { return job_object(job); });
}

KPY_API_METHOD(print_stations_list_jobs) {
  std::string_view station_text;
  std::optional<std::string> status_text;
  print_stations::PrintJobFilter filter;
  std::vector<print_stations::PrintJob> rows;
  return run_method<kListJobs>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kListJobs["station_id"], station_text) &&
               optional_text_arg(s, kListJobs["status"], status_text) &&
               optional_u32_arg(s, kListJobs["limit"], filter.limit) &&
               optional_u32_arg(s, kListJobs["offset"], filter.offset);
      },
      [&](Call& c) {
        Uuid id;
        if (!station_id(station_text, id)) return false;
        // Only the status needs parsing here; limit and offset went straight into the filter in
        // the argument step. None leaves the filter's status alone, so every status is listed.
        if (status_text) {
          auto status = print_stations::parse_print_job_status(*status_text);
          if (!status) return fail_value("Invalid print job status: " + *status_text);
          filter.status = *status;
        }
        return c.require(kCapability) && c.take(c.database().print_stations()->list_jobs(id, filter), rows);
      },
      [&] { return record_list(cls::PrintJob, rows, print_job_to_py); });
}

}  // namespace kestrune::py
