"""Which file a live shop's path names: a relative path keeps naming the file
it named at opening after the process changes its working folder, and a main
file moved away with a link left in its place is no longer the file the shop
opened (its "-wal" stays under the old name while the link leads elsewhere):
writes refuse, and a new opening through the link refuses while the writes
sit beside the link's name."""
import gc
import os
import sqlite3

import pytest

import kestrune_embedded


def gone(path):
    return ("Database error: the database file %s is no longer the file this Commerce opened (moved, replaced or "
            "removed): put that file back under its name to go on, or release this Commerce and open a new one"
            % path)


def through_link(path, target):
    return ("Failed to initialize commerce: Database error: the database file %s is a link to %s but %s-wal "
            "beside the link is not %s-wal: put the main file back in place of the link (opening through the "
            "link would drop the writes %s-wal holds)" % (path, target, path, target, path))


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


def file_emails(path):
    con = sqlite3.connect(path)
    try:
        return sorted(r[0] for r in con.execute("select email from customers"))
    finally:
        con.close()


def test_a_relative_path_names_the_file_it_opened_after_the_working_folder_changes(tmp_path, monkeypatch):
    home, elsewhere = tmp_path / "home", tmp_path / "elsewhere"
    home.mkdir()
    elsewhere.mkdir()
    other = kestrune_embedded.Commerce(str(elsewhere / "shop.db"))  # another shop under the same name
    other.customers.create("other@example.com", "O", "Buyer")
    del other
    gc.collect()

    monkeypatch.chdir(home)
    shop = kestrune_embedded.Commerce("shop.db")
    shop.customers.create("before@example.com", "B", "Buyer")
    monkeypatch.chdir(elsewhere)
    shop.customers.create("after@example.com", "A", "Buyer")
    assert emails(shop) == ["after@example.com", "before@example.com"]
    del shop
    gc.collect()
    assert file_emails(str(home / "shop.db")) == ["after@example.com", "before@example.com"]
    assert file_emails(str(elsewhere / "shop.db")) == ["other@example.com"]

    # Moved away for real, the relative path is still named as given.
    monkeypatch.chdir(home)
    shop = kestrune_embedded.Commerce("shop.db")
    monkeypatch.chdir(elsewhere)
    os.rename(str(home / "shop.db"), str(tmp_path / "shop.db"))
    with pytest.raises(RuntimeError) as refused:
        shop.customers.create("late@example.com", "L", "Buyer")
    assert str(refused.value).endswith(gone("shop.db"))


def test_a_main_file_replaced_by_a_link_to_it_refuses_writes_and_openings_until_it_is_back(tmp_path):
    (tmp_path / "old").mkdir()
    (tmp_path / "new").mkdir()
    path = str(tmp_path / "old" / "shop.db")
    moved = str(tmp_path / "new" / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    for i in range(3):
        shop.customers.create("c%d@example.com" % i, "C", "Buyer")
    before = emails(shop)

    os.rename(path, moved)  # its -wal and -shm stay under the old name
    os.symlink(moved, path)
    with pytest.raises(RuntimeError) as refused:
        shop.customers.create("late@example.com", "L", "Buyer")
    assert str(refused.value).endswith(gone(path))
    # Nor does a new opening through the link start on the file without them.
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == through_link(path, moved)
    assert not os.path.exists(moved + "-wal")
    assert emails(shop) == before
    del shop
    gc.collect()

    os.remove(path)
    os.rename(moved, path)
    again = kestrune_embedded.Commerce(path)
    assert emails(again) == before
    again.customers.create("back@example.com", "B", "Buyer")
    assert len(emails(again)) == 4

    # A link that leads to a live file beside its own -wal opens as ever.
    link = str(tmp_path / "link.db")
    os.symlink(path, link)
    assert emails(kestrune_embedded.Commerce(link)) == emails(again)
