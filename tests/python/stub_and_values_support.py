"""Shared helpers of the checks of the user-facing promises: a shop on a
file, the stub read as a syntax tree, a method's documentation in the stub,
and a strict check of a value against one of the stub's annotations."""
import ast
import functools
import math
import os
import re
import subprocess
import sys
import typing
from pathlib import Path

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from file_shop import commerce, db_path, new_id, raw  # noqa: E402,F401

import kestrune_embedded as ke  # noqa: E402
from stub_file import stub_text  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def stub_tree():
    text = stub_text()
    return ast.parse(text)


@functools.lru_cache(maxsize=None)
def parsed_stub():
    return ast.parse(stub_text())


def stub_doc(label):
    """The stub's documentation of `Class.method`, its white space folded, so
    that a statement is found whatever the line breaks."""
    cls, name = label.split(".")
    for node in parsed_stub().body:
        if isinstance(node, ast.ClassDef) and node.name == cls:
            for fn in node.body:
                if isinstance(fn, ast.FunctionDef) and fn.name == name:
                    return " ".join((ast.get_docstring(fn) or "").split())
    raise AssertionError(f"{label} is not in the stub")


def stub_classes(tree):
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def stub_attributes(cls):
    """name -> (annotation, read-only) for every attribute the stub declares."""
    out = {}
    for node in cls.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            out[node.target.id] = (node.annotation, False)
        elif isinstance(node, ast.FunctionDef) and any(
                ast.unparse(d).removeprefix("builtins.") == "property" for d in node.decorator_list):
            out[node.name] = (node.returns, True)
    return out


def stub_methods(cls):
    return {node.name: node for node in cls.body
            if isinstance(node, ast.FunctionDef)
            and not any(ast.unparse(d).removeprefix("builtins.") == "property" for d in node.decorator_list)}


def value_fits(value, annotation):
    """Whether `value` has exactly the stub's type: bool is not an int, an int
    is not a float, None only where the annotation says so."""
    if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
        return value_fits(value, annotation.left) or value_fits(value, annotation.right)
    if isinstance(annotation, ast.Constant) and annotation.value is None:
        return value is None
    if isinstance(annotation, ast.Subscript):
        return (ast.unparse(annotation.value).removeprefix("builtins.") == "list"
                and type(value) is list and all(value_fits(v, annotation.slice) for v in value))
    name = ast.unparse(annotation).removeprefix("builtins.")
    if name == "float":
        return type(value) is float and not math.isnan(value)
    if name in ("bool", "int", "str"):
        return type(value) is {"bool": bool, "int": int, "str": str}[name]
    if name == "Any":
        return False  # an attribute left untyped is a fault of its own
    found = getattr(ke, name, object)
    if typing.get_origin(found) is typing.Literal:
        # A fixed set of texts: one of its texts, exactly.
        return type(value) is str and value in typing.get_args(found)
    return type(value) is found


def strict_mypy_errors(tmp_path, prologue, lines):
    """mypy --strict with the installed-form stub over `prologue` followed by
    `lines` (each indented into the prologue's function): its error messages
    by line index, and its stderr."""
    source = tmp_path / "uses.py"
    source.write_text(prologue + "".join(f"    {line}\n" for line in lines), encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(Path(ke.__file__).parent))
    env.pop("MYPYPATH", None)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                           "--cache-dir", str(tmp_path / "cache"), str(source)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    first = prologue.count("\n") + 1
    reported = {}
    for out in done.stdout.splitlines():
        match = re.match(r".+?:(\d+): error: (.*)", out)
        if match:
            reported.setdefault(int(match.group(1)) - first, []).append(match.group(2))
    return reported, done.stderr
