"""Every method of every API object refuses bad argument lists with texts
that name that very method and match its text signature: a method's
declaration, its name in messages and its signature cannot drift apart."""
import pytest

import kestrune_embedded as ke


def api_objects():
    c = ke.Commerce(":memory:")
    objects = {"Commerce": c, "VectorSearch": c.vector("key")}
    for name in dir(c):
        if not name.startswith("_"):
            value = getattr(c, name)
            if not callable(value):
                objects[type(value).__name__] = value
    return objects


def methods(obj):
    for name, entry in type(obj).__dict__.items():
        if name.startswith("_") or type(entry).__name__ != "method_descriptor":
            continue
        params = [p.strip() for p in entry.__text_signature__.strip("()").split(",")]
        params = [p for p in params if p and p != "$self"]
        yield name, [p.split("=")[0] for p in params], [p for p in params if "=" not in p]


def type_error_text(fn, *args, **kwargs):
    try:
        fn(*args, **kwargs)
    except TypeError as e:
        return str(e)
    except BaseException as e:  # noqa: BLE001 - shown in the assertion
        return f"{type(e).__name__}: {e}"
    return "no error"


def quoted(names):
    q = [f"'{n}'" for n in names]
    if len(q) == 1:
        return q[0]
    if len(q) == 2:
        return f"{q[0]} and {q[1]}"
    return ", ".join(q[:-1]) + ", and " + q[-1]


def test_every_method_names_itself_in_argument_errors():
    mismatches = []
    checked = 0
    for class_name, obj in sorted(api_objects().items()):
        for method, names, required in methods(obj):
            fn = getattr(obj, method)
            full = f"{class_name}.{method}()"
            n, r = len(names), len(required)
            if n == 0:
                # a method without parameters only has to refuse, naming itself
                for args, kwargs in [((None,), {}), ((), {"__bogus__": 1})]:
                    if not type_error_text(fn, *args, **kwargs).startswith(full + " "):
                        mismatches.append((full, type_error_text(fn, *args, **kwargs), "refused"))
                checked += 1
                continue
            expected = [
                ((), {"__bogus__": 1}, f"{full} got an unexpected keyword argument '__bogus__'"),
                (
                    (None,) * (n + 1),
                    {},
                    f"{full} takes {n} positional arguments but {n + 1} were given"
                    if r == n
                    else f"{full} takes from {r} to {n} positional arguments but {n + 1} were given",
                ),
            ]
            if required:
                s = "s" if r > 1 else ""
                expected.append(((), {}, f"{full} missing {r} required positional argument{s}: {quoted(required)}"))
                expected.append(((None,) * r, {names[0]: None}, f"{full} got multiple values for argument '{names[0]}'"))
            for args, kwargs, message in expected:
                got = type_error_text(fn, *args, **kwargs)
                if got != message:
                    mismatches.append((full, got, message))
            checked += 1
    assert checked >= 100
    assert mismatches == []
