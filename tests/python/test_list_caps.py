"""Each list answers as many rows, in the order, that docs/lists.md says:
the page names every method of the stub that answers a list, and each is
called on a shop filled past its cap and past 500 (list_fill_support), with
no limit and with a limit above every cap. A list whose cap is not 500
says its cap in its stub docstring too."""
import ast
import re
import sqlite3
from pathlib import Path

import pytest

import kestrune_embedded as ke
import list_fill_support as fill
from stub_file import stub_text
from test_list_plans import _params, _stocked_shop, calls_of, method_of

ROOT = Path(__file__).resolve().parents[2]
PAGE = ROOT / "docs" / "lists.md"
STUB = ast.parse(stub_text())
ABOVE_EVERY_CAP = 5_000

# Lists whose rows the fill cannot make past their cap, with the reason:
# their rows are checked as far as the shop holds them.
NOT_FILLED = {
    "Analytics.inventory_movement": "a report: a row per SKU that moved",
    "Analytics.revenue_by_period": "a report: a row per bucket of the period",
    "Analytics.revenue_forecast": "a report: a row per period ahead",
    "Analytics.product_performance": "a report: a row per product sold",
    "Analytics.top_products": "a report: a row per product sold",
    "BackorderApi.get_overdue_backorders": "no backorder in the day of trade",
    "BackorderApi.list_backorders": "no backorder in the day of trade",
    "Channels.list_product_mappings": "no mapping in the day of trade",
    "Companies.list_addresses": "no address in the day of trade",
    "Companies.list_price_overrides": "no override in the day of trade",
    "CreditApi.get_over_limit_customers": "no account over its limit",
    "CurrencyOperations.get_rates_for": "a pair of currencies is unique: as many rates as currencies",
    "CurrencyOperations.list_rates": "a pair of currencies is unique: the seeded rates alone",
    "Erc8004.list_identities": "an identity's key holds only figures a copy cannot number",
    "Fraud.list_assessments": "one assessment an order",
    "FulfillmentApi.list_picks": "no pick in the day of trade",
    "IntegrationFieldMappings.distinct_groups": "no group of the account asked",
    "Prepayments.list_applications": "no application in the day of trade",
    "PriceLevels.list_entries": "no entry in the day of trade",
    "PriceSchedules.list_entries": "no entry in the day of trade",
    "Purgatory.list": "no ingested order in the day of trade",
    "ReceivingApi.get_receipt_items": "no receipt line in the day of trade",
    "Segments.list_members": "a membership's key holds only ids",
    "VendorCredits.list_applications": "no application in the day of trade",
}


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


def test_a_list_whose_cap_is_not_500_says_it_in_its_docstring():
    silent = []
    for name, (without, _, _) in ROWS.items():
        if not without.isdigit() or without == "500":
            continue
        doc = ast.get_docstring(LISTS[name][1]) or ""
        if not re.search(rf"(?:at most|default None:) {without}\b|\b{without} (?:newest|oldest)", doc, re.I):
            silent.append(name)
    assert not silent, f"these docstrings do not say their cap: {silent}"


@pytest.fixture(scope="module")
def filled(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("caps") / "shop.db")
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None, timeout=30)
    ids = _stocked_shop(shop, raw)
    arguments = fill.more_sources(shop, raw, ids)
    origin = fill.fill(raw)
    families = {}
    for copy, source in origin.items():
        families.setdefault(source, {source}).add(copy)
    yield shop, raw, ids, arguments, origin, families
    raw.close()


def _table_of(raw, row_id):
    for table in fill.tables_with_ids(raw):
        if raw.execute(f"SELECT 1 FROM {table} WHERE id = ?", (row_id,)).fetchone():
            return table
    return None


def _key_of(row, order):
    """The attribute a row is ordered by, and whether the largest comes first;
    None for an order the page gives in words alone."""
    for pattern, descending in ((r"newest first", True), (r"oldest first", False),
                                (r"newest `(\w+)` first", True), (r"by `(\w+)`, largest first", True),
                                (r"by `(\w+)`(?:, then .*)?", False)):
        found = re.fullmatch(pattern, order)
        if found:
            return (found.group(1) if found.groups() else "created_at"), descending
    return None


def order_faults(raw, rows, order, families, origin):
    key = _key_of(rows[0], order) if rows else None
    if key is None:
        return []
    attribute, descending = key
    if attribute == "created_at" and hasattr(rows[0], "id"):
        # Read the instants from the file, for every row of the answer's
        # families: the rows answered must be the newest (oldest) of them.
        answered = [str(r.id) for r in rows]
        table = _table_of(raw, answered[0])
        if table is None:
            return []
        family = set().union(*(families.get(origin.get(i, i), {i}) for i in answered))
        at = dict(raw.execute(f"SELECT id, created_at FROM {table} WHERE id IN (SELECT value FROM json_each(?))",
                              (__import__("json").dumps(sorted(family)),)))
        values = [at[i] for i in answered]
        if values != sorted(values, reverse=descending):
            return [f"not {order}"]
        last = values[-1]
        beyond = [i for i in family - set(answered) if (at[i] > last if descending else at[i] < last)]
        return [f"{len(beyond)} rows {'newer' if descending else 'older'} than the last answered are left out"] \
            if beyond else []
    values = [getattr(r, attribute) for r in rows]
    return [] if values == sorted(values, reverse=descending) else [f"not {order}"]


@pytest.mark.parametrize("name", sorted(ROWS))
def test_a_list_answers_its_cap_in_its_order(filled, name):
    shop, raw, ids, arguments, origin, families = filled
    without, largest, order = ROWS[name]
    label, fn = LISTS[name]
    call = arguments.get(label) or calls_of(label, ids)[0]
    method = method_of(shop, label)
    rows = method(**call)
    faults = order_faults(raw, rows, order, families, origin)
    known = bool(rows) and hasattr(rows[0], "id")
    if known:
        sources = {origin.get(str(r.id), str(r.id)) for r in rows}
        matching = sum(len(families.get(s, {s})) for s in sources)
    else:
        matching = len(rows)  # rows without ids (rates, report lines): the answer is all the test knows
    if name not in NOT_FILLED and known:
        assert matching > max(int(without) if without.isdigit() else 0, 1_000), \
            f"{name}: the shop holds {matching} rows it matches, not past its cap and 1,000"
    if without.isdigit():
        if name not in NOT_FILLED and len(rows) != int(without):
            faults.append(f"answered {len(rows)} rows without a limit, not {without}")
    elif without == "every row" and name not in NOT_FILLED and len(rows) != matching:
        faults.append(f"answered {len(rows)} of the {matching} rows it matches without a limit")
    if "limit" in {n for n, _, _ in _params(fn)} and name not in NOT_FILLED:
        more = method(**call, limit=ABOVE_EVERY_CAP)
        expected = {"1,000": 1_000, "as given": min(matching, ABOVE_EVERY_CAP)}.get(largest)
        if largest == "as given" and not known:
            if len(more) <= 1_000:
                faults.append(f"answered {len(more)} rows at a limit of {ABOVE_EVERY_CAP}, not every row past 1,000")
        elif expected is None:
            faults.append(f"takes a limit, and the page gives its largest as {largest!r}")
        elif len(more) != expected:
            faults.append(f"answered {len(more)} rows at a limit of {ABOVE_EVERY_CAP}, not {expected}")
        faults += [f"at a limit: {f}" for f in order_faults(raw, more, order, families, origin)]
    assert not faults, f"{name}: " + "; ".join(faults)
