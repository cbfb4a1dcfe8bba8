"""The declarations the compiler checks: an argument taken by a name its
method's list lacks, by a converter that does not fit the parameter's
type or by the key of another method's list, a method row whose
function's calling convention disagrees with its parameter list, an
optional converter on a parameter that defaults to a value (it would drop
the default), and an
enumeration's text table that leaves a value without a text or gives two
values one text must each fail to compile, and the correct forms must
compile. Each case is a small file compiled against the
project's headers (syntax only)."""
import shutil
import subprocess
import sysconfig
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
COMPILER = shutil.which("g++") or shutil.which("c++")

pytestmark = pytest.mark.skipif(COMPILER is None, reason="needs a C++ compiler")

ARGUMENTS = r"""
#include "bindings/commerce/method_road.hpp"
namespace kestrune::py {
inline constexpr Param kParams[] = {{"id", "str"}, {"name", "str | None", "None"}, {"limit", "int | None", "None"}};
constexpr Method kM{"X.m()", kParams, ""};
bool take(Slots s, std::string& id, std::optional<std::string>& name, std::optional<std::uint32_t>& limit) {
  return text_arg(s, kM["id"], id) && optional_text_arg(s, kM[NAME], name) && optional_u32_arg(s, kM["limit"], limit);
}
}
"""

# What a converter gives a parameter the call left out, read from its
# declared default while the binding compiles: a plain converter the
# default itself, so that no call reads the empty slot; a default it cannot
# give must not compile.
DEFAULTS = r"""
#include "bindings/runtime/argument_slots.hpp"
namespace kestrune::py {
inline constexpr Param kParams[] = {{"id", "str"}, {"flag", "bool", "True"}, {"off", "bool", "False"},
                                    {"count", "int", "7"}, {"rate", "float", "1.05"}, {"unit", "str", "'kg'"},
                                    {"later", "bool", "..."}, {"maybe", "bool", "None"}, {"few", "int", "-1"}};
constexpr Signature kS{"X.m()", kParams};
static_assert(ArgKey<ArgKind::Bool>(kS["flag"]).left_out.defaulted && ArgKey<ArgKind::Bool>(kS["flag"]).left_out.flag);
static_assert(ArgKey<ArgKind::Bool>(kS["off"]).left_out.defaulted && !ArgKey<ArgKind::Bool>(kS["off"]).left_out.flag);
static_assert(ArgKey<ArgKind::Int>(kS["count"]).left_out.integer == 7);
static_assert(ArgKey<ArgKind::Float>(kS["rate"]).left_out.real == 1.05);
static_assert(ArgKey<ArgKind::Text>(kS["unit"]).left_out.text == "kg");
static_assert(!ArgKey<ArgKind::Text>(kS["id"]).left_out.defaulted);
static_assert(ArgKey<ArgKind::OptionalBool>(kS["maybe"]).left_out.defaulted);
bool take(Slots s, KIND& out) { return CONVERTER(s, kS[NAME], out); }
}
"""

# A method's conversions through the road that names it: a key of another
# method's list (copied with its conversion) must not compile, whether a
# converter takes it or the slot is read by it.
ROAD = r"""
#include "bindings/commerce/method_road.hpp"
namespace kestrune::py {
inline constexpr Param kGetParams[] = {{"id", "str"}, {"note", "str | None", "None"}};
inline constexpr Param kOtherParams[] = {{"id", "str"}, {"note", "str | None", "None"}};
constexpr Method kGet{"X.get()", kGetParams, ""};
constexpr Method kOther{"X.other()", kOtherParams, ""};
KPY_API_METHOD(x_get) {
  std::string id;
  return RUN(
      KPY_ROAD_ARGS, [&](SLOTS s) { return text_arg(s, ID, id) && s[NOTE] == nullptr; },
      [&](Call&) { return true; }, [&] { return py_none(); });
}
}
"""
CHECKED_ROAD = {"RUN(": "run_method<kGet>(", "SLOTS": "auto"}

ROWS = r"""
#include "bindings/runtime/class_decl.hpp"
namespace kestrune::py {
PyObject* without_arguments(PyObject*, PyObject*);
PyObject* with_arguments(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline constexpr Param kParams[] = {{"id", "str"}};
const MethodRow kRows[] = {
    {"a", KPY_METHOD(without_arguments), {}, "doc"},
    {"b", KPY_METHOD(FUNCTION), kParams, "doc"},
};
}
"""

TABLES = r"""
#include "engine/core/enum_table.hpp"
namespace kestrune {
enum class Shade : std::uint8_t { Dark, Light, Grey };
constexpr std::string_view kTexts[] = {TEXTS};
constexpr EnumTable<Shade> kTable{{.texts = kTexts}};
}
"""


def _compile(tmp_path, source):
    path = tmp_path / "case.cpp"
    path.write_text(source, encoding="utf-8")
    python_include = sysconfig.get_paths()["include"]
    return subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", f"-I{ROOT}", "-isystem", python_include,
                           str(path)], capture_output=True, text=True, timeout=300)


@pytest.mark.parametrize("template, substitutions, refusal", [
    (ARGUMENTS, {"NAME": '"name"'}, None),
    (ARGUMENTS, {"NAME": '"nmae"'}, "no parameter of that name"),
    (ARGUMENTS, {"NAME": '"limit"'}, "the converter does not fit the parameter's type"),
    (DEFAULTS, {"KIND": "bool", "CONVERTER": "bool_arg", "NAME": '"flag"'}, None),
    (DEFAULTS, {"KIND": "bool", "CONVERTER": "bool_arg", "NAME": '"later"'},
     "a plain converter cannot give this parameter's default"),
    (DEFAULTS, {"KIND": "bool", "CONVERTER": "bool_arg", "NAME": '"maybe"'},
     "a plain converter cannot give this parameter's default"),
    (DEFAULTS, {"KIND": "std::uint32_t", "CONVERTER": "u32_arg", "NAME": '"few"'},
     "a plain converter cannot give this parameter's default"),
    # An optional converter left out gives nothing, and takes None: on a
    # parameter that defaults to a value, the signature's default would be
    # dropped for the engine's own (a list's limit: every row).
    (DEFAULTS, {"KIND": "std::optional<std::uint32_t>", "CONVERTER": "optional_u32_arg", "NAME": '"count"'},
     "an optional converter would drop this parameter's declared default"),
    (DEFAULTS, {"KIND": "std::optional<bool>", "CONVERTER": "optional_bool_arg", "NAME": '"flag"'},
     "an optional converter would drop this parameter's declared default"),
    (DEFAULTS, {"KIND": "std::optional<std::string>", "CONVERTER": "optional_text_arg", "NAME": '"unit"'},
     "an optional converter would drop this parameter's declared default"),
    (DEFAULTS, {"KIND": "std::optional<bool>", "CONVERTER": "optional_bool_arg", "NAME": '"later"'}, None),
    (DEFAULTS, {"KIND": "std::optional<bool>", "CONVERTER": "optional_bool_arg", "NAME": '"maybe"'}, None),
    # A converter of another type on a defaulted parameter is refused for its
    # type, not for a default it was never meant to give.
    (DEFAULTS, {"KIND": "bool", "CONVERTER": "bool_arg", "NAME": '"count"'},
     "the converter does not fit the parameter's type"),
    (DEFAULTS, {"KIND": "std::uint32_t", "CONVERTER": "u32_arg", "NAME": '"unit"'},
     "the converter does not fit the parameter's type"),
    (DEFAULTS, {"KIND": "std::optional<double>", "CONVERTER": "optional_f64_arg", "NAME": '"count"'},
     "the converter does not fit the parameter's type"),
    (ROAD, {**CHECKED_ROAD, "ID": 'kGet["id"]', "NOTE": 'kGet["note"]'}, None),
    (ROAD, {**CHECKED_ROAD, "ID": 'kOther["id"]', "NOTE": 'kGet["note"]'},
     "the key is of another method's parameter list"),
    (ROAD, {**CHECKED_ROAD, "ID": 'kGet["id"]', "NOTE": 'kOther["note"]'},
     "the key is of another method's parameter list"),
    # A road given the method as a value, on plain slots, checks no key while
    # the binding compiles: a method's code has no such road to call.
    (ROAD, {"RUN(": "run_method(kGet,", "SLOTS": "Slots", "ID": 'kOther["id"]', "NOTE": 'kGet["note"]'},
     "no matching function for call to"),
    (ROWS, {"FUNCTION": "with_arguments"}, None),
    (ROWS, {"FUNCTION": "without_arguments"}, "takes arguments exactly when its parameter list is not empty"),
    (TABLES, {"TEXTS": '"dark", "light", "grey"'}, None),
    (TABLES, {"TEXTS": '"dark", "light"'}, "does not name every value of its enumeration"),
    (TABLES, {"TEXTS": '"dark", "light", "dark"'}, "two values of the table have one text"),
    (TABLES, {"TEXTS": '"dark", "light", ""'}, "a value of the table has no text"),
], ids=["argument by its name", "argument by a name the list lacks", "argument by a converter of another type",
        "defaulted argument by a plain converter", "plain converter of a default no value spells",
        "plain converter of a None default", "plain converter of a negative default",
        "optional converter of a defaulted int", "optional converter of a defaulted bool",
        "optional converter of a defaulted text", "optional converter of a default no value spells",
        "optional converter of a None default", "plain converter of another type on a defaulted int",
        "plain converter of another type on a defaulted text",
        "optional converter of another type on a defaulted int",
        "road argument by its method's key", "road argument by another method's key",
        "road slot by another method's key", "road that names no method at compile time",
        "row of a function with arguments",
        "row of a function without arguments beside a parameter list",
        "table of every value", "table without a value", "table with a text twice", "table with an empty text"])
def test_the_compiler_refuses_what_the_declarations_forbid(tmp_path, template, substitutions, refusal):
    source = template
    for key, value in substitutions.items():
        source = source.replace(key, value)
    result = _compile(tmp_path, source)
    if refusal is None:
        assert result.returncode == 0, result.stderr[-2000:]
    else:
        assert result.returncode != 0
        assert refusal in result.stderr, result.stderr[-2000:]
