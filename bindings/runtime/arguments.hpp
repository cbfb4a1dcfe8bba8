// Taking the arguments of a call: the first step of every method, constructor
// and module function. A Signature lists the parameters in order; those
// without a default are required, and every parameter may be passed by
// position or by keyword. The slots receive borrowed references (the caller's arguments
// outlive the call); an empty slot is null. For an optional parameter whose
// default is None, an explicit None is left as an empty slot too.
//
// Violations raise TypeError with messages that start with the signature's
// full name, e.g. "GiftCards.get() missing 1 required positional argument: 'id'".
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrune::py {

// One parameter, declared once: its name (the keyword it is passed by and
// the name argument errors quote), the type the stub gives it (in the form
// of MethodRow::types: "str | None @!OrderStatus"; null for an untyped
// member) and its default as the text signature shows it ("None", "False",
// "..." for a default the signature cannot spell; null: required). The text
// signature, the argument slots and the stub are all read from the list.
struct Param {
  const char* name;
  const char* type = nullptr;
  const char* default_text = nullptr;
};

// A parameter of a list, found by its name while the binding compiles
// (Signature::operator[]), so that a converter cannot read another
// parameter's slot: a name the list lacks does not compile.
struct ParamKey {
  const Param* list;
  std::size_t index;

  constexpr const Param& param() const { return list[index]; }
};

// What a converter takes, checked against the parameter's stub type when
// the binding compiles: an optional converter on a required parameter of
// another type, or a number read from a text, does not compile.
enum class ArgKind { Text, OptionalText, Bool, OptionalBool, Int, OptionalInt, Float, OptionalFloat, TextList, RecordList };

// The type without its enumeration note ("str | None @!OrderStatus": "str | None").
consteval std::string_view stub_type(const Param& p) {
  std::string_view type = p.type == nullptr ? std::string_view() : std::string_view(p.type);
  const std::size_t note = type.find(" @");
  return note == std::string_view::npos ? type : type.substr(0, note);
}

consteval bool arg_fits(ArgKind kind, const Param& p) {
  const std::string_view type = stub_type(p);
  // An optional converter reads a parameter of its type or of its type or
  // None (a required one always holds a value).
  auto optional_of = [&](std::string_view base) {
    constexpr std::string_view kOrNone = " | None";
    const bool or_none = type.size() == base.size() + kOrNone.size() && type.starts_with(base) &&
                         type.ends_with(kOrNone);
    return or_none || type == base;
  };
  switch (kind) {
    case ArgKind::Text: return type == "str";
    case ArgKind::OptionalText: return optional_of("str");
    case ArgKind::Bool: return type == "bool";
    case ArgKind::OptionalBool: return optional_of("bool");
    case ArgKind::Int: return type == "int";
    case ArgKind::OptionalInt: return optional_of("int");
    case ArgKind::Float: return type == "float";
    case ArgKind::OptionalFloat: return optional_of("float");
    case ArgKind::TextList: return type.starts_with("Sequence[str]");
    case ArgKind::RecordList: return type.starts_with("Sequence[") && !type.starts_with("Sequence[str]");
  }
  return false;
}

// What a converter gives a parameter that the call left out. A plain
// converter (one that fills a value, not an optional) gives the default its
// parameter's declaration spells ("False", "0", "1.0", "'USD'"), read here
// while the binding compiles, so a defaulted parameter read with one needs
// no guard of its own and the default is written once, in the list. A
// default it cannot give (None, or "..." that no signature can spell) does
// not compile: such a parameter is read by the optional converter of its
// type. A list of records left out appends nothing.
struct LeftOut {
  bool defaulted = false;
  bool flag = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Thrown while the binding compiles; the compiler quotes the text.
#define KPY_NO_PLAIN_DEFAULT                                                                            \
  throw "a plain converter cannot give this parameter's default: read it with the optional converter " \
        "of its type (optional_text_arg, optional_bool_arg, optional_u32_arg, optional_i32_arg, optional_f64_arg)"

namespace declared_default {

consteval bool digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

consteval std::int64_t integer(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace declared_default

consteval LeftOut left_out_value(ArgKind kind, const Param& p) {
  LeftOut out;
  if (p.default_text == nullptr) return out;
  out.defaulted = true;
  const std::string_view text(p.default_text);
  switch (kind) {
    case ArgKind::Bool:
      if (text != "True" && text != "False") KPY_NO_PLAIN_DEFAULT;
      out.flag = text == "True";
      return out;
    case ArgKind::Int:
      // 0 to 2^31 - 1: a value every plain integer converter holds.
      if (!declared_default::digits(text) || text.size() > 10 || declared_default::integer(text) > 2147483647) {
        KPY_NO_PLAIN_DEFAULT;
      }
      out.integer = declared_default::integer(text);
      return out;
    case ArgKind::Float: {
      const std::size_t dot = text.find('.');
      const std::string_view whole = text.substr(0, dot);
      const std::string_view part = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
      // At most 15 digits: the digits as one integer and the power of ten
      // are exact doubles, so their quotient is the literal's nearest
      // double, as Python reads it.
      if (!declared_default::digits(whole) || whole.size() + part.size() > 15 ||
          (dot != std::string_view::npos && !declared_default::digits(part))) {
        KPY_NO_PLAIN_DEFAULT;
      }
      std::int64_t scale = 1;
      for (std::size_t i = 0; i < part.size(); ++i) scale *= 10;
      out.real = static_cast<double>(declared_default::integer(whole) * scale + declared_default::integer(part)) /
                 static_cast<double>(scale);
      return out;
    }
    case ArgKind::Text:
      if (text.size() < 2 || text.front() != '\'' || text.back() != '\'' ||
          text.substr(1, text.size() - 2).find_first_of("'\\") != std::string_view::npos) {
        KPY_NO_PLAIN_DEFAULT;
      }
      out.text = text.substr(1, text.size() - 2);
      return out;
    default:
      // The optional converters leave the value absent, a list of records
      // empty.
      return out;
  }
}
#undef KPY_NO_PLAIN_DEFAULT

// An optional converter leaves a left-out parameter absent, and takes an
// explicit None as left out: on a parameter whose declaration defaults to a
// value ("0", "'USD'", "True"), the signature's default would be dropped
// for whatever the engine does with an absent value (another default, or
// no limit at all), and None, which the signature's type refuses, would be
// taken. Such a parameter is read by the plain converter of its type, which
// gives the declared default. A default no value spells ("...") or None
// stays the optional converter's.
consteval bool optional_kind(ArgKind kind) {
  return kind == ArgKind::OptionalText || kind == ArgKind::OptionalBool || kind == ArgKind::OptionalInt ||
         kind == ArgKind::OptionalFloat;
}

consteval bool defaults_to_a_value(const Param& p) {
  if (p.default_text == nullptr) return false;
  const std::string_view text(p.default_text);
  return text != "None" && text != "...";
}

// What the converter `kind` gives the parameter `p` when the call leaves it
// out, once the converter is known to fit the parameter: the type first, so
// a converter of another type on a defaulted parameter is refused for its
// type, not for a default it was never meant to give.
consteval LeftOut checked_left_out(ArgKind kind, const Param& p) {
  if (!arg_fits(kind, p)) throw "the converter does not fit the parameter's type";
  if (optional_kind(kind) && defaults_to_a_value(p)) {
    throw "an optional converter would drop this parameter's declared default (left out or None, it gives "
          "nothing): read it with the plain converter of its type (text_arg, bool_arg, u32_arg, i32_arg, "
          "i64_arg, f64_arg), which gives the default its declaration spells";
  }
  return left_out_value(kind, p);
}

// A key whose parameter fits the converter that takes it, with what the
// converter gives when the call leaves the parameter out.
template <ArgKind K>
struct ArgKey : ParamKey {
  consteval ArgKey(ParamKey key) : ParamKey(key), left_out(checked_left_out(K, key.param())) {}

  LeftOut left_out;
};

struct Signature {
  // "<Class>.<method>()", "<Class>.__new__()" or "<function>()".
  std::string_view full_name;
  std::span<const Param> params;
  // The leading parameters without a default.
  std::size_t required = 0;
  // Bit i set: optional parameter i has a default other than None (False, 0,
  // ...), so an explicit None is passed on to its conversion unchanged.
  std::uint64_t non_none_defaults = 0;

  constexpr Signature(std::string_view name, std::span<const Param> list)
      : full_name(name), params(list) {
    while (required < params.size() && params[required].default_text == nullptr) ++required;
    for (std::size_t i = required; i < params.size() && i < 64; ++i) {
      // A required parameter after an optional one: not a signature Python
      // can state (the declaration then fails to compile).
      if (params[i].default_text == nullptr) throw "required parameter after an optional one";
      if (std::string_view(params[i].default_text) != "None") non_none_defaults |= std::uint64_t{1} << i;
    }
  }

  // The parameter called `name`; a name the list lacks does not compile.
  consteval ParamKey operator[](std::string_view name) const {
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (name == params[i].name) return ParamKey{params.data(), i};
    }
    throw "no parameter of that name";
  }
  // The parameter at `index`, for a road shared by methods whose parameters
  // differ in name but not in meaning (the owner id, then the product id).
  consteval ParamKey at(std::size_t index) const {
    if (index >= params.size()) throw "no parameter at that position";
    return ParamKey{params.data(), index};
  }
};

// Vector-call convention (METH_FASTCALL | METH_KEYWORDS). `slots` has room
// for signature.params.size() entries. Returns false with TypeError set.
bool take_fastcall_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf,
                        PyObject* kwnames, PyObject** slots);

// Tuple-and-dict convention of constructors (tp_new).
bool take_tuple_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** slots);

}  // namespace kestrune::py
