"""The full-text side of a search reads a bounded part of its query: long,
repetitive or control-character queries answer quickly, or fail with the
search's own error, and never stall the call."""
import time

import pytest
from search_support import add_product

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
