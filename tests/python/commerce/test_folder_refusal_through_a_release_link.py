"""A shop opened through a link that stands for its folder (a deploy's
`current`, switched from one release's folder to the next, as in the docs'
team deploy) where the folder rule refuses that folder: any fix of the
folder itself (the sticky bit, the folder given to the owner, a folder of
its own there) keeps a shop in each release, and workers of the old
release, running on after a switch, write into another shop than the new
release's. So the first fix is one data folder that every worker opens by
its own path, never through the link, and the folder's own fix is given
only for a link that is never switched. The same folder reached by its own
path, or through a link at the shop's name only, keeps its own fix alone.
The users are made for the test (root, with useradd); elsewhere it is
skipped."""
import grp
import os
import pwd
import shutil
import subprocess
import tempfile

import pytest

from group_users_support import as_user, group_users, make_shop_as, needs_group_users, write_as

pytestmark = needs_group_users

HEAD = "Failed to initialize commerce: Database error: the database file %s is not opened: "


@pytest.fixture(scope="module")
def users():
    yield from group_users("krrelease", "krrowner", "krrmember")


def user_text(uid):
    return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)


def described(folder):
    st = os.stat(folder)
    return "(owned by %s, group %s (gid %d), mode %04o)" % (
        user_text(st.st_uid), grp.getgrgid(st.st_gid).gr_name, st.st_gid, st.st_mode & 0o7777)


class Team:
    """The docs' team layout: team/ and team/releases/ (root, the group,
    3770); a release folder made by `who` with mkdir under umask 002 (so
    2775, the group's by the set-group-ID bit), and root's `current` link
    to it, as the switch-current script makes it."""

    def __init__(self, owner, member, shared, who, with_shop):
        self.base = tempfile.mkdtemp(prefix="kestrune-release-", dir="/tmp")
        os.chmod(self.base, 0o755)
        self.team = os.path.join(self.base, "team")
        self.releases = os.path.join(self.team, "releases")
        for folder in (self.team, self.releases):
            os.mkdir(folder)
            os.chown(folder, 0, shared)
            os.chmod(folder, 0o3770)
        self.release = os.path.join(self.releases, "r1")
        subprocess.run(["mkdir", self.release], check=True, cwd="/", umask=0o002, preexec_fn=as_user(who, shared))
        assert os.stat(self.release).st_mode & 0o7777 == 0o2775
        self.current = os.path.join(self.team, "current")
        os.symlink("releases/r1", self.current)
        if with_shop:
            # A copy of the shop in the release, the group's and 0660.
            seed = os.path.join(self.base, "seed")
            os.mkdir(seed, 0o700)
            os.chown(seed, owner.pw_uid, owner.pw_gid)
            make_shop_as(owner, shared, os.path.join(seed, "shop.db"), "made@example.com")
            os.rename(os.path.join(seed, "shop.db"), os.path.join(self.release, "shop.db"))
            os.chown(os.path.join(self.release, "shop.db"), owner.pw_uid, shared)
            os.chmod(os.path.join(self.release, "shop.db"), 0o660)

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def data_folder_fix(link, own_fix):
    return ("keep the shop out of the folders the link %s leads to, in one data folder that every worker opens by "
            "that folder's own path, never through %s: an opening holds the file its path led to when it opened, "
            "so with a shop in each folder %s is switched to, the workers started before a switch write into another "
            "shop than those started after it; or, where %s is never switched to another folder, %s"
            % (link, link, link, link, own_fix))


def through(team, root_link=True):
    return (", reached through the link %s of user root (uid 0)," % team.current) if root_link else ""


# (who deployed the release, whether a copy of the shop is in it, the text
# after the head for the shop opened as current/shop.db).
def owners_release_holding_a_copy(team, owner, member, shared, path):
    return ("its folder %s %s%s has no sticky bit, so the members of group %s (gid %d) may rename and remove %s, "
            "and a member who swaps a file of its own in for %s has every later opening of the shop read and write "
            "that file instead: %s" % (team.release, described(team.release), through(team),
                                       grp.getgrgid(shared).gr_name, shared, path, path,
                                       data_folder_fix(team.current, "give %s the sticky bit (chmod +t %s)" % (
                                           team.release, team.release))))


def members_release_holding_a_copy(team, owner, member, shared, path):
    return ("its folder %s %s%s belongs to a user who is neither this process's user, root nor the owner of %s, "
            "and a folder's owner may rename every name in it, whatever its sticky bit; as SQLite finds a log by the "
            "name of its file alone, such a user could pair the shop's live log with a file of its own: %s"
            % (team.release, described(team.release), through(team), path, data_folder_fix(
                team.current, "have root give %s to %s (chown %s %s), or keep the shop in a folder that %s makes" % (
                    team.release, user_text(owner.pw_uid), owner.pw_name, team.release, user_text(owner.pw_uid)))))


def members_release_without_a_shop(team, owner, member, shared, path):
    return ("there is no shop at %s, and an opening would make a new, empty one there; its folder %s %s%s may be "
            "written by its owner, who may not write %s, and a file that a user who may not write %s puts there "
            "could change what the shop holds: %s" % (path, team.release, described(team.release), through(team),
                                                      path, path, data_folder_fix(
                team.current, "keep the shop in a folder that only %s may write" % user_text(owner.pw_uid))))


CASES = {
    "a copy in the owner's release": ("owner", True, owners_release_holding_a_copy),
    "a copy in a member's release": ("member", True, members_release_holding_a_copy),
    "a member's release without a shop": ("member", False, members_release_without_a_shop),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_release_folder_reached_through_current_is_told_to_keep_the_shop_in_one_data_folder(users, case):
    (owner, member), shared = users
    who, with_shop, expected = CASES[case]
    team = Team(owner, member, shared, owner if who == "owner" else member, with_shop)
    try:
        path = os.path.join(team.current, "shop.db")
        before = sorted(os.listdir(team.release))
        text = write_as(owner, shared, path, "owner@example.com")
        assert text == HEAD % path + expected(team, owner, member, shared, path), text
        assert sorted(os.listdir(team.release)) == before
    finally:
        team.remove()


def sticky_fix(team, shared, path):
    return ("its folder %s %s has no sticky bit, so the members of group %s (gid %d) may rename and remove %s, and a "
            "member who swaps a file of its own in for %s has every later opening of the shop read and write that "
            "file instead: give %s the sticky bit (chmod +t %s)" % (
                team.release, described(team.release), grp.getgrgid(shared).gr_name, shared, path, path,
                team.release, team.release))


@pytest.mark.parametrize("way", ["by its own path", "through root's link at the shop's name"])
def test_the_same_folder_reached_without_a_folder_link_keeps_its_own_fix(users, way):
    (owner, member), shared = users
    team = Team(owner, member, shared, owner, True)
    try:
        path = os.path.join(team.release, "shop.db")
        shown = path
        if way != "by its own path":
            shown = os.path.join(team.team, "shop.db")
            os.symlink("releases/r1/shop.db", shown)
        text = write_as(owner, shared, shown, "owner@example.com")
        expected = sticky_fix(team, shared, shown)
        if way != "by its own path":
            expected = expected.replace(described(team.release), described(team.release) +
                                        ", reached through the link %s of user root (uid 0)," % shown)
        assert text == HEAD % shown + expected, text
    finally:
        team.remove()
