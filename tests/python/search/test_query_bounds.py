"""The full-text side of a search reads a bounded part of its query: long,
repetitive or control-character queries answer quickly, or fail with the
search's own error, and never stall the call."""
import time

import pytest
from search_support import add_product, new_id

# Far above what a bounded query costs over a few hundred products, far
# below what an unbounded one did (a 2,000-word query took seconds).
ANSWER_WITHIN_S = 2.5


@pytest.fixture
def catalogue(raw):
    words = ["lamp", "desk", "oak", "steel", "wool", "rug", "chair", "blue"]
    raw.execute("BEGIN")
    for i in range(300):
        add_product(raw, "%s %s" % (words[i % 8], words[(i // 8) % 8]), " ".join(words[(i + k) % 8] for k in range(5)))
    raw.execute("COMMIT")


@pytest.mark.parametrize("query", [
    " ".join(["lamp", "desk", "oak", "steel"] * 500),                  # 2,000 words, 4 distinct
    " ".join("word%d" % i for i in range(20000)),                      # 20,000 distinct words
    "lamp " * 200000,                                                  # 1 MB of one word
    " ".join("w%d" % i for i in range(60)) + " lamp" * 3000,           # past both bounds
])
def test_long_queries_answer_within_their_budget(vs, raw, service, catalogue, query):
    started = time.monotonic()
    try:
        results = vs.search_products(query, 5)
        assert len(results) <= 5
    except RuntimeError as err:
        assert str(err).startswith("Search failed: "), err
    assert time.monotonic() - started < ANSWER_WITHIN_S


@pytest.mark.parametrize("query", ["lamp\x00oak", "lamp\x01oak", "\x00lamp oak\x7f", "lamp\x85oak", "lamp\u0090oak"])
def test_control_characters_separate_words(vs, raw, service, query):
    lamp = add_product(raw, "Oak lamp", "", "oak-lamp")
    add_product(raw, "Steel desk", "", "steel-desk")
    service.vector_of = lambda text: [0.0]  # no vector ranks anything: only the words decide
    assert [r.id for r in vs.search_products(query, 1)] == [lamp]


def test_a_query_of_control_characters_only_matches_no_words(vs, raw, service):
    add_product(raw, "Oak lamp", "", "oak-lamp")
    assert vs.search_products("\x00\x01\x02", 5) == []


def test_repeated_terms_match_as_one(vs, raw, service):
    lamp = add_product(raw, "Oak lamp", "", "oak-lamp")
    add_product(raw, "Oak desk", "", "oak-desk")
    assert [r.id for r in vs.search_products("lamp " * 5000 + "oak", 5)] == [lamp]


@pytest.mark.parametrize("query", [
    # the 65th distinct term
    " ".join("w%d" % i for i in range(64)) + " zebra",
    # a term past the first 4 KiB, and one cut by it
    " ".join("w%d" % (i % 64) for i in range(1200)) + " zebra",
    " ".join("w%d" % (i % 64) for i in range(1065)) + " w1zebra",  # cut at "w1ze"
])
def test_terms_past_the_bounds_are_not_looked_for(vs, raw, service, query):
    # Every term is required; "zebra" is in no product, so a match shows
    # that it was left out.
    product = add_product(raw, "Many words", " ".join("w%d" % i for i in range(64)), "many")
    assert [r.id for r in vs.search_products(query, 5)] == [product]


@pytest.mark.parametrize("query", [
    "a." * 2040,                                           # one word of 2,040 tokens
    ("the.a." * 700)[:4096],                               # 4 KiB of two tokens in turn
    " ".join("the" + "." * n for n in range(1, 65)),       # 64 spellings of one token
])
def test_a_query_is_reduced_to_the_tokens_the_index_counts(vs, raw, service, query):
    # Each query looks for its distinct tokens, each once: it finds the one
    # product that holds them, which the vectors alone would rank second.
    add_product(raw, "Oak desk", "", "oak-desk")
    target = add_product(raw, "The lamp a", "", "lamp")
    raw.execute("BEGIN")
    for i in range(200):
        add_product(raw, "Steel chair %d" % i, "wool rug", "chair-%d" % i)
    raw.execute("COMMIT")
    service.vector_of = lambda text: [0.0]  # no vector ranks anything: only the words decide
    assert vs.search_products(query, 2)[0].id == target


# Words of a shared paragraph: "ship" ... "refund" are in every record but
# two, "warranty" in every record but one (`missing`), which holds the rest.
SHARED = ["ship", "return", "days", "policy", "refund"]
RECORDS = 1100  # the bound is then four times the records: 4,400


def shared_paragraph_shop(raw, kind):
    """`RECORDS` products or customers; gives the id of the one without
    "warranty" and of one without "ship" ... "refund"."""
    ids = [new_id() for _ in range(RECORDS)]
    missing, without_shared = ids[0], ids[1]
    rows = []
    for i, rid in enumerate(ids):
        words = ([] if i in (1, 2) else SHARED) + ([] if i == 0 else ["warranty"])
        text = " ".join(words + ["own%d" % i])
        rows.append((rid, text, "rec%d" % i))
    raw.execute("BEGIN")
    if kind == "products":
        raw.executemany("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, '', 'active')",
                        rows)
    else:
        raw.executemany("INSERT INTO customers (id, first_name, email, last_name, status)"
                        " VALUES (?, ?, ? || '@example.com', '', 'active')", rows)
    raw.execute("COMMIT")
    return missing, without_shared


def search(vs, kind, query, limit):
    return [r.id for r in getattr(vs, "search_" + kind)(query, limit)]


@pytest.mark.parametrize("kind", ["products", "customers"])
def test_tokens_are_kept_rarest_first_until_their_record_counts_pass_the_bound(vs, raw, service, kind):
    missing, without_shared = shared_paragraph_shop(raw, kind)
    service.vector_of = lambda text: [0.0]  # no vector ranks anything: only the words decide
    # The five shared words (1,098 records each) pass the bound; "warranty",
    # held by more records, is not looked for, so the record without it is
    # found with the rest.
    found = search(vs, kind, " ".join(SHARED) + " warranty", RECORDS)
    assert len(found) == RECORDS - 2
    assert missing in found and without_shared not in found
    # Rarer tokens are all looked for: "own0" and "own1" name one record each,
    # and no record holds both.
    assert search(vs, kind, "own0 own1 " + " ".join(SHARED[:3]), RECORDS) == []
    assert search(vs, kind, "own0 own3 days policy refund ship", RECORDS) == []
    assert search(vs, kind, "own3 days policy refund ship return", RECORDS) != []
