// The module functions jcs_canonicalize, payload_plain_hash and merkle_root:
// argument extraction here, the canonical form and digests in the engine.
// Argument type errors read "argument '<name>': <conversion message>".
#include "bindings/module_functions.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/merkle.hpp"
#include "engine/core/crypto/payload_plain_hash.hpp"
#include "engine/core/json.hpp"

namespace kestrune::py {
namespace {

// Both JSON functions report bad text through read_json, so they share this prefix. The docstring
// of jcs_canonicalize quotes it and has to change with it.
constexpr std::string_view kInvalidJsonPrefix = "invalid JSON: ";

// Rewrites a pending TypeError as "argument '<name>': <its text>", keeping
// the original as its cause; other errors pass unchanged.
bool argument_error(std::string_view name) {
  // Returning early leaves the pending error in place, so for example a MemoryError reaches Python
  // under its own type.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  // Fetching clears the error indicator and hands over the three references. Normalising then
  // makes sure the value is a real exception object, which both the str() call and the cause below
  // need.
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  PyRef t = PyRef::steal(type), original = PyRef::steal(value), trace = PyRef::steal(tb);
  PyRef text = PyRef::steal(PyObject_Str(original.get()));
  std::string message = "argument '";
  message += name;
  message += "': ";
  // If the original cannot be turned into text, the message ends after the argument's name and the
  // call still fails with a TypeError.
  if (text) {
    const char* s = PyUnicode_AsUTF8(text.get());
    if (s != nullptr) message += s;
  }
  // Drops an error that PyObject_Str or PyUnicode_AsUTF8 may have set, so that the new TypeError
  // is raised from a clear state.
  PyErr_Clear();
  raise_type_error(message);
  // The new exception is fetched back because the cause can only be attached to an exception
  // object, not to the pending state.
  PyObject *nt = nullptr, *nv = nullptr, *ntb = nullptr;
  PyErr_Fetch(&nt, &nv, &ntb);
  PyErr_NormalizeException(&nt, &nv, &ntb);
  // PyException_SetCause takes over the reference, hence release(); keeping it in the PyRef as
  // well would drop it twice.
  if (nv != nullptr) PyException_SetCause(nv, original.release());
  // Gives the three references back to the interpreter, so they must not be released here.
  PyErr_Restore(nt, nv, ntb);
  return false;
}

// Reads the JSON text of json_str; ValueError "invalid JSON: ..." on failure.
bool read_json(std::string_view text, json::Value& out) {
  auto parsed = json::parse(text);
  if (!parsed.ok()) {
    raise_value_error(std::string(kInvalidJsonPrefix) + parsed.error().message());
    return false;
  }
  // Moves the parsed document out of the result instead of copying the whole tree.
  out = std::move(parsed).value();
  return true;
}

// The same table drives argument extraction and the function's row in kFunctions, so a changed
// name or type shows up in both.
constexpr Param kJcsParams[] = {{"json_str", "str"}};
constexpr Signature kJcsSignature{"jcs_canonicalize()", kJcsParams};

PyObject* jcs_canonicalize(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[kJcsSignature.params.size()];
  if (!take_fastcall_args(kJcsSignature, args, nargs, kwnames, slots)) return nullptr;
  const auto s = slots_of<kJcsSignature>(slots);
  std::string_view text;
  // argument_error returns false, and the comma operator discards that so the statement returns
  // nullptr, as a C function with an error set must.
  if (!to_text_view(s[kJcsSignature["json_str"]], text)) return argument_error(s.name(kJcsSignature["json_str"])),
      nullptr;
  json::Value value;
  if (!read_json(text, value)) return nullptr;
  std::string canonical;
  auto written = json::write_canonical_json(value, canonical);
  // The text has already been parsed here, so a failure to write the canonical form is a
  // RuntimeError and not the ValueError used for bad input.
  if (!written.ok()) return raise_runtime_error("canonicalize: " + written.error().message());
  return bytes_to_py(canonical.data(), canonical.size());
  KPY_GUARD_END(nullptr)
}

constexpr Param kPayloadParams[] = {{"json_str", "str"}, {"salt", "bytes | None", "None"}};
constexpr Signature kPayloadSignature{"payload_plain_hash()", kPayloadParams};

PyObject* payload_plain_hash(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[kPayloadSignature.params.size()];
  if (!take_fastcall_args(kPayloadSignature, args, nargs, kwnames, slots)) return nullptr;
  const auto s = slots_of<kPayloadSignature>(slots);
  constexpr ParamKey kJson = kPayloadSignature["json_str"], kSalt = kPayloadSignature["salt"];
  std::string_view text;
  if (!to_text_view(s[kJson], text)) return argument_error(s.name(kJson)), nullptr;
  std::string_view salt_bytes;
  PyObject* const salt_arg = s[kSalt];
  // A null slot means no salt. This flag, and not the contents of the salt array, decides further
  // down whether a salt is hashed.
  const bool has_salt = salt_arg != nullptr;
  if (has_salt) {
    // The type is checked by hand, and the TypeError is then given the argument's name by
    // argument_error like a failed conversion. A str is refused here and is not encoded.
    if (!PyBytes_Check(salt_arg)) {
      fail_not_instance(salt_arg, "bytes");
      return argument_error(s.name(kSalt)), nullptr;
    }
    // Borrows the bytes object's buffer without copying; the caller keeps its arguments alive for
    // the length of the call.
    salt_bytes = std::string_view(PyBytes_AS_STRING(salt_arg), static_cast<std::size_t>(PyBytes_GET_SIZE(salt_arg)));
  }
  // The JSON text is judged before the salt's length.
  json::Value value;
  if (!read_json(text, value)) return nullptr;
  crypto::PayloadSalt salt{};
  if (has_salt) {
    // The length must match before the copy, because the target array has a fixed size. A salt of
    // 15 bytes gives "salt must be exactly 16 bytes, got 15". The 16 in the message is written out
    // and does not follow the constant.
    if (salt_bytes.size() != crypto::kPayloadSaltBytes) {
      return raise_value_error("salt must be exactly 16 bytes, got " +
                               std::to_string(salt_bytes.size()));
    }
    std::copy(salt_bytes.begin(), salt_bytes.end(), salt.begin());
  }
  // Hashing the canonical bytes and not the given text makes {"b":1,"a":2} and {"a":2,"b":1} give
  // the same digest.
  auto canonical = json::jcs_canonical_bytes(value);
  if (!canonical.ok()) return raise_runtime_error("payload_plain_hash: " + canonical.error().message());
  // A null pointer stands for no salt, so the unused array never reaches the hash.
  const crypto::Digest digest =
      crypto::payload_plain_hash_of_canonical(canonical.value(), has_salt ? &salt : nullptr);
  return bytes_to_py(digest.data(), digest.size());
  KPY_GUARD_END(nullptr)
}

constexpr Param kMerkleParams[] = {{"leaves", "Sequence[bytes]"}};
constexpr Signature kMerkleSignature{"merkle_root()", kMerkleParams};

PyObject* merkle_root(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[kMerkleSignature.params.size()];
  if (!take_fastcall_args(kMerkleSignature, args, nargs, kwnames, slots)) return nullptr;
  const auto s = slots_of<kMerkleSignature>(slots);
  std::vector<std::string> items;
  if (!to_bytes_list(s[kMerkleSignature["leaves"]], items)) return argument_error(s.name(kMerkleSignature["leaves"])),
      nullptr;
  // Sized up front so that leaves[i] belongs to items[i]; the order of the input is the order of
  // the tree. For an empty list the loop does not run and the empty vector is passed on.
  std::vector<crypto::Digest> leaves(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The index in the message counts from zero: a second leaf of 31 bytes gives "leaf 1 must be
    // 32 bytes, got 31". The first leaf of a wrong length ends the call before any hashing.
    if (items[i].size() != crypto::kDigestBytes) {
      return raise_value_error("leaf " + std::to_string(i) + " must be 32 bytes, got " +
                               std::to_string(items[i].size()));
    }
    std::copy(items[i].begin(), items[i].end(), leaves[i].begin());
  }
  const crypto::Digest root = crypto::compute_merkle_root(leaves);
  return bytes_to_py(root.data(), root.size());
  KPY_GUARD_END(nullptr)
}


// The rows' text signatures are built from the parameter lists the
// functions take their arguments by (see function_doc).
const MethodRow kFunctions[] = {
    {"jcs_canonicalize", KPY_METHOD(jcs_canonicalize), kJcsParams,
     "RFC 8785 JCS canonical-form bytes for a JSON string.\n\n"
     "Returns the canonical UTF-8 byte sequence (callers SHA-256 it themselves\n"
     "when comparing against ground truth).",
     "-> bytes",
     "Args:\n"
     "    json_str: One JSON value as text (white space around it is allowed); anything else raises\n"
     "        ValueError (\"invalid JSON: ...\")"},
    {"payload_plain_hash", KPY_METHOD(payload_plain_hash), kPayloadParams,
     "ZEL v1.0 payload-plain hash.\n\n"
     "Equivalent to `sha256(domain.PAYLOAD_PLAIN || optional_salt || jcs(payload))`.\n"
     "Salt, when provided, must be exactly 16 bytes.",
     "-> bytes",
     "Args:\n"
     "    json_str: One JSON value as text, hashed in its canonical form: member order and white space\n"
     "        do not change the digest\n"
     "    salt: 16 bytes hashed between the domain tag and the canonical text, or None (the default)\n"
     "        for no salt; other lengths raise ValueError\n\n"
     "Returns:\n"
     "    The 32-byte SHA-256 digest."},
    {"merkle_root", KPY_METHOD(merkle_root), kMerkleParams,
     "Merkle root for a list of 32-byte leaves.\n\n"
     "Returns a 32-byte digest. Each leaf must be exactly 32 bytes. An empty\n"
     "list yields the empty-tree sentinel from `kestrune-crypto`.",
     "-> bytes",
     "A single leaf is its own root, returned unhashed.\n\n"
     "Args:\n"
     "    leaves: The 32-byte leaf digests in tree order (a list or tuple of bytes, not a str); the\n"
     "        tree is padded to a power of two with the pad leaf"},
};

// The functions' definitions, built once from the rows and kept for the
// process (the function objects refer to them).
std::span<PyMethodDef> function_defs() {
  // A function-local static is initialised once even when several threads arrive together. The
  // vector is allocated on the heap and not freed, which keeps the address of each PyMethodDef
  // valid for the function objects.
  static std::vector<PyMethodDef>* defs = [] {
    static std::vector<std::string> docs;
    // The reserve is needed for correctness, not speed. Each definition stores a c_str() pointer
    // into docs, and a reallocation while the loop runs could move the strings and leave earlier
    // pointers dangling.
    docs.reserve(std::size(kFunctions));
    auto* out = new std::vector<PyMethodDef>;
    for (const MethodRow& row : kFunctions) {
      docs.push_back(function_doc(row));
      out->push_back(PyMethodDef{row.name, row.function.pointer(), row.flags(),
                                 docs.back().c_str()});
    }
    return out;
  }();
  return *defs;
}

}  // namespace

// The span refers to the static table itself, so callers get a view that needs no release.
std::span<const MethodRow> module_function_rows() { return kFunctions; }

// Stops at the first failure and returns -1 with the error set. Functions added before that point
// are not taken out again.
int add_module_functions(PyObject* module) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (PyMethodDef& def : function_defs()) {
    // The module is bound as the function's self, which the three functions ignore, and the
    // module's name becomes their __module__.
    PyRef function = PyRef::steal(PyCMethod_New(&def, module, module_name.get(), nullptr));
    if (!function) return -1;
    PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return -1;
    // The text lives inside the str object held by name, so it stays valid until the end of this
    // pass through the loop.
    const char* text = PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    if (text == nullptr) {
      // PyUnicode_AsUTF8 sets its own error when it fails, but a name that is not a str sets none.
      // The check adds a TypeError only in that second case, so -1 is not returned without an
      // error.
      if (!PyErr_Occurred()) raise_type_error("function name must be a str");
      return -1;
    }
    if (add_object_to_module(module, text, function.get()) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::py
