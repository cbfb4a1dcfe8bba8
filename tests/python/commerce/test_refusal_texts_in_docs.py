"""docs/threads_and_processes.md's table of the texts an opening is refused
with, checked both ways against one list: `produced_texts` below, which
makes each refusal of the opening by a small layout of its own (as root,
and as real users made for the test). Every row must be a text that list
produces, and every text it produces must be a row's (its quoted text, or
one of the variants its "when" cell quotes): a new refusal is added to the
list and to the table, and a test fails until both hold it. A row that no
layout Python can make produces (a refusal only the engine reaches) names
the engine test that produces it at the end of its "when" cell:
"(engine test `Suite.Name`)", and that test must exist under tests/engine/.

Each row's last cell names the stages of the opening (engine/storage/
opening/way_in.cpp and opening_checks.cpp) that give its text, and the
engine test `OpeningChecksTest.TheDocsRefusalTableHasARowForEveryStageThatRefuses`
holds every stage of those tables to a row: a stage added without a row
fails there, and its row fails here until a layout below makes its text.

A row's text is turned into a pattern: a <placeholder> and "..." match any
text, and so do the example values the docs write out (an absolute path,
"user ann (uid 1000)", "group staff (gid 50)" match any path, user or group;
a number matches any number)."""
import ctypes
import gc
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import pytest

import kestrune_embedded
from group_users_support import BECOME, group_users, ids
from login_users_support import CAN_MAKE_USERS
from sanitizer_support import UNDER_ADDRESS_SANITIZER

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DOC = os.path.join(ROOT, "docs", "threads_and_processes.md")
TABLE_HEADER = "| what follows | when | stage |"
# What every refusal of an opening says before the table's text.
NOT_OPENED = " is not opened: "
# What a refusal that names the path itself follows ("the database file
# <path> is missing but ...", "database path cannot be empty").
DATABASE_ERROR = "Failed to initialize commerce: Database error: "

pytestmark = pytest.mark.skipif(not CAN_MAKE_USERS, reason="needs root and useradd: the rows of a folder of another "
                                "user's, a group's folder and a folder this user may not enter need real users")


def table_lines():
    """Each row of the refusal table as (its quoted text, its "when" cell), in the docs' order (its
    stage cell is the engine test's)."""
    with open(DOC, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(TABLE_HEADER)
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        m = re.match(r'^\| "((?:[^"\\]|\\.)*)" \| (.*) \| (?:`[^`]+`(?:, )?)+ \|$', line)
        assert m, "a row of the table without a quoted text, or without the stages that give it: %s" % line
        rows.append((m.group(1).replace('\\"', '"'), m.group(2)))
    return rows


def table_rows():
    """The quoted text of each row of the refusal table, in the docs' order."""
    return [text for text, _ in table_lines()]


ENGINE_TEST = re.compile(r"\(engine test `(\w+)\.(\w+)`\)$")


def engine_only_rows():
    """{row text: (suite, test)} of the rows an engine test produces."""
    out = {}
    for text, when in table_lines():
        m = ENGINE_TEST.search(when)
        if m:
            out[text] = m.groups()
    return out


def row_variants():
    """Every text the table gives for a refusal: each row's, and the variants
    its "when" cell quotes."""
    out = []
    for text, when in table_lines():
        out.append(text)
        out += [v.replace('\\"', '"') for v in re.findall(r'"((?:[^"\\]|\\.)*)"', when)]
    return out


def engine_test_exists(suite, name):
    pattern = re.compile(r"\bTEST(?:_F|_P)?\(\s*%s\s*,\s*%s\s*\)" % (re.escape(suite), re.escape(name)))
    for folder, _, files in os.walk(os.path.join(ROOT, "tests", "engine")):
        for file in files:
            if file.endswith(".cpp"):
                with open(os.path.join(folder, file), encoding="utf-8") as f:
                    if pattern.search(f.read()):
                        return True
    return False


ROWS = table_rows()

ANY_TEXT = r"<[^>]+>|\.\.\."
USER_OR_GROUP = r"(?:user|group) [^\s()]+ \((?:uid|gid) \d+\)"
PATH = r"/[^\s:(),;\"]*[^\s:(),;\".]"
NUMBER = r"\d+"
PARTS = re.compile("(%s)|(%s)|(%s)|(%s)" % (ANY_TEXT, USER_OR_GROUP, PATH, NUMBER))


def row_pattern(text):
    out, at = [], 0
    for m in PARTS.finditer(text):
        out.append(re.escape(text[at:m.start()]))
        if m.group(1) or m.group(3):
            out.append(".+?")
        elif m.group(2):
            kind = m.group(2).split(" ")[0]
            out.append(r"%s [^\s()]+ \(%sid \d+\)" % (kind, kind[0]))
        else:
            out.append(NUMBER)
        at = m.end()
    out.append(re.escape(text[at:]))
    return re.compile("".join(out), re.S)


def table_part(text):
    """What a refusal's text says after "is not opened: ", or after "Database error: " where it names the
    path itself."""
    if NOT_OPENED in text:
        return text[text.index(NOT_OPENED) + len(NOT_OPENED):]
    return text[len(DATABASE_ERROR):] if text.startswith(DATABASE_ERROR) else text


def refusal_of(path):
    """The table's part of this process's refusal of `path`."""
    try:
        kestrune_embedded.Commerce(path)
    except Exception as e:  # noqa: BLE001 - the refusal's own type is not what is held here
        return table_part(str(e))
    return "opened: " + path


OPEN_AS = BECOME + r"""
try:
    kestrune_embedded.Commerce(sys.argv[4])
    print("opened: " + sys.argv[4])
except Exception as e:
    print(str(e))
"""


def refusal_as(user, shared, path):
    done = subprocess.run([sys.executable, "-c", OPEN_AS, *ids(user, shared), path], capture_output=True,
                          text=True, cwd="/", timeout=120)
    return table_part(done.stdout.strip() or done.stderr.strip())


# Run in a process of its own: its descriptor limit is lowered step by step
# from what it has open, and each opening's refusal printed.
OUT_OF_DESCRIPTORS = r"""
import os, resource, sys, kestrune_embedded
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
for extra in range(0, 12):
    resource.setrlimit(resource.RLIMIT_NOFILE, (len(os.listdir("/proc/self/fd")) + extra, hard))
    try:
        kestrune_embedded.Commerce(sys.argv[1])
    except Exception as e:
        print(str(e).replace("\n", " "))
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
"""


# Run in a process of its own: opens the shop, says so, and keeps it open
# until its input ends.
HOLD_OPEN = r"""
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
print("open", flush=True)
sys.stdin.read()
"""


# Run in a process of its own: holds the shop in exclusive locking mode
# (a read takes the lock) until its input ends.
HOLD_EXCLUSIVE = r"""
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("pragma locking_mode=exclusive")
con.execute("select count(*) from sqlite_master").fetchone()
print("open", flush=True)
sys.stdin.read()
"""


def exchange_names(folder, a, b):
    """Exchanges the names `a` and `b` in `folder` at once (renameat2, RENAME_EXCHANGE)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        assert libc.renameat2(fd, a.encode(), fd, b.encode(), 2) == 0, os.strerror(ctypes.get_errno())
    finally:
        os.close(fd)


@pytest.fixture(scope="module")
def people():
    yield from group_users("kdocs", "kdoca", "kdocb")


def make_shop(path):
    """Makes the shop and releases it (its last holder gone)."""
    shop = kestrune_embedded.Commerce(path)
    del shop
    gc.collect()


def produced_texts(base, people):
    (member, other), shared = people
    seen = []
    j = lambda *parts: os.path.join(base, *parts)  # noqa: E731

    seen.append(refusal_of(j("missing", "shop.db")))
    os.symlink(j("nowhere"), j("dangling"))
    seen.append(refusal_of(j("dangling", "shop.db")))
    open(j("afile"), "w").close()
    seen.append(refusal_of(j("afile", "shop.db")))
    os.mkdir(j("afolder"))
    seen.append(refusal_of(j("afolder")))

    os.mkdir(j("private"), 0o700)
    seen.append(refusal_as(member, shared, j("private", "shop.db")))
    # Folders the member may not enter of another user's, and of its own.
    for name, owner, mode in (("othersprivate", other, 0o700), ("ownclosed", member, 0o600)):
        os.mkdir(j(name))
        os.chown(j(name), owner.pw_uid, owner.pw_gid)
        os.chmod(j(name), mode)
        seen.append(refusal_as(member, shared, j(name, "shop.db")))
    os.mkdir(j("roots"), 0o755)
    seen.append(refusal_as(member, shared, j("roots", "shop.db")))

    # A shop file, and a "-wal" beside one, that the opening's user may not
    # read and write, in a folder of that user's.
    for name, companion in (("notreadable", None), ("walnotreadable", "-wal")):
        os.mkdir(j(name), 0o700)
        make_shop(j(name, "shop.db"))
        if companion:
            with open(j(name, "shop.db" + companion), "wb"):
                pass
            os.chmod(j(name, "shop.db" + companion), 0o600)
            os.chown(j(name, "shop.db"), member.pw_uid, member.pw_gid)
        os.chmod(j(name, "shop.db"), 0o600)
        os.chown(j(name), member.pw_uid, member.pw_gid)
        seen.append(refusal_as(member, shared, j(name, "shop.db")))

    # A "-wal" of another member's beside a shop of the group in the
    # member's own folder: only its owner or root may give it the shop's
    # group and mode.
    os.mkdir(j("othersWal"), 0o700)
    make_shop(j("othersWal", "shop.db"))
    os.chown(j("othersWal", "shop.db"), member.pw_uid, shared)
    os.chmod(j("othersWal", "shop.db"), 0o660)
    with open(j("othersWal", "shop.db-wal"), "wb"):
        pass
    os.chown(j("othersWal", "shop.db-wal"), other.pw_uid, other.pw_gid)
    os.chmod(j("othersWal", "shop.db-wal"), 0o600)
    os.chown(j("othersWal"), member.pw_uid, member.pw_gid)
    seen.append(refusal_as(member, shared, j("othersWal", "shop.db")))

    os.mkdir(j("linkedwal"), 0o700)
    make_shop(j("linkedwal", "shop.db"))
    os.symlink(j("elsewhere-wal"), j("linkedwal", "shop.db-wal"))
    seen.append(refusal_of(j("linkedwal", "shop.db")))

    for name, mode in (("sticky", 0o1777), ("everyones", 0o777)):
        os.mkdir(j(name))
        os.chmod(j(name), mode)
        seen.append(refusal_of(j(name, "shop.db")))

    os.mkdir(j("groups"))
    os.chown(j("groups"), 0, shared)
    os.chmod(j("groups"), 0o770)
    seen.append(refusal_of(j("groups", "shop.db")))

    # A team's folder of the group, with the sticky bit.
    os.mkdir(j("stickygroup"))
    os.chown(j("stickygroup"), 0, shared)
    os.chmod(j("stickygroup"), 0o1770)
    seen.append(refusal_of(j("stickygroup", "shop.db")))

    # A folder whose mode shows only this user, and whose access list lets
    # another user write it (its group bits then show the list's mask).
    os.mkdir(j("listed"), 0o700)
    make_shop(j("listed", "shop.db"))
    os.setxattr(j("listed"), "system.posix_acl_access", struct.pack("<I", 2) + b"".join(
        struct.pack("<HHI", tag, perm, who) for tag, perm, who in (
            (0x01, 7, 0xFFFFFFFF), (0x02, 7, member.pw_uid), (0x04, 0, 0xFFFFFFFF), (0x10, 7, 0xFFFFFFFF),
            (0x20, 0, 0xFFFFFFFF))))
    seen.append(refusal_of(j("listed", "shop.db")))

    os.mkdir(j("unsticky"), 0o700)
    make_shop(j("unsticky", "shop.db"))
    for name, mode in (("unsticky", 0o770), (os.path.join("unsticky", "shop.db"), 0o660)):
        os.chown(j(name), 0, shared)
        os.chmod(j(name), mode)
    seen.append(refusal_of(j("unsticky", "shop.db")))

    # A copy of the shop in a release folder of the group without the sticky
    # bit, opened through root's `current` link to that release.
    os.mkdir(j("deploy"))
    os.mkdir(j("deploy", "releases"))
    os.mkdir(j("deploy", "releases", "r1"), 0o700)
    make_shop(j("deploy", "releases", "r1", "shop.db"))
    for name, mode in (("deploy", 0o3770), (os.path.join("deploy", "releases"), 0o3770),
                       (os.path.join("deploy", "releases", "r1"), 0o2770),
                       (os.path.join("deploy", "releases", "r1", "shop.db"), 0o660)):
        os.chown(j(name), 0, shared)
        os.chmod(j(name), mode)
    os.symlink(os.path.join("releases", "r1"), j("deploy", "current"))
    seen.append(refusal_of(j("deploy", "current", "shop.db")))

    os.mkdir(j("theirs"), 0o700)
    make_shop(j("theirs", "shop.db"))
    os.chown(j("theirs"), member.pw_uid, member.pw_gid)
    seen.append(refusal_of(j("theirs", "shop.db")))
    # The same for a new shop of the member's, in a folder of another user's
    # that the member may write: the fix names the member.
    os.mkdir(j("otherswritable"))
    os.chown(j("otherswritable"), other.pw_uid, other.pw_gid)
    os.chmod(j("otherswritable"), 0o733)
    seen.append(refusal_as(member, shared, j("otherswritable", "shop.db")))

    # Folders of a member's, who may write the shop (its group's file): the
    # folder holding it, and a folder above the shop's. And a companion of
    # no mode that the member planted beside a shop in root's team folder.
    os.mkdir(j("seed"), 0o700)

    def group_shop_in(folder):
        make_shop(j("seed", "shop.db"))
        os.rename(j("seed", "shop.db"), os.path.join(folder, "shop.db"))
        os.chown(os.path.join(folder, "shop.db"), 0, shared)
        os.chmod(os.path.join(folder, "shop.db"), 0o660)
        return os.path.join(folder, "shop.db")
    for name, who, mode in (("made", member.pw_uid, 0o3770), ("mway", member.pw_uid, 0o755),
                            (os.path.join("mway", "inner"), 0, 0o1770), ("planted", 0, 0o3770)):
        os.mkdir(j(name))
        os.chown(j(name), who, shared)
        os.chmod(j(name), mode)
    seen.append(refusal_of(group_shop_in(j("made"))))
    seen.append(refusal_of(group_shop_in(j("mway", "inner"))))
    planted = group_shop_in(j("planted")) + "-wal"
    open(planted, "w").close()
    os.chown(planted, member.pw_uid, member.pw_gid)
    os.chmod(planted, 0)
    seen.append(refusal_of(j("planted", "shop.db")))

    os.mkdir(j("openway"))
    os.chmod(j("openway"), 0o777)
    os.mkdir(j("openway", "shop"), 0o700)
    seen.append(refusal_of(j("openway", "shop", "shop.db")))

    # A link of this user's in a team folder of the group, to a shop of the
    # group in a folder that closes the members out.
    os.mkdir(j("team"))
    os.mkdir(j("home"), 0o700)
    os.mkdir(j("home", "bak"), 0o700)
    make_shop(j("home", "bak", "shop.db"))
    for name, mode in (("team", 0o770), (os.path.join("home", "bak"), 0o1770),
                       (os.path.join("home", "bak", "shop.db"), 0o660)):
        os.chown(j(name), 0, shared)
        os.chmod(j(name), mode)
    os.symlink(j("home", "bak"), j("team", "bikes"))
    seen.append(refusal_of(j("team", "bikes", "shop.db")))

    os.mkdir(j("real"), 0o700)
    os.symlink(j("real"), j("theirlink"))
    os.lchown(j("theirlink"), other.pw_uid, other.pw_gid)
    seen.append(refusal_of(j("theirlink", "shop.db")))

    os.symlink(j("loop"), j("loop"))
    seen.append(refusal_of(j("loop", "shop.db")))

    os.mkdir(j("slash"), 0o700)
    seen.append(refusal_of(j("slash", "shop.db") + "/"))

    folder = j("long")
    os.mkdir(folder, 0o700)
    while len(folder) < 600:
        folder = os.path.join(folder, "f" * 50)
        os.mkdir(folder, 0o700)
    seen.append(refusal_of(os.path.join(folder, "shop.db")))

    if not UNDER_ADDRESS_SANITIZER:
        os.mkdir(j("fds"), 0o700)
        done = subprocess.run([sys.executable, "-c", OUT_OF_DESCRIPTORS, j("fds", "shop.db")], capture_output=True,
                              text=True, timeout=300)
        for line in done.stdout.splitlines():
            seen.append(line[line.index(NOT_OPENED) + len(NOT_OPENED):] if NOT_OPENED in line else line)

    seen.append(refusal_of(""))
    seen.append(refusal_of(j("nul\0shop.db")))

    # A companion's name given as the shop's, beside its shop: released,
    # and open in this process.
    os.mkdir(j("companion"), 0o700)
    make_shop(j("companion", "shop.db"))
    seen.append(refusal_of(j("companion", "shop.db-journal")))
    live = kestrune_embedded.Commerce(j("companion", "shop.db"))
    try:
        seen.append(refusal_of(j("companion", "shop.db-wal")))
        seen.append(refusal_of(j("companion", "shop.db-shm")))
    finally:
        del live
        gc.collect()

    # A shop of its own under a companion's name, made before a file stood
    # beside it; a companion's name beside a file that is no shop, and
    # beside a link that leads nowhere.
    os.mkdir(j("shopnamed"), 0o700)
    make_shop(j("shopnamed", "shop.db-journal"))
    make_shop(j("shopnamed", "other.db"))
    os.rename(j("shopnamed", "other.db"), j("shopnamed", "shop.db"))
    seen.append(refusal_of(j("shopnamed", "shop.db-journal")))
    open(j("shopnamed", "notes"), "w").close()
    seen.append(refusal_of(j("shopnamed", "notes-journal")))
    os.symlink("nowhere.db", j("shopnamed", "gone.db"))
    seen.append(refusal_of(j("shopnamed", "gone.db-shm")))
    # The file beside it opened: the shop under the companion's name stops it.
    seen.append(refusal_of(j("shopnamed", "shop.db")))
    # The same beside a file that is no shop: the moved shop is the one to open.
    with open(j("shopnamed", "list"), "w") as f:
        f.write("a list of books, one a line\n")
    make_shop(j("shopnamed", "made.db"))
    os.rename(j("shopnamed", "made.db"), j("shopnamed", "list-wal"))
    seen.append(refusal_of(j("shopnamed", "list")))

    # A log another user put beside a shop of this user's.
    os.mkdir(j("foreignwal"), 0o700)
    make_shop(j("foreignwal", "shop.db"))
    open(j("foreignwal", "shop.db-wal"), "wb").close()
    os.chown(j("foreignwal", "shop.db-wal"), member.pw_uid, member.pw_gid)
    seen.append(refusal_of(j("foreignwal", "shop.db")))

    # A log with no main file beside it, that nobody holds.
    os.mkdir(j("nomain"), 0o700)
    with open(j("nomain", "shop.db-wal"), "wb") as f:
        f.write(b"frames of a file that went")
    seen.append(refusal_of(j("nomain", "shop.db")))

    # Another file put at the path of a shop this process has open.
    os.mkdir(j("another"), 0o700)
    live = kestrune_embedded.Commerce(j("another", "shop.db"))
    try:
        make_shop(j("another", "other.db"))
        os.rename(j("another", "other.db"), j("another", "shop.db"))
        seen.append(refusal_of(j("another", "shop.db")))
    finally:
        del live
        gc.collect()

    # The shop's name exchanged with another shop's while a process of its
    # own has the shop open: its log and index stay beside the other shop.
    os.mkdir(j("exchanged"), 0o700)
    for name in ("shop.db", "other.db"):
        make_shop(j("exchanged", name))
    holder = subprocess.Popen([sys.executable, "-c", HOLD_OPEN, j("exchanged", "shop.db")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        said = holder.stdout.readline().strip()
        assert said == "open", (said, holder.communicate(timeout=60)[1])
        exchange_names(j("exchanged"), "shop.db", "other.db")
        seen.append(refusal_of(j("exchanged", "shop.db")))
        # The other name now leads to the live file, which its connections
        # have open by the shop's name.
        seen.append(refusal_of(j("exchanged", "other.db")))
        exchange_names(j("exchanged"), "shop.db", "other.db")
    finally:
        holder.communicate("", timeout=120)

    # A connection that holds the shop alone, in exclusive locking mode.
    os.mkdir(j("exclusive"), 0o700)
    make_shop(j("exclusive", "shop.db"))
    holder = subprocess.Popen([sys.executable, "-c", HOLD_EXCLUSIVE, j("exclusive", "shop.db")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        said = holder.stdout.readline().strip()
        assert said == "open", (said, holder.communicate(timeout=60)[1])
        seen.append(refusal_of(j("exclusive", "shop.db")))
    finally:
        holder.communicate("", timeout=120)

    # An empty log left marked (mode 0000) beside a released shop.
    os.mkdir(j("marked"), 0o700)
    make_shop(j("marked", "shop.db"))
    open(j("marked", "shop.db-wal"), "wb").close()
    os.chmod(j("marked", "shop.db-wal"), 0)
    seen.append(refusal_of(j("marked", "shop.db")))

    # A link at the shop's name beside a log that is not its target's.
    os.mkdir(j("linkbeside"), 0o700)
    make_shop(j("linkbeside", "real.db"))
    os.symlink("real.db", j("linkbeside", "shop.db"))
    with open(j("linkbeside", "shop.db-wal"), "wb") as f:
        f.write(b"frames of the file that was at shop.db")
    seen.append(refusal_of(j("linkbeside", "shop.db")))

    # Links the kernel finds a file on the way of (at the name, and above
    # it), and one whose text ends in "/" that leads to a folder.
    os.mkdir(j("throughfile"), 0o700)
    open(j("throughfile", "notes"), "w").close()
    os.symlink("notes/.", j("throughfile", "atname"))
    seen.append(refusal_of(j("throughfile", "atname")))
    seen.append(refusal_of(j("throughfile", "atname", "shop.db")))
    os.mkdir(j("throughfile", "sub"), 0o700)
    os.symlink("sub/", j("throughfile", "tofolder"))
    seen.append(refusal_of(j("throughfile", "tofolder")))

    os.mkdir(j("held"), 0o700)
    held = kestrune_embedded.Commerce(j("held", "shop.db"))
    try:
        os.rename(j("held"), j("held.moved"))
        seen.append(refusal_of(j("held", "shop.db")))
        os.mkdir(j("held"), 0o700)
        seen.append(refusal_of(j("held", "shop.db")))
    finally:
        del held
        gc.collect()
    return seen


@pytest.fixture(scope="module")
def texts(people):
    base = tempfile.mkdtemp(prefix="kestrune-doc-texts-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        yield produced_texts(base, people)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_every_row_of_the_docs_refusal_table_is_a_text_the_engine_gives(texts):
    assert ROWS, "no rows read from the table in %s" % DOC
    engine_only = engine_only_rows()
    # Under the sanitizer no process is run out of descriptors (sanitizer_support.py).
    rows = [row for row in ROWS if row not in engine_only
            and not (UNDER_ADDRESS_SANITIZER and row.startswith("Too many open files"))]
    unmatched = [row for row in rows if not any(row_pattern(row).fullmatch(text) for text in texts)]
    assert not unmatched, (
        "rows of the table in %s that no text of produced_texts (%s) matches: make the refusal there, or name "
        "the engine test that makes it at the end of the row's \"when\" cell, \"(engine test `Suite.Name`)\":"
        "\n  %s\n\nproduced:\n  %s" % (DOC, __file__, "\n  ".join(unmatched), "\n  ".join(texts)))


def test_every_text_the_list_produces_is_a_row_of_the_docs_refusal_table(texts):
    patterns = [row_pattern(variant) for variant in row_variants()]
    missing = [text for text in texts if not any(p.fullmatch(text) for p in patterns)]
    assert not missing, (
        "refusals produced_texts (%s) makes that the table in %s lacks: give each a row (its text, then when "
        "it is given):\n  %s" % (__file__, DOC, "\n  ".join(missing)))


def test_every_engine_only_row_names_an_engine_test_that_exists():
    absent = ["%s.%s (row %r)" % (suite, name, row) for row, (suite, name) in engine_only_rows().items()
              if not engine_test_exists(suite, name)]
    assert not absent, "rows of %s that name an engine test no file of tests/engine/ defines:\n  %s" % (
        DOC, "\n  ".join(absent))


def test_an_engine_only_row_is_told_by_the_test_it_names():
    when = "a link that only a race makes (engine test `OpeningChecksTest.EveryStageHasANameOfItsOwnAndACheck`)"
    assert ENGINE_TEST.search(when).groups() == ("OpeningChecksTest", "EveryStageHasANameOfItsOwnAndACheck")
    assert engine_test_exists(*ENGINE_TEST.search(when).groups())
    assert not engine_test_exists("OpeningChecksTest", "NoSuchTest")
    assert ENGINE_TEST.search("a folder on the way is missing") is None


@pytest.mark.parametrize("row, text, matches", [
    ('"<folder> is not a folder: check the path"', "/srv/x is not a folder: check the path", True),
    ('"<folder> is not a folder: check the path"', "/srv/x is not a folder: check the way", False),
    ('"user staff (uid 1002) may not enter /home/u"', "user kdoca12 (uid 1042) may not enter /tmp/p", True),
    ('"user staff (uid 1002) may not enter /home/u"', "group kdoca12 (gid 1042) may not enter /tmp/p", False),
])
def test_a_rows_pattern_takes_any_value_where_the_docs_give_an_example_and_nothing_else(row, text, matches):
    assert bool(row_pattern(row.strip('"')).fullmatch(text)) is matches

