"""A failed conversion notes "while processing '<name>'": that name must be the
keyword the caller passed. The converters spell it beside the slot they read,
so a converter reading one slot under another slot's name would send the
caller to the wrong argument; every method is called once per keyword with a
value no converter accepts, and every note it carries must name that keyword."""
import kestrune_embedded as ke

NIL = "00000000-0000-0000-0000-000000000000"


class Unconvertible:
    """No converter takes it: not a str, int, float, bool, list, dict, None
    or input object, and it has no conversion dunders."""

    __slots__ = ()


SKIPPED = ("not reached", "", ())

# What a required parameter before the one under test is given, tried in
# this order until its own conversion passes.
CANDIDATES = [NIL, 1, 1.5, True, [], {}, "USD"]


def api_objects(c):
    objects = {"Commerce": c, "VectorSearch": c.vector("key")}
    for name in dir(c):
        if not name.startswith("_"):
            value = getattr(c, name)
            if not callable(value):
                objects[type(value).__name__] = value
    return objects


def parameters(entry):
    params = [p.strip() for p in entry.__text_signature__.strip("()").split(",")]
    return [(p.split("=")[0], "=" not in p) for p in params if p and p != "$self"]


def outcome(fn, kwargs):
    """(exception type, text, notes) of the call, or None when it passed."""
    try:
        fn(**kwargs)
    except Exception as e:  # noqa: BLE001 - every outcome is recorded
        return type(e).__name__, str(e), tuple(getattr(e, "__notes__", ()))
    return None


def noted(result):
    return [n for n in (result[2] if result else ()) if n.startswith("while processing '")]


def method_outcomes(fn, params):
    """{keyword: outcome} for each keyword given an Unconvertible, every
    required parameter before it given a value its own conversion takes and
    every one after it an Unconvertible too (the arguments are converted in
    order, so those are never reached). The keywords after a required
    parameter that takes no candidate cannot be reached: their outcome is
    SKIPPED (a note naming the wrong parameter can be what refused every
    candidate)."""
    required = [name for name, is_required in params if is_required]
    given = {}
    results = {}
    for i, (name, is_required) in enumerate(params):
        rest = {r: Unconvertible() for r in required if r not in given and r != name}
        results[name] = outcome(fn, {**rest, **given, name: Unconvertible()})
        if not is_required or i + 1 == len(params):
            continue
        after = params[i + 1][0]
        for value in CANDIDATES:
            probe = outcome(fn, {**rest, **given, after: Unconvertible(), name: value})
            if f"while processing '{name}'" not in noted(probe):
                given[name] = value
                break
        else:
            results.update({later: SKIPPED for later, _ in params[i + 1 :]})
            break
    return results


def every_outcome(tmp_path):
    """{"Class.method(keyword)": outcome} over every method of every API object."""
    c = ke.Commerce(str(tmp_path / "notes.db"))
    out = {}
    for class_name, obj in sorted(api_objects(c).items()):
        for method, entry in sorted(type(obj).__dict__.items()):
            if method.startswith("_") or type(entry).__name__ != "method_descriptor":
                continue
            params = parameters(entry)
            if not params:
                continue
            for keyword, result in method_outcomes(getattr(obj, method), params).items():
                out[f"{class_name}.{method}({keyword})"] = result
    return out


def test_every_conversion_note_names_the_keyword_passed(tmp_path):
    outcomes = every_outcome(tmp_path)
    assert len(outcomes) > 1000, len(outcomes)  # the walk found the methods
    wrong = {}
    for call, result in outcomes.items():
        keyword = call[call.index("(") + 1 : -1]
        notes = noted(result)
        # no parameter takes just any object, so every keyword refuses one,
        # and the note names it
        if notes != [f"while processing '{keyword}'"]:
            wrong[call] = result
    assert wrong == {}
