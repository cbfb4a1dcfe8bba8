"""Writes the type stub (kestrune_embedded.pyi) next to the built extension
module, and the same stub as the stub-only package kestrune_embedded-stubs
(the form mypy looks for) with its py.typed marker.

Run by the build whenever the module is linked or this script changes:

    python scripts/write_stub.py <path of the built module> <output folder>

The stub is not written by hand: the module exports its declaration tables
(every class in registration order, its methods with their text signatures,
its attributes with the Python type each getter produces) as JSON from one C
function, which this script reads through ctypes without importing the
module. Each method carries the types of its parameters and result
("a: str, b: int | None -> Order"), built like its text signature from the
one parameter list the method takes its arguments by (Param and MethodRow in
bindings/runtime/), each constructible class those of its constructor, and
each class the fixed sets of texts its methods take, listed from the engine's
parse tables; a member whose row carries no types is annotated `Any`
(untyped_members lists them).

Each fixed set is a type alias of the stub under the name the reference and
its permitted-texts page use (`OrderStatus: TypeAlias = Literal[...]`), and a
parameter that takes one is typed with that name, so a program can type its
own values with it and a checker's hover shows the name. The aliases live in
the stub alone: the module's `__all__` lists only what it has at run time.
"""

from __future__ import annotations

import ast
import ctypes
import json
import keyword
import os
import sys
from typing import Any

METH_CLASS = 0x0010
METH_STATIC = 0x0020
SIGNATURE_END = "\n--\n\n"
# Names the stub uses in annotations and decorators; a class member with one
# of these names would shadow it inside the class body, so such classes spell
# them with their module.
BUILTIN_NAMES = ("str", "int", "float", "bool", "list", "property", "staticmethod", "classmethod")
TYPING_NAMES = ("Any", "Literal", "Sequence", "TypeAlias", "final")
# An alias definition longer than this is written one text a line.
ALIAS_LINE_LIMIT = 100

STUB_PACKAGE = "kestrune_embedded-stubs"
HEADER = '''\
# Type information for kestrune_embedded, generated when the module is built
# from the tables that declare its classes. Do not edit: rebuild instead.
'''


def read_tables(module_path: str) -> dict[str, Any]:
    library = ctypes.CDLL(os.path.abspath(module_path))
    tables = library.kestrune_embedded_type_tables
    tables.restype = ctypes.c_char_p
    tables.argtypes = []
    return json.loads(tables().decode("utf-8"))


def split_doc(doc: str | None, name: str) -> tuple[str | None, str]:
    """The text signature's parameter list (None when the documentation has
    no signature for `name`) and the rest of the documentation."""
    if not doc:
        return None, ""
    head, sep, rest = doc.partition(SIGNATURE_END)
    if not sep or not head.startswith(name + "(") or not head.endswith(")"):
        return None, doc
    return head[len(name) + 1 : -1], rest


class Enums:
    """Every class's fixed sets of texts by name, from the tables."""

    def __init__(self, tables: dict[str, Any]) -> None:
        self.sets: dict[str, tuple[list[str], str | None]] = {}
        for decl in tables["classes"]:
            for e in decl.get("enums") or []:
                entry = (list(e["values"]), e.get("note"))
                if self.sets.setdefault(e["name"], entry) != entry:
                    raise SystemExit(f"{e['name']}: two enumerations of that name differ")

    def get(self, name: str, where: str) -> tuple[list[str], str | None]:
        if name not in self.sets:
            raise SystemExit(f"{where}: unknown enumeration {name}")
        return self.sets[name]


def split_top(text: str, sep: str) -> list[str]:
    """`text` split at `sep` outside brackets."""
    parts: list[str] = []
    depth = 0
    start = 0
    i = 0
    while i < len(text):
        c = text[i]
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif depth == 0 and text.startswith(sep, i):
            parts.append(text[start:i])
            i += len(sep)
            start = i
            continue
        i += 1
    parts.append(text[start:])
    return parts


class Typed:
    """One row's `types`: the parameters' types by name (in order), each with
    the enumeration it names, and the result's type."""

    def __init__(self, types: str | None, where: str, enums: Enums) -> None:
        self.params: dict[str, str] = {}
        self.order: list[str] = []
        self.result: str | None = None
        self.enum_docs: list[str] = []
        if types is None:
            return
        head, *tail = split_top(types, "->")
        if len(tail) > 1:
            raise SystemExit(f"{where}: more than one '->' in {types!r}")
        if tail:
            self.result = tail[0].strip()
        head = head.strip()
        for item in split_top(head, ",") if head else []:
            name, colon, type_text = item.partition(":")
            name = name.strip()
            if not colon or not name.isidentifier():
                raise SystemExit(f"{where}: bad parameter {item!r} in {types!r}")
            type_text = type_text.strip()
            type_text, at, enum_name = type_text.partition("@")
            type_text = type_text.strip()
            if at:
                # Every closed set is a Literal, also where the engine maps
                # an unknown text to a default: a misspelling is then caught
                # by the checker, and the documentation says what the engine
                # itself does with other text. A leading "!" (the engine
                # refuses every other text) is still accepted.
                enum_name = enum_name.lstrip("!").strip()
                values, note = enums.get(enum_name, where)
                listed = ", ".join(json.dumps(v) for v in values)
                if "str" not in type_text:
                    raise SystemExit(f"{where}: {name} names a Literal set but is not str")
                # The set's alias (render_aliases), not its texts inline: the
                # signature stays short and names what the reference names.
                type_text = type_text.replace("str", enum_name, 1)
                self.enum_docs.append(f"{name}: one of {listed}" + (f" ({note})." if note else "."))
            if not type_text:
                raise SystemExit(f"{where}: parameter {name} has no type")
            self.params[name] = type_text
            self.order.append(name)


def render_parameters(params: str | None, leading: str | None, typed: Typed | None = None,
                      where: str = "", untyped: list[str] | None = None) -> str:
    """The stub's parameter list from a text signature's, each parameter
    typed by `typed` (else `Any`, listed in `untyped`). `leading` (self or
    cls) replaces a `$self`/`$type` marker or is put first when the
    signature has none."""
    if params is None:
        if typed is not None and typed.order:
            raise SystemExit(f"{where}: types given but no text signature")
        parts = [leading] if leading else []
        if untyped is not None:
            untyped.append(f"{where}(*args, **kwargs)")
        return ", ".join(parts + ["*args: Any", "**kwargs: Any"])
    params = params.strip()
    if params.startswith("$"):
        first, _, params = params.partition(",")
        params = params.strip()
    tree = ast.parse(f"def _({params}): pass")
    fn = tree.body[0]
    assert isinstance(fn, ast.FunctionDef)
    args = fn.args
    out: list[str] = [leading] if leading else []
    positional = args.posonlyargs + args.args
    names = [a.arg for a in positional] + [a.arg for a in args.kwonlyargs]
    if typed is not None and typed.order and typed.order != names:
        raise SystemExit(f"{where}: types name {typed.order}, the signature {names}")

    def type_of(name: str) -> str:
        if typed is not None and name in typed.params:
            return typed.params[name]
        if untyped is not None:
            untyped.append(f"{where}({name})")
        return "Any"

    defaults: list[ast.expr | None] = [None] * (len(positional) - len(args.defaults))
    defaults += list(args.defaults)
    for index, (arg, default) in enumerate(zip(positional, defaults)):
        out.append(render_arg(arg.arg, default, type_of(arg.arg)))
        if args.posonlyargs and index == len(args.posonlyargs) - 1:
            out.append("/")
    if args.vararg is not None:
        out.append(f"*{args.vararg.arg}: Any")
    elif args.kwonlyargs:
        out.append("*")
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        out.append(render_arg(arg.arg, default, type_of(arg.arg)))
    if args.kwarg is not None:
        out.append(f"**{args.kwarg.arg}: Any")
    return ", ".join(out)


def render_arg(name: str, default: ast.expr | None, type_text: str = "Any") -> str:
    if default is None:
        return f"{name}: {type_text}"
    return f"{name}: {type_text} = {ast.unparse(default)}"


def docstring(text: str, indent: str) -> list[str]:
    text = text.strip("\n")
    if not text:
        return []
    text = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if text.endswith('"'):
        text += " "
    lines = text.split("\n")
    later = [line for line in lines[1:] if line.strip()]
    if later and all(line.startswith(" ") for line in later):
        # Readers dedent the lines after the first by their common margin:
        # with the first line on a line of its own, a section's indented
        # entries under it ("Permitted texts:" alone) keep their indent.
        lines.insert(0, "")
    out = [f'{indent}"""{lines[0]}']
    out += [f"{indent}{line}" if line else "" for line in lines[1:]]
    out[-1] += '"""'
    return out


def qualify(type_text: str, shadowed: set[str]) -> str:
    """Spells shadowed builtin names with their module inside a class body."""
    if not shadowed:
        return type_text
    tree = ast.parse(type_text, mode="eval")

    class Qualify(ast.NodeTransformer):
        def visit_Name(self, node: ast.Name) -> ast.AST:
            if node.id in shadowed:
                return ast.copy_location(
                    ast.Attribute(value=ast.Name(id="builtins", ctx=ast.Load()), attr=node.id,
                                  ctx=ast.Load()),
                    node,
                )
            return node

    return ast.unparse(Qualify().visit(tree))


SECTION_ORDER = ("Args", "Returns", "Raises")


def doc_sections(text: str) -> tuple[str, list[tuple[str, list[str]]]]:
    """A documentation text's prose before its first section, and its
    sections ("Args:" and the like, alone on a line at the margin) in
    order, each with its lines."""
    head: list[str] = []
    sections: list[tuple[str, list[str]]] = []
    for line in text.strip("\n").split("\n"):
        if line and not line[0].isspace() and line.endswith(":") and line[:-1].replace(" ", "").isalpha():
            sections.append((line[:-1], []))
        elif sections:
            sections[-1][1].append(line)
        else:
            head.append(line)
    for _, lines in sections:
        while lines and not lines[-1].strip():
            lines.pop()
    return "\n".join(head).strip("\n"), sections


def entry_names(lines: list[str]) -> list[str]:
    """The names an "Args:" section documents, one entry per line at its
    first indent ("    name: text"); deeper lines continue an entry."""
    names: list[str] = []
    for line in lines:
        if line.startswith("    ") and not line.startswith("     "):
            name, colon, _ = line.strip().partition(":")
            if colon and name.isidentifier():
                names.append(name)
    return names


def continue_entries(runtime: list[str], added: list[str], where: str) -> list[str]:
    """Adds to the runtime "Args:" lines each continuation that `added`
    holds ("    +name: text", deeper lines going on with it: what the stub
    says more of an argument the runtime text documents in a few words),
    after that argument's entry, and returns the rest of `added`."""
    rest: list[str] = []
    target: int | None = None  # where the continuation being read goes
    for line in added:
        if line.startswith("    +"):
            name, colon, text = line[5:].partition(":")
            starts = [i for i, l in enumerate(runtime) if l.startswith("    " + name + ":")]
            if not colon or not starts:
                raise SystemExit(f"{where}: continues an argument the runtime text does not document: {name}")
            end = starts[0] + 1
            while end < len(runtime) and runtime[end].startswith("     "):
                end += 1
            runtime.insert(end, "        " + text.strip())
            target = end + 1
        elif target is not None and line.startswith("     "):
            runtime.insert(target, "        " + line.strip())
            target += 1
        else:
            target = None
            rest.append(line)
    return rest


def merge_docs(description: str, stub_doc: str | None, where: str, params: list[str] | None = None) -> str:
    """The runtime documentation `description` with what only the stub
    carries (`stub_doc`, see MethodRow::stub_doc): its prose joins the
    prose, its "Args:" lines join the argument list, and its other sections
    are added where the runtime text has none of that name. `params` (when
    known) are the names an "Args:" entry may document."""
    if not stub_doc:
        return description
    head, sections = doc_sections(description)
    extra_head, extra = doc_sections(stub_doc)
    for name, lines in extra:
        if any(line and not line[0].isspace() for line in lines):
            raise SystemExit(f"{where}: the stub documentation's prose must come before its sections ({name})")
    by_name = {name: lines for name, lines in sections}
    for name, lines in extra:
        if name == "Args":
            lines = continue_entries(by_name.get("Args", []), lines, where)
            known = entry_names(by_name.get("Args", []))
            added = entry_names(lines)
            twice = sorted(set(known) & set(added))
            if twice:
                raise SystemExit(f"{where}: arguments documented twice: {twice}")
            if params is not None:
                unknown = [n for n in added if n not in params]
                if unknown:
                    raise SystemExit(f"{where}: documents arguments it does not take: {unknown}")
            if "Args" in by_name:
                by_name["Args"].extend(lines)
                continue
        elif name in by_name:
            raise SystemExit(f"{where}: the stub documentation repeats the section {name}")
        sections.append((name, lines))
        by_name[name] = lines
    ranked = sorted(enumerate(sections), key=lambda item: (
        SECTION_ORDER.index(item[1][0]) if item[1][0] in SECTION_ORDER else len(SECTION_ORDER), item[0]))
    parts = [p for p in (head, extra_head) if p]
    parts += [f"{name}:\n" + "\n".join(lines) for _, (name, lines) in ranked]
    return "\n\n".join(parts) + "\n"


def signature_names(params: str | None) -> list[str] | None:
    """The parameter names of a text signature's parameter list, without
    the leading $self or $type marker."""
    if params is None:
        return None
    params = params.strip()
    if params.startswith("$"):
        params = params.partition(",")[2].strip()
    fn = ast.parse(f"def _({params}): pass").body[0]
    assert isinstance(fn, ast.FunctionDef)
    a = fn.args
    names = [x.arg for x in a.posonlyargs + a.args + a.kwonlyargs]
    names += [x.arg for x in (a.vararg, a.kwarg) if x is not None]
    return names


def with_permitted_texts(description: str, typed: Typed | None) -> str:
    """`description` followed by the section that lists the texts each
    parameter of `typed` that takes a fixed set permits."""
    if typed is None or not typed.enum_docs:
        return description
    description = description.rstrip("\n") + ("\n\n" if description.strip() else "")
    return description + "Permitted texts:\n" + "\n".join(f"    {line}" for line in typed.enum_docs)


def render_function(
    name: str, flags: int, doc: str | None, indent: str, in_class: bool, shadowed: set[str],
    types: str | None = None, enums: Enums | None = None, where: str = "",
    untyped: list[str] | None = None, stub_doc: str | None = None,
) -> list[str]:
    params, description = split_doc(doc, name)
    where = where or name
    description = merge_docs(description, stub_doc, where, signature_names(params))
    typed = Typed(types, where, enums or Enums({"classes": []})) if types is not None else None
    out: list[str] = []
    leading: str | None = None
    if in_class:
        if flags & METH_STATIC:
            out.append(f"{indent}@{qualify('staticmethod', shadowed)}")
        elif flags & METH_CLASS:
            out.append(f"{indent}@{qualify('classmethod', shadowed)}")
            leading = "cls"
        else:
            leading = "self"
    if typed is not None:
        typed.params = {k: qualify(v, shadowed) for k, v in typed.params.items()}
    signature = render_parameters(params, leading, typed, where, untyped)
    result = typed.result if typed is not None and typed.result else None
    if result is None and untyped is not None:
        untyped.append(f"{where} -> ?")
    result_text = qualify(result, shadowed) if result else "Any"
    body = docstring(with_permitted_texts(description, typed), indent + "    ")
    head = f"{indent}def {name}({signature}) -> {result_text}:"
    if body:
        out.append(head)
        out += body
    else:
        out.append(head + " ...")
    return out


def render_class(decl: dict[str, Any], untyped: list[str], enums: Enums | None = None,
                 untyped_methods: list[str] | None = None) -> list[str]:
    name = decl["name"]
    enums = enums or Enums({"classes": [decl]})
    members = {m["name"] for m in decl["methods"]} | {a["name"] for a in decl["attributes"]}
    shadowed = {n for n in BUILTIN_NAMES if n in members}
    out = ["@final", f"class {name}:"]
    params, description = split_doc(decl["doc"], name)
    description = description if params is not None else (decl["doc"] or "")
    if decl["constructible"]:
        description = merge_docs(description, decl.get("init_stub_doc"), f"{name}.__init__",
                                 signature_names(params))
    init_types = decl.get("init_types") if decl["constructible"] else None
    typed = Typed(init_types, f"{name}.__init__", enums) if init_types is not None else None
    # The constructor has no documentation of its own: its permitted texts
    # are listed on the class.
    out += docstring(with_permitted_texts(description, typed), "    ")
    if decl["constructible"]:
        if typed is not None:
            typed.params = {k: qualify(v, shadowed) for k, v in typed.params.items()}
        signature = render_parameters(params, "self", typed, f"{name}.__init__", untyped_methods)
        out.append(f"    def __init__({signature}) -> None: ...")
    for attr in decl["attributes"]:
        type_text = attr["type"]
        if type_text is None:
            untyped.append(f"{name}.{attr['name']}")
            type_text = "Any"
        type_text = qualify(type_text, shadowed)
        if attr["writable"]:
            out.append(f"    {attr['name']}: {type_text}")
        else:
            out.append(f"    @{qualify('property', shadowed)}")
            head = f"    def {attr['name']}(self) -> {type_text}:"
            body = docstring(attr["doc"] or "", "        ")
            out += [head] + body if body else [head + " ..."]
    for method in decl["methods"]:
        out += render_function(method["name"], method["flags"], method["doc"], "    ", True, shadowed,
                               method.get("types"), enums, f"{name}.{method['name']}", untyped_methods,
                               method.get("stub_doc"))
    if len(out) == 2:
        out.append("    ...")
    return out


def check_alias_names(tables: dict[str, Any], enums: Enums) -> None:
    """Stops the build where a set's name cannot be a module-level alias:
    not an identifier, or taken by a module name or by a name the stub
    imports, or shadowed inside a class by a member of that name."""
    taken = {f["name"] for f in tables["functions"]} | {c["name"] for c in tables["classes"]}
    taken |= set(TYPING_NAMES) | set(BUILTIN_NAMES) | {"builtins", "annotations"}
    for name in enums.sets:
        if not name.isidentifier() or keyword.iskeyword(name):
            raise SystemExit(f"{name}: a set name the stub cannot declare")
        if name in taken:
            raise SystemExit(f"{name}: the set's name is also a name of the module or the stub")
    for decl in tables["classes"]:
        for member in [m["name"] for m in decl["methods"]] + [a["name"] for a in decl["attributes"]]:
            if member in enums.sets:
                raise SystemExit(f"{decl['name']}.{member}: a member named like a set would hide it")


def render_aliases(enums: Enums) -> list[str]:
    """One `Name: TypeAlias = Literal[...]` per set, by name, each followed by
    what the engine does with any other text (a checker's hover shows it)."""
    out = ["", "# The fixed sets of texts that arguments take, by the names the reference",
           "# uses; the stub's alone (`if TYPE_CHECKING:` imports them)."]
    for name in sorted(enums.sets):
        values, note = enums.sets[name]
        texts = [json.dumps(v) for v in values]
        line = f"{name}: TypeAlias = Literal[{', '.join(texts)}]"
        out.append("")
        if len(line) <= ALIAS_LINE_LIMIT:
            out.append(line)
        else:
            out.append(f"{name}: TypeAlias = Literal[")
            out += [f"    {text}," for text in texts]
            out.append("]")
        note = (note or "Any other text is refused.").strip()
        note = note[0].upper() + note[1:]
        out += docstring(note if note.endswith(".") else note + ".", "")
    return out


def render_stub(tables: dict[str, Any]) -> tuple[str, list[str]]:
    """The stub's text and the attributes typed `Any` (as Class.attribute)."""
    for decl in tables["classes"]:
        for member in [m["name"] for m in decl["methods"]] + [a["name"] for a in decl["attributes"]]:
            if keyword.iskeyword(member) or member in TYPING_NAMES:
                raise SystemExit(f"{decl['name']}.{member}: a name the stub cannot declare")
    names = [f["name"] for f in tables["functions"]] + [c["name"] for c in tables["classes"]]
    # Annotations stay unevaluated where the stub is executed rather than read
    # (pdoc imports it): classes name one another before their definitions.
    out = [HEADER, "from __future__ import annotations", "", "import builtins",
           "from typing import Any, Literal, Sequence, TypeAlias, final", ""]
    out.append("__all__ = [")
    out += [f"    {json.dumps(n)}," for n in names]
    out.append("]")
    enums = Enums(tables)
    check_alias_names(tables, enums)
    out += render_aliases(enums)
    methods: list[str] = []
    for function in tables["functions"]:
        out.append("")
        out += render_function(function["name"], function["flags"], function["doc"], "", False, set(),
                               function.get("types"), enums, function["name"], methods,
                               function.get("stub_doc"))
    untyped: list[str] = []
    for decl in tables["classes"]:
        out.append("")
        out += render_class(decl, untyped, enums, methods)
    UNTYPED_MEMBERS[:] = methods
    return "\n".join(out) + "\n", untyped


# The parameters ("Class.method(name)") and results ("Class.method -> ?")
# that the last render_stub left as `Any` because their row carries no types.
UNTYPED_MEMBERS: list[str] = []


def untyped_members(tables: dict[str, Any]) -> list[str]:
    """The method parameters and results the stub of `tables` types `Any`."""
    render_stub(tables)
    return list(UNTYPED_MEMBERS)


def write_if_changed(path: str, text: str) -> None:
    try:
        with open(path, encoding="utf-8") as f:
            same = f.read() == text
        if same:
            os.utime(path)  # the build compares times: mark it current
            return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: write_stub.py <built module> <output folder>", file=sys.stderr)
        return 2
    text, _ = render_stub(read_tables(argv[1]))
    # Never leave a stub that does not parse, or that fails when run as a
    # module the way documentation tools load it.
    exec(compile(text, "kestrune_embedded.pyi", "exec"), {"__name__": "kestrune_embedded_stub"})
    write_if_changed(os.path.join(argv[2], "kestrune_embedded.pyi"), text)
    # mypy finds no stub beside a single-file module in site-packages or on
    # the import path, only a stub-only package named after it; the py.typed
    # marker belongs inside that package (at the top of site-packages it
    # would mark nothing and could clash with another distribution's).
    os.makedirs(os.path.join(argv[2], STUB_PACKAGE), exist_ok=True)
    write_if_changed(os.path.join(argv[2], STUB_PACKAGE, "__init__.pyi"), text)
    write_if_changed(os.path.join(argv[2], STUB_PACKAGE, "py.typed"), "")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
