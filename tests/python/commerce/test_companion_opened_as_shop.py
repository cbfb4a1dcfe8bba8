"""A companion's name given as a shop's: "shop.db-wal", "shop.db-shm" or
"shop.db-journal" with shop.db beside it. SQLite binds those names to
shop.db, so opened as a shop of its own the live log waits on the shop's
locks (30 s, then a bare failure) and an empty journal becomes a second,
empty shop that shop.db's next opening reads as its journal. Each is
refused at once, naming the shop it belongs to, whether that shop is open
or not and whether the companion is there or not, and nothing is made
beside the shop. A name that ends so with no file beside it under the name
before the ending is an ordinary name."""
import gc
import grp
import os
import pwd
import subprocess
import sys

import pytest

import kestrune_embedded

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


def refusal(shown, shop, suffix):
    st = os.stat(shop)
    what, short = KINDS[suffix]
    return (HEAD % shown) + (
        "its name is the one SQLite gives the %s (%s) of the database file %s beside it (owned by %s, %s, mode "
        "%04o), and SQLite takes whatever is under that name for that file's %s: open that shop by its own path "
        "(%s), or give this one a name that does not end in \"%s\""
        % (what, suffix, shop, named("user", st.st_uid, pwd.getpwuid), named("group", st.st_gid, grp.getgrgid),
           st.st_mode & 0o7777, short, shop, suffix))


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
        assert str(refused.value) == refusal(shop_path + suffix, shop_path, suffix)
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
