// The texts derived from a method's parameter list (see MethodRow): the text
// signature CPython reads __text_signature__ from, and the types the stub
// writer reads. Both are built from the one list the argument parser reads,
// so none of the three can name a parameter the others do not.
#include <span>
#include <string>

#include "bindings/runtime/class_decl.hpp"

namespace kestrune::py {
namespace {

// "name($self, a, b=None)\n--\n\n": CPython takes __text_signature__ from
// this head of the documentation and shows the rest as __doc__.
std::string signature_head(const char* name, const char* leading, std::span<const Param> params) {
  std::string out = name;
  out += '(';
  bool first = true;
  if (leading != nullptr) {
    out += leading;
    first = false;
  }
  for (const Param& p : params) {
    if (!first) out += ", ";
    first = false;
    out += p.name;
    if (p.default_text != nullptr) {
      out += '=';
      out += p.default_text;
    }
  }
  out += ")\n--\n\n";
  return out;
}

std::string param_types(std::span<const Param> params) {
  std::string out;
  for (const Param& p : params) {
    if (!out.empty()) out += ", ";
    out += p.name;
    out += ": ";
    // An untyped parameter is left for the stub writer to refuse.
    if (p.type != nullptr) out += p.type;
  }
  return out;
}

}  // namespace

std::string method_doc(const MethodRow& row) {
  const char* leading = !row.function.is_static() ? "$self" : nullptr;
  return signature_head(row.name, leading, row.params) + row.doc;
}

std::string function_doc(const MethodRow& row) {
  return signature_head(row.name, nullptr, row.params) + row.doc;
}

std::string method_types(const MethodRow& row, bool& typed) {
  typed = row.types != nullptr;
  if (!typed) return {};
  std::string out = param_types(row.params);
  if (row.types[0] != '\0') {
    if (!out.empty()) out += ' ';
    out += row.types;
  }
  return out;
}

std::string class_doc(const ClassDecl& decl) {
  std::string out;
  if (decl.constructor != nullptr) out = signature_head(decl.name, nullptr, decl.init_params);
  if (decl.doc != nullptr) out += decl.doc;
  return out;
}

std::string init_types(const ClassDecl& decl) { return param_types(decl.init_params); }

}  // namespace kestrune::py
