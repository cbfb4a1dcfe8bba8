// Entry points for methods without parameters (see noargs_methods.hpp). The
// interpreter passes a method's entry point no data of its own, so each
// method gets one of a fixed supply of entry points, each bound to one slot
// of a table filled while the types are built (once per process).
#include "bindings/runtime/noargs_methods.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {
namespace {

// More than every class of the module declares together.
constexpr std::size_t kEntryCount = 512;

struct Entry {
  PyCFunction function = nullptr;
  std::string full_name;
};

std::array<Entry, kEntryCount>& entries() {
  static std::array<Entry, kEntryCount> table;
  return table;
}

std::size_t next_entry = 0;

template <std::size_t I>
PyObject* entry_point(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                      PyObject* kwnames) {
  const Entry& e = entries()[I];
  if (PyVectorcall_NARGS(nargsf) != 0 || (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0)) {
    const Signature none{e.full_name, {}, 0};
    PyObject* unused[1];
    take_fastcall_args(none, args, nargsf, kwnames, unused);
    return nullptr;
  }
  return e.function(self, nullptr);
}

using FastEntry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

template <std::size_t... I>
constexpr std::array<FastEntry, sizeof...(I)> make_entry_points(std::index_sequence<I...>) {
  return {&entry_point<I>...};
}

constexpr auto kEntryPoints = make_entry_points(std::make_index_sequence<kEntryCount>{});

}  // namespace

PyCFunction noargs_entry(PyCFunction function, std::string full_name) {
  if (next_entry >= kEntryCount) return nullptr;
  const std::size_t i = next_entry++;
  entries()[i] = Entry{function, std::move(full_name)};
  return reinterpret_cast<PyCFunction>(kEntryPoints[i]);
}

}  // namespace kestrune::py
