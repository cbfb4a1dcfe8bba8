"""A desktop login's folders: Debian, Ubuntu and Fedora give each user a
private group of its own and a umask of 002, so a folder made with mkdir is
0775 of that group. A group whose one member is the user writes as the user
does, and the shop, the sync files and the README's quick start open there;
a group with any other member (listed, or of it as its primary group) is
refused as the group it is, in one refusal naming every folder on the way
that breaks the rule, with a way out that fits a shop not made yet."""
import grp
import os
import re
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


@pytest.mark.parametrize("how", ["listed in it", "of it as primary group"])
def test_a_private_group_with_another_member_is_refused_naming_every_folder_with_a_way_out_that_works(
        users, base, how):
    ann = users.add("krdesk")
    group = grp.getgrgid(ann.pw_gid).gr_name
    another_member(users, group)[how]()
    home = home_of(ann, base)
    folder = os.path.join(home, "bikeshop")
    done = run_as(ann, OPEN_SHOP, "bikeshop", cwd=home)
    who = "the members of group %s (gid %d), who may not write shop.db" % (group, ann.pw_gid)
    assert done.stdout == (
        "refused: Failed to initialize commerce: Database error: the database file shop.db is not opened: the "
        "folder {home} on its way {home_d} lets {who}, rename {folder}; its folder {folder} {folder_d} may be "
        "written by {who}, and a file that a user who may not write shop.db puts on its way could change what "
        "the shop holds: make {home} writable by its owner alone (chmod g-w {home}), or give it the sticky bit "
        "(chmod +t {home}); make {folder} writable by nobody else (chmod g-w {folder}); or, to share the shop "
        "with group {group} (gid {gid}), make it first with the group's write taken off {folder} (chmod g-w), "
        "then make shop.db that group's and group-writable (chgrp, chmod 660) and give {folder} its group's "
        "write back (chmod g+w)\n".format(home=home, home_d=described(home), folder=folder,
                                          folder_d=described(folder), who=who, group=group, gid=ann.pw_gid))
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
