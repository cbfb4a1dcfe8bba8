"""Every text signature the module shows is the one the table lists
(text_signatures.py), and every keyword a signature names is taken by that
name: a signature, built from a member's parameter list, and the names its
arguments are taken by cannot differ."""
import json

import pytest

import kestrune_embedded as ke
from registry_data import CLASSES
from text_signatures import CONSTRUCTORS, FUNCTIONS, METHODS

# Passed for every keyword: no conversion takes it, so a call whose keywords
# are all recognised stops at its first argument's conversion (or at a
# missing required argument) before any work is done.
UNCONVERTIBLE = object()
# Constructors that open files: called once each, apart.
FILE_OPENING = {"Commerce": "db_path", "SyncRuntime": "config_json"}


def live_methods(cls):
    """The class's methods as Python lists them (static ones included), by name."""
    return {name: getattr(cls, name) for name, entry in vars(cls).items()
            if type(entry).__name__ in ("method_descriptor", "staticmethod")}


def differences(shown, listed, kind):
    """One line per member whose text signature the module shows otherwise
    than the table lists, naming the member and both texts."""
    out = []
    for name in sorted(set(shown) | set(listed)):
        if name not in listed:
            out.append(f"{kind} {name}: shown {shown[name]!r}, not in the table")
        elif name not in shown:
            out.append(f"{kind} {name}: listed {listed[name]!r}, not shown by the module")
        elif shown[name] != listed[name]:
            out.append(f"{kind} {name}: shown {shown[name]!r}, listed {listed[name]!r}")
    return out


def test_every_member_has_its_row():
    found = differences({name: getattr(ke, name).__text_signature__ for name in FUNCTIONS}, FUNCTIONS, "function")
    constructors = {name: getattr(ke, name).__text_signature__ for name in CLASSES
                    if getattr(ke, name).__text_signature__ is not None}
    found += differences(constructors, CONSTRUCTORS, "constructor")
    methods = {}
    for name in CLASSES:
        shown = {m: fn.__text_signature__ for m, fn in live_methods(getattr(ke, name)).items()}
        if shown:
            methods[name] = shown
    for name in sorted(set(methods) | set(METHODS)):
        found += differences({f"{name}.{m}": t for m, t in methods.get(name, {}).items()},
                             {f"{name}.{m}": t for m, t in METHODS.get(name, {}).items()}, "method")
        # ... in declaration order, as the table lists them.
        shown, listed = list(methods.get(name, {})), list(METHODS.get(name, {}))
        if set(shown) == set(listed) and shown != listed:
            found.append(f"class {name}: methods in the order {shown}, listed {listed}")
    assert not found, ("text signatures that differ from tests/python/text_signatures.py:\n  "
                       + "\n  ".join(found))


def signature_names(text):
    """The parameter names of a text signature, without $self."""
    params = [p.strip() for p in text.strip("()").split(",")]
    return [p.split("=")[0] for p in params if p and p != "$self"]


def unexpected_keyword(fn, full_name, keyword):
    """The text of the TypeError the argument parser raises for a keyword it
    does not know, or None when the call got past the keywords."""
    try:
        fn(**{keyword: UNCONVERTIBLE})
    except TypeError as e:
        # Only this text means the keyword was refused: a missing required
        # argument, a refused value or a conversion note is a call that got
        # past the keywords.
        if str(e) == f"{full_name} got an unexpected keyword argument '{keyword}'":
            return str(e)
        assert "unexpected keyword argument" not in str(e), (full_name, keyword, str(e))
    except Exception:  # noqa: BLE001 - any other failure took the keyword
        pass
    return None


def sync_runtime(tmp_path):
    # Nothing listens on the discard port: no call here gets as far as the network.
    engine = {"agent_id": "agent-1", "tenant_id": "tenant-1", "store_id": "store-1", "buffer_capacity": 10,
              "batch_size": 10, "outbox_capacity": 10, "outbox_path": str(tmp_path / "outbox.json")}
    return ke.SyncRuntime(json.dumps({"engine": engine, "sequencer_base_url": "http://127.0.0.1:9",
                                      "agent_key_id": 7}))


def callables(tmp_path):
    """(full name as argument errors spell it, the callable, its text signature)."""
    c = ke.Commerce(":memory:")
    objects = {"Commerce": c, "VectorSearch": c.vector("key"), "SyncRuntime": sync_runtime(tmp_path)}
    for name in dir(c):
        if not name.startswith("_"):
            value = getattr(c, name)
            if not callable(value):
                objects[type(value).__name__] = value
    for name, text in FUNCTIONS.items():
        yield f"{name}()", getattr(ke, name), text
    for name, text in CONSTRUCTORS.items():
        if name not in FILE_OPENING:
            yield f"{name}.__new__()", getattr(ke, name), text
    for class_name, methods in METHODS.items():
        obj = objects.get(class_name)
        for method, text in methods.items():
            static = not text.startswith("($self")
            if obj is None and not static:
                continue
            yield f"{class_name}.{method}()", getattr(obj if obj is not None else getattr(ke, class_name), method), text


def test_every_keyword_of_a_signature_is_taken_by_that_name(tmp_path):
    refused, checked = [], 0
    for full_name, fn, text in callables(tmp_path):
        for keyword in signature_names(text):
            message = unexpected_keyword(fn, full_name, keyword)
            if message is not None:
                refused.append(message)
            checked += 1
    assert refused == [], "keywords of a text signature refused by that name:\n" + "\n".join(refused)
    # Every row's keywords, none left out because no object of its class was
    # at hand; only the two file-opening constructors are checked apart.
    rows = [*FUNCTIONS.values(), *CONSTRUCTORS.values(), *(t for m in METHODS.values() for t in m.values())]
    assert checked == sum(len(signature_names(t)) for t in rows) - len(FILE_OPENING)


def test_a_keyword_no_signature_names_is_refused_with_the_parser_text():
    # The check above would see a refusal: the parser's text for an unknown keyword.
    c = ke.Commerce(":memory:")
    assert unexpected_keyword(c.carts.get, "Carts.get()", "cart_id") == (
        "Carts.get() got an unexpected keyword argument 'cart_id'")
    assert unexpected_keyword(ke.CartAddress, "CartAddress.__new__()", "zip") == (
        "CartAddress.__new__() got an unexpected keyword argument 'zip'")
    assert unexpected_keyword(ke.merkle_root, "merkle_root()", "leaf") == (
        "merkle_root() got an unexpected keyword argument 'leaf'")


@pytest.mark.parametrize("name, keyword", FILE_OPENING.items())
def test_the_file_opening_constructors_take_their_keyword(name, keyword):
    with pytest.raises(Exception) as caught:
        getattr(ke, name)(**{keyword: UNCONVERTIBLE})
    assert "unexpected keyword argument" not in str(caught.value)
