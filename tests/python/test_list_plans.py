"""Every list and page statement of the engine, as SQLite plans it.

Each list method of every area (read from the stub: every method with a
limit or an offset, every list_*, get_* answering a list and count of an
area, and the reports that answer a page of rows) is called on a shop with
rows, with no filter, with each filter alone, with each pair of filters, with
the sets of MORE_FILTER_SETS and with all of them, at its default page and
at a small limit. Every statement
the engine runs meanwhile is captured on the engine's own connections (a
trace installed on every connection opened in the process, through the
process's SQLite library), then planned with EXPLAIN QUERY PLAN on a plain
connection to the same file, exactly as the engine prepared it (its bound
values do not steer the plan: there are no statistics tables).

A statement fails when it reads rows it does not return:
- a first page (a statement with a LIMIT) that sorts every row it matches
  ("USE TEMP B-TREE FOR ORDER BY"), over a scan or over a filter's index;
- a scan of a whole table or index other than the page's own walk in its
  order (the first loop of a statement with a LIMIT and no sort): a scan
  in a join, in a subquery, of a statement without a limit (save the walk
  of a partial index, which holds only the rows the statement matches), or
  an index built on the fly over a whole table;
- a loop over a table that the statement filters by two or more
  equalities while the index it uses holds one of them or none: it walks
  every row of that one filter (every cart of the customer, every billing
  cycle of the status) to test the other on each, a page's own walk
  included. An equality the WHERE of a partial index names counts as
  held by it (it holds only rows that passed it); so does a fixed term
  (a default such as "is_revoked = 0"), yet of two or more filters the
  caller gives, an index that holds one walks every row of it too.
  Exempt: a loop whose one
  equality is a whole unique key (it finds one row at most, and tests the
  others on that one); the lists of ONE_FILTER_WALKS and the pairs of
  ONE_FILTER_WALK_PAIRS, with the reason;
- a loop that reads its table by no equality (a scan, or a range of the
  page's order) while the statement compares a column of that table with a
  given value (=, <, >, IN, BETWEEN) that no whole index of the table leads
  with: whichever index it walks, it reads every row of the table, or of
  the range, to find the rows of that filter (a page of store credits of
  one reason read every credit, however few it returned). A filter held by
  the index it walks is no fault, nor one that some index leads with (the
  planner had it to use; a loop that walks one filter's rows to test
  another is the rule above). A text search (LIKE) is not such a filter: a
  pattern matched anywhere in its text has no index to lead with. Exempt:
  the filters of FILTER_WALKS, by list and column, with the reason (and
  where FILTER_WALK_INDEXES names an index, only a walk of that index).
- a page of several filters given that walks one of them (a listing
  above excuses it) and reads by another than the rarest: each list whose
  page may walk one of several filters names them in RAREST_FIRST, the
  rarer first (the filter that names one party before a status a whole
  table shares), and the page reads by the first of them it is given;
  a list that walks one of several and names none fails. Without
  statistics SQLite picks between two indexes of one equality by the
  order they were made in, so every statement is planned again on a copy
  of the file whose indexes were made in the reverse order, and must
  pass there too;
- a loop over a table whose every column of a unique key the statement is
  given by equalities that reads by another index (the key names one row
  at most, whatever else is given; a listing never excuses it);
- a loop that reads its table only by terms the statement fixes (a
  default such as "is_revoked = 0", which every call adds) while the
  statement compares a column of that table with a given value: it walks
  every row the fixed term keeps to test the caller's filter on each. Only
  the listing of a shop's settings (tens of rows) excuses it: elsewhere the
  caller's filter, not the default, is what an index must lead with.

Every list with a limit is also planned at limits 1, 8, 20 and 500 (and at
an offset): each statement must have one plan whatever its page, so that
the walk that serves a first page serves every later one. A statement
planned by its limit reads rows of one instant in one order for small
pages and in another for large ones, and pages of two sizes then show some
rows twice and others never.

The methods whose answer is made of every row they match (no limit, a whole
period, a count, every customer or item) are listed in READS_EVERY_MATCH
with the reason, and named in docs/costs.md; each of them must
still read so (a listing that no longer holds is stale). A listing explains
reading every row a statement matches, never reading rows it does not match
to test a filter: the last rule holds for them too, with and without a
limit. Every other method passes, and every call answers the same once the
first-page indexes are dropped."""
import ast
import itertools
import re
import uuid
from pathlib import Path

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
import sqlite3  # noqa: E402  (after the engine: see docs/threads_and_processes.md on SQLite's allocation statistics)
from schema_files_support import FIRST_PAGES_BEFORE_THE_MARK, first_page_scripts, has_first_page_mark, index_scripts
from statement_trace_support import StatementRecorder

ROOT = Path(__file__).resolve().parents[2]
STUB = ast.parse(stub_text())
SMALL_LIMIT = 2

# Methods whose answer is made of every row they match, with the reason. A
# reason excuses only the statements it explains: "no limit" those without a
# LIMIT (the host asked for every row: the lists that take a limit are listed
# for their calls without one), the others every statement of the method;
# none excuses a walk that tests a filter no index leads with.
NO_LIMIT = "no limit: answers every row it matches"
COUNT = "a count: counts every row it matches"
WHOLE_PERIOD = "a whole period: sums every order of its period, all time by default"
EVERY_CUSTOMER = "every customer: ranks every customer of the store"
EVERY_ITEM = "every item: reads every stock item"
READS_EVERY_MATCH = {
    "accounts_payable.list_bills": NO_LIMIT,
    "backorder.list_backorders": NO_LIMIT,
    "companies.list_contacts": NO_LIMIT,
    "credit.get_over_limit_customers": NO_LIMIT,
    "fulfillment.list_picks": NO_LIMIT,
    "fulfillment.list_waves": NO_LIMIT,
    "gift_cards.list": NO_LIMIT,
    "invoices.list": NO_LIMIT,
    "loyalty.list_programs": NO_LIMIT,
    "print_stations.list_stations": NO_LIMIT,
    "shipping_zones.list": NO_LIMIT,
    "store_credits.list": NO_LIMIT,
    "units_of_measure.list_classes": NO_LIMIT,
    "units_of_measure.list_rules": NO_LIMIT,
    "bom.count": COUNT,
    "carts.count": COUNT,
    "customers.count": COUNT,
    "erc8004.count_identities": COUNT,
    "invoices.count": COUNT,
    "orders.count": COUNT,
    "payments.count": COUNT,
    "products.count": COUNT,
    "purchase_orders.count": COUNT,
    "returns.count": COUNT,
    "shipments.count": COUNT,
    "warranties.count": COUNT,
    "work_orders.count": COUNT,
    "analytics.sales_summary": WHOLE_PERIOD,
    "analytics.top_customers": EVERY_CUSTOMER,
    "analytics.low_stock_items": EVERY_ITEM,
    "analytics.demand_forecast": EVERY_ITEM,
}


# Lists whose pages of two equality filters may walk the rows of one of them,
# with the reason; every other pair of equalities has an index holding both.
SETTINGS = ("a shop's settings, kept by hand: tens or hundreds of rows, not rows that trade adds; "
            "a page of two filters walks the rows of one")
FEW_PER_OWNER = "a product's supplier SKUs: the product's index finds its few suppliers"
MANY_FILTERS = ("four filters or more: an index for each pair would cost every write of the table one "
                "entry a pair; each equality filter alone has an index leading with it (the filter rule "
                "checks it), and a page of two walks the rows of one")
ONE_FILTER_WALKS = {
    "channels.list": SETTINGS,
    "erc8004.list_identities": SETTINGS,
    "fraud.list_rules": SETTINGS,
    "integration_field_mappings.list": SETTINGS,
    "integration_mappings.list": SETTINGS,
    "loyalty.list_rewards": SETTINGS,
    "promotions.list": SETTINGS,
    "shipping_zones.list_methods": SETTINGS,
    "tax.list_jurisdictions": SETTINGS,
    "tax.list_rates": SETTINGS,
    "supplier_skus.list": FEW_PER_OWNER,
    "activity_logs.list": MANY_FILTERS,
    "erc8004.read_all_feedback": MANY_FILTERS,
    "quality.list_inspections": MANY_FILTERS,
    "quality.list_ncrs": MANY_FILTERS,
    "revenue_recognition.list_contracts": MANY_FILTERS,
    "reviews.list": MANY_FILTERS,
    "work_orders.list": MANY_FILTERS,
}
_ONE_FILTER_WALK = "walks every row of"
# Said of a one-filter walk whose equalities include a pair that has a page
# index of its own (the pair, then the page's order): a listing of the list
# excuses only the walks of pairs without one, which its reason speaks of.
_PAIR_HAS_ITS_INDEX = " (though a pair of them has its own page index, "
_FIXED_TERM_WALK = "walks the rows a fixed term keeps to test a filter given"
_NO_INDEX_LEADS = "walks the table to test a filter no index leads with"
# Filters, by list and column, that no index leads with and that a page may
# test on every row it walks, with the reason.
SETTINGS_FILTER = ("a shop's settings, kept by hand: tens or hundreds of rows, not rows that trade adds; "
                   "a page of this filter walks them all")
OTHER_DATE_RANGE = ("a range of a date the page is not ordered by: an index leading with the date gives "
                    "the range's rows in the date's order, so the planner would read and sort every row "
                    "of the range; the page walks its own order and tests the date on each row")
OPEN_WORK_ORDERS = ("the overdue work orders: the page walks, newest first, the partial index of the open "
                    "work orders that have an end date, and tests the end date on each; the completed and "
                    "cancelled ones, which are what a shop accumulates, are never read")
FILTER_WALKS = {
    ("channels.list", "api_locked"): SETTINGS_FILTER,
    ("channels.list", "integration"): SETTINGS_FILTER,
    ("erc8004.count_identities", "agent_id"): SETTINGS_FILTER,
    ("erc8004.list_identities", "agent_id"): SETTINGS_FILTER,
    ("fraud.list_rules", "action"): SETTINGS_FILTER,
    ("integration_field_mappings.list", "is_active"): SETTINGS_FILTER,
    ("integration_field_mappings.list", "source_field"): SETTINGS_FILTER,
    ("integration_mappings.list", "field_name"): SETTINGS_FILTER,
    ("tax.list_jurisdictions", "state_code"): SETTINGS_FILTER,
    ("fixed_assets.list", "acquisition_date"): OTHER_DATE_RANGE,
    ("revenue_recognition.list_contracts", "effective_date"): OTHER_DATE_RANGE,
    ("work_orders.list", "scheduled_end"): OPEN_WORK_ORDERS,
}
# The filter walks whose reason holds only while the page walks one index: a
# walk of any other (the table's time index, once that one is gone) reads
# every row of the table, the rows the reason says are never read among them.
FILTER_WALK_INDEXES = {
    ("work_orders.list", "scheduled_end"): "idx_work_orders_overdue_page",
}
# Pairs of equalities of one list whose page may walk the rows of one of them.
FEW_OF_A_CUSTOMER = ("a customer's subscriptions of one plan: the customer's index finds their few "
                     "subscriptions and the plan is tested on each; an index of the pair would cost every "
                     "subscription written one more entry")
ONE_FILTER_WALK_PAIRS = {
    ("subscriptions.list", frozenset({"customer_id", "plan_id"})): FEW_OF_A_CUSTOMER,
}

# The filters a page of several walks by, list by list, the rarer first;
# an entry of two columns is a pair one index holds together, before the
# page's order. The page reads by the first entry whose every column it is
# given (the engine writes the others' equalities with a unary plus). The
# order is the engine's own: the list its statement hands walk_rarest (or
# rarest_walk), read from the file named here, so a list's order is written
# in one place.
ENGINE_WALKS = {
    "erc8004.read_all_feedback": ("engine/domains/agent_identity/sqlite_reputation.cpp", "kFeedbackWalks"),
    "erc8004.list_identities": ("engine/domains/agent_identity/sqlite_identities.cpp", "kIdentityWalks"),
    "erc8004.count_identities": ("engine/domains/agent_identity/sqlite_identities.cpp", "kIdentityWalks"),
    "activity_logs.list": ("engine/domains/customers/activity_logs/sqlite_activity_log_repository.cpp",
                           "kEntryWalks"),
    "quality.list_inspections": ("engine/domains/quality/sqlite_inspections.cpp", "kInspectionWalks"),
    "quality.list_ncrs": ("engine/domains/quality/sqlite_reports.cpp", "kNcrWalks"),
    "revenue_recognition.list_contracts": ("engine/domains/revenue/sqlite_contracts.cpp", "kContractWalks"),
    "reviews.list": ("engine/domains/customers/reviews/sqlite_review_repository.cpp", "kReviewWalks"),
    "work_orders.list": ("engine/domains/work_orders/sqlite_work_orders.cpp", "kWorkOrderWalks"),
    "supplier_skus.list": ("engine/domains/procurement/supplier_sku_storage.cpp", "kSkuWalks"),
    "channels.list": ("engine/domains/catalog/channels/sqlite_channels.cpp", "kChannelWalks"),
    "fraud.list_rules": ("engine/domains/fraud/sqlite_fraud.cpp", "kRuleWalks"),
    "integration_field_mappings.list": ("engine/domains/integrations/sqlite_mappings.cpp", "kFieldMappingWalks"),
    "integration_mappings.list": ("engine/domains/integrations/sqlite_mappings.cpp", "kMappingWalks"),
    "loyalty.list_rewards": ("engine/domains/loyalty/sqlite_rewards.cpp", "kRewardWalks"),
    "promotions.list": ("engine/domains/pricing/sqlite_promotions.cpp", "kPromotionWalks"),
    "shipping_zones.list_methods": ("engine/domains/shipping/sqlite_zone_shipping_methods.cpp", "kMethodWalks"),
    "tax.list_rates": ("engine/domains/tax/sqlite_tax_rows.cpp", "kRateWalks"),
}
# Lists whose pages of several filters read by an index of a pair, which the
# planner takes without a walk list: their order is the indexes' and is
# written here.
PAIR_INDEX_WALKS = {
    "subscriptions.list": ("customer_id status", "plan_id status", "customer_id", "plan_id", "status"),
    "tax.list_jurisdictions": ("country_code state_code", "country_code", "level"),
}
# A statement's walk list: `constexpr std::string_view kName[] = {"a", "b c"};`,
# and where a statement hands one over.
_WALK_LIST = r"constexpr std::string_view {}\[\] = \{{([^}}]*)\}};"
_WALK_LIST_USE = re.compile(r"\b(?:walk_rarest|rarest_walk)\((k\w+)")


def engine_walk_list(text, name):
    """The entries of the walk list `name` declared in the source `text`."""
    declared = re.findall(_WALK_LIST.format(re.escape(name)), text)
    assert len(declared) == 1, f"{name}: {len(declared)} declarations of the walk list"
    entries = re.findall(r'"([^"\\]*)"', declared[0])
    assert re.sub(r'"[^"\\]*"|[\s,]', "", declared[0]) == "", f"{name} holds more than texts: {declared[0]}"
    return tuple(entries)


def engine_walk_orders(walks=None):
    """{list: its walk order} of the lists of `walks` (ENGINE_WALKS), read
    from the engine's sources."""
    walks = ENGINE_WALKS if walks is None else walks
    return {label: engine_walk_list((ROOT / path).read_text(encoding="utf-8"), name)
            for label, (path, name) in walks.items()}


def engine_walk_lists_handed_over():
    """(file, list) of each walk list an engine statement hands over."""
    return {(str(path.relative_to(ROOT)), name) for path in sorted((ROOT / "engine").rglob("*.cpp"))
            for name in _WALK_LIST_USE.findall(path.read_text(encoding="utf-8"))}


RAREST_FIRST = engine_walk_orders() | PAIR_INDEX_WALKS
_BUSIER_WALK = "walks a busier filter than the rarest given"
_NO_RAREST = "walks one of several filters and its list names no rarest"
_NOT_BY_KEY = "walks the rows of another filter though every column of a unique key is given"

# Reports that rank groups of their period's rows by a sum: the sort of the
# groups is the answer (and the rows summed are the period's), so only the
# sort is excused.
RANKS_ITS_GROUPS = {
    "analytics.return_metrics": "ranks the SKUs returned in its period by the units returned",
}
_SORT = "sorts every row"


def excused(label, sql, fault):
    """Whether the method's listing as reading every row it matches explains
    this fault of the statement: never a walk to test a filter, nor a walk
    of a busier filter than the rarest given, which read rows the statement
    does not match (a count of one identity that walked its owner's
    thousands)."""
    if fault.startswith((_NO_INDEX_LEADS, _FIXED_TERM_WALK, _BUSIER_WALK, _NOT_BY_KEY)):
        return False
    reason = READS_EVERY_MATCH.get(label)
    if reason == NO_LIMIT:
        return not _LIMIT.search(sql)
    return reason is not None


def unexcused(label, faults):
    """The faults of a statement that no listing of its method explains."""
    return [f for f in faults
            if not (label in ONE_FILTER_WALKS and f.startswith(_ONE_FILTER_WALK) and _PAIR_HAS_ITS_INDEX not in f)
            and not (ONE_FILTER_WALKS.get(label) == SETTINGS and f.startswith(_FIXED_TERM_WALK))
            and not (f.startswith(_ONE_FILTER_WALK) and (label, _walk_equalities(f)) in ONE_FILTER_WALK_PAIRS)
            and not (f.startswith(_NO_INDEX_LEADS) and _filter_walk_excused(label, f))
            and not (label in RANKS_ITS_GROUPS and f.startswith(_SORT))]


def _filter_walk_excused(label, fault):
    """Whether FILTER_WALKS lists this walk's filter, and it walks the index
    its reason names where FILTER_WALK_INDEXES requires one."""
    key = (label, _filter_column(fault))
    if key not in FILTER_WALKS:
        return False
    required = FILTER_WALK_INDEXES.get(key)
    if required is None:
        return True
    loop = _LOOP.match(fault.split(": ", 1)[1]) if ": " in fault else None
    return bool(loop) and loop.group(3) == required


def _filter_column(fault):
    found = re.match(re.escape(_NO_INDEX_LEADS) + r" \((\w+)\)", fault)
    return found.group(1) if found else None


def _walk_equalities(fault):
    found = re.search(r"equalities \[([^\]]*)\]", fault)
    return frozenset(found.group(1).split(", ")) if found else frozenset()


# Methods of the surface that are not reads of rows.
NOT_LISTS = {
    "currency.set_rates": "a write",
    "general_ledger.initialize_chart_of_accounts": "a write",
    "currency.enabled_currencies": "the store's settings, no rows",
}

# Reports beside the lists that answer from rows a page would otherwise
# hold: called with their arguments as given.
EXTRA_CALLS = {
    "accounts_receivable.get_aging_summary": [{}],
    "accounts_receivable.get_dso": [{}, {"days": 30}],
    "accounts_payable.get_aging_summary": [{}],
    "analytics.inventory_movement": [{}, {"period": "today"}],
    "analytics.return_metrics": [{}, {"period": "today"}],
}


# --- the surface ---------------------------------------------------------

def _stub_classes():
    return {n.name: n for n in STUB.body if isinstance(n, ast.ClassDef)}


def _literal_aliases():
    """TypeAlias name -> its literal texts."""
    out = {}
    for node in STUB.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) \
                and isinstance(node.value, ast.Subscript) and ast.unparse(node.value.value) == "Literal":
            items = node.value.slice.elts if isinstance(node.value.slice, ast.Tuple) else [node.value.slice]
            out[node.target.id] = [e.value for e in items]
    return out


LITERALS = _literal_aliases()


def _is_property(fn):
    return any(ast.unparse(d).removeprefix("builtins.") == "property" for d in fn.decorator_list)


def _is_list_method(fn):
    if fn.name.startswith("_") or _is_property(fn):
        return False
    names = {a.arg for a in fn.args.args[1:] + fn.args.kwonlyargs}
    returns = ast.unparse(fn.returns) if fn.returns else ""
    answers_list = returns.removeprefix("builtins.").startswith("list[")
    return ("limit" in names or "offset" in names or fn.name.startswith("list")
            or fn.name.startswith("count") or (fn.name.startswith("get_") and answers_list)
            or answers_list)


def surface():
    """'area.method' -> the stub's FunctionDef, for every list method of every
    area reached from a Commerce (an API object reached twice counted once)."""
    classes = _stub_classes()
    out = {}
    seen_classes = set()
    for prop in classes["Commerce"].body:
        if not (isinstance(prop, ast.FunctionDef) and _is_property(prop)):
            continue
        cls = ast.unparse(prop.returns)
        if cls not in classes or cls in seen_classes:
            continue
        seen_classes.add(cls)
        for fn in classes[cls].body:
            if isinstance(fn, ast.FunctionDef) and _is_list_method(fn):
                out[f"{prop.name}.{fn.name}"] = fn
    return out


SURFACE = surface()
LISTS = sorted((set(SURFACE) - set(NOT_LISTS)) | set(EXTRA_CALLS))


# --- the calls -----------------------------------------------------------

def _params(fn):
    """(name, annotation text, required) of each parameter after self."""
    args = fn.args.args[1:]
    defaults = [None] * (len(args) - len(fn.args.defaults)) + list(fn.args.defaults)
    out = [(a.arg, ast.unparse(a.annotation), d is None) for a, d in zip(args, defaults)]
    out += [(a.arg, ast.unparse(a.annotation), d is None)
            for a, d in zip(fn.args.kwonlyargs, fn.args.kw_defaults)]
    return out


WALLET = "0x" + "ab" * 20
GIVEN_TOGETHER = [("owner_type", "owner_id")]
# Filters given together beyond the pairs: a key of two columns with a
# filter beside it, which a pair never shows (the page must seek the key
# and test the other on the one row it finds, not walk the other's rows).
KEY_AND_OWNER = ("agent_registry", "agent_id", "owner_address")
MORE_FILTER_SETS = {
    "erc8004.list_identities": [KEY_AND_OWNER],
    "erc8004.count_identities": [KEY_AND_OWNER],
}
# Arguments given by a row of the shop where the type alone does not say which.
ARGUMENTS_FROM = {
    "warehouse.get_locations_for_warehouse": {"warehouse_id": "warehouse"},
    "price_levels.list_entries": {"id": "price_level_id"},
    "price_schedules.list_entries": {"id": "price_schedule_id"},
    "companies.list_addresses": {"id": "company_id"},
    "companies.list_price_overrides": {"id": "company_id"},
    "channels.list_product_mappings": {"id": "channel_id"},
}
DATES = {"from_date", "to_date", "acquired_from", "acquired_to", "effective_from", "effective_to", "due_before"}


def value_for(name, annotation, ids):
    """A value a host would give for the parameter: an id of a row of the
    shop where one is made, else a text or number of its type."""
    base = annotation.split(" | ")[0]
    if name in ids and base == "str":
        return ids[name]
    if base in LITERALS:
        return LITERALS[base][0]
    if base == "bool":
        return True
    if base == "int":
        return {"min_rating": 4, "days_ahead": 30, "periods_ahead": 3, "days": 30}.get(name, 1)
    if base == "float":
        return {"min_risk_score": 0.5}.get(name, 5.0)
    if base.startswith("Sequence[") or base.startswith("list["):
        return [ids.get("sku", "HOT")] if name == "skus" else [WALLET]
    if name in ("from_date", "to_date"):
        return "2026-01-01T00:00:00Z"
    if name in DATES:
        return "2026-01-01"
    if name in ("min_total", "max_total", "weight", "order_total"):
        return "1.00"
    if name == "currency":
        return "USD"
    if name in ("country", "country_code"):
        return "US"
    if name == "state_code":
        return "CA"
    if name in ("agent_wallet", "owner_address"):
        return WALLET
    if name == "id" or name.endswith("_id") or name in ("assigned_to", "inspector_id"):
        return str(uuid.uuid4())
    return "a"


def calls_of(label, ids):
    """The keyword arguments of each call of a method: no filter, each filter
    alone, each pair, its sets of MORE_FILTER_SETS and all together, each at
    the default page and at a small limit."""
    if label in EXTRA_CALLS:
        return EXTRA_CALLS[label]
    params = _params(SURFACE[label])
    required = {n: value_for(n, a, ids) for n, a, req in params if req}
    required.update({n: ids[key] for n, key in ARGUMENTS_FROM.get(label, {}).items()})
    filters = [(n, value_for(n, a, ids)) for n, a, req in params if not req and n not in ("limit", "offset")]
    limits = [{}, {"limit": SMALL_LIMIT}] if any(n == "limit" for n, _, _ in params) else [{}]
    given = dict(filters)
    chosen = [()] + [(f,) for f in filters] + list(itertools.combinations(filters, 2))
    chosen += [tuple((n, given[n]) for n in names) for names in MORE_FILTER_SETS.get(label, ())]
    if len(filters) > 2:
        chosen.append(tuple(filters))
    out = []
    for c in chosen:
        kwargs = dict(c)
        for one, other in GIVEN_TOGETHER:  # a filter the method takes only with its partner
            for a, b in ((one, other), (other, one)):
                if a in kwargs and b in given:
                    kwargs[b] = given[b]
        for lim in limits:
            call = {**required, **kwargs, **lim}
            if call not in out:
                out.append(call)
    return out


# --- the shop ---------------------------------------------------------------

def _line(sku, quantity=1, price=9.99):
    return ke.CreateOrderItemInput(sku, "Item " + sku, quantity, price)


def _stocked_shop(shop, raw):
    """A small day of trade and a row or two in the areas whose lists take a
    parent; gives the ids the calls filter by."""
    ids = {}
    shop.inventory.create_item("HOT", "Best seller", initial_quantity=1000)
    shop.inventory.create_item("COLD", "Other", initial_quantity=1000)
    warehouse = shop.warehouse.create_warehouse("MAIN", "Main")
    ids["warehouse"] = str(warehouse.id)
    customers = [shop.customers.create(f"c{i}@example.com", "C", "Buyer").id for i in range(4)]
    ids["customer_id"] = customers[0]
    supplier = shop.purchase_orders.create_supplier("Hill Roasters").id
    ids["supplier_id"] = ids["vendor_id"] = supplier
    orders = [shop.orders.create(customers[i % 4], [_line("HOT"), _line("COLD", 2, 4.5)]) for i in range(8)]
    ids["order_id"] = orders[0].id
    for i, o in enumerate(orders):
        p = shop.payments.create(o.total_amount, currency="USD", order_id=o.id, customer_id=o.customer_id)
        if i % 2:
            shop.payments.complete(p.id)
    shop.orders.ship(orders[1].id)
    shop.returns.create(orders[1].id, "defective", [ke.CreateReturnItemInput(orders[1].items[0].id, 1)])
    cart = shop.carts.create(customer_id=customers[1], currency="USD")
    shop.carts.add_item(cart.id, ke.AddCartItemInput("HOT", "Best seller", 1, 9.99))
    shop.carts.set_shipping_address(cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "62701", "US"))
    ids["cart_id"] = cart.id
    card = shop.gift_cards.create("25.00", "USD")
    ids["gift_card_id"] = card.id
    ids["code"] = card.code
    for j in range(2):
        shop.lots.create_lot("HOT", f"HOT-LOT-{j}", 50.0)
    shop.serials.create("PUMP")
    plan = shop.subscriptions.create_plan("BEANS", "Beans monthly", 12.0).id
    shop.subscriptions.activate_plan(plan)
    ids["plan_id"] = plan
    ids["subscription_id"] = shop.subscriptions.subscribe(customers[0], plan).id
    po = shop.purchase_orders.create(supplier).id
    ids["receipt_id"] = shop.receiving.create_receipt(str(warehouse.id), supplier).id
    raw.execute("UPDATE receipts SET reference_type = 'purchase_order', reference_id = ? WHERE id = ?",
                (po, ids["receipt_id"]))
    shop.accounts_payable.create_bill(supplier, "2020-01-01T00:00:00Z")
    for o in orders[:3]:
        ids["invoice_id"] = shop.invoices.create(o.customer_id, order_id=o.id).id
    ids["sku"] = "HOT"
    _rows_of_the_other_areas(shop, ids)
    return ids


def _rows_of_the_other_areas(shop, ids):
    """A row or two in each area whose list has no rows from a day of trade,
    so that every list reads and answers rows."""
    customer, supplier = ids["customer_id"], ids["supplier_id"]
    product = shop.products.create("Beans").id
    ids["product_id"] = product
    shop.activity_logs.record("order", ids["order_id"], "created", "Order placed")
    shop.reviews.create(product, customer, 5)
    ids["channel_id"] = shop.channels.create("Web", "sales_channel").id
    company = shop.companies.create("Hill Cafe").id
    ids["company_id"] = company
    shop.companies.create_contact("Ann", company_ids=[company])
    shop.cycle_counts.create(1, [ke.CycleCountLineInput("HOT", "10")])
    shop.erc8004.register_identity("eip155:1:" + WALLET, "7", "https://agent.example/card.json")
    shop.erc8004.give_feedback("eip155:1:" + WALLET, "7", WALLET, "90", 0)
    shop.fixed_assets.create("Roaster", "machinery", "2025-01-01", "1000.00", "100.00", 60, "straight_line")
    shop.fraud.create_rule("Big orders", LITERALS["FraudSignalType"][0], 0.5, "review")
    shop.inbound_shipments.create(supplier, [ke.InboundShipmentItemInput(product, "HOT", "5")])
    shop.integration_field_mappings.create("acct", "orders", "total", "amount")
    shop.integration_mappings.create("shopify", "status", "state", "paid", "completed")
    program = shop.loyalty.create_program("Beans club", 1).id
    ids["program_id"] = program
    ids["account_id"] = shop.loyalty.enroll(customer, program).id
    shop.loyalty.create_reward(program, "Free cup", 100, LITERALS["RewardType"][0])
    shop.payment_obligations.create(supplier, "50.00", "2026-02-01")
    shop.prepayments.create(supplier, "20.00")
    ids["price_level_id"] = shop.price_levels.create("Wholesale", "WHOLESALE").id
    ids["price_schedule_id"] = shop.price_schedules.create("Summer").id
    ids["station_id"] = shop.print_stations.pair("Till 1").station.id
    shop.print_stations.enqueue_job(ids["station_id"], "^XA^XZ")
    shop.production_batches.create("Batch 1")
    promotion = shop.promotions.create("Spring").id
    ids["promotion_id"] = promotion
    shop.promotions.create_coupon(promotion, "SPRING10")
    shop.quality.create_inspection("order", ids["order_id"], LITERALS["InspectionType"][0])
    shop.quality.create_ncr("HOT", "Torn bag", 1.0, LITERALS["NewNcrSource"][0], "minor")
    ids["contract_id"] = shop.revenue_recognition.create_contract(
        customer, "100.00", "2026-01-01",
        [ke.PerformanceObligationInput("Beans", "100.00", "point_in_time")]).id
    shop.search_config.create("Default")
    ids["segment_id"] = shop.segments.create("Regulars").id
    shop.segments.add_member(ids["segment_id"], customer)
    zone = shop.shipping_zones.create("Home").id
    ids["zone_id"] = zone
    shop.shipping_zones.create_method(zone, "Post", "flat", "5.00", "USD")
    shop.store_credits.create(customer, "10.00", "USD")
    shop.supplier_skus.create(product, supplier, "HILL-1")
    jurisdiction = shop.tax.create_jurisdiction("Springfield", "US-IL-SPRINGFIELD", "US")
    ids["jurisdiction_id"] = jurisdiction.id
    shop.topology_snapshots.capture(1, 1, 1, 1, 0)
    shop.stock_snapshots.capture([ke.CaptureStockLineInput(product, "HOT", "10", "10")])
    shop.transfer_orders.create(str(uuid.uuid4()), str(uuid.uuid4()), [ke.TransferOrderItemInput(product, "1")])
    unit_class = shop.units_of_measure.create_class("Mass").id
    ids["class_id"] = unit_class
    shop.units_of_measure.create_uom(unit_class, "Kilogram", "kg", "1")
    shop.vendor_credits.create(supplier, "5.00")
    shop.vendor_returns.create(supplier, [ke.VendorReturnItemInput(product, "1", "4.00")])
    shop.warranties.create(customer)
    shop.wishlists.create(customer, "Later")
    shop.bom.create("Blend", product)
    shop.work_orders.create(product, 10.0)
    shop.custom_objects.create_type("note", "Note")
    shop.custom_objects.create_object("note", "{}")


@pytest.fixture(scope="module")
def planned_shop(tmp_path_factory):
    """The shop, its ids, the recorder on its connections and a plain
    connection to its file for planning."""
    path = str(tmp_path_factory.mktemp("plans") / "shop.db")
    recorder = StatementRecorder()
    recorder.install()
    try:
        shop = ke.Commerce(path)
        # No statement cache: a cached EXPLAIN keeps the plan of the schema it
        # was prepared on, as it reads no table that would tell it otherwise.
        raw = sqlite3.connect(path, isolation_level=None, timeout=30, cached_statements=0)
        ids = _stocked_shop(shop, raw)
        raw.execute("PRAGMA foreign_keys = ON")
        # The engine's own aggregates, so that its statements prepare here.
        for name, arity in (("decimal_sum", 1), ("decimal_sum_product", 2)):
            raw.create_aggregate(name, arity, _NoAggregate)
        yield shop, ids, recorder, raw
        raw.close()
    finally:
        recorder.uninstall()


class _NoAggregate:
    def step(self, *values):
        pass

    def finalize(self):
        return None


# --- reading a plan --------------------------------------------------------

_SCAN = re.compile(r"^SCAN (\S+)(.*)$")
_LIMIT = re.compile(r"\bLIMIT\b", re.IGNORECASE)


class _Nulls(dict):
    def __missing__(self, _name):
        return None


def plan_of(raw, sql):
    """The statement's plan, its parameters left unbound (NULL)."""
    text = "EXPLAIN QUERY PLAN " + sql
    try:
        rows = raw.execute(text, _Nulls()).fetchall() if re.search(r"[:@$][A-Za-z_]", sql) else None
    except sqlite3.ProgrammingError:
        rows = None
    if rows is None:
        count = _parameter_count(raw, text)
        rows = raw.execute(text, (None,) * count).fetchall()
    return [(row[0], row[1], row[3]) for row in rows]


def _parameter_count(raw, text):
    try:
        raw.execute(text, ()).fetchall()
        return 0
    except sqlite3.ProgrammingError as e:
        found = re.search(r"uses (\d+)", str(e))
        if not found:
            raise
        return int(found.group(1))


# A loop's table (and its alias), the index it uses and the terms the index
# answers, in a plan's words: "SEARCH carts AS c USING INDEX i (a=? AND b>?)".
_LOOP = re.compile(r"^(?:SEARCH|SCAN) (\w+)(?: AS (\w+))?(?: USING (?:COVERING )?INDEX (\w+))?(?: \((.*)\))?")
# An equality of a column with a value given (a parameter, a text, a number),
# as a statement filters by it; a unary plus keeps an index from it, and it
# is still an equality the rows are tested by.
_EQUALITY = re.compile(r"(?<![\w.])(?:(\w+)\.)?\+?(\w+)\s*=\s*(?:\?\d*|[:@$]\w+|'[^']*'|-?\d+(?:\.\d+)?)(?![\w.(])")


class Schema:
    """The columns of each table and the unique keys of each index of the
    file, read once per table or index."""

    def __init__(self, raw):
        self._raw = raw
        self._columns = {}
        self._unique = {}
        self._partial = {}
        self._leading = {}
        self._pairs = {}
        self._keys = {}

    def columns(self, table):
        if table not in self._columns:
            self._columns[table] = {r[1] for r in self._raw.execute(f"PRAGMA table_info({table})")}
        return self._columns[table]

    def partial_columns(self, index):
        """The columns a partial index's WHERE names (every row it holds
        passed their test), none for a whole index."""
        if index not in self._partial:
            row = self._raw.execute("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?",
                                    (index,)).fetchone()
            where = re.search(r"\)\s*WHERE\b(.*)$", row[0] or "", re.IGNORECASE | re.DOTALL) if row else None
            self._partial[index] = set(re.findall(r"\w+", where.group(1))) if where else set()
        return self._partial[index]

    def leading_columns(self, table):
        """The columns some whole index of `table` leads with (its integer
        key's column among them): a filter on one of them can be read from
        its rows alone. A partial index serves only the statements that
        name its WHERE, so it is left out."""
        if table not in self._leading:
            out = {r[1] for r in self._raw.execute(f"PRAGMA table_info({table})")
                   if r[5] == 1 and r[2].upper() == "INTEGER"}
            for index in self._raw.execute(f"PRAGMA index_list({table})").fetchall():
                if index[4]:
                    continue  # partial
                first = self._raw.execute(f"PRAGMA index_info({index[1]})").fetchone()
                if first and first[2]:
                    out.add(first[2])
            self._leading[table] = out
        return self._leading[table]

    def page_index_of_two(self, table, columns, order):
        """A whole index of `table` that holds two or more of `columns` (the
        statement's equalities) and then `order` (the first column of its
        ORDER BY): the page index of a pair of them, else None."""
        key = (table, frozenset(columns), order)
        if key not in self._pairs:
            found = None
            for index in self._raw.execute(f"PRAGMA index_list({table})").fetchall():
                if index[4]:
                    continue  # partial
                held = [r[2] for r in self._raw.execute(f"PRAGMA index_info({index[1]})").fetchall()]
                lead = 0
                while lead < len(held) and held[lead] in columns:
                    lead += 1
                if lead >= 2 and lead < len(held) and held[lead] == order:
                    found = index[1]
                    break
            self._pairs[key] = found
        return self._pairs[key]

    def unique_keys(self, table):
        """The column sets of the whole unique indexes of `table` (its
        primary key's among them)."""
        if table not in self._keys:
            self._keys[table] = [
                {r[2] for r in self._raw.execute(f"PRAGMA index_info({index[1]})")}
                for index in self._raw.execute(f"PRAGMA index_list({table})").fetchall() if index[2] and not index[4]]
        return self._keys[table]

    def unique_key(self, table, index):
        """The columns of `index` when it is a unique key of `table`, else
        None (a loop by the integer key says so in the plan's words)."""
        if index is None:
            return None
        if (table, index) not in self._unique:
            unique = any(r[1] == index and r[2] for r in self._raw.execute(f"PRAGMA index_list({table})"))
            self._unique[(table, index)] = (
                {r[2] for r in self._raw.execute(f"PRAGMA index_info({index})")} if unique else None)
        return self._unique[(table, index)]


def _equalities_on(sql, table, alias, schema):
    """The columns of `table` the statement tests by an equality with a
    given value (under the loop's alias, or unqualified)."""
    names = {table, alias} - {None}
    columns = schema.columns(table)
    return {column for qualifier, column in _EQUALITY.findall(sql)
            if column in columns and (not qualifier or qualifier in names)}


# A column compared with a value the caller gives (a parameter), as a filter
# an index can serve tests it: "status = ?", "rating >= ?", "created_at < ?",
# "id IN (?, ?)"; not a LIKE, nor a term of a fixed value ("active = 1").
_FILTER = re.compile(r"(?<![\w.])(?:(\w+)\.)?\+?(\w+)\s*(?:==?|<=|>=|<|>|\bIN\b|\bBETWEEN\b)"
                     r"\s*\(?\s*(?:\?\d*|[:@$]\w+)", re.IGNORECASE)
_TERM = re.compile(r"(\w+)(?:=|>|<)")


def _filters_on(sql, table, alias, schema):
    """The columns of `table` the statement compares with a given value."""
    names = {table, alias} - {None}
    columns = schema.columns(table)
    return {column for qualifier, column in _FILTER.findall(sql)
            if column in columns and (not qualifier or qualifier in names)}


def _filters_no_index_leads_with(sql, detail, schema):
    """The faults of a loop that tests a filter on every row it reads while
    no index of its table leads with the filter's column: whatever index it
    walks, it reads every row of the table (or of a range of the page's
    order) to find the few it returns. One fault per such column."""
    loop = _LOOP.match(detail)
    if not loop:
        return []
    table, alias, index, terms = loop.groups()
    if re.search(r"\w=", terms or ""):
        return []  # it reads the rows of an equality: another rule judges that
    held = set(_TERM.findall(terms or ""))
    if index:
        held |= schema.partial_columns(index) & _equalities_on(sql, table, alias, schema)
    loose = _filters_on(sql, table, alias, schema) - held - schema.leading_columns(table)
    return [f"{_NO_INDEX_LEADS} ({column}): {detail}" for column in sorted(loose)]


def _fewer_equalities_than_filters(sql, detail, schema):
    """The fault of a loop that holds one of the statement's two or more
    equalities on its table, or none, else None."""
    loop = _LOOP.match(detail)
    if not loop:
        return None
    table, alias, index, terms = loop.groups()
    equalities = _equalities_on(sql, table, alias, schema)
    given = _given_equalities_on(sql, table, alias, schema)
    if len(equalities) < 2 and len(given) < 2:
        return None
    read_by = set(re.findall(r"(\w+)=", terms or ""))
    if index:
        read_by |= schema.partial_columns(index)  # every row the index holds passed these
    used = read_by & equalities
    # Two equalities held, or every given one: a fixed term held beside one
    # given filter of two still walks every row of that filter.
    if len(used) >= 2 and (len(given) < 2 or len(read_by & given) >= 2):
        return None
    key = schema.unique_key(table, index) if index else None
    if "INTEGER PRIMARY KEY" in detail or (key and used and key <= used):
        return None  # a unique key: one row at most
    fault = (f"walks every row of {'one filter' if used else 'the table'} to test the others "
             f"({', '.join(sorted(equalities - used))}) of equalities [{', '.join(sorted(equalities))}]: {detail}")
    order = re.search(r"\bORDER BY\s+(?:\w+\.)?(\w+)", sql, re.IGNORECASE)
    own = schema.page_index_of_two(table, equalities, order.group(1)) if order else None
    return fault + (f"{_PAIR_HAS_ITS_INDEX}{own})" if own else "")


# An equality (or an IN list) of a column with values a caller gives, as a
# page's filter tests it; a unary plus keeps an index from it, and it is
# still a filter the rows are tested by.
_GIVEN_EQUALITY = re.compile(r"(?<![\w.])(?:(\w+)\.)?\+?(\w+)\s*(?:=|\bIN\b)\s*\(?\s*(?:\?\d*|[:@$]\w+)(?![\w.(])",
                             re.IGNORECASE)


def _given_equalities_on(sql, table, alias, schema):
    """The columns of `table` the statement tests by an equality (or an IN
    list) with values given."""
    names = {table, alias} - {None}
    columns = schema.columns(table)
    return {column for qualifier, column in _GIVEN_EQUALITY.findall(sql)
            if column in columns and (not qualifier or qualifier in names)}


def unique_key_faults(sql, plan, schema):
    """The loops that read by other than a unique key of their table whose
    every column the statement is given by an equality: the key names one
    row at most, whatever else is given, and any other walk reads rows the
    statement does not match (an identity's page of its key and its owner
    that walked every identity of the owner)."""
    faults = []
    for _node, _parent, detail in plan:
        loop = _LOOP.match(detail)
        if not loop or "VIRTUAL TABLE" in detail:
            continue
        table, alias, index, terms = loop.groups()
        given = _given_equalities_on(sql, table, alias, schema)
        keys = [key for key in schema.unique_keys(table) if key <= given]
        if not keys:
            continue
        read_by = set(re.findall(r"(\w+)=", terms or ""))
        by_key = "INTEGER PRIMARY KEY" in detail or any(key <= read_by for key in keys)
        if not by_key:
            faults.append(f"{_NOT_BY_KEY} ({', '.join(sorted(min(keys, key=len)))}): {detail}")
    return faults


def rarest_walk_faults(label, sql, plan, schema):
    """The faults of the loops of a page of several given filters that read
    by one of them, and another than the rarest its list names
    (RAREST_FIRST), or that walk one of them while the list names none. A
    loop that reads by two or more of them walks no one filter's rows."""
    faults = []
    for _node, _parent, detail in plan:
        loop = _LOOP.match(detail)
        if not loop or "VIRTUAL TABLE" in detail:
            continue
        table, alias, index, terms = loop.groups()
        given = _given_equalities_on(sql, table, alias, schema)
        if len(given) < 2:
            continue
        read_by = set(re.findall(r"(\w+)=", terms or ""))
        if index:
            read_by |= schema.partial_columns(index)
        rarest = next((set(entry.split()) for entry in RAREST_FIRST.get(label, ()) if set(entry.split()) <= given),
                      None)
        if rarest is None:
            walk = _fewer_equalities_than_filters(sql, detail, schema)
            if label not in RAREST_FIRST and walk and walk.startswith(_ONE_FILTER_WALK) and read_by & given:
                faults.append(f"{_NO_RAREST} ({', '.join(sorted(given))}): {detail}")
        elif not rarest <= read_by and len(read_by & given) < 2:
            faults.append(f"{_BUSIER_WALK} ({', '.join(sorted(read_by & given)) or 'none'} for "
                          f"{', '.join(sorted(rarest))}{_walk_list_hint(label, read_by & given)}): {detail}")
    return faults


def _walk_list_hint(label, walked):
    """Where the list's order is written, and the walked filters it does
    not name: a filter added to the list whose index the planner took is
    named there, in its place by rarity."""
    named = {column for entry in RAREST_FIRST.get(label, ()) for column in entry.split()}
    unnamed = sorted(walked - named)
    if label in ENGINE_WALKS:
        path, name = ENGINE_WALKS[label]
        where = f"{name} of {path}"
    else:
        where = "PAIR_INDEX_WALKS of tests/python/test_list_plans.py"
    if unnamed:
        return f"; {', '.join(unnamed)} not in the list's walk order, {where}: name it there, rarest first"
    return f"; the list's walk order is {where}"


# An equality of a column with a value the statement fixes (a text or a
# number), not one a caller gives.
_FIXED_EQUALITY = re.compile(r"(?<![\w.])(?:(\w+)\.)?\+?(\w+)\s*=\s*(?:'[^']*'|-?\d+(?:\.\d+)?)(?![\w.(])")


def _fixed_term_walk(sql, detail, schema):
    """The fault of a loop that reads its table only by equalities the
    statement fixes (every term the index answers, and every equality its
    WHERE holds, is of a fixed value) while the statement compares a column
    of that table with a given value, else None."""
    loop = _LOOP.match(detail)
    if not loop or "INTEGER PRIMARY KEY" in detail:
        return None
    table, alias, index, terms = loop.groups()
    names = {table, alias} - {None}
    columns = schema.columns(table)
    fixed = {column for qualifier, column in _FIXED_EQUALITY.findall(sql)
             if column in columns and (not qualifier or qualifier in names)}
    held = set(_TERM.findall(terms or ""))
    if index:
        held |= schema.partial_columns(index) & _equalities_on(sql, table, alias, schema)
    given = _filters_on(sql, table, alias, schema)
    if not held or not held <= fixed or held & given or not given:
        return None
    return (f"{_FIXED_TERM_WALK} ({', '.join(sorted(given))}) through the terms it fixes "
            f"({', '.join(sorted(held))}): {detail}")


def faults_of(sql, plan, partial=frozenset(), schema=None):
    """What the statement reads beyond the rows it returns, from its plan;
    `partial` names the partial indexes of the file, `schema` its columns
    and unique keys (without it, equalities are not checked)."""
    paged = bool(_LIMIT.search(sql))
    faults = []
    top_loop_seen = False
    # The halves of a compound merged in the ORDER BY's order (a UNION ALL
    # of walks each in the page's order): the first loop of each is a walk
    # of the page, which the merge stops at the limit.
    merges = {node for node, _, detail in plan if detail.startswith("MERGE (")}
    halves = {node for node, parent, detail in plan if parent in merges and detail in ("LEFT", "RIGHT")}
    halves_walked = set()
    for _node, parent, detail in plan:
        if schema is not None and (detail.startswith("SEARCH") or detail.startswith("SCAN")) \
                and "VIRTUAL TABLE" not in detail:
            fault = _fewer_equalities_than_filters(sql, detail, schema)
            fixed_walk = _fixed_term_walk(sql, detail, schema)
            if fixed_walk:
                faults.append(fixed_walk)
            elif fault:
                faults.append(fault)
            faults += _filters_no_index_leads_with(sql, detail, schema)
        if detail.startswith("USE TEMP B-TREE FOR ORDER BY") and paged:
            faults.append("sorts every row it matches for its first page")
        if "AUTOMATIC" in detail:
            faults.append(f"builds an index over a whole table: {detail}")
        loop = detail.startswith("SCAN") or detail.startswith("SEARCH")
        first_loop = loop and ((parent == 0 and not top_loop_seen)
                               or (parent in halves and parent not in halves_walked))
        if loop and parent == 0:
            top_loop_seen = True
        if loop and parent in halves:
            halves_walked.add(parent)
        scan = _SCAN.match(detail)
        if not scan or "VIRTUAL TABLE" in detail or scan.group(1) in ("CONSTANT",) \
                or scan.group(1).startswith("("):
            continue
        if _is_cte(sql, scan.group(1)):
            continue
        if first_loop and paged:
            continue  # the page's own walk in its order
        if first_loop and _partial_index(detail, partial):
            continue  # the walk of a partial index holds only the rows the statement matches
        faults.append(f"scans a whole table: {detail}")
    return faults


def _partial_index(detail, partial):
    used = re.search(r"USING (?:COVERING )?INDEX (\w+)", detail)
    return used is not None and used.group(1) in partial


def partial_indexes(raw):
    return frozenset(name for name, sql in raw.execute("SELECT name, sql FROM sqlite_master WHERE type = 'index'")
                     if sql and re.search(r"\)\s*WHERE\b", sql, re.IGNORECASE))


def _is_cte(sql, name):
    return re.search(r"(\bWITH\b|,)\s*(RECURSIVE\s+)?" + re.escape(name) + r"\s*(\([^)]*\))?\s+AS\b",
                     sql, re.IGNORECASE) is not None


def method_of(shop, label):
    area, name = label.split(".")
    return getattr(getattr(shop, area), name)


_REVERSED = " (indexes made in the reverse order)"


def run_and_plan(planned_shop, label, walks=None, reversed_raw=None):
    """(kwargs, sql, faults) for each statement of each call of `label`; the
    index each page walks (page_walk_index) is added to `walks` where given.
    With `reversed_raw` (a copy of the file whose indexes were made in the
    reverse order), each statement is planned there too and its faults
    added, marked."""
    shop, ids, recorder, raw = planned_shop
    out = []
    method = method_of(shop, label)
    planners = [(raw, partial_indexes(raw), Schema(raw), "")]
    if reversed_raw is not None:
        planners.append((reversed_raw, partial_indexes(reversed_raw), Schema(reversed_raw), _REVERSED))
    for kwargs in calls_of(label, ids):
        statements = recorder.during(lambda: method(**kwargs))
        for sql in statements:
            faults = []
            for conn, partial, schema, mark in planners:
                plan = plan_of(conn, sql)
                faults += [f + mark for f in faults_of(sql, plan, partial, schema)
                           + rarest_walk_faults(label, sql, plan, schema) + unique_key_faults(sql, plan, schema)]
                if walks is not None and not mark and (walked := page_walk_index(sql, plan)):
                    walks.add(walked)
            out.append((kwargs, sql, faults))
    return out


@pytest.fixture(scope="module")
def reversed_raw(planned_shop, tmp_path_factory):
    """A copy of the planned shop's file whose indexes were dropped and made
    again in the reverse order: SQLite, without statistics, tries the index
    made last first and keeps it against one of like cost."""
    _shop, _ids, _recorder, raw = planned_shop
    copy = sqlite3.connect(str(tmp_path_factory.mktemp("reversed") / "shop.db"), isolation_level=None,
                           cached_statements=0)
    raw.backup(copy)
    made = copy.execute("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY rowid").fetchall()
    copy.execute("BEGIN")
    for name, _sql in made:
        copy.execute(f"DROP INDEX {name}")
    for _name, sql in reversed(made):
        copy.execute(sql)
    copy.execute("COMMIT")
    for name, arity in (("decimal_sum", 1), ("decimal_sum_product", 2)):
        copy.create_aggregate(name, arity, _NoAggregate)
    yield copy
    copy.close()


def page_walk_index(sql, plan):
    """The index a first page walks in its order (the first loop of a
    statement with a LIMIT), or None."""
    if not _LIMIT.search(sql):
        return None
    for _node, parent, detail in plan:
        if parent == 0 and (detail.startswith("SCAN") or detail.startswith("SEARCH")):
            used = re.search(r"USING (?:COVERING )?INDEX (\w+)", detail)
            return used.group(1) if used else None
    return None


@pytest.mark.parametrize("label", LISTS)
def test_a_list_reads_only_the_rows_it_returns(planned_shop, reversed_raw, label):
    walks = set()
    results = run_and_plan(planned_shop, label, walks, reversed_raw)
    assert results, f"{label} ran no statement"
    unmarked = unmarked_page_indexes(walks)
    assert not unmarked, (
        f"{label}'s pages walk indexes of scripts not marked as holding first pages (the test below drops "
        f"those and expects the same answers; mark the script's header \"-- Indexes for first pages (N)\"): "
        + ", ".join(f"{index} of {script}" for index, script in unmarked))
    faulty = [(kwargs, sql, left) for kwargs, sql, faults in results
              if (left := [f for f in unexcused(label, faults) if not excused(label, sql, f)])]
    assert not faulty, "\n".join(
        f"{label}({kwargs}):\n  {sql}\n  " + "\n  ".join(faults) for kwargs, sql, faults in faulty)
    if label in READS_EVERY_MATCH:
        assert any(faults for _, _, faults in results), \
            f"{label} is listed as reading every row it matches ({READS_EVERY_MATCH[label]}), and no longer does"
    for listing, kind in ((ONE_FILTER_WALKS, _ONE_FILTER_WALK), (RANKS_ITS_GROUPS, _SORT)):
        if label in listing:
            assert any(f.startswith(kind) for _, _, faults in results for f in faults), \
                f"{label} is listed ({listing[label]}), and no longer reads so"
    for (listed, pair), reason in ONE_FILTER_WALK_PAIRS.items():
        if listed == label:
            assert any(f.startswith(_ONE_FILTER_WALK) and _walk_equalities(f) == pair
                       for _, _, faults in results for f in faults), \
                f"{label} of {sorted(pair)} is listed ({reason}), and no longer reads so"
    for (listed, column), reason in FILTER_WALKS.items():
        if listed == label:
            assert any(f.startswith(_NO_INDEX_LEADS) and _filter_column(f) == column
                       for _, _, faults in results for f in faults), \
                f"{label} by {column} is listed ({reason}), and no longer reads so"


@pytest.mark.parametrize("fault, excused_walk", [
    ("walks every row of one filter to test the others (status) of equalities [status, subject_id]: "
     "SEARCH activity_logs USING INDEX idx_activity_logs_subject_id_page (subject_id=?)", True),
    ("walks every row of one filter to test the others (status) of equalities [status, subject_id]: "
     "SEARCH activity_logs USING INDEX idx_activity_logs_subject_id_page (subject_id=?)"
     f"{_PAIR_HAS_ITS_INDEX}idx_activity_logs_subject_status_page)", False),
])
def test_a_one_filter_walk_is_excused_only_for_a_pair_without_its_own_index(fault, excused_walk):
    assert (unexcused("activity_logs.list", [fault]) == []) is excused_walk


def test_a_pair_has_its_own_page_index_when_a_whole_index_holds_it_before_the_order():
    raw = sqlite3.connect(":memory:")
    raw.executescript("CREATE TABLE t (a TEXT, b TEXT, c TEXT, at TEXT);"
                      "CREATE INDEX t_a_at ON t(a, at); CREATE INDEX t_c_b_at ON t(c, b, at);"
                      "CREATE INDEX t_a_b_open ON t(a, b, at) WHERE c IS NULL; CREATE INDEX t_b_a ON t(b, a);")
    schema = Schema(raw)
    assert schema.page_index_of_two("t", {"b", "c"}, "at") == "t_c_b_at"
    assert schema.page_index_of_two("t", {"a", "b", "c"}, "at") == "t_c_b_at"
    assert schema.page_index_of_two("t", {"b", "c"}, "a") is None  # another order
    assert schema.page_index_of_two("t", {"a", "b"}, "at") is None  # a partial one, and one without the order
    raw.close()


# The pages each list with a limit is planned at: the limits, and an offset.
PLANNED_PAGES = [{"limit": 1}, {"limit": 8}, {"limit": 20}, {"limit": 500}, {"limit": 20, "offset": 40}]
# Filters whose edge values may take another road than the value calls_of
# gives: a minimum at the lowest value the table holds, and below it.
EDGE_VALUES = {"min_rating": [0, 1]}


_PAGE_NUMBERS = re.compile(r"\b(LIMIT|OFFSET)\s+\d+", re.IGNORECASE)


def _limited(label):
    return label in SURFACE and any(n == "limit" for n, _, _ in _params(SURFACE[label]))


def _calls_at_every_page(label, ids):
    """The calls of `label` without a page, and each with a filter of
    EDGE_VALUES given its edge values."""
    out = []
    for kwargs in calls_of(label, ids):
        if "limit" in kwargs or "offset" in kwargs:
            continue
        variants = [kwargs] + [{**kwargs, name: value} for name in EDGE_VALUES if name in kwargs
                               for value in EDGE_VALUES[name]]
        out += [v for v in variants if v not in out]
    return out


@pytest.mark.parametrize("label", [label for label in LISTS if _limited(label)])
def test_a_list_is_planned_the_same_whatever_its_page(planned_shop, label):
    shop, ids, recorder, raw = planned_shop
    method = method_of(shop, label)
    names = {n for n, _, _ in _params(SURFACE[label])}
    pages = [page for page in PLANNED_PAGES if set(page) <= names]
    differ = []
    for kwargs in _calls_at_every_page(label, ids):
        # Each statement (its page's numbers aside) with its plan at each
        # page: a page past the rows runs fewer statements (no row to read
        # the lines of), never another plan of one.
        plans = {}
        for page in pages:
            for sql in recorder.during(lambda: method(**kwargs, **page)):
                plans.setdefault(_PAGE_NUMBERS.sub(r"\1 n", sql), {})[str(page)] = " | ".join(
                    detail for _, _, detail in plan_of(raw, sql))
        for sql, by_page in plans.items():
            if len(set(by_page.values())) > 1:
                differ.append(f"{label}({kwargs}):\n  {sql}\n" + "\n".join(
                    f"  at {page}: {plan}" for page, plan in by_page.items()))
    assert not differ, "planned by the page:\n" + "\n".join(differ)


def test_every_edge_value_names_a_filter_of_a_list():
    assert all(any(name in {n for n, _, _ in _params(SURFACE[label])} for label in LISTS if label in SURFACE)
               for name in EDGE_VALUES)


@pytest.mark.parametrize("detail, excused_walk", [
    ("SCAN manufacturing_work_orders USING INDEX idx_work_orders_overdue_page", True),
    ("SCAN manufacturing_work_orders USING INDEX idx_work_orders_page", False),
    ("SCAN manufacturing_work_orders", False),
])
def test_a_filter_walk_is_excused_only_through_the_index_its_reason_names(detail, excused_walk):
    fault = f"{_NO_INDEX_LEADS} (scheduled_end): {detail}"
    assert (unexcused("work_orders.list", [fault]) == []) is excused_walk
    # A listed walk that names no index is excused whichever index it walks.
    other = f"{_NO_INDEX_LEADS} (effective_date): SCAN revenue_contracts USING INDEX idx_revenue_contracts_page"
    assert unexcused("revenue_recognition.list_contracts", [other]) == []


def test_the_listed_methods_are_lists_of_the_surface():
    assert set(READS_EVERY_MATCH) <= set(LISTS)
    assert set(ONE_FILTER_WALKS) <= set(LISTS)
    assert set(RANKS_ITS_GROUPS) <= set(LISTS)
    assert {label for label, _ in ONE_FILTER_WALK_PAIRS} <= set(LISTS)
    assert {label for label, _ in FILTER_WALKS} <= set(LISTS)
    assert set(FILTER_WALK_INDEXES) <= set(FILTER_WALKS)
    assert set(NOT_LISTS) <= set(SURFACE)


def test_every_walk_list_of_the_engine_is_the_order_of_a_list():
    # A list whose statement walks the rarest of several filters is planned
    # against its order only when this file names its walk list.
    named = set(ENGINE_WALKS.values())
    unnamed = sorted(engine_walk_lists_handed_over() - named)
    assert not unnamed, f"walk lists of the engine that ENGINE_WALKS does not give a list: {unnamed}"
    gone = sorted(named - engine_walk_lists_handed_over())
    assert not gone, f"walk lists of ENGINE_WALKS that no statement of the engine hands over: {gone}"
    assert set(RAREST_FIRST) <= set(LISTS)


# What a filter's stub type says of how many rows share one of its values,
# the fewer first: a text names one party among many, an enumeration one
# kind of a handful, a flag one half of the table.
_FILTER_BREADTH = ("text", "enumeration", "flag")
_BREADTH_NAMED = {"text": "a text", "enumeration": "an enumeration", "flag": "a flag"}


def filter_breadth(annotation):
    if annotation == "bool | None":
        return "flag"
    if annotation == "str | None":
        return "text"
    return "enumeration" if re.fullmatch(r"[A-Z]\w* \| None", annotation) else None


def walk_order_faults(label, order, annotations):
    """The entries of a walk order of one column that come after a broader
    filter's (an enumeration after a flag, a text after either). An entry of
    a pair one index holds is narrower than either column, and a column
    the method does not take by its name has no breadth to compare."""
    faults = []
    broadest = None
    for entry in order:
        breadth = filter_breadth(annotations.get(entry, "")) if " " not in entry else None
        if breadth is None:
            continue
        if broadest and _FILTER_BREADTH.index(breadth) < _FILTER_BREADTH.index(broadest[1]):
            faults.append(f"{label}: {entry} ({_BREADTH_NAMED[breadth]}) after {broadest[0]} "
                          f"({_BREADTH_NAMED[broadest[1]]}){_walk_list_hint(label, set())}")
        elif not broadest or _FILTER_BREADTH.index(breadth) > _FILTER_BREADTH.index(broadest[1]):
            broadest = (entry, breadth)
    return faults


def test_each_walk_order_holds_a_narrower_filter_before_a_broader_one():
    # The order itself is the engine's (read from its walk lists), so a
    # slip in it is planned as the rarest: this holds what the stub types
    # tell of it.
    faults = []
    for label, order in RAREST_FIRST.items():
        annotations = {name: annotation for name, annotation, _ in _params(SURFACE[label])}
        faults += walk_order_faults(label, order, annotations)
    assert not faults, "walk orders that walk a broader filter before a narrower one:\n" + "\n".join(faults)


@pytest.mark.parametrize("order, faults", [
    (("zone_id", "carrier", "method_type", "is_active"), []),
    (("zone_id", "is_active", "carrier", "method_type"),
     ["carrier (a text) after is_active (a flag)", "method_type (an enumeration) after is_active (a flag)"]),
    (("method_type", "zone_id"), ["zone_id (a text) after method_type (an enumeration)"]),
    # A pair and a column the method takes by another name are not compared.
    (("zone_id method_type", "zone_id", "shipped", "method_type"), []),
])
def test_a_walk_order_is_read_by_the_breadth_of_its_filters(order, faults):
    annotations = {"zone_id": "str | None", "carrier": "str | None", "method_type": "ShippingMethodType | None",
                   "is_active": "bool | None", "limit": "int | None"}
    found = walk_order_faults("test.walks", order, annotations)
    assert [f.split(": ", 1)[1].split(";")[0] for f in found] == faults


@pytest.mark.parametrize("text, entries", [
    ('constexpr std::string_view kWalks[] = {"agent_id", "tag1 tag2",\n    "status"};',
     ("agent_id", "tag1 tag2", "status")),
    ('  constexpr std::string_view kWalks[] = {"a"};\nconstexpr std::string_view kOtherWalks[] = {"b"};', ("a",)),
    ('constexpr std::string_view kWalks[] = {"a", kMore};', None),
    ('constexpr std::string_view kOtherWalks[] = {"a"};', None),
])
def test_a_walk_list_is_read_from_its_source(text, entries):
    if entries is None:
        with pytest.raises(AssertionError):
            engine_walk_list(text, "kWalks")
    else:
        assert engine_walk_list(text, "kWalks") == entries


def test_the_costs_page_names_each_listed_method():
    costs = (ROOT / "docs" / "costs.md").read_text(encoding="utf-8")
    missing = [label for label in list(READS_EVERY_MATCH) + list(ONE_FILTER_WALKS)
               + [label for label, _ in ONE_FILTER_WALK_PAIRS] + [label for label, _ in FILTER_WALKS]
               if f"`{label}`" not in costs]
    assert not missing, f"docs/costs.md does not name {missing}"


# The scripts that hold the first pages' indexes, by the mark in their header
# (schema_files_support).
FIRST_PAGE_SCRIPTS = first_page_scripts()
INDEX_SCRIPTS = index_scripts()


def unmarked_page_indexes(walks, scripts=None, first_page=None):
    """(index, script) of each walked index that a script from the first
    first-page script on creates without the first-page mark: its pages
    would escape the check that the lists answer the same without them. An
    index of an earlier script is the list's older walk, and a table's own
    key no script's."""
    scripts = INDEX_SCRIPTS if scripts is None else scripts
    first_page = {s.stem for s in FIRST_PAGE_SCRIPTS} if first_page is None else first_page
    since = min(first_page)
    return sorted((index, scripts[index]) for index in walks
                  if index in scripts and scripts[index] >= since and scripts[index] not in first_page)


@pytest.mark.parametrize("walked, unmarked", [
    ({"idx_new_page"}, [("idx_new_page", "090_later_pages")]),
    ({"idx_marked_page"}, []),
    ({"idx_old_page", "sqlite_autoindex_t_1"}, []),
])
def test_a_page_walking_an_unmarked_scripts_index_is_reported(walked, unmarked):
    scripts = {"idx_new_page": "090_later_pages", "idx_marked_page": "085_marked_pages",
               "idx_old_page": "040_old_lists"}
    assert unmarked_page_indexes(walked, scripts, {"082_first_pages", "085_marked_pages"}) == unmarked


def test_the_first_page_scripts_are_found_by_their_mark():
    assert [s.stem for s in FIRST_PAGE_SCRIPTS][:3] == list(FIRST_PAGES_BEFORE_THE_MARK)
    assert has_first_page_mark("-- 090_pages\n-- Tables: none\n-- Indexes for first pages (2)\n")
    assert not has_first_page_mark("-- 090_pages\n-- Indexes (2)\n\n-- Indexes for first pages (2)\n")


def first_page_indexes():
    """The indexes these scripts make and leave: one a later script dropped
    (made again in another form) is not in the file."""
    texts = [script.read_text(encoding="utf-8") for script in FIRST_PAGE_SCRIPTS]
    dropped = {n for text in texts for n in re.findall(r"DROP INDEX IF EXISTS (\w+)", text)}
    names = [n for text in texts for n in re.findall(r"CREATE INDEX IF NOT EXISTS (\w+)", text) if n not in dropped]
    assert names
    return names


def _answer(value):
    """What a call answered, comparable across two runs: ids where rows have
    them, else the public fields."""
    if isinstance(value, list):
        return [_answer(v) for v in value]
    if value is None or isinstance(value, (str, int, float, bool)):
        return value
    if hasattr(value, "id"):
        return str(value.id)
    return tuple((name, _answer(getattr(value, name))) for name in dir(value)
                 if not name.startswith("_") and not callable(getattr(value, name)))


def test_the_lists_answer_the_same_without_the_first_page_indexes(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None, timeout=30)
    ids = _stocked_shop(shop, raw)
    calls = [(label, kwargs) for label in LISTS for kwargs in calls_of(label, ids)]

    def answers():
        return [_answer(method_of(shop, label)(**kwargs)) for label, kwargs in calls]

    with_indexes = answers()
    for name in first_page_indexes():
        raw.execute(f"DROP INDEX {name}")
    without = answers()
    raw.close()
    differ = [(label, kwargs) for (label, kwargs), a, b in zip(calls, with_indexes, without) if a != b]
    assert not differ, f"answered otherwise without the indexes: {differ[:10]}"


# --- rows of one instant -------------------------------------------------

TIE_COPIES = 2


def _tables_with_ids(raw):
    return [name for (name,) in raw.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE '\\_%' ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%'")
        if "id" in {r[1] for r in raw.execute(f"PRAGMA table_info({name})")}
        and not re.search(r"_(data|idx|content|docsize|config)$", name)]


def _unique_keys(raw, table):
    """The columns of each unique key of `table` other than its id."""
    return [{r[2] for r in raw.execute(f"PRAGMA index_info({index[1]})")}
            for index in raw.execute(f"PRAGMA index_list({table})").fetchall() if index[2] and index[3] != "pk"]


def tie_every_row(raw):
    """TIE_COPIES copies of every row of every table with an id, written
    after it with its very values (its created_at and every other column a
    list orders by), a new id and its unique texts numbered: rows that tie on
    every ORDER BY column with the row they copy. A table whose unique key
    holds an id of another row (one membership per segment and customer) is
    left as it is: a copy would name a row that does not exist; so is one
    whose unique key spans columns (a currency pair: a numbered one is no
    currency). Gives {copy id: source id}."""
    origin = {}
    raw.execute("BEGIN")
    for table in _tables_with_ids(raw):
        info = raw.execute(f"PRAGMA table_info({table})").fetchall()
        integer_key = any(r[1] == "id" and r[5] and r[2].upper() == "INTEGER" for r in info)
        keys = _unique_keys(raw, table)
        unique = set().union(*keys) if keys else set()
        rows = raw.execute(f"SELECT * FROM {table}").fetchall()
        names = [r[1] for r in info]
        if any(len(key) > 1 for key in keys) or any(
                isinstance(v, str) and re.fullmatch(r"[0-9a-f-]{36}", v)
                for row in rows for n, v in zip(names, row) if n in unique and n != "id"):
            continue
        for row in rows:
            source = dict(zip(names, row))
            for k in range(TIE_COPIES):
                values = dict(source)
                if integer_key:
                    del values["id"]
                else:
                    values["id"] = str(uuid.uuid4())
                for n in unique - {"id"}:
                    if isinstance(values.get(n), str):
                        values[n] = f"{values[n]}-tie{k}"
                columns = list(values)
                try:
                    cursor = raw.execute(
                        f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({', '.join('?' * len(columns))})",
                        [values[c] for c in columns])
                except sqlite3.IntegrityError:
                    break  # a unique key of numbers: the row cannot be copied
                copy = cursor.lastrowid if integer_key else values["id"]
                origin[str(copy)] = str(source["id"])
    raw.execute("COMMIT")
    return origin


def _ids(answer):
    return answer if isinstance(answer, list) and all(isinstance(a, str) for a in answer) else None


def tie_faults(with_indexes, without, origin):
    """How two answers of one call differ beyond the order of rows that tie:
    the rows' sources must come in the same order (the ORDER BY fixes it),
    and the rows of each source (a row and its copies, which tie) must be the
    same set, save the page's last source, which a limit may cut anywhere in
    its tie."""
    a, b = _ids(with_indexes), _ids(without)
    if a is None or b is None:
        return None if with_indexes == without else "answered otherwise"
    if [origin.get(x, x) for x in a] != [origin.get(x, x) for x in b]:
        return "the order the ORDER BY fixes differs"

    def groups(ids):
        out = []
        for x in ids:
            key = origin.get(x, x)
            if out and out[-1][0] == key:
                out[-1][1].add(x)
            else:
                out.append((key, {x}))
        return out[:-1]

    if groups(a) != groups(b):
        return "rows of one tie differ"
    return None


def _pages_through(method, kwargs, limit):
    """Every row of the call read a page of `limit` at a time by offset,
    until a short page."""
    seen = []
    for page in range(100):
        rows = method(**kwargs, limit=limit, offset=page * limit)
        seen += [str(r.id) for r in rows]
        if len(rows) < limit:
            return seen
    raise AssertionError("no end after 100 pages")


def _paged(label):
    names = {n for n, _, _ in _params(SURFACE[label])} if label in SURFACE else set()
    return {"limit", "offset"} <= names


@pytest.fixture
def tied_shop(tmp_path):
    path = str(tmp_path / "shop.db")
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None, timeout=30)
    ids = _stocked_shop(shop, raw)
    origin = tie_every_row(raw)
    yield shop, ids, raw, origin
    raw.close()


def test_rows_of_one_instant_answer_the_same_without_the_first_page_indexes(tied_shop):
    shop, ids, raw, origin = tied_shop
    calls = [(label, kwargs) for label in LISTS for kwargs in calls_of(label, ids)]

    def answers():
        return [_answer(method_of(shop, label)(**kwargs)) for label, kwargs in calls]

    with_indexes = answers()
    tied = [label for (label, _), a in zip(calls, with_indexes)
            if _ids(a) and any(x in origin for x in a)]
    assert len(set(tied)) > len(LISTS) // 2, "few lists answered rows that tie"
    for name in first_page_indexes():
        raw.execute(f"DROP INDEX {name}")
    without = answers()
    differ = [(label, kwargs, fault) for (label, kwargs), a, b in zip(calls, with_indexes, without)
              if (fault := tie_faults(a, b, origin))]
    assert not differ, "answered otherwise without the indexes: " + "\n".join(map(str, differ[:20]))


@pytest.mark.parametrize("indexes", ["with the first-page indexes", "without them"])
def test_paging_by_offset_through_rows_of_one_instant_neither_repeats_nor_misses_one(tied_shop, indexes):
    shop, ids, raw, origin = tied_shop
    if indexes == "without them":
        for name in first_page_indexes():
            raw.execute(f"DROP INDEX {name}")
    faults = []
    pages = 0
    for label in LISTS:
        if not _paged(label):
            continue
        method = method_of(shop, label)
        for kwargs in calls_of(label, ids):
            if "limit" in kwargs:
                continue
            whole = method(**kwargs, limit=200)
            if not isinstance(whole, list) or len(whole) < 2 or not all(hasattr(r, "id") for r in whole):
                continue
            whole = [str(r.id) for r in whole]
            if not any(x in origin for x in whole):
                continue
            pages += 1
            paged = _pages_through(method, kwargs, SMALL_LIMIT)
            repeated = sorted({x for x in paged if paged.count(x) > 1})
            missed = sorted(set(whole) - set(paged))
            if repeated or missed:
                faults.append(f"{label}({kwargs}): repeated {repeated}, missed {missed}")
    assert pages > 20, "few lists paged through rows that tie"
    assert not faults, "\n".join(faults)


# --- the filter rule on a table of its own ----------------------------------

@pytest.mark.parametrize("indexes, sql, columns", [
    # The page's own order alone: the filter is tested on every row.
    ([], "SELECT * FROM t WHERE 1=1 AND reason = ? ORDER BY created_at DESC LIMIT 5", ["reason"]),
    ([], "SELECT * FROM t WHERE 1=1 AND rating >= ? ORDER BY created_at DESC LIMIT 5", ["rating"]),
    ([], "SELECT COUNT(*) FROM t WHERE reason = ?", ["reason"]),
    # An index leading with the filter, and the range of the page's order.
    (["reason, created_at DESC"], "SELECT * FROM t WHERE 1=1 AND reason = ? ORDER BY created_at DESC LIMIT 5", []),
    ([], "SELECT * FROM t WHERE created_at < ? ORDER BY created_at DESC LIMIT 5", []),
    # An index leading with it that the planner left for another filter's.
    (["reason", "owner, created_at DESC"],
     "SELECT * FROM t WHERE owner = ? AND reason = ? ORDER BY created_at DESC LIMIT 5", []),
    # A text search, and a fixed term that no caller gives.
    ([], "SELECT * FROM t WHERE reason LIKE ? ORDER BY created_at DESC LIMIT 5", []),
    ([], "SELECT * FROM t WHERE rating = 5 ORDER BY created_at DESC LIMIT 5", []),
])
def test_the_filter_rule_finds_a_walk_to_test_a_filter_no_index_leads_with(indexes, sql, columns):
    raw = sqlite3.connect(":memory:")
    raw.execute("CREATE TABLE t (id TEXT PRIMARY KEY, owner TEXT, reason TEXT, rating INTEGER, created_at TEXT)")
    raw.execute("CREATE INDEX t_page ON t(created_at DESC)")
    for k, columns_of in enumerate(indexes):
        raw.execute(f"CREATE INDEX t_{k} ON t({columns_of})")
    faults = faults_of(sql, plan_of(raw, sql), partial_indexes(raw), Schema(raw))
    raw.close()
    assert sorted(_filter_column(f) for f in faults if f.startswith(_NO_INDEX_LEADS)) == columns, faults


# --- the fixed-term rule and merged halves on a table of their own -----------

_ACTIVE = "SELECT * FROM f WHERE 1=1 AND tag = ? AND revoked = 0"
_HALVES = "SELECT * FROM f WHERE 1=1 AND revoked = 0 UNION ALL SELECT * FROM f WHERE 1=1 AND revoked <> 0"


@pytest.mark.parametrize("indexes, sql, kinds", [
    # The flag's index: the page walks every active row to test the tag.
    (["f_flag ON f(revoked, created_at DESC)"], _ACTIVE + " ORDER BY created_at DESC LIMIT 5", [_FIXED_TERM_WALK]),
    # A partial index of the active rows, walked whole: the same (and no
    # index leads with the tag).
    (["f_active ON f(created_at DESC) WHERE revoked = 0"], _ACTIVE + " ORDER BY created_at DESC LIMIT 5",
     [_FIXED_TERM_WALK, _NO_INDEX_LEADS]),
    # The tag's rows, active ones only: its own rows.
    (["f_flag ON f(revoked, created_at DESC)", "f_tag ON f(tag, created_at DESC) WHERE revoked = 0"],
     _ACTIVE + " ORDER BY created_at DESC LIMIT 5", []),
    # The fixed term alone: nothing given to test.
    (["f_flag ON f(revoked, created_at DESC)"],
     "SELECT * FROM f WHERE revoked = 0 ORDER BY created_at DESC LIMIT 5", []),
    # Two halves merged in the page's order: each a walk of the page.
    (["f_active ON f(created_at DESC) WHERE revoked = 0", "f_revoked ON f(created_at DESC) WHERE revoked <> 0"],
     _HALVES + " ORDER BY created_at DESC LIMIT 5", []),
    # ... and through one whole index of the time, each stopped at the page;
    # without a limit each half scans it whole.
    (["f_time ON f(created_at DESC)"], _HALVES + " ORDER BY created_at DESC LIMIT 5", []),
    (["f_time ON f(created_at DESC)"], _HALVES + " ORDER BY created_at DESC",
     ["scans a whole table", "scans a whole table"]),
    # ... halves that are not in the page's order are sorted whole.
    (["f_active ON f(tag) WHERE revoked = 0", "f_revoked ON f(tag) WHERE revoked <> 0"],
     _HALVES.replace("1=1", "tag = ?") + " ORDER BY created_at DESC LIMIT 5", [_SORT, _SORT]),
])
def test_the_fixed_term_rule_and_merged_halves(indexes, sql, kinds):
    raw = sqlite3.connect(":memory:")
    raw.execute("CREATE TABLE f (id TEXT PRIMARY KEY, tag TEXT, revoked INTEGER NOT NULL, created_at TEXT)")
    for index in indexes:
        raw.execute(f"CREATE INDEX {index}")
    faults = faults_of(sql, plan_of(raw, sql), partial_indexes(raw), Schema(raw))
    raw.close()
    assert sorted(kind for kind in (_FIXED_TERM_WALK, _NO_INDEX_LEADS, "scans a whole table", _SORT)
                  for f in faults if f.startswith(kind)) == sorted(kinds), faults
    assert len(faults) == len(kinds), faults


def test_a_fixed_term_walk_is_excused_only_for_the_shops_settings():
    fault = f"{_FIXED_TERM_WALK} (tag1) through the terms it fixes (is_revoked): SEARCH agent_feedback USING INDEX i"
    assert unexcused("erc8004.read_all_feedback", [fault]) == [fault]
    assert not excused("erc8004.read_all_feedback", "SELECT 1 LIMIT 1", fault)
    assert unexcused("tax.list_rates", [fault]) == []


# --- the rarest of several filters on a table of its own -----------------------

_PAIR = "SELECT * FROM f WHERE 1=1 AND {agent} = ? AND {tag} = ? AND revoked = 0 ORDER BY created_at DESC LIMIT 5"


@pytest.mark.parametrize("order, sql, kinds", [
    # Two filters each with a page index: SQLite takes the one made last.
    (["agent", "tag"], _PAIR.format(agent="agent", tag="tag"), [_BUSIER_WALK]),
    (["tag", "agent"], _PAIR.format(agent="agent", tag="tag"), []),
    # The busier one kept from the walk by a unary plus: the rarest,
    # whichever was made last.
    (["agent", "tag"], _PAIR.format(agent="agent", tag="+tag"), []),
    (["tag", "agent"], _PAIR.format(agent="agent", tag="+tag"), []),
    # The rarer one kept from it: the busier is walked.
    (["tag", "agent"], _PAIR.format(agent="+agent", tag="tag"), [_BUSIER_WALK]),
])
def test_a_page_of_two_filters_walks_the_rarest_whatever_order_the_indexes_were_made_in(order, sql, kinds):
    raw = sqlite3.connect(":memory:")
    raw.execute("CREATE TABLE f (id TEXT PRIMARY KEY, agent TEXT, tag TEXT, revoked INTEGER, created_at TEXT)")
    for column in order:  # partial, as the feedback's: the fixed term is held, yet one filter of two is walked
        raw.execute(f"CREATE INDEX f_{column} ON f({column}, created_at DESC) WHERE revoked = 0")
    schema = Schema(raw)
    plan = plan_of(raw, sql)
    RAREST_FIRST["test.pairs"] = ("agent", "tag")
    try:
        faults = rarest_walk_faults("test.pairs", sql, plan, schema)
        walks = [f for f in faults_of(sql, plan, partial_indexes(raw), schema) if f.startswith(_ONE_FILTER_WALK)]
    finally:
        del RAREST_FIRST["test.pairs"]
    raw.close()
    assert [kind for kind in (_BUSIER_WALK,) for f in faults if f.startswith(kind)] == kinds, faults
    assert walks, "a walk of one filter of two, though the index also holds the fixed term"


@pytest.mark.parametrize("where, faults", [
    # The key's columns each given: the key is read, whatever else is given.
    ("registry = ? AND agent = ? AND owner = ?", 0),
    ("registry = ? AND agent = ? AND +owner = ?", 0),
    # A column of the key kept from it by a unary plus: the owner's rows are walked.
    ("+registry = ? AND agent = ? AND owner = ?", 1),
    ("+registry = ? AND +agent = ? AND owner = ?", 1),
    # Part of the key only: no key names one row.
    ("agent = ? AND owner = ?", 0),
    # The integer key given: read by it.
    ("id = ? AND owner = ?", 0),
])
def test_a_page_given_a_unique_key_reads_by_it(where, faults):
    raw = sqlite3.connect(":memory:")
    raw.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, registry TEXT, agent TEXT, owner TEXT, created_at TEXT,"
                " UNIQUE (registry, agent))")
    raw.execute("CREATE INDEX t_owner ON t(owner, created_at DESC)")
    sql = f"SELECT * FROM t WHERE 1=1 AND {where} ORDER BY created_at DESC LIMIT 5"
    found = unique_key_faults(sql, plan_of(raw, sql), Schema(raw))
    raw.close()
    assert len(found) == faults and all(f.startswith(_NOT_BY_KEY) for f in found), found


@pytest.mark.parametrize("walk_order, hint", [
    # A filter given an index and left out of the engine's walk list: the
    # fault names it and the list to name it in.
    (("tag",), "agent not in the list's walk order, kTestWalks of engine/domains/test/sqlite_test.cpp: name it "
               "there, rarest first"),
    # Both named, the busier first: the fault names where the order is written.
    (("tag", "agent"), "; the list's walk order is kTestWalks of engine/domains/test/sqlite_test.cpp):"),
], ids=["a walked filter its list does not name", "a busier filter its list names first"])
def test_a_walk_of_a_busier_filter_names_the_walk_list_to_mend(walk_order, hint):
    raw = sqlite3.connect(":memory:")
    raw.execute("CREATE TABLE f (id TEXT PRIMARY KEY, agent TEXT, tag TEXT, revoked INTEGER, created_at TEXT)")
    for column in ("tag", "agent"):
        raw.execute(f"CREATE INDEX f_{column} ON f({column}, created_at DESC) WHERE revoked = 0")
    sql = _PAIR.format(agent="agent", tag="tag")
    RAREST_FIRST["test.pairs"] = walk_order
    ENGINE_WALKS["test.pairs"] = ("engine/domains/test/sqlite_test.cpp", "kTestWalks")
    try:
        faults = rarest_walk_faults("test.pairs", sql, plan_of(raw, sql), Schema(raw))
    finally:
        del RAREST_FIRST["test.pairs"], ENGINE_WALKS["test.pairs"]
    raw.close()
    assert len(faults) == 1 and faults[0].startswith(_BUSIER_WALK) and hint in faults[0], faults
