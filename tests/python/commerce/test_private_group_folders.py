"""A desktop login's folders: Debian, Ubuntu and Fedora give each user a
private group of its own and a umask of 002, so a folder made with mkdir is
0775 of that group. A group whose one member is the user writes as the user
does, and the shop, the sync files and the README's quick start open there;
a group with any other member (listed, or of it as its primary group, or
listed in a second entry of the group's id made with `groupadd -o`, or in
/etc/gshadow where the login may read it) is refused as the group it is, in
one refusal naming every folder on the way that breaks the rule, with a way
out that fits a shop not made yet."""
import ctypes
import grp
import os
import re
import shutil
import subprocess

import pytest

from login_users_support import base, needs_users, run_as, users  # noqa: F401 (fixtures)

pytestmark = needs_users

README = os.path.join(os.path.dirname(__file__), "..", "..", "..", "README.md")

OPEN_SHOP = r"""
import kestrune_embedded, os
os.mkdir(sys.argv[1])
os.chdir(sys.argv[1])
try:
    shop = kestrune_embedded.Commerce("shop.db")
except RuntimeError as e:
    print("refused: " + str(e))
    sys.exit(0)
shop.customers.create("ann@example.com", "Ann", "Lee")
print("opened %04o %s" % (os.stat(".").st_mode & 0o7777, [c.email for c in shop.customers.list()]))
"""

SYNC = r"""
import json, kestrune_embedded, os
os.mkdir("tills")
doc = {"engine": {"agent_id": "a", "tenant_id": "t", "store_id": "s", "buffer_capacity": 10, "batch_size": 10,
                  "outbox_capacity": 10, "outbox_path": os.path.abspath("tills/outbox.json")},
       "sequencer_base_url": "http://127.0.0.1:9", "agent_key_id": 7}
kestrune_embedded.SyncRuntime(json.dumps(doc)).record("t", "e", "1", "{}")
print("%04o" % (os.stat("tills").st_mode & 0o7777), sorted(os.listdir("tills")))
"""


def home_of(user, base):
    """The user's home as a desktop login has it: its own, 0775 of its
    private group where the umask made it so."""
    home = os.path.join(base, "home")
    os.mkdir(home)
    os.chown(home, user.pw_uid, user.pw_gid)
    os.chmod(home, 0o775)
    return home


def test_a_desktop_logins_shop_sync_files_and_quick_start_open_in_folders_made_with_mkdir(users, base):
    ann = users.add("krdesk")
    home = home_of(ann, base)
    done = run_as(ann, OPEN_SHOP, "bikeshop", cwd=home)
    assert done.stdout == "opened 0775 ['ann@example.com']\n", done.stderr
    shop = os.path.join(home, "bikeshop", "shop.db")
    assert (os.stat(shop).st_uid, os.stat(shop).st_mode & 0o777) == (ann.pw_uid, 0o600)
    done = run_as(ann, SYNC, cwd=os.path.join(home, "bikeshop"))
    assert done.stdout.startswith("0775 ["), done.stderr
    # The README's quick start, unchanged, in a folder made with mkdir.
    text = open(README).read()
    quick_start = re.search(r"## Quick start\n.*?```python\n(.*?)```", text, re.S).group(1)
    os.mkdir(os.path.join(home, "quick"))
    os.chown(os.path.join(home, "quick"), ann.pw_uid, ann.pw_gid)
    os.chmod(os.path.join(home, "quick"), 0o775)
    done = run_as(ann, quick_start, cwd=os.path.join(home, "quick"))
    assert done.returncode == 0, done.stderr


def described(folder):
    st = os.stat(folder)
    import pwd
    return "(owned by user %s (uid %d), group %s (gid %d), mode %04o)" % (
        pwd.getpwuid(st.st_uid).pw_name, st.st_uid, grp.getgrgid(st.st_gid).gr_name, st.st_gid,
        st.st_mode & 0o7777)


def another_member(users, group):
    return {"listed in it": lambda: users.add("krlisted", "-G", group),
            "of it as primary group": lambda: users.add("krprimary", "-g", group)}


def refused_in_home(home, folder, gid):
    """The refusal of a new shop in `folder` of `home`, both 0775 of the
    group `gid` that has a member besides the login."""
    group = grp.getgrgid(gid).gr_name
    who = "the members of group %s (gid %d), who may not write shop.db" % (group, gid)
    return (
        "refused: Failed to initialize commerce: Database error: the database file shop.db is not opened: there "
        "is no shop at shop.db, and an opening would make a new, empty one there; the folder {home} on its way {home_d} lets {who}, rename {folder}; its folder {folder} {folder_d} may be "
        "written by {who}, and a file that a user who may not write shop.db puts on its way could change what "
        "the shop holds: make {home} writable by its owner alone (chmod g-w {home}), or give it the sticky bit "
        "(chmod +t {home}); make {folder} writable by nobody else (chmod g-w {folder}); or, to share the shop "
        "with group {group} (gid {gid}), make it first with the group's write taken off {folder} (chmod g-w), "
        "then make shop.db that group's and group-writable (chgrp, chmod 660) and give {folder} its group's "
        "write back (chmod g+w), and give {folder} the sticky bit (chmod +t {folder})\n".format(
            home=home, home_d=described(home), folder=folder, folder_d=described(folder), who=who, group=group,
            gid=gid))


@pytest.mark.parametrize("how", ["listed in it", "of it as primary group"])
def test_a_private_group_with_another_member_is_refused_naming_every_folder_with_a_way_out_that_works(
        users, base, how):
    ann = users.add("krdesk")
    group = grp.getgrgid(ann.pw_gid).gr_name
    another_member(users, group)[how]()
    home = home_of(ann, base)
    folder = os.path.join(home, "bikeshop")
    done = run_as(ann, OPEN_SHOP, "bikeshop", cwd=home)
    assert done.stdout == refused_in_home(home, folder, ann.pw_gid)
    assert os.listdir(folder) == []
    # The way out as it says, for a shop not made yet: the folders' own fix.
    os.rmdir(folder)
    os.chmod(home, 0o755)
    done = run_as(ann, OPEN_SHOP.replace("os.mkdir(sys.argv[1])", "os.mkdir(sys.argv[1], 0o755)"), "bikeshop",
                  cwd=home)
    assert done.stdout == "opened 0755 ['ann@example.com']\n", done.stderr
    # A sync folder made the same way is refused the same.
    os.chmod(home, 0o775)
    done = run_as(ann, SYNC, cwd=home)
    assert "the outbox file %s/tills/outbox.json is not opened: the folder %s on its way" % (home, home) in \
        done.stderr
    assert "(chmod g-w %s)" % home in done.stderr


@pytest.fixture
def second_name(users):
    """A second entry of a group's id (`groupadd -o`), removed after the
    users (a group that is a user's primary group cannot be removed)."""
    made = []

    def make(gid):
        name = "krpals%d" % os.getpid()
        try:
            subprocess.run(["groupadd", "-o", "-g", str(gid), name], check=True, capture_output=True, text=True)
        except (subprocess.CalledProcessError, OSError) as e:
            pytest.skip("cannot make a second group of one id: %s" % e)
        made.append(name)
        return name
    yield make
    users.remove()
    for name in made:
        subprocess.run(["groupdel", name], capture_output=True)


def test_a_member_listed_in_a_second_entry_of_the_groups_id_counts(users, base, second_name):
    ann = users.add("krdesk")
    pals = second_name(ann.pw_gid)
    users.add("krstranger", "-G", pals)  # the stranger now holds ann's gid
    home = home_of(ann, base)
    done = run_as(ann, OPEN_SHOP, "bikeshop", cwd=home)
    assert done.stdout == refused_in_home(home, os.path.join(home, "bikeshop"), ann.pw_gid), done.stderr


@pytest.fixture
def gshadow_member():
    """Adds a member to a group's entry in /etc/gshadow alone (under the
    lock the shadow tools take, as other tests make users meanwhile), and
    takes it out again."""
    path = "/etc/gshadow"
    if not os.path.exists(path):
        pytest.skip("no /etc/gshadow here")
    libc = ctypes.CDLL(None, use_errno=True)

    def edit(group, change):
        if libc.lckpwdf() != 0:
            pytest.skip("cannot lock the user database")
        try:
            lines = open(path).read().splitlines(keepends=True)
            for i, line in enumerate(lines):
                fields = line.rstrip("\n").split(":")
                if fields[0] == group and len(fields) == 4:
                    fields[3] = ",".join(change([m for m in fields[3].split(",") if m]))
                    lines[i] = ":".join(fields) + "\n"
                    break
            else:
                return False
            with open(path, "w") as f:  # the same file: its owner and mode stay
                f.write("".join(lines))
            return True
        finally:
            libc.ulckpwdf()
    added = []

    def add(group, member):
        if not edit(group, lambda members: members + [member]):
            pytest.skip("the group %s has no entry in %s" % (group, path))
        added.append((group, member))
    yield add
    for group, member in added:
        edit(group, lambda members: [m for m in members if m != member])


def test_a_member_listed_only_in_gshadow_counts_where_the_login_may_read_it(users, base, gshadow_member):
    shadow = os.stat("/etc/gshadow").st_gid
    if shadow == 0:
        pytest.skip("/etc/gshadow is root's group's: no group lets a login read it")
    ann = users.add("krdesk")
    stranger = users.add("krstranger")
    gshadow_member(grp.getgrgid(ann.pw_gid).gr_name, stranger.pw_name)
    home = home_of(ann, base)
    # A login that may not read /etc/gshadow cannot see the member there.
    done = run_as(ann, OPEN_SHOP, "bikeshop", cwd=home)
    assert done.stdout == "opened 0775 ['ann@example.com']\n", done.stderr
    # One that may (of its group, as the file is) counts it.
    subprocess.run(["usermod", "-aG", grp.getgrgid(shadow).gr_name, ann.pw_name], check=True, capture_output=True)
    done = run_as(ann, OPEN_SHOP, "bikeshop2", cwd=home)
    assert done.stdout == refused_in_home(home, os.path.join(home, "bikeshop2"), ann.pw_gid), done.stderr
