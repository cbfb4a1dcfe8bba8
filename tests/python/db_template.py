"""A migrated, empty database file made once per test process and copied for
each test that only needs an empty shop on a file: migrating a new file costs
far more than almost any test that then runs on it. Tests about creating,
migrating or opening databases keep creating their own files."""
import atexit
import datetime
import os
import shutil
import sqlite3
import tempfile

_template = None
_template_day = None


def _utc_day():
    return datetime.datetime.now(datetime.timezone.utc).date().isoformat()


def _make_template():
    """The template's path and the UTC day it was made on (the day its seeded
    rows carry), made again in the rare case that midnight passed meanwhile."""
    while True:
        day = _utc_day()
        path = _make_template_file()
        if _utc_day() == day:
            return path, day


def _make_template_file():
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


def _ensure_template():
    global _template, _template_day
    if _template is None:
        _template, _template_day = _make_template()


def seeded_day():
    """The UTC day (ISO text) of rows seeded into every copy, such as the tax
    rates' effective date: the day the template was made, which a long run
    may have left behind."""
    _ensure_template()
    return _template_day


def migrated_copy(path):
    """Writes a copy of the migrated template at `path` (which must not exist)
    and returns the path as a str."""
    path = os.fspath(path)
    _ensure_template()
    if os.path.exists(path):
        raise FileExistsError(path)
    shutil.copyfile(_template, path)
    return path
