"""An opening that cannot start is refused at once, before any wait, with a
text naming the folder or link and what is wrong: a folder on the way that
does not exist (or a link to nothing), is not a folder, or that this user
may not enter, a new shop in a folder this user may not write (and one
that exists whose -wal and -shm SQLite would have to make there), and a link
where a -wal, -shm or -journal goes. The wait for the first connection is
for another process's lock only. The sync runtime's files the same."""
import gc
import json
import os
import pwd
import grp
import subprocess
import time

import pytest

import kestrune_embedded
from login_users_support import base, needs_users, run_as, users  # noqa: F401 (fixtures)

# Far below the wait for the first connection (30 s).
AT_ONCE_S = 5
PREFIX = "Failed to initialize commerce: Database error: the database file %s is not opened: "


def refused_at_once(path):
    started = time.monotonic()
    with pytest.raises(RuntimeError) as refusal:
        kestrune_embedded.Commerce(path)
    assert time.monotonic() - started < AT_ONCE_S
    return str(refusal.value)


def user_text(uid):
    return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)


def described(path):
    st = os.stat(path)
    return "(owned by %s, group %s (gid %d), mode %04o)" % (
        user_text(st.st_uid), grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


def test_a_way_that_does_not_lead_to_a_folder_is_refused_at_once_naming_it(tmp_path):
    missing = str(tmp_path / "bikeshpo")
    assert refused_at_once(os.path.join(missing, "shop.db")) == PREFIX % os.path.join(missing, "shop.db") + (
        "the folder %s does not exist: check the path, or make the folder first (mkdir -p %s)" % (missing, missing))
    (tmp_path / "notes").write_text("")
    notes = str(tmp_path / "notes")
    assert refused_at_once(os.path.join(notes, "shop.db")) == PREFIX % os.path.join(notes, "shop.db") + (
        "%s is not a folder: check the path" % notes)
    link = str(tmp_path / "shops")
    os.symlink(str(tmp_path / "gone"), link)
    assert refused_at_once(os.path.join(link, "a", "shop.db")) == PREFIX % os.path.join(link, "a", "shop.db") + (
        "the link %s, made by %s, leads to %s, which does not exist: check the path, or point the link at what "
        "it should lead to" % (link, user_text(os.geteuid()), tmp_path / "gone"))
    assert refused_at_once(str(tmp_path)) == PREFIX % tmp_path + "it is a folder: name a file in it (%s/shop.db)" % (
        tmp_path)
    assert sorted(os.listdir(tmp_path)) == ["notes", "shops"]


@pytest.mark.parametrize("given, folder", [
    ("sub/.", "sub"), ("sub/./.", "sub"), (".", ""), ("ABS/sub/.", "sub"), ("ABS/.", ""), ("sub/../sub/.", "sub/../sub"),
])
def test_a_path_that_names_a_folder_by_its_dot_is_told_the_file_in_that_folder_without_it(tmp_path, monkeypatch,
                                                                                           given, folder):
    # The folder's own path, made absolute as every opening's path is; the
    # "/." the caller ended with is not part of the file's name in it.
    (tmp_path / "sub").mkdir()
    monkeypatch.chdir(str(tmp_path))
    given = given.replace("ABS", str(tmp_path))
    assert refused_at_once(given) == PREFIX % given + "it is a folder: name a file in it (%s/shop.db)" % (
        os.path.join(str(tmp_path), folder) if folder else str(tmp_path))
    assert os.listdir(str(tmp_path / "sub")) == []


@pytest.mark.parametrize("target", ["gone/shop.db", "ABS/gone/shop.db", "sub/gone/shop.db", "notes/shop.db"])
def test_a_link_at_the_shops_name_to_a_file_that_cannot_be_made_is_refused_naming_the_link(tmp_path, target):
    # The link is this user's own, so the link rule follows it; the file it
    # leads to cannot be made there (its folder is missing, or is a file:
    # then the kernel's answer is that the file is not a folder).
    (tmp_path / "sub").mkdir()
    (tmp_path / "notes").write_text("")
    target = target.replace("ABS", str(tmp_path))
    link = str(tmp_path / "shop.db")
    os.symlink(target, link)
    before = sorted(os.listdir(tmp_path))
    why = ("and %s is not a folder" % (tmp_path / "notes") if target.startswith("notes/")
           else "which does not exist")
    assert refused_at_once(link) == PREFIX % link + (
        "the link %s, made by %s, leads to %s, %s: check the path, or point the link at what it should lead to"
        % (link, user_text(os.geteuid()), target, why))
    assert sorted(os.listdir(tmp_path)) == before
    assert os.listdir(tmp_path / "sub") == []


@pytest.mark.parametrize("suffixes", [["-wal"], ["-shm"], ["-wal", "-shm"]])
def test_a_link_where_a_companion_goes_is_refused_at_once_naming_it_and_its_maker(tmp_path, suffixes):
    path = str(tmp_path / "shop.db")
    shop = kestrune_embedded.Commerce(path)
    shop.customers.create("ann@example.com", "Ann", "Lee")
    del shop
    gc.collect()
    elsewhere = str(tmp_path / "elsewhere")
    for suffix in suffixes:
        os.symlink(elsewhere + suffix, path + suffix)
    links = ["%s%s beside it is a link to %s%s, made by %s" % (path, s, elsewhere, s, user_text(os.geteuid()))
             for s in suffixes]
    assert refused_at_once(path) == PREFIX % path + " and ".join(links) + (
        ", and SQLite opens no companion through a link: remove %s" % " and ".join(path + s for s in suffixes))
    assert not any(os.path.lexists(elsewhere + s) for s in suffixes)
    for suffix in suffixes:
        os.unlink(path + suffix)
    assert [c.email for c in kestrune_embedded.Commerce(path).customers.list()] == ["ann@example.com"]


OPEN = r"""
import time
started = time.monotonic()
try:
    kestrune_embedded.Commerce(sys.argv[1])
    print("opened")
except RuntimeError as e:
    print("%d %s" % (time.monotonic() - started < 5, e))
"""

SYNC = r"""
import json, time
doc = {"engine": {"agent_id": "a", "tenant_id": "t", "store_id": "s", "buffer_capacity": 10, "batch_size": 10,
                  "outbox_capacity": 10, "outbox_path": sys.argv[1]},
       "sequencer_base_url": "http://127.0.0.1:9", "agent_key_id": 7}
started = time.monotonic()
try:
    kestrune_embedded.SyncRuntime(json.dumps(doc))
    print("opened")
except RuntimeError as e:
    print("%d %s" % (time.monotonic() - started < 5, e))
"""


@needs_users
def test_a_folder_another_user_may_not_enter_or_write_is_named_at_once_as_the_cause(users, base):
    owner, staff = users.add("krowner"), users.add("krstaff")
    private = os.path.join(base, "private")
    shared = os.path.join(base, "readable")
    for folder, mode in ((private, 0o700), (shared, 0o755)):
        os.mkdir(folder)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        os.chmod(folder, mode)
    assert run_as(owner, OPEN, os.path.join(private, "shop.db")).stdout == "opened\n"
    staff_text = user_text(staff.pw_uid)
    path = os.path.join(private, "shop.db")
    assert run_as(staff, OPEN, path).stdout == "1 " + PREFIX % path + (
        "%s may not enter %s %s: open the shop as a user who may enter %s, or have %s or root let this user in "
        "(%s)\n" % (staff_text, private, described(private), private, user_text(owner.pw_uid),
                    regroup_step(staff, private)))
    path = os.path.join(shared, "shop.db")
    assert run_as(staff, OPEN, path).stdout == "1 " + PREFIX % path + (
        "there is no shop at %s, and an opening would make a new, empty one there; %s may not make files in %s %s: "
        "keep the shop in a folder this user may write, or open the shop as a user who may write %s\n" % (
            path, staff_text, shared, described(shared), shared))
    assert os.listdir(shared) == []
    # The sync runtime's files: a folder it may not enter, one it may not
    # make its folder in.
    sync_head = "1 Failed to initialize sync runtime: storage error: the outbox file %s is not opened: "
    outbox = os.path.join(private, "sync", "outbox.json")
    assert run_as(staff, SYNC, outbox).stdout == sync_head % outbox + (
        "%s may not enter %s %s: open the sync files as a user who may enter %s, or have %s or root let this user "
        "in (%s)\n" % (staff_text, private, described(private), private, user_text(owner.pw_uid),
                       regroup_step(staff, private)))
    outbox = os.path.join(shared, "sync", "outbox.json")
    assert run_as(staff, SYNC, outbox).stdout == sync_head % outbox + (
        "%s may not make folders in %s %s: keep the sync files in a folder this user may write, or open the sync "
        "files as a user who may write %s\n" % (staff_text, shared, described(shared), shared))
    assert os.listdir(shared) == []


def regroup_step(user, folder):
    """The step that lets `user` into another's folder of a group it is not
    in: the folder given the user's own group, and that group's search bit."""
    group = grp.getgrgid(user.pw_gid).gr_name
    return ("chgrp %s %s and chmod g+x %s, or the same with another group this user is in" % (group, folder, folder))


# Whose folder keeps the user out, and the way in the text offers: only the
# folder's owner or root may change its modes, so this user is told to let
# itself in only through a folder of its own (whose owner's bits are the
# ones that keep it out); another's lets it in through the group's bits
# only where the folder is of a group this user is in (the 3770 folder of a
# team it is not a member of is not: it must be given one first).
LET_IN = {
    "its own": lambda owner, user, folder: "let this user in (chmod u+x %s)" % folder,
    "another user's": lambda owner, user, folder: (
        "have %s or root let this user in (%s)" % (user_text(owner.pw_uid), regroup_step(user, folder))),
    "another user's, of this user's group": lambda owner, user, folder: (
        "have %s or root let this user in (chmod g+x %s)" % (user_text(owner.pw_uid), folder)),
    "a team's, of a group this user is not in": lambda owner, user, folder: (
        "have %s or root let this user in (%s)" % (user_text(owner.pw_uid), regroup_step(user, folder))),
    "root's": lambda owner, user, folder: "have root let this user in (%s)" % regroup_step(user, folder),
}

# What the step's commands are, run as the folder's owner's stand-in (root
# may take any owner's step).
CAN_ENTER = "import os\nprint(os.access(sys.argv[1], os.X_OK))"


@needs_users
@pytest.mark.parametrize("whose", sorted(LET_IN))
def test_a_folder_this_user_may_not_enter_names_who_may_let_it_in_and_the_step_lets_it_in(users, base, whose):
    reader, other = users.add("krreader"), users.add("krother")
    owner = {"its own": reader, "root's": pwd.getpwuid(0)}.get(whose, other)
    closed = os.path.join(base, "closed")
    os.mkdir(closed)
    group = {"another user's, of this user's group": reader.pw_gid,
             "a team's, of a group this user is not in": other.pw_gid}.get(whose, owner.pw_gid)
    os.chown(closed, owner.pw_uid, group)
    # Its own: search taken from the owner's bits alone (the others' would
    # not let it in, as the owner's bits are the ones the kernel reads). A
    # team's: the sharing steps' 3770, of a group this user is not in.
    mode = {"its own": 0o601, "a team's, of a group this user is not in": 0o3770}.get(whose, 0o700)
    os.chmod(closed, mode)
    path = os.path.join(closed, "shop.db")
    step = LET_IN[whose](owner, reader, closed)
    assert run_as(reader, OPEN, path).stdout == "1 " + PREFIX % path + (
        "%s may not enter %s %s: open the shop as a user who may enter %s, or %s\n" % (
            user_text(reader.pw_uid), closed, described(closed), closed, step))
    # The step, followed as written, lets this user in.
    assert run_as(reader, CAN_ENTER, closed).stdout == "False\n"
    commands = step[step.index("let this user in (") + len("let this user in ("):-1].split(", or the same")[0]
    for command in commands.split(" and "):
        subprocess.run(command.split(), check=True)
    assert run_as(reader, CAN_ENTER, closed).stdout == "True\n"


@needs_users
def test_a_shop_whose_folder_its_user_may_not_write_is_refused_at_once_until_its_log_is_there(users, base):
    """SQLite makes the -wal and -shm beside the shop: in a folder this
    user may not write (an administrator's, the shop given to the user)
    it cannot, and says only "attempt to write a readonly database"."""
    owner = users.add("krowner")
    folder = os.path.join(base, "served")
    os.mkdir(folder)
    os.chown(folder, owner.pw_uid, owner.pw_gid)
    os.chmod(folder, 0o700)
    path = os.path.join(folder, "shop.db")
    assert run_as(owner, OPEN, path).stdout == "opened\n"
    os.chown(folder, 0, 0)
    os.chmod(folder, 0o755)
    assert run_as(owner, OPEN, path).stdout == "1 " + PREFIX % path + (
        "%s may not make files in %s %s, where SQLite makes %s-wal and %s-shm beside it: keep the shop in a folder "
        "this user may write, or open the shop as a user who may write %s\n" % (
            user_text(owner.pw_uid), folder, described(folder), path, path, folder))
    assert sorted(os.listdir(folder)) == ["shop.db"]
