"""Python code run while an argument is converted (__index__, a sequence's
items) may itself call the same Commerce: conversion happens
before the shared lock is taken, so this must neither deadlock nor fail."""
import subprocess
import sys
import textwrap


SCRIPT = textwrap.dedent(
    """
    import sys
    import kestrune_embedded as ke

    c = ke.Commerce(sys.argv[1])
    seen = []

    class Limit:
        def __index__(self):
            seen.append(c.customers.count())
            return 7

    class Tags:
        def __len__(self):
            return 2
        def __getitem__(self, i):
            if i >= 2:
                raise IndexError(i)
            seen.append(len(c.companies.list()))
            return "t%d" % i

    class Boom:
        def __index__(self):
            raise ZeroDivisionError("boom")

    c.customers.create("a@example.com", "A", "B")
    assert c.reviews.list(limit=Limit()) == []
    co = c.companies.create("Acme", tags=Tags())
    assert co.tags == ["t0", "t1"], co.tags
    try:
        c.wishlists.list(offset=Boom())
    except ZeroDivisionError as e:
        assert e.__notes__ == ["while processing 'offset'"], e.__notes__
    else:
        raise AssertionError("no error")
    assert c.customers.count() == 1
    print("ok", seen)
    """
)


def test_conversion_may_call_back_into_the_same_commerce(tmp_path):
    done = subprocess.run(
        [sys.executable, "-X", "dev", "-c", SCRIPT, str(tmp_path / "road.db")],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("ok [1, 0, 0]")
