"""Every read method's answers over a seeded shop, written as canonical JSON
lines, and the comparison of two builds' answers, answer for answer.

A restructuring that changes no behaviour must leave every answer as it was.
This tool builds a shop from a seed (a population across the areas the
Python API reaches, with rows that tie on their instant), then calls every
read method of every area (the list, get, count, search and report methods
found in the module's own stub, and the module's hashing functions) with
each filter alone and in pairs, at pages of several sizes and offsets, and
walks every paged list by offset, with pages of one size and of two. Each
answer (every field of each record, and its repr), or the exception's type
and text, is one JSON line keyed by the call, with the texts of the
statements the call ran; so is each write of the population, and at the end
the file's schema and every table's rows.

    # one build, one seed: the answers as JSON lines
    .venv/bin/python scripts/read_answers.py run --seed 1 --out answers-1.jsonl

    # two builds over several seeds: the differences, or "no difference"
    python3 scripts/read_answers.py compare /work/wt/base/.venv/bin/python .venv/bin/python \
        --seeds 1,2,3,4 [--keep DIR] [--width 400]

A difference prints the call, both answers from a little before the first
character that differs and, for lists, whether the rows are the same in
another order (and whether only ties of one instant moved), with the ids in
each order. Each side's walks that show a row twice (and so miss another)
are listed whether or not the sides differ. Statement texts and their plans
(EXPLAIN QUERY PLAN on the run's file, parameters unbound) that differ are
reported apart, by method with an example, and do not count as a difference
of answers: a build may word a statement otherwise and answer the same.

Runs are deterministic: each run preloads a small shim (compiled with the
machine's C compiler into the run's private folder) that hands the engine a
seeded stream for its random identifiers and a clock the population sets
step by step (so rows of one step share an instant, and ties are the seed's,
not the machine's speed); SQLite's own generator, which the built-in tax
tables draw their ids from, is seeded too. Identifiers and numbers the
population made are written as the record's class and ordinal
("Customer#3"). With --no-shim the ids and clock are the machine's: ids are
still named, unknown ids and instants of the run's own days are masked, and
numbers drawn from the clock or ties of one instant then differ from run to
run, so only the shim's runs compare answer for answer.

Each shop lives in a temporary folder of its own (mode 0700), removed at the
end. The exit status of compare is 1 when any answer differs.
"""
from __future__ import annotations

import argparse
import ast
import ctypes
import datetime
import decimal
import inspect
import itertools
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SHIM_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>
/* Identifiers from a seeded stream, and a wall clock the workload sets. */
static uint64_t state = 0x9E3779B97F4A7C15ull;
static int64_t now_ns = -1;
__attribute__((constructor)) static void init(void) {
  const char* s = getenv("READ_ANSWERS_RANDOM_SEED");
  if (s) state ^= strtoull(s, 0, 10) * 0xBF58476D1CE4E5B9ull;
}
static uint64_t next(void) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
void read_answers_set_now_ns(int64_t ns) { now_ns = ns; }
int RAND_bytes(unsigned char* buf, int num) {
  for (int i = 0; i < num; i++) buf[i] = (unsigned char)(next() >> 56);
  return 1;
}
int RAND_priv_bytes(unsigned char* buf, int num) { return RAND_bytes(buf, num); }
int clock_gettime(clockid_t id, struct timespec* ts) {
  if (now_ns >= 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
    ts->tv_sec = now_ns / 1000000000;
    ts->tv_nsec = now_ns % 1000000000;
    return 0;
  }
  static int (*real)(clockid_t, struct timespec*);
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return real(id, ts);
}
int gettimeofday(struct timeval* tv, void* tz) {
  if (now_ns >= 0 && tv) {
    tv->tv_sec = now_ns / 1000000000;
    tv->tv_usec = (now_ns % 1000000000) / 1000;
    return 0;
  }
  static int (*real)(struct timeval*, void*);
  if (!real) real = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
  return real(tv, tz);
}
time_t time(time_t* out) {
  if (now_ns >= 0) {
    time_t t = (time_t)(now_ns / 1000000000);
    if (out) *out = t;
    return t;
  }
  static time_t (*real)(time_t*);
  if (!real) real = (time_t (*)(time_t*))dlsym(RTLD_NEXT, "time");
  return real(out);
}
"""
PRELOADED = "READ_ANSWERS_PRELOADED"
# The population's first instant; each step moves the clock on by a seeded
# gap, none at all for a tie.
EPOCH_NS = 1_767_225_600 * 10**9  # 2026-01-01T00:00:00Z
TIE_CHANCE = 0.35
MISSING_ID = "00000000-0000-4000-8000-000000000000"
BAD_TEXT = "no-such-text"
# Transfer orders name their warehouses by UUID (the warehouse records' ids
# are integers): two fixed ones.
SOURCE_WAREHOUSE = "11111111-1111-4111-8111-111111111111"
DESTINATION_WAREHOUSE = "22222222-2222-4222-8222-222222222222"
# An agent card no identity names: a filter that matches nothing.
AGENT_CARD = "33333333-3333-4333-8333-333333333333"
# Filters a method takes only together with their partner.
GIVEN_TOGETHER = (("owner_type", "owner_id"),)
WALLETS = ["0x" + c * 40 for c in "abcde"]
REGISTRIES = ["eip155:1:" + WALLETS[0], "eip155:8453:" + WALLETS[1]]
PAGE_LIMITS = (1, 2, 5, 50)
PAGE_OFFSETS = (0, 1, 4)
# Walks by offset: the first page's size, then the size of every other.
# Pages of two sizes meet where a list's plan depends on its limit.
WALK_SIZES = ((2, 2), (7, 7), (20, 5), (5, 20))
WALK_PAGES = 60
# Read methods, by name: every method of these forms, and every analytics
# report.
READ_NAME = re.compile(
    r"^(get|list|count|is_|read_|find_|latest|history_|distinct_|dashboard|validation_status|"
    r"validation_summary|feedback_summary|customer_is_exempt|check_credit|three_way_match|"
    r"calculate_rates|resolve|convert|format|base_currency|enabled_currencies|validate_coupon)")
REPORT_CLASSES = ("Analytics",)
KE = None  # the module under test, once imported
UUID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
ADDRESS = re.compile(r" at 0x[0-9a-f]+")
CLOCK_INSTANT = re.compile(r"\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})?")


# --- the shim -----------------------------------------------------------------

def _shim_loaded():
    try:
        fn = ctypes.CDLL(None).read_answers_set_now_ns
    except AttributeError:
        return None
    fn.argtypes = [ctypes.c_int64]
    fn.restype = None
    return fn


def _preload_after(preloaded, library):
    """The preload list with the shim after what is preloaded already: a
    sanitizer's runtime must stay first in the list (AddressSanitizer refuses
    to start otherwise), and the shim's clock still answers, as the
    runtime's own wrappers of the clock functions call the next definition."""
    kept = (preloaded or "").strip()
    return f"{kept}:{library}" if kept else library


def _build_shim(folder):
    source = os.path.join(folder, "read_answers_shim.c")
    library = os.path.join(folder, "read_answers_shim.so")
    with open(source, "w", encoding="utf-8") as f:
        f.write(SHIM_SOURCE)
    compiler = os.environ.get("CC", "cc")
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"], check=True)
    return library


def _seed_sqlite_randomness(seed):
    """SQLite's own generator (randomblob(), which the migrations' built-in
    tables draw their ids from) from the seed, through its test control:
    the process's one SQLite library serves the engine's connections."""
    library = ctypes.CDLL("libsqlite3.so.0")
    library.sqlite3_test_control.restype = ctypes.c_int
    prng_seed = 28  # SQLITE_TESTCTRL_PRNG_SEED: a fixed seed when the connection is NULL
    library.sqlite3_test_control(prng_seed, ctypes.c_int(seed * 7919 + 1), ctypes.c_void_p(None))


class Clock:
    """The wall clock the shim hands the engine: set before each step of the
    population, so that rows of one step share an instant."""

    def __init__(self, setter, rng):
        self._set = setter
        self._rng = rng
        self.now_ns = EPOCH_NS
        self.step()

    def step(self, tie=None):
        if tie is None:
            tie = self._rng.random() < TIE_CHANCE
        if not tie:
            self.now_ns += self._rng.choice((1, 7, 250, 1000, 60_000, 3_600_000)) * 1_000_000
        if self._set:
            self._set(self.now_ns)

    def jump_days(self, days):
        self.now_ns += days * 86_400 * 10**9
        if self._set:
            self._set(self.now_ns)


# --- the surface, from the module's stub ------------------------------------------

class Surface:
    """The read methods of every area a Commerce hands out, with their
    parameters (name, annotation, whether required) and the class each
    answers; the texts each fixed set permits."""

    def __init__(self, ke):
        stub_path = Path(ke.__file__).parent / "kestrune_embedded.pyi"
        tree = ast.parse(stub_path.read_text(encoding="utf-8"))
        self.classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
        self.literals = {}
        for node in tree.body:
            if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) \
                    and isinstance(node.value, ast.Subscript) and ast.unparse(node.value.value) == "Literal":
                items = node.value.slice.elts if isinstance(node.value.slice, ast.Tuple) else [node.value.slice]
                self.literals[node.target.id] = [e.value for e in items]
        self.methods = {}  # "area.method" -> (params, answer class)
        seen = set()
        for prop in self.classes["Commerce"].body:
            if not (isinstance(prop, ast.FunctionDef) and _is_property(prop)):
                continue
            cls = ast.unparse(prop.returns)
            if cls not in self.classes or cls in seen:
                continue
            seen.add(cls)
            for fn in self.classes[cls].body:
                if not isinstance(fn, ast.FunctionDef) or fn.name.startswith("_") or _is_property(fn):
                    continue
                if READ_NAME.match(fn.name) or cls in REPORT_CLASSES:
                    self.methods[f"{prop.name}.{fn.name}"] = (_params(fn), _answer_class(fn))


def _is_property(fn):
    return any(ast.unparse(d).removeprefix("builtins.") == "property" for d in fn.decorator_list)


def _params(fn):
    static = any(ast.unparse(d).removeprefix("builtins.") == "staticmethod" for d in fn.decorator_list)
    args = (fn.args.posonlyargs + fn.args.args)[0 if static else 1:]
    defaults = [None] * (len(args) - len(fn.args.defaults)) + list(fn.args.defaults)
    out = [(a.arg, ast.unparse(a.annotation) if a.annotation else "", d is None) for a, d in zip(args, defaults)]
    out += [(a.arg, ast.unparse(a.annotation) if a.annotation else "", d is None)
            for a, d in zip(fn.args.kwonlyargs, fn.args.kw_defaults)]
    return out


def _answer_class(fn):
    text = ast.unparse(fn.returns) if fn.returns else ""
    text = text.replace("builtins.", "")
    found = re.match(r"^(?:list\[)?(\w+)", text)
    return found.group(1) if found else ""


# --- canonical answers ----------------------------------------------------------

class Names:
    """Stable names for the identifiers the population made: the class of
    the record that first showed it and its ordinal among that class's."""

    def __init__(self, mask_clock):
        self.by_value = {}
        self.counts = {}
        self.mask_clock = mask_clock
        # Objects the population made, by class, in the order made: where
        # the calls' filter values come from.
        self.objects = {}

    def register(self, value, kind):
        if value not in self.by_value:
            n = self.counts.get(kind, 0)
            self.counts[kind] = n + 1
            self.by_value[value] = f"{kind}#{n}"

    def note(self, obj, depth=0):
        """Names every id the population's answer holds, and keeps its records."""
        if depth > 6 or obj is None:
            return
        if isinstance(obj, (list, tuple)):
            for item in obj:
                self.note(item, depth + 1)
            return
        if not _is_record(obj):
            return
        kind = type(obj).__name__
        self.objects.setdefault(kind, []).append(obj)
        for name, value in _fields(obj):
            if isinstance(value, str) and UUID.fullmatch(value):
                self.register(value, kind if name == "id" else "id")
            elif isinstance(value, str) and (name in ("id", "code", "number") or name.endswith("_number")):
                # numbers and codes drawn at run time; short texts ("1") are
                # left as they are, as they stand for many things
                if len(value) >= 8 and any(ch.isdigit() for ch in value):
                    self.register(value, f"{kind}.{name}")
            elif isinstance(value, (list, tuple)) or _is_record(value):
                self.note(value, depth + 1)

    def text(self, value):
        if value in self.by_value:
            return self.by_value[value]
        out = UUID.sub(lambda m: self.by_value.get(m.group(0), m.group(0) if not self.mask_clock else "<id>"), value)
        if self.mask_clock:
            out = CLOCK_INSTANT.sub(_mask_run_instant, out)
        return out


def _mask_run_instant(m):
    # Instants of the run's own days came from the machine's clock.
    today = datetime.datetime.now(datetime.timezone.utc).date()
    try:
        day = datetime.date.fromisoformat(m.group(0)[:10])
    except ValueError:
        return m.group(0)
    return "<clock>" if abs((day - today).days) <= 400 else m.group(0)


def _is_record(obj):
    # The module's classes say "builtins" for their module: they are known
    # by being the module's own attribute of their name.
    return KE is not None and getattr(KE, type(obj).__name__, None) is type(obj)


def _fields(obj):
    cls = type(obj)
    out = []
    for name in sorted(dir(cls)):
        if name.startswith("_") or not inspect.isdatadescriptor(getattr(cls, name, None)):
            continue
        try:
            out.append((name, getattr(obj, name)))
        except Exception as e:  # an attribute that refuses is part of the answer
            out.append((name, _Raised(e)))
    return out


class _Raised:
    def __init__(self, e):
        self.e = e


def canonical(value, names, depth=0):
    if depth > 12:
        return "<deep>"
    if value is None or isinstance(value, bool) or isinstance(value, int):
        return value
    if isinstance(value, float):
        return value if math.isfinite(value) else repr(value)
    if isinstance(value, str):
        return names.text(value)
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": value.hex()}
    if isinstance(value, decimal.Decimal):
        return {"decimal": str(value)}
    if isinstance(value, (datetime.date, datetime.datetime, datetime.time)):
        return names.text(value.isoformat())
    if isinstance(value, (list, tuple)):
        return [canonical(v, names, depth + 1) for v in value]
    if isinstance(value, dict):
        return {str(canonical(k, names, depth + 1)): canonical(v, names, depth + 1) for k, v in value.items()}
    if isinstance(value, _Raised):
        return {"raised": type(value.e).__name__, "text": names.text(str(value.e))}
    if _is_record(value):
        # a default repr names the object's address, which is the run's own
        out = {"class": type(value).__name__, "repr": ADDRESS.sub(" at 0x", names.text(repr(value)))}
        for name, field in _fields(value):
            out[name] = canonical(field, names, depth + 1)
        return out
    return {"repr": names.text(repr(value))}


def answer_of(call, names):
    try:
        return {"answer": canonical(call(), names)}
    except Exception as e:
        return {"raised": type(e).__name__, "text": names.text(str(e))}


def dumps(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


# --- the population --------------------------------------------------------------

class Population:
    """A shop's rows across the areas, drawn from the seed. Every write's
    answer (or refusal) is recorded too: a build that writes differently
    shows it there first."""

    def __init__(self, ke, shop, rng, clock, names, surface, out):
        self.ke, self.shop, self.rng, self.clock, self.names = ke, shop, rng, clock, names
        self.lit = surface.literals
        self.out = out
        self.n = 0
        self.statements = None

    def do(self, label, fn, tie=None):
        self.clock.step(tie)
        self.n += 1
        try:
            result = fn()
        except Exception as e:
            self.out.write(dumps({"call": f"write {self.n:04d} {label}", "raised": type(e).__name__,
                                  "text": self.names.text(str(e)), "statements": self.statement_texts()}) + "\n")
            return None
        self.names.note(result)
        self.out.write(dumps({"call": f"write {self.n:04d} {label}", **answer_of(lambda: result, self.names),
                              "statements": self.statement_texts()}) + "\n")
        return result

    def statement_texts(self):
        return [self.names.text(t) for t in self.statements.take()] if self.statements else []

    def look(self, label, fn):
        """A read in the population whose rows later calls filter by: rows
        that no write hands back (billing cycles, picks, transactions)."""
        self.n += 1
        try:
            self.names.note(fn())
        except Exception:
            pass
        result = answer_of(fn, self.names)
        self.out.write(dumps({"call": f"look {self.n:04d} {label}", **result,
                              "statements": self.statement_texts()}) + "\n")

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))] if seq else None

    def texts(self, alias, fallback):
        return self.lit.get(alias) or list(fallback)

    def run(self):
        ke, s, r = self.ke, self.shop, self.rng
        do = self.do
        skus = [f"SKU-{i}" for i in range(r.randint(6, 9))]
        self.skus = skus
        for i, sku in enumerate(skus):
            do("inventory.create_item", lambda sku=sku, i=i: s.inventory.create_item(
                sku, f"Item {i}", initial_quantity=float(r.choice((0, 3, 40, 500))),
                reorder_point=float(r.choice((0, 5, 50)))))
        for sku in skus[:3]:
            do("inventory.adjust", lambda sku=sku: s.inventory.adjust(sku, float(r.randint(-2, 20)), "recount"))
        warehouses = [do("warehouse.create_warehouse", lambda c=c: s.warehouse.create_warehouse(c, c.title()))
                      for c in ("MAIN", "EAST")]
        warehouses = [w for w in warehouses if w]
        for w in warehouses:
            for code in ("A-1", "B-2"):
                do("warehouse.create_location", lambda w=w, code=code: s.warehouse.create_location(
                    str(w.id), code, self.pick(self.texts("WarehouseLocationType", ["bin"]))))
        products = []
        for i in range(r.randint(5, 8)):
            variants = [ke.CreateProductVariantInput(skus[i] if j == 0 and i < len(skus) else f"V-{i}-{j}",
                                                     round(r.uniform(2, 90), 2), name=f"Variant {j}")
                        for j in range(r.randint(1, 2))]
            products.append(do("products.create", lambda i=i, v=variants: s.products.create(
                f"Product {i}", f"Described {i}" if i % 2 else None, v)))
        products = [p for p in products if p]
        customers = [do("customers.create", lambda i=i: s.customers.create(
            f"c{i}@example.com", f"First{i}", f"Last{i % 3}", phone=None if i % 2 else f"+1555000{i:02d}",
            accepts_marketing=bool(i % 2))) for i in range(r.randint(6, 10))]
        customers = [c for c in customers if c]
        suppliers = [do("purchase_orders.create_supplier", lambda i=i: s.purchase_orders.create_supplier(
            f"Supplier {i}", email=f"s{i}@example.com")) for i in range(3)]
        suppliers = [x for x in suppliers if x]
        self.products, self.customers, self.suppliers, self.warehouses = products, customers, suppliers, warehouses
        orders = self.orders()
        self.money(orders)
        self.carts()
        self.customer_areas()
        self.catalog_areas()
        self.supply_areas(orders)
        self.finance_areas(orders)
        self.operations_areas(orders)
        self.agent_areas()
        self.look("subscriptions.list_billing_cycles", lambda: s.subscriptions.list_billing_cycles())
        self.look("fulfillment.list_picks", lambda: s.fulfillment.list_picks())
        for c in self.names.objects.get("RevenueContract", [])[:2]:
            self.look("revenue_recognition.list_obligations",
                      lambda c=c: s.revenue_recognition.list_obligations(c.id))
        for ob in self.names.objects.get("PerformanceObligation", [])[:1]:
            self.do("revenue_recognition.generate_schedule",
                    lambda ob=ob: s.revenue_recognition.generate_schedule(ob.id))
        configs = self.names.objects.get("SearchConfig", [])
        if configs:
            self.do("search_config.set_active", lambda: s.search_config.set_active(configs[0].id))
        bills = self.names.objects.get("Bill", [])
        for kind in ("Prepayment", "VendorCredit"):
            api = s.prepayments if kind == "Prepayment" else s.vendor_credits
            for item in self.names.objects.get(kind, [])[:1]:
                if bills:
                    self.do(f"{api.__class__.__name__}.apply", lambda api=api, item=item: api.apply(
                        item.id, "bill", bills[0].id, "1.00"))

    def orders(self):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        orders = []
        for i in range(r.randint(10, 18)):
            lines = [ke.CreateOrderItemInput(sku, "Item " + sku, r.randint(1, 3), round(r.uniform(1, 40), 2))
                     for sku in r.sample(self.skus, r.randint(1, 3))]
            o = do("orders.create", lambda c=self.pick(self.customers), lines=lines: s.orders.create(
                c.id, lines, currency=r.choice(("USD", "USD", "EUR")), notes=None if r.random() < 0.7 else "rush"))
            if o:
                orders.append(o)
        statuses = self.texts("OrderStatus", ["confirmed"])
        for o in orders:
            roll = r.random()
            if roll < 0.25:
                do("orders.ship", lambda o=o: s.orders.ship(o.id, tracking_number=f"TRK{r.randint(100, 999)}"))
            elif roll < 0.4:
                do("orders.cancel", lambda o=o: s.orders.cancel(o.id))
            elif roll < 0.6:
                o = do("orders.update_status", lambda o=o: s.orders.update_status(o.id, "confirmed")) or o
                if r.random() < 0.5:
                    do("orders.update_status", lambda o=o: s.orders.update_status(o.id, self.pick(statuses)))
        self.orders_made = orders
        return orders

    def money(self, orders):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        methods = self.texts("BasicPaymentMethod", ["credit_card"])
        for i, o in enumerate(orders):
            p = do("payments.create", lambda o=o, i=i: s.payments.create(
                o.total_amount, currency="USD", order_id=o.id, customer_id=o.customer_id,
                payment_method=self.pick(methods), idempotency_key=f"pay-{i}"))
            if not p:
                continue
            roll = r.random()
            if roll < 0.5:
                p = do("payments.complete", lambda p=p: s.payments.complete(p.id)) or p
                if r.random() < 0.4:
                    do("payments.create_refund_exact", lambda p=p: s.payments.create_refund_exact(
                        p.id, "1.00", reason="partial"))
            elif roll < 0.7:
                do("payments.mark_failed", lambda p=p: s.payments.mark_failed(p.id, "declined", code="card"))
        for o in orders[:6]:
            sh = do("shipments.create", lambda o=o: s.shipments.create(
                o.id, "Ann Lee", "1 Main St, Springfield", carrier=self.pick(self.texts("ShipmentCarrier", ["ups"])),
                shipping_method=self.pick(self.texts("ShipmentMethod", ["ground"]))))
            if sh and r.random() < 0.6:
                sh = do("shipments.ship", lambda sh=sh: s.shipments.ship(sh.id, tracking_number="1Z999AA10123456784"))
                if sh and r.random() < 0.5:
                    do("shipments.mark_delivered", lambda sh=sh: s.shipments.mark_delivered(sh.id))
            elif sh and r.random() < 0.3:
                do("shipments.cancel", lambda sh=sh: s.shipments.cancel(sh.id))
        reasons = self.texts("ReturnReason", ["defective"])
        shipped = [o for o in orders if s.orders.get(o.id).status in ("shipped", "delivered")]
        for o in shipped[:5] + orders[:1]:
            rt = do("returns.create", lambda o=o: s.returns.create(
                o.id, self.pick(reasons), [ke.CreateReturnItemInput(o.items[0].id, 1)], reason_details="worn"))
            if rt and r.random() < 0.5:
                do("returns.approve", lambda rt=rt: s.returns.approve(rt.id))
            elif rt and r.random() < 0.5:
                do("returns.reject", lambda rt=rt: s.returns.reject(rt.id, "late"))
        for i in range(r.randint(3, 5)):
            g = do("gift_cards.create", lambda i=i: s.gift_cards.create(
                r.choice(("25.00", "50.00", "10.00")), "USD", recipient_email=f"g{i}@example.com"))
            if g and r.random() < 0.6:
                do("gift_cards.charge", lambda g=g: s.gift_cards.charge(g.id, "5.00", reference_id="order"))
            if g and r.random() < 0.3:
                do("gift_cards.disable", lambda g=g: s.gift_cards.disable(g.id))
        credit_reasons = self.texts("StoreCreditReason", ["manual"])
        for i in range(r.randint(5, 9)):
            sc = do("store_credits.create", lambda: s.store_credits.create(
                self.pick(self.customers).id, r.choice(("10.00", "4.50", "30.00")), "USD",
                reason=self.pick(credit_reasons), note="n"))
            if sc and r.random() < 0.4:
                do("store_credits.apply", lambda sc=sc: s.store_credits.apply(sc.id, "1.00", reference_id="o"))
            if sc and r.random() < 0.2:
                do("store_credits.adjust", lambda sc=sc: s.store_credits.adjust(sc.id, "2.00", note="fix"))
        for o in orders[:4]:
            do("invoices.create", lambda o=o: s.invoices.create(o.customer_id, order_id=o.id,
                                                               billing_email="bill@example.com"))
        for inv in list(self.names.objects.get("Invoice", []))[:4]:
            roll = r.random()
            if roll < 0.4:
                do("invoices.send", lambda inv=inv: s.invoices.send(inv.id))
            elif roll < 0.6:
                do("invoices.void", lambda inv=inv: s.invoices.void(inv.id))
        for c in self.customers[:2]:
            do("accounts_receivable.create_credit_memo", lambda c=c: s.accounts_receivable.create_credit_memo(
                c.id, 5.0, "goodwill"))
            do("credit.create_credit_account", lambda c=c: s.credit.create_credit_account(
                c.id, r.choice((0.0, 50.0, 1000.0)), payment_terms="net30"))

    def carts(self):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        for i in range(r.randint(4, 7)):
            c = self.pick(self.customers)
            cart = do("carts.create", lambda c=c: s.carts.create(customer_id=c.id, currency="USD"))
            if not cart:
                continue
            sku = self.pick(self.skus)
            do("carts.add_item", lambda cart=cart, sku=sku: s.carts.add_item(
                cart.id, ke.AddCartItemInput(sku, "Item " + sku, r.randint(1, 3), "9.99")))
            do("carts.set_shipping_address", lambda cart=cart: s.carts.set_shipping_address(
                cart.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "62701", "US")))
            roll = r.random()
            if roll < 0.2:
                do("carts.abandon", lambda cart=cart: s.carts.abandon(cart.id))
            elif roll < 0.35:
                do("carts.cancel", lambda cart=cart: s.carts.cancel(cart.id))
            elif roll < 0.55:
                do("carts.set_shipping", lambda cart=cart: s.carts.set_shipping(cart.id, "ground", "4.95",
                                                                                 carrier="UPS"))
                do("carts.complete", lambda cart=cart: s.carts.complete(cart.id))

    def customer_areas(self):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        review_statuses = self.texts("ReviewStatus", ["approved"])
        # Reviews in bursts of one instant: pages of two sizes must still
        # show each once.
        for i in range(r.randint(15, 40)):
            rv = do("reviews.create", lambda: s.reviews.create(
                self.pick(self.products).id, self.pick(self.customers).id, r.randint(1, 5),
                title=f"T{r.randint(0, 3)}", body="b", verified_purchase=r.random() < 0.5),
                tie=r.random() < 0.6)
            if rv and r.random() < 0.4:
                do("reviews.update", lambda rv=rv: s.reviews.update(rv.id, status=self.pick(review_statuses)))
            if rv and r.random() < 0.15:
                do("reviews.mark_helpful", lambda rv=rv: s.reviews.mark_helpful(rv.id))
        for c in self.customers[:4]:
            w = do("wishlists.create", lambda c=c: s.wishlists.create(c.id, "Later", is_public=r.random() < 0.5))
            if w:
                do("wishlists.add_item", lambda w=w: s.wishlists.add_item(w.id, self.pick(self.products).id,
                                                                           quantity=2))
        segment_types = self.texts("SegmentType", ["static"])
        for i in range(3):
            seg = do("segments.create", lambda i=i: s.segments.create(
                f"Segment {i}", segment_type=segment_types[i % len(segment_types)]))
            if seg:
                for c in r.sample(self.customers, 2):
                    do("segments.add_member", lambda seg=seg, c=c: s.segments.add_member(seg.id, c.id))
        actor_kinds = self.texts("ActorKind", ["user"])
        subjects = [("order", o.id) for o in self.orders_made[:4]] + [("customer", c.id) for c in self.customers[:3]]
        for i in range(r.randint(20, 40)):
            subject_type, subject_id = self.pick(subjects)
            do("activity_logs.record", lambda st=subject_type, sid=subject_id: s.activity_logs.record(
                st, sid, r.choice(("created", "updated", "noted")), "entry", actor_kind=self.pick(actor_kinds),
                actor=r.choice(("ann", "bot", None))), tie=r.random() < 0.6)
        for i in range(2):
            prog = do("loyalty.create_program", lambda i=i: s.loyalty.create_program(
                f"Club {i}", 1 + i, tiers=[ke.LoyaltyTierInput("Gold", min_points=100)]))
            if not prog:
                continue
            for c in self.customers[i:i + 3]:
                acct = do("loyalty.enroll", lambda c=c, prog=prog: s.loyalty.enroll(c.id, prog.id))
                if acct:
                    do("loyalty.adjust_points", lambda acct=acct: s.loyalty.adjust_points(
                        acct.id, r.randint(1, 300), self.pick(self.texts("LoyaltyTransactionType", ["earn"]))))
            for t in self.texts("RewardType", ["discount"])[:3]:
                do("loyalty.create_reward", lambda prog=prog, t=t: s.loyalty.create_reward(
                    prog.id, f"Reward {t}", r.randint(50, 500), t))
        for c in self.customers[:3]:
            wr = do("warranties.create", lambda c=c: s.warranties.create(
                c.id, product_id=self.pick(self.products).id, duration_months=12))
            if wr:
                cl = do("warranties.create_claim", lambda wr=wr: s.warranties.create_claim(wr.id, "broken"))
                if cl and r.random() < 0.5:
                    do("warranties.approve_claim", lambda cl=cl: s.warranties.approve_claim(cl.id))
        for i in range(2):
            comp = do("companies.create", lambda i=i: s.companies.create(f"Company {i}", reference=f"C{i}"))
            if comp:
                do("companies.create_contact", lambda comp=comp: s.companies.create_contact(
                    "Ann", last_name="Lee", company_ids=[comp.id]))

    def catalog_areas(self):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        for i, t in enumerate(self.texts("ChannelType", ["sales_channel"])[:3]):
            do("channels.create", lambda i=i, t=t: s.channels.create(f"Channel {i}", t,
                                                                     integration="shopify" if i % 2 else None))
        ucls = do("units_of_measure.create_class", lambda: s.units_of_measure.create_class("Mass"))
        if ucls:
            kg = do("units_of_measure.create_uom", lambda: s.units_of_measure.create_uom(ucls.id, "Kilogram", "kg",
                                                                                         "1"))
            g = do("units_of_measure.create_uom", lambda: s.units_of_measure.create_uom(ucls.id, "Gram", "g",
                                                                                        "0.001"))
            for rule_type in self.texts("ConversionRuleType", ["SYSTEM"]) if kg and g else []:
                # a product's own rule names the product; a shop-wide one none
                product = self.products[0].id if rule_type.upper() == "SKU" else None
                do("units_of_measure.create_rule", lambda t=rule_type, p=product: s.units_of_measure.create_rule(
                    t, g.id, kg.id, "0.001", product_id=p))
        for i in range(2):
            z = do("shipping_zones.create", lambda i=i: s.shipping_zones.create(
                f"Zone {i}", countries=["US"] if i == 0 else ["DE", "FR"], priority=i))
            if z:
                for t in self.texts("ShippingMethodType", ["flat"])[:2]:
                    do("shipping_zones.create_method", lambda z=z, t=t: s.shipping_zones.create_method(
                        z.id, f"Post {t}", t, r.choice(("5.00", "0.00")), "USD", carrier="ups"))
        for i in range(2):
            pl = do("price_levels.create", lambda i=i: s.price_levels.create(f"Level {i}", f"LVL{i}"))
            ps = do("price_schedules.create", lambda i=i: s.price_schedules.create(f"Schedule {i}", priority=i))
            for p in self.products[:2]:
                if pl:
                    do("price_levels.set_entry", lambda pl=pl, p=p: s.price_levels.set_entry(pl.id, p.id, "7.00"))
                if ps:
                    do("price_schedules.set_entry", lambda ps=ps, p=p: s.price_schedules.set_entry(ps.id, p.id,
                                                                                                   "6.50"))
        promo_types = self.texts("PromotionType", ["percentage"])
        for i in range(3):
            pr = do("promotions.create", lambda i=i: s.promotions.create(
                f"Promo {i}", promotion_type=promo_types[i % len(promo_types)], percentage_off=10.0))
            if pr:
                do("promotions.create_coupon", lambda pr=pr, i=i: s.promotions.create_coupon(pr.id, f"SAVE{i}"))
                if i != 1:
                    do("promotions.activate", lambda pr=pr: s.promotions.activate(pr.id))
        do("currency.set_rate", lambda: s.currency.set_rate("USD", "EUR", 0.9, source="seed"))
        do("currency.set_rate", lambda: s.currency.set_rate("EUR", "USD", 1.1))
        juris = do("tax.create_jurisdiction", lambda: s.tax.create_jurisdiction("Springfield", "US-IL-SPRINGFIELD", "US",
                                                                                 state_code="IL"))
        if juris:
            do("tax.create_rate", lambda: s.tax.create_rate(juris.id, 0.0725, "State", "2025-01-01"))
            do("tax.create_exemption", lambda: s.tax.create_exemption(
                self.customers[0].id, self.pick(self.texts("TaxExemptionType", ["resale"])), "2025-01-01"))
        t = do("custom_objects.create_type", lambda: s.custom_objects.create_type("note", "Note"))
        if t:
            for i in range(3):
                do("custom_objects.create_object", lambda i=i: s.custom_objects.create_object(
                    "note", "{}", handle=f"note-{i}", owner_type="customer",
                    owner_id=self.customers[i].id))
        do("search_config.create", lambda: s.search_config.create("Default"))
        do("search_config.create", lambda: s.search_config.create("Other", description="d"))

    def supply_areas(self, orders):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        sup = self.suppliers
        for i in range(r.randint(3, 6)):
            po = do("purchase_orders.create", lambda: s.purchase_orders.create(self.pick(sup).id))
            if po and r.random() < 0.5:
                po = do("purchase_orders.submit", lambda po=po: s.purchase_orders.submit(po.id))
                if po and r.random() < 0.5:
                    do("purchase_orders.approve", lambda po=po: s.purchase_orders.approve(po.id, "boss"))
        wh = str(self.warehouses[0].id) if self.warehouses else "1"
        for i in range(2):
            do("receiving.create_receipt", lambda: s.receiving.create_receipt(wh, self.pick(sup).id))
        for i in range(3):
            do("lots.create_lot", lambda i=i: s.lots.create_lot(
                self.skus[i], f"LOT-{i}", float(r.randint(1, 50)), expiration_date=f"2026-0{i + 1}-15T00:00:00Z"))
        lot = (self.names.objects.get("Lot") or [None])[0]
        if lot:
            do("lots.quarantine_lot", lambda: s.lots.quarantine_lot(lot.id, "mould"))
        for i in range(3):
            sn = do("serials.create", lambda i=i: s.serials.create(self.skus[0], f"SN-{i}"))
            if sn and i == 0:
                do("serials.change_status", lambda sn=sn: s.serials.change_status(
                    sn.id, self.pick(self.texts("SerialStatus", ["sold"]))))
        for o in orders[:2]:
            wave = do("fulfillment.create_wave", lambda o=o: s.fulfillment.create_wave(wh, [o.id]))
            if wave:
                do("fulfillment.release_wave", lambda wave=wave: s.fulfillment.release_wave(wave.id))
        for o in orders[:3]:
            do("backorder.create_backorder", lambda o=o: s.backorder.create_backorder(
                o.id, o.customer_id, self.skus[0], 2.0, priority=self.pick(self.texts("BackorderPriority", ["normal"]))))
        for sp in sup:
            b = do("accounts_payable.create_bill", lambda sp=sp: s.accounts_payable.create_bill(
                sp.id, r.choice(("2025-06-01T00:00:00Z", "2026-03-01T00:00:00Z"))))
            if b and r.random() < 0.5:
                do("accounts_payable.approve_bill", lambda b=b: s.accounts_payable.approve_bill(b.id))
            do("payment_obligations.create", lambda sp=sp: s.payment_obligations.create(
                sp.id, "50.00", r.choice(("2026-01-10", "2026-02-01"))))
            do("prepayments.create", lambda sp=sp: s.prepayments.create(sp.id, "20.00"))
            do("vendor_credits.create", lambda sp=sp: s.vendor_credits.create(sp.id, "5.00"))
            p = self.pick(self.products)
            do("vendor_returns.create", lambda sp=sp, p=p: s.vendor_returns.create(
                sp.id, [ke.VendorReturnItemInput(p.id, "1", "4.00")]))
            do("supplier_skus.create", lambda sp=sp, p=p: s.supplier_skus.create(p.id, sp.id, f"SUP-{sp.name[-1]}"))
            do("inbound_shipments.create", lambda sp=sp, p=p: s.inbound_shipments.create(
                sp.id, [ke.InboundShipmentItemInput(p.id, self.skus[0], "5")]))
            do("production_batches.create", lambda sp=sp: s.production_batches.create("Batch", vendor_id=sp.id))
        if len(self.warehouses) > 1:
            do("transfer_orders.create", lambda: s.transfer_orders.create(
                SOURCE_WAREHOUSE, DESTINATION_WAREHOUSE,
                [ke.TransferOrderItemInput(self.products[0].id, "1")]))
        do("cycle_counts.create", lambda: s.cycle_counts.create(1, [ke.CycleCountLineInput(self.skus[0], "10")]))
        do("stock_snapshots.capture", lambda: s.stock_snapshots.capture(
            [ke.CaptureStockLineInput(self.products[0].id, self.skus[0], "10", "10")], label="eod"))
        do("topology_snapshots.capture", lambda: s.topology_snapshots.capture(1, 1, 2, 5, 3))
        for sku in self.skus[:3]:
            do("cost_accounting.set_item_cost", lambda sku=sku: s.cost_accounting.set_item_cost(
                sku, standard_cost=float(r.randint(1, 9))))

    def finance_areas(self, orders):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        do("general_ledger.initialize_chart_of_accounts", lambda: s.general_ledger.initialize_chart_of_accounts())
        do("general_ledger.create_account", lambda: s.general_ledger.create_account(
            "9990", "Suspense", self.pick(self.texts("GlAccountType", ["asset"]))))
        do("general_ledger.create_period", lambda: s.general_ledger.create_period(
            "Jan 2026", 2026, 1, "2026-01-01", "2026-01-31"))
        cats = self.texts("FixedAssetCategory", ["machinery"])
        methods = self.texts("DepreciationMethod", ["straight_line"])
        for i in range(r.randint(2, 4)):
            fa = do("fixed_assets.create", lambda i=i: s.fixed_assets.create(
                f"Asset {i}", cats[i % len(cats)], f"2025-0{i + 1}-01", "1000.00", "100.00", 36,
                methods[0]))
            if fa and i % 2 == 0:
                do("fixed_assets.place_in_service", lambda fa=fa: s.fixed_assets.place_in_service(fa.id, "2025-06-01"))
                do("fixed_assets.generate_schedule", lambda fa=fa: s.fixed_assets.generate_schedule(fa.id))
        for c in self.customers[:2]:
            do("revenue_recognition.create_contract", lambda c=c: s.revenue_recognition.create_contract(
                c.id, "100.00", "2026-01-01",
                [ke.PerformanceObligationInput("Beans", "100.00", "point_in_time")]))
        plans = []
        for i, iv in enumerate(self.texts("BillingInterval", ["month"])[:3]):
            pl = do("subscriptions.create_plan", lambda i=i, iv=iv: s.subscriptions.create_plan(
                f"PLAN{i}", f"Plan {i}", 10.0 + i, billing_interval=iv, trial_days=7 if i else None))
            if pl and i != 2:
                do("subscriptions.activate_plan", lambda pl=pl: s.subscriptions.activate_plan(pl.id))
                plans.append(pl)
        for c in self.customers[:5]:
            if not plans:
                break
            sub = do("subscriptions.subscribe", lambda c=c: s.subscriptions.subscribe(
                c.id, self.pick(plans).id, skip_trial=r.random() < 0.5))
            if sub and r.random() < 0.3:
                do("subscriptions.pause", lambda sub=sub: s.subscriptions.pause(sub.id, reason="away"))
        for i in range(r.randint(3, 7)):
            wo = do("work_orders.create", lambda: s.work_orders.create(
                self.pick(self.products).id, float(r.randint(1, 20)),
                priority=self.pick(self.texts("NewWorkOrderPriority", ["normal"]))))
            if wo and r.random() < 0.4:
                do("work_orders.start", lambda wo=wo: s.work_orders.start(wo.id))
        for p in self.products[:2]:
            b = do("bom.create", lambda p=p: s.bom.create(f"BOM {p.name}", p.id))
            if b:
                do("bom.add_component", lambda b=b: s.bom.add_component(b.id, "Part", 2.0,
                                                                         component_sku=self.skus[1]))

    def operations_areas(self, orders):
        ke, s, r, do = self.ke, self.shop, self.rng, self.do
        types = self.texts("InspectionType", ["receiving"])
        for i in range(r.randint(3, 6)):
            o = self.pick(orders)
            ins = do("quality.create_inspection", lambda o=o: s.quality.create_inspection(
                "order", o.id, self.pick(types), inspector_id=r.choice(("ann", None))))
            if ins and r.random() < 0.3:
                do("quality.complete_inspection", lambda ins=ins: s.quality.complete_inspection(ins.id))
        for i in range(3):
            do("quality.create_ncr", lambda i=i: s.quality.create_ncr(
                self.skus[i], "Torn bag", 1.0, self.pick(self.texts("NewNcrSource", ["receiving"])),
                self.pick(self.texts("NcrSeverity", ["minor"]))))
        do("quality.create_hold", lambda: s.quality.create_hold(self.skus[0], "check", 1.0))
        pair = do("print_stations.pair", lambda: s.print_stations.pair("Till 1"))
        if pair:
            for i in range(3):
                do("print_stations.enqueue_job", lambda: s.print_stations.enqueue_job(pair.station.id, "^XA^XZ"))
        do("integration_mappings.create", lambda: s.integration_mappings.create("shopify", "status", "state",
                                                                                 "paid", "completed"))
        do("integration_mappings.create", lambda: s.integration_mappings.create("shopify", "status", "state",
                                                                                 "open", "pending"))
        do("integration_field_mappings.create", lambda: s.integration_field_mappings.create(
            "acct", "orders", "total", "amount"))
        do("integration_field_mappings.create", lambda: s.integration_field_mappings.create(
            "acct", "lines", "qty", "quantity"))
        do("purgatory.ingest", lambda: s.purgatory.ingest("EXT-1", [ke.IngestLineItemInput(self.skus[0], "1")]))
        signals = self.texts("FraudSignalType", ["velocity_spike"])
        for i in range(2):
            do("fraud.create_rule", lambda i=i: s.fraud.create_rule(
                f"Rule {i}", signals[i % len(signals)], 0.5, self.pick(self.texts("FraudDecision", ["review"]))))
        for o in orders[:3]:
            do("fraud.create_assessment", lambda o=o: s.fraud.create_assessment(
                o.id, [ke.FraudSignalInput(self.pick(signals), round(r.random(), 2), "d")]))

    def agent_areas(self):
        s, r, do = self.shop, self.rng, self.do
        for reg in REGISTRIES:
            for agent in ("7", "8"):
                do("erc8004.register_identity", lambda reg=reg, agent=agent: s.erc8004.register_identity(
                    reg, agent, f"https://agent.example/{agent}.json", owner_address=self.pick(WALLETS)))
        given = []
        for i in range(r.randint(10, 25)):
            reg, agent, client = self.pick(REGISTRIES), r.choice(("7", "8")), self.pick(WALLETS)
            fb = do("erc8004.give_feedback", lambda reg=reg, agent=agent, client=client: s.erc8004.give_feedback(
                reg, agent, client, str(r.randint(0, 100)), 0, tag1=r.choice(("speed", "price", None)),
                tag2=r.choice(("eu", None))), tie=r.random() < 0.5)
            if fb:
                given.append(fb)
        for fb in given:
            if r.random() < 0.2:
                do("erc8004.revoke_feedback", lambda fb=fb: s.erc8004.revoke_feedback(
                    fb.agent_registry, fb.agent_id, fb.client_address, str(fb.feedback_index)))
        do("erc8004.request_validation", lambda: s.erc8004.request_validation(
            "0x" + "12" * 32, REGISTRIES[0], "7", WALLETS[2], "https://v.example/1"))
        do("erc8004.respond_validation", lambda: s.erc8004.respond_validation("0x" + "12" * 32, 80, tag="ok"))


# --- the calls --------------------------------------------------------------------

# An id parameter's record class where its name alone does not say it.
ID_CLASS = {
    "plan_id": "SubscriptionPlan", "program_id": "LoyaltyProgram", "account_id": "LoyaltyAccount",
    "vendor_id": "Supplier", "contract_id": "RevenueContract", "obligation_id": "PerformanceObligation",
    "station_id": "PrintStation", "jurisdiction_id": "TaxJurisdiction", "zone_id": "ShippingZone",
    "class_id": "UnitClass", "source_warehouse_id": "Warehouse", "destination_warehouse_id": "Warehouse",
    "subscription_id": "Subscription", "segment_id": "Segment", "bom_id": "Bom", "bill_id": "Bill",
    "receipt_id": "Receipt", "cart_id": "Cart", "gift_card_id": "GiftCard", "store_credit_id": "StoreCredit",
}
# Methods whose `id` is their parent's: the class of the parent.
PARENT_ID = {
    "price_levels.list_entries": "PriceLevel", "price_schedules.list_entries": "PriceSchedule",
    "companies.list_addresses": "Company", "companies.list_price_overrides": "Company",
    "channels.list_product_mappings": "Channel", "prepayments.list_applications": "Prepayment",
    "vendor_credits.list_applications": "VendorCredit", "fixed_assets.get_schedule": "FixedAsset",
}
# Values of parameters that neither a fixed set nor a record gives.
PARAM_VALUES = {
    "search": ["Product", "a", "zz"], "name": ["Segment 1", "Default", "none"],
    "from_date": ["2025-01-01T00:00:00Z", "2026-01-01T00:00:00Z"], "to_date": ["2026-12-31T00:00:00Z"],
    "acquired_from": ["2025-02-01"], "acquired_to": ["2025-03-01"], "effective_from": ["2025-12-01"],
    "effective_to": ["2026-02-01"], "due_before": ["2026-01-15", "2027-01-01"], "as_of_date": ["2026-01-31"],
    "at": ["2026-01-01T12:00:00Z"], "today": ["2026-01-20"], "min_total": ["0.00", "50.00"],
    "max_total": ["10.00"], "weight": ["1.5"], "order_total": ["20.00"], "currency": ["USD", "EUR"],
    "country": ["US", "DE"], "country_code": ["US", "DE", "FR"], "state_code": ["CA", "NY"],
    "province_code": ["ON", "QC"], "region": ["CA"], "postal_code": ["62701"], "tolerance_percent": ["5"],
    "min_rating": [0, 1, 3, 5], "days_ahead": [30, 400], "periods_ahead": [3], "days": [30, 90],
    "threshold": [5.0, 100.0], "min_risk_score": [0.2, 0.8], "amount": [12.5], "order_amount": [10.0, 5000.0],
    "warehouse_id": [1, 2], "location_id": [1], "tier": ["Gold", "Bronze"], "carrier": ["ups"],
    "integration": ["shopify"], "mapping_group": ["status", "orders"], "field_name": ["state"],
    "external_value": ["paid"], "integration_account": ["acct"], "source_field": ["total"],
    "request_hash": ["0x" + "12" * 32], "agent_registry": REGISTRIES, "agent_id": ["7", "8"],
    "agent_wallet": WALLETS[:2], "owner_address": WALLETS[:2], "client_address": WALLETS[:2],
    "client_addresses": [[WALLETS[0]], WALLETS[:2]], "validator_addresses": [[WALLETS[2]]],
    "tag1": ["speed", "price"], "tag2": ["eu"], "tag": ["ok"], "feedback_index": ["1", "2"],
    "subject_type": ["order", "customer"], "action": ["created", "noted"], "reference_type": ["order"],
    "assigned_to": [MISSING_ID], "inspector_id": ["ann"], "lot_number": ["LOT-1"],
    "work_center_id": [MISSING_ID], "agent_card_id": [AGENT_CARD],
    "source_warehouse_id": [SOURCE_WAREHOUSE, MISSING_ID], "destination_warehouse_id": [DESTINATION_WAREHOUSE], "type_handle": ["note"], "handle": ["note", "note-1"],
    "object_handle": ["note-1"], "owner_type": ["customer"], "account_number": ["1000", "9990"],
    "email": ["c1@example.com", "none@example.com"], "serial": ["SN-1", "SN-9"],
}
MAX_VALUES = 3
# The module's own functions (pure: hashing and canonical forms), with their
# arguments.
MODULE_CALLS = [
    ("jcs_canonicalize", ('{"b": [1, 2.50, "x"], "a": null, "\\u00e9": 1e21}',)),
    ("jcs_canonicalize", ('{"a": 1, "a": 2}',)),
    ("jcs_canonicalize", ("not json",)),
    ("payload_plain_hash", ('{"k": "v"}',)),
    ("payload_plain_hash", ('{"k": "v"}', bytes(range(16)))),
    ("payload_plain_hash", ('{"k": "v"}', b"salt")),
    ("merkle_root", ([],)),
    ("merkle_root", ([bytes(32), bytes(range(32))],)),
    ("merkle_root", ([bytes(31)],)),
]


class Calls:
    """The keyword arguments of each call of each read method."""

    def __init__(self, surface, names, population):
        self.surface, self.names, self.pop = surface, names, population

    def values(self, label, name, annotation, answer):
        base = annotation.split(" | ")[0]
        found = self._values(label, name, base, answer)
        if base == "str":  # integer keys given where the parameter takes their text
            found = [str(v) if isinstance(v, int) and not isinstance(v, bool) else v for v in found]
        return found

    def _values(self, label, name, base, answer):
        if base in self.surface.literals:
            return list(self.surface.literals[base]) + [BAD_TEXT]
        if base == "bool":
            return [True, False]
        if name == "sku" or name == "skus":
            one = self.pop.skus[:2] + ["NOPE"]
            return [[self.pop.skus[0]], self.pop.skus[:3]] if name == "skus" else one
        if name == "id" or (name.endswith("_id") and name not in PARAM_VALUES):
            cls = PARENT_ID.get(label) if name == "id" else None
            if cls is None and name == "id":
                cls = answer
            if cls is None:
                cls = ID_CLASS.get(name) or "".join(p.title() for p in name[:-3].split("_"))
            # a filter's own column in the rows it answers first (a customer
            # who has carts), then every record of its class
            ids = [] if name == "id" else [getattr(o, name) for o in self.names.objects.get(answer, [])
                                           if isinstance(getattr(o, name, None), str)]
            ids += [o.id for o in self.names.objects.get(cls, []) if isinstance(getattr(o, "id", None), (str, int))]
            if name == "subject_id":
                ids = [o.id for o in self.pop.orders_made[:2]] + [c.id for c in self.pop.customers[:1]]
            return _distinct(ids)[:MAX_VALUES] + [MISSING_ID]
        if name == "number":
            numbers = [v for o in self.names.objects.get(answer, []) for n, v in _fields(o)
                       if n.endswith("number") and isinstance(v, str)]
            return _distinct(numbers)[:2] + ["NOPE"]
        if name == "code":
            codes = [getattr(o, "code") for o in self.names.objects.get(answer, []) if hasattr(o, "code")]
            return _distinct(codes)[:2] + ["NOPE"]
        if name in PARAM_VALUES:
            return PARAM_VALUES[name]
        if base == "int":
            return [1, 3]
        if base == "float":
            return [1.0]
        found = _distinct([getattr(o, name) for o in self.names.objects.get(answer, [])
                           if isinstance(getattr(o, name, None), str)])
        return found[:2] + ["x"] if found else ["x"]

    def of(self, label):
        """[(kind, kwargs)]: kind "call" or "walk:<size>"."""
        params, answer = self.surface.methods[label]
        required = [(n, self.values(label, n, a, answer)) for n, a, req in params if req]
        filters = [(n, self.values(label, n, a, answer)) for n, a, req in params
                   if not req and n not in ("limit", "offset")]
        has_limit = any(n == "limit" for n, _, _ in params)
        has_offset = any(n == "offset" for n, _, _ in params)
        pages = [{}]
        if has_limit:
            pages += [{"limit": lim} for lim in PAGE_LIMITS]
            if has_offset:
                pages += [{"limit": lim, "offset": off} for lim in PAGE_LIMITS for off in PAGE_OFFSETS if off]
                pages += [{"offset": 1}]
        bases = []
        if required:
            # every value of each required parameter, the others at their first
            for i, (n, vals) in enumerate(required):
                for v in vals:
                    b = {m: vs[0] for m, vs in required}
                    b[n] = v
                    if b not in bases:
                        bases.append(b)
        else:
            bases.append({})
        out = []

        given = {n: vals[0] for n, vals in filters}

        def add(kind, kwargs):
            for one, other in GIVEN_TOGETHER:
                for a, b in ((one, other), (other, one)):
                    if a in kwargs and b in given and b not in kwargs:
                        kwargs = {**kwargs, b: given[b]}
            if (kind, kwargs) not in out:
                out.append((kind, kwargs))

        for i, b in enumerate(bases):
            if i:  # filters and pages once, with the first required values
                add("call", b)
                continue
            for page in pages:
                add("call", {**b, **page})
            for n, vals in filters:
                for v in vals:
                    add("call", {**b, n: v})
                for page in pages[1:]:
                    add("call", {**b, n: vals[0], **page})
            for (n1, v1), (n2, v2) in itertools.combinations(filters, 2):
                for k in range(2):
                    kw = {**b, n1: v1[k % len(v1)], n2: v2[k % len(v2)]}
                    add("call", kw)
                add("call", {**b, n1: v1[0], n2: v2[0], "limit": 2} if has_limit else {**b, n1: v1[0], n2: v2[0]})
            if has_limit and has_offset:
                for first, size in WALK_SIZES:
                    add(f"walk:{first},{size}", dict(b))
                    for n, vals in filters:
                        for v in vals:
                            add(f"walk:{first},{size}", {**b, n: v})
        return out


def _distinct(values):
    out = []
    for v in values:
        if v not in out:
            out.append(v)
    return out


def _walk(method, kwargs, first, size):
    rows = method(**kwargs, limit=first, offset=0)
    got = rows
    offset = first
    for _ in range(WALK_PAGES):
        if len(got) < (first if offset == first else size):
            break
        got = method(**kwargs, limit=size, offset=offset)
        rows.extend(got)
        offset += size
    return rows


# --- run ------------------------------------------------------------------------

class Statements:
    """The text of every statement the engine's connections run (as
    prepared, parameters unbound), through a trace SQLite installs on each
    connection opened once this is installed. Trigger bodies are left out:
    they run with the statement that fires them."""

    TRACE_STMT = 0x01

    def __init__(self):
        self.library = ctypes.CDLL("libsqlite3.so.0")
        trace_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
        entry_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
        self.library.sqlite3_sql.restype = ctypes.c_char_p
        self.library.sqlite3_sql.argtypes = [ctypes.c_void_p]
        self.library.sqlite3_trace_v2.argtypes = [ctypes.c_void_p, ctypes.c_uint, trace_type, ctypes.c_void_p]
        self.library.sqlite3_auto_extension.argtypes = [entry_type]
        self.seen = []
        # kept on the object: the connections call them for as long as they live
        self._trace = trace_type(self._on_statement)
        self._entry = entry_type(self._attach)
        if self.library.sqlite3_auto_extension(self._entry) != 0:
            raise RuntimeError("could not install the statement trace")

    def _attach(self, db, _error, _api):
        self.library.sqlite3_trace_v2(db, self.TRACE_STMT, self._trace, None)
        return 0

    def _on_statement(self, _kind, _context, statement, text):
        sql = self.library.sqlite3_sql(statement)
        marker = ctypes.cast(text, ctypes.c_char_p).value or b""
        if sql and not marker.startswith(b"--"):
            self.seen.append(sql.decode("utf-8", "replace"))
        return 0

    def take(self):
        out = list(dict.fromkeys(self.seen))
        self.seen = []
        return out


def stored_file(path, names):
    """The schema and every table's rows of the shop's file, read through a
    read-only connection of SQLite's own."""
    import sqlite3  # after the engine, whose SQLite settings come first
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        schema = connection.execute(
            "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name").fetchall()
        yield "stored schema", {"answer": canonical([list(r) for r in schema], names)}
        for (table,) in connection.execute(
                "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").fetchall():
            quoted = '"' + table.replace('"', '""') + '"'
            try:
                rows = connection.execute(f"SELECT * FROM {quoted} ORDER BY rowid").fetchall()
            except sqlite3.OperationalError:  # a table without a rowid: in its key's order
                rows = connection.execute(f"SELECT * FROM {quoted} ORDER BY 1").fetchall()
            yield f"stored table {table}", {"answer": canonical([list(r) for r in rows], names)}
    finally:
        connection.close()


class _NoAggregate:
    """The engine's own aggregates, so that its statements prepare on a
    connection of ours; a plan never runs them."""

    def step(self, *values):
        pass

    def finalize(self):
        return None


def plans_of(path, texts):
    """Each statement's plan (EXPLAIN QUERY PLAN's rows, its parameters
    unbound), or the reason it does not prepare on a plain connection."""
    import sqlite3
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True, cached_statements=0)
    for name, arity in (("decimal_sum", 1), ("decimal_sum_product", 2)):
        connection.create_aggregate(name, arity, _NoAggregate)
    out = {}
    try:
        for text in texts:
            if text in out:
                continue
            try:
                rows = connection.execute("EXPLAIN QUERY PLAN " + text, _Nulls()).fetchall() \
                    if re.search(r"[:@$][A-Za-z_]", text) else None
            except sqlite3.Error:
                rows = None
            if rows is None:
                try:
                    count = connection.execute("SELECT 1").fetchone() and _parameter_count(connection, text)
                    rows = connection.execute("EXPLAIN QUERY PLAN " + text, (None,) * count).fetchall()
                except sqlite3.Error as e:
                    out[text] = [f"{type(e).__name__}: {e}"]
                    continue
            # each step by its depth in the plan's tree, not by its node
            # number, which moves with the statement's wording
            depth = {0: -1}
            lines = []
            for node, parent, _, detail in rows:
                depth[node] = depth.get(parent, -1) + 1
                lines.append("  " * depth[node] + detail)
            out[text] = lines
    finally:
        connection.close()
    return out


class _Nulls(dict):
    def __missing__(self, _name):
        return None


def _parameter_count(connection, text):
    import sqlite3
    try:
        connection.execute("EXPLAIN QUERY PLAN " + text, ()).fetchall()
        return 0
    except sqlite3.ProgrammingError as e:
        found = re.search(r"uses (\d+)", str(e))
        if not found:
            raise
        return int(found.group(1))


def run(seed, out_path, use_shim):
    setter = _shim_loaded() if use_shim else None
    if use_shim and setter is None:
        if os.environ.get(PRELOADED):
            sys.exit("read_answers: the shim was preloaded but its clock is not in the process")
        folder = tempfile.mkdtemp(prefix="read-answers-shim-")
        try:
            library = _build_shim(folder)
            env = dict(os.environ, LD_PRELOAD=_preload_after(os.environ.get("LD_PRELOAD"), library),
                       READ_ANSWERS_RANDOM_SEED=str(seed), PYTHONHASHSEED="0")
            env[PRELOADED] = "1"
            argv = [sys.executable, os.path.abspath(__file__), "run", "--seed", str(seed), "--out", out_path]
            return subprocess.run(argv, env=env).returncode
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    global KE
    import kestrune_embedded as ke
    KE = ke
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="read-answers-")  # 0700: the shop's own folder
    try:
        os.chmod(folder, 0o700)
        names = Names(mask_clock=setter is None)
        surface = Surface(ke)
        clock = Clock(setter, rng)
        if setter is not None:
            _seed_sqlite_randomness(seed)
        statements = Statements()
        with open(out_path, "w", encoding="utf-8") as out:
            shop = ke.Commerce(os.path.join(folder, "shop.db"))
            statements.take()  # the opening's own: migrations and settings
            pop = Population(ke, shop, rng, clock, names, surface, out)
            pop.statements = statements
            pop.run()
            clock.jump_days(45)  # the reads come later: bills, invoices and backorders fall due
            calls = Calls(surface, names, pop)
            total = 0
            ran = []
            for label in sorted(surface.methods):
                area, name = label.split(".")
                try:
                    method = getattr(getattr(shop, area), name)
                except AttributeError as e:  # declared by the stub, missing from the module: each call says so
                    def method(*_args, _e=e, **_kwargs):
                        raise _e
                for kind, kwargs in calls.of(label):
                    if kind == "call":
                        result = answer_of(lambda: method(**kwargs), names)
                    else:
                        first, size = (int(n) for n in kind.split(":")[1].split(","))
                        result = answer_of(lambda: _walk(method, kwargs, first, size), names)
                    key = f"{kind} {label} {dumps(canonical(kwargs, names))}"
                    texts = statements.take()
                    ran.append((key, texts))
                    result["statements"] = [names.text(t) for t in texts]
                    out.write(dumps({"call": key, **result}) + "\n")
                    total += 1
            for label, args in MODULE_CALLS:
                fn = getattr(ke, label, None)
                result = answer_of(lambda: fn(*args), names) if fn else {"absent": True}
                out.write(dumps({"call": f"call {label} {dumps(canonical(list(args), names))}", **result}) + "\n")
                total += 1
            for key, result in stored_file(os.path.join(folder, "shop.db"), names):
                out.write(dumps({"call": key, **result}) + "\n")
            # The plans of each read's statements, apart from their texts:
            # a statement worded otherwise must still be planned alike.
            plans = plans_of(os.path.join(folder, "shop.db"), [t for _, texts in ran for t in texts])
            for key, texts in ran:
                out.write(dumps({"call": "plan " + key, "plans": [plans[t] for t in texts]}) + "\n")
            out.write(dumps({"call": "summary", "methods": len(surface.methods) + len({m for m, _ in MODULE_CALLS}), "calls": total,
                             "writes": pop.n, "shim": setter is not None}) + "\n")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


# --- compare ----------------------------------------------------------------------

def _load(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            key = row.pop("call")
            out[key] = row
    return out


def _what_differs(before, after):
    """For two lists of rows: whether they hold the same rows in another
    order, and the ids in each order; else nothing."""
    x, y = before.get("answer") if isinstance(before, dict) else None, \
        after.get("answer") if isinstance(after, dict) else None
    if not (isinstance(x, list) and isinstance(y, list)):
        return None
    same = sorted(map(dumps, x)) == sorted(map(dumps, y))
    ids = [[r.get("id") if isinstance(r, dict) else r for r in rows] for rows in (x, y)]
    repeats = [len(i) - len(set(map(str, i))) for i in ids]
    text = "same rows, another order" if same else f"other rows ({len(x)} before, {len(y)} after)"
    instants = [[r.get("created_at") if isinstance(r, dict) else None for r in rows] for rows in (x, y)]
    if instants[0] == instants[1] and None not in instants[0]:
        # every row where the other side has a row of the same instant: only
        # the order of ties differs (across a page's edge, other rows of one)
        text += "; the same instants in the same order: ties of one instant ordered otherwise"
    if any(repeats):
        text += f"; rows shown twice: {repeats[0]} before, {repeats[1]} after"
    return f"{text}\n  ids before: {' '.join(map(str, ids[0]))}\n  ids after:  {' '.join(map(str, ids[1]))}"


def _walks_with_repeats(answers):
    """The walks of one build whose pages, of one size or of two, showed a
    row twice (and so, as the count of rows is fixed, missed another)."""
    out = []
    for key, row in answers.items():
        rows = row.get("answer") if key.startswith("walk:") else None
        if isinstance(rows, list):
            ids = [dumps(r.get("id")) if isinstance(r, dict) and "id" in r else dumps(r) for r in rows]
            if len(ids) != len(set(ids)):
                out.append(key)
    return out


def _window(before, after, width):
    """Both answers' texts from a little before their first difference."""
    a, b = dumps(before), dumps(after)
    first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    start = max(0, first - width // 4) if max(len(a), len(b)) > width else 0

    def cut(text):
        head = f"...(from char {start}) " if start else ""
        tail = f"... ({len(text)} chars)" if len(text) > start + width else ""
        return head + text[start:start + width] + tail
    return cut(a), cut(b)


def _label(key):
    """The method (or write, or stored table) an answer's key names."""
    words = key.split(" ")
    if words[0] in ("write", "look"):
        return f"{words[0]} {words[2]}"
    if words[0] == "stored":
        return " ".join(words[:3])
    return words[1]


def compare(before, after, seeds, keep, width, no_shim):
    folder = keep or tempfile.mkdtemp(prefix="read-answers-compare-")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    differences = 0
    compared = 0
    methods = set()
    by_method = {}
    # The statements each call ran: reported beside the answers, as a build
    # may word a statement otherwise and answer the same.
    statement_calls = 0
    statement_differences = {}
    plan_calls = 0
    plan_differences = {}
    try:
        for seed in seeds:
            paths = {}
            for side, python in (("before", before), ("after", after)):
                paths[side] = os.path.join(folder, f"{side}-{seed}.jsonl")
                argv = [python, os.path.abspath(__file__), "run", "--seed", str(seed), "--out", paths[side]]
                if no_shim:
                    argv.append("--no-shim")
                code = subprocess.run(argv, timeout=1800).returncode
                if code:
                    sys.exit(f"read_answers: the {side} run of seed {seed} failed ({code})")
            a, b = _load(paths["before"]), _load(paths["after"])
            a.pop("summary", None)
            b_summary = b.pop("summary", None)
            print(f"seed {seed}: {len(a)} answers before, {len(b)} after; {b_summary}")
            for side, answers in (("before", a), ("after", b)):
                repeated = _walks_with_repeats(answers)
                if repeated:
                    print(f"  {side}: {len(repeated)} walks show a row twice or miss one: {', '.join(repeated)}")
            for key in list(a) + [k for k in b if k not in a]:
                if key.startswith("plan "):
                    plan_calls += 1
                    if a.get(key) != b.get(key):
                        example = plan_differences.setdefault(_label(key[5:]), [0, key, a.get(key), b.get(key)])
                        example[0] += 1
                    continue
                if key.startswith(("call ", "walk:")):
                    methods.add(key.split(" ")[1])
                compared += 1
                row_a, row_b = dict(a.get(key) or {"absent": True}), dict(b.get(key) or {"absent": True})
                texts_a, texts_b = row_a.pop("statements", None), row_b.pop("statements", None)
                if texts_a is not None or texts_b is not None:
                    statement_calls += 1
                    if texts_a != texts_b:
                        example = statement_differences.setdefault(_label(key), [0, key, texts_a, texts_b])
                        example[0] += 1
                if row_a != row_b:
                    differences += 1
                    label = _label(key)
                    by_method[label] = by_method.get(label, 0) + 1
                    print(f"DIFF seed {seed} {key}")
                    shown_before, shown_after = _window(row_a, row_b, width)
                    print(f"  before: {shown_before}")
                    print(f"  after:  {shown_after}")
                    rows = _what_differs(row_a, row_b)
                    if rows:
                        print(f"  {rows}")
    finally:
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)
    seeds_text = ",".join(map(str, seeds))
    if statement_differences:
        print(f"statements: {sum(v[0] for v in statement_differences.values())} of {statement_calls} calls ran "
              f"other statement texts; by method, with the first such call:")
        for label, (n, key, texts_a, texts_b) in sorted(statement_differences.items()):
            only_a = [t for t in texts_a or [] if t not in (texts_b or [])]
            only_b = [t for t in texts_b or [] if t not in (texts_a or [])]
            print(f"  {label}: {n} calls, e.g. {key}")
            for t in only_a:
                print(f"    before only: {t[:width]}")
            for t in only_b:
                print(f"    after only:  {t[:width]}")
            if not only_a and not only_b:
                print("    the same texts, run in another order or number")
    else:
        print(f"statements: the same statement texts in all {statement_calls} calls")
    if plan_differences:
        print(f"plans: {sum(v[0] for v in plan_differences.values())} of {plan_calls} calls' statements planned "
              f"otherwise; by method, with the first such call:")
        for label, (n, key, plans_a, plans_b) in sorted(plan_differences.items()):
            print(f"  {label}: {n} calls, e.g. {key[5:]}")
            print(f"    before: {dumps((plans_a or {}).get('plans'))[:width]}")
            print(f"    after:  {dumps((plans_b or {}).get('plans'))[:width]}")
    else:
        print(f"plans: the same plans in all {plan_calls} calls")
    if differences:
        print(f"{differences} differences in {compared} answers compared ({len(methods)} read methods, "
              f"seeds {seeds_text}); by method:")
        for label, n in sorted(by_method.items()):
            print(f"  {label}: {n}")
        return 1
    print(f"no difference: {compared} answers compared ({len(methods)} read methods, seeds {seeds_text})")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    r = sub.add_parser("run", help="one build's answers for one seed, as JSON lines")
    r.add_argument("--seed", type=int, required=True)
    r.add_argument("--out", required=True)
    r.add_argument("--no-shim", action="store_true", help="the machine's own ids and clock (masked)")
    c = sub.add_parser("compare", help="two builds' answers over several seeds")
    c.add_argument("before", help="the Python interpreter of the build before")
    c.add_argument("after", help="the Python interpreter of the build after")
    c.add_argument("--seeds", default="1,2,3,4")
    c.add_argument("--keep", help="a folder to keep the answer files in")
    c.add_argument("--width", type=int, default=400, help="characters of each answer a difference prints")
    c.add_argument("--no-shim", action="store_true")
    args = parser.parse_args(argv)
    if args.mode == "run":
        return run(args.seed, args.out, not args.no_shim)
    return compare(args.before, args.after, [int(s) for s in args.seeds.split(",")], args.keep, args.width,
                   args.no_shim)


if __name__ == "__main__":
    sys.exit(main())
