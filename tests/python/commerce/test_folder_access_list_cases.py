"""The folder rule reads each folder's access list (POSIX ACL): a user the
list lets write and search a folder on the shop's way may rename entries
there, as an owner could, so the opening is refused naming that folder; an
entry the list's mask leaves without write, or one that only reads, lets
nobody rename anything, and the shop opens. Made as real users where the
tests run as root (useradd) on a file system with access lists; elsewhere
skipped."""
import errno
import os
import shutil
import struct
import tempfile

import pytest

from login_users_support import needs_users, run_as, users  # noqa: F401 (fixture)

pytestmark = needs_users

USER_OBJ, USER, GROUP_OBJ, MASK, OTHER = 0x01, 0x02, 0x04, 0x10, 0x20
UNDEFINED = 0xFFFFFFFF

OPEN = "kestrune_embedded.Commerce(sys.argv[1]).customers.create('a@example.com', 'A', 'B')\nprint('opened')"


def give_list(folder, mode_bits, named_uid, named_perm, mask):
    """An access list on `folder`: its owner's, group's and others' bits from
    `mode_bits` (as chmod gives them), and one named user's entry."""
    entries = [(USER_OBJ, (mode_bits >> 6) & 7, UNDEFINED), (USER, named_perm, named_uid),
               (GROUP_OBJ, (mode_bits >> 3) & 7, UNDEFINED), (MASK, mask, UNDEFINED), (OTHER, mode_bits & 7, UNDEFINED)]
    try:
        os.setxattr(folder, "system.posix_acl_access",
                    struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries))
    except OSError as e:
        if e.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
            pytest.skip("no access lists on %s" % folder)
        raise


# (which folder gets the list, the named entry's bits, the mask, refused?)
CASES = [
    ("a folder on the way, rwx", "above", 7, 7, True),
    ("the shop's folder, rwx masked to r-x", "shop", 7, 5, False),
    ("the shop's folder, r-x", "shop", 5, 7, False),
    ("a folder on the way, rwx masked to --x", "above", 7, 1, False),
]


@pytest.mark.parametrize("where,perm,mask,refused", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_folder_an_access_list_lets_another_user_write(users, where, perm, mask, refused):
    owner = users.add("kraclcown")
    other = users.add("kraclcoth")
    base = tempfile.mkdtemp(prefix="kestrune-aclcase-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        above = os.path.join(base, "above")
        os.mkdir(above, 0o755)
        os.chown(above, owner.pw_uid, owner.pw_gid)
        folder = os.path.join(above, "shop")
        os.mkdir(folder, 0o711)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        made = run_as(owner, "kestrune_embedded.Commerce(sys.argv[1])", path)
        assert made.returncode == 0, made.stderr
        listed = above if where == "above" else folder
        give_list(listed, os.stat(listed).st_mode & 0o777, other.pw_uid, perm, mask)
        opened = run_as(owner, OPEN, path)
        if refused:
            assert "opened" not in opened.stdout, opened.stdout
            assert listed in opened.stderr and "access list" in opened.stderr, opened.stderr
        else:
            assert "opened" in opened.stdout, opened.stderr
    finally:
        shutil.rmtree(base, ignore_errors=True)
