"""pyright in strict mode accepts each Python block of the README and of the
chapters moved from it into docs/ as printed, as mypy --strict does
(test_stub_mypy.py): a reader who copies one into a project checked by
either meets no complaint. Skipped where pyright is not installed."""
from pathlib import Path

from markdown_blocks import README_PAGES, python_blocks
from stub_and_values_support import ROOT
from typing_support import pyright_errors


def readme_blocks():
    blocks = {}
    for page in README_PAGES:
        for number, (_, code, _) in enumerate(python_blocks((ROOT / page).read_text(encoding="utf-8")), 1):
            blocks[f"{Path(page).stem.lower()}_block_{number}.py"] = code
    return blocks


def test_each_readme_block_passes_pyright_strict(tmp_path):
    blocks = readme_blocks()
    assert "readme_block_1.py" in blocks and len(blocks) >= 10
    reported = pyright_errors(tmp_path, blocks)
    assert reported == {}


def test_the_quickstart_example_passes_pyright_strict(tmp_path):
    # Readers copy the example program into their projects too.
    example = (ROOT / "examples" / "quickstart.py").read_text(encoding="utf-8")
    assert pyright_errors(tmp_path, {"quickstart.py": example}) == {}


def test_the_backup_example_passes_pyright_strict(tmp_path):
    example = (ROOT / "examples" / "backup_restore.py").read_text(encoding="utf-8")
    assert pyright_errors(tmp_path, {"backup_restore.py": example}) == {}
