// The print stations' Python-facing records, their conversions and the
// PrintStations method entry points that classes.cpp lists.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"
#include "engine/domains/print_stations/model.hpp"

namespace kestrune::py {

// Holds the plain snapshots that Python reads of stations and jobs, and the tables that name,
// order and default each method's arguments. Ids, times and enums are already text in these
// records, so the rendering happens once at conversion and not at each attribute read. A parameter
// table has two users: the method row in classes.cpp publishes it, and the Method constant in
// print_stations.cpp finds arguments in it by name, so a renamed parameter must change at the
// lookup too.
struct PrintStationPy {
  std::string id, name;
  std::vector<std::string> printers;
  bool revoked = false;
  // Stays unset, rather than becoming an empty text, when the station has no last-seen time.
  std::optional<std::string> last_seen_at;
  std::string created_at, updated_at;
};

// The one record that carries the token: PrintStationPy has no such member, so a station read
// later by get or list cannot show it.
struct PairStationResultPy {
  PrintStationPy station;
  std::string token;
};

struct PrintJobPy {
  std::string id, station_id;
  std::optional<std::string> printer_name;
  std::string payload_kind, payload, status, created_at;
  std::optional<std::string> picked_up_at;
};

PrintStationPy print_station_to_py(const print_stations::PrintStation& s);
PrintJobPy print_job_to_py(const print_stations::PrintJob& j);

PyObject* print_stations_pair(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsPairParams[] = {
    {"name", "str"},
    {"printers", "Sequence[str] | None", "None"},
};
PyObject* print_stations_list_stations(PyObject* self, PyObject*);
PyObject* print_stations_get_station(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsGetStationParams[] = {{"id", "str"}};
PyObject* print_stations_revoke_station(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsRevokeStationParams[] = {{"id", "str"}};
PyObject* print_stations_enqueue_job(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// A third text marks a parameter that may be left out, so these follow the two required ones; the
// name after @ refers to a row of kPrintStationsEnums.
inline constexpr Param kPrintStationsEnqueueJobParams[] = {
    {"station_id", "str"},
    {"payload", "str"},
    {"printer_name", "str | None", "None"},
    {"payload_kind", "str | None @PrintPayloadKind", "None"},
};
PyObject* print_stations_next_job(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsNextJobParams[] = {{"station_id", "str"}};
PyObject* print_stations_complete_job(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsCompleteJobParams[] = {{"job_id", "str"}, {"success", "bool"}};
PyObject* print_stations_list_jobs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
inline constexpr Param kPrintStationsListJobsParams[] = {
    {"station_id", "str"},
    {"status", "str | None @PrintJobStatus", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};

}  // namespace kestrune::py
