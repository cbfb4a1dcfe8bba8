"""The stub writer leaves no stub behind that documentation tools cannot run
as a module, and what it writes for classes that name one another before
their definition runs."""
import importlib.util
import os

import pytest

from stub_and_values_support import ROOT
from stub_and_values_support import stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)


@pytest.fixture(scope="module")
def writer():
    found = importlib.util.spec_from_file_location("write_stub_r39", ROOT / "scripts" / "write_stub.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def tables(attribute_type, default="None"):
    return {
        "functions": [],
        "classes": [
            {"name": "Front", "doc": None, "constructible": False,
             "methods": [{"name": "go", "flags": 0x82, "doc": f"go($self, a={default})\n--\n\n"}],
             "attributes": [{"name": "back", "type": attribute_type, "doc": None, "writable": False}]},
            {"name": "Back", "doc": None, "constructible": False, "methods": [], "attributes": []},
        ],
    }


@pytest.mark.parametrize("attribute_type", ["Back", "Back | None", "list[Back]"])
def test_a_class_named_before_its_definition_runs(writer, tmp_path, monkeypatch, attribute_type):
    monkeypatch.setattr(writer, "read_tables", lambda path: tables(attribute_type))
    assert writer.main(["write_stub.py", "module.so", str(tmp_path)]) == 0
    text = (tmp_path / "kestrune_embedded.pyi").read_text(encoding="utf-8")
    namespace = {"__name__": "stub"}
    exec(compile(text, "stub.pyi", "exec"), namespace)
    assert namespace["Front"].back.fget.__annotations__["return"] == attribute_type


def test_a_stub_that_fails_when_run_is_not_written(writer, tmp_path, monkeypatch):
    monkeypatch.setattr(writer, "read_tables", lambda path: tables("Back", default="undefined_name"))
    with pytest.raises(NameError):
        writer.main(["write_stub.py", "module.so", str(tmp_path)])
    assert os.listdir(tmp_path) == []
