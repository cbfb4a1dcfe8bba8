"""Which tokens of a long query are looked for, at the edges of the rule:
the floor of the bound on small stores, which records the bound counts, the
index's folding of letters beyond Latin accents, the 64-token cap taken
before the rarest are chosen, and a long query answering exactly as the
query of its kept tokens does."""
import random
import uuid

import pytest
from search_support import commerce, raw, service  # noqa: F401


@pytest.fixture
def store(commerce, raw, service):
    service.vector_of = lambda text: [0.0]  # no stored vectors: the words alone rank
    return commerce, raw


def insert(raw, kind, texts, status="active"):
    """One product (name) or customer (first name) per text; gives the ids."""
    ids = [str(uuid.uuid4()) for _ in texts]
    raw.execute("BEGIN")
    if kind == "products":
        raw.executemany("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, '', ?)",
                        [(i, t, i, status) for i, t in zip(ids, texts)])
    else:
        raw.executemany("INSERT INTO customers (id, first_name, last_name, email, status) VALUES (?, ?, '', ?, ?)",
                        [(i, t, "c%s@example.com" % i, status) for i, t in zip(ids, texts)])
    raw.execute("COMMIT")
    return ids


def each_lacking_one(raw, kind, words, records):
    """`records` records holding every word but the first `len(words)`, of
    which record k lacks words[k]; gives the ids of those."""
    texts = [" ".join([w for j, w in enumerate(words) if j != k] + ["own%d" % k]) for k in range(records)]
    return insert(raw, kind, texts)[:len(words)]


def left_out(commerce, kind, ids, words, query, records):
    """The words of `words` not looked for: record k is found exactly when
    words[k] is not."""
    found = {r.id for r in getattr(commerce.vector("sk-test"), "search_" + kind)(query, records + 10)}
    return [w for w, i in zip(words, ids) if i in found]


@pytest.mark.parametrize("kind", ["products", "customers"])
@pytest.mark.parametrize("records, words, dropped", [
    # Four times 500 records is below the floor of 4,096: eight words of 499
    # records each stay under it, the ninth passes it and is the last.
    (500, 10, 1),
    # 21 words of 199 records pass 4,096; the 22nd on are not looked for.
    (200, 40, 19),
    # At 1,024 records four times the records is the floor itself.
    (1024, 6, 1),
])
def test_small_stores_keep_tokens_up_to_the_floor_of_the_bound(store, kind, records, words, dropped):
    commerce, raw = store
    names = ["w%dq" % i for i in range(words)]
    ids = each_lacking_one(raw, kind, names, records)
    assert left_out(commerce, kind, ids, names, " ".join(names), records) == names[words - dropped:]


@pytest.mark.parametrize("kind, status", [("products", "archived"), ("customers", "deleted")])
def test_the_bound_counts_every_record_the_index_holds(store, kind, status):
    commerce, raw = store
    names = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot"]
    ids = each_lacking_one(raw, kind, names, 1100)
    query = " ".join(names)
    assert left_out(commerce, kind, ids, names, query, 1100) == ["foxtrot"]
    # 500 more records the index holds (archived or deleted ones are found
    # too) raise the bound to 6,400: all six words are looked for.
    extra = insert(raw, kind, ["other%d" % i for i in range(500)], status=status)
    assert left_out(commerce, kind, ids, names, query, 1600) == []
    # Rows removed from the table leave the index, and the bound with them.
    table = "products" if kind == "products" else "customers"
    raw.executemany("DELETE FROM %s WHERE id = ?" % table, [(i,) for i in extra])
    assert left_out(commerce, kind, ids, names, query, 1100) == ["foxtrot"]


# (as a record holds it, as typed): the index folds the case of every
# script and strips accents from Latin letters, whatever the letter.
SPELLINGS = [("straße", "STRAẞE"), ("istanbul", "İSTANBUL"), ("ǆemal", "ǄEMAL"), ("ǆemal", "ǅemal"),
             ("ωmega", "\u2126MEGA"), ("kelvin", "\u212aELVIN"), ("ａｂｃ", "ＡＢＣ"), ("øre", "ØRE"),
             ("ecole", "E\u0301COLE"), ("ecole", "ÉCOLE"), ("σοφια", "ΣΟΦΙΑ"), ("ёлка", "ЁЛКА"),
             ("angstrom", "\u212bNGSTROM"), ("yes", "Ÿes"), ("x²", "X²")]


@pytest.mark.parametrize("held, typed", SPELLINGS)
def test_a_token_is_counted_as_the_index_folds_it(store, held, typed):
    commerce, raw = store
    names = ["alpha", "bravo", "charlie", "delta", "echo", held]
    ids = each_lacking_one(raw, "products", names, 1100)
    # Six words of equal counts: the last typed is the one left out, unless
    # its count were read for another spelling than the index holds (none:
    # then it would be kept first and "echo" left out instead).
    assert left_out(commerce, "products", ids, names, "alpha bravo charlie delta echo " + typed, 1100) == [held]


def test_the_64_tokens_looked_for_are_the_first_typed(store):
    commerce, raw = store
    words = ["tok%d" % i for i in range(64)]
    (target,) = insert(raw, "products", [" ".join(words)])
    insert(raw, "products", ["tok%d filler%d" % (i % 64, i) for i in range(1200)])
    vs = commerce.vector("sk-test")
    # Words no record holds beyond the 64th are never looked for ...
    assert [r.id for r in vs.search_products(" ".join(words + ["absent%d" % i for i in range(6)]), 5)] == [target]
    # ... but within the 64 they are, however rare.
    assert vs.search_products(" ".join(words[:60] + ["absent"] + words[60:]), 5) == []


def test_a_long_query_answers_as_the_query_of_its_kept_tokens(store):
    """Random long queries over words of very different frequencies: the
    answer (ids, order and scores) is the answer to the kept tokens alone."""
    commerce, raw = store
    rng = random.Random(5)
    vocab = ["ship", "return", "days", "policy", "refund", "oak", "lamp", "desk", "steel", "wool", "teak", "jute"]
    share = [0.99, 0.97, 0.95, 0.9, 0.85, 0.6, 0.5, 0.45, 0.4, 0.3, 0.05, 0.02]
    texts = [" ".join([w for w, p in zip(vocab, share) if rng.random() < p] + ["n%d" % i]) for i in range(1500)]
    insert(raw, "products", texts)
    raw.execute("CREATE VIRTUAL TABLE temp.vocab USING fts5vocab(main, product_fts, row)")
    records = raw.execute("SELECT count(*) FROM product_fts").fetchone()[0]
    bound = max(4 * records, 4096)
    vs = commerce.vector("sk-test")
    compared = dropping = 0
    for _ in range(40):
        words = list(dict.fromkeys(rng.sample(vocab, rng.randrange(5, 10))))
        counts = [raw.execute("SELECT doc FROM temp.vocab WHERE term = ?", (w,)).fetchone()[0] for w in words]
        kept, total = set(), 0
        for k in sorted(range(len(words)), key=lambda k: (counts[k], k)):
            kept.add(k)
            total += counts[k]
            if total > bound:
                break
        short = " ".join(w for k, w in enumerate(words) if k in kept)
        full = [(r.id, r.score) for r in vs.search_products(" ".join(words), 40)]
        assert full == [(r.id, r.score) for r in vs.search_products(short, 40)], (words, short)
        compared += 1
        dropping += len(kept) < len(words)
    assert compared == 40 and dropping >= 10  # the sample does reach past the bound
