"""The race a folder that others may write allows, run against the owner's
opening: in a folder of mode 1777 (the temporary folder's), a racer waits
with inotify for the shop's main file to be opened, renames a hot -journal it
prepared into place (built from its own shop: it needs no read of the
owner's file), and renames it out again once the opening is done. A hot
journal is played back into the main file by the first reader, so an
opening that loses the race reads the racer's rows (a customer and an
order total of 9999.00) in place of its own.

    python bench/folders/hot_journal_race.py [--rounds 50] [--opener commerce|sqlite3]

`--opener sqlite3` opens the file with Python's sqlite3, which knows no
folder rule: it shows the racer wins where nothing refuses the folder. As
root the racer runs as another user (uid 12345), as the attack needs; else
as this user, which the folder rule refuses just the same."""
import argparse
import gc
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

MAGIC = bytes.fromhex("d9d505f920a163d7")
SECTOR = 512
RACER_UID = 12345


def hot_journal(image, page_size):
    """A rollback journal whose playback turns any file into `image`."""
    pages = len(image) // page_size
    nonce = 0x5eed
    header = MAGIC + struct.pack(">IIIII", pages, nonce, pages, SECTOR, page_size)
    out = [header.ljust(SECTOR, b"\0")]
    for number in range(1, pages + 1):
        data = image[(number - 1) * page_size:number * page_size]
        checksum = nonce
        i = page_size - 200
        while i > 0:
            checksum = (checksum + data[i]) & 0xFFFFFFFF
            i -= 200
        out.append(struct.pack(">I", number) + data + struct.pack(">I", checksum))
    return b"".join(out)


def racer_shop(folder, kestrune):
    """The racer's own shop, as a file image: its customer and a payment of
    9999.00 (an order's total), checkpointed into the main file."""
    path = os.path.join(folder, "racer.db")
    shop = kestrune.Commerce(path)
    shop.customers.create("racer@example.net", "Racer", "Buyer")
    del shop
    gc.collect()
    con = sqlite3.connect(path)
    con.execute("pragma journal_mode = delete")
    con.close()
    with open(path, "rb") as f:
        image = f.read()
    return image, struct.unpack(">H", image[16:18])[0] or 65536


# Started as root where the racer is another user (the interpreter may live
# where only root reads), then that user for good.
RACER = r"""
import ctypes, ctypes.util, os, struct, sys, time
folder, prepared, main, uid = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
if uid != os.geteuid():
    os.setgroups([])
    os.setresgid(uid, uid, uid)
    os.setresuid(uid, uid, uid)
libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
fd = libc.inotify_init1(0)
libc.inotify_add_watch(fd, folder.encode(), 0x20)  # IN_OPEN
journal = main + "-journal"
print("ready", flush=True)
seen = 0
while True:
    events = os.read(fd, 65536)
    at = 0
    while at < len(events):
        _, mask, _, length = struct.unpack_from("iIII", events, at)
        name = events[at + 16:at + 16 + length].rstrip(b"\0").decode()
        at += 16 + length
        if name == os.path.basename(main):
            seen += 1
            try:
                os.link(prepared, journal)
            except OSError:  # taken: the opening's own
                pass
            time.sleep(0.05)  # once the opening has read it
            try:
                os.unlink(journal)
            except OSError:  # gone, or the opening's own now
                pass
            print("raced", seen, flush=True)
"""


def owner_opening(path, opener, kestrune):
    """(outcome, seconds, text): "refused", "racer's rows" or "own rows"."""
    began = time.monotonic()
    try:
        if opener == "commerce":
            shop = kestrune.Commerce(path)
            found = sorted(c.email for c in shop.customers.list())
            del shop
            gc.collect()
        else:
            con = sqlite3.connect(path, timeout=30)
            found = sorted(r[0] for r in con.execute("select email from customers"))
            con.close()
    except Exception as e:  # the outcome is what is counted
        return "refused", time.monotonic() - began, str(e)
    outcome = "racer's rows" if "racer@example.net" in found else "own rows"
    return outcome, time.monotonic() - began, ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--opener", choices=["commerce", "sqlite3"], default="commerce")
    args = parser.parse_args()
    import kestrune_embedded as kestrune

    work = tempfile.mkdtemp(prefix="kestrune-race-")
    os.chmod(work, 0o755)  # the racer passes through it
    try:
        own = os.path.join(work, "own")
        os.mkdir(own, 0o700)
        image, page_size = racer_shop(own, kestrune)
        journal = hot_journal(image, page_size)
        counts = {}
        seen = 0  # rounds in which the racer saw the main file opened
        worst = 0.0
        texts = set()
        for round_ in range(args.rounds):
            folder = os.path.join(work, "open-%d" % round_)
            os.mkdir(folder)
            path = os.path.join(folder, "shop.db")
            # The owner's shop, made while the folder was its own, then the
            # folder opened to everyone.
            shop = kestrune.Commerce(path)
            shop.customers.create("owner@example.com", "Owner", "Buyer")
            del shop
            gc.collect()
            os.chmod(folder, 0o1777)
            prepared = os.path.join(folder, ".prepared")
            with open(prepared, "wb") as f:
                f.write(journal)
            uid = RACER_UID if os.geteuid() == 0 else os.geteuid()
            os.chown(prepared, uid, uid)
            racer = subprocess.Popen([sys.executable, "-c", RACER, folder, prepared, path, str(uid)],
                                     stdout=subprocess.PIPE, text=True, cwd="/")
            assert racer.stdout.readline().strip() == "ready"
            outcome, seconds, text = owner_opening(path, args.opener, kestrune)
            time.sleep(0.1)  # the racer's last rename
            racer.kill()
            if "raced" in racer.communicate()[0]:
                seen += 1
            counts[outcome] = counts.get(outcome, 0) + 1
            worst = max(worst, seconds)
            if text:
                texts.add(text.replace(folder, "<folder>"))
            shutil.rmtree(folder, ignore_errors=True)
        print("opener %s, %d rounds: %s; the racer saw the file opened in %d; slowest opening %.3f s" % (
            args.opener, args.rounds, ", ".join("%s %d" % kv for kv in sorted(counts.items())), seen, worst))
        for text in sorted(texts):
            print("  text: " + text)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
