"""A folder whose mode shows only its owner and the owner's own group, but
whose access list (a POSIX ACL entry user:<member>:rwx) lets another user
make and rename entries there: the folder rule counts that user among the
folder's writers, so a shop the user may not write is not opened there, as
for a folder of mode 0777. Made as real users where the tests run as root
(useradd) on a file system with access lists; elsewhere skipped."""
import errno
import os
import shutil
import struct
import tempfile

import pytest

from login_users_support import needs_users, run_as, users  # noqa: F401 (fixture)

pytestmark = needs_users

ACL_USER_OBJ, ACL_USER, ACL_GROUP_OBJ, ACL_MASK, ACL_OTHER = 0x01, 0x02, 0x04, 0x10, 0x20
UNDEFINED = 0xFFFFFFFF


def access_list(entries):
    """The kernel's form of system.posix_acl_access: a version, then
    (tag, permissions, id) for each entry."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, perm, who) for tag, perm, who in entries)


def test_a_folder_another_user_may_write_through_an_acl_is_refused(users):
    owner = users.add("kraclown")
    other = users.add("kraclother")
    base = tempfile.mkdtemp(prefix="kestrune-acl-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        folder = os.path.join(base, "shop")
        os.mkdir(folder, 0o700)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        path = os.path.join(folder, "shop.db")
        made = run_as(owner, "kestrune_embedded.Commerce(sys.argv[1])", path)
        assert made.returncode == 0, made.stderr
        try:
            os.setxattr(folder, "system.posix_acl_access", access_list([
                (ACL_USER_OBJ, 7, UNDEFINED), (ACL_USER, 7, other.pw_uid), (ACL_GROUP_OBJ, 0, UNDEFINED),
                (ACL_MASK, 7, UNDEFINED), (ACL_OTHER, 0, UNDEFINED)]))
        except OSError as e:
            if e.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                pytest.skip("no access lists on %s" % base)
            raise
        # The other user may now rename entries there.
        renamed = run_as(other, "os.rename(sys.argv[1], sys.argv[1] + '.x'); os.rename(sys.argv[1] + '.x', sys.argv[1])",
                         path)
        assert renamed.returncode == 0, renamed.stderr
        opened = run_as(owner, "kestrune_embedded.Commerce(sys.argv[1]).customers.create('a@example.com', 'A', 'B')\n"
                        "print('opened')", path)
        assert "opened" not in opened.stdout, (opened.stdout, oct(os.stat(folder).st_mode))
        assert folder in opened.stderr, opened.stderr
    finally:
        shutil.rmtree(base, ignore_errors=True)
