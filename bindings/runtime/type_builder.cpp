// Building and caching the type objects of the declared classes (see
// class_decl.hpp). Method and descriptor tables are copied into storage that
// lives as long as the type: types are never released.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"

namespace kestrune::py {
namespace {

// Serialises the builds; taken with the interpreter lock released so that a
// build that gives the interpreter up cannot deadlock with a waiting thread.
std::mutex& build_mutex() {
  // One mutex serves every class, so builds of different classes also wait for each other; a
  // function-local static is initialised once even when threads race to it.
  static std::mutex m;
  return m;
}

// Backing storage for one type. CPython keeps raw pointers into the method and getset arrays, so
// neither vector may grow once its data() has gone into a slot.
struct TypeTables {
  std::string full_name;
  std::string doc;
  std::vector<PyMethodDef> methods;
  // The methods' documentation, text signature first; reserved up front, so
  // the pointers the method table holds stay put.
  std::vector<std::string> method_docs;
  std::vector<PyGetSetDef> getset;
  std::vector<PyType_Slot> slots;
};

// Rows with the same name merge into one descriptor: a row with only a getter followed by one with
// only a setter gives a read-write attribute. A later non-null get or set wins, while the first
// doc given and the first row's closure stay.
void add_attribute(std::vector<PyGetSetDef>& table, const AttrRow& row) {
  for (PyGetSetDef& def : table) {
    if (std::string_view(def.name) == row.name) {
      if (row.get != nullptr) def.get = row.get;
      if (row.set != nullptr) def.set = row.set;
      if (def.doc == nullptr) def.doc = row.doc;
      return;
    }
  }
  table.push_back(PyGetSetDef{row.name, row.get, row.set, row.doc, row.closure});
}

// Runs with the interpreter lock and the build mutex held. Returns a new reference, or null with
// the Python error set.
PyTypeObject* build(ClassDecl& decl) {
  // Leaked on purpose: the type object refers to these tables until exit.
  auto* tables = new TypeTables;
  tables->full_name = std::string("builtins.") + decl.name;
  tables->method_docs.reserve(decl.methods.size());
  for (const MethodRow& m : decl.methods) {
    tables->method_docs.push_back(method_doc(m));
    tables->methods.push_back(PyMethodDef{m.name, m.function.pointer(), m.flags(),
                                          tables->method_docs.back().c_str()});
  }
  // CPython walks the table up to the entry with a null name; this terminator is why the size
  // tests below compare with 1 and not 0.
  tables->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  for (const AttrRow& a : decl.fields) add_attribute(tables->getset, a);
  // Added after the fields, so a getter row replaces the accessor of a field with the same name.
  for (const AttrRow& a : decl.getters) add_attribute(tables->getset, a);
  tables->getset.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});

  auto& slots = tables->slots;
  tables->doc = class_doc(decl);
  if (!tables->doc.empty()) slots.push_back({Py_tp_doc, tables->doc.data()});
  if (tables->methods.size() > 1) slots.push_back({Py_tp_methods, tables->methods.data()});
  if (tables->getset.size() > 1) slots.push_back({Py_tp_getset, tables->getset.data()});
  if (decl.constructor != nullptr) {
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(decl.constructor)});
  }
  if (decl.repr != nullptr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(decl.repr)});
  slots.push_back({Py_tp_base, &PyBaseObject_Type});
  // The deallocator has to destroy the native members itself and finish with free_instance, as
  // dealloc_record does.
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(decl.dealloc)});
  slots.push_back({0, nullptr});

  unsigned int flags = Py_TPFLAGS_DEFAULT;
  // Without this flag the type would inherit object's constructor, and Python code could make an
  // instance whose record was never constructed.
  if (decl.constructor == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  // The item size of 0 means fixed-size instances, so basicsize must cover the header, the borrow
  // word and the record. Py_TPFLAGS_BASETYPE is not among the flags, so Python code cannot
  // subclass these types.
  PyType_Spec spec{tables->full_name.c_str(), static_cast<int>(decl.basicsize), 0, flags,
                   slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// Replaces the pending error with a RuntimeError naming the class and keeps the old error as its
// __cause__, so a traceback shows both.
void raise_build_failure(const char* name) {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr && tb != nullptr) PyException_SetTraceback(value, tb);
  PyRef cause = PyRef::steal(value);
  PyRef t = PyRef::steal(type), trace = PyRef::steal(tb);
  raise_runtime_error(std::string("An error occurred while initializing class ") + name);
  if (cause) {
    // The RuntimeError just raised is fetched back and normalised, because a cause can only be
    // attached to an exception instance.
    PyObject *et = nullptr, *ev = nullptr, *etb = nullptr;
    PyErr_Fetch(&et, &ev, &etb);
    PyErr_NormalizeException(&et, &ev, &etb);
    if (ev != nullptr) PyException_SetCause(ev, cause.release());  // steals the cause
    PyErr_Restore(et, ev, etb);
  }
}

}  // namespace

// Call with the interpreter lock held. The first load is the fast path; its acquire pairs with the
// release store below, so a thread that sees the pointer also sees the finished type. The caller
// gets a borrowed pointer.
PyTypeObject* type_object(ClassDecl& decl) {
  PyTypeObject* cached = decl.type.load(std::memory_order_acquire);
  if (cached != nullptr) return cached;

  // Declared outside the macro pair, which opens and closes its own block, so that the mutex stays
  // held until this function returns.
  std::unique_lock<std::mutex> lock(build_mutex(), std::defer_lock);
  Py_BEGIN_ALLOW_THREADS
  lock.lock();
  Py_END_ALLOW_THREADS
  cached = decl.type.load(std::memory_order_acquire);
  // Another thread may have finished the build during the wait; building again would give one
  // class two distinct types, and instance checks would fail between them.
  if (cached != nullptr) return cached;
  PyTypeObject* built = build(decl);
  if (built == nullptr) {
    raise_build_failure(decl.name);
    return nullptr;
  }
  // Reached only on success, so a failed build is not remembered and the next call tries again.
  decl.type.store(built, std::memory_order_release);
  return built;
}

// Never triggers a build: while no type is cached no instance can exist, and the answer is false
// with no error set.
bool is_instance_of(PyObject* o, ClassDecl& decl) {
  PyTypeObject* type = decl.type.load(std::memory_order_acquire);
  return type != nullptr && PyObject_TypeCheck(o, type);
}

PyObject* allocate_instance(ClassDecl& decl) {
  PyTypeObject* type = type_object(decl);
  if (type == nullptr) return nullptr;
  // Memory comes back zeroed but without constructed C++ members; create_py_object adds them by
  // placement new.
  return type->tp_alloc(type, 0);
}

// The native members must already be destroyed. The type is read first because `self` is gone
// after tp_free, and the decref returns the reference each instance of a heap type holds.
void free_instance(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

int add_object_to_module(PyObject* module, const char* name, PyObject* object) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing `__all__` is made good with a new list; other lookup errors go to the caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  } else if (!PyList_Check(all.get())) {
    raise_type_error("`__all__` must be a list");
    return -1;
  }
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
  return PyObject_SetAttr(module, text.get(), object);
}

// Builds the type if needed, so a class that cannot be built fails here and not at first use.
int add_class_to_module(PyObject* module, ClassDecl& decl) {
  PyTypeObject* type = type_object(decl);
  if (type == nullptr) return -1;
  return add_object_to_module(module, decl.name, reinterpret_cast<PyObject*>(type));
}

}  // namespace kestrune::py
