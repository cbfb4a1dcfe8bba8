"""What the indexes 086_indexes_a_longer_one_serves dropped served and cost,
and what opening a store of the build before it costs and leaves.

The stores are bench/store_growth_bench.py's (a day of trade copied back in
time to 1,000 and 300,000 orders), kept in --dir and made once by whichever
build runs first: make them with the build before 086 to measure the
upgrade. Each run works on copies:

- the upgrade: a copy of the kept store opened by this build, timed, with
  the bytes of its -wal and of its free pages after the opening (a store
  that already has this build's scripts opens with none due);
- "before": the upgraded copy with the dropped indexes made again (their
  texts from the scripts that made them), "after": the upgraded copy as it
  is. Both are opened by this build, and every statement the engine runs
  for store_growth_bench's calls (first pages, reports, a return, the
  three-way match) and for its everyday writes is captured on both with
  SQLite's steps (SQLITE_STMTSTATUS_VM_STEP) and planned on both. Each
  statement whose plan on "before" reads a dropped index must have, on
  "after", the same plan with the longer index in its place and the same
  steps; the ones that differ are printed (none is the goal);
- the writes of store_growth_bench.write_calls alternated between the two
  copies, medians in ms, and their steps.

    python bench/prefix_index_bench.py [--dir DIR] [--sizes 1000,300000] [--rounds 40]

Measured on the development machine (shared with other builds, so times
move by up to 1.5x between runs), the build before 086 making the stores:
see the figures in docs/costs.md ("What an upgrade costs and leaves", and
the paragraph on the indexes 086 dropped).
"""
import argparse
import ctypes
import os
import re
import shutil
import sqlite3
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import store_growth_bench as growth  # noqa: E402

import kestrune_embedded as ke  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]
SCRIPTS = sorted((ROOT / "engine" / "storage" / "migrations").glob("*.sql"))
SCRIPT = ROOT / "engine" / "storage" / "migrations" / "086_indexes_a_longer_one_serves.sql"

_LIB = ctypes.CDLL("libsqlite3.so.0")
_TRACE_STMT, _TRACE_PROFILE = 0x01, 0x02
_VM_STEP = 4
_TRACE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
_ENTRY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
_LIB.sqlite3_sql.restype = ctypes.c_char_p
_LIB.sqlite3_sql.argtypes = [ctypes.c_void_p]
_LIB.sqlite3_db_handle.restype = ctypes.c_void_p
_LIB.sqlite3_db_handle.argtypes = [ctypes.c_void_p]
_LIB.sqlite3_db_filename.restype = ctypes.c_char_p
_LIB.sqlite3_db_filename.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_LIB.sqlite3_stmt_status.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_LIB.sqlite3_trace_v2.argtypes = [ctypes.c_void_p, ctypes.c_uint, _TRACE, ctypes.c_void_p]
_LIB.sqlite3_auto_extension.argtypes = [_ENTRY]
_LIB.sqlite3_cancel_auto_extension.argtypes = [_ENTRY]


class StepRecorder:
    """Every statement run on the connections opened while it is installed,
    as prepared, with its steps, by the file it ran on."""

    def __init__(self):
        self.steps = {}  # file -> {sql: [steps of each run]}
        self.active = False
        self._trace = _TRACE(self._on_event)
        self._entry = _ENTRY(self._attach)
        assert _LIB.sqlite3_auto_extension(self._entry) == 0

    def _attach(self, db, _error, _api):
        _LIB.sqlite3_trace_v2(db, _TRACE_PROFILE, self._trace, None)
        return 0

    def _on_event(self, _kind, _context, statement, _nanoseconds):
        steps = _LIB.sqlite3_stmt_status(statement, _VM_STEP, 1)
        if self.active:
            sql = (_LIB.sqlite3_sql(statement) or b"").decode("utf-8")
            name = (_LIB.sqlite3_db_filename(_LIB.sqlite3_db_handle(statement), b"main") or b"").decode()
            self.steps.setdefault(os.path.basename(name), {}).setdefault(sql, []).append(steps)
        return 0


def dropped():
    """{dropped index: the longer index that serves its reads}, from the script's lines."""
    text = SCRIPT.read_text(encoding="utf-8")
    return dict(re.findall(r"^DROP INDEX IF EXISTS (\w+);\s*-- read from (\w+)", text, re.MULTILINE))


def creations(names):
    """The CREATE INDEX text of each named index, from the last script that made it."""
    out = {}
    for script in SCRIPTS:
        for m in re.finditer(r"CREATE\s+INDEX\s+IF\s+NOT\s+EXISTS\s+(\w+)\s+ON\s+[^;]+;",
                             script.read_text(encoding="utf-8"), re.IGNORECASE):
            if m.group(1) in names:
                out[m.group(1)] = m.group(0)
    missing = set(names) - set(out)
    assert not missing, f"no script makes {missing}"
    return out


def plan_of(raw, sql):
    text = "EXPLAIN QUERY PLAN " + sql
    try:
        raw.execute(text, ()).fetchall()
        count = 0
    except sqlite3.ProgrammingError as e:
        count = int(re.search(r"uses (\d+)", str(e)).group(1))
    return [row[3] for row in raw.execute(text, (None,) * count).fetchall()]


def fresh_copy(master, path):
    fresh_copy_absent(path)
    shutil.copyfile(master, path)


def upgrade(master, work):
    """Opens a copy of the kept store with this build: seconds, -wal bytes
    and free-page bytes after the opening, and the scripts it applied."""
    path = os.path.join(work, "upgraded-" + os.path.basename(master))
    fresh_copy(master, path)
    raw = sqlite3.connect(path)
    known = {r[0] for r in raw.execute("SELECT name FROM _migrations")}
    raw.close()
    started = time.perf_counter()
    shop = ke.Commerce(path)
    seconds = time.perf_counter() - started
    wal = os.path.getsize(path + "-wal") if os.path.exists(path + "-wal") else 0
    raw = sqlite3.connect(path)
    free = raw.execute("PRAGMA freelist_count").fetchone()[0] * raw.execute("PRAGMA page_size").fetchone()[0]
    size = os.path.getsize(path)
    applied = [r[0] for r in raw.execute("SELECT name FROM _migrations") if r[0] not in known]
    raw.close()
    del shop
    return path, {"seconds": seconds, "wal_bytes": wal, "free_bytes": free, "file_bytes": size, "applied": applied}


def compare_statements(paths, recorder, served):
    """(statements whose plan on "before" read a dropped index, those of
    them read otherwise or in other steps on "after")."""
    steps = {label: recorder.steps.get(os.path.basename(path), {}) for label, path in paths.items()}
    plans = {label: sqlite3.connect(path, isolation_level=None, cached_statements=0)
             for label, path in paths.items()}
    for conn in plans.values():
        for name, arity in (("decimal_sum", 1), ("decimal_sum_product", 2)):
            conn.create_aggregate(name, arity, _NoAggregate)
    named, differ = [], []
    for sql, runs in steps["before"].items():
        try:
            before = plan_of(plans["before"], sql)
        except sqlite3.Error:
            continue  # a statement of a temporary object, or one a plain connection cannot prepare
        indexes = {index for index in served for line in before if re.search(r"\bINDEX %s\b" % index, line)}
        if not indexes:
            continue
        named.append((sql, indexes))
        after = plan_of(plans["after"], sql)
        after_steps = steps["after"].get(sql)
        same_plan = len(after) == len(before) and all(
            same_loop(plans["before"], plans["after"], b, a, served) for b, a in zip(before, after))
        if not same_plan or after_steps is None or sorted(after_steps) != sorted(runs):
            differ.append((sql, before, after, runs, after_steps))
    for conn in plans.values():
        conn.close()
    return named, differ


def with_dropped_made_again(path, served):
    raw = sqlite3.connect(path, isolation_level=None)
    for sql in creations(served).values():
        raw.execute(sql)
    raw.close()


def every_list(work, recorder, served):
    """Every list of the surface with each filter, alone and in pairs, as
    the plan test calls them (tests/python/test_list_plans.py), on the plan
    test's small shop with and without the dropped indexes: the statements
    that read a dropped index, and those read otherwise or in other steps."""
    sys.path.insert(0, str(ROOT / "tests" / "python"))
    import test_list_plans as lists  # noqa: E402  (the plan test's shop and calls)
    made = os.path.join(work, "lists.db")
    fresh_copy_absent(made)
    shop = ke.Commerce(made)
    raw = sqlite3.connect(made, isolation_level=None, timeout=30)
    ids = lists._stocked_shop(shop, raw)
    raw.close()
    del shop
    paths = {"before": os.path.join(work, "lists-before.db"), "after": os.path.join(work, "lists-after.db")}
    for path in paths.values():
        fresh_copy(made, path)
    with_dropped_made_again(paths["before"], served)
    shops = {label: ke.Commerce(path) for label, path in paths.items()}
    recorder.active = True
    for shop in shops.values():
        for label in lists.LISTS:
            for kwargs in lists.calls_of(label, ids):
                lists.method_of(shop, label)(**kwargs)
    recorder.active = False
    shops.clear()
    return compare_statements(paths, recorder, served)


def fresh_copy_absent(path):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def compare(master, work, rounds, recorder):
    upgraded, opened = upgrade(master, work)
    with open(master + ".json") as f:
        ids = growth.json.load(f)
    growth.add_billing_cycles(upgraded, ids)
    served = dropped()
    paths = {}
    for label in ("before", "after"):
        paths[label] = os.path.join(work, label + "-" + os.path.basename(master))
        fresh_copy(upgraded, paths[label])
    with_dropped_made_again(paths["before"], served)
    shops = {label: ke.Commerce(path) for label, path in paths.items()}
    calls = {label: growth.write_calls(shop, ids) for label, shop in shops.items()}
    # Every statement of the reads and the writes, once on each copy.
    recorder.active = True
    for label, shop in shops.items():
        for call in list(growth.calls_of(shop, ids).values()) + list(calls[label].values()):
            call()
    recorder.active = False
    named, differ = compare_statements(paths, recorder, served)
    # The writes, alternated between the copies.
    times = {label: {name: [] for name in calls[label]} for label in calls}
    write_steps = {label: {} for label in calls}
    for _ in range(rounds):
        for label in calls:
            for name, call in calls[label].items():
                recorder.steps.pop(os.path.basename(paths[label]), None)
                recorder.active = True
                start = time.perf_counter()
                call()
                times[label][name].append((time.perf_counter() - start) * 1000)
                recorder.active = False
                ran = recorder.steps.get(os.path.basename(paths[label]), {})
                write_steps[label].setdefault(name, []).append(sum(sum(r) for r in ran.values()))
    shops.clear()
    medians = {label: {name: statistics.median(t) for name, t in times[label].items()} for label in times}
    step_medians = {label: {name: statistics.median(s) for name, s in write_steps[label].items()}
                    for label in write_steps}
    return opened, named, differ, medians, step_medians


_INDEX = re.compile(r"\bINDEX (\w+)\b")


def key_columns(raw, index):
    return [(r[2], r[4]) for r in raw.execute(f"PRAGMA index_xinfo({index})") if r[5]]


def same_loop(before_raw, after_raw, before, after, served):
    """Whether a line of the plan after the drop reads as the line before:
    the same words, and where the line before read a dropped index, an
    index that leads with its columns (the longer one, or another such) by
    the same terms; a scan of a whole covering index (a count) may read any
    other, and does the same steps."""
    used = _INDEX.search(before)
    if not used or used.group(1) not in served:
        return before == after
    other = _INDEX.search(after)
    if not other or _INDEX.sub("INDEX ?", before) != _INDEX.sub("INDEX ?", after):
        return False
    if re.match(r"^SCAN \w+ USING COVERING INDEX \w+$", before):
        return True
    dropped_keys = key_columns(before_raw, used.group(1))
    return key_columns(after_raw, other.group(1))[:len(dropped_keys)] == dropped_keys


class _NoAggregate:
    def step(self, *values):
        pass

    def finalize(self):
        return None


def print_statements(title, named, differ, served):
    read = {index for _sql, indexes in named for index in indexes}
    print("%s: %d statements read %d of the dropped indexes; read otherwise or in other steps: %d (goal 0)"
          % (title, len(named), len(read), len(differ)))
    for sql, before, after, runs, after_steps in differ:
        print("  %s\n    before %s steps %s\n    after  %s steps %s" % (sql, before, runs, after, after_steps))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", default=os.path.join(growth.tempfile.gettempdir(), "store_growth_bench"))
    parser.add_argument("--sizes", default="1000,300000")
    parser.add_argument("--rounds", type=int, default=40)
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    work = os.path.join(args.dir, "prefix-index-work")
    os.makedirs(work, exist_ok=True)
    recorder = StepRecorder()
    served = dropped()
    print("dropped by 086: %d indexes" % len(served))
    named, differ = every_list(work, recorder, served)
    print_statements("every list of the surface, on the plan test's shop", named, differ, served)
    for size in [int(s) for s in args.sizes.split(",")]:
        master = os.path.join(args.dir, growth.STORE_NAME % size)
        if not os.path.exists(master + ".json"):
            print("making the %d-order store ..." % size, flush=True)
            growth.make_store(master, size)
        opened, named, differ, medians, steps = compare(master, work, args.rounds, recorder)
        print("\n== %d orders" % size)
        print("opening a copy of the kept store: %.2f s, scripts applied %s" % (opened["seconds"], opened["applied"]))
        print("  left: -wal %.1f MB, free pages %.1f MB of a %.1f MB file" % (
            opened["wal_bytes"] / 1e6, opened["free_bytes"] / 1e6, opened["file_bytes"] / 1e6))
        print_statements("the calls and writes of store_growth_bench", named, differ, served)
        print("%-34s %10s %10s %7s %12s %12s" % ("write", "before ms", "after ms", "ratio", "before steps",
                                                  "after steps"))
        for name in medians["before"]:
            b, a = medians["before"][name], medians["after"][name]
            print("%-34s %10.3f %10.3f %7.2f %12d %12d" % (name, b, a, a / b, steps["before"][name],
                                                           steps["after"][name]))


if __name__ == "__main__":
    main()
