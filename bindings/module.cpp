// Entry point of the extension module `kestrune_embedded`: multi-phase
// initialisation whose exec slot adds the three module functions and then
// registers every class in its fixed order, each name appended to __all__ as
// it is added, then the module's __getattr__ that answers the names of the
// fixed sets of texts (text_set_names.cpp). Importing opens no database and
// starts no thread, but it does start SQLite in the process, with the
// engine's settings (see exec_module).
#include "bindings/module_functions.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/text_set_names.hpp"
#include "engine/storage/connection.hpp"

namespace kestrune::py {
namespace {

int populate_module(PyObject* module) {
  if (add_module_functions(module) < 0) return -1;
  for (ClassDecl* decl : registration_order()) {
    if (add_class_to_module(module, *decl) < 0) return -1;
  }
  return add_text_set_names(module);
}

int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    raise_type_error("expected a module object");
    return -1;
  }
  // SQLite's settings hold for the whole process and can only be made before
  // SQLite starts. Python's sqlite3 starts it when it is imported, so a host
  // that imports this module and then sqlite3 (or anything else that uses
  // SQLite) would otherwise keep SQLite's allocation statistics, whose one
  // process-wide mutex every allocation of every connection then takes:
  // searching threads of the host would make its writing threads queue on it.
  (void)storage::sqlite_allocation_statistics_off();
  return populate_module(module);
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "kestrune_embedded",
    "Kestrune Embedded Commerce - Local-first commerce library",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kestrune::py

PyMODINIT_FUNC PyInit_kestrune_embedded(void) {
  return PyModuleDef_Init(&kestrune::py::kModuleDef);
}
