"""The migration scripts of engine/storage/migrations as the module applies
them: every script of the folder, in its order, and the indexes each adds
as its header counts them. The engine suite checks the same of the compiled
list (tests/engine/storage/schema_test.cpp); `pip install .` builds the
module alone, so these hold wherever the module is tested."""
import re
import sqlite3

import pytest

import kestrune_embedded as ke
from schema_files_support import SCRIPTS, header_index_count, schema, script_rows, stated_index_count

# The scripts the engine applies only where SQLite has FTS5.
FTS5_SCRIPTS = ("028_bm25_search", "074_fts_rowid_keys_and_list_indexes", "076_fts_key_tables")


def _has_fts5(conn):
    return conn.execute("SELECT sqlite_compileoption_used('ENABLE_FTS5')").fetchone()[0] == 1


def test_a_new_file_records_every_script_of_the_folder_in_order(tmp_path):
    path = str(tmp_path / "shop.db")
    ke.Commerce(path)
    assert [stem for stem, _ in script_rows()] == [f"{n:03d}_" + s.stem[4:] for n, s in enumerate(SCRIPTS, 1)]
    with sqlite3.connect(path) as conn:
        fts5 = _has_fts5(conn)
    expected = [row for row in script_rows() if fts5 or row[0] not in FTS5_SCRIPTS]
    assert schema(path)[0] == expected


def _indexes(conn):
    return {name for (name,) in conn.execute("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")}


def test_each_script_adds_the_indexes_its_header_counts():
    conn = sqlite3.connect(":memory:", isolation_level=None)
    fts5 = _has_fts5(conn)
    wrong = []
    for script in SCRIPTS:
        if script.stem in FTS5_SCRIPTS and not fts5:
            continue
        stated = stated_index_count(script)
        before = _indexes(conn)
        conn.executescript(script.read_text(encoding="utf-8"))
        added = len(_indexes(conn) - before)
        if stated != added:
            wrong.append(f"{script.stem}: its header counts {stated}, it adds {added}")
    conn.close()
    assert not wrong, "a script's header counts its indexes as \"-- Indexes (N)\":\n" + "\n".join(wrong)


@pytest.mark.parametrize("text, count", [
    ("-- 1\n-- Indexes (2)\nCREATE INDEX a ON t(x);\nCREATE INDEX b ON t(y);\n", 2),
    ("-- 1\n-- Indexes dropped (3): a, b, c\n-- Indexes (1, unique):\nCREATE UNIQUE INDEX a ON t(x);\n", 1),
    ("-- 1\n-- Indexes of the first part (2)\n-- Indexes for first pages (3)\n\n-- Indexes (9) below\n", 5),
    ("-- 1\n-- Creates\n--   indexes  idx_a, idx_b,\n--            idx_c\n--\nCREATE INDEX idx_a ON t(x);\n", 3),
    ("-- 1\n-- Indexes: none beyond the primary key\nCREATE TABLE t (id TEXT PRIMARY KEY);\n", 0),
    ("-- 1\nALTER TABLE t ADD COLUMN x TEXT;\n", 0),
    ("-- 1: a script that adds an index and does not count it\nCREATE INDEX a ON t(x);\n", None),
])
def test_the_header_count_of_a_script(text, count):
    assert header_index_count(text) == count
