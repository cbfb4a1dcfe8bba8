"""pyright in strict mode accepts each of the README's Python blocks as
printed, as mypy --strict does (test_stub_mypy.py): a reader who copies one
into a project checked by either meets no complaint. Skipped where pyright is
not installed."""
import re

from stub_and_values_support import ROOT
from typing_support import pyright_errors


def readme_blocks():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    return re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)


def test_each_readme_block_passes_pyright_strict(tmp_path):
    blocks = {f"readme_block_{number}.py": block for number, block in enumerate(readme_blocks(), 1)}
    assert len(blocks) >= 5
    reported = pyright_errors(tmp_path, blocks)
    assert reported == {}


def test_the_quickstart_example_passes_pyright_strict(tmp_path):
    # Readers copy the example program into their projects too.
    example = (ROOT / "examples" / "quickstart.py").read_text(encoding="utf-8")
    assert pyright_errors(tmp_path, {"quickstart.py": example}) == {}


def test_the_backup_example_passes_pyright_strict(tmp_path):
    example = (ROOT / "examples" / "backup_restore.py").read_text(encoding="utf-8")
    assert pyright_errors(tmp_path, {"backup_restore.py": example}) == {}
