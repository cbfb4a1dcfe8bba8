"""The code of the README and of the chapters moved from it into docs/
(markdown_blocks.README_PAGES) runs as written: every ```python block runs
on its own in a fresh interpreter from the project's folder (the escrow
block of docs/kernel.md reads examples/escrow_policy.json from there), and
where a ```text block follows a python block directly (nothing but prose
between them), the block's output must match it line for line, "…" standing
for a run of non-blank characters drawn at run time. The areas table names
every `Commerce` attribute and says what a method refuses of what another
makes where the stub says so, the README's map of docs/ names every page there
and every page's blocks are checked by one list of pages, and the
quick-start example opens with the README's quick start."""
import ast
import os
import re
import signal
import sqlite3
import subprocess
import sys
import types
from pathlib import Path

import pytest

import kestrune_embedded as ke
import markdown_blocks
from markdown_blocks import README_PAGES, RECIPE_PAGES, output_pattern, page_python_blocks

ROOT = Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text(encoding="utf-8")


def fenced_blocks():
    """(language, code, heading above it, the following block or None)."""
    return markdown_blocks.fenced_blocks(README)


PYTHON_BLOCKS = markdown_blocks.python_blocks(README)
PAGE_BLOCKS = page_python_blocks(ROOT)


def test_readme_has_a_quick_start_with_its_output():
    headings = [heading for heading, _, _ in PYTHON_BLOCKS]
    assert headings[0] == "Quick start"
    assert PYTHON_BLOCKS[0][2] is not None, "the quick start's output block is missing"


@pytest.mark.parametrize("page, heading, code, expected", PAGE_BLOCKS,
                         ids=[f"{page}-{i}-{h}" for i, (page, h, _, _) in enumerate(PAGE_BLOCKS)])
def test_readme_python_block_runs(page, heading, code, expected):
    done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True,
                          timeout=300, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    if expected is not None:
        printed = done.stdout.rstrip("\n")
        assert re.fullmatch(output_pattern(expected), printed), (
            f"printed:\n{printed}\n\n{page} says:\n{expected}")


def docs_map():
    """The pages the README's "Documentation" section lists, one entry a page."""
    section = README[README.index("\n## Documentation\n"):]
    section = section[: section.index("\n## ", 1)]
    return re.findall(r"^- \[[^]]+\]\((docs/[^)#]+\.md)\): \S", section, re.M)


def test_the_readme_maps_every_docs_page_once():
    listed = docs_map()
    pages = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "docs").glob("*.md"))
    assert len(pages) >= 10
    assert sorted(listed) == pages


def test_every_docs_page_with_python_blocks_has_them_checked():
    # A page split from the README is checked as the README is, a reference
    # page of recipes by test_doc_pages.py; the sync protocol's blocks by
    # sync/test_sync_protocol_doc.py.
    assert "README.md" in README_PAGES and not set(README_PAGES) & set(RECIPE_PAGES)
    with_blocks = {page for page in docs_map() if markdown_blocks.python_blocks((ROOT / page).read_text("utf-8"))}
    assert with_blocks - set(README_PAGES) - set(RECIPE_PAGES) == {"docs/sync_protocol.md"}
    for page in README_PAGES + RECIPE_PAGES:
        assert (ROOT / page).is_file(), page


def python_fences(text):
    """The opening fences of Python blocks as a reader's Markdown renders
    them ("```py", "```Python", a fence indented in a list item too), by
    (indent, info string), and whether every block is closed."""
    found, open_block = [], False
    for line in text.splitlines():
        if open_block:
            open_block = not re.fullmatch(r" *```\s*", line)
        elif m := re.fullmatch(r"( *)```(.*)", line):
            open_block = True
            if m.group(2).strip().lower().startswith("py"):
                found.append((m.group(1), m.group(2)))
    return found, not open_block


@pytest.mark.parametrize("page", ["README.md"] + sorted(str(p.relative_to(ROOT)) for p in (ROOT / "docs").glob("*.md")))
def test_every_python_block_of_a_page_is_one_the_checks_read(page):
    # The runs and the type checkers take a block opened by "```python" at
    # the start of a line; one fenced otherwise would render as Python and
    # go unchecked, and would put the blocks after it out of step.
    text = (ROOT / page).read_text(encoding="utf-8")
    fences, closed = python_fences(text)
    assert closed, f"{page}: a fenced block is not closed"
    assert [fence for fence in fences if fence != ("", "python")] == []
    assert len(fences) == len(markdown_blocks.python_blocks(text))


@pytest.mark.parametrize("text, fences, closed", [
    ("```python\nx = 1\n```\n", [("", "python")], True),
    ("- a list item:\n\n  ```python\n  x = 1\n  ```\n", [("  ", "python")], True),
    ("```py\nx = 1\n```\n```Python3\n", [("", "py"), ("", "Python3")], False),
    ("```text\n```python\n```\n", [], True),
    ("```json\n{}\n```\n", [], True),
])
def test_python_fences(text, fences, closed):
    assert python_fences(text) == (fences, closed)


# What the shipped-stock recipe left: each order's holds by status, and the
# stock, printed after the README's block has run.
_AFTER_THE_RECIPE = """
with sqlite3.connect(path) as db:
    for sold in (counter, order):
        print(shop.orders.get(sold.id).status, sorted(status for (status,) in db.execute(
            "SELECT status FROM inventory_reservations WHERE reference_type = 'order' AND reference_id = ?",
            (sold.id,))))
db.close()
"""


def test_the_shipped_stock_recipe_releases_the_holds_of_a_pending_and_a_confirmed_order():
    # Taking shipped stock off before its hold is released works only while the
    # rest of the stock covers it; the README's orders leave one unit free. An
    # order's holds stay pending until it ships: the counter sale left pending
    # holds with status pending, and the recipe releases its holds too.
    [code] = [code for heading, code, _ in PYTHON_BLOCKS
              if heading == "What it does not do" and "inventory_reservations" in code]
    done = subprocess.run([sys.executable, "-c", code + _AFTER_THE_RECIPE], cwd=ROOT, capture_output=True,
                          text=True, timeout=300, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    started, sold, after, counter, shipped = done.stdout.splitlines()
    assert started == "left part done: 0"
    on_hand, held = map(float, re.fullmatch(r"sold: (\S+) on hand, (\S+) held", sold).groups())
    assert held == on_hand - 1 and held > 1
    # On hand down by every unit the two orders took, and no hold left.
    assert after == "after the host's calls: 1.0 on hand, 1.0 available, 0.0 held"
    assert counter == "pending ['released']"
    assert shipped == "shipped ['released']"


def _shipped_stock_recipe():
    """The README's recipe (its imports, its lock, place_order,
    take_shipped_stock_off and its start-up step), defined against a shop
    and path of the caller's."""
    [code] = [code for heading, code, _ in PYTHON_BLOCKS
              if heading == "What it does not do" and "inventory_reservations" in code]
    # With the path resolved once and the folder it leads to held, as the
    # recipe does beside its opening.
    held = {"real", "lock_folder", "REASON", "NOT_OFF"}
    kept = [node for node in ast.parse(code).body
            if isinstance(node, (ast.Import, ast.ImportFrom, ast.FunctionDef))
            or (isinstance(node, ast.Assign) and {getattr(t, "id", None) for t in node.targets} <= held)]
    assert {node.name for node in kept if isinstance(node, ast.FunctionDef)} == {
        "stock_lock", "place_order", "take_shipped_stock_off", "finish_stock_left_by_a_crash"}
    return ast.unparse(ast.Module(body=kept, type_ignores=[]))


# An order's lines (SKU, quantity) and the status calls that bring it where
# the host runs the recipe; an order's holds stay pending until it ships.
_RECIPE_ORDERS = {
    "pending": ([("BEAN", 3), ("CUP", 2), ("BEAN", 4)], []),
    "confirmed": ([("BEAN", 5), ("LID", 2)], ["confirmed"]),
    "processing": ([("CUP", 1), ("LID", 1)], ["confirmed", "processing"]),
    "shipped": ([("CUP", 4), ("LID", 3), ("NO-ITEM", 2)], ["confirmed", "processing", "ship"]),
    "cancelled": ([("CUP", 6)], ["cancel"]),
}


def test_the_shipped_stock_recipe_takes_off_what_each_order_held_and_leaves_other_orders_alone(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    on_hand = {"BEAN": 100, "CUP": 50, "LID": 7}
    for sku, quantity in on_hand.items():
        shop.inventory.create_item(sku, sku, initial_quantity=quantity)
    buyer = shop.customers.create("ann@example.com", "Ann", "Lee")

    def place(lines, steps):
        order = shop.orders.create(buyer.id, [ke.CreateOrderItemInput(sku, sku, n, 1.0) for sku, n in lines])
        for step in steps:
            if step == "ship":
                shop.orders.ship(order.id)
            elif step == "cancel":
                shop.orders.cancel(order.id)
            else:
                shop.orders.update_status(order.id, step)
        return order

    orders = {name: place(*case) for name, case in _RECIPE_ORDERS.items()}
    bystander = place([("BEAN", 10), ("CUP", 10)], ["confirmed"])
    scope = {"ke": ke, "sqlite3": sqlite3, "path": path, "shop": shop}
    exec(_shipped_stock_recipe(), scope)
    for order in orders.values():
        scope["take_shipped_stock_off"](order)

    def holds(order):
        with sqlite3.connect(path) as db:
            found = sorted(db.execute(
                "SELECT i.sku, r.quantity, r.status FROM inventory_reservations r"
                " JOIN inventory_items i ON i.id = r.item_id WHERE r.reference_id = ?", (order.id,)))
        db.close()
        return found

    for name, order in orders.items():
        assert {status for _, _, status in holds(order)} <= {"released"}, name
    assert holds(bystander) == [("BEAN", "10", "pending"), ("CUP", "10", "pending")]
    # On hand down by every unit an order that left took, the cancelled one
    # taking none (its holds were released when it was cancelled).
    taken = {sku: 0 for sku in on_hand}
    for name, (lines, _) in _RECIPE_ORDERS.items():
        for sku, quantity in lines:
            if name != "cancelled" and sku in taken:
                taken[sku] += quantity
    for sku, quantity in on_hand.items():
        stock = shop.inventory.get_stock(sku)
        assert (stock.total_on_hand, stock.total_allocated) == (
            quantity - taken[sku], {"BEAN": 10, "CUP": 10, "LID": 0}[sku]), sku


# One worker of a host with several processes on one shop, kept near zero
# stock: it takes deliveries, places one-mug orders through the recipe's
# place_order, ships them and takes the shipped stock off with the recipe;
# it prints what it delivered and what its orders held (what the recipe must
# take off), and fails on any refused adjustment.
_STOCK_WORKER = """
import sys
shop = ke.Commerce(path)
buyer = shop.customers.create(f"w{worker}@example.com", "W", str(worker))
delivered = held = 0
for i in range(rounds):
    if i % 2 == 0:
        shop.inventory.adjust("MUG", 1.0, "delivery")
        delivered += 1
    order = place_order(buyer.id, [ke.CreateOrderItemInput("MUG", "Mug", 1, 12.0)])
    for status in ("confirmed", "processing"):
        shop.orders.update_status(order.id, status)
    shop.orders.ship(order.id)
    with sqlite3.connect(path) as db:
        [(taken,)] = db.execute("SELECT COALESCE(SUM(CAST(quantity AS REAL)), 0) FROM inventory_reservations"
                                " WHERE reference_id = ?", (order.id,)).fetchall()
    db.close()
    take_shipped_stock_off(order)
    held += int(taken)
print(delivered, held)
"""


def test_the_shipped_stock_recipe_holds_across_worker_processes_at_stock_near_zero(tmp_path):
    # Two processes, each releasing holds and placing orders while the other
    # does: an order of one placed between another's release and its
    # adjustment would take the freed mug and the adjustment be refused. The
    # recipe's lock spans processes: none is refused, and on hand is exactly
    # what was stocked and delivered less what the orders held and shipped.
    path = str(tmp_path / "shop.db")
    stocked = 2
    ke.Commerce(path).inventory.create_item("MUG", "Mug", initial_quantity=stocked)
    rounds = 60
    code = f"path = {path!r}\n" + _shipped_stock_recipe() + f"\nrounds = {rounds}\n"
    workers = [subprocess.Popen([sys.executable, "-c", code + f"worker = {n}\n" + _STOCK_WORKER], cwd=ROOT,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=dict(os.environ))
               for n in range(2)]
    delivered = held = 0
    for worker in workers:
        out, err = worker.communicate(timeout=600)
        assert worker.returncode == 0, err
        d, h = map(int, out.split())
        delivered, held = delivered + d, held + h
    assert delivered == rounds and 0 < held <= stocked + delivered
    stock = ke.Commerce(path).inventory.get_stock("MUG")
    assert (stock.total_on_hand, stock.total_allocated) == (stocked + delivered - held, 0)


# A host process running the recipe on one order, its shop's writes
# counted: after the write it is to be killed at (its ship, then each hold's
# release and adjustment), it says which and waits for the kill.
_KILLED_HOST = """
import sys
commerce = ke.Commerce(real)
writes = 0


def written(what):
    global writes
    writes += 1
    if writes == kill_after:
        print(what, flush=True)
        sys.stdin.read()


class Inventory:
    def release_reservation(self, hold_id):
        commerce.inventory.release_reservation(hold_id)
        written("released " + hold_id)

    def adjust(self, sku, quantity, reason):
        commerce.inventory.adjust(sku, quantity, reason)
        written("adjusted " + reason)


class Shop:
    inventory = Inventory()
    orders = commerce.orders


shop = Shop()
sold = commerce.orders.get(order_id)
if ship:
    commerce.orders.ship(sold.id)
    written("shipped")
take_shipped_stock_off(sold)
print("done", flush=True)
"""

# The orders of the shop the killed host works on: (SKU, quantity) lines and
# the status calls that bring each where it is.
_CRASH_ORDERS = {
    "sold": ([("BEAN", 3), ("CUP", 2), ("BEAN", 4)], ["confirmed", "processing"]),
    "counter": ([("CUP", 1), ("BEAN", 2)], []),  # a counter sale, left pending
    "waiting": ([("BEAN", 5)], ["confirmed"]),
    "cancelled": ([("CUP", 2)], ["cancel"]),
}
_CRASH_STOCK = {"BEAN": 30, "CUP": 10}


def _crash_cases():
    # (the order the host takes off, whether it ships it first, the write it
    # is killed after; None: it is not killed).
    cases = []
    for name, ship in (("sold", True), ("counter", False)):
        writes = int(ship) + 2 * len(_CRASH_ORDERS[name][0])
        cases += [(name, ship, n) for n in range(1, writes + 1)] + [(name, ship, None)]
    return cases


@pytest.mark.parametrize("taken, ship, kill_after", _crash_cases(),
                         ids=[f"{name}-killed-after-{n or 'none'}" for name, _, n in _crash_cases()])
def test_the_shipped_stock_recipe_finishes_at_start_up_what_a_killed_process_left(tmp_path, taken, ship, kill_after):
    # A process killed after any write of the recipe leaves the order shipped
    # with its holds kept, or a hold released with its units still on hand;
    # the start-up step finishes it, and run again finds nothing: every unit
    # of the order is taken off exactly once, and no other order's stock is
    # touched (a cancelled order's released holds, another's kept ones).
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    for sku, quantity in _CRASH_STOCK.items():
        shop.inventory.create_item(sku, sku, initial_quantity=quantity)
    buyer = shop.customers.create("ann@example.com", "Ann", "Lee")
    orders = {}
    for name, (lines, steps) in _CRASH_ORDERS.items():
        order = shop.orders.create(buyer.id, [ke.CreateOrderItemInput(sku, sku, n, 1.0) for sku, n in lines])
        for step in steps:
            if step == "cancel":
                shop.orders.cancel(order.id)
            else:
                shop.orders.update_status(order.id, step)
        orders[name] = order
    code = (f"path = {path!r}\n" + _shipped_stock_recipe() +
            f"\norder_id = {orders[taken].id!r}\nship = {ship}\nkill_after = {kill_after}\n" + _KILLED_HOST)
    host = subprocess.Popen([sys.executable, "-c", code], cwd=ROOT, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        said = host.stdout.readline()
        if kill_after is not None:
            assert said and said != "done\n", f"the host did not reach write {kill_after}: {host.stderr.read()}"
            host.kill()
        out, err = host.communicate(timeout=120)
    finally:
        if host.poll() is None:
            host.kill()
            host.wait()
    assert host.returncode == (0 if kill_after is None else -signal.SIGKILL), err
    if kill_after is None:
        assert said == "done\n", err

    scope = {"ke": ke, "sqlite3": sqlite3, "path": path, "shop": shop}
    exec(_shipped_stock_recipe(), scope)
    try:
        finished = scope["finish_stock_left_by_a_crash"]()
        again = scope["finish_stock_left_by_a_crash"]()
    finally:
        os.close(scope["lock_folder"])
    # Killed after its last write, the host left nothing to finish.
    writes = int(ship) + 2 * len(_CRASH_ORDERS[taken][0])
    assert (finished, again) == (int(kill_after is not None and kill_after < writes), 0), f"killed after: {said!r}"

    with sqlite3.connect(path) as db:
        holds = {name: sorted(db.execute(
            "SELECT r.id, i.sku, CAST(r.quantity AS INTEGER), r.status FROM inventory_reservations r"
            " JOIN inventory_items i ON i.id = r.item_id WHERE r.reference_id = ?", (order.id,)))
            for name, order in orders.items()}
        adjustments = sorted(db.execute(
            "SELECT reason, CAST(quantity AS INTEGER) FROM inventory_transactions WHERE transaction_type = 'adjustment'"))
    db.close()
    number = orders[taken].order_number
    assert adjustments == sorted((f"shipped on {number} (hold {hold_id})", -n) for hold_id, _, n, _ in holds[taken]), (
        f"killed after: {said!r}")
    assert {status for *_, status in holds[taken]} == {"released"}
    assert {status for *_, status in holds["cancelled"]} == {"released"}
    others = [name for name in ("sold", "counter", "waiting") if name != taken]
    for name in others:
        assert {status for *_, status in holds[name]} <= {"pending"}, name
    for sku, stocked in _CRASH_STOCK.items():
        off = sum(n for s, n in _CRASH_ORDERS[taken][0] if s == sku)
        kept = sum(n for name in others for s, n in _CRASH_ORDERS[name][0] if s == sku)
        stock = shop.inventory.get_stock(sku)
        assert (stock.total_on_hand, stock.total_allocated) == (stocked - off, kept), (sku, said)


def test_the_shipped_stock_recipe_keeps_its_lock_where_the_shop_is_when_a_link_on_the_way_switches(tmp_path):
    # A deploy's `current` link switched to another release while the host
    # runs: the lock of every later call is still the one beside the shop's
    # file the host writes, so no two processes writing it lock two files.
    import fcntl
    for release in ("rel1", "rel2"):
        (tmp_path / release).mkdir()
    os.symlink("rel1", str(tmp_path / "current"))
    path = str(tmp_path / "current" / "shop.db")
    shop = ke.Commerce(path)
    scope = {"ke": ke, "sqlite3": sqlite3, "path": path, "shop": shop}
    exec(_shipped_stock_recipe(), scope)
    os.symlink("rel2", str(tmp_path / "current.new"))
    os.rename(str(tmp_path / "current.new"), str(tmp_path / "current"))  # ln -sfn; mv -T
    kept = str(tmp_path / "rel1" / "shop.db.stock-lock")
    with scope["stock_lock"]():
        assert sorted(os.listdir(str(tmp_path / "rel2"))) == []
        other = os.open(kept, os.O_RDONLY)  # another process's call, in effect
        try:
            with pytest.raises(BlockingIOError):
                fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)
        finally:
            os.close(other)
    os.close(scope["lock_folder"])


def test_the_checkout_recipe_reads_only_the_new_orders_backorders(tmp_path):
    # Through the index on order_id, not every backorder of the shop.
    [code] = [code for heading, code, _ in PYTHON_BLOCKS
              if heading == "What it does not do" and "FROM backorders" in code]
    [statement] = re.findall(r'"(SELECT [^"]*FROM backorders[^"]*)"', code)
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    del shop
    con = sqlite3.connect(path)
    try:
        plan = " / ".join(row[3] for row in con.execute("EXPLAIN QUERY PLAN " + statement, ("an-order",)))
    finally:
        con.close()
    assert plan == "SEARCH backorders USING INDEX idx_backorders_order (order_id=?)"


@pytest.mark.parametrize("expected, printed, matches", [
    ("order: ORD-… confirmed\n", "order: ORD-17-00 confirmed", True),
    ("order: ORD-… confirmed\n", "order: ORD- confirmed", False),
    ("order: ORD-… confirmed\n", "order: ORD-1 2 confirmed", False),
    ("a\nb\n", "a\nb\nc", False),
    ("total 44.93\n", "total 44,93", False),
])
def test_output_pattern(expected, printed, matches):
    assert bool(re.fullmatch(output_pattern(expected), printed)) is matches


def areas_table():
    section = README[README.index("\n## Areas\n"):]
    section = section[: section.index("\n## ", 1)]
    rows = [line for line in section.splitlines() if line.startswith("|")]
    assert rows[0].startswith("| Area |") and set(rows[1]) <= set("|-")
    table = []
    for row in rows[2:]:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        assert len(cells) == 4, row
        table.append([re.findall(r"`([^`]+)`", cell) for cell in cells])
    return table


def test_areas_table_names_every_commerce_attribute_once():
    attributes = sorted(name for name, value in vars(ke.Commerce).items()
                        if isinstance(value, types.GetSetDescriptorType) and not name.startswith("_"))
    assert len(attributes) > 60
    named = [name for row in areas_table() for name in row[1]]
    assert sorted(named) == attributes


def test_areas_table_names_real_classes():
    for row in areas_table():
        assert row[2], row
        for name in row[2]:
            assert name in ke.__all__ and isinstance(getattr(ke, name), type), name


def folders_table():
    """{engine area: [bindings folders, tests/python folders, tests/engine folders]}
    from the layout section's table of each area's folders."""
    section = README[README.index("\n## Layout (for contributors)\n"):]
    rows = [line for line in section.splitlines() if line.startswith("| `")]
    header = next(line for line in section.splitlines() if line.startswith("| `engine/domains/`"))
    assert header.split("|")[2].strip() == "`bindings/`", header
    table = {}
    for row in rows:
        cells = [re.findall(r"`([^`]+)`", cell) for cell in row.strip("|").split("|")]
        if cells[0] == ["engine/domains/"]:
            continue
        assert len(cells) == 4 and len(cells[0]) == 1, row
        assert cells[0][0] not in table, row
        table[cells[0][0]] = cells[1:]
    return table


def test_the_folders_table_names_every_area_and_only_folders_that_exist():
    table = folders_table()
    areas = sorted(p.name for p in (ROOT / "engine" / "domains").iterdir() if p.is_dir())
    assert sorted(table) == areas
    missing = [f"{parent}/{name}" for bindings, python, engine in table.values()
               for parent, names in (("bindings", bindings), ("tests/python", python), ("tests/engine", engine))
               for name in names if not (ROOT / parent / name).is_dir()]
    assert not missing, f"the README's folders table names folders that do not exist: {missing}"
    # Every binding folder serves an area of the table or is named beside it.
    beside = README[README.index("Beside the areas:"):].split("\n\n", 1)[0]
    served = {name for bindings, _, _ in table.values() for name in bindings}
    unnamed = sorted(p.name for p in (ROOT / "bindings").iterdir()
                     if p.is_dir() and p.name not in served and f"`bindings/{p.name}/`" not in beside)
    assert not unnamed, f"binding folders the README's layout does not name: {unnamed}"


def test_quickstart_example_opens_with_the_readme_quick_start():
    source = (ROOT / "examples" / "quickstart.py").read_text(encoding="utf-8")
    docstring_end = source.index('"""', 3) + 4
    assert source[docstring_end:].startswith(PYTHON_BLOCKS[0][1])


def shell_array(script, name):
    body = re.search(rf"^{name}=\((.*?)\)", script, re.S | re.M).group(1)
    return body.split()


def test_readme_lists_the_packages_setup_installs():
    script = (ROOT / "scripts" / "setup.sh").read_text(encoding="utf-8")
    install = next(code for lang, code, heading, _ in fenced_blocks() if heading == "Install" and "apt-get" in code)
    listed = install.replace("\\\n", " ").split()
    assert listed[:3] == ["apt-get", "install", "-y"]
    assert listed[3:] == shell_array(script, "DEB_PACKAGES")
    section = README[README.index("\n## Install\n"):README.index("\n## Quick start\n")]
    for package in shell_array(script, "DEB_TEST_PACKAGES"):
        assert f"`{package}`" in section, package


def test_the_areas_table_says_complete_receiving_refuses_every_receipt_create_receipt_makes(tmp_path):
    """The procurement row tells what the stub tells: complete_receiving
    refuses what create_receipt makes, and the call that books what arrived
    instead is the one create_receipt's documentation names."""
    from stub_and_values_support import stub_doc
    assert "create_receipt" in stub_doc("ReceivingApi.complete_receiving")
    assert "is refused" in stub_doc("ReceivingApi.complete_receiving")
    instead = re.search(r"Book received stock with (\w+\.\w+)\.", stub_doc("ReceivingApi.create_receipt"))
    assert instead, stub_doc("ReceivingApi.create_receipt")
    cls, method = instead.group(1).split(".")
    assert callable(getattr(getattr(ke, cls), method))
    shop = ke.Commerce(str(tmp_path / "shop.db"))
    receipt = shop.receiving.create_receipt(shop.warehouse.create_warehouse("MAIN", "Main").id)
    with pytest.raises(RuntimeError, match="^Validation error: Can only complete 'in_progress' receipts$"):
        shop.receiving.complete_receiving(receipt.id)
    (row,) = [row for row in areas_table() if "receiving" in row[1]]
    assert {"complete_receiving", "create_receipt", instead.group(1)} <= set(row[3]), row[3]
