"""The module object: its names, documentation and the three functions' metadata."""
import importlib.util
import re
import sys
import typing

import kestrune_embedded
from registry_data import CLASS_LIST, CLASSES, FUNCTIONS, ROOT
from text_signatures import FUNCTIONS as FUNCTION_SIGNATURES

INTERPRETER_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__all__"}


def test_all_lists_functions_then_classes_in_registration_order():
    all_names = kestrune_embedded.__all__
    assert len(all_names) == 285
    assert all_names == FUNCTIONS + CLASSES
    assert all_names[3:7] == ["Commerce", "SyncRuntime", "SyncEvent", "SyncStatus"]
    assert all_names[-1] == "Erc8004"
    assert len(set(all_names)) == 285


def test_the_class_list_names_every_class_the_bindings_declare():
    # A ClassDecl the list leaves out builds and links, but the module never
    # registers it; one listed twice would be registered twice.
    declared = {}
    for path in sorted((ROOT / "bindings").rglob("*.cpp")):
        for name in re.findall(r"^\s*ClassDecl\s+(\w+)\s*\{", path.read_text(), re.M):
            declared[name] = path.relative_to(ROOT).as_posix()
    left_out = {name: where for name, where in declared.items() if name not in CLASSES}
    assert left_out == {}, f"add them to {CLASS_LIST.relative_to(ROOT)}"
    assert sorted(set(CLASSES) - set(declared)) == []
    assert len(CLASSES) == len(set(CLASSES)) == len(declared)


def test_module_documentation_and_no_other_attributes():
    assert kestrune_embedded.__doc__ == "Kestrune Embedded Commerce - Local-first commerce library"
    assert not hasattr(kestrune_embedded, "__version__")
    extra = set(vars(kestrune_embedded)) - INTERPRETER_ATTRIBUTES - set(kestrune_embedded.__all__)
    # Beside them only the __getattr__ that answers the names of the fixed
    # sets of texts, and the aliases it made and kept (those another test of
    # this process asked for).
    made = {name for name in extra if typing.get_origin(vars(kestrune_embedded)[name]) is typing.Literal}
    assert extra - made == {"__getattr__"}
    assert kestrune_embedded.__getattr__.__self__ is kestrune_embedded


def test_every_registered_name_is_the_class_of_that_name():
    for name in CLASSES:
        cls = getattr(kestrune_embedded, name)
        assert isinstance(cls, type)
        assert cls.__name__ == name


def test_functions_are_bound_to_the_module():
    for name, signature in [
        ("jcs_canonicalize", FUNCTION_SIGNATURES["jcs_canonicalize"]),
        ("payload_plain_hash", FUNCTION_SIGNATURES["payload_plain_hash"]),
        ("merkle_root", FUNCTION_SIGNATURES["merkle_root"]),
    ]:
        fn = getattr(kestrune_embedded, name)
        assert fn.__module__ == kestrune_embedded.__name__
        assert fn.__self__ is kestrune_embedded
        assert fn.__text_signature__ == signature


def test_function_documentation():
    assert kestrune_embedded.jcs_canonicalize.__doc__ == (
        "RFC 8785 JCS canonical-form bytes for a JSON string.\n\n"
        "Returns the canonical UTF-8 byte sequence (callers SHA-256 it themselves\n"
        "when comparing against ground truth)."
    )
    assert kestrune_embedded.payload_plain_hash.__doc__ == (
        "ZEL v1.0 payload-plain hash.\n\n"
        "Equivalent to `sha256(domain.PAYLOAD_PLAIN || optional_salt || jcs(payload))`.\n"
        "Salt, when provided, must be exactly 16 bytes."
    )
    assert kestrune_embedded.merkle_root.__doc__ == (
        "Merkle root for a list of 32-byte leaves.\n\n"
        "Returns a 32-byte digest. Each leaf must be exactly 32 bytes. An empty\n"
        "list yields the empty-tree sentinel from `kestrune-crypto`."
    )


def test_second_module_object_shares_the_class_objects():
    spec = importlib.util.find_spec("kestrune_embedded")
    second = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(second)
    assert second is not kestrune_embedded
    assert second.__all__ == kestrune_embedded.__all__
    for name in CLASSES:
        assert getattr(second, name) is getattr(kestrune_embedded, name)
    assert sys.modules["kestrune_embedded"] is kestrune_embedded
