"""Reference counting: objects made and dropped in a long loop leave memory
flat, arguments keep their reference counts, and the module runs clean under
the interpreter's development mode."""
import gc
import os
import subprocess
import sys

import pytest

import kestrune_embedded as ke

LOOPS = 100_000
# Growth allowed over the loop: far below what one leaked object per
# iteration would cost (100,000 objects of 32+ bytes is over 3 MiB).
MAX_GROWTH_BYTES = 2 * 1024 * 1024


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def churn(commerce, n):
    leaf = b"\1" * 32
    for i in range(n):
        commerce.orders
        commerce.vector("key")
        ke.jcs_canonicalize('{"b": [1, 2.5, "x"], "a": null}')
        ke.merkle_root([leaf, leaf, bytearray(leaf)])
        try:
            ke.Commerce(i)
        except TypeError:
            pass
        try:
            commerce.execute_kernel_command("{", "{}")
        except ValueError:
            pass


@pytest.mark.slow
def test_loop_leaves_memory_flat():
    commerce = ke.Commerce(":memory:")
    churn(commerce, 2_000)  # warm caches and allocator pools
    gc.collect()
    before = rss_bytes()
    churn(commerce, LOOPS)
    gc.collect()
    assert rss_bytes() - before < MAX_GROWTH_BYTES


def test_arguments_keep_their_reference_counts(commerce):
    text = "".join(["{", '"k": 1', "}"])
    key = "".join(["sk-", "x"])
    leaves = [bytes(32), bytearray(32)]
    counts = [sys.getrefcount(o) for o in (text, key, leaves, leaves[0], leaves[1])]
    for _ in range(1000):
        ke.jcs_canonicalize(text)
        ke.payload_plain_hash(json_str=text)
        commerce.vector(key)
        ke.merkle_root(leaves)
        with pytest.raises(TypeError):
            ke.Commerce(key, key)
    assert [sys.getrefcount(o) for o in (text, key, leaves, leaves[0], leaves[1])] == counts


def test_state_reference_follows_api_objects():
    commerce = ke.Commerce(":memory:")
    base = sys.getrefcount(commerce)
    apis = [commerce.orders for _ in range(100)]
    # API objects hold the native state, not the Python Commerce object.
    assert sys.getrefcount(commerce) == base
    del commerce
    gc.collect()
    assert all(type(a) is ke.Orders for a in apis)


SCRIPT = r"""
import gc, kestrune_embedded as ke
c = ke.Commerce(":memory:")
for name in dir(c):
    if not name.startswith("_"):
        getattr(c, name)
for attr in ["gift_cards", "loyalty", "shipping_zones"]:
    assert getattr(c, attr).is_supported()
for bad in [lambda: ke.Commerce(1), lambda: c.execute_kernel_command("{", "{}"),
            lambda: c.execute_kernel_command("{}", '{"version": "1"}'),
            lambda: ke.merkle_root("x"), lambda: ke.payload_plain_hash("{}", b"")]:
    try:
        bad()
    except (TypeError, ValueError, RuntimeError):
        pass
ke.merkle_root([bytes(32)] * 3)
v = c.vector("k")
del c
gc.collect()
print("ok")
"""


def test_clean_under_development_mode():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    run = subprocess.run(
        [sys.executable, "-X", "dev", "-W", "error", "-c", SCRIPT],
        capture_output=True, text=True, env=env, timeout=120,
    )
    assert run.returncode == 0, run.stderr
    assert run.stdout == "ok\n"
    assert run.stderr == ""
