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
"""

import ast
import inspect
import linecache
import os
import re
import sys

import pdoc.doc
import pdoc.doc_pyi
import pdoc.docstrings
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
        cls.docstring = link_permitted_texts(cls.docstring, f"{cls.qualname}.__init__", sets)
        for member in cls.own_members:
            if isinstance(member, pdoc.doc.Function):
                member.docstring = link_permitted_texts(member.docstring, member.qualname, sets)


pdoc.doc_pyi.include_typeinfo_from_stub_files = include_typeinfo_from_stub_files

if __name__ == "__main__":
    sys.argv[0] = "pdoc"
    cli()
