"""The quick start's purchase order, filled in by SQL as the quick start
writes it (its line, then the order's subtotal and total), reads back its
total: by get, and by the list's total bounds on either side of it."""
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]

# Run after the quick start, in its own namespace: the order it made, read
# back through the API.
_READ_BACK = """
import runpy
made = runpy.run_path("examples/quickstart.py", run_name="__main__")
shop, po = made["shop"], made["po"]
got = shop.purchase_orders.get(po.id)
print("read back", got.total_amount)
for bound in ("369.99", "370", "370.01"):
    print("min_total", bound, [o.id == po.id for o in shop.purchase_orders.list(min_total=bound)])
print("max_total 369.99", [o.id == po.id for o in shop.purchase_orders.list(max_total="369.99")])
"""


def test_the_quickstarts_purchase_order_reads_back_the_total_its_sql_wrote(tmp_path):
    env = dict(os.environ, TMPDIR=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", _READ_BACK], cwd=ROOT, capture_output=True, text=True,
                          timeout=600, env=env)
    assert done.returncode == 0, done.stderr[-4000:]
    assert done.stdout.splitlines()[-5:] == [
        "read back 370.0",
        "min_total 369.99 [True]",
        "min_total 370 [True]",
        "min_total 370.01 []",
        "max_total 369.99 []",
    ], done.stdout[-4000:]
