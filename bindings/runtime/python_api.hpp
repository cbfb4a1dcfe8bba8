// The Python C API as every binding file sees it. Precompiled once for the
// whole extension (CMakeLists.txt): Python.h is the heaviest header here.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
