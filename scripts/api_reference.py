"""Runs pdoc over the built module (arguments as pdoc's command line).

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
import sys

from pdoc.__main__ import cli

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

if __name__ == "__main__":
    sys.argv[0] = "pdoc"
    cli()
