// The fixed sets of texts, by the names the stub declares them under
// (`PaymentMethod: TypeAlias = Literal[...]`), at run time as well: a
// framework that reads annotations while the program runs (a pydantic model
// with a `method: PaymentMethod` field) needs the alias itself, not only a
// checker's view of it. Each is `typing.Literal` of the texts of the class
// declarations' EnumDecl of that name, the one list the stub writer and the
// permitted-texts page read too, so the three cannot drift apart.
//
// The aliases are made on first use through the module's `__getattr__`
// (PEP 562) and then kept in the module's dictionary: importing the module
// imports no `typing` and builds nothing, and `__all__` keeps listing the
// module's classes and functions alone, as the stub's does.
#include "bindings/text_set_names.hpp"

#include <string_view>
#include <vector>

#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {
namespace {

// The first declaration of that name: the stub writer stops the build where
// two declarations of one name list other texts.
const EnumDecl* find_set(std::string_view name) {
  for (const ClassDecl* decl : registration_order()) {
    for (const EnumDecl& e : decl->enums) {
      if (name == e.name) return &e;
    }
  }
  return nullptr;
}

PyObject* literal_of(const EnumDecl& set) {
  const std::vector<std::string> values = set.values();
  PyRef texts = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!texts) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* text = PyUnicode_FromStringAndSize(values[i].data(), static_cast<Py_ssize_t>(values[i].size()));
    if (text == nullptr) return nullptr;
    PyTuple_SET_ITEM(texts.get(), static_cast<Py_ssize_t>(i), text);
  }
  PyRef typing = PyRef::steal(PyImport_ImportModule("typing"));
  if (!typing) return nullptr;
  PyRef literal = PyRef::steal(PyObject_GetAttrString(typing.get(), "Literal"));
  if (!literal) return nullptr;
  return PyObject_GetItem(literal.get(), texts.get());
}

PyObject* module_getattr(PyObject* module, PyObject* name) {
  Py_ssize_t len = 0;
  const char* text = PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &len) : nullptr;
  const EnumDecl* set = text != nullptr ? find_set(std::string_view(text, static_cast<std::size_t>(len))) : nullptr;
  if (set == nullptr) {
    PyErr_Clear();
    PyErr_Format(PyExc_AttributeError, "module 'kestrune_embedded' has no attribute %R", name);
    return nullptr;
  }
  PyRef alias = PyRef::steal(literal_of(*set));
  if (!alias) return nullptr;
  // Kept, so that later reads find it without this call and every read gives
  // the same object.
  if (PyObject_SetAttr(module, name, alias.get()) < 0) return nullptr;
  return alias.release();
}

PyMethodDef kGetattr = {
    "__getattr__", module_getattr, METH_O,
    "__getattr__($module, name, /)\n--\n\n"
    "The fixed set of texts of that name (PaymentMethod, OrderStatus, ...) as typing.Literal of its\n"
    "texts, the alias the type stub declares; AttributeError for any other name."};

}  // namespace

int add_text_set_names(PyObject* module) {
  PyRef name = PyRef::steal(PyModule_GetNameObject(module));
  if (!name) return -1;
  PyRef function = PyRef::steal(PyCFunction_NewEx(&kGetattr, module, name.get()));
  if (!function) return -1;
  return PyObject_SetAttrString(module, "__getattr__", function.get());
}

}  // namespace kestrune::py
