"""Hybrid product and customer search against a loopback embeddings
service: cosine ranking, the FTS5 ranking of the query's words, their
fusion, and the failures that are reported."""
import pytest
from search_support import add_customer, add_product, store_vector


@pytest.fixture
def shop(raw, service):
    """Three products with stored vectors; the query embeds as [1, 0]."""
    service.vector_of = lambda text: [1.0, 0.0]
    ids = {
        "lamp": add_product(raw, "Desk lamp", "warm light", "desk-lamp"),
        "chair": add_product(raw, "Office chair", "soft seat", "chair"),
        "rug": add_product(raw, "Wool rug", "archived item", "rug", status="archived"),
    }
    store_vector(raw, ids["lamp"], [0.0, 1.0])
    store_vector(raw, ids["chair"], [1.0, 0.0])
    store_vector(raw, ids["rug"], [1.0, 1.0])
    return ids


def ranked(results):
    return [(r.name, round(r.score, 4), round(r.distance, 4)) for r in results]


def test_blank_query_still_embeds_and_ranks_by_cosine(vs, shop, service):
    results = vs.search_products("   ")
    assert service.texts() == [["   "]]
    assert ranked(results) == [("Office chair", 1.0, 0.0), ("Wool rug", 0.8536, 0.2929), ("Desk lamp", 0.5, 1.0)]


def test_first_in_both_rankings_scores_one(vs, shop):
    results = vs.search_products("chair")
    assert results[0].name == "Office chair"
    assert (results[0].score, results[0].distance) == (1.0, 0.0)
    assert len(results) == 3


def test_lexical_only_scores_follow_the_rank(vs, raw, service):
    service.vector_of = lambda text: [1.0]
    add_product(raw, "Red lamp", "", "r")
    add_product(raw, "Lamp lamp lamp", "", "l")
    results = vs.search_products("lamp")
    assert [r.name for r in results] == ["Lamp lamp lamp", "Red lamp"]
    assert results[0].score == 1.0
    assert results[1].score == pytest.approx(61 / 62, rel=1e-6)
    assert results[1].distance == pytest.approx(2 * (1 - 61 / 62), rel=1e-4)


@pytest.mark.parametrize("query", ['desk"', 'desk*', 'NEAR(desk chair)', 'name:desk', 'desk OR', '"unbalanced'])
def test_query_grammar_is_taken_as_words(vs, shop, query):
    results = vs.search_products(query)
    assert len(results) == 3  # the vector ranking; words that match nothing add nothing


def test_quoted_terms_still_match_plain_words(vs, shop):
    assert vs.search_products("warm light")[0].name == "Desk lamp"


def test_limit_zero_still_asks_the_service(vs, shop, service):
    assert vs.search_products("lamp", limit=0) == []
    assert len(service.requests) == 1
    with pytest.raises(OverflowError):
        vs.search_products("lamp", limit=-1)


def test_failing_word_ranking_is_reported(vs, shop, raw):
    raw.execute("DROP TABLE product_fts")
    with pytest.raises(RuntimeError, match="^Search failed: "):
        vs.search_products("lamp")


def test_unreadable_rows_are_skipped(vs, shop, raw):
    raw.execute("UPDATE products SET attributes = 'not json' WHERE name = 'Desk lamp'")
    assert [r.name for r in vs.search_products("lamp")] == ["Office chair", "Wool rug"]


def test_service_failure_is_a_search_failure(vs, shop, service):
    service.answer = lambda texts: (401, b"denied")
    with pytest.raises(RuntimeError, match=r"^Search failed: External service error: OpenAI API error \(401 "
                                           r"Unauthorized\): denied$"):
        vs.search_products("lamp")


def test_customers_by_name_and_email(vs, raw, service):
    service.vector_of = lambda text: [1.0]
    ann = add_customer(raw, "Ann", "Lee", "ann@example.com")
    add_customer(raw, "Bob", "Stone", "bob@example.com", status="deleted")
    results = vs.search_customers("bob")
    assert [(r.name, r.email) for r in results] == [("Bob Stone", "bob@example.com")]
    assert results[0].id != ann
