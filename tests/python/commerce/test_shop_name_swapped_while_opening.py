"""Root may rename every entry of the shop's folder, the sticky bit
notwithstanding (a folder a member owns, which may as well, is refused at
every opening): a compiled racer run as root swaps the shop's name with a
member's links (one to the owner's private shop, one to a file that does not
exist yet) in the owner's 1770 folder of the group while the owner opens the
shop a few hundred times. No opening reaches another file, no file is made where a link leads,
the private shop is left as it was, and every write the owner was told had
landed is in the group's shop. The users are made for the test (root, with
useradd, and a C compiler for the racer); elsewhere it is skipped."""
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import pytest

from group_users_support import (BECOME, as_user, compile_racer, emails_in, group_users, ids, make_shop_as,
                                 needs_group_users_and_cc)

pytestmark = needs_group_users_and_cc

ROUNDS = 200

# What a refusal of an opening that met the racer's swap may say.
SWAP_REFUSALS = ("its name was changed while it opened", "is missing but",
                 "is no longer the file this Commerce opened", "is not opened: ", "is a link to ")
# The engine's text for an opening whose every try failed within its wait,
# followed by the last try's cause.
TIMED_OUT = "timed out waiting for connection: "


@pytest.fixture(scope="module")
def users():
    yield from group_users("krswap", "krowner", "krmember")


# The owner's openings: each reads who is in the shop it opened and writes
# one customer; what each opening met is counted.
OPENINGS = BECOME + r"""
path, rounds = sys.argv[4], int(sys.argv[5])
seen = {"group": 0, "other": 0, "acknowledged": [], "refused": {}}
for i in range(rounds):
    shop = None
    try:
        shop = kestrune_embedded.Commerce(path)
        emails = {c.email for c in shop.customers.list()}
        seen["group" if "group@example.com" in emails else "other"] += 1
        shop.customers.create("w%d@example.com" % i, "W", "Buyer")
        seen["acknowledged"].append("w%d@example.com" % i)
    except RuntimeError as e:
        text = str(e).replace(path, "<path>")
        seen["refused"][text] = seen["refused"].get(text, 0) + 1
    del shop
print(json.dumps(seen))
"""


def test_a_member_swapping_the_name_with_links_never_sends_an_opening_elsewhere(users):
    (owner, member), shared = users
    base = tempfile.mkdtemp(prefix="kestrune-swap-", dir="/tmp")
    try:
        os.chmod(base, 0o755)
        racer = compile_racer("name_swapper", base)
        private = os.path.join(base, "private")
        group = os.path.join(base, "shop")
        for folder in (private, group):
            os.mkdir(folder, 0o700)
            os.chown(folder, owner.pw_uid, owner.pw_gid)
        secret, path = os.path.join(private, "shop.db"), os.path.join(group, "shop.db")
        nowhere = os.path.join(private, "authorized_keys")
        for where, who in ((secret, "private@example.com"), (path, "group@example.com")):
            make_shop_as(owner, shared, where, who)
        # The sharing steps without their set-group-ID bit (no member's
        # sqlite3 makes companions here): the file and the folder the
        # group's, group-writable, the folder with the sticky bit.
        os.chown(path, -1, shared)
        os.chmod(path, 0o660)
        os.chown(group, owner.pw_uid, shared)
        os.chmod(group, 0o1770)
        links = []
        for name, target in ((".to-private", secret), (".to-nowhere", nowhere)):
            links.append(name)
            os.symlink(target, os.path.join(group, name))
            os.lchown(os.path.join(group, name), member.pw_uid, member.pw_gid)
        private_before = sorted(os.listdir(private))
        secret_before = os.stat(secret)

        swapper = subprocess.Popen([racer, group, "shop.db", links[0], links[1], "600"], cwd="/",
                                   stdout=subprocess.PIPE, text=True, preexec_fn=as_user(pwd.getpwuid(0), shared))
        try:
            opened = subprocess.run([sys.executable, "-c", OPENINGS, *ids(owner, shared), path, str(ROUNDS)],
                                    cwd="/", capture_output=True, text=True, timeout=600)
        finally:
            swapper.terminate()
            swaps = swapper.communicate()[0]
        assert opened.returncode == 0, opened.stderr
        seen = json.loads(opened.stdout)
        seen["swaps"] = swaps
        # The racer swapped for real, and the openings met it.
        assert seen["other"] == 0, seen
        assert seen["group"] >= ROUNDS // 4, seen
        # A refusal is all a swap may cause, and it names the swap. The
        # checks before the opening may meet the link mid-swap and name it
        # ("is a link to ... but"), as they name any link at the shop's name.
        # On a busy machine every try of an opening's connection wait may
        # meet a swap: the opening then gives up after the wait, naming the
        # last try's cause.
        for text in seen["refused"]:
            cause = text[len(TIMED_OUT):] if text.startswith(TIMED_OUT) else text
            assert any(reason in cause for reason in SWAP_REFUSALS), (text, seen)
        # Nothing made where a link led, the private shop untouched.
        assert not os.path.lexists(nowhere)
        assert sorted(os.listdir(private)) == private_before
        after = os.stat(secret)
        assert (after.st_ino, after.st_size, after.st_mtime_ns) == (
            secret_before.st_ino, secret_before.st_size, secret_before.st_mtime_ns)
        assert emails_in(secret) == ["private@example.com"]
        # Every acknowledged write is in the group's shop, under its name.
        assert os.path.isfile(path) and not os.path.islink(path)
        stored = set(emails_in(path))
        assert set(seen["acknowledged"]) <= stored, (sorted(set(seen["acknowledged"]) - stored), os.listdir(group))
        assert len(seen["acknowledged"]) >= ROUNDS // 4, seen
    finally:
        shutil.rmtree(base, ignore_errors=True)
