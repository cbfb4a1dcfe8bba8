"""Every method and constructor that takes arguments documents each of them:
its documentation in the stub (a constructor's is its class's) has an
"Args:" section with an entry for every argument it takes, and for no
argument it does not take. Walked over the whole stub, one case per class
(and one for the module functions), so a missing entry is named where it
is."""
import ast
import sys

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
from stub_and_values_support import ROOT

sys.path.insert(0, str(ROOT / "scripts"))
import write_stub  # noqa: E402

STUB = ast.parse(stub_text())


def args_entries(doc):
    """The names an "Args:" section documents: entries at its first indent
    ("    name: text"); deeper lines continue an entry."""
    names = []
    inside = False
    for line in (doc or "").split("\n"):
        if line and not line[0].isspace():
            inside = line == "Args:"
            continue
        if inside and line.startswith("    ") and not line.startswith("     "):
            name, colon, _ = line.strip().partition(":")
            if colon and name.isidentifier():
                names.append(name)
    return names


def arguments(fn):
    a = fn.args
    names = [x.arg for x in a.posonlyargs + a.args + a.kwonlyargs]
    names += [x.arg for x in (a.vararg, a.kwarg) if x is not None]
    return [n for n in names if n not in ("self", "cls")]


def is_property(fn):
    return any(ast.unparse(d).removeprefix("builtins.") == "property" for d in fn.decorator_list)


def callables(owner):
    """(label, argument names, documentation) of each callable of a class
    node, or of the module's functions when `owner` is the module."""
    if isinstance(owner, ast.Module):
        return [(fn.name, arguments(fn), ast.get_docstring(fn)) for fn in owner.body
                if isinstance(fn, ast.FunctionDef)]
    found = []
    for fn in owner.body:
        if not isinstance(fn, ast.FunctionDef) or is_property(fn):
            continue
        doc = ast.get_docstring(owner) if fn.name == "__init__" else ast.get_docstring(fn)
        found.append((f"{owner.name}.{fn.name}", arguments(fn), doc))
    return found


OWNERS = {"module functions": STUB}
OWNERS.update((node.name, node) for node in STUB.body if isinstance(node, ast.ClassDef)
              and any(args for _, args, _ in callables(node)))


def undocumented(owner):
    """label -> (arguments without an entry, entries of no argument)."""
    out = {}
    for label, args, doc in callables(owner):
        if not args:
            continue
        entries = args_entries(doc)
        lacking = [a for a in args if a not in entries]
        strange = [e for e in entries if e not in args]
        if lacking or strange or len(entries) != len(set(entries)):
            out[label] = (lacking, strange)
    return out


def test_the_walk_sees_every_kind_of_callable():
    assert len(OWNERS) > 80
    labels = {label for owner in OWNERS.values() for label, _, _ in callables(owner)}
    assert {"merkle_root", "Commerce.__init__", "Orders.update_status"} <= labels


@pytest.mark.parametrize("name", sorted(OWNERS))
def test_every_argument_has_an_args_entry(name):
    assert undocumented(OWNERS[name]) == {}


def entry_texts(doc):
    """name -> the whole text of its "Args:" entry, continuation lines joined."""
    texts, current, inside = {}, None, False
    for line in (doc or "").split("\n"):
        if line and not line[0].isspace():
            inside, current = line == "Args:", None
            continue
        if not inside:
            continue
        if line.startswith("    ") and not line.startswith("     "):
            name, colon, text = line.strip().partition(":")
            current = name if colon and name.isidentifier() else None
            if current:
                texts[current] = text.strip()
        elif current and line.strip():
            texts[current] += " " + line.strip()
    return texts


def vague_optional_entries(owner):
    """Optional arguments whose entry says only "(optional)": a reader cannot
    tell what leaving them out does (does a reservation lapse, or never?)."""
    vague = []
    for fn in owner.body:
        if not isinstance(fn, ast.FunctionDef) or is_property(fn):
            continue
        positional = fn.args.args[1:]
        optional = [a.arg for a in positional[len(positional) - len(fn.args.defaults):]] if fn.args.defaults else []
        for name, text in entry_texts(ast.get_docstring(fn)).items():
            if name in optional and text.endswith("(optional)"):
                vague.append(f"{owner.name}.{fn.name}({name})")
    return vague


def test_no_optional_argument_is_documented_as_merely_optional():
    classes = [node for node in STUB.body if isinstance(node, ast.ClassDef)]
    assert [v for owner in classes for v in vague_optional_entries(owner)] == []


@pytest.mark.parametrize("doc, expected", [
    ("Do it.\n\nArgs:\n    a: first\n        still first, b: not an entry\n    b: second\n\nReturns:\n    c: no",
     ["a", "b"]),
    ("Do it.\n\nPermitted texts:\n    a: one of \"x\"", []),
    ("Do it.\n\nArgs:\n    a: first\n\nExample:\n    b: x = 1", ["a"]),
])
def test_the_entry_reader(doc, expected):
    assert args_entries(doc) == expected


def test_the_stub_can_say_more_of_an_argument_the_runtime_text_documents():
    runtime = "Do it.\n\nArgs:\n    a: First (optional)\n        still a\n    b: Second\n\nReturns:\n    x"
    merged = write_stub.merge_docs(runtime, "Args:\n    +a: Default None: none\n        at all\n    c: Third",
                                   "f", ["a", "b", "c"])
    assert merged == ("Do it.\n\nArgs:\n    a: First (optional)\n        still a\n        Default None: none\n"
                      "        at all\n    b: Second\n    c: Third\n\nReturns:\n    x\n")
    with pytest.raises(SystemExit, match="continues an argument the runtime text does not document: z"):
        write_stub.merge_docs(runtime, "Args:\n    +z: more", "f", ["a", "b", "z"])
