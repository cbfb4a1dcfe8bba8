"""A migrated, empty database file made once per test process and copied for
each test that only needs an empty shop on a file: migrating a new file costs
far more than almost any test that then runs on it. Tests about creating,
migrating or opening databases keep creating their own files."""
import atexit
import os
import shutil
import sqlite3
import tempfile

_template = None


def _make_template():
    import kestrune_embedded

    folder = tempfile.mkdtemp(prefix="kestrune-template-")
    atexit.register(shutil.rmtree, folder, True)
    path = os.path.join(folder, "template.db")
    shop = kestrune_embedded.Commerce(path)
    del shop
    # Fold the write-ahead log into the file, so that one file is the whole
    # database and a plain copy of it is complete.
    con = sqlite3.connect(path)
    con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    con.close()
    if os.path.exists(path + "-wal") and os.path.getsize(path + "-wal"):
        raise RuntimeError("template database kept a write-ahead log")
    return path


def migrated_copy(path):
    """Writes a copy of the migrated template at `path` (which must not exist)
    and returns the path as a str."""
    global _template
    path = os.fspath(path)
    if _template is None:
        _template = _make_template()
    if os.path.exists(path):
        raise FileExistsError(path)
    shutil.copyfile(_template, path)
    return path
