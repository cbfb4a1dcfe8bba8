"""The API reference: `bash scripts/docs.sh` runs pdoc over the module this
interpreter imports (the build under test, not a second one) and writes one
page with a section per class of `__all__`. It must build without a warning,
give every class its section with an entry for each of its methods and
attributes (a method's entry with its signature, naming each set of texts
an argument takes and linking it to the permitted-texts page; examples shown
as code), and, opened in headless Chromium, show a class's methods with their
signatures as text, each within its box.

pdoc and Chromium are installed by `scripts/setup.sh --with-tests`; on a
machine set up otherwise the tests that need them are skipped, except in CI
(CI=true), where a missing tool is a failure."""
import html
import html.parser
import importlib.util
import inspect
import json
import os
import re
import shutil
import subprocess
import sys
import types
from pathlib import Path

import pytest

import kestrune_embedded as ke

ROOT = Path(__file__).resolve().parents[2]
# One worker runs every test of the reference, so that the reference is built
# and Chromium started once rather than by each worker (--dist loadgroup).
pytestmark = pytest.mark.xdist_group("api_reference")
PAGE = "kestrune_embedded.html"
PERMITTED = "permitted_texts.html"


def require(available, what):
    if not available:
        if os.environ.get("CI"):
            pytest.fail(f"{what} is missing; scripts/setup.sh --with-tests installs it")
        pytest.skip(f"{what} is not installed (scripts/setup.sh --with-tests installs it)")


class ElementText(html.parser.HTMLParser):
    """The text of every element that carries an id, by id."""

    VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "wbr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []  # [tag, id or None, collected parts]
        self.text = {}

    def handle_starttag(self, tag, attrs):
        if tag in self.VOID:
            return
        self.open.append([tag, dict(attrs).get("id"), []])

    def handle_endtag(self, tag):
        while self.open:
            name, ident, parts = self.open.pop()
            if ident is not None:
                self.text[ident] = "".join(parts)
            if self.open:
                self.open[-1][2].extend(parts)
            if name == tag:
                break

    def handle_data(self, data):
        if self.open:
            self.open[-1][2].append(data)


def texts_by_id(markup):
    parser = ElementText()
    parser.feed(markup)
    parser.close()
    return parser.text


def flat(text):
    return re.sub(r"\s+", "", text)


def classes():
    return [name for name in ke.__all__ if isinstance(getattr(ke, name), type)]


def public_members(cls):
    return {name: value for name, value in vars(cls).items() if not name.startswith("_")}


def is_method(value):
    return isinstance(value, (types.MethodDescriptorType, types.BuiltinFunctionType, classmethod, staticmethod,
                              types.ClassMethodDescriptorType))


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    require(importlib.util.find_spec("pdoc") is not None, "pdoc")
    out = tmp_path_factory.mktemp("api")
    env = dict(os.environ, PYTHON=sys.executable, DOCS_OUT=str(out))
    done = subprocess.run(["bash", str(ROOT / "scripts" / "docs.sh")], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=600)
    return done, out


@pytest.fixture(scope="module")
def page_text(built):
    done, out = built
    assert done.returncode == 0, done.stderr
    return texts_by_id((out / PAGE).read_text(encoding="utf-8"))


def test_docs_build_without_warnings(built):
    done, out = built
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert "warn" not in done.stdout.lower()
    assert (out / PAGE).is_file()


def test_every_class_of_all_has_its_section(page_text):
    names = classes()
    assert len(names) > 250
    missing = [name for name in names if name not in page_text]
    assert missing == []


@pytest.mark.parametrize("name", classes())
def test_class_section_lists_its_members_with_signatures(page_text, name):
    cls = getattr(ke, name)
    section = page_text[name]
    assert flat(f"class {name}") in flat(section)
    for member, value in public_members(cls).items():
        entry = page_text.get(f"{name}.{member}")
        assert entry is not None, f"{name}.{member} has no entry"
        assert entry in section
        if is_method(value):
            assert_signature_shown(entry, member, getattr(cls, member))


def assert_signature_shown(text, member, method):
    """`text` shows `def member(...)` with the method's parameters in order,
    each with a default where it has one. Annotations (a type stub beside the
    module adds them) may stand between the names."""
    shown = re.search(rf"\bdef\s+{member}\s*\((.*?)\)\s*(->[^:]*)?:", text, re.S)
    assert shown, f"no signature for {member} in {text!r}"
    params = [p for p in inspect.signature(method).parameters.values() if p.name != "self"]
    body, at = shown.group(1), 0
    places = []
    for p in params:
        found = re.compile(rf"\b{p.name}\b").search(body, at)
        assert found, f"{member}: parameter {p.name} missing from {body!r}"
        places.append((p, found.start(), found.end()))
        at = found.end()
    for i, (p, _, end) in enumerate(places):
        stop = places[i + 1][1] if i + 1 < len(places) else len(body)
        has_default = "=" in body[end:stop]
        assert has_default == (p.default is not inspect.Parameter.empty), f"{member}: default of {p.name}"


def chromium_dom(page, profile, *options):
    """The page as headless Chromium shows it: its DOM after loading."""
    chromium = shutil.which("chromium")
    require(chromium is not None, "chromium")
    # The browser is not ours to check: a sanitizer runtime preloaded into
    # this interpreter is not passed on to it.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    shown = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}", *options,
         "--dump-dom", page.as_uri()],
        capture_output=True, text=True, timeout=300, env=env)
    assert shown.returncode == 0, shown.stderr[-2000:]
    return shown.stdout


@pytest.fixture(scope="module")
def chromium_text(built, tmp_path_factory):
    """The reference as headless Chromium shows it, by id."""
    done, out = built
    assert done.returncode == 0, done.stderr
    return texts_by_id(chromium_dom(out / PAGE, tmp_path_factory.mktemp("chromium-profile")))


@pytest.mark.parametrize("name", ["Payments", "Carts", "SyncRuntime"])
def test_chromium_shows_a_class_with_its_methods(chromium_text, name):
    cls = getattr(ke, name)
    methods = {member: getattr(cls, member) for member, value in public_members(cls).items() if is_method(value)}
    assert methods
    for member, method in methods.items():
        assert_signature_shown(chromium_text[f"{name}.{member}"], member, method)
        assert chromium_text[f"{name}.{member}"] in chromium_text[name]
    assert flat(cls.__doc__.splitlines()[0]) in flat(chromium_text[name])


def entry_markup(markup, ident):
    """The markup of the reference's entry `ident` ("Class.method")."""
    start = markup.index(f'<div id="{ident}" class="classattr">')
    end = markup.find('class="classattr">', markup.index(">", start) + 1)
    return markup[start:end if end != -1 else len(markup)]


def test_execute_kernel_command_links_to_the_commands_reference(built):
    # The reference sits wherever it was written: the link leads from there
    # to the page in docs/.
    _, out = built
    entry = entry_markup((out / PAGE).read_text(encoding="utf-8"), "Commerce.execute_kernel_command")
    targets = re.findall(r'<a href="([^"]+)">docs/kernel_commands\.md</a>', entry)
    assert targets, entry
    assert all((out / html.unescape(target)).resolve() == ROOT / "docs" / "kernel_commands.md" for target in targets)


def test_args_and_returns_render_as_lists(built):
    _, out = built
    entry = entry_markup((out / PAGE).read_text(encoding="utf-8"), "Carts.create")
    arguments, _, returns = entry.partition(">Returns:<")
    assert returns, entry
    for name in ("customer_id", "customer_email", "currency", "expires_in_hours"):
        assert re.search(rf"<li><strong>{name}:</strong>", arguments), name
    assert re.search(r"<li><strong>Cart:</strong>\s*The created cart", returns)


@pytest.fixture(scope="module")
def permitted_page(built):
    done, out = built
    assert done.returncode == 0, done.stderr
    return (out / PERMITTED).read_text(encoding="utf-8")


def test_sets_and_their_methods_link_each_other(built, permitted_page):
    _, out = built
    reference = (out / PAGE).read_text(encoding="utf-8")
    ids = set(re.findall(r'id="([^"]+)"', reference))
    sets = re.findall(r'<section id="(\w+)">', permitted_page)
    assert len(sets) > 50
    # Each set links to the entries of the methods that take it, which exist.
    takers = re.findall(rf'href="{PAGE}#([\w.]+)"', permitted_page)
    assert takers and set(takers) <= ids
    assert f'href="{PAGE}#Orders.update_status"' in permitted_page
    # And the reference links each set from the methods that take it.
    linked = re.findall(rf'href="{PERMITTED}#(\w+)"', reference)
    assert set(linked) == set(sets)
    assert f'href="{PERMITTED}#OrderStatus"' in entry_markup(reference, "Orders.update_status")


def test_the_permitted_texts_page_has_the_references_look(built, permitted_page):
    _, out = built
    reference = (out / PAGE).read_text(encoding="utf-8")
    for part in ('<nav class="pdoc">', '<main class="pdoc">', "/*! theme.css */", "/*! layout.css */",
                 "/*! content.css */"):
        assert part in reference and part in permitted_page, part


def test_chromium_opens_the_permitted_texts_page(built, permitted_page, tmp_path_factory):
    _, out = built
    shown = texts_by_id(chromium_dom(out / PERMITTED, tmp_path_factory.mktemp("chromium-permitted")))
    assert "OrderStatus" in shown
    for text in ("pending", "confirmed", "shipped"):
        assert re.search(rf"\b{text}\b", shown["OrderStatus"]), text
    assert "Orders.update_status(status)" in shown["OrderStatus"]


def signatures(markup):
    """The highlighted signature of every function entry, by entry id."""
    found = {}
    for m in re.finditer(r'<div id="([\w.]+)" class="classattr">\s*<div class="attr function">(.*?)</div>',
                         markup, re.S):
        found[m.group(1)] = m.group(2)
    return found


def annotations(markup):
    """The annotation of every attribute entry, by entry id."""
    found = {}
    for m in re.finditer(r'<div id="([\w.]+)" class="classattr">\s*<div class="attr variable">(.*?)</div>',
                         markup, re.S):
        found[m.group(1)] = m.group(2)
    return found


def test_signatures_name_the_sets_and_link_each_to_its_entry(built, permitted_page):
    _, out = built
    shown = signatures((out / PAGE).read_text(encoding="utf-8"))
    assert len(shown) > 500
    spelled_out = [ident for ident, markup in shown.items() if "Literal" in markup]
    assert spelled_out == []
    sets = set(re.findall(r'<section id="(\w+)">', permitted_page))
    linked = {}
    for ident, markup in shown.items():
        for target, name in re.findall(rf'<a href="{PERMITTED}#(\w+)"><span class="n">(\w+)</span></a>', markup):
            assert target == name, ident
            linked.setdefault(name, []).append(ident)
    # An attribute that reads a set names it in its annotation, linked too.
    for ident, markup in annotations((out / PAGE).read_text(encoding="utf-8")).items():
        for target, name in re.findall(rf'<a href="{PERMITTED}#(\w+)">(\w+)</a>', markup):
            assert target == name, ident
            linked.setdefault(name, []).append(ident)
    # Every set is named in the signature of a method that takes it or the
    # annotation of an attribute that reads it, and links to its entry on
    # the page.
    assert set(linked) == sets
    assert "SerialNumber.status" in linked["SerialStatusName"]
    assert "Orders.update_status" in linked["OrderStatus"]
    assert "Subscriptions.create_plan" in linked["BillingInterval"]
    assert re.search(r'status</span><span class="p">:</span> <a href="permitted_texts.html#OrderStatus">',
                     shown["Orders.update_status"])


@pytest.mark.parametrize("ident, lines", [
    ("Commerce", ['commerce = Commerce("./store.db")', 'commerce = Commerce(":memory:")  # In-memory database']),
    ("Commerce.vector", ['vector = commerce.vector("sk-...")',
                         'results = vector.search_products("wireless bluetooth headphones", limit=10)']),
])
def test_examples_are_shown_as_code(built, ident, lines):
    _, out = built
    markup = (out / PAGE).read_text(encoding="utf-8")
    start = re.search(rf'<(?:div|section) id="{re.escape(ident)}"', markup).end()
    entry = markup[start:markup.index('<div id="', start)]
    code = [html.unescape(re.sub(r"<[^>]+>", "", block)) for block in re.findall(r"<pre>(.*?)</pre>", entry, re.S)]
    assert any("\n".join(lines) in block for block in code), code


OVERFLOW_PROBE = """<script>
const wide = [];
for (const box of document.querySelectorAll(".attr")) {
  if (box.scrollWidth > box.clientWidth + 1) wide.push(box.parentElement.id || box.textContent.slice(0, 60));
}
document.body.setAttribute("data-overflowing", JSON.stringify(wide));
</script>"""


def test_chromium_shows_every_signature_within_its_box(built, tmp_path_factory):
    # The page as a reader's window lays it out: no signature box needs
    # scrolling sideways (a long parameter wraps inside it).
    _, out = built
    probe = out / "overflow_probe.html"
    markup = (out / PAGE).read_text(encoding="utf-8")
    probe.write_text(markup.replace("</body>", OVERFLOW_PROBE + "</body>"), encoding="utf-8")
    try:
        dom = chromium_dom(probe, tmp_path_factory.mktemp("chromium-overflow"), "--window-size=1280,900")
    finally:
        probe.unlink()
    found = re.search(r'data-overflowing="([^"]*)"', dom)
    assert found, "the probe did not run"
    assert json.loads(html.unescape(found.group(1))) == []
