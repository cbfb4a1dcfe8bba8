"""The stub writer's handling of text-signature forms that today's classes
may not use (positional-only and keyword-only markers, variadics, static and
class methods, names that shadow builtins), checked by compiling what it
writes."""
import ast
import importlib.util
import inspect
import re
from pathlib import Path
from typing import Any

import pytest

WRITER_PATH = Path(__file__).resolve().parents[3] / "scripts" / "write_stub.py"


@pytest.fixture(scope="module")
def writer():
    spec = importlib.util.spec_from_file_location("write_stub", WRITER_PATH)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def parameters_of(source: str) -> list[tuple[str, str, Any]]:
    namespace: dict[str, Any] = {"Any": Any}
    exec(source, namespace)
    return [
        (p.name, p.kind.name, p.default)
        for p in inspect.signature(namespace["f"]).parameters.values()
    ]


@pytest.mark.parametrize(
    "text_signature",
    [
        "$self",
        "$self, a, b=None",
        "$self, a, /, b=0, *, c='x', d=True",
        "$self, *args, key=..., **kwargs",
        "$type, a=1.5",
        "a, b, /",
        "*, only",
        "",
    ],
)
def test_rendered_parameters_match_the_text_signature(writer, text_signature):
    leading = "self" if text_signature.startswith("$") else None
    rendered = writer.render_parameters(text_signature, leading)
    expected_source = "def f({}): pass".format(
        text_signature.replace("$self", "self").replace("$type", "self")
    )
    assert parameters_of(f"def f({rendered}): pass") == parameters_of(expected_source)
    tree = ast.parse(f"def f({rendered}): pass")
    fn = tree.body[0]
    for arg in fn.args.posonlyargs + fn.args.args + fn.args.kwonlyargs:
        if arg.arg != "self":
            assert ast.unparse(arg.annotation) == "Any"


def tables(methods=(), attributes=(), constructible=False, doc=None):
    return {
        "functions": [{"name": "f", "flags": 0x82, "doc": "f(x, /)\n--\n\nA function."}],
        "classes": [
            {"name": "Thing", "doc": doc, "constructible": constructible,
             "methods": list(methods), "attributes": list(attributes)},
        ],
    }


def compile_stub(writer, t):
    text, untyped = writer.render_stub(t)
    tree = ast.parse(text)
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef))
    return text, untyped, cls


def test_static_and_class_methods_and_shadowed_builtins(writer):
    methods = [
        {"name": "make", "flags": 0x82 | 0x20, "doc": "make(a)\n--\n\n"},
        {"name": "build", "flags": 0x82 | 0x10, "doc": "build($type, a)\n--\n\n"},
        {"name": "list", "flags": 0x04, "doc": "list($self)\n--\n\nAll of them."},
        {"name": "property", "flags": 0x04, "doc": "property($self)\n--\n\n"},
    ]
    attributes = [
        {"name": "names", "type": "list[str]", "doc": None, "writable": False},
        {"name": "size", "type": "int | None", "doc": "How big.", "writable": True},
    ]
    text, untyped, _ = compile_stub(writer, tables(methods, attributes))
    assert untyped == []
    lines = [line.strip() for line in text.splitlines()]
    at = lines.index("def make(a: Any) -> Any: ...")
    assert lines[at - 1] == "@staticmethod"
    at = lines.index("def build(cls, a: Any) -> Any: ...")
    assert lines[at - 1] == "@classmethod"
    # `list` and `property` are methods of the class, so neither the type nor
    # the decorator may use the bare name, which would resolve to the method
    # inside the class body.
    at = lines.index("def names(self) -> builtins.list[str]: ...")
    assert lines[at - 1] == "@builtins.property"
    assert "size: int | None" in lines


def test_untyped_attribute_becomes_any_and_is_listed(writer):
    attributes = [{"name": "mystery", "type": None, "doc": None, "writable": False}]
    text, untyped, cls = compile_stub(writer, tables(attributes=attributes))
    assert untyped == ["Thing.mystery"]
    lines = [line.strip() for line in text.splitlines()]
    assert lines[lines.index("def mystery(self) -> Any: ...") - 1] == "@property"


@pytest.mark.parametrize(
    "doc, constructible, expected_init",
    [
        ("Thing(a, b=None)\n--\n\nA thing.", True, "def __init__(self, a: Any, b: Any = None) -> None: ..."),
        ("A thing without a signature.", True, "def __init__(self, *args: Any, **kwargs: Any) -> None: ..."),
        ("Thing(a)\n--\n\nNot constructible.", False, None),
    ],
)
def test_constructor_from_the_class_documentation(writer, doc, constructible, expected_init):
    text, _, cls = compile_stub(writer, tables(doc=doc, constructible=constructible))
    inits = [line.strip() for line in text.splitlines() if line.strip().startswith("def __init__")]
    if expected_init is None:
        assert inits == []
    else:
        assert inits == [expected_init]
    docstring = ast.get_docstring(cls)
    assert docstring is not None and "--" not in docstring and not docstring.startswith("Thing(")


@pytest.mark.parametrize("name", ["class", "Any", "final"])
def test_a_member_name_the_stub_cannot_declare_is_refused(writer, name):
    attributes = [{"name": name, "type": "str", "doc": None, "writable": False}]
    with pytest.raises(SystemExit):
        writer.render_stub(tables(attributes=attributes))


def test_docstrings_with_quotes_and_backslashes_survive(writer):
    doc = 'Thing()\n--\n\nSays "hi" \\ and """triple""" and ends with a quote"'
    _, _, cls = compile_stub(writer, tables(doc=doc, constructible=True))
    assert ast.get_docstring(cls, clean=False).rstrip() == 'Says "hi" \\ and """triple""" and ends with a quote"'


def typed_tables(types, enums=(), init_types=None):
    t = tables([{"name": "move", "flags": 0x82, "doc": "move($self, id, status=None)\n--\n\nMove it.",
                 "types": types}], constructible=init_types is not None,
               doc="Thing(a, b=None)\n--\n\nA thing." if init_types is not None else None)
    t["classes"][0]["enums"] = list(enums)
    t["classes"][0]["init_types"] = init_types
    return t


STATUS = {"name": "Status", "values": ["open", "closed"], "note": None}
DEFAULTED = {"name": "Defaulted", "values": ["open", "closed"], "note": "any other text is read as open"}


@pytest.mark.parametrize(
    "types, line, doc_line",
    [
        ("id: str, status: int | None -> list[Thing]",
         "def move(self, id: str, status: int | None = None) -> list[Thing]:", None),
        # A set the engine maps unknown texts of to a default is a Literal too;
        # the documentation says what the engine does with other text. The
        # parameter names the set's alias.
        ("id: str, status: str | None @Defaulted -> None",
         "def move(self, id: str, status: Defaulted | None = None) -> None:",
         'status: one of "open", "closed" (any other text is read as open).'),
        ("id: str, status: str | None @!Status -> Thing | None",
         "def move(self, id: str, status: Status | None = None) -> Thing | None:",
         'status: one of "open", "closed".'),
    ],
)
def test_typed_rows_give_typed_signatures(writer, types, line, doc_line):
    text, untyped, _ = compile_stub(writer, typed_tables(types, [STATUS, DEFAULTED]))
    lines = [x.strip() for x in text.splitlines()]
    assert line in lines
    if doc_line:
        assert "Permitted texts:" in lines and doc_line in text
    assert [m for m in writer.UNTYPED_MEMBERS if m.startswith("Thing.")] == []


def test_each_set_is_a_literal_alias_with_what_other_texts_do(writer):
    text, _, _ = compile_stub(writer, typed_tables("id: str, status: str @Status -> None", [STATUS, DEFAULTED]))
    tree = ast.parse(text)
    aliases = {}
    for index, node in enumerate(tree.body):
        if isinstance(node, ast.AnnAssign) and ast.unparse(node.annotation) == "TypeAlias":
            note = tree.body[index + 1]
            assert isinstance(note, ast.Expr) and isinstance(note.value, ast.Constant)
            aliases[node.target.id] = (ast.unparse(node.value), note.value.value)
    assert aliases == {
        "Defaulted": ("Literal['open', 'closed']", "Any other text is read as open."),
        "Status": ("Literal['open', 'closed']", "Any other text is refused."),
    }
    # The aliases are the stub's own: the module's names stay as they are.
    assert "Status" not in text[text.index("__all__"):text.index("]")]
    namespace: dict[str, Any] = {}
    exec(compile(text, "stub.pyi", "exec"), namespace)
    assert namespace["__all__"] == ["f", "Thing"]


def test_a_long_set_is_written_one_text_a_line(writer):
    many = {"name": "Many", "values": [f"text_number_{i}" for i in range(12)], "note": None}
    text, _, _ = compile_stub(writer, typed_tables("id: str, status: str @Many -> None", [many]))
    assert "Many: TypeAlias = Literal[\n" in text and '    "text_number_11",\n]' in text
    aliases = text[text.index("Many: TypeAlias"):text.index("@final")]
    assert max(len(line) for line in aliases.splitlines()) <= 100


@pytest.mark.parametrize("set_name, message", [
    ("Thing", "also a name of the module or the stub"),
    ("f", "also a name of the module or the stub"),
    ("Literal", "also a name of the module or the stub"),
    ("move", "a member named like a set would hide it"),
])
def test_a_set_name_that_would_clash_stops_the_build(writer, set_name, message):
    clash = {"name": set_name, "values": ["open", "closed"], "note": None}
    with pytest.raises(SystemExit, match=re.escape(message)):
        writer.render_stub(typed_tables(f"id: str, status: str @{set_name} -> None", [clash]))


def test_constructor_types(writer):
    text, _, _ = compile_stub(writer, typed_tables("id: str, status: int -> int", init_types="a: int, b: str | None"))
    assert "def __init__(self, a: int, b: str | None = None) -> None: ..." in [x.strip() for x in text.splitlines()]


def test_constructor_texts_are_literals_listed_on_the_class(writer):
    text, _, cls = compile_stub(writer, typed_tables("id: str, status: int -> int", [DEFAULTED],
                                                     init_types="a: int, b: Sequence[str] | None @Defaulted"))
    init = 'def __init__(self, a: int, b: Sequence[Defaulted] | None = None) -> None: ...'
    assert init in [x.strip() for x in text.splitlines()]
    doc = ast.get_docstring(cls)
    assert doc.startswith("A thing.") and doc.endswith(
        'Permitted texts:\n    b: one of "open", "closed" (any other text is read as open).')


@pytest.mark.parametrize(
    "types, message",
    [
        ("status: str, id: str -> int", "the signature ['id', 'status']"),
        ("id: str -> int", "the signature ['id', 'status']"),
        ("id: str, status: str @Nope -> int", "unknown enumeration Nope"),
        ("id: str, status: int @!Status -> int", "names a Literal set but is not str"),
        ("id: str, status -> int", "bad parameter"),
    ],
)
def test_types_that_do_not_fit_the_signature_stop_the_build(writer, types, message):
    with pytest.raises(SystemExit, match=re.escape(message)):
        writer.render_stub(typed_tables(types, [STATUS]))


def test_rows_without_types_are_listed_as_untyped(writer):
    t = typed_tables(None)
    assert [m for m in writer.untyped_members(t) if m.startswith("Thing.")] == ["Thing.move(id)", "Thing.move(status)", "Thing.move -> ?"]


def test_a_docstring_of_permitted_texts_alone_keeps_its_section_indented(writer):
    # Documentation tools read "Permitted texts:" as a section only while its
    # entries stay indented under it once the docstring is cleaned.
    t = typed_tables("id: str, status: str | None @Status -> int", [STATUS])
    t["classes"][0]["methods"][0]["doc"] = "move($self, id, status=None)\n--\n\n"
    _, _, cls = compile_stub(writer, t)
    move = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "move")
    assert ast.get_docstring(move) == 'Permitted texts:\n    status: one of "open", "closed".'


@pytest.mark.parametrize("type_text, line", [
    ("str @Status", "def state(self) -> Status: ..."),
    ("str | None @Status", "def state(self) -> Status | None: ..."),
    ("str", "def state(self) -> str: ..."),
])
def test_an_attribute_that_reads_a_set_is_typed_with_its_alias(writer, type_text, line):
    t = typed_tables("id: str, status: str -> None", [STATUS])
    t["classes"][0]["attributes"] = [{"name": "state", "type": type_text, "doc": None, "writable": False}]
    text, _, _ = compile_stub(writer, t)
    assert line in [item.strip() for item in text.splitlines()]


@pytest.mark.parametrize("type_text, message", [
    ("str @Unknown", "unknown enumeration Unknown"),
    ("int @Status", "names a Literal set but is not str"),
])
def test_an_attribute_naming_no_set_of_texts_stops_the_build(writer, type_text, message):
    t = typed_tables("id: str, status: str -> None", [STATUS])
    t["classes"][0]["attributes"] = [{"name": "state", "type": type_text, "doc": None, "writable": False}]
    with pytest.raises(SystemExit, match=re.escape(message)):
        writer.render_stub(t)


def test_two_sets_of_one_name_must_list_the_same_texts(writer):
    # A record's read set may bear the name of the set its methods take, so
    # that the build stops the day the two part.
    same = typed_tables("id: str, status: str @Status -> None", [STATUS, dict(STATUS)])
    writer.render_stub(same)
    wider = dict(STATUS, values=["open", "closed", "archived"])
    with pytest.raises(SystemExit, match="two enumerations of that name differ"):
        writer.render_stub(typed_tables("id: str, status: str @Status -> None", [STATUS, wider]))
