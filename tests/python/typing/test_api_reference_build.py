"""The API reference built by scripts/docs.sh from the module beside its
stub: pdoc reads the stub without complaint, so attribute types and method
signatures on the page are the stub's."""
import html
import os
import re
import subprocess
import sys

import pytest

import kestrune_embedded as ke
from stub_and_values_support import ROOT
from stub_and_values_support import stub_tree, commerce, db_path, raw  # noqa: F401 (fixtures)

# Beside the other reference tests, on one worker (--dist loadgroup).
pytestmark = pytest.mark.xdist_group("api_reference")


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    out = tmp_path_factory.mktemp("docs") / "api"
    env = dict(os.environ, PYTHON=sys.executable, DOCS_OUT=str(out),
               PYTHONPATH=os.path.dirname(ke.__file__))
    done = subprocess.run(["bash", "scripts/docs.sh"], cwd=ROOT, env=env, capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    text = (out / "kestrune_embedded.html").read_text(encoding="utf-8")
    return done.stderr, html.unescape(re.sub(r"<[^>]+>", "", text))


def test_pdoc_reads_the_stub_without_complaint(page):
    stderr, _ = page
    assert "stub" not in stderr.lower() and "warn" not in stderr.lower(), stderr


@pytest.mark.parametrize("shown", [
    "amount_exact: str",
    "customers: Customers",
    "compare_at_price: float | None",
    "create_refund_exact(\tself,\tpayment_id: str,\tamount: str,\treason: str | None = None,",
])
def test_the_page_shows_the_stubs_types(page, shown):
    _, text = page
    assert re.sub(r"\s+", " ", shown) in re.sub(r"\s+", " ", text)
