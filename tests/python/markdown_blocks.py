"""The fenced code blocks of a Markdown page, as the README and the docs/
pages are tested: each ```python block is a program of its own, and a
```text block that follows one directly (nothing but prose between them) is
what it prints, "…" standing for a run of non-blank characters drawn at run
time."""
import re

FENCE = re.compile(r"^```([A-Za-z]*)\n(.*?)^```\n", re.S | re.M)


def fenced_blocks(text):
    """(language, code, heading above it, the following text block or None)."""
    found = []
    for m in FENCE.finditer(text):
        headings = re.findall(r"^#+ (.+)$", text[: m.start()], re.M)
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


def output_pattern(expected):
    return "\n".join(
        "[^\\s]+".join(re.escape(chunk) for chunk in line.split("…")) for line in expected.rstrip("\n").split("\n"))
