"""Each list answers as many rows, in the order, that docs/lists.md says:
the page names every method of the stub that answers a list, and each is
called on a shop filled past its cap and past 500 (list_fill_support), with
no limit and with a limit above every cap. A list whose cap is not 500
says its cap in its stub docstring too."""
import ast
import decimal
import json
import re
import sqlite3
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
import list_fill_support as fill
from stub_file import stub_text
from test_list_plans import LITERALS, _params, _stocked_shop, calls_of, method_of

ROOT = Path(__file__).resolve().parents[2]
PAGE = ROOT / "docs" / "lists.md"
STUB = ast.parse(stub_text())
ABOVE_EVERY_CAP = 5_000

# Lists whose rows the fill cannot make past their cap, with the reason:
# their rows are checked as far as the shop holds them.
NOT_FILLED = {
    "CurrencyOperations.get_rates_for": "a pair of currencies is unique: one rate for each other currency code",
}
# A list that answers as many rows as an argument asks is asked for the most
# the argument takes.
MOST_ASKED = 1_000


def page_rows():
    """'Class.method' -> (without a limit, largest limit, order), as the page has them."""
    out = {}
    for line in PAGE.read_text(encoding="utf-8").splitlines():
        found = re.fullmatch(r"\| `(\w+\.\w+)` \| ([^|]+) \| ([^|]+) \| ([^|]+) \|", line)
        if found:
            assert found.group(1) not in out, f"{found.group(1)} has two rows"
            out[found.group(1)] = tuple(found.group(i).strip() for i in (2, 3, 4))
    return out


ROWS = page_rows()


def _is_property(fn):
    return any(ast.unparse(d).removeprefix("builtins.") == "property" for d in fn.decorator_list)


def list_methods():
    """'Class.method' -> ('area.method', FunctionDef) for every method of an
    area reached from a Commerce that answers a list."""
    classes = {n.name: n for n in STUB.body if isinstance(n, ast.ClassDef)}
    out = {}
    for prop in classes["Commerce"].body:
        if not (isinstance(prop, ast.FunctionDef) and _is_property(prop)):
            continue
        cls = ast.unparse(prop.returns)
        for fn in classes.get(cls, ast.ClassDef(body=[])).body:
            if isinstance(fn, ast.FunctionDef) and not _is_property(fn) and fn.returns is not None \
                    and ast.unparse(fn.returns).removeprefix("builtins.").startswith("list[") \
                    and not fn.name.startswith("_") and f"{cls}.{fn.name}" not in out:
                out[f"{cls}.{fn.name}"] = (f"{prop.name}.{fn.name}", fn)
    return out


LISTS = list_methods()
# A write that answers the rows it made is no list of the shop's rows.
# Nor is a store setting kept as a list of texts.
WRITES = {"GeneralLedgerApi.initialize_chart_of_accounts", "CurrencyOperations.set_rates",
          "CurrencyOperations.enabled_currencies"}


def test_the_page_holds_every_list_of_the_stub_once():
    assert set(ROWS) == set(LISTS) - WRITES


# A sentence of a docstring: at its start, after a blank line or a full stop.
_SENTENCE = r"(?:\A|\n\s*|\.\s+)"


def cap_sentences(without, largest):
    """The patterns a docstring must hold to say the cap the page gives."""
    number = re.match(r"(\d+)\b", without)
    if without == "every row":
        wanted = [_SENTENCE + r"Answers every row it matches, however many\b"]
    elif number:
        wanted = [_SENTENCE + rf"At most {number.group(1)} [a-zA-Z]"]
    else:
        wanted = [_SENTENCE + "Answers " + re.escape(without)]
    if largest == "1,000":
        wanted.append(r"\ba larger limit counts as 1,000\b")
    elif largest == "as given":
        wanted.append(r"\ba limit is taken as given\b")
    return wanted


def test_a_list_whose_cap_is_not_500_says_it_in_its_docstring():
    silent, wrong = [], []
    for name, (without, largest, _) in ROWS.items():
        doc = ast.get_docstring(LISTS[name][1]) or ""
        if without != "500" or largest == "as given":
            silent += [f"{name}: {p!r}" for p in cap_sentences(without, largest) if not re.search(p, doc)]
        # No docstring names a cap the page does not give.
        named = {int(n.replace(",", "")) for n in re.findall(_SENTENCE + r"At most (\d[\d,]*) [a-zA-Z]", doc)}
        given = {int(n.replace(",", "")) for n in re.findall(r"\b\d[\d,]*\b", f"{without} {largest}")}
        if named - given:
            wrong.append(f"{name}: at most {sorted(named - given)}, where the page gives {without}")
    assert not silent, "these docstrings do not say their cap: " + "; ".join(silent)
    assert not wrong, "; ".join(wrong)


@pytest.fixture(scope="module")
def filled(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("caps") / "shop.db")
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None, timeout=30)
    ids = _stocked_shop(shop, raw)
    arguments = fill.more_sources(shop, raw, ids)
    origin = fill.fill(raw)
    counted = fill.fill_by_hand(raw, ids, origin, LITERALS["CurrencyCode"])
    families = {}
    for copy, source in origin.items():
        families.setdefault(source, {source}).add(copy)
    yield shop, raw, ids, arguments, origin, families, counted
    raw.close()


def _table_of(raw, rows, columns):
    """The table that holds every row answered and the columns it is ordered
    by; of several (ids that are numbers repeat between tables), the one with
    the most columns named as the rows' attributes."""
    row_ids = [str(r.id) for r in rows]
    wanted = {c for c in columns if c not in (None, "rowid")}
    attributes = {a for a in dir(rows[0]) if not a.startswith("_")}
    best, best_score = None, -1
    for table in fill.tables_with_ids(raw):
        names = {r[1] for r in raw.execute(f"PRAGMA table_info({table})")}
        if not wanted <= names or len(names & attributes) <= best_score:
            continue
        found = raw.execute(f"SELECT COUNT(*) FROM {table} WHERE id IN (SELECT value FROM json_each(?))",
                            (json.dumps(row_ids),)).fetchone()[0]
        if found == len(set(row_ids)):
            best, best_score = table, len(names & attributes)
    return best


# The clauses of an order as the page words them: each gives the column (or
# attribute) the rows are ordered by, whether the largest comes first, and
# how a value is read for the comparison.
_CLAUSES = (
    (r"newest first", lambda: ("created_at", True, None)),
    (r"oldest first", lambda: ("created_at", False, None)),
    (r"newest `(\w+)` first", lambda c: (c, True, None)),
    (r"by `(\w+)`", lambda c: (c, False, None)),
    (r"by the number in `(\w+)`", lambda c: (c, False, lambda v: int(re.search(r"\d+", v).group()))),
    (r"by `(\w+)`, largest first", lambda c: (c, True, None)),
    (r"by the size of `(\w+)`, largest first", lambda c: (c, True, abs)),
    (r"by `(\w+)` \((\w+(?: before \w+)*) before any other\)",
     lambda c, ranks: (c, False, lambda v, r=ranks.split(" before "): r.index(v) if v in r else len(r))),
    (r"the default first", lambda: ("is_default", True, None)),
    (r"the preferred first", lambda: ("is_preferred", True, None)),
    (r"in the order written", lambda: ("rowid", False, None)),
    (r"the last written first", lambda: ("rowid", True, None)),
    (r"alphabetically", lambda: (None, False, None)),
)


def order_keys(order):
    """The page's order as [(column, descending, reading)]: [] for a list in
    no set order; a wording the test cannot read fails."""
    if order == "in no set order":
        return []
    keys = []
    for clause in order.split(", then "):
        for pattern, key in _CLAUSES:
            found = re.fullmatch(pattern, clause)
            if found:
                keys.append(key(*found.groups()))
                break
        else:
            raise AssertionError(f"the page gives an order the test cannot read: {clause!r} of {order!r}")
    return keys


def _comparable(value):
    """A value as SQLite orders it: nothing, then numbers, then texts."""
    if value is None:
        return (0, 0)
    if isinstance(value, uuid.UUID):
        return (2, str(value))
    if isinstance(value, (bool, int, float, decimal.Decimal)):
        return (1, value)
    if isinstance(value, str):
        return (2, value)
    return (2, str(value))


def _compare(keys):
    def compare(a, b):
        for (_, descending, _), x, y in zip(keys, a, b):
            x, y = _comparable(x), _comparable(y)
            if x != y:
                return (-1 if x > y else 1) if descending else (-1 if x < y else 1)
        return 0
    return compare


def _values(raw, rows, keys, families, origin):
    """Each answered row's values of the keys, read from the file where the
    rows are the shop's (with the values of every row of their families), else
    from the rows answered; and the values of the family rows left out."""
    columns = [c for c, _, _ in keys]

    def read(v, reading):
        return reading(v) if reading and v is not None else v

    if hasattr(rows[0], "id"):
        answered = [str(r.id) for r in rows]
        table = _table_of(raw, rows, columns)
        if table is not None:
            family = set().union(*(families.get(origin.get(i, i), {i}) for i in answered))
            read_back = ", ".join(c for c in columns)
            found = {str(r[0]): r[1:] for r in raw.execute(
                f"SELECT id, {read_back} FROM {table} WHERE id IN (SELECT value FROM json_each(?))",
                (json.dumps(sorted(family)),))}
            shaped = {i: tuple(read(v, k[2]) for v, k in zip(found[i], keys)) for i in found}
            return [shaped[i] for i in answered], [shaped[i] for i in set(shaped) - set(answered)]
    return [tuple(read(r if c is None else getattr(r, c), k[2]) for c, k in zip(columns, keys)) for r in rows], []


def order_faults(raw, rows, order, families, origin):
    keys = order_keys(order)
    if not keys or not rows:
        return []
    answered, left_out = _values(raw, rows, keys, families, origin)
    compare = _compare(keys)
    if any(compare(a, b) > 0 for a, b in zip(answered, answered[1:])):
        return [f"not {order}"]
    # The rows answered must be the first of their families in that order.
    beyond = [v for v in left_out if compare(v, answered[-1]) < 0]
    return [f"{len(beyond)} rows that come before the last answered are left out"] if beyond else []


def _count_faults(method, call, without):
    """A list that answers as many rows as an argument asks (the page's
    "`x` rows (n by default)"): its count by default and at the most asked."""
    found = re.fullmatch(r"`(\w+)` rows \((\d+) by default\)", without)
    if not found:
        return None
    faults = []
    asked, default = found.group(1), int(found.group(2))
    answered = len(method(**call))
    if answered != default:
        faults.append(f"answered {answered} rows by default, not {default}")
    most = method(**call, **{asked: MOST_ASKED})
    if len(most) != MOST_ASKED:
        faults.append(f"answered {len(most)} rows at {asked}={MOST_ASKED}")
    return faults, most


@pytest.mark.parametrize("name", sorted(ROWS))
def test_a_list_answers_its_cap_in_its_order(filled, name):
    shop, raw, ids, arguments, origin, families, counted = filled
    without, largest, order = ROWS[name]
    label, fn = LISTS[name]
    call = arguments.get(label) or calls_of(label, ids)[0]
    method = method_of(shop, label)
    asked = _count_faults(method, call, without)
    if asked is not None:
        faults, most = asked
        faults += [f"at the most asked: {f}" for f in order_faults(raw, most, order, families, origin)]
        assert not faults, f"{name}: " + "; ".join(faults)
        return
    rows = method(**call)
    faults = order_faults(raw, rows, order, families, origin)
    known = name in counted or (bool(rows) and hasattr(rows[0], "id"))
    if name in counted:
        matching = counted[name]  # rows without ids: the fill counted them in the file
    elif known:
        sources = {origin.get(str(r.id), str(r.id)) for r in rows}
        matching = sum(len(families.get(s, {s})) for s in sources)
    else:
        matching = len(rows)  # rows without ids (report lines): the answer is all the test knows
    cap = re.match(r"\d+\b", without)
    cap = int(cap.group()) if cap else None
    if name not in NOT_FILLED and known:
        assert matching > max(cap or 0, 1_000), \
            f"{name}: the shop holds {matching} rows it matches, not past its cap and 1,000"
    if cap is not None:
        if len(rows) != (min(cap, matching) if known else cap):
            faults.append(f"answered {len(rows)} rows without a limit, not {cap}")
    elif known and len(rows) != matching:
        faults.append(f"answered {len(rows)} of the {matching} rows it matches without a limit")
    if "limit" in {n for n, _, _ in _params(fn)}:
        more = method(**call, limit=ABOVE_EVERY_CAP)
        expected = {"1,000": min(matching, 1_000) if known else 1_000,
                    "as given": min(matching, ABOVE_EVERY_CAP)}.get(largest)
        if largest == "as given" and not known:
            if len(more) <= 1_000:
                faults.append(f"answered {len(more)} rows at a limit of {ABOVE_EVERY_CAP}, not every row past 1,000")
        elif expected is None:
            faults.append(f"takes a limit, and the page gives its largest as {largest!r}")
        elif len(more) != expected:
            faults.append(f"answered {len(more)} rows at a limit of {ABOVE_EVERY_CAP}, not {expected}")
        faults += [f"at a limit: {f}" for f in order_faults(raw, more, order, families, origin)]
    assert not faults, f"{name}: " + "; ".join(faults)
