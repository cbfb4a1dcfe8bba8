"""The migration scripts of engine/storage/migrations as the module applies
them: every script of the folder, in its order, and the indexes each adds
as its header counts them. The engine suite checks the same of the compiled
list (tests/engine/storage/schema_test.cpp); `pip install .` builds the
module alone, so these hold wherever the module is tested."""
import re
import sqlite3

import pytest

import kestrune_embedded as ke
from schema_files_support import SCRIPTS, header, header_index_count, schema, script_rows, stated_index_count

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


# A script whose indexes leave one that a longer index leads with gives each
# such index its reason in its own header, so that a new script carries its
# own reasons and no released script is edited:
#   -- Kept, though a longer index leads with them (N):
#   --   idx_name: why a read needs it, which may go on
#   --       over lines indented further
# N counts the entries. The reasons of every script hold together; a later
# script's reason for an index stands for the earlier one's.
KEPT_LIST_FORM = ('"-- Kept, though a longer index leads with them (N):" and a line "--   <index>: <reason>" '
                  'for each')
_KEPT = re.compile(r"^-- Kept, though a longer index leads with them \((\d+)\):")
_KEPT_ENTRY = re.compile(r"^--   (\w+): (\S.*)$")
_KEPT_CONTINUED = re.compile(r"^--\s{5,}(\S.*)$")


def kept_with_reasons(text):
    """{index: reason} of the header's kept list of `text` (empty when its
    header has none); the count the header states must match its entries."""
    lines = header(text)
    start = next((i for i, line in enumerate(lines) if _KEPT.match(line)), None)
    if start is None:
        return {}
    stated = int(_KEPT.match(lines[start]).group(1))
    kept = {}
    name = None
    for line in lines[start + 1:]:
        entry, more = _KEPT_ENTRY.match(line), _KEPT_CONTINUED.match(line)
        if entry:
            name = entry.group(1)
            kept[name] = entry.group(2)
        elif more and name:
            kept[name] += " " + more.group(1)
        else:
            break
    assert len(kept) == stated, f"the kept list counts {stated} and names {len(kept)}"
    return kept


def kept_lists():
    """(script, {index: reason}) of each script whose header keeps any."""
    out = []
    for script in SCRIPTS:
        kept = kept_with_reasons(script.read_text(encoding="utf-8"))
        if kept:
            out.append((script.stem, kept))
    return out


def indexes_a_longer_one_leads(conn):
    """(index, longer index) of each index of the file that is neither unique
    nor partial and whose columns, in their order and collations, begin a
    longer index of its table that is not partial: every read of it the
    longer one serves, and each costs every write of its table an entry."""
    out = []
    tables = [r[0] for r in conn.execute("SELECT DISTINCT tbl_name FROM sqlite_master WHERE type = 'index'")]
    for table in tables:
        listed = conn.execute(f"PRAGMA index_list({table})").fetchall()
        keys = {row[1]: [(r[2], r[4]) for r in conn.execute(f"PRAGMA index_xinfo({row[1]})") if r[5]]
                for row in listed}
        whole = [row[1] for row in listed if not row[4]]
        for row in listed:
            name, unique, partial = row[1], row[2], row[4]
            if unique or partial or any(column is None for column, _ in keys[name]):
                continue
            longer = [o for o in whole if o != name and len(keys[o]) > len(keys[name])
                      and keys[o][:len(keys[name])] == keys[name]]
            if longer:
                out.append((name, longer[0]))
    return sorted(out)


def test_no_index_a_longer_one_leads_is_left_without_a_reason(tmp_path):
    path = str(tmp_path / "shop.db")
    ke.Commerce(path)
    kept = {}
    for _, reasons in kept_lists():
        kept.update(reasons)
    with sqlite3.connect(path) as conn:
        found = indexes_a_longer_one_leads(conn)
    unexplained = [f"{index} (led by {longer})" for index, longer in found if index not in kept]
    assert not unexplained, ("indexes a longer index of their table leads with, each an entry in every write: "
                             "drop them in a new script, or give each its reason in the header of the new script "
                             "that leaves it (a released script is never edited), in a list of " + KEPT_LIST_FORM
                             + ": " + ", ".join(unexplained))


def test_each_kept_list_names_indexes_a_longer_one_leads_where_its_script_leaves_them():
    # Read as the script leaves the schema: a later script may drop a kept
    # index or its longer one, and the released list is never edited.
    lists = dict(kept_lists())
    conn = sqlite3.connect(":memory:", isolation_level=None)
    fts5 = _has_fts5(conn)
    stale = []
    for script in SCRIPTS:
        if script.stem in FTS5_SCRIPTS and not fts5:
            continue
        conn.executescript(script.read_text(encoding="utf-8"))
        if script.stem in lists:
            led = {index for index, _ in indexes_a_longer_one_leads(conn)}
            stale += [f"{script.stem}: {index}" for index in sorted(set(lists[script.stem]) - led)]
    conn.close()
    assert not stale, f"kept lists that name indexes no longer led by a longer one where their script leaves them: {stale}"


@pytest.mark.parametrize("indexes, found", [
    (["CREATE INDEX t_a ON t(a)", "CREATE INDEX t_a_b ON t(a, b)"], [("t_a", "t_a_b")]),
    # A unique one, a partial one and a partial longer one are not led.
    (["CREATE UNIQUE INDEX t_a ON t(a)", "CREATE INDEX t_a_b ON t(a, b)"], []),
    (["CREATE INDEX t_a ON t(a) WHERE b IS NULL", "CREATE INDEX t_a_b ON t(a, b)"], []),
    (["CREATE INDEX t_a ON t(a)", "CREATE INDEX t_a_b ON t(a, b) WHERE b IS NOT NULL"], []),
    # Another collation, or the columns in another order, lead another index.
    (["CREATE INDEX t_a ON t(a COLLATE NOCASE)", "CREATE INDEX t_a_b ON t(a, b)"], []),
    (["CREATE INDEX t_b ON t(b)", "CREATE INDEX t_a_b ON t(a, b)"], []),
    # A unique key of the table leads too.
    (["CREATE INDEX t_b ON t(b)", "CREATE UNIQUE INDEX t_b_a ON t(b, a)"], [("t_b", "t_b_a")]),
])
def test_an_index_a_longer_one_leads_is_found(indexes, found):
    conn = sqlite3.connect(":memory:")
    conn.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)")
    for sql in indexes:
        conn.execute(sql)
    assert indexes_a_longer_one_leads(conn) == found
    conn.close()


def test_the_kept_list_is_read_with_its_reasons():
    text = ("-- 1\n-- Kept, though a longer index leads with them (2):\n"
            "--   idx_a: a read without an ORDER BY\n--       keeps its order\n--   idx_b: another reason\n--\n"
            "-- Tables: none\n")
    assert kept_with_reasons(text) == {"idx_a": "a read without an ORDER BY keeps its order", "idx_b": "another reason"}
    with pytest.raises(AssertionError, match="counts 3 and names 2"):
        kept_with_reasons(text.replace("(2)", "(3)"))
    assert kept_with_reasons("-- 1\n-- Indexes (1)\nCREATE INDEX a ON t(x);\n") == {}
    # Only the header counts: a list below the first statement is not one.
    assert kept_with_reasons("-- 1\nCREATE INDEX a ON t(x);\n" + text) == {}


def test_the_released_kept_list_is_read_as_it_stands():
    lists = dict(kept_lists())
    assert set(lists["086_indexes_a_longer_one_serves"]) == {"idx_zone_shipping_methods_is_active",
                                                              "idx_lot_locations_lot"}
