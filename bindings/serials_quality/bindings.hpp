// The method entry points of SerialsApi and QualityApi that classes.cpp
// lists, and the text form of an Inspection. The record objects hold the
// engine's records as read and render their attributes when Python reads
// them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// The signature of CPython's fast call with keywords: args holds nargs positional values followed
// by the keyword values, whose names are in kwnames. The macro is undefined at the end so that it
// does not leak into including files.
#define KPY_SQ_METHOD(name) \
  PyObject* name(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// The texts SerialsApi.change_status and the QualityApi creation methods
// read (their parse tables), for the stub.
std::vector<std::string> settable_serial_status_texts();
// Published under the same set name as the list filter's texts, so the two sets must stay equal.
std::vector<std::string> new_inspection_type_texts();
// Kept apart from the filter's sources: creation also takes short forms that the filter does not.
std::vector<std::string> new_ncr_source_texts();
std::vector<std::string> new_ncr_severity_texts();

KPY_SQ_METHOD(serials_create);
// Each row is a name, a type text and, where there is one, the default as text. Serial has the
// default None and may be left out; sku has none.
inline constexpr Param kSerialsCreateParams[] = {{"sku", "str"}, {"serial", "str | None", "None"}};
KPY_SQ_METHOD(serials_get_by_serial);
inline constexpr Param kSerialsGetBySerialParams[] = {{"serial", "str"}};
// Takes no arguments, so it has the plain two-parameter signature and no parameter table.
PyObject* serials_list(PyObject* self, PyObject*);
KPY_SQ_METHOD(serials_change_status);
// The word after @ names a set of texts declared in classes.cpp; renaming one side means renaming
// the other.
inline constexpr Param kSerialsChangeStatusParams[] = {{"id", "str"}, {"status", "str @SerialStatus"}};

KPY_SQ_METHOD(quality_create_inspection);
inline constexpr Param kQualityCreateInspectionParams[] = {
    {"reference_type", "str"},
    {"reference_id", "str"},
    {"inspection_type", "str @InspectionType"},
    {"inspector_id", "str | None", "None"},
};
KPY_SQ_METHOD(quality_get_inspection);
inline constexpr Param kQualityGetInspectionParams[] = {{"id", "str"}};
KPY_SQ_METHOD(quality_list_inspections);
// All nine filters default to None, so a call without arguments filters nothing. The dates are
// declared as text.
inline constexpr Param kQualityListInspectionsParams[] = {
    {"inspection_type", "str | None @InspectionType", "None"},
    {"status", "str | None @InspectionStatus", "None"},
    {"reference_type", "str | None", "None"},
    {"reference_id", "str | None", "None"},
    {"inspector_id", "str | None", "None"},
    {"from_date", "str | None", "None"},
    {"to_date", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SQ_METHOD(quality_complete_inspection);
inline constexpr Param kQualityCompleteInspectionParams[] = {{"id", "str"}};
KPY_SQ_METHOD(quality_create_ncr);
// Source refers to NewNcrSource here but to NcrSource in the list table below, because the
// accepted texts differ.
inline constexpr Param kQualityCreateNcrParams[] = {
    {"sku", "str"},
    {"description", "str"},
    {"quantity_affected", "float"},
    {"source", "str @NewNcrSource"},
    {"severity", "str @NcrSeverity"},
};
KPY_SQ_METHOD(quality_list_ncrs);
inline constexpr Param kQualityListNcrsParams[] = {
    {"source", "str | None @NcrSource", "None"},
    {"severity", "str | None @NcrSeverity", "None"},
    {"status", "str | None @NcrStatus", "None"},
    {"sku", "str | None", "None"},
    {"lot_number", "str | None", "None"},
    {"assigned_to", "str | None", "None"},
    {"from_date", "str | None", "None"},
    {"to_date", "str | None", "None"},
    {"limit", "int | None", "None"},
    {"offset", "int | None", "None"},
};
KPY_SQ_METHOD(quality_create_hold);
inline constexpr Param kQualityCreateHoldParams[] = {
    {"sku", "str"},
    {"reason", "str"},
    {"quantity", "float"},
};
KPY_SQ_METHOD(quality_release_hold);
inline constexpr Param kQualityReleaseHoldParams[] = {
    {"id", "str"},
    {"released_by", "str"},
    {"release_notes", "str | None", "None"},
};

// Fills the repr slot of the Inspection class, hence the single parameter.
PyObject* inspection_repr(PyObject* self);

#undef KPY_SQ_METHOD

}  // namespace kestrune::py
