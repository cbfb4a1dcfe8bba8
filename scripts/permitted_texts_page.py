"""Writes the page of permitted texts beside the API reference: every fixed
set of texts an argument of the module takes, with the parameters that take
it and what an unknown text does. The sets come from the module's own
declaration tables, which list them from the engine's parse tables, so the
page cannot drift from what the engine accepts.

    python scripts/permitted_texts_page.py <built module> <output file>
"""

from __future__ import annotations

import html
import os
import re
import sys
from typing import Any

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write_stub  # noqa: E402

MARKER = re.compile(r"(\w+)\s*:[^,>@]*@!?(\w+)")


def collect(tables: dict[str, Any]) -> list[tuple[str, list[str], str | None, list[str]]]:
    """(name, texts, note, the parameters that take it) for every set, by name."""
    sets: dict[str, tuple[list[str], str | None]] = {}
    users: dict[str, list[str]] = {}
    for decl in tables["classes"]:
        for e in decl.get("enums") or []:
            sets[e["name"]] = (list(e["values"]), e.get("note"))
        rows = [(m["name"], m.get("types")) for m in decl["methods"]]
        rows.append(("__init__", decl.get("init_types")))
        for method, types in rows:
            for parameter, name in MARKER.findall(types or ""):
                users.setdefault(name, []).append(f"{decl['name']}.{method}({parameter})")
    return [(name, texts, note, users.get(name, [])) for name, (texts, note) in sorted(sets.items())]


def render(entries: list[tuple[str, list[str], str | None, list[str]]]) -> str:
    out = ["<!doctype html>", '<html lang="en"><head><meta charset="utf-8">',
           "<title>kestrune_embedded: permitted texts</title></head><body>",
           "<h1>Permitted texts</h1>",
           "<p>The fixed sets of texts that arguments of <code>kestrune_embedded</code> take.</p>"]
    for name, texts, note, users in entries:
        out.append(f'<section id="{html.escape(name)}"><h2>{html.escape(name)}</h2>')
        out.append("<p>" + ", ".join(f"<code>{html.escape(t)}</code>" for t in texts) + "</p>")
        out.append(f"<p>{html.escape(note)}</p>" if note else "<p>Any other text is refused.</p>")
        if users:
            out.append("<p>Taken by: " + ", ".join(f"<code>{html.escape(u)}</code>" for u in users) + "</p>")
        out.append("</section>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: permitted_texts.py <built module> <output file>", file=sys.stderr)
        return 2
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(render(collect(write_stub.read_tables(argv[1]))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
