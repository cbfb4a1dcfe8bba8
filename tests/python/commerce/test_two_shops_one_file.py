"""Two Commerce objects on one database file in one process while other
processes (plain sqlite3, or their own Commerce) open and close the file:
every acknowledged write is seen by the other processes and kept, whatever
order the objects close in."""
import gc
import subprocess
import sys
import textwrap

import pytest

import kestrune_embedded as k
from checkout_flow_support import run_python

PEEK = """
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
print(",".join(sorted(r[0] for r in c.execute("SELECT email FROM customers"))))
c.close()
"""

CHILD_WRITES = """
import sys, kestrune_embedded
shop = kestrune_embedded.Commerce(sys.argv[1])
shop.customers.create(sys.argv[2], "Ann", "Other")
print(shop.customers.count())
"""

CHILD_OPENS = """
import sys, kestrune_embedded
print(kestrune_embedded.Commerce(sys.argv[1]).customers.count())
"""


def peek(path):
    """The e-mails another process reads with plain sqlite3 (which opens and
    closes the file)."""
    return set(run_python(PEEK, path).split(",")) - {""}


# Steps: "+a" opens object a, "-a" drops it, "wa" writes through it, "ca"
# counts through it; "peek" reads in another process with plain sqlite3;
# "child" writes through a Commerce in another process; "open" opens and
# closes a Commerce in another process without writing.
SEQUENCES = [
    ("first opened closes first",
     "+a wa +b wb peek -a peek wb child cb -b peek"),
    ("last opened closes first",
     "+a +b wa wb -b peek wa open wa peek -a peek"),
    ("an object made and dropped beside a live one",
     "+a wa +b -b peek wa peek +b -b child wa peek ca"),
    ("objects opened after other processes came and went",
     "child +a peek wa open +b wb -a child -b peek"),
    ("another process writes while both live",
     "+a +b child ca cb wa wb peek -b open ca -a"),
]


@pytest.mark.parametrize("steps", [s for _, s in SEQUENCES], ids=[n for n, _ in SEQUENCES])
def test_every_acknowledged_write_is_seen_elsewhere_and_kept(tmp_path, steps):
    path = str(tmp_path / "shop.db")
    live, expected = {}, set()
    for n, step in enumerate(steps.split()):
        if step == "peek":
            assert peek(path) == expected, n
        elif step == "child":
            email = "child%d@example.com" % n
            assert run_python(CHILD_WRITES, path, email) == str(len(expected) + 1)
            expected.add(email)
        elif step == "open":
            assert run_python(CHILD_OPENS, path) == str(len(expected))
        elif step[0] == "+":
            live[step[1]] = k.Commerce(path)
        elif step[0] == "-":
            del live[step[1]]
            gc.collect()
        elif step[0] == "w":
            email = "%s%d@example.com" % (step[1], n)
            live[step[1]].customers.create(email, "Ann", "Own")
            expected.add(email)
        elif step[0] == "c":
            assert live[step[1]].customers.count() == len(expected), step
        else:
            raise AssertionError("unknown step " + step)
    live.clear()
    gc.collect()
    assert peek(path) == expected
    assert k.Commerce(path).customers.count() == len(expected)
    assert run_python("import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("
                      "'PRAGMA integrity_check').fetchone()[0])", path) == "ok"


WRITER = textwrap.dedent("""
    import sys, kestrune_embedded
    path, prefix, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for i in range(n):
        shop = kestrune_embedded.Commerce(path)
        shop.customers.create("%s%d@example.com" % (prefix, i), "Ann", "Other")
        print("%s%d@example.com" % (prefix, i), flush=True)
        del shop
""")

READER = textwrap.dedent("""
    import sqlite3, sys
    for i in range(int(sys.argv[2])):
        c = sqlite3.connect(sys.argv[1], timeout=30)
        c.execute("SELECT COUNT(*) FROM customers").fetchone()
        c.close()
""")


def test_objects_coming_and_going_while_other_processes_write_and_read(tmp_path):
    # One object stays alive while a second one is made, written through and
    # dropped again and again; meanwhile another process writes through
    # Commerce objects of its own and a third one opens and closes the file
    # with plain sqlite3. Each side's acknowledged writes must all be there.
    path = str(tmp_path / "shop.db")
    keeper = k.Commerce(path)
    keeper.customers.create("keeper@example.com", "Ann", "Keeper")
    writer = subprocess.Popen([sys.executable, "-c", WRITER, path, "w", "25"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    reader = subprocess.Popen([sys.executable, "-c", READER, path, "200"], stderr=subprocess.PIPE, text=True)
    mine = {"keeper@example.com"}
    for i in range(25):
        other = k.Commerce(path)
        other.customers.create("o%d@example.com" % i, "Ann", "Own")
        mine.add("o%d@example.com" % i)
        del other
        gc.collect()
        keeper.customers.create("k%d@example.com" % i, "Ann", "Own")
        mine.add("k%d@example.com" % i)
    out, err = writer.communicate(timeout=300)
    assert writer.returncode == 0, err
    assert reader.wait(timeout=300) == 0, reader.stderr.read()
    theirs = set(out.split())
    assert len(theirs) == 25
    assert peek(path) == mine | theirs
    assert keeper.customers.count() == len(mine | theirs)
    del keeper
    gc.collect()
    assert peek(path) == mine | theirs
    assert run_python("import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("
                      "'PRAGMA integrity_check').fetchone()[0])", path) == "ok"
