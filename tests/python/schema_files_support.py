"""Database files at a chosen point of the schema, made with plain sqlite3 as
the engine would have left them, and readers of their bookkeeping table."""
import hashlib
import pathlib
import sqlite3

SCRIPTS = sorted((pathlib.Path(__file__).resolve().parents[2] / "engine" / "storage" / "migrations").glob("*.sql"))


def script_rows():
    """Every script's name with the lower-case hex SHA-256 of its text, in order."""
    return [(s.stem, hashlib.sha256(s.read_bytes()).hexdigest()) for s in SCRIPTS]


def file_before_newest_script(path):
    """A file made by every script but the newest, recorded as the engine
    records them, with enough rows that the newest script takes a while."""
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA journal_mode = WAL")
    conn.execute("CREATE TABLE _migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, checksum TEXT,"
                 " applied_at TEXT NOT NULL DEFAULT (datetime('now')))")
    for script in SCRIPTS[:-1]:
        text = script.read_bytes()
        conn.executescript(text.decode())
        conn.execute("INSERT INTO _migrations (name, checksum) VALUES (?, ?)",
                     (script.stem, hashlib.sha256(text).hexdigest()))
    conn.execute("BEGIN")
    conn.executemany("INSERT INTO products (id, name, slug, description) VALUES (?, ?, ?, '')",
                     (("p%d" % i, "Item %d" % i, "item-%d" % i) for i in range(20000)))
    conn.execute("COMMIT")
    conn.close()


def applied(path):
    conn = sqlite3.connect(path)
    try:
        return [r[0] for r in conn.execute("SELECT name FROM _migrations ORDER BY id")]
    finally:
        conn.close()


def schema(path):
    """The recorded scripts with their checksums, and every schema object's text."""
    conn = sqlite3.connect(path)
    try:
        return (conn.execute("SELECT name, checksum FROM _migrations ORDER BY id").fetchall(),
                sorted(conn.execute("SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master")))
    finally:
        conn.close()
