"""Which tokens of a query of more than four are looked for: the rarest
first by the records that hold each, counted as the index folds them, each
distinct token once, equal counts in the order typed, tokens no record holds
always, until their summed counts pass four times the records."""
import pytest
from search_support import new_id

WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot"]
RECORDS = 1100  # the bound is 4,400: five of the words (1,099 records each) pass it, four do not


@pytest.fixture(params=["products", "customers"])
def kind(request):
    return request.param


@pytest.fixture
def shop(raw, service, kind):
    """Record i of the first six lacks WORDS[i]; every other record holds all
    six. Gives the ids of the six."""
    ids = [new_id() for _ in range(RECORDS)]
    rows = [(rid, " ".join([w for k, w in enumerate(WORDS) if k != i] + ["own%d" % i]), "rec%d" % i)
            for i, rid in enumerate(ids)]
    raw.execute("BEGIN")
    if kind == "products":
        raw.executemany("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, '', 'active')",
                        rows)
    else:
        raw.executemany("INSERT INTO customers (id, first_name, email, last_name, status)"
                        " VALUES (?, ?, ? || '@example.com', '', 'active')", rows)
    raw.execute("COMMIT")
    service.vector_of = lambda text: [0.0]  # no stored vectors: the words alone answer
    return ids[:6]


@pytest.mark.parametrize("query, left_out", [
    # Up to four tokens: all looked for, however common.
    ("alpha bravo charlie delta", []),
    ("alpha bravo charlie delta echo", []),
    # Equal counts keep the order typed: the sixth typed is the one left out.
    ("alpha bravo charlie delta echo foxtrot", ["foxtrot"]),
    ("foxtrot echo delta charlie bravo alpha", ["alpha"]),
    ("charlie alpha foxtrot echo delta bravo", ["bravo"]),
    # Case and accents are counted as the index folds them.
    ("ALPHA Bravo chärlie DÉLTA Écho foxtrot", ["foxtrot"]),
    ("FOXTROT alpha bravo charlie delta ÉCHO", ["echo"]),
    # A repeated token, in any spelling, is one token counted once.
    ("alpha ALPHA álpha bravo charlie delta alpha. echo foxtrot", ["foxtrot"]),
    ("alpha alpha alpha alpha alpha bravo", []),
])
def test_the_commonest_tokens_past_the_bound_are_left_out(vs, shop, kind, query, left_out):
    found = set(r.id for r in getattr(vs, "search_" + kind)(query, RECORDS))
    # Record i of the six is found exactly when WORDS[i] is not looked for:
    # left out, or not typed at all.
    folded = query.lower().replace("é", "e").replace("ä", "a").replace("á", "a").split()
    not_looked_for = [w for w in WORDS if w in left_out or w.strip(".") not in [t.strip(".") for t in folded]]
    assert found & set(shop) == {shop[WORDS.index(w)] for w in not_looked_for}
    assert len(found) == RECORDS - 6 + len(not_looked_for)


@pytest.mark.parametrize("query", [
    "zebra alpha bravo charlie delta echo foxtrot",
    "alpha bravo charlie delta echo foxtrot zebra",
    "alpha bravo charlie delta echo ZÉBRA foxtrot",
])
def test_a_token_no_record_holds_is_always_looked_for(vs, shop, kind, query):
    assert getattr(vs, "search_" + kind)(query, RECORDS) == []
