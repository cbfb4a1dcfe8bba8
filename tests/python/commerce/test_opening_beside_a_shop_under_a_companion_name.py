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
import sqlite3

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
