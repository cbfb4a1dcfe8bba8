// Entry point of the extension module `kestrune_embedded`: multi-phase
// initialisation whose exec slot adds the module functions, then the classes,
// each appended to __all__ as it is added.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

int module_exec(PyObject* module) {
  PyObject* all = PyList_New(0);
  if (all == nullptr) return -1;
  if (PyModule_AddObject(module, "__all__", all) < 0) {
    Py_DECREF(all);
    return -1;
  }
  return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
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

PyMODINIT_FUNC PyInit_kestrune_embedded(void) { return PyModuleDef_Init(&kModuleDef); }
