"""Every method and constructor with a defaulted parameter, called with its
defaulted parameters left out: none brings the interpreter down. A
converter that needs its argument, given the empty slot of a left-out one,
would read a null pointer; the declaration's default must be what it gives
instead. The members and their types are read from the stub, which is made
from the one declaration table; each call's required arguments are values
their converters take, so that every call reaches the conversions of its
defaulted parameters (a call stopped earlier by one of its own arguments
fails the test, naming it). The calls run in a process of their own, so a
crash fails this test, naming the last member called, instead of ending
pytest; an internal failure of a call (PanicException) fails it too."""
import json
import os
import subprocess
import sys
import textwrap

CALLS = textwrap.dedent(r"""
    import ast, json, os, sys
    import kestrune_embedded as ke

    stub = ast.parse(open(os.path.join(os.path.dirname(ke.__file__), "kestrune_embedded.pyi"),
                          encoding="utf-8").read())
    aliases = {}
    for node in stub.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            value = node.value
            if isinstance(value, ast.Subscript) and ast.unparse(value.value) == "Literal":
                elts = value.slice.elts if isinstance(value.slice, ast.Tuple) else [value.slice]
                aliases[node.target.id] = [e.value for e in elts]

    def value_of(annotation):
        # A value the converter of that type takes.
        text = annotation.replace("builtins.", "")
        for part in [p.strip() for p in text.split("|")]:
            if part in aliases:
                return aliases[part][0]
            if part == "str":
                return "x"
            if part == "bool":
                return False
            if part == "int":
                return 1
            if part == "float":
                return 1.0
            if part.startswith("Sequence[") or part.startswith("list["):
                return []
            if part == "None":
                return None
        raise SystemExit("no value for " + annotation)

    c = ke.Commerce(":memory:")
    objects = {"Commerce": c}
    for name in dir(c):
        if not name.startswith("_"):
            value = getattr(c, name)
            if not callable(value):
                objects[type(value).__name__] = value

    called, stopped = 0, []
    for cls in stub.body:
        if not isinstance(cls, ast.ClassDef):
            continue
        for fn in cls.body:
            if not isinstance(fn, ast.FunctionDef):
                continue
            static = any(ast.unparse(d).endswith("staticmethod") for d in fn.decorator_list)
            args = fn.args.args if static else fn.args.args[1:]
            if not fn.args.defaults:
                continue
            required = args[:len(args) - len(fn.args.defaults)]
            if fn.name == "__init__":
                if cls.name in ("Commerce", "SyncRuntime"):
                    continue  # they open files; their defaults are read by the tests of their own
                target, label = getattr(ke, cls.name), cls.name + ".__new__()"
            elif static:
                target, label = getattr(getattr(ke, cls.name), fn.name), cls.name + "." + fn.name + "()"
            elif cls.name in objects:
                target, label = getattr(objects[cls.name], fn.name), cls.name + "." + fn.name + "()"
            else:
                continue
            values = {a.arg: value_of(ast.unparse(a.annotation)) for a in required}
            print("calling " + label, flush=True)
            try:
                target(**values)
            except BaseException as e:  # noqa: BLE001 - a refusal is fine, a crash is not
                if type(e).__name__ == "PanicException":
                    # The binding's own fault (a left-out argument read), not a refusal.
                    stopped.append(label + " failed inside: " + str(e))
                notes = " ".join(getattr(e, "__notes__", []))
                for name in values:
                    if "'" + name + "'" in notes:
                        stopped.append(label + " stopped at " + name + ": " + type(e).__name__ + ": " + str(e)
                                       + " " + notes)
            called += 1
    print("done " + json.dumps({"called": called, "stopped": stopped}), flush=True)
""")


def test_every_defaulted_parameter_left_out_is_given_its_default(tmp_path):
    done = subprocess.run([sys.executable, "-c", CALLS], capture_output=True, text=True, cwd=tmp_path,
                          timeout=600, env={**os.environ, "PYTHONFAULTHANDLER": "1"})
    lines = done.stdout.splitlines()
    last = [line for line in lines if line.startswith("calling ")][-1:] or ["nothing called"]
    assert done.returncode == 0 and lines and lines[-1].startswith("done "), (
        "the calls ended with code %d after %s\nstderr:\n%s" % (done.returncode, last[0], done.stderr[-3000:]))
    result = json.loads(lines[-1][len("done "):])
    # Every method that has a defaulted parameter: on a shop's objects and
    # the constructors of the input classes.
    assert result["called"] >= 100, result
    assert result["stopped"] == [], "\n".join(result["stopped"])

