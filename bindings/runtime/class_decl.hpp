// One declaration per Python class: its name, documentation (beginning with
// the constructor's text signature where it has one), instance layout,
// constructor, repr, attribute tables and methods. The type object is built
// from it with PyType_FromSpec on first request and cached for the life of
// the process; every class reports __module__ "builtins", cannot be
// subclassed, has no instance dictionary and no weak references, and without
// a constructor carries Py_TPFLAGS_DISALLOW_INSTANTIATION.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace kestrune::py {

// One method. `doc` starts with the text signature ("name($self, a, b=None)"),
// then "\n--\n\n" and the description (possibly empty). `flags` is METH_NOARGS
// or METH_FASTCALL | METH_KEYWORDS, with METH_STATIC for static methods.
// `types` gives the type stub the Python types of the parameters and the
// result, read off the argument conversions and the result builder:
// "customer_id: str, items: Sequence[CreateOrderItemInput], currency: str | None -> Order"
// (parameters in the text signature's order, without self; "-> int" alone
// for a method without parameters). A parameter that takes one of a fixed set
// of texts names the enumeration after its type: "status: str @OrderStatus"
// ("@!OrderStatus" where the engine refuses every other text); the stub types
// it as a Literal of the set's texts and documents what the engine does with
// any other text. The stub writer checks the names against the text signature.
struct MethodRow {
  const char* name;
  void* function;
  int flags;
  const char* doc;
  const char* types = nullptr;
  // What the type stub and the reference add to `doc` and Python never
  // sees: first any prose (a sentence on a behaviour that surprises), then
  // "Args:" with one line "    name: text" per argument `doc` does not
  // document (deeper lines continue it) and "    +name: text" for what
  // the stub says more of one it does, then where needed "Returns:"
  // (see merge_docs in write_stub.py). Null: nothing to add.
  const char* stub_doc = nullptr;
};

// A fixed set of texts an argument takes, listed by the engine's own parse
// table so that the stub and the reference cannot drift from it. `note` says
// what an unknown text does where it is not refused (null: refused).
struct EnumDecl {
  const char* name;
  std::vector<std::string> (*values)();
  const char* note = nullptr;
};

// One attribute: its getter, a setter only where the field is writable, its
// documentation or null, and a value handed to both (e.g. a field offset).
// `type` is the attribute's Python type for the type stub ("str | None",
// "list[Order]"); it is needed only where the getter is not one of the
// generic templates, which record their type themselves (attr_types.hpp).
struct AttrRow {
  const char* name;
  getter get;
  setter set;
  const char* doc;
  void* closure = nullptr;
  const char* type = nullptr;
};

struct ClassDecl {
  const char* name;
  const char* doc;  // null: __doc__ is None
  Py_ssize_t basicsize;
  destructor dealloc;
  newfunc constructor;  // null: not constructible from Python
  reprfunc repr;
  // The accessors of the exposed fields, then the method block's further
  // getters; both are merged by attribute name into one descriptor each.
  std::span<const AttrRow> fields;
  std::span<const MethodRow> methods;
  std::span<const AttrRow> getters;
  // The constructor's parameter types for the stub, in the form of
  // MethodRow::types without a result; null where not constructible.
  const char* init_types = nullptr;
  // The constructor's arguments documented for the stub, in the form of
  // MethodRow::stub_doc; null where not constructible.
  const char* init_stub_doc = nullptr;
  // The enumerations this class's methods name in their `types`.
  std::span<const EnumDecl> enums = {};
  // Built on first request (type_object), never released.
  std::atomic<PyTypeObject*> type{nullptr};
};

// The class's type object (borrowed; it lives for the process), building it on
// first use. Null with RuntimeError "An error occurred while initializing
// class <name>" (cause: the underlying error) when it cannot be built.
PyTypeObject* type_object(ClassDecl& decl);

// Whether `o` is an instance of the class (its type object must be built).
bool is_instance_of(PyObject* o, ClassDecl& decl);

// A fresh, zero-filled instance of the class whose native members the caller
// then constructs in place. Null with the interpreter's error on failure.
PyObject* allocate_instance(ClassDecl& decl);

// Frees an instance after its native members were destroyed; every class's
// dealloc ends here (heap-type instances hold a reference to their type).
void free_instance(PyObject* self);

// Appends `name` to the module's __all__ (creating it on first use) and sets
// the attribute; 0 on success, -1 with the error set.
int add_object_to_module(PyObject* module, const char* name, PyObject* object);
int add_class_to_module(PyObject* module, ClassDecl& decl);

}  // namespace kestrune::py

// Casts a typed C function to the PyCFunction slot of a MethodRow.
#define KPY_METHOD(fn) reinterpret_cast<void*>(fn)
