"""A shop kept under a companion's name of another shop's file (`books-journal`,
`books-wal` or `books-shm` beside a shop `books`, made by a build that
opened such names) is a database of its own, not a log, index or journal
of `books`. SQLite binds those names to `books`, so its opening of `books`
takes the shop under the companion's name for the file's journal, log or
index and deletes it, every row with it. An opening of `books` by the
engine must not lose it: it is refused, or it opens and leaves that shop as
it was."""
import gc
import os
import re
import signal
import sqlite3
import subprocess
import sys

import pytest

import kestrune_embedded

ROWS = 7


def make_shop(path, rows):
    shop = kestrune_embedded.Commerce(path)
    for i in range(rows):
        shop.customers.create("c%d@example.com" % i, "C", "Buyer")
    del shop
    gc.collect()


def rows_and_integrity(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return db.execute("select count(*) from customers").fetchone()[0], db.execute(
            "pragma integrity_check").fetchone()[0]
    finally:
        db.close()


@pytest.mark.parametrize("suffix", ["-journal", "-wal", "-shm"])
def test_opening_a_shop_beside_one_under_its_companion_name_keeps_that_shop(tmp_path, suffix):
    books = str(tmp_path / "books")
    make_shop(books, 1)
    make_shop(str(tmp_path / "made.db"), ROWS)
    os.rename(str(tmp_path / "made.db"), books + suffix)

    try:
        shop = kestrune_embedded.Commerce(books)
        shop.customers.create("after@example.com", "A", "Buyer")
        del shop
        gc.collect()
        outcome = "opened"
    except RuntimeError as e:
        outcome = str(e)

    left = sorted(os.listdir(tmp_path))
    assert os.path.exists(books + suffix), ("the shop under %s is gone" % (books + suffix), outcome, left)
    assert rows_and_integrity(books + suffix) == (ROWS, "ok"), (outcome, left)


# ---- the refusal, its text, and its way out followed ---------------------

HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "
KINDS = {
    "-wal": ("write-ahead log", "log"),
    "-shm": ("shared-memory index", "index"),
    "-journal": ("rollback journal", "journal"),
}
OWN = ["own1@example.com", "own2@example.com"]
LOGGED = ["logged1@example.com", "logged2@example.com"]
BESIDE = ["beside@example.com", "beside2@example.com"]
WORKER = ["worker@example.com"]


def emails_and_integrity(path):
    """The customers' emails of the shop at `path`, read by the engine (which applies a log beside it),
    then its integrity check by sqlite3 once released."""
    shop = kestrune_embedded.Commerce(path)
    try:
        found = sorted(c.email for c in shop.customers.list())
    finally:
        del shop
        gc.collect()
    db = sqlite3.connect(path)
    try:
        return found, db.execute("pragma integrity_check").fetchone()[0]
    finally:
        db.close()


def make_shop_with(path, emails):
    shop = kestrune_embedded.Commerce(path)
    for email in emails:
        shop.customers.create(email, "C", "Buyer")
    del shop
    gc.collect()


# Run in a process of its own: opens the shop, writes the customers named
# on its command line, says so and waits until its input ends (or it is
# killed: its -wal and -shm stay, the log holding its writes).
WRITER = r"""
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
for email in sys.argv[2:]:
    shop.customers.create(email, "W", "Buyer")
print("written", flush=True)
sys.stdin.read()
"""


def start_writer(path, emails):
    writer = subprocess.Popen([sys.executable, "-c", WRITER, path] + emails, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    said = writer.stdout.readline().strip()
    if said != "written":
        writer.kill()
        raise AssertionError((said, writer.communicate(timeout=60)[1]))
    return writer


def kill_writer(writer):
    writer.send_signal(signal.SIGKILL)
    writer.communicate(timeout=120)


def shop_under_the_name(name, suffix, own):
    """A shop with OWN at `name` + `suffix`, made as made.db (never opened under that name); `own` says
    which of its own -wal and -shm stand beside it: its writer killed (LOGGED in its log), with its
    -shm then removed for "-wal"."""
    make_shop_with("made.db", OWN)
    if own != "none":
        kill_writer(start_writer("made.db", LOGGED))
        if own == "-wal":
            os.remove("made.db-shm")
    for end in ("", "-wal", "-shm"):
        if os.path.exists("made.db" + end):
            os.rename("made.db" + end, name + suffix + end)
    return sorted(OWN + (LOGGED if own != "none" else []))


def expected_refusal(shown, suffix):
    """The text, naming those of the shop's own -wal and -shm that stand beside it."""
    what, short = KINDS[suffix]
    at_name = shown + suffix
    own = [at_name + end for end in ("-wal", "-shm") if os.path.lexists(at_name + end)]
    with_own = ", with its own %s (%s)," % (" and ".join(end[-4:] for end in own), ", ".join(own)) if own else ""
    return (HEAD % shown) + (
        "%s beside it is a shop (an SQLite database) under the name SQLite gives the %s (%s) of %s, and any opening "
        "of %s (by this engine, sqlite3 or another program) would take it for that file's %s and may delete or "
        "overwrite it: with every connection of it closed, move it%s to a name that does not end in \"%s\", then open "
        "%s again" % (at_name, what, suffix, shown, shown, short, with_own, suffix, shown))


MOVE = re.compile(r": with every connection of it closed, move it(?:, with its own [-a-z ]+ \(([^)]*)\),)? to a name "
                  r"that does not end in \"(-[a-z]+)\", then open")


def follow_the_way_out(text, at_name, to):
    """Moves the shop at `at_name` and what the text names of its own to `to`, as the text says."""
    m = MOVE.search(text)
    assert m, text
    assert at_name.endswith(m.group(2)) and not to.endswith(m.group(2)), (text, to)
    os.rename(at_name, to)
    for own in (m.group(1).split(", ") if m.group(1) else []):
        assert own.startswith(at_name), (own, text)
        os.rename(own, to + own[len(at_name):])


@pytest.mark.parametrize("own", ["none", "-wal and -shm", "-wal"])
@pytest.mark.parametrize("suffix", sorted(KINDS))
def test_the_shop_under_a_companions_name_is_named_with_its_own_log_and_the_way_out_loses_no_row(
        tmp_path, monkeypatch, suffix, own):
    """books beside a shop at books-journal (books-wal, books-shm), that shop released or its writer
    killed (its rows in its own log): the opening of books is refused with the text, which names the
    shop's own -wal and -shm only where they are, and touches nothing; followed as written (the shop and
    what the text names moved to a name without the suffix), both shops open with every row and pass
    the integrity check, and nothing is left under the companion's names."""
    monkeypatch.chdir(str(tmp_path))
    make_shop_with("books", BESIDE)
    rows = shop_under_the_name("books", suffix, own)
    before = sorted(os.listdir("."))
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("books")
    assert str(refused.value) == expected_refusal("books", suffix)
    assert sorted(os.listdir(".")) == before
    follow_the_way_out(str(refused.value), "books" + suffix, "moved.db")
    left = sorted(os.listdir("."))
    assert not [name for name in left if name.startswith("books" + suffix)], left
    assert emails_and_integrity("books") == (sorted(BESIDE), "ok")
    assert emails_and_integrity("moved.db") == (rows, "ok")


def test_the_text_names_the_files_by_the_path_the_caller_gave(tmp_path, monkeypatch):
    """An absolute path names the shop, the one at the companion's name and that one's own -wal and -shm by
    it."""
    monkeypatch.chdir(str(tmp_path))
    make_shop_with("books", BESIDE)
    shop_under_the_name("books", "-wal", "-wal and -shm")
    books = str(tmp_path / "books")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(books)
    assert str(refused.value) == expected_refusal(books, "-wal")
    assert "(%s-wal-wal, %s-wal-shm)" % (books, books) in str(refused.value)


def persist_a_journal(path):
    """Leaves a rollback journal of the shop at `path` beside it, as journal_mode=PERSIST does."""
    db = sqlite3.connect(path)
    try:
        db.execute("pragma journal_mode=persist")
        db.execute("pragma user_version=7")
        db.commit()
    finally:
        db.close()
    assert os.path.getsize(path + "-journal") > 0


@pytest.mark.parametrize("suffix, beside", [
    ("-journal", "a live worker's -wal and -shm"),
    ("-journal", "a killed writer's -wal and -shm"),
    ("-wal", "its own persisted journal"),
    ("-shm", "its own persisted journal"),
])
def test_the_files_own_companions_beside_the_shop_are_not_taken_for_it(tmp_path, monkeypatch, suffix, beside):
    """books's own log and index (a live worker's, a killed writer's) or journal stand beside, with a
    shop under another companion's name: only that shop is named; moved away, books opens beside its
    own companions and reads every write they hold."""
    monkeypatch.chdir(str(tmp_path))
    make_shop_with("books", BESIDE)
    expected = sorted(BESIDE)
    worker = None
    try:
        # books's own first: any opening of it beside the shop would take that for its companion.
        if beside == "a live worker's -wal and -shm":
            worker = start_writer("books", WORKER)
            expected = sorted(BESIDE + WORKER)
        elif beside == "a killed writer's -wal and -shm":
            kill_writer(start_writer("books", WORKER))
            expected = sorted(BESIDE + WORKER)
        else:
            persist_a_journal("books")
        rows = shop_under_the_name("books", suffix, "none")
        companions = sorted(name for name in os.listdir(".") if name.startswith("books-") and
                            name != "books" + suffix)
        assert companions == (["books-journal"] if "journal" in beside else ["books-shm", "books-wal"])
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce("books")
        assert str(refused.value) == expected_refusal("books", suffix)
        follow_the_way_out(str(refused.value), "books" + suffix, "moved.db")
        shop = kestrune_embedded.Commerce("books")
        try:
            assert sorted(c.email for c in shop.customers.list()) == expected
        finally:
            del shop
            gc.collect()
    finally:
        if worker:
            worker.stdin.close()
            assert worker.wait(timeout=120) == 0
    assert emails_and_integrity("books") == (expected, "ok")
    assert emails_and_integrity("moved.db") == (rows, "ok")


# Files under books that are no shop, each with what the way out says of it.
NO_SHOP = {
    "a list of books": (b"a list of books, one a line\n", "books is not an SQLite database"),
    "an empty file": (b"", "books is an empty file, not a shop"),
    "nothing": (None, "there is no file at books"),
    "16 header bytes and 14 more": (b"SQLite format 3\0" + b"\x10\x00\x02\x02" + bytes(10),
                                    "books is not an SQLite database"),
}


@pytest.mark.parametrize("books", sorted(NO_SHOP))
@pytest.mark.parametrize("suffix", sorted(KINDS))
def test_beside_a_file_that_is_no_shop_the_way_out_opens_the_moved_shop(tmp_path, monkeypatch, suffix, books):
    """books is no shop, and a shop stands under its companion's name, its last writes in its own log:
    the opening of books is refused, and the way out ends in opening the moved shop by its new name,
    not books (whose opening would fail after its wait, or make a new, empty shop). Followed as written,
    the moved shop opens with every row, and books is as it was."""
    monkeypatch.chdir(str(tmp_path))
    content, why = NO_SHOP[books]
    if content is not None:
        with open("books", "wb") as f:
            f.write(content)
    rows = shop_under_the_name("books", suffix, "-wal and -shm")
    before = sorted(os.listdir("."))
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce("books")
    text = str(refused.value)
    again = expected_refusal("books", suffix)
    assert again.endswith(", then open books again")
    assert text == again[:-len(", then open books again")] + ", then open it by its new name, as " + why
    assert sorted(os.listdir(".")) == before
    follow_the_way_out(text, "books" + suffix, "moved.db")
    assert emails_and_integrity("moved.db") == (rows, "ok")
    if content is None:
        assert not os.path.lexists("books")
    else:
        with open("books", "rb") as f:
            assert f.read() == content
