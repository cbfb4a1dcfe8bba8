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

#include "bindings/runtime/arguments.hpp"

namespace kestrune::py {

// A method's C function and the calling convention Python calls it by, read
// from the function's own type: a function of (self, unused) is called
// without arguments (METH_NOARGS), one of (self, args, nargs, kwnames) by
// the vector call (METH_FASTCALL | METH_KEYWORDS), so that a flag chosen
// apart from the function cannot make Python call it the wrong way.
class MethodFunction {
 public:
  using NoArgs = PyObject* (*)(PyObject*, PyObject*);
  using VectorCall = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

  // Which kind was given is kept apart from the pointer: comparing a
  // function's address with null is no constant expression where the
  // sanitizers instrument the build.
  constexpr MethodFunction(NoArgs function, bool is_static = false)
      : no_args_(function), is_static_(is_static) {}
  constexpr MethodFunction(VectorCall function, bool is_static = false)
      : vector_call_(function), takes_arguments_(true), is_static_(is_static) {}

  constexpr bool takes_arguments() const { return takes_arguments_; }
  constexpr bool is_static() const { return is_static_; }
  constexpr int flags() const {
    return (takes_arguments() ? METH_FASTCALL | METH_KEYWORDS : METH_NOARGS) | (is_static_ ? METH_STATIC : 0);
  }
  PyCFunction pointer() const {
    return takes_arguments() ? reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(vector_call_)) : no_args_;
  }

 private:
  NoArgs no_args_ = nullptr;
  VectorCall vector_call_ = nullptr;
  bool takes_arguments_ = false;
  bool is_static_ = false;
};

// One method. `params` is its parameter list (see Param in arguments.hpp),
// the one the method's Signature names, from which the text signature
// ("name($self, a, b=None)") is built in front of `doc`, the description
// (possibly empty), so that Python's __text_signature__ and the names the
// arguments are taken by cannot differ. The calling convention comes from
// the function's type (MethodFunction); a function called without
// arguments with a parameter list, or the other way round, does not
// compile. Static methods (whose signature has no $self) are declared with
// KPY_STATIC_METHOD. `types` is the result's type for the type stub
// ("-> Order"; null: the member is untyped and so are its parameters); the
// parameters' types are in `params`. A parameter that takes one of a fixed
// set of texts names the enumeration after its type: "str @OrderStatus"
// ("@!OrderStatus" where the engine refuses every other text); the stub
// types it as a Literal of the set's texts and documents what the engine
// does with any other text.
struct MethodRow {
  const char* name;
  MethodFunction function;
  std::span<const Param> params;
  const char* doc;
  const char* types = nullptr;
  // What the type stub and the reference add to `doc` and Python never
  // sees: first any prose (a sentence on a behaviour that surprises), then
  // "Args:" with one line "    name: text" per argument `doc` does not
  // document (deeper lines continue it) and "    +name: text" for what
  // the stub says more of one it does, then where needed "Returns:"
  // (see merge_docs in write_stub.py). Null: nothing to add.
  const char* stub_doc = nullptr;

  consteval MethodRow(const char* row_name, MethodFunction row_function, std::span<const Param> row_params,
                      const char* row_doc, const char* row_types = nullptr, const char* row_stub_doc = nullptr)
      : name(row_name), function(row_function), params(row_params), doc(row_doc), types(row_types),
        stub_doc(row_stub_doc) {
    if (function.takes_arguments() == params.empty()) {
      throw "a method's function takes arguments exactly when its parameter list is not empty";
    }
  }

  int flags() const { return function.flags(); }
};

struct ClassDecl;

// The documentation a method's PyMethodDef carries: the text signature built
// from the row's parameters, "\n--\n\n", then the description.
std::string method_doc(const MethodRow& row);
// The same for a module function: a text signature without a receiver.
std::string function_doc(const MethodRow& row);
// The row's types in the stub writer's form ("a: str, b: int | None -> Order"),
// or empty with `typed` false for an untyped member.
std::string method_types(const MethodRow& row, bool& typed);
// The type object's documentation: a constructible class's text signature
// built from its parameters, "\n--\n\n", then `doc`; `doc` as it is else.
std::string class_doc(const ClassDecl& decl);
// The constructor's parameter types in the stub writer's form ("a: str, b: int | None").
std::string init_types(const ClassDecl& decl);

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
  // Null: __doc__ is None. A constructible class's starts after its text
  // signature, which is built from `init_params`.
  const char* doc;
  Py_ssize_t basicsize;
  destructor dealloc;
  newfunc constructor;  // null: not constructible from Python
  reprfunc repr;
  // The accessors of the exposed fields, then the method block's further
  // getters; both are merged by attribute name into one descriptor each.
  std::span<const AttrRow> fields;
  std::span<const MethodRow> methods;
  std::span<const AttrRow> getters;
  // The constructor's parameters, the list its Signature names; the text
  // signature in front of `doc` ("Name(a, b=None)") and the stub's types
  // are built from it. Empty where not constructible.
  std::span<const Param> init_params = {};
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

// The C function of a MethodRow; its type gives the calling convention.
#define KPY_METHOD(fn) ::kestrune::py::MethodFunction(fn)
#define KPY_STATIC_METHOD(fn) ::kestrune::py::MethodFunction(fn, true)
