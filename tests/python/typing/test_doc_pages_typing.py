"""The Python blocks of the kernel's docs/ pages (the signed command, the
outbox relay, the audit chain check) pass mypy --strict and pyright's strict
mode as printed, as the README's blocks do: a reader copies them into a
project checked by either."""
from pathlib import Path

from markdown_blocks import RECIPE_PAGES, python_blocks
from stub_and_values_support import ROOT
from typing_support import pyright_errors, strict_mypy_files


def doc_blocks():
    blocks = {}
    for page in RECIPE_PAGES:
        for number, (_, code, _) in enumerate(python_blocks((ROOT / page).read_text("utf-8")), 1):
            blocks[f"{Path(page).stem}_block_{number}.py"] = code
    assert len(blocks) == 5
    return blocks


def test_each_doc_block_passes_mypy_strict(tmp_path):
    reported, stderr = strict_mypy_files(tmp_path, doc_blocks())
    assert stderr == ""
    assert reported == {}


def test_each_doc_block_passes_pyright_strict(tmp_path):
    assert pyright_errors(tmp_path, doc_blocks()) == {}
