"""Who may touch a file shop's files. A new shop is its owner's alone (0600,
its -wal and -shm following it), whatever the umask, and a file that exists
keeps its mode. A -wal beside the file is read only when its owner may write
the main file (the owner's own, killed or not, or a member's of its group
where the file is group-writable): one another user put there is refused
with a text that names it and its owner, and the shop stays as it was. A
backup renamed over a live shop whose name leaves no room for a longer name
beside it opens as the backup."""
import gc
import os
import pwd
import shutil
import signal
import sqlite3
import subprocess
import sys

import pytest

import kestrune_embedded


ORIGINAL = ["ann@example.com", "bob@example.com"]
PLANTED = ["attacker@example.net", "bob@example.com"]


def emails(shop):
    return sorted(c.email for c in shop.customers.list())


def make_shop(path, addresses=ORIGINAL):
    shop = kestrune_embedded.Commerce(path)
    for address in addresses:
        shop.customers.create(address, "C", "Buyer")
    del shop
    gc.collect()


def modes(path):
    return {suffix: oct(os.stat(path + suffix).st_mode & 0o7777) for suffix in ("", "-wal", "-shm")}


@pytest.mark.parametrize("mask", [0o022, 0o000, 0o077, 0o277])
def test_a_new_shop_is_its_owners_alone_whatever_the_umask(tmp_path, mask):
    path = str(tmp_path / "shop.db")
    before = os.umask(mask)
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("a@example.com", "A", "Buyer")
        assert modes(path) == {"": "0o600", "-wal": "0o600", "-shm": "0o600"}
    finally:
        os.umask(before)
    assert emails(shop) == ["a@example.com"]


def test_a_shop_file_that_exists_keeps_its_mode(tmp_path):
    path = str(tmp_path / "shop.db")
    sqlite3.connect(path).close()  # an empty file the host made, widened for its group
    os.chmod(path, 0o660)
    before = os.umask(0o077)
    try:
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("a@example.com", "A", "Buyer")
        assert modes(path) == {"": "0o660", "-wal": "0o660", "-shm": "0o660"}
    finally:
        os.umask(before)


def plant_wal(path, tmp_path, owner):
    """A -wal written on a copy of the closed shop (its first customer's
    e-mail changed), put beside the shop and given to `owner`."""
    copy = str(tmp_path / "copy" / "shop.db")
    os.makedirs(os.path.dirname(copy))
    shutil.copyfile(path, copy)
    con = sqlite3.connect(copy)
    con.execute("pragma wal_autocheckpoint = 0")
    with con:
        con.execute("update customers set email = 'attacker@example.net' where email = 'ann@example.com'")
    shutil.copyfile(copy + "-wal", path + "-wal")  # while open: the log is whole
    con.close()
    os.chown(path + "-wal", *owner)


def unknown_uid():
    uid = 40000
    known = {entry.pw_uid for entry in pwd.getpwall()}
    while uid in known:
        uid += 1
    return uid


def group_member():
    """A user with a name other than root, and its own group."""
    for entry in pwd.getpwall():
        if entry.pw_uid != 0 and entry.pw_gid != 0:
            return entry
    pytest.skip("no user but root on this machine")


def refused(path, wal_owner):
    return ("Failed to initialize commerce: Database error: the database file %s is not opened: %s-wal beside it is "
            "owned by %s, who may not write %s, and a log that another user put there could change what the shop "
            "holds: remove %s-wal, or move the shop to a folder that is its owner's alone"
            % (path, path, wal_owner, path, path))


@pytest.mark.skipif(os.geteuid() != 0, reason="giving a file to another user needs root")
@pytest.mark.parametrize("shop_mode, shared_with_group, writer, read", [
    (0o600, False, "stranger", False),
    (0o644, False, "stranger", False),
    (0o660, True, "member", True),
    (0o640, True, "member", False),   # the group reads the shop but may not write it
    (0o660, True, "stranger", False),
    (None, False, "stranger", False),  # an empty -wal planted before the shop's first opening
], ids=["stranger beside 0600", "stranger beside 0644", "group member beside 0660",
        "group member beside 0640", "stranger beside 0660", "stranger before the first opening"])
def test_a_wal_is_read_only_when_its_owner_may_write_the_shop(tmp_path, shop_mode, shared_with_group, writer, read):
    path = str(tmp_path / "shop.db")
    member = group_member()
    owner = (member.pw_uid, member.pw_gid) if writer == "member" else (unknown_uid(), unknown_uid())
    shown_owner = ("user %s (uid %d)" % (member.pw_name, member.pw_uid) if writer == "member"
                   else "uid %d" % owner[0])
    if shop_mode is None:
        open(path + "-wal", "wb").close()
        os.chown(path + "-wal", *owner)
    else:
        make_shop(path)
        os.chmod(path, shop_mode)
        if shared_with_group:
            os.chown(path, 0, member.pw_gid)
        plant_wal(path, tmp_path, owner)

    if read:
        assert emails(kestrune_embedded.Commerce(path)) == PLANTED
        return
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert str(refusal.value) == refused(path, shown_owner)
    assert os.path.exists(path + "-wal")
    os.remove(path + "-wal")
    if shop_mode is None:
        assert not os.path.exists(path)
        return
    assert emails(kestrune_embedded.Commerce(path)) == ORIGINAL


def test_a_wal_left_by_the_owners_own_killed_process_is_read(tmp_path):
    path = str(tmp_path / "shop.db")
    child = subprocess.run([sys.executable, "-c", (
        "import os, signal, kestrune_embedded\n"
        "shop = kestrune_embedded.Commerce(%r)\n"
        "for address in %r: shop.customers.create(address, 'C', 'Buyer')\n"
        "os.kill(os.getpid(), signal.SIGKILL)\n") % (path, ORIGINAL)])
    assert child.returncode == -signal.SIGKILL
    assert os.path.getsize(path + "-wal") > 0
    assert emails(kestrune_embedded.Commerce(path)) == ORIGINAL


def test_a_backup_renamed_over_a_live_shop_of_a_long_name_opens_as_the_backup(tmp_path):
    """A file name of 240 bytes, where no "<name>.<anything>-wal" of a longer
    name would fit the 255-byte limit: the release makes no name, it writes
    the log into the replaced file, so the backup opens as it was taken and
    the replaced file holds every write."""
    path = str(tmp_path / ("s" * 237 + ".db"))
    backup = str(tmp_path / "backup.db")
    kept = str(tmp_path / "kept.db")  # a second name that keeps the replaced file
    shop = kestrune_embedded.Commerce(path)
    for address in ORIGINAL:
        shop.customers.create(address, "C", "Buyer")
    src = sqlite3.connect(path)
    dst = sqlite3.connect(backup)
    with dst:
        src.backup(dst)
    dst.close()
    src.close()
    shop.customers.create("late@example.com", "Late", "Buyer")  # after the backup: in the -wal
    os.link(path, kept)
    os.rename(backup, path)
    del shop
    gc.collect()

    assert sorted(os.listdir(str(tmp_path))) == sorted(
        ["kept.db", os.path.basename(path), os.path.basename(path) + "-wal", os.path.basename(path) + "-shm"])
    assert os.path.getsize(path + "-wal") == 0
    assert emails(kestrune_embedded.Commerce(path)) == ORIGINAL
    gc.collect()
    assert emails(kestrune_embedded.Commerce(kept)) == sorted(ORIGINAL + ["late@example.com"])
