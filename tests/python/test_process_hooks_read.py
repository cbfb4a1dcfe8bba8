"""Every process-wide test hook of the engine is read by the engine tests'
hook check. A hook is a setter `set_<name>` declared in a header of
engine/ beside a getter `<name>()` of the value it set (the getter is what
lets a test put back what it found), a setter whose comment says it is
for tests only, or a setter that returns the hook it replaced (a value of
the type it takes), whatever else it returns or says. The check (tests/engine/process_hooks/process_wide_hooks.hpp)
knows a hook only through an area's reader, a file of tests/engine/ that
registers itself with `add_hook_reader` and names the setter; a hook no
reader names is left changed by a test without a word, and the tests after
it fail in its place."""
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# A setter declared at the start of a line, whatever it returns: nothing, or
# the hook it replaced (a setter that hands back what it replaced is no less
# a hook a test must put back).
SETTER = re.compile(r"^(?!return\b|using\b|#)(\S[^(=]*?)\s*\b(set_(\w+))\((.*?)\)?;?\s*(?:\{.*)?$")
TESTS_ONLY = ("Tests only", "Never set outside tests")
# Setters of process-wide values that are no test's hook, with the reason.
NOT_HOOKS = {
    "set_fork_in_progress": "engine state: the fork handlers set it on both sides of a fork",
}


def comment_above(lines, index):
    """The comment lines and declarations right above line `index`, up to a
    blank line."""
    block = []
    for line in reversed(lines[:index]):
        if not line.strip():
            break
        block.append(line)
    return "\n".join(reversed(block))


def hands_back(returned, params):
    """Whether a setter returns a value of the one type it takes: the hook
    it replaced."""
    returned = returned.strip()
    if returned == "void" or "," in params:
        return False
    taken = re.sub(r"\s*\b\w+\s*$", "", params.strip())  # the parameter's type, without its name
    return bool(taken) and taken == returned


def hooks(engine):
    """{setter: header} of every process-wide hook declared under `engine`."""
    found = {}
    for header in sorted(engine.rglob("*.hpp")):
        lines = header.read_text(encoding="utf-8").split("\n")
        for i, line in enumerate(lines):
            m = SETTER.match(line)
            if not m:
                continue
            returned, setter, value, params = m.groups()
            if not params.strip() or params.strip() == "void":
                continue  # takes nothing: a getter whose name begins with "set_", no setter
            getter = re.compile(r"^\S.*\b%s\(\);" % re.escape(value))
            has_getter = any(getter.match(other) for other in lines)
            tests_only = any(marker in comment_above(lines, i) for marker in TESTS_ONLY)
            if (has_getter or tests_only or hands_back(returned, params)) and setter not in NOT_HOOKS:
                found[setter] = header
    return found


def read_setters(tests):
    """The setters named by the hook readers under `tests`."""
    named = set()
    for source in sorted(tests.rglob("*.cpp")):
        text = source.read_text(encoding="utf-8")
        if "add_hook_reader(" in text:
            named |= set(re.findall(r"\b(set_\w+)\b", text))
    return named


def unread_hooks(engine, tests):
    read = read_setters(tests)
    return ["%s (%s)" % (setter, header.relative_to(engine.parent)) for setter, header in hooks(engine).items()
            if setter not in read]


def test_every_process_wide_test_hook_has_a_reader():
    found = hooks(ROOT / "engine")
    assert len(found) >= 6, found
    missing = unread_hooks(ROOT / "engine", ROOT / "tests" / "engine")
    assert not missing, (
        "test hooks that no reader of tests/engine/ names: add each to its area's reader "
        "(tests/engine/storage/storage_hooks.cpp, tests/engine/sync/sync_hooks.cpp, or a new file that "
        "calls test_hooks::add_hook_reader) as a HookValue whose put_back sets what it found:\n  "
        + "\n  ".join(missing))


def test_a_hook_left_out_of_every_reader_is_found(tmp_path):
    engine, tests = tmp_path / "engine", tmp_path / "tests"
    (engine / "area").mkdir(parents=True)
    (tests / "area").mkdir(parents=True)
    (engine / "area" / "steps.hpp").write_text(
        "// Tests only: called at each step.\nusing Step = void (*)();\nvoid set_step(Step step);\n"
        "// The step set now (a test puts back what it found).\nStep step();\n\n"
        "// Marked only by its getter.\nvoid set_gate(int gate);\nint gate();\n\n"
        "// Engine state, no hook.\nvoid set_fork_in_progress(bool on);\nbool fork_in_progress();\n"
        "// Neither a getter nor a test's.\nvoid set_command_metadata(int row);\n\n"
        "// Tests only: returns the hook it replaced.\nusing Probe = void (*)(int);\nProbe set_probe(Probe probe);\n\n"
        "// Returns the one it replaced.\nconst Table* set_table(const Table* table);\n\n"
        "// A write of a record, no hook.\nResult<Row, Error> set_row_status(Connection& c, int status);\n\n"
        "// Tests only: a getter whose name begins like a setter's.\nStep set_aside_step();\n",
        encoding="utf-8")
    reader = tests / "area" / "area_hooks.cpp"
    reader.write_text("const bool kRead = test_hooks::add_hook_reader(&read);\n"
                      "void read() { out.push_back(hook(&step, &set_step)); }\n", encoding="utf-8")
    assert sorted(hooks(engine)) == ["set_gate", "set_probe", "set_step", "set_table"]
    unread = ["set_gate (engine/area/steps.hpp)", "set_probe (engine/area/steps.hpp)",
              "set_table (engine/area/steps.hpp)"]
    assert unread_hooks(engine, tests) == unread
    # A file that names the setter but registers no reader is no reader.
    (tests / "area" / "gate_test.cpp").write_text("set_gate(1);\n", encoding="utf-8")
    assert unread_hooks(engine, tests) == unread
