// The declaration tables as one JSON document, for the type stub writer
// (scripts/write_stub.py) that runs when the module is built and for the
// reference: the module functions, the governed command types the kernel
// dispatches, then every class in registration order with its documentation,
// whether it is constructible, its methods (flags; documentation, which
// begins with the text signature; types, both built from the parameter
// list) and its attributes merged by name exactly as the type builder merges
// them, each with its Python type where one is known.
//
// The writer loads the shared object with ctypes and calls the one exported
// function below; nothing here touches the interpreter, so the module's
// run-time surface is unchanged (no attribute, no import-time work).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/module_functions.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/attr_types.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "engine/kernel/executor.hpp"

namespace kestrune::py {
namespace {

void put_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

void put_nullable(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
  } else {
    put_string(out, text);
  }
}

// One attribute after merging: the first row of its name gives the closure
// and the documentation, later rows may replace the getter or the setter.
struct MergedAttr {
  const AttrRow* first;
  const AttrRow* getter_row;
  bool writable;
};

void merge(std::vector<MergedAttr>& attrs, const AttrRow& row) {
  for (MergedAttr& a : attrs) {
    if (std::string_view(a.first->name) == row.name) {
      if (row.get != nullptr) a.getter_row = &row;
      if (row.set != nullptr) a.writable = true;
      return;
    }
  }
  attrs.push_back(MergedAttr{&row, &row, row.set != nullptr});
}

// The declared type, else the one the generic getter recorded with the
// nested class filled in; empty when unknown.
std::string attr_type(const MergedAttr& a) {
  if (a.getter_row->type != nullptr) return a.getter_row->type;
  const std::string* recorded = registered_attr_type(a.getter_row->get);
  if (recorded == nullptr) return {};
  std::string text = *recorded;
  const auto at = text.find(kNestedClass);
  if (at != std::string::npos) {
    const auto* nested = static_cast<const ClassDecl*>(a.first->closure);
    if (nested == nullptr) return {};
    text.replace(at, std::string_view(kNestedClass).size(), nested->name);
  }
  return text;
}

void put_method(std::string& out, const char* name, int flags, const char* doc, const char* types,
                const char* stub_doc) {
  out += "{\"name\":";
  put_string(out, name);
  out += ",\"flags\":" + std::to_string(flags) + ",\"doc\":";
  put_nullable(out, doc);
  out += ",\"types\":";
  put_nullable(out, types);
  out += ",\"stub_doc\":";
  put_nullable(out, stub_doc);
  out += '}';
}

void put_enums(std::string& out, std::span<const EnumDecl> enums) {
  out += "[";
  bool first = true;
  for (const EnumDecl& e : enums) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    put_string(out, e.name);
    out += ",\"values\":[";
    bool first_value = true;
    for (const std::string& v : e.values()) {
      if (!first_value) out += ',';
      first_value = false;
      put_string(out, v);
    }
    out += "],\"note\":";
    put_nullable(out, e.note);
    out += '}';
  }
  out += "]";
}

std::string build_tables() {
  std::string out = "{\"functions\":[";
  bool first = true;
  for (const MethodRow& f : module_function_rows()) {
    if (!first) out += ',';
    first = false;
    bool typed = false;
    const std::string types = method_types(f, typed);
    put_method(out, f.name, f.flags(), function_doc(f).c_str(), typed ? types.c_str() : nullptr, f.stub_doc);
  }
  out += "],\"kernel_commands\":[";
  first = true;
  for (std::string_view command_type : kernel::governed_command_types()) {
    if (!first) out += ',';
    first = false;
    put_string(out, command_type);
  }
  out += "],\"classes\":[";
  first = true;
  for (const ClassDecl* decl : registration_order()) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    put_string(out, decl->name);
    out += ",\"doc\":";
    const std::string doc = class_doc(*decl);
    put_nullable(out, decl->doc != nullptr || decl->constructor != nullptr ? doc.c_str() : nullptr);
    out += ",\"constructible\":";
    out += decl->constructor != nullptr ? "true" : "false";
    out += ",\"init_types\":";
    const std::string types = init_types(*decl);
    put_nullable(out, decl->constructor != nullptr ? types.c_str() : nullptr);
    out += ",\"init_stub_doc\":";
    put_nullable(out, decl->init_stub_doc);
    out += ",\"enums\":";
    put_enums(out, decl->enums);
    out += ",\"methods\":[";
    bool first_method = true;
    for (const MethodRow& m : decl->methods) {
      if (!first_method) out += ',';
      first_method = false;
      bool typed = false;
      const std::string types = method_types(m, typed);
      put_method(out, m.name, m.flags(), method_doc(m).c_str(), typed ? types.c_str() : nullptr,
                 m.stub_doc);
    }
    std::vector<MergedAttr> attrs;
    for (const AttrRow& row : decl->fields) merge(attrs, row);
    for (const AttrRow& row : decl->getters) merge(attrs, row);
    out += "],\"attributes\":[";
    bool first_attr = true;
    for (const MergedAttr& a : attrs) {
      if (!first_attr) out += ',';
      first_attr = false;
      out += "{\"name\":";
      put_string(out, a.first->name);
      out += ",\"type\":";
      const std::string type = attr_type(a);
      if (type.empty()) {
        out += "null";
      } else {
        put_string(out, type);
      }
      out += ",\"doc\":";
      put_nullable(out, a.first->doc);
      out += ",\"writable\":";
      out += a.writable ? "true" : "false";
      out += '}';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace
}  // namespace kestrune::py

// The tables as UTF-8 JSON; built on the first call and kept for the process.
extern "C" __attribute__((visibility("default"))) const char* kestrune_embedded_type_tables() {
  static const std::string* tables = new std::string(kestrune::py::build_tables());
  return tables->c_str();
}
