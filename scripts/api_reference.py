"""Runs pdoc over the built module (arguments as pdoc's command line).

The documentation strings are Google style ("Args:", "Returns:" and the
stub's "Permitted texts:" sections; scripts/docs.sh passes --docformat
google): each of those sections is shown as a list, and each parameter that
takes a fixed set of texts links to that set on the permitted-texts page
(permitted_texts_page.py), which links back to the methods.

pdoc reads each class's source from the type stub to find attribute
documentation, and Python's `inspect.findsource` parses and walks the whole
file for every class it looks up: with several hundred classes in one stub
that is minutes of parsing the same text. The line of each class is the same
every time, so it is found in one walk per file and reused; anything else
goes to the original.

The stub names each fixed set of texts with a type alias (`OrderStatus`,
see write_stub.py). pdoc evaluates annotations in the imported stub, where an
alias is its `Literal`: each alias is put back as a name before pdoc reads
the signatures, so a signature shows `status: OrderStatus`, and the name
links to the set on the permitted-texts page, as it does in an attribute's
annotation (`status: SerialStatusName`). "Example:" sections are shown
as Python code, and a parameter too long for the signature box wraps inside
it instead of running past its edge. A mention of a page of docs/ in a
documentation string ("docs/kernel_commands.md") links to that page.
"""

import ast
import inspect
import linecache
import os
import re
import sys
from typing import Any

import jinja2
import markupsafe
import pdoc.doc
import pdoc.doc_pyi
import pdoc.docstrings
import pdoc.render
import pdoc.render_helpers
from pdoc.__main__ import cli

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import permitted_texts_page  # noqa: E402
import write_stub  # noqa: E402

PERMITTED = "Permitted texts"
# Google's own list sections are Args, Raises, Attributes and Keyword Args;
# a result and the permitted texts are listed the same way.
for section in ("Returns", PERMITTED):
    if section not in pdoc.docstrings.GOOGLE_LIST_SECTIONS:
        pdoc.docstrings.GOOGLE_LIST_SECTIONS.append(section)

_original_findsource = inspect.findsource
_class_lines: dict[str, dict[str, int]] = {}


def _index(source: str) -> dict[str, int]:
    # The first definition of each qualified name, at its first decorator, as
    # inspect's own class finder reports it (zero-based).
    found: dict[str, int] = {}

    def walk(body: list[ast.stmt], prefix: str) -> None:
        for node in body:
            if isinstance(node, ast.ClassDef):
                name = prefix + node.name
                first = node.decorator_list[0].lineno if node.decorator_list else node.lineno
                found.setdefault(name, first - 1)
                walk(node.body, name + ".")
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                walk(node.body, prefix + node.name + ".<locals>.")

    walk(ast.parse(source).body, "")
    return found


def findsource(obj):  # type: ignore[no-untyped-def]
    if inspect.isclass(obj):
        file = inspect.getsourcefile(obj)
        if file:
            linecache.checkcache(file)
            module = inspect.getmodule(obj, file)
            lines = linecache.getlines(file, module.__dict__) if module else linecache.getlines(file)
            if lines:
                source = "".join(lines)
                index = _class_lines.get(source)
                if index is None:
                    index = _class_lines[source] = _index(source)
                line = index.get(obj.__qualname__)
                if line is not None:
                    return lines, line
    return _original_findsource(obj)


inspect.findsource = findsource


def link_permitted_texts(docstring: str, where: str, sets: dict[tuple[str, str], str]) -> str:
    """`docstring` with each line of its permitted-texts section
    ("    status: one of ...") naming the set, linked to its page entry."""
    found = re.search(rf"(?:^|\n){PERMITTED}:\n", docstring)
    if not found:
        return docstring
    head, sep, section = docstring[:found.start()], found.group(0), docstring[found.end():]

    def linked(m: re.Match[str]) -> str:
        name = sets.get((where, m.group(2)))
        if name is None:
            return m.group(0)
        target = f"{permitted_texts_page.PAGE}#{name}"
        return f"{m.group(1)}{m.group(2)}: [{name}]({target}), {m.group(3)}"

    return head + sep + re.sub(r"^(\s+)(\w+): (one of )", linked, section, flags=re.M)


DOCS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs")
# Where pdoc writes the reference (its -o argument), for links to the docs/ pages.
OUTPUT = {"folder": os.path.join(DOCS, "api")}


def link_doc_pages(docstring: str) -> str:
    """`docstring` with each mention of a page of docs/ ("docs/kernel_commands.md")
    linked to that page, relative to the reference's folder."""
    def linked(m: re.Match[str]) -> str:
        page = os.path.join(DOCS, m.group(1))
        if not os.path.isfile(page):
            return m.group(0)
        return f"[docs/{m.group(1)}]({os.path.relpath(page, OUTPUT['folder'])})"

    return re.sub(r"`?\bdocs/([\w-]+\.md)\b`?", linked, docstring)


_original_include = pdoc.doc_pyi.include_typeinfo_from_stub_files


def include_typeinfo_from_stub_files(module: pdoc.doc.Module) -> None:
    # The documentation strings come from the stub: once they are in, the
    # permitted-texts lines get their links, from the same tables.
    _original_include(module)
    path = getattr(module.obj, "__file__", None)
    if not path or path.endswith((".py", ".pyi")):
        return
    sets = permitted_texts_page.parameter_sets(write_stub.read_tables(path))
    for cls in module.members.values():
        if not isinstance(cls, pdoc.doc.Class):
            continue
        cls.docstring = link_doc_pages(link_permitted_texts(cls.docstring, f"{cls.qualname}.__init__", sets))
        for member in cls.own_members:
            if isinstance(member, pdoc.doc.Function):
                member.docstring = link_doc_pages(link_permitted_texts(member.docstring, member.qualname, sets))


pdoc.doc_pyi.include_typeinfo_from_stub_files = include_typeinfo_from_stub_files


def alias_names(namespace: dict[str, Any]) -> list[str]:
    """The names a stub's namespace declares as type aliases."""
    annotations = namespace.get("__annotations__", {})
    return [name for name, kind in annotations.items() if kind in ("TypeAlias", "typing.TypeAlias")]


def alias_marker(name: str) -> type:
    # A class prints as its bare name in a signature (module "builtins"), and
    # `Marker | None` and `Sequence[Marker]` still evaluate.
    return type(name, (), {"__module__": "builtins", "__qualname__": name})


ALIASES: set[str] = set()
_original_import_stub = pdoc.doc_pyi._import_stub_file


def import_stub_file(module_name: str, stub_file: Any) -> Any:
    stub = _original_import_stub(module_name, stub_file)
    for name in alias_names(vars(stub)):
        setattr(stub, name, alias_marker(name))
        ALIASES.add(name)
    return stub


pdoc.doc_pyi._import_stub_file = import_stub_file


def link_aliases(rendered: str, names: set[str]) -> str:
    """A highlighted signature with each alias name linked to its set."""
    def linked(m: re.Match[str]) -> str:
        if m.group(1) not in names:
            return m.group(0)
        return f'<a href="{permitted_texts_page.PAGE}#{m.group(1)}">{m.group(0)}</a>'

    return re.sub(r'<span class="n">(\w+)</span>', linked, rendered)


_original_format_signature = pdoc.render_helpers.format_signature


def format_signature(sig: inspect.Signature, colon: bool) -> markupsafe.Markup:
    return markupsafe.Markup(link_aliases(str(_original_format_signature(sig, colon)), ALIASES))


pdoc.render_helpers.format_signature = format_signature
pdoc.render.env.filters["format_signature"] = format_signature

# An attribute's annotation (": SerialStatusName", ": WarrantyStatus | None")
# goes through linkify, not through the signature formatter: an alias it
# names links to its set there.
ANNOTATION = re.compile(r": [\w.\[\], |]+")
_original_linkify = pdoc.render_helpers.linkify


@jinja2.pass_context
def linkify(context: Any, code: str, namespace: str = "", shorten: bool = True) -> markupsafe.Markup:
    out = str(_original_linkify(context, code, namespace, shorten))
    if not ANNOTATION.fullmatch(str(code)):
        return markupsafe.Markup(out)

    def linked(m: re.Match[str]) -> str:
        return f'<a href="{permitted_texts_page.PAGE}#{m.group(0)}">{m.group(0)}</a>'

    names = "|".join(re.escape(name) for name in sorted(ALIASES))
    return markupsafe.Markup(re.sub(rf"(?<![\w.#>])(?:{names})\b(?![^<]*</a>)", linked, out) if names else out)


pdoc.render.env.filters["linkify"] = linkify

EXAMPLE_SECTIONS = ("Example", "Examples")
_original_google_section = pdoc.docstrings._google_section


def google_section(m: re.Match[str]) -> str:
    # An example is code: as a section of prose its lines would run together.
    if m.group("name") in EXAMPLE_SECTIONS:
        code = pdoc.docstrings.dedent(m.group("contents")).strip("\n")
        return f"\n###### {m.group('name')}:\n```python\n{code}\n```\n"
    return str(_original_google_section(m))


pdoc.docstrings._google_section = google_section

# A parameter wider than the signature box wraps inside it (at its spaces)
# rather than running past the box's edge.
CUSTOM_CSS = ".pdoc .param, .pdoc .return-annotation { white-space: pre-wrap; }\n"
_original_configure = pdoc.render.configure


def configure(*args: Any, **kwargs: Any) -> None:
    _original_configure(*args, **kwargs)
    loader = pdoc.render.env.loader
    assert loader is not None
    pdoc.render.env.loader = jinja2.ChoiceLoader([jinja2.DictLoader({"custom.css": CUSTOM_CSS}), loader])


pdoc.render.configure = configure

if __name__ == "__main__":
    for flag in ("-o", "--output-directory"):
        if flag in sys.argv[1:-1]:
            OUTPUT["folder"] = os.path.abspath(sys.argv[sys.argv.index(flag) + 1])
    sys.argv[0] = "pdoc"
    cli()
