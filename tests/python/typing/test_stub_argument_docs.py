"""Every method and constructor that takes arguments documents each of them:
its documentation in the stub (a constructor's is its class's) has an
"Args:" section with an entry for every argument it takes, and for no
argument it does not take, and the default an entry names is the one its
text signature declares. Walked over the whole stub, one case per class
(and one for the module functions), so a missing entry is named where it
is."""
import ast
import re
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


# The value an entry names as its default: "(default X", ", default X",
# "; default X", "(default: X" or a continuation's "Default X", where X is a
# literal. A default told in words ("(default: no rules)") names none.
STATED_DEFAULT = re.compile(r'\b[Dd]efault:? (None|True|False|-?\d+(?:\.\d+)?|"[^"]*")')

# Entries whose runtime text is kept word for word as the module has always
# given it, and names the value None stands for in place of None.
STATED_FOR_NONE = {
    "Customers.create(accepts_marketing)": "False",
    "Orders.create(currency)": '"USD"',
    "Inventory.create_item(initial_quantity)": "0",
    "Payments.create(currency)": '"USD"',
    "VectorSearch.search_products(limit)": "10",
    "VectorSearch.search_customers(limit)": "10",
}


def declared_defaults(fn):
    """name -> the default its signature declares, as written in the stub."""
    a = fn.args
    positional = a.posonlyargs + a.args
    out = {x.arg: ast.unparse(d) for x, d in zip(positional[len(positional) - len(a.defaults):], a.defaults)}
    out.update((x.arg, ast.unparse(d)) for x, d in zip(a.kwonlyargs, a.kw_defaults) if d is not None)
    return out


def same_value(stated, declared):
    # By repr: 0, 0.0 and False are three defaults.
    return declared is not None and repr(ast.literal_eval(stated)) == repr(ast.literal_eval(declared))


def defaults_out_of_step(owner):
    """label(argument) -> (the default its entry names, the declared one or
    None for an argument without a default), for every entry that names a
    default its signature does not declare."""
    functions = owner.body if isinstance(owner, ast.Module) else [
        fn for fn in owner.body if not (isinstance(fn, ast.FunctionDef) and is_property(fn))]
    out = {}
    for fn in functions:
        if not isinstance(fn, ast.FunctionDef):
            continue
        label = fn.name if isinstance(owner, ast.Module) else f"{owner.name}.{fn.name}"
        doc = ast.get_docstring(owner) if fn.name == "__init__" else ast.get_docstring(fn)
        declared = declared_defaults(fn)
        for name, text in entry_texts(doc).items():
            for stated in STATED_DEFAULT.findall(text):
                if not same_value(stated, declared.get(name)):
                    out[f"{label}({name})"] = (stated, declared.get(name))
    return out


@pytest.mark.parametrize("name", sorted(OWNERS))
def test_every_default_an_entry_names_is_the_declared_one(name):
    out_of_step = defaults_out_of_step(OWNERS[name])
    kept = {label: (stated, declared) for label, (stated, declared) in out_of_step.items()
            if STATED_FOR_NONE.get(label) == stated and declared == "None"}
    assert {label: v for label, v in out_of_step.items() if label not in kept} == {}


def test_each_entry_kept_as_it_reads_still_names_the_value_for_none():
    # An entry mended to name None leaves the table, so the table can only shrink.
    found = {}
    for owner in OWNERS.values():
        found.update(defaults_out_of_step(owner))
    assert {label: found.get(label) for label in STATED_FOR_NONE} == {
        label: (stated, "None") for label, stated in STATED_FOR_NONE.items()}


@pytest.mark.parametrize("signature, entry, expected", [
    ("limit: int = 20", "Most rows (default 50)", {"C.f(limit)": ("50", "20")}),
    ("limit: int = 20", "Most rows (default 20; at most 1000)", {}),
    ("limit: int | None = None", "Most rows (default None: 500; at most 1000)", {}),
    ("limit: int | None = None", "Most rows (default 500; None: 500)", {"C.f(limit)": ("500", "None")}),
    ("flag: bool = False", "Set it (optional, default 0)", {"C.f(flag)": ("0", "False")}),
    ("ratio: float = 1.0", "A ratio (default 1)", {"C.f(ratio)": ("1", "1.0")}),
    ("kind: str = 'a'", 'A kind (default "b")', {"C.f(kind)": ('"b"', "'a'")}),
    ("kind: str = 'a'", 'A kind (default "a")', {}),
    ("name: str", "A name (default None: none)", {"C.f(name)": ("None", None)}),
    ("rules: Any = ...", "Rules (default: no rules; None is refused)", {}),
    ("rules: Any = ...", "Rules (default None)", {"C.f(rules)": ("None", "...")}),
])
def test_the_default_reader(signature, entry, expected):
    owner = ast.parse(f'class C:\n    def f(self, {signature}) -> None:\n'
                      f'        """Do it.\n\n        Args:\n            {signature.split(":")[0]}: {entry}\n        """\n').body[0]
    assert defaults_out_of_step(owner) == expected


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
