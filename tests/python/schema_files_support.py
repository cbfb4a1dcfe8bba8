"""Database files at a chosen point of the schema, made with plain sqlite3 as
the engine would have left them, readers of their bookkeeping table, and
what the migration scripts' headers say of them: the indexes each adds, and
which hold the first-page indexes that the plan test drops."""
import hashlib
import pathlib
import re
import sqlite3

SCRIPTS = sorted((pathlib.Path(__file__).resolve().parents[2] / "engine" / "storage" / "migrations").glob("*.sql"))


def header(text):
    """The comment lines a script opens with."""
    lines = []
    for line in text.splitlines():
        if not line.startswith("--"):
            break
        lines.append(line)
    return lines


# The header's count of the indexes a script adds: the sum of its "-- Indexes
# (N" lines ("Indexes created (N", "Indexes of the second part (N" and
# "Indexes for first pages (N" too, never "Indexes dropped (N"), "-- Indexes:
# none", or the names of an "--   indexes  a, b, ..." list; a script that
# creates no index may say nothing. tests/engine/storage/schema_test.cpp
# reads it by the same rule.
_INDEX_COUNT = re.compile(r"^-- Indexes(?: (?!dropped\b)[a-z ]+?)? \((\d+)\b")
_NO_INDEXES = re.compile(r"^-- Indexes: none\b")
_INDEX_LIST = re.compile(r"^--\s+indexes\s+(.*)$")
_LIST_CONTINUED = re.compile(r"^--\s{6,}\S")
# Scripts whose header tells of their indexes in prose, with the count; their
# text stays as released (a changed script fails the recorded checksum of
# every file that applied it).
INDEX_COUNTS_IN_PROSE = {
    "074_fts_rowid_keys_and_list_indexes": 3,
    "076_fts_key_tables": 3,
    "082_growth_first_pages": 148,  # the header counts the first part's 8
}


def stated_index_count(script):
    """The indexes `script` (a path) says it adds, None where its header does not say."""
    if script.stem in INDEX_COUNTS_IN_PROSE:
        return INDEX_COUNTS_IN_PROSE[script.stem]
    return header_index_count(script.read_text(encoding="utf-8"))


def header_index_count(text):
    """The indexes a script's text says in its header that it adds, None where it does not say."""
    lines = header(text)
    counts = [int(m.group(1)) for line in lines if (m := _INDEX_COUNT.match(line))]
    if counts:
        return sum(counts)
    for i, line in enumerate(lines):
        if _NO_INDEXES.match(line):
            return 0
        listed = _INDEX_LIST.match(line)
        if listed:
            names = listed.group(1)
            for more in lines[i + 1:]:
                if not _LIST_CONTINUED.match(more):
                    break
                names += " " + more
            return len(re.findall(r"\bidx_\w+", names))
    return None if re.search(r"\bCREATE\s+(UNIQUE\s+)?INDEX\b", text, re.IGNORECASE) else 0


# A script whose indexes serve first pages says so in its header with a line
# "-- Indexes for first pages (N)"; the plan test drops them and expects every
# list to answer the same. The scripts before the mark keep their text as
# released, so they are named here.
FIRST_PAGE_MARK = re.compile(r"^-- Indexes for first pages \(\d+\)")
FIRST_PAGES_BEFORE_THE_MARK = ("082_growth_first_pages", "083_two_filter_pages", "084_filter_first_pages")


def is_first_page_script(script):
    return script.stem in FIRST_PAGES_BEFORE_THE_MARK or has_first_page_mark(script.read_text(encoding="utf-8"))


def has_first_page_mark(text):
    return any(FIRST_PAGE_MARK.match(line) for line in header(text))


def first_page_scripts():
    return [script for script in SCRIPTS if is_first_page_script(script)]


def index_scripts():
    """{index name: the script that last creates it}."""
    out = {}
    for script in SCRIPTS:
        for name in re.findall(r"CREATE\s+(?:UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+)",
                               script.read_text(encoding="utf-8"), re.IGNORECASE):
            out[name] = script.stem
    return out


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


def file_made_by_scripts_before(path, stem):
    """A file made by every script before the one named `stem` (which must
    be in the folder), recorded as the engine records them, without rows."""
    assert stem in [s.stem for s in SCRIPTS], stem
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("PRAGMA journal_mode = WAL")
    conn.execute("CREATE TABLE _migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, checksum TEXT,"
                 " applied_at TEXT NOT NULL DEFAULT (datetime('now')))")
    for script in SCRIPTS:
        if script.stem == stem:
            break
        text = script.read_bytes()
        conn.executescript(text.decode())
        conn.execute("INSERT INTO _migrations (name, checksum) VALUES (?, ?)",
                     (script.stem, hashlib.sha256(text).hexdigest()))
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
