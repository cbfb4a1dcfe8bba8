"""The backup and restore of docs/backup_and_durability.md:
examples/backup_restore.py backs a shop
up while a writer writes and restores it, and every customer acknowledged
before the backup began is in the restored shop, in an unbroken run; a copy
of the main file alone, taken while a Commerce has it open, lacks what the
-wal holds, while the online backup has it all."""
import gc
import re
import shutil
import sqlite3
import subprocess
import sys
from pathlib import Path

import kestrune_embedded

ROOT = Path(__file__).resolve().parents[3]


def customer_emails(path):
    con = sqlite3.connect(path)
    try:
        return {r[0] for r in con.execute("select email from customers")}
    finally:
        con.close()


def test_the_example_restores_every_customer_acknowledged_before_its_backup(tmp_path):
    done = subprocess.run([sys.executable, str(ROOT / "examples" / "backup_restore.py"), str(tmp_path)],
                          cwd=ROOT, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    acknowledged, restored = done.stdout.splitlines()
    before, during, written = map(int, re.fullmatch(
        r"acknowledged: (\d+) before the backup, (\d+) while it ran, (\d+) in all", acknowledged).groups())
    kept = int(re.fullmatch(r"restored: (\d+) customers, buyer0 to buyer(\d+), integrity ok", restored).group(1))
    assert before >= 300 and written >= before + during + 300
    assert before <= kept < written
    assert customer_emails(str(tmp_path / "shop.db")) == {"buyer%d@example.com" % n for n in range(kept)}
    assert not (tmp_path / "shop-backup.db").exists()


def test_a_copy_of_the_main_file_alone_is_no_backup_of_an_open_shop(tmp_path):
    path = str(tmp_path / "shop.db")
    kestrune_embedded.Commerce(path)  # made and closed: its schema is in the main file
    gc.collect()
    shop = kestrune_embedded.Commerce(path)
    made = {"c%d@example.com" % i for i in range(20)}
    for e in sorted(made):
        shop.customers.create(e, "C", "Buyer")
    shutil.copyfile(path, str(tmp_path / "copy.db"))
    source, target = sqlite3.connect(path), sqlite3.connect(str(tmp_path / "backup.db"))
    source.backup(target)
    source.close()
    target.close()
    del shop
    gc.collect()
    con = sqlite3.connect(str(tmp_path / "copy.db"))
    assert con.execute("pragma integrity_check").fetchone()[0] == "ok"
    con.close()
    assert not made & customer_emails(str(tmp_path / "copy.db"))  # every one still in the -wal
    assert customer_emails(str(tmp_path / "backup.db")) == made
