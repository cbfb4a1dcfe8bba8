"""Openings that cannot start say why at once, naming the cause: a path
that ends in "/", a process with no file descriptor left (its limit, and
what an open shop holds), and a folder renamed away while this process
still has a shop open in it (what is under the name now, and what to do);
never the wait for another process's lock, nor advice about a folder's
sticky bit that has nothing to do with it."""
import gc
import json
import os
import subprocess
import sys

import pytest

import kestrune_embedded
from sanitizer_support import skip_descriptors_run_out_under_asan

HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


@pytest.mark.parametrize("exists", [True, False], ids=["a shop that exists", "a free name"])
def test_a_path_ending_in_a_slash_is_refused_naming_it(tmp_path, exists):
    path = str(tmp_path / "shop.db")
    if exists:
        kestrune_embedded.Commerce(path).customers.create("a@example.com", "A", "Buyer")
    before = sorted(os.listdir(str(tmp_path)))
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path + "/")
    assert str(refusal.value) == (HEAD % (path + "/")) + (
        "the path ends in \"/\", which names a folder, not a file: name the shop's file without the \"/\" at its end")
    assert sorted(os.listdir(str(tmp_path))) == before


# A link at the path's end whose text ends in "/": the kernel resolves it to
# a folder only (ENOTDIR at a file, ENOENT at a free name), so neither the
# file it names nor a new one is opened.
@pytest.mark.parametrize("target, exists", [
    ("shop.db/", True),
    ("new.db/", False),
    ("hop/", True),  # a link to a link to shop.db, the "/" at the first
], ids=["to a shop that exists", "to a free name", "through another link"])
def test_a_link_whose_text_ends_in_a_slash_is_refused_naming_it(tmp_path, target, exists):
    shop_path = str(tmp_path / "shop.db")
    kestrune_embedded.Commerce(shop_path).customers.create("a@example.com", "A", "Buyer")
    os.symlink("shop.db", str(tmp_path / "hop"))
    link = str(tmp_path / "shop-link.db")
    os.symlink(target, link)
    before = sorted(os.listdir(str(tmp_path)))
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(link)
    assert str(refusal.value) == (HEAD % link) + (
        "the path ends in \"/\" (the text of the link %s at its end does), which names a folder, not a file: "
        "give the link the shop's file's name without the \"/\" at its end" % link)
    assert sorted(os.listdir(str(tmp_path))) == before
    assert emails(kestrune_embedded.Commerce(shop_path)) == ["a@example.com"]


# A link the kernel resolves to something other than a file: its text goes
# on past a file (ENOTDIR: "is not a folder", naming that file), leads
# nowhere (ENOENT: "which does not exist"), or leads to a folder (that
# folder's own advice, with or without a "/" at the text's end). At the
# shop's name and at a folder above it; nothing is made anywhere.
NOT_A_FOLDER = ("the link %(link)s, made by user %(me)s, leads to %(target)s, and %(file)s is not a folder: check the "
                "path, or point the link at what it should lead to")
NOWHERE = ("the link %(link)s, made by user %(me)s, leads to %(target)s, which does not exist: check the path, or "
           "point the link at what it should lead to")
A_FOLDER = "it is a folder: name a file in it (%(path)s/shop.db)"


@pytest.mark.parametrize("target, below, text, names", [
    pytest.param("shop.db/.", "", NOT_A_FOLDER, "shop.db", id="shop.db/."),
    pytest.param("shop.db/..", "", NOT_A_FOLDER, "shop.db", id="shop.db/.."),
    pytest.param("notes/shop.db", "", NOT_A_FOLDER, "notes", id="notes/shop.db"),
    pytest.param("notes/.", "/shop.db", NOT_A_FOLDER, "notes", id="notes/./shop.db"),
    pytest.param("hop/.", "", NOT_A_FOLDER, "hop", id="hop/."),  # through a link of its own to the shop
    pytest.param("gone/.", "", NOWHERE, None, id="gone/."),
    pytest.param("sub/", "", A_FOLDER, None, id="sub/"),
    pytest.param("sub/.", "", A_FOLDER, None, id="sub/."),
    pytest.param("hopsub/", "", A_FOLDER, None, id="hopsub/"),  # through a link of its own to the folder
])
def test_a_links_text_is_told_as_the_kernel_answers_it(tmp_path, target, below, text, names):
    import pwd
    shop_path = str(tmp_path / "shop.db")
    kestrune_embedded.Commerce(shop_path).customers.create("a@example.com", "A", "Buyer")
    gc.collect()
    open(str(tmp_path / "notes"), "w").close()
    os.mkdir(str(tmp_path / "sub"))
    os.symlink("shop.db", str(tmp_path / "hop"))
    os.symlink("sub", str(tmp_path / "hopsub"))
    link = str(tmp_path / "link")
    os.symlink(target, link)
    path = link + below
    before = sorted(os.listdir(str(tmp_path)))
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    me = "%s (uid %d)" % (pwd.getpwuid(os.geteuid()).pw_name, os.geteuid())
    assert str(refusal.value) == (HEAD % path) + text % {
        "link": link, "me": me, "target": target, "file": str(tmp_path / names) if names else "", "path": link}
    assert sorted(os.listdir(str(tmp_path))) == before
    assert os.listdir(str(tmp_path / "sub")) == []
    assert emails(kestrune_embedded.Commerce(shop_path)) == ["a@example.com"]


def path_of_length(tmp_path, length):
    """A shop path of exactly `length` bytes under tmp_path, its folders made."""
    base = str(tmp_path)
    name = "shop.db"
    rest = length - len(base) - 1 - len(name)  # the folders between, each with its "/"
    parts = []
    while rest > 0:
        part = min(200, rest - 1) if rest > 1 else 1
        parts.append("f" * part)
        rest -= part + 1
    assert rest == 0, "cannot make %d bytes" % length
    path = os.path.join(base, *parts, name)
    assert len(path) == length
    # Made one folder at a time from the one before: past PATH_MAX no call
    # takes the whole path.
    fd = os.open(base, os.O_PATH | os.O_DIRECTORY)
    try:
        for part in parts:
            os.mkdir(part, 0o700, dir_fd=fd)
            inner = os.open(part, os.O_PATH | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
    finally:
        os.close(fd)
    return path


# SQLite opens a file by a path of at most 504 bytes (its 512 less room for
# "-journal"): the host's own sqlite3 (the docs' backup) opens a shop up to
# there and none past it, so the engine refuses those at once.
@pytest.mark.parametrize("length", [504, 505, 4372])
def test_a_path_past_sqlites_own_limit_is_refused_naming_it(tmp_path, length):
    import sqlite3
    if len(str(tmp_path)) + 10 > length:
        pytest.skip("the temporary folder is too deep for this length")
    path = path_of_length(tmp_path, length)
    if length <= 504:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("a@example.com", "A", "Buyer")
        del shop
        gc.collect()
        host = sqlite3.connect(path)  # what the docs' backup opens
        try:
            assert host.execute("select email from customers").fetchall() == [("a@example.com",)]
        finally:
            host.close()
        return
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == (HEAD % path) + (
        "its path, every link on it followed, is %d bytes long, and SQLite opens a file by a path of at most 504 "
        "bytes, so no host tool of SQLite's (the sqlite3 shell, Python's sqlite3, a backup) could open this shop: "
        "put it where its path is shorter (a folder nearer \"/\", shorter names)" % length)
    assert not os.path.exists(path)
    if length < 4096:
        with pytest.raises(sqlite3.OperationalError):
            sqlite3.connect(path).execute("create table t (x)")


# A process that opened one shop, then took every descriptor its limit
# leaves but `left`, opens another: what it was told, and whether the first
# shop still writes.
OUT_OF_DESCRIPTORS = r"""
import json, os, resource, sys, kestrune_embedded
first, second, left = sys.argv[1], sys.argv[2], int(sys.argv[3])
shop = kestrune_embedded.Commerce(first)
shop.customers.create("before@example.com", "B", "Buyer")
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
limit = max(os.listdir("/proc/self/fd"), key=int)
limit = int(limit) + 64
resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard))
taken = []
try:
    while True:
        taken.append(os.open("/dev/null", os.O_RDONLY))
except OSError:
    pass
for fd in taken[len(taken) - left:] if left else []:
    os.close(fd)
seen = {"limit": limit, "hard": hard}
try:
    kestrune_embedded.Commerce(second)
    seen["opened"] = True
except RuntimeError as e:
    seen["refused"] = str(e)
try:
    shop.customers.create("after@example.com", "A", "Buyer")
    seen["wrote"] = True
except RuntimeError as e:
    seen["wrote"] = str(e)
print(json.dumps(seen))
"""


# 0 to 6 left: the opening's walk of the way finds none; 9: the walk ends,
# and SQLite's opening of the pool's connections finds none.
@skip_descriptors_run_out_under_asan
@pytest.mark.parametrize("left", [0, 1, 3, 6, 9])
def test_no_descriptor_left_is_refused_at_once_with_the_limit(tmp_path, left):
    first, second = str(tmp_path / "first.db"), str(tmp_path / "second.db")
    ran = subprocess.run([sys.executable, "-c", OUT_OF_DESCRIPTORS, first, second, str(left)],
                         capture_output=True, text=True, timeout=120)
    assert ran.returncode == 0, ran.stderr
    seen = json.loads(ran.stdout)
    hard = "unlimited" if seen["hard"] == -1 else str(seen["hard"])
    assert seen.get("refused", "").startswith((HEAD % second) + (
        "Too many open files: this process may have %d files open at once (RLIMIT_NOFILE, hard limit %s) and has "
        "none left, and an open shop holds one for its folder, one for its -shm and two for each of its connections"
        % (seen["limit"], hard))), seen
    assert seen["wrote"] is True, seen


def test_a_folder_renamed_away_under_a_live_shop_is_told_as_missing_or_another(tmp_path):
    data = tmp_path / "data"
    data.mkdir(mode=0o700)
    path = str(data / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    os.rename(str(data), str(tmp_path / "data.old"))
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == (HEAD % path) + (
        "the folder %s does not exist now, but this process still has a shop open in the folder that was there "
        "under that name (renamed or removed while that shop is open): open the shop by the folder's new path, "
        "or release what this process opened there and make the folder again" % str(data))
    data.mkdir(mode=0o700)
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == (HEAD % path) + (
        "%s is now another folder than the one this process holds under that name for a shop it has open (the one "
        "it holds was renamed while that shop is open, and another put in its place): open the shop by the held "
        "folder's new path, or release what this process opened there and open it again" % str(data))
    assert os.listdir(str(data)) == []
    # By its new path it opens; released, the name opens what is there now.
    moved = kestrune_embedded.Commerce(str(tmp_path / "data.old" / "shop.db"))
    assert emails(moved) == ["a@example.com"]
    del shop, moved
    gc.collect()
    assert emails(kestrune_embedded.Commerce(path)) == []


def test_a_loop_of_links_on_the_way_is_refused_naming_the_bound(tmp_path):
    os.symlink("two", str(tmp_path / "one"))
    os.symlink("one", str(tmp_path / "two"))
    path = str(tmp_path / "one" / "shop.db")
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == (HEAD % path) + (
        "its way goes through more than 40 links (a link that leads back to itself, or a loop of links): "
        "check the path")
