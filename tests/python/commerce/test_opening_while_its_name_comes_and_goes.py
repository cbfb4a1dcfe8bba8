"""An opening while the shop's name keeps leaving and coming back (its
file renamed away and back, over and over): each opening opens, or is
refused with an opening's own text at once. It never waits out the
connection wait, and never tells the caller to release a Commerce or put
a file back under its name, as a Commerce it never got would be told."""
import collections
import os
import shutil
import tempfile
import threading

import kestrune_embedded

OPENINGS = 40
# What an opening may rightly say while the name is away for a moment.
OPENING_TEXTS = ("its name was changed while it opened", "is missing but")
NOT_AN_OPENINGS = ("release this Commerce", "put that file back under its name", "timed out waiting for connection")


def test_an_opening_while_the_name_comes_and_goes_says_its_own_text():
    base = tempfile.mkdtemp(prefix="kestrune-comesgoes-")
    try:
        os.chmod(base, 0o700)
        path = os.path.join(base, "shop.db")
        kestrune_embedded.Commerce(path).customers.create("a@example.com", "A", "B")
        stop = threading.Event()
        renames = [0]

        def racer():
            while not stop.is_set():
                try:
                    os.rename(path, path + ".away")
                    os.rename(path + ".away", path)
                    renames[0] += 1
                except OSError:
                    pass

        thread = threading.Thread(target=racer)
        thread.start()
        seen = collections.Counter()
        try:
            for _ in range(OPENINGS):
                try:
                    shop = kestrune_embedded.Commerce(path)
                    del shop
                    seen["opened"] += 1
                except RuntimeError as e:
                    seen[str(e)] += 1
        finally:
            stop.set()
            thread.join()
        wrong = [t for t in seen if t != "opened" and (any(n in t for n in NOT_AN_OPENINGS) or
                                                       not any(o in t for o in OPENING_TEXTS))]
        assert not wrong, (wrong, dict(seen), renames[0])
    finally:
        shutil.rmtree(base, ignore_errors=True)
