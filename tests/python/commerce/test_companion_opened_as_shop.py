"""A companion's name given as a shop's: "shop.db-wal", "shop.db-shm" or
"shop.db-journal" with shop.db beside it. SQLite binds those names to
shop.db, so opened as a shop of its own the live log waits on the shop's
locks (30 s, then a bare failure) and an empty journal becomes a second,
empty shop that shop.db's next opening reads as its journal. Each is
refused at once, naming the shop it belongs to, whether that shop is open
or not and whether the companion is there or not, and nothing is made
beside the shop. A name that ends so with no file beside it under the name
before the ending is an ordinary name.

The texts judge by what the files are: a shop under such a name (made
before such names were refused) is asked to move, as any opening of the
file beside would take it for that file's companion and may delete or overwrite it;
opening the file beside is advised only where that file is a shop and what
is at the name is not; a link beside is named as a link. Every way out a
text gives, followed, loses no row."""
import gc
import grp
import os
import pwd
import signal
import sqlite3
import subprocess
import sys

import pytest

import kestrune_embedded
from group_users_support import group_users, needs_group_users

HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "
KINDS = {
    "-wal": ("write-ahead log", "log"),
    "-shm": ("shared-memory index", "index"),
    "-journal": ("rollback journal", "journal"),
}


def named(kind, number, lookup):
    try:
        return "%s %s (%sid %d)" % (kind, lookup(number)[0], kind[0], number)
    except KeyError:
        return "%sid %d" % (kind[0], number)


def refusal(shown, shop, suffix, other_name=True):
    """`other_name`: where nothing but an empty file is at the name, another name is offered too."""
    st = os.stat(shop)
    what, short = KINDS[suffix]
    return (HEAD % shown) + (
        "its name is the one SQLite gives the %s (%s) of the database file %s beside it (owned by %s, %s, mode "
        "%04o), and SQLite takes whatever is under that name for that file's %s: open that shop by its own path "
        "(%s)%s"
        % (what, suffix, shop, named("user", st.st_uid, pwd.getpwuid), named("group", st.st_gid, grp.getgrgid),
           st.st_mode & 0o7777, short, shop,
           ", or give this one a name that does not end in \"%s\"" % suffix if other_name else ""))


def emails(path):
    shop = kestrune_embedded.Commerce(path)
    try:
        return sorted(c.email for c in shop.customers.list())
    finally:
        del shop
        gc.collect()


# Run in a process of its own: opens the shop, writes, says so and waits
# for its standard input to close.
HOLDER = r"""
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
shop.customers.create("held@example.com", "H", "Buyer")
print("open", flush=True)
sys.stdin.read()
"""

@pytest.mark.parametrize("suffix", sorted(KINDS))
@pytest.mark.parametrize("shop_state", ["released", "open in this process", "open in another process"])
def test_a_companions_name_beside_its_shop_is_refused_at_once_naming_the_shop(tmp_path, suffix, shop_state):
    shop_path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(shop_path)
    shop.customers.create("a@example.com", "A", "Buyer")
    holder = None
    if shop_state != "open in this process":
        del shop
        gc.collect()
        shop = None
    if shop_state == "open in another process":
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, shop_path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        assert holder.stdout.readline().strip() == "open"
    try:
        if suffix == "-journal":
            # An empty journal beside it: once opened as a new, empty shop.
            open(shop_path + suffix, "w").close()
        before = sorted(os.listdir(str(tmp_path)))
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce(shop_path + suffix)
        # A live log or index is not renamed away from its shop.
        live_companion = os.path.exists(shop_path + suffix) and os.path.getsize(shop_path + suffix) > 0
        assert str(refused.value) == refusal(shop_path + suffix, shop_path, suffix, other_name=not live_companion)
        assert sorted(os.listdir(str(tmp_path))) == before
        if suffix == "-journal":
            assert os.path.getsize(shop_path + suffix) == 0
    finally:
        if holder:
            holder.stdin.close()
            assert holder.wait(timeout=120) == 0
        del shop
        gc.collect()
    expected = ["a@example.com"] + (["held@example.com"] if holder else [])
    assert emails(shop_path) == sorted(expected)


@pytest.mark.parametrize("suffix", sorted(KINDS))
def test_the_companion_need_not_be_there_and_a_link_to_its_name_is_refused_naming_the_shop(tmp_path, suffix):
    shop_path = str(tmp_path / "shop.db")
    emails(shop_path)  # made and released: no -wal or -shm is left
    assert not os.path.exists(shop_path + suffix)
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(shop_path + suffix)
    assert str(refused.value) == refusal(shop_path + suffix, shop_path, suffix)
    # A link of this user's to the companion's name: the name the link
    # leads to is judged, and the text names the shop beside it.
    link = str(tmp_path / "alias.db")
    os.symlink("shop.db" + suffix, link)
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(link)
    assert str(refused.value) == refusal(link, shop_path, suffix)
    assert sorted(os.listdir(str(tmp_path))) == ["alias.db", "shop.db"]


@pytest.mark.parametrize("name, beside", [
    ("orders-wal", None),                  # nothing beside it
    ("-wal", None),                        # no name before the ending
    ("shop.db-journal", "folder"),         # a folder under the name before it
    ("notes.db-shm", "link to a folder"),  # a link to a folder under it
    ("shop.db-walrus", "file"),            # not the ending
    ("shop.db.wal", "file"),
], ids=lambda v: str(v))
def test_a_name_that_ends_so_with_no_file_beside_it_is_an_ordinary_shop(tmp_path, name, beside):
    prefix = str(tmp_path / name.rsplit("-", 1)[0]) if name.rfind("-") > 0 else None
    if beside == "folder":
        os.mkdir(prefix)
    elif beside == "link to a folder":
        os.mkdir(str(tmp_path / "elsewhere"))
        os.symlink("elsewhere", prefix)
    elif beside == "file":
        emails(str(tmp_path / "shop.db"))
    path = str(tmp_path / name)
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("own@example.com", "O", "Buyer")
    del shop
    gc.collect()
    assert emails(path) == ["own@example.com"]


@pytest.mark.parametrize("given", ["shop.db-wal", "./shop.db-wal", "sub/../shop.db-wal", "./sub/./shop.db-shm",
                                   "ABS/./shop.db-journal", "ABS/shop.db-wal"])
def test_the_shop_a_companions_name_belongs_to_is_named_as_the_caller_named_the_companion(tmp_path, monkeypatch,
                                                                                            given):
    """The text names the file beside as the caller's text names the
    companion, "." parts and all, as the refusals name the path they were
    given. A path with ".." is named as it resolves: after a link, ".."
    leads elsewhere than the text before it says."""
    os.mkdir(str(tmp_path / "sub"))
    folder = str(tmp_path / "sub") if "/sub/./" in given else str(tmp_path)
    emails(os.path.join(folder, "shop.db"))
    monkeypatch.chdir(str(tmp_path))
    given = given.replace("ABS", str(tmp_path))
    suffix = "-" + given.rsplit("-", 1)[1]
    beside = given[:-len(suffix)] if ".." not in given else os.path.join(folder, "shop.db")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(given)
    assert str(refused.value) == refusal(given, beside, suffix)


# ---- what the files are --------------------------------------------------

def described(path):
    st = os.stat(path)
    return "owned by %s, %s, mode %04o" % (named("user", st.st_uid, pwd.getpwuid),
                                           named("group", st.st_gid, grp.getgrgid), st.st_mode & 0o7777)


def move_it(named_as, suffix):
    """The way out for a shop at `named_as`, naming only those of its own -wal and -shm that are there."""
    own = [named_as + end for end in ("-wal", "-shm") if os.path.lexists(named_as + end)]
    with_own = ", with its own %s (%s)," % (" and ".join(end[-4:] for end in own), ", ".join(own)) if own else ""
    return "with every connection of it closed, move it%s to a name that does not end in \"%s\"" % (with_own, suffix)


def shop_under_the_name(shown, beside, suffix):
    what, short = KINDS[suffix]
    return (HEAD % shown) + (
        "it is a shop (an SQLite database) under the name SQLite gives the %s (%s) of the file %s beside it (%s), "
        "and any opening of %s (by this engine, sqlite3 or another program) would take it for that file's %s and may "
        "delete or overwrite it: %s before anything opens %s"
        % (what, suffix, beside, described(beside), beside, short, move_it(shown, suffix), beside))


def beside_a_link(shown, link, target, suffix, shop, dangling=False):
    what, short = KINDS[suffix]
    premise = ("the name SQLite gives the %s (%s) of a database file at %s, and %s beside it is a link, made by %s, "
               "to %s%s: through the link SQLite takes %s%s for the %s, not this file, but a file put in place of the "
               "link would take " % (what, suffix, link, link, named("user", os.lstat(link).st_uid, pwd.getpwuid),
                                     target, ", which does not exist" if dangling else "", target, suffix, short))
    if shop:
        return (HEAD % shown) + ("it is a shop (an SQLite database) under %sit for its %s and may delete or overwrite "
                                 "it: %s before a file is put in place of the link"
                                 % (premise, short, move_it(shown, suffix)))
    return (HEAD % shown) + ("its name is the one %swhatever is under this name for its %s: give this one a name that "
                             "does not end in \"%s\"" % (premise[len("the name "):], short, suffix))


def shop_wal_beside_a_link(target, then):
    """The refusal of shop.db, a link to `target`, with a shop at shop.db-wal;
    `then` is its last step."""
    return ("Failed to initialize commerce: Database error: the database file shop.db is a link to %s but "
            "shop.db-wal beside the link is a shop (an SQLite database) under the name SQLite gives the write-ahead "
            "log (-wal) of a file at shop.db, not %s-wal: a file put in place of the link would take it for its "
            "log and may delete or overwrite it, so %s, %s" % (target, target, move_it("shop.db-wal", "-wal"), then))


def not_a_shop_beside(shown, beside, suffix, kind):
    what, short = KINDS[suffix]
    return (HEAD % shown) + (
        "its name is the one SQLite gives the %s (%s) of the file %s beside it (%s, %s), and SQLite takes whatever is "
        "under that name for that file's %s: give this one a name that does not end in \"%s\""
        % (what, suffix, beside, kind, described(beside), short, suffix))


def rows_and_integrity(path):
    """The customers' emails of the shop at `path` and its integrity check, read by the engine (which also
    applies a log beside it), then by sqlite3 once released."""
    found = emails(path)
    con = sqlite3.connect(path)
    try:
        check = con.execute("PRAGMA integrity_check").fetchall()
    finally:
        con.close()
    return found, check


# Opens the shop, writes the customers named on its command line, says so
# and waits to be killed: its -wal and -shm stay, the log holding its writes.
KILLED_WRITER = r"""
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
for email in sys.argv[2:]:
    shop.customers.create(email, "K", "Buyer")
print("written", flush=True)
sys.stdin.read()
"""


def write_then_kill(path, emails_to_write):
    writer = subprocess.Popen([sys.executable, "-c", KILLED_WRITER, path] + emails_to_write, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline().strip() == "written"
    finally:
        writer.send_signal(signal.SIGKILL)
        writer.wait(timeout=120)


def make_shop_at(folder, name, emails_to_write):
    """A shop with the customers `emails_to_write`, made elsewhere and renamed to `name` (no opening of
    it under that name: beside a companion's name, an opening would take that for its own)."""
    made = str(folder / ("made-" + name.replace("/", "_")))
    shop = kestrune_embedded.Commerce(made)
    for email in emails_to_write:
        shop.customers.create(email, "M", "Buyer")
    del shop
    gc.collect()
    os.rename(made, str(folder / name))


OWN = ["own1@example.com", "own2@example.com"]
LOGGED = ["logged1@example.com", "logged2@example.com"]
BESIDE = ["beside@example.com"]


@pytest.mark.parametrize("suffix", sorted(KINDS))
@pytest.mark.parametrize("beside", ["a shop", "an empty file", "nothing"])
def test_a_shop_under_a_companions_name_is_asked_to_move_and_the_move_loses_no_row(tmp_path, monkeypatch, suffix,
                                                                                   beside):
    """A shop named books-journal (books-wal, books-shm), made while no books stood beside it, its last
    writes in its own log (its writer killed). Beside a shop or an empty file under books, the text says
    it is a shop that any opening of books would take for its companion, and asks to move it with its
    own -wal and -shm: done so, it holds every row, and books holds its own. With nothing beside, it is an
    ordinary shop."""
    monkeypatch.chdir(str(tmp_path))
    name = "books" + suffix
    own = kestrune_embedded.Commerce(str(tmp_path / name))
    for email in OWN:
        own.customers.create(email, "O", "Buyer")
    del own
    gc.collect()
    write_then_kill(str(tmp_path / name), LOGGED)
    assert os.path.getsize(str(tmp_path / (name + "-wal"))) > 0
    if beside == "a shop":
        make_shop_at(tmp_path, "books", BESIDE)
    elif beside == "an empty file":
        open(str(tmp_path / "books"), "w").close()
    if beside == "nothing":
        assert rows_and_integrity(name) == (sorted(OWN + LOGGED), [("ok",)])
        return
    before = sorted(os.listdir(str(tmp_path)))
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(name)
    assert str(refused.value) == shop_under_the_name(name, "books", suffix)
    assert sorted(os.listdir(str(tmp_path))) == before
    # The way out, as the text gives it.
    for own_suffix in ("", "-wal", "-shm"):
        if os.path.exists(name + own_suffix):
            os.rename(name + own_suffix, "moved.db" + own_suffix)
    assert rows_and_integrity("moved.db") == (sorted(OWN + LOGGED), [("ok",)])
    if beside == "a shop":
        assert rows_and_integrity("books") == (BESIDE, [("ok",)])


def persisted_journal(path):
    """A rollback journal of the shop at `path` left beside it, as journal_mode=PERSIST leaves one."""
    con = sqlite3.connect(path)
    try:
        con.execute("PRAGMA journal_mode=PERSIST")
        (version,) = con.execute("PRAGMA user_version").fetchone()
        con.execute("PRAGMA user_version=%d" % version)
        con.commit()
    finally:
        con.close()


@pytest.mark.parametrize("suffix, at_name", [
    ("-wal", "the shop's log"),
    ("-shm", "the shop's index"),
    ("-journal", "the shop's journal"),
    ("-wal", "an empty file"),
    ("-journal", "an empty file"),
])
def test_the_shops_own_companion_at_the_name_is_opened_by_the_shops_path_and_that_loses_no_row(
        tmp_path, monkeypatch, suffix, at_name):
    """A companion of books at the name: books is advised, and opening it keeps every row (the log's
    too). Another name is offered only beside an empty file: a log or a journal renamed away would take
    its writes from books."""
    monkeypatch.chdir(str(tmp_path))
    make_shop_at(tmp_path, "books", OWN)
    expected = sorted(OWN)
    if at_name in ("the shop's log", "the shop's index"):
        write_then_kill("books", LOGGED)
        expected = sorted(OWN + LOGGED)
    elif at_name == "the shop's journal":
        persisted_journal("books")
    else:
        open("books" + suffix, "w").close()
    assert os.path.getsize("books" + suffix) > 0 or at_name == "an empty file"
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("books" + suffix)
    what, short = KINDS[suffix]
    other_name = ", or give this one a name that does not end in \"%s\"" % suffix if at_name == "an empty file" else ""
    assert str(refused.value) == (HEAD % ("books" + suffix)) + (
        "its name is the one SQLite gives the %s (%s) of the database file books beside it (%s), and SQLite takes "
        "whatever is under that name for that file's %s: open that shop by its own path (books)%s"
        % (what, suffix, described("books"), short, other_name))
    assert rows_and_integrity("books") == (expected, [("ok",)])


@pytest.mark.parametrize("suffix", sorted(KINDS))
@pytest.mark.parametrize("books", ["an empty file", "not an SQLite database"])
def test_beside_a_file_that_is_no_shop_no_opening_of_it_is_advised(tmp_path, monkeypatch, suffix, books):
    monkeypatch.chdir(str(tmp_path))
    with open("books", "w") as f:
        f.write("" if books == "an empty file" else "a list of books, one a line\n")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("books" + suffix)
    assert str(refused.value) == not_a_shop_beside("books" + suffix, "books", suffix, books)
    assert sorted(os.listdir(str(tmp_path))) == ["books"]


@pytest.mark.parametrize("suffix", sorted(KINDS))
@pytest.mark.parametrize("at_name", ["nothing", "a shop"])
@pytest.mark.parametrize("link", ["to a shop", "dangling"])
def test_a_link_beside_is_named_as_a_link_with_where_it_leads(tmp_path, monkeypatch, suffix, at_name, link):
    """Through shop.db -> real.db SQLite's log is real.db-wal: shop.db-wal beside the link is not its
    log, but a file put in place of the link would take it for its own. The text names the link and
    where it leads (a dangling link as one, never as a database file of mode 0777). A shop at the name
    is asked to move; done so, it holds its rows, and the link's opening (which a shop at shop.db-wal
    refuses, as putting the main file back would lose it) reads real.db."""
    monkeypatch.chdir(str(tmp_path))
    name = "shop.db" + suffix
    if at_name == "a shop":
        own = kestrune_embedded.Commerce(name)
        for email in OWN:
            own.customers.create(email, "O", "Buyer")
        del own
        gc.collect()
    target = str(tmp_path / ("real.db" if link == "to a shop" else "nowhere.db"))
    if link == "to a shop":
        make_shop_at(tmp_path, "real.db", BESIDE)
    os.symlink(os.path.basename(target), "shop.db")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(name)
    assert str(refused.value) == beside_a_link(name, "shop.db", target, suffix, at_name == "a shop",
                                               dangling=link == "dangling")
    if at_name == "a shop" and suffix == "-wal" and link == "to a shop":
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce("shop.db")
        assert str(refused.value) == shop_wal_beside_a_link(target, "then open shop.db again")
    if at_name == "a shop":
        for own_suffix in ("", "-wal", "-shm"):
            if os.path.exists(name + own_suffix):
                os.rename(name + own_suffix, "moved.db" + own_suffix)
        assert rows_and_integrity("moved.db") == (sorted(OWN), [("ok",)])
    if link == "to a shop":
        assert rows_and_integrity("shop.db") == (BESIDE, [("ok",)])


def locks_seen_from_another_process(paths):
    """Whether another process sees a lock on each of `paths` (a lock test on the whole file)."""
    program = ("import fcntl, os, struct, sys\n"
               "for path in sys.argv[1:]:\n"
               "    fd = os.open(path, os.O_RDONLY)\n"
               "    got = fcntl.fcntl(fd, fcntl.F_GETLK, struct.pack('hhqqi', fcntl.F_WRLCK, 0, 0, 0, 0))\n"
               "    print(struct.unpack('hhqqi', got)[0] != fcntl.F_UNLCK)\n")
    done = subprocess.run([sys.executable, "-c", program] + paths, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return [line == "True" for line in done.stdout.split()]


def test_looking_at_what_the_files_are_keeps_the_locks_this_process_holds_on_them(tmp_path):
    """The bytes of the shop beside and of its -shm are read beside a live shop of this process: a
    descriptor of either closed here would drop the locks SQLite holds on them, and another process's
    opening would then take the live log for nobody's."""
    shop_path = str(tmp_path / "books")
    shop = kestrune_embedded.Commerce(shop_path)
    try:
        shop.customers.create("a@example.com", "A", "Buyer")
        files = [shop_path, shop_path + "-shm"]
        assert locks_seen_from_another_process(files) == [True, True]
        for suffix in ("-shm", "-wal", "-journal"):
            with pytest.raises(RuntimeError) as refused:
                kestrune_embedded.Commerce(shop_path + suffix)
            assert "open that shop by its own path (%s)" % shop_path in str(refused.value)
            assert locks_seen_from_another_process(files) == [True, True], suffix
        shop.customers.create("b@example.com", "B", "Buyer")
    finally:
        del shop
        gc.collect()
    assert rows_and_integrity(shop_path) == (["a@example.com", "b@example.com"], [("ok",)])


# ---- a shop by its whole header ------------------------------------------

def sqlite_made(path, page_size, journal_mode):
    """A database as SQLite makes it, of `page_size` pages in `journal_mode`, with one table (two pages)."""
    con = sqlite3.connect(path)
    try:
        con.execute("PRAGMA page_size=%d" % page_size)
        con.execute("PRAGMA journal_mode=%s" % journal_mode)
        con.execute("CREATE TABLE notes(line TEXT)")
        con.commit()
    finally:
        con.close()


def changed(at, value):
    """A change of the header bytes from `at` to `value`."""
    def change(data):
        return data[:at] + value + data[at + len(value):]
    return change


# Files at a name, each as (how its bytes are made from a two-page database
# of 4096-byte pages that SQLite made, whether it is a shop). The ones that
# are shops are made by SQLite itself as they are.
HEADS = {
    "a shop of 512-byte pages": (512, "DELETE", None, True),
    "a shop of 65536-byte pages (its header says 1)": (65536, "DELETE", None, True),
    "a shop in WAL mode": (4096, "WAL", None, True),
    "SQLite's 16 bytes and 14 more": (4096, "DELETE", lambda d: d[:30], False),
    "a header cut short of its first page": (4096, "DELETE", lambda d: d[:4000], False),
    "a page and a half": (4096, "DELETE", lambda d: d[:6144], False),
    "a page size of 1000": (4096, "DELETE", changed(16, b"\x03\xe8"), False),
    "a page size of 256": (4096, "DELETE", changed(16, b"\x01\x00"), False),
    "write version 3": (4096, "DELETE", changed(18, b"\x03"), False),
    "read version 0": (4096, "DELETE", changed(19, b"\x00"), False),
    "reserved space leaving 479 bytes": (512, "DELETE", changed(20, b"\x21"), False),
    "a payload fraction of 65": (4096, "DELETE", changed(21, b"\x41"), False),
    "a minimum payload fraction of 33": (4096, "DELETE", changed(22, b"\x21"), False),
    "a leaf payload fraction of 31": (4096, "DELETE", changed(23, b"\x1f"), False),
    "schema format 5": (4096, "DELETE", changed(44, b"\x00\x00\x00\x05"), False),
}


def file_with_head(folder, name, head):
    page_size, journal_mode, change, _ = HEADS[head]
    made = str(folder / ("made-" + name))
    sqlite_made(made, page_size, journal_mode)
    if change:
        with open(made, "rb") as f:
            data = f.read()
        with open(made, "wb") as f:
            f.write(change(data))
    os.rename(made, str(folder / name))


def test_the_tables_shops_are_what_sqlite_makes(tmp_path):
    """Each shop of the table is a database of the page size it names, whole, as SQLite reads it."""
    for head, (page_size, journal_mode, _, shop) in HEADS.items():
        if not shop:
            continue
        name = "file%d" % len(os.listdir(str(tmp_path)))
        file_with_head(tmp_path, name, head)
        con = sqlite3.connect(str(tmp_path / name))
        try:
            assert con.execute("PRAGMA page_size").fetchone()[0] == page_size, head
            assert con.execute("PRAGMA journal_mode").fetchone()[0] == journal_mode.lower(), head
            assert con.execute("PRAGMA integrity_check").fetchall() == [("ok",)], head
        finally:
            con.close()
        assert os.path.getsize(str(tmp_path / name)) == 2 * page_size, head


@pytest.mark.parametrize("head", sorted(HEADS))
def test_the_file_beside_is_a_shop_by_its_whole_header(tmp_path, monkeypatch, head):
    """books-wal given, books beside it: its opening is advised only where books is a shop, by its whole
    header and its size; a file that only begins as one is no shop."""
    monkeypatch.chdir(str(tmp_path))
    file_with_head(tmp_path, "books", head)
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("books-wal")
    if HEADS[head][3]:
        assert str(refused.value) == refusal("books-wal", "books", "-wal")
    else:
        assert str(refused.value) == not_a_shop_beside("books-wal", "books", "-wal", "not an SQLite database")


@pytest.mark.parametrize("head", sorted(HEADS))
def test_a_file_at_a_companions_name_is_a_shop_by_its_whole_header(tmp_path, monkeypatch, head):
    """books-journal, by its whole header and size, beside the shop books: a shop there is asked to move
    before books is opened; a file that only begins as one is no shop, and books opens with its rows."""
    monkeypatch.chdir(str(tmp_path))
    make_shop_at(tmp_path, "books", OWN)
    file_with_head(tmp_path, "books-journal", head)
    if HEADS[head][3]:
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce("books")
        assert str(refused.value) == (HEAD % "books") + (
            "books-journal beside it is a shop (an SQLite database) under the name SQLite gives the rollback journal "
            "(-journal) of books, and any opening of books (by this engine, sqlite3 or another program) would take "
            "it for that file's journal and may delete or overwrite it: %s, then open books again"
            % move_it("books-journal", "-journal"))
    else:
        assert emails("books") == sorted(OWN)


# ---- the moved shop opened where the file beside is none ------------------
# (beside a file given by its own name: test_opening_beside_a_shop_under_a_companion_name.py)

def test_through_a_link_to_a_file_that_is_no_shop_the_way_out_opens_the_moved_shop(tmp_path, monkeypatch):
    """shop.db a link to notes.txt, a list, beside a shop at shop.db-wal: the way out opens the moved shop,
    as an opening through the link would read the list."""
    monkeypatch.chdir(str(tmp_path))
    with open("notes.txt", "w") as f:
        f.write("a list of books, one a line\n")
    os.symlink("notes.txt", "shop.db")
    make_shop_at(tmp_path, "shop.db-wal", OWN)
    target = str(tmp_path / "notes.txt")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("shop.db")
    assert str(refused.value) == shop_wal_beside_a_link(
        target, "then open it by its new name, as %s is not an SQLite database" % target)
    os.rename("shop.db-wal", "moved.db")
    assert rows_and_integrity("moved.db") == (sorted(OWN), [("ok",)])


# ---- a folder everyone may write -----------------------------------------

@pytest.fixture(scope="module")
def stranger():
    yield from group_users("krcompanion", "krcstranger")


@needs_group_users
@pytest.mark.parametrize("beside", ["16 header bytes and 14 more", "a whole shop"])
def test_in_a_folder_everyone_may_write_the_folder_rules_text_comes_first(tmp_path, stranger, beside):
    """In a 1777 folder a stranger's books stands beside books-wal: whatever it is, it may be anyone's,
    and the opening of books-wal is refused with the folder rule's text, as any name there is, not told
    to open that file."""
    (user,), _ = stranger
    folder = tmp_path / "open"
    os.mkdir(str(folder))
    os.chmod(str(folder), 0o1777)
    if beside == "a whole shop":
        file_with_head(folder, "books", "a shop in WAL mode")
    else:
        with open(str(folder / "books"), "wb") as f:
            f.write(b"SQLite format 3\0" + b"\x10\x00\x02\x02" + bytes(10))
    os.chown(str(folder / "books"), user.pw_uid, user.pw_gid)
    path = str(folder / "books-wal")
    st = os.stat(str(folder))
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == (HEAD % path) + (
        "there is no shop at %s, and an opening would make a new, empty one there; its folder %s (owned by %s, %s, "
        "mode 1777) may be written by every user, and a file that a user who may not write %s puts there could "
        "change what the shop holds: keep the shop in a folder of its own in %s (mkdir -m 700)"
        % (path, folder, named("user", st.st_uid, pwd.getpwuid), named("group", st.st_gid, grp.getgrgid), path,
           folder))
    assert sorted(os.listdir(str(folder))) == ["books"]
