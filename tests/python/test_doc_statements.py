"""What the README and the docs/ pages state about sharing, restoring and
refusing a shop is so, and each rule is stated in one place that the
others point at: every folder mode the material gives a group is 3770 and
the sharing steps say why; the rule against a rename under live workers
has one section, which the restore steps and "Whom a shared shop trusts"
link to; that paragraph says whom a reader of the file is trusted with and
what the owner does instead; and the time the rounds in doubt take, as the
docs and the stage's header give it, is the sum of the pauses in the
stage's code, and the longest wait for a last close the docs give is the
stage's own bound. Nothing here imports the module."""
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PAGES = ["README.md"] + sorted(str(p.relative_to(ROOT)) for p in (ROOT / "docs").glob("*.md"))
THREADS = "docs/threads_and_processes.md"
BACKUP = "docs/backup_and_durability.md"
RENAME_HEADING = "Renaming the shop under live workers"
RENAME_ANCHOR = "renaming-the-shop-under-live-workers"
ROUNDS_CODE = ROOT / "engine" / "storage" / "opening" / "log_of_another_file.cpp"
ROUNDS_HEADER = ROOT / "engine" / "storage" / "opening" / "log_of_another_file.hpp"


def folded(text):
    """White space folded, so that a statement is found whatever the line breaks."""
    return " ".join(text.split())


def page(name):
    return folded((ROOT / name).read_text(encoding="utf-8"))


def between(text, start, end):
    """The text from `start` up to `end` after it (both must be there)."""
    assert start in text, start
    part = text[text.index(start):]
    assert end in part, end
    return part[: part.index(end)]


def whom_a_shared_shop_trusts():
    return between(page(THREADS), "Whom a shared shop trusts:", "Upgrading: a shop shared at")


def test_every_folder_mode_the_material_gives_a_group_is_3770_and_the_sharing_steps_say_why():
    """A folder of the group made any other way (1770: no set-group-ID bit)
    gets the `-wal` and `-shm` of a member's own `sqlite3` in that member's
    group, and every other user is refused until it closes."""
    given = [(name, mode) for name in PAGES for mode in re.findall(r"\bchmod ([0-7]{3,4})\b", page(name))]
    group_folders = [(name, mode) for name, mode in given if int(mode, 8) & 0o070 == 0o070]
    assert (THREADS, "3770") in group_folders, given
    assert [(name, mode) for name, mode in group_folders if mode != "3770"] == []
    steps = between(page(THREADS), "Sharing a shop with a group", "Whom a shared shop trusts:")
    (step,) = [s for s in re.split(r" (?=\d\. )", steps) if "`chmod 3770 <folder>`" in s]
    assert "set-group-ID" in step and "`sqlite3`" in step and "own group" in step, step
    assert "not needed" not in steps


def test_a_rename_under_live_workers_has_one_section_that_the_restore_steps_and_the_trust_paragraph_link_to():
    headings = [(name, h) for name in PAGES
                for h in re.findall(r"^#+ (.+)$", (ROOT / name).read_text(encoding="utf-8"), re.M)
                if h.strip() == RENAME_HEADING]
    assert headings == [(BACKUP, RENAME_HEADING)]
    rule = between(page(BACKUP), "## " + RENAME_HEADING, "## Durability and versions")
    for said in ("the engine's or the host's own `sqlite3`", "destroyed", "release every worker before any rename",
                 "restore into a new folder"):
        assert said in rule, said
    restore_steps = between(page(BACKUP), "To restore a backup to", "`examples/backup_restore.py`")
    assert "](#%s)" % RENAME_ANCHOR in restore_steps
    assert "](backup_and_durability.md#%s)" % RENAME_ANCHOR in whom_a_shared_shop_trusts()


def test_whom_a_shared_shop_trusts_says_a_reader_is_trusted_not_to_hold_its_locks_and_what_the_owner_does():
    trust = whom_a_shared_shop_trusts()
    readers = between(trust, "A user who may read the shop's file but not write it", "A team whose")
    for said in ("not to hold its locks", "hand readers a backup", "make them writers of the group"):
        assert said in readers, said
    # Said there once; the trust page points at it.
    assert page(THREADS).count("not to hold its locks") == 1
    assert "Whom a shared shop trusts" in between(page("docs/trust.md"), "not to hold its locks", "there.")


# The pause rule of the stage's rounds as the code writes it, white space
# folded: a change there must be modelled in rounds_pause_ms() and the
# figure given anew in the docs and the header.
PAUSE_RULE = folded("""
constexpr milliseconds pause_before_round(int round) {
  if (round <= kTightRounds) return kTightPause;
  milliseconds pause = kTightPause;
  for (int i = kTightRounds; i < round && pause < kLongestPause; ++i) pause *= 2;
  return pause;
}""")
ROUNDS_LOOP = folded("""
  for (int round = 1; round < kAgreeingRounds; ++round) {
    std::this_thread::sleep_for(pause_before_round(round));""")


def rounds_pause_ms():
    """The milliseconds an opening whose rounds all agree sleeps between them."""
    code = folded(ROUNDS_CODE.read_text(encoding="utf-8"))
    assert PAUSE_RULE in code and ROUNDS_LOOP in code, "the rounds' pauses changed: model them here anew"

    def constant(pattern):
        found = re.findall(pattern, code)
        assert len(found) == 1, pattern
        return int(found[0])

    rounds = constant(r"constexpr int kAgreeingRounds = (\d+);")
    tight = constant(r"constexpr milliseconds kTightPause\{(\d+)\};")
    tight_rounds = constant(r"constexpr int kTightRounds = (\d+);")
    longest = constant(r"constexpr milliseconds kLongestPause\{(\d+)\};")

    def pause(round_):
        if round_ <= tight_rounds:
            return tight
        pause_ = tight
        i = tight_rounds
        while i < round_ and pause_ < longest:
            pause_ *= 2
            i += 1
        return pause_

    return sum(pause(r) for r in range(1, rounds))


def test_the_time_the_rounds_in_doubt_take_is_the_sum_of_their_pauses_in_the_docs_and_the_header():
    total = rounds_pause_ms()
    figure = round(total, -1)
    told = re.findall(r"the rounds, spread over about (\d+) ms where the first is in doubt", page(THREADS))
    assert told == [str(figure)], (told, total)
    header = re.findall(r"rounds spread over about (\d+) ms \(their pauses add up to (\d+) ms\)",
                        folded(ROUNDS_HEADER.read_text(encoding="utf-8")).replace("// ", ""))
    assert header == [(str(figure), str(total))], (header, total)


def test_the_wait_for_a_last_close_is_the_stages_own_in_the_docs():
    code = folded(ROUNDS_CODE.read_text(encoding="utf-8"))
    (longest,) = re.findall(r"constexpr milliseconds kLongestCloseWait\{(\d+)\};", code)
    assert "waited < kLongestCloseWait" in code, "the close wait changed: read its bound here anew"
    told = re.findall(r"the opening waits for it to end \(up to (\d+) s, then SQLite's own wait", page(THREADS))
    assert told == [str(int(longest) // 1000)] and int(longest) % 1000 == 0, (told, longest)
