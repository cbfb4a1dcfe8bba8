"""A shop's main file replaced or removed under a live Commerce. A backup
renamed over it opens, once the live object is released, exactly as it was
taken and whole: the release writes the object's log into the replaced
file, which then holds every write the object acknowledged, and renames
nothing; while a reader still uses them, the "-wal" and "-shm" stay where
they are, marked, and a log still holding frames once the reader has gone
(its close could not write them into its file, whose name the backup has)
stays marked and refuses the path until it is put beside that file. The
texts say what happened and what to do: writes name the path as no longer
the file the object opened, whatever took its place; after a removal, the
next opening names both ways on, and each works."""
import gc
import os
import shutil
import sqlite3

import pytest

import kestrune_embedded

from log_reader_support import ReaderHoldingFrames


def gone(path):
    return ("Database error: the database file %s is no longer the file this Commerce opened (moved, replaced or "
            "removed): put that file back under its name to go on, or release this Commerce and open a new one"
            % path)


def missing(path):
    return ("Failed to initialize commerce: Database error: the database file %s is missing but %s-wal and "
            "%s-shm are there: put the main file back beside them, or, if it is lost, remove %s-wal and %s-shm "
            "(losing the writes they hold) and then restore a backup to %s or let the next opening make a new, "
            "empty database" % ((path,) * 6))


def marks(path):
    """The modes of the -wal and -shm beside `path`."""
    return [os.stat(path + suffix).st_mode & 0o7777 for suffix in ("-wal", "-shm")]


def marked_with_frames(shown, beside):
    """The refusal of `shown` beside a marked log that still holds the
    frames of the file that was at `beside`."""
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %s-wal and %s-shm "
            "beside it are the log and index of the file that was at %s until it was replaced under a live Commerce, "
            "and opening %s now would lay them over this file: if %s is again the file they were written for, give "
            "the log its mode back (chmod --reference=%s %s-wal) and open %s again; otherwise the log holds writes "
            "of that file that may be nowhere else: put that file back at %s and do so, or move them beside it (as "
            "<name>-wal and <name>-shm where it is at <name>, the log given its mode, chmod --reference=<name> "
            "<name>-wal), then open %s again (deleting them loses those writes)"
            % (shown, beside, beside, beside, shown, shown, shown, beside, shown, beside, shown))


def move_beside(beside, name):
    """What the refusal above says: the companions beside `beside` moved to
    the file at `name`, the log given that file's mode."""
    for suffix in ("-wal", "-shm"):
        os.rename(beside + suffix, name + suffix)
    os.chmod(name + "-wal", os.stat(name).st_mode & 0o777)


def renamed_away_names(folder):
    return [n for n in os.listdir(folder) if ".replaced-" in n]


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


def file_state(path):
    """The customers' emails in the file and its integrity check's answer."""
    con = sqlite3.connect(path)
    try:
        return (sorted(r[0] for r in con.execute("select email from customers")),
                con.execute("pragma integrity_check").fetchone()[0])
    finally:
        con.close()


def back_up(path, backup, how):
    src = sqlite3.connect(path)
    try:
        if how == "online backup":
            dst = sqlite3.connect(backup)
            with dst:
                src.backup(dst)
            dst.close()
        else:
            src.execute("vacuum into ?", (backup,))
    finally:
        src.close()


@pytest.mark.parametrize("how", ["online backup", "vacuum into"])
def test_a_backup_renamed_over_a_live_shop_opens_as_it_was_taken(tmp_path, how):
    path = str(tmp_path / "shop.db")
    backup = str(tmp_path / "backup.db")
    kept = str(tmp_path / "kept.db")  # a second name that keeps the replaced file
    shop = kestrune_embedded.Commerce(path)
    for i in range(60):
        shop.customers.create("c%02d@example.com" % i, "C", "Buyer")
    with sqlite3.connect(path) as con:  # freed pages: a compacted backup lays its pages out anew
        con.execute("delete from customers where email like 'c_0@%' or email like 'c_2@%' or email like 'c_4@%'")
    con.close()
    backed_up = emails(shop)
    back_up(path, backup, how)
    # Its frames stay in the log through the release.
    reader = ReaderHoldingFrames(path)
    for i in range(5):
        shop.customers.create("late%d@example.com" % i, "Late", "Buyer")
    acknowledged = emails(shop)
    os.link(path, kept)

    os.rename(backup, path)
    with pytest.raises(RuntimeError) as refused:
        shop.customers.create("refused@example.com", "R", "Buyer")
    assert str(refused.value).endswith(gone(path))
    del shop
    gc.collect()
    # The reader still used the log at the release: it stayed where it was,
    # marked. The reader's close could not write it into its file (the
    # backup has the name): the log still holds that file's frames, and is
    # neither renamed nor let go of, in this process or any other.
    assert marks(path)[0] == 0 and marks(path)[1] != 0
    reader.close()
    for _ in range(2):
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce(path)
        assert str(refused.value) == marked_with_frames(path, path)
    assert renamed_away_names(str(tmp_path)) == []

    move_beside(path, kept)
    restored = kestrune_embedded.Commerce(path)
    assert emails(restored) == backed_up
    restored.customers.create("after@example.com", "A", "Buyer")
    del restored
    gc.collect()
    assert file_state(path) == (sorted(backed_up + ["after@example.com"]), "ok")

    # The replaced file, with the log beside it, holds every write.
    assert file_state(kept) == (acknowledged, "ok")


def replace_by_a_copy(path, tmp_path):
    shutil.copyfile(path, str(tmp_path / "copy.db"))
    os.rename(str(tmp_path / "copy.db"), path)


def replace_by_a_link_to_itself(path, tmp_path):
    os.rename(path, str(tmp_path / "moved.db"))
    os.symlink(str(tmp_path / "moved.db"), path)


@pytest.mark.parametrize("change", [replace_by_a_copy, replace_by_a_link_to_itself, lambda path, _: os.remove(path)],
                         ids=["replaced by a copy", "replaced by a link to itself", "removed"])
def test_a_write_says_the_path_is_no_longer_the_file_the_shop_opened(tmp_path, change):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    change(path, tmp_path)
    with pytest.raises(RuntimeError) as refused:
        shop.customers.create("b@example.com", "B", "Buyer")
    assert str(refused.value) == "Failed to create customer: " + gone(path)
    assert emails(shop) == ["a@example.com"]


@pytest.mark.parametrize("way", ["restore a backup", "start anew"])
def test_after_a_removal_the_next_opening_names_both_ways_on_and_each_works(tmp_path, way):
    path = str(tmp_path / "shop.db")
    backup = str(tmp_path / "backup.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    back_up(path, backup, "online backup")
    shop.customers.create("b@example.com", "B", "Buyer")
    os.remove(path)
    del shop
    gc.collect()

    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == missing(path)
    for suffix in ("-wal", "-shm"):
        os.remove(path + suffix)
    if way == "restore a backup":
        os.rename(backup, path)
    again = kestrune_embedded.Commerce(path)
    assert emails(again) == (["a@example.com"] if way == "restore a backup" else [])
    again.customers.create("c@example.com", "C", "Buyer")
    del again
    gc.collect()
    assert file_state(path)[1] == "ok"


def still_open_elsewhere(shown, beside):
    return ("Failed to initialize commerce: Database error: the database file %s is not the file a Commerce of this "
            "process still has open under that name (it was moved, replaced or removed), and %s-wal and %s-shm "
            "beside it are that file's: release that Commerce first (its release writes the log into that file, or "
            "leaves them marked while another connection still uses them), then open %s again (opening it now would "
            "lay that file's log over this one)" % (shown, beside, beside, shown))


@pytest.mark.parametrize("how", ["online backup", "vacuum into"])
def test_opening_a_backup_renamed_over_a_shop_still_open_in_this_process_is_refused(tmp_path, how):
    path = str(tmp_path / "shop.db")
    backup = str(tmp_path / "backup.db")
    shop = kestrune_embedded.Commerce(path)
    for i in range(50):
        shop.customers.create("c%02d@example.com" % i, "C", "Buyer")
    back_up(path, backup, how)
    backed_up = emails(shop)
    for i in range(400):
        shop.customers.create("late%03d@example.com" % i, "Late", "Buyer")
    acknowledged = emails(shop)
    kept = str(tmp_path / "kept.db")
    os.link(path, kept)
    os.rename(backup, path)

    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == still_open_elsewhere(path, path)
    del shop
    gc.collect()
    # As the text said: the log written into the replaced file, nothing renamed.
    assert renamed_away_names(str(tmp_path)) == []
    assert not os.path.exists(kept + "-wal")
    assert file_state(kept) == (acknowledged, "ok")
    restored = kestrune_embedded.Commerce(path)
    assert emails(restored) == backed_up
    restored.customers.create("after@example.com", "A", "Buyer")
    del restored
    gc.collect()
    assert file_state(path) == (sorted(backed_up + ["after@example.com"]), "ok")


def test_openings_beside_a_live_shop_that_are_not_a_replaced_file_go_on(tmp_path):
    """A second Commerce of the same file, a copy of the whole set (with its
    -wal) opened under another name, and a forked child's own Commerce."""
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    second = kestrune_embedded.Commerce(path)
    second.customers.create("b@example.com", "B", "Buyer")
    copy = str(tmp_path / "copy.db")
    for suffix in ("", "-wal"):
        shutil.copyfile(path + suffix, copy + suffix)
    copied = kestrune_embedded.Commerce(copy)
    assert emails(copied) == ["a@example.com", "b@example.com"]
    copied.customers.create("c@example.com", "C", "Buyer")

    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            child = kestrune_embedded.Commerce(path)
            child.customers.create("d@example.com", "D", "Buyer")
            code = 0
        finally:
            os._exit(code)
    assert os.waitpid(pid, 0)[1] == 0
    assert emails(shop) == ["a@example.com", "b@example.com", "d@example.com"]
    assert emails(copied) == ["a@example.com", "b@example.com", "c@example.com"]


@pytest.mark.parametrize("link", ["absolute", "relative"])
def test_a_backup_renamed_over_the_file_a_link_leads_to_opens_as_it_was_taken(tmp_path, link):
    """SQLite names the log after the file the link leads to: that log is the
    replaced file's, refused in this process and left marked there while it
    holds frames, never laid over the backup."""
    target = str(tmp_path / "real.db")
    path = str(tmp_path / "shop.db")
    os.symlink(target if link == "absolute" else "real.db", path)
    backup = str(tmp_path / "backup.db")
    kept = str(tmp_path / "kept.db")
    shop = kestrune_embedded.Commerce(path)
    for i in range(3):
        shop.customers.create("c%d@example.com" % i, "C", "Buyer")
    backed_up = emails(shop)
    back_up(path, backup, "online backup")
    reader = ReaderHoldingFrames(path)
    shop.customers.create("late@example.com", "Late", "Buyer")
    acknowledged = emails(shop)
    os.link(target, kept)
    os.rename(backup, target)

    for name in (path, target):
        with pytest.raises(RuntimeError) as refused:
            kestrune_embedded.Commerce(name)
        assert str(refused.value) == still_open_elsewhere(name, target)
    del shop
    gc.collect()
    assert marks(target)[0] == 0 and marks(target)[1] != 0
    reader.close()
    with pytest.raises(RuntimeError) as refused:
        kestrune_embedded.Commerce(path)
    assert str(refused.value) == marked_with_frames(path, target)
    assert renamed_away_names(str(tmp_path)) == []

    move_beside(target, kept)
    restored = kestrune_embedded.Commerce(path)
    assert emails(restored) == backed_up
    del restored
    gc.collect()
    assert file_state(kept) == (acknowledged, "ok")


def test_a_link_pointed_at_another_file_leaves_the_log_beside_the_file_it_led_to(tmp_path):
    target = str(tmp_path / "real.db")
    other = str(tmp_path / "other.db")
    path = str(tmp_path / "shop.db")
    os.symlink(target, path)
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    kestrune_embedded.Commerce(other)
    gc.collect()
    os.remove(path)
    os.symlink(other, path)
    del shop
    gc.collect()
    assert [n for n in os.listdir(tmp_path) if "replaced" in n] == []
    assert file_state(target) == (["a@example.com"], "ok")
    assert file_state(other) == ([], "ok")


def test_a_sqlite3_reader_of_this_process_keeps_the_log_where_it_is_across_a_release(tmp_path):
    """The host's own sqlite3 connection in the shop's process, holding a
    snapshot at a release while a backup had the name: the log it uses is
    not renamed under it. Once the shop's file is back under its name, the
    next Commerce takes the log as that file's own, and the reader's close,
    the last, writes it into the file: every write is there."""
    path = str(tmp_path / "shop.db")
    backup = str(tmp_path / "backup.db")
    kept = str(tmp_path / "kept.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("a@example.com", "A", "Buyer")
    back_up(path, backup, "online backup")
    reader = sqlite3.connect(path, isolation_level=None)
    reader.execute("begin")
    assert reader.execute("select count(*) from customers").fetchone()[0] == 1
    shop.customers.create("b@example.com", "B", "Buyer")
    log_inode = os.stat(path + "-wal").st_ino
    os.link(path, kept)
    os.rename(backup, path)
    del shop
    gc.collect()

    assert os.stat(path + "-wal").st_ino == log_inode
    assert marks(path)[0] == 0
    assert [n for n in os.listdir(tmp_path) if "replaced" in n] == []
    os.rename(kept, path)
    again = kestrune_embedded.Commerce(path)
    assert emails(again) == ["a@example.com", "b@example.com"]
    again.customers.create("c@example.com", "C", "Buyer")
    del again
    gc.collect()
    reader.execute("rollback")
    reader.close()
    assert file_state(path) == (["a@example.com", "b@example.com", "c@example.com"], "ok")
