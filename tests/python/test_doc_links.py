"""The links of the README and the docs/ pages lead somewhere: a relative
link names a file or folder of the project, and a #fragment names a heading
of the page it leads to (as the rendered page anchors it: lower case, spaces
as hyphens, punctuation dropped). A chapter moved from one page to another
leaves no link pointing into the page it left."""
import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PAGES = ["README.md"] + sorted(str(p.relative_to(ROOT)) for p in (ROOT / "docs").glob("*.md"))
LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def prose(page):
    return FENCE.sub("", (ROOT / page).read_text(encoding="utf-8"))


def anchor(heading):
    text = heading.strip().lower().replace("`", "")
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    return {anchor(h) for h in re.findall(r"^#+ (.+)$", prose(page), re.M)}


@pytest.mark.parametrize("text, expected", [
    ("Pull (`GET /api/v1/events`)", "pull-get-apiv1events"),
    ("A sequencer that lost events", "a-sequencer-that-lost-events"),
    ("x402 payments, check by check", "x402-payments-check-by-check"),
])
def test_anchor(text, expected):
    assert anchor(text) == expected


@pytest.mark.parametrize("page", PAGES)
def test_each_link_leads_to_a_file_and_a_heading_of_it(page):
    broken = []
    for target in LINK.findall(prose(page)):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, fragment = target.partition("#")
        resolved = (ROOT / page).parent / path if path else ROOT / page
        if not resolved.exists():
            broken.append(f"{target}: no such file")
        elif fragment and fragment not in anchors(str(resolved.resolve().relative_to(ROOT))):
            broken.append(f"{target}: no such heading")
    assert broken == []
