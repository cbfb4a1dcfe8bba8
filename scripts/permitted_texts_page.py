"""Writes the page of permitted texts beside the API reference: every fixed
set of texts an argument of the module takes or an attribute reads, with links
to the methods that take it and the attributes that read it (the reference's Permitted texts lines and the alias names in its
signatures link back), and what an unknown text does. The sets come from the module's own declaration tables,
which list them from the engine's parse tables, so the page cannot drift
from what the engine accepts. It is drawn with the reference generator's
own frame and styles, so both pages look alike.

    python scripts/permitted_texts_page.py <built module> <output file>
"""

from __future__ import annotations

import os
import re
import sys
from typing import Any

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import write_stub  # noqa: E402

MARKER = re.compile(r"(\w+)\s*:[^,>@]*@!?(\w+)")
REFERENCE = "kestrune_embedded.html"
PAGE = "permitted_texts.html"

TEMPLATE = """\
{% extends "frame.html.jinja2" %}
{% block title %}kestrune_embedded: permitted texts{% endblock %}
{% block nav %}
    <a class="pdoc-button module-list-button" href="{{ reference }}">
        {% include "resources/box-arrow-in-left.svg" %}
        &nbsp;API reference
    </a>
    <h2>Sets</h2>
    <ul class="memberlist">
        {% for name, texts, note, users in entries %}
            <li><a href="#{{ name }}">{{ name }}</a></li>
        {% endfor %}
    </ul>
{% endblock %}
{% block content %}
    <main class="pdoc">
        <section class="module-info">
            <h1 class="modulename">Permitted texts</h1>
            <div class="docstring"><p>The fixed sets of texts that arguments of
                <a href="{{ reference }}"><code>kestrune_embedded</code></a> take and that attributes of its
                records read. The type stub declares
                each set as a type alias of that name (<code>OrderStatus: TypeAlias = Literal[...]</code>)
                and types the arguments and attributes with it, and the module gives the same names at run time as
                <code>typing.Literal</code> of the same texts, so a program imports them for its own
                annotations (<code>from kestrune_embedded import PaymentMethod</code>), also where a
                framework such as pydantic reads annotations as it runs. What the engine itself does
                with any other text is said under each set.</p></div>
        </section>
        {% for name, texts, note, users in entries %}
            <section id="{{ name }}">
                <div class="attr class"><span class="def">texts</span> <span class="name">{{ name }}</span></div>
                <a class="headerlink" href="#{{ name }}"></a>
                <div class="docstring">
                    <p>{% for text in texts %}<code>{{ text }}</code>{{ ", " if not loop.last }}{% endfor %}</p>
                    <p>{{ note or "Any other text is refused." }}</p>
                    {% if users %}
                        <h6>Taken or read by:</h6>
                        <ul>
                            {% for user, target in users %}
                                <li><a href="{{ reference }}#{{ target }}"><code>{{ user }}</code></a></li>
                            {% endfor %}
                        </ul>
                    {% endif %}
                </div>
            </section>
        {% endfor %}
    </main>
{% endblock %}
"""


def parameter_sets(tables: dict[str, Any]) -> dict[tuple[str, str], str]:
    """The set each parameter takes, by ("Class.method", parameter)."""
    found: dict[tuple[str, str], str] = {}
    for decl in tables["classes"]:
        rows = [(m["name"], m.get("types")) for m in decl["methods"]]
        rows.append(("__init__", decl.get("init_types")))
        for method, types in rows:
            for parameter, name in MARKER.findall(types or ""):
                found[(f"{decl['name']}.{method}", parameter)] = name
    return found


def attribute_sets(tables: dict[str, Any]) -> dict[str, str]:
    """The set each record attribute reads, by "Class.attribute"."""
    found: dict[str, str] = {}
    for decl in tables["classes"]:
        for attr in decl["attributes"]:
            _, at, name = (attr["type"] or "").partition("@")
            if at:
                found[f"{decl['name']}.{attr['name']}"] = name.strip()
    return found


def collect(tables: dict[str, Any]) -> list[tuple[str, list[str], str | None, list[str]]]:
    """(name, texts, note, the parameters that take it and the attributes that
    read it) for every set, by name."""
    sets: dict[str, tuple[list[str], str | None]] = {}
    for decl in tables["classes"]:
        for e in decl.get("enums") or []:
            sets[e["name"]] = (list(e["values"]), e.get("note"))
    users: dict[str, list[str]] = {}
    for (method, parameter), name in parameter_sets(tables).items():
        users.setdefault(name, []).append(f"{method}({parameter})")
    for attribute, name in attribute_sets(tables).items():
        users.setdefault(name, []).append(attribute)
    return [(name, texts, note, users.get(name, [])) for name, (texts, note) in sorted(sets.items())]


def anchor(user: str) -> str:
    """Where the reference documents a taker ("Class.method(parameter)"): a
    constructor's parameters are documented on its class."""
    method = user.split("(")[0]
    return method.removesuffix(".__init__")


def render(entries: list[tuple[str, list[str], str | None, list[str]]]) -> str:
    import pdoc.render  # the reference's generator, for its frame and styles

    template = pdoc.render.env.from_string(TEMPLATE)
    shown = [(name, texts, note, [(user, anchor(user)) for user in users]) for name, texts, note, users in entries]
    return template.render(entries=shown, reference=REFERENCE)


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print("usage: permitted_texts_page.py <built module> <output file>", file=sys.stderr)
        return 2
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(render(collect(write_stub.read_tables(argv[1]))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
