"""The fenced code blocks of a Markdown page, as the README and the docs/
pages are tested: each ```python block is a program of its own, and a
```text block that follows one directly (nothing but prose between them) is
what it prints, "…" standing for a run of non-blank characters drawn at run
time."""
import re

# The README and the chapters moved from it into pages of their own: the
# blocks of each are checked as the README's are (each runs, and prints its
# text block where one follows, test_readme.py; each passes mypy --strict and pyright's strict
# mode, typing/test_stub_mypy.py and typing/test_readme_pyright.py).
README_PAGES = ("README.md", "docs/threads_and_processes.md", "docs/costs.md", "docs/backup_and_durability.md",
                "docs/kernel.md", "docs/sync.md", "docs/trust.md", "docs/x402.md")

# Reference pages whose every block is a recipe with its output
# (test_doc_pages.py, typing/test_doc_pages_typing.py).
RECIPE_PAGES = ("docs/kernel_commands.md", "docs/kernel_outbox.md")

FENCE = re.compile(r"^```([A-Za-z]*)\n(.*?)^```\n", re.S | re.M)


def fenced_blocks(text):
    """(language, code, heading above it, the following text block or None)."""
    found = []
    for m in FENCE.finditer(text):
        # A comment line of an earlier block ("# then ...") is no heading.
        headings = re.findall(r"^#+ (.+)$", FENCE.sub("", text[: m.start()]), re.M)
        found.append((m.group(1), m.group(2), headings[-1] if headings else ""))
    blocks = []
    for i, (lang, code, heading) in enumerate(found):
        following = found[i + 1] if i + 1 < len(found) else None
        expected = following[1] if following and following[0] == "text" else None
        blocks.append((lang, code, heading, expected))
    return blocks


def python_blocks(text):
    """(heading, code, expected output or None) of each ```python block."""
    return [(heading, code, expected) for lang, code, heading, expected in fenced_blocks(text) if lang == "python"]


def page_python_blocks(root, pages=README_PAGES):
    """(page, heading, code, expected output or None) of each ```python block
    of the pages, in page order."""
    return [(page, heading, code, expected) for page in pages
            for heading, code, expected in python_blocks((root / page).read_text(encoding="utf-8"))]


def output_pattern(expected):
    return "\n".join(
        "[^\\s]+".join(re.escape(chunk) for chunk in line.split("…")) for line in expected.rstrip("\n").split("\n"))
