"""Every method and constructor with a defaulted parameter, called with its
defaulted parameters left out, does what the same call does given those
parameters as its signature shows them (`inspect.signature`'s defaults,
`...` passed as `...`): the same result, or the same error. A converter
that drops the declared default (an optional one reading `limit: int = 50`
gives the engine's own default: every row) answers the two calls apart,
and one that needs its argument, given the empty slot of a left-out one,
would read a null pointer; the declaration's default must be what it gives
instead.

Each call runs on a fresh copy of an empty migrated shop, so that neither
call sees what the other wrote. What two such calls cannot share is
exempt from the comparison: ids (UUIDs other than the nil one: each write
draws its own) and instants (RFC 3339 times of the moment of the call) are
compared as their kind only, wherever they appear in a result or in an
error's text, and so are the few fields of a new record the engine draws at
random for each write (DRAWN names each, with why). Everything else of a result is compared: the type, every
public attribute of a record (recursively), each item of a list.

The members and their types are read from the stub, which is made from the
one declaration table; each call's required arguments are values their
converters take, so that every call reaches the conversions of its
defaulted parameters (a call stopped earlier by one of its own arguments
fails the test, naming it). The calls run in processes of their own, each a
share of the members, so a crash fails this test, naming the last member
called, instead of ending pytest; an internal failure of a call
(PanicException) fails it too."""
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parents[1]
SHARES = 8
# {member: {field: why}}: fields of a new record the engine draws at each
# write (a random part, or the moment's clock), compared as drawn only.
DRAWN = {
    "PrintStations.pair()": {"token": "the pairing token is 32 random bytes"},
    "Payments.create()": {"payment_number": "the number holds the moment in milliseconds and random digits"},
    "PurchaseOrders.create_supplier()": {"supplier_code": "the code holds the moment and random digits"},
    "PromotionsApi.create()": {"code": "a promotion created without a code is given one drawn at the write"},
    "SerialsApi.create()": {"serial": "a serial left out is drawn at random"},
}

CALLS = textwrap.dedent(r"""
    import ast, inspect, json, os, re, sys
    share, shares, tests = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    sys.path.insert(0, tests)
    import kestrune_embedded as ke
    from db_template import migrated_copy

    from stub_file import stub_text
    stub = ast.parse(stub_text())
    aliases = {}
    for node in stub.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            value = node.value
            if isinstance(value, ast.Subscript) and ast.unparse(value.value) == "Literal":
                elts = value.slice.elts if isinstance(value.slice, ast.Tuple) else [value.slice]
                aliases[node.target.id] = [e.value for e in elts]

    def value_of(annotation):
        # A value the converter of that type takes.
        text = annotation.replace("builtins.", "")
        for part in [p.strip() for p in text.split("|")]:
            if part in aliases:
                return aliases[part][0]
            if part == "str":
                return "x"
            if part == "bool":
                return False
            if part == "int":
                return 1
            if part == "float":
                return 1.0
            if part.startswith("Sequence[") or part.startswith("list["):
                return []
            if part == "None":
                return None
        raise SystemExit("no value for " + annotation)

    shops = [0]

    def fresh_shop():
        shops[0] += 1
        return ke.Commerce(migrated_copy("shop-%d.db" % shops[0]))

    # The shop's attribute that holds each class's object.
    first = fresh_shop()
    holders = {"Commerce": None}
    for name in dir(first):
        if not name.startswith("_"):
            value = getattr(first, name)
            if not callable(value):
                holders.setdefault(type(value).__name__, name)
    del first

    NIL = "00000000-0000-0000-0000-000000000000"
    ID = re.compile(r"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")
    INSTANT = re.compile(r"\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:?\d{2})?")

    def masked(text):
        text = ID.sub(lambda m: m.group(0) if m.group(0) == NIL else "<id>", text)
        return INSTANT.sub("<instant>", text)

    def comparable(value, depth=0):
        # What two calls on two fresh shops can share (see the docstring).
        if value is None or isinstance(value, (bool, int, float)):
            return value
        if isinstance(value, str):
            return masked(value)
        if isinstance(value, bytes):
            return "bytes:" + value.hex()
        if isinstance(value, (list, tuple)):
            return [comparable(v, depth + 1) for v in value]
        if isinstance(value, dict):
            return {str(k): comparable(v, depth + 1) for k, v in sorted(value.items(), key=lambda kv: str(kv[0]))}
        if depth > 6:
            return type(value).__name__
        if type(value).__module__ in ("builtins", "kestrune_embedded") and type(value).__name__ in dir(ke):
            out = {"type": type(value).__name__}
            for name in dir(value):
                if name.startswith("_"):
                    continue
                try:
                    field = getattr(value, name)
                except Exception as e:  # noqa: BLE001 - a getter's refusal is part of the record
                    out[name] = "raises " + type(e).__name__ + ": " + masked(str(e))
                    continue
                if not callable(field):
                    out[name] = comparable(field, depth + 1)
            return out
        return type(value).__name__ + ":" + masked(str(value))

    # Fields a write draws afresh for each new record, as it draws its id:
    # two fresh shops never share them, whatever the defaults were.
    drawn = json.loads(sys.argv[4])

    def without_drawn(label, result):
        if result[0] == "result" and isinstance(result[1], dict):
            for name in drawn.get(label, {}):
                if name in result[1]:
                    result[1][name] = "<drawn>"
        return result

    stopped, differ = [], []

    def outcome(label, call, values):
        try:
            return ["result", comparable(call())]
        except BaseException as e:  # noqa: BLE001 - a refusal is an outcome, a crash is not
            if type(e).__name__ == "PanicException":
                # The binding's own fault (a left-out argument read), not a refusal.
                stopped.append(label + " failed inside: " + str(e))
            notes = " ".join(getattr(e, "__notes__", []))
            for name in values:
                if "'" + name + "'" in notes:
                    stopped.append(label + " stopped at " + name + ": " + type(e).__name__ + ": " + str(e)
                                   + " " + notes)
            return ["error", type(e).__name__, masked(str(e)), masked(notes)]

    members = []
    for cls in stub.body:
        if not isinstance(cls, ast.ClassDef):
            continue
        for fn in cls.body:
            if not isinstance(fn, ast.FunctionDef) or not fn.args.defaults:
                continue
            static = any(ast.unparse(d).endswith("staticmethod") for d in fn.decorator_list)
            if fn.name == "__init__":
                if cls.name in ("Commerce", "SyncRuntime"):
                    continue  # they open files; their defaults are read by the tests of their own
            elif not static and cls.name not in holders:
                continue
            members.append((cls, fn, static))

    called = 0
    for index, (cls, fn, static) in enumerate(members):
        if index % shares != share:
            continue
        args = fn.args.args if static else fn.args.args[1:]
        required = args[:len(args) - len(fn.args.defaults)]
        if fn.name == "__init__":
            label, live = cls.name + ".__new__()", getattr(ke, cls.name)
            target = lambda: live
        elif static:
            label, live = cls.name + "." + fn.name + "()", getattr(getattr(ke, cls.name), fn.name)
            target = lambda: live
        else:
            label, live = cls.name + "." + fn.name + "()", getattr(getattr(ke, cls.name), fn.name)
            holder = holders[cls.name]

            def target(holder=holder, name=fn.name):
                shop = fresh_shop()
                owner = shop if holder is None else getattr(shop, holder)
                return getattr(owner, name)
        shown = {p.name: p.default for p in inspect.signature(live).parameters.values()
                 if p.default is not inspect.Parameter.empty}
        values = {a.arg: value_of(ast.unparse(a.annotation)) for a in required}
        print("calling " + label, flush=True)
        left_out = outcome(label, lambda: target()(**values), values)
        print("calling " + label + " with " + repr(shown), flush=True)
        given = outcome(label, lambda: target()(**values, **shown), values)
        if without_drawn(label, left_out) != without_drawn(label, given):
            differ.append({"member": label, "shown": repr(shown), "left out": left_out, "given": given})
        called += 1
    print("done " + json.dumps({"called": called, "members": len(members), "stopped": stopped,
                                "differ": differ}), flush=True)
""")


@pytest.mark.parametrize("share", range(SHARES))
def test_every_defaulted_parameter_left_out_is_given_its_default(tmp_path, share):
    done = subprocess.run([sys.executable, "-c", CALLS, str(share), str(SHARES), str(TESTS),
                           json.dumps(DRAWN)], capture_output=True,
                          text=True, cwd=tmp_path, timeout=600, env={**os.environ, "PYTHONFAULTHANDLER": "1"})
    lines = done.stdout.splitlines()
    last = [line for line in lines if line.startswith("calling ")][-1:] or ["nothing called"]
    assert done.returncode == 0 and lines and lines[-1].startswith("done "), (
        "the calls ended with code %d after %s\nstderr:\n%s" % (done.returncode, last[0], done.stderr[-3000:]))
    result = json.loads(lines[-1][len("done "):])
    # Every method that has a defaulted parameter: on a shop's objects and
    # the constructors of the input classes, shared out among the processes.
    assert result["members"] >= 100 and result["called"] >= result["members"] // SHARES, result
    assert result["stopped"] == [], "\n".join(result["stopped"])
    assert result["differ"] == [], "members whose defaults left out and given as shown answer apart:\n" + "\n".join(
        json.dumps(d, indent=1)[:3000] for d in result["differ"])
