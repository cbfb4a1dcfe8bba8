"""A shop file moved under a live Commerce. A write is acknowledged only
where the path still leads to the file the shop opened: once the main file
is moved away alone, writes fail by name and nothing is acknowledged that
the next opening would not see; the next opening refuses to start a new,
empty database beside the "-wal" and "-shm" left behind, and the rows come
back when the main file is put back."""
import gc
import os

import pytest

import kestrune_embedded


def gone(path):
    return ("Database error: the database file %s is no longer the file this Commerce opened (moved, replaced or "
            "removed): put that file back under its name to go on, or release this Commerce and open a new one"
            % path)


def missing(path):
    return ("Failed to initialize commerce: Database error: the database file %s is missing but %s-wal and "
            "%s-shm are there: put the main file back beside them, or, if it is lost, remove %s-wal and %s-shm "
            "(losing the writes they hold) and then restore a backup to %s or let the next opening make a new, "
            "empty database" % (path, path, path, path, path, path))


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


def test_writes_fail_once_the_main_file_is_moved_alone_and_its_rows_come_back_with_it(tmp_path):
    path = str(tmp_path / "shop.db")
    (tmp_path / "tidied").mkdir()
    moved = str(tmp_path / "tidied" / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    for i in range(3):
        shop.customers.create("c%d@example.com" % i, "C", "Buyer")
    shop.products.create("Lamp")
    before = emails(shop)
    assert len(before) == 3

    os.rename(path, moved)  # only the main file: its -wal and -shm stay
    writes = [
        lambda: shop.customers.create("late@example.com", "Late", "Buyer"),
        lambda: shop.products.create("Desk"),
        lambda: shop.customers.create("later@example.com", "Later", "Buyer"),
    ]
    for write in writes:
        with pytest.raises(RuntimeError) as refused:
            write()
        assert str(refused.value).endswith(gone(path))
    assert emails(shop) == before  # still readable, nothing more in it
    del shop, writes
    gc.collect()

    assert os.path.exists(path + "-wal") and os.path.exists(path + "-shm")
    wal_size = os.path.getsize(path + "-wal")
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == missing(path)
    assert not os.path.exists(path)
    assert os.path.getsize(path + "-wal") == wal_size

    os.rename(moved, path)
    again = kestrune_embedded.Commerce(path)
    assert emails(again) == before
    assert [p.name for p in again.products.list()] == ["Lamp"]
    again.customers.create("back@example.com", "Back", "Buyer")
    assert len(emails(again)) == 4
