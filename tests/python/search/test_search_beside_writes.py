"""Many threads searching one shop while another creates customers and
carts: the writes all go through, and every search answers as it does
alone (searches hold at most all but one of the pool's connections, and
the word side's token counts read a table of each connection's own)."""
import threading

import kestrune_embedded as ke
import pytest

SEARCHERS = 8
ROUNDS = 6
WRITES = 20
QUERIES = [
    "oak lamp",                                  # up to four tokens: looked for whole
    "oak desk lamp steel wool shade",            # more than four: the token counts are read
    "Oak, LAMP; oak... lámp desk steel wool-SHADE",  # the same tokens typed otherwise
    "!!! ... ???",                               # no token at all
]


@pytest.fixture(params=["file", ":memory:"])
def shop(request, service, db_path):
    commerce = ke.Commerce(db_path if request.param == "file" else ":memory:")
    words = ["oak", "desk", "lamp", "steel", "wool", "shade", "brass", "linen"]
    for i in range(60):
        commerce.products.create("%s %s %d" % (words[i % 8], words[(i // 8) % 8], i),
                                 " ".join(words[:i % 8 + 1]))
    service.vector_of = lambda text: [0.0]  # no stored vectors: the words alone answer
    return commerce


def test_writes_and_searches_side_by_side(shop):
    vs = shop.vector("sk-test")
    alone = {q: [(r.id, r.score) for r in vs.search_products(q, 20)] for q in QUERIES}
    assert alone[QUERIES[1]] and alone[QUERIES[1]] == alone[QUERIES[2]]
    failures, answers = [], []
    start = threading.Barrier(SEARCHERS + 1)

    def searcher(n):
        start.wait()
        for round_ in range(ROUNDS):
            q = QUERIES[(n + round_) % len(QUERIES)]
            try:
                answers.append((q, [(r.id, r.score) for r in vs.search_products(q, 20)]))
            except Exception as err:  # noqa: BLE001 - every failure is reported below
                failures.append(("search", q, repr(err)))

    def writer():
        start.wait()
        for i in range(WRITES):
            try:
                customer = shop.customers.create("buyer%d@example.com" % i, "Ann", "Lee")
                shop.carts.create(customer_id=customer.id)
            except Exception as err:  # noqa: BLE001
                failures.append(("write", i, repr(err)))

    threads = [threading.Thread(target=searcher, args=(n,)) for n in range(SEARCHERS)]
    threads.append(threading.Thread(target=writer))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert len(answers) == SEARCHERS * ROUNDS
    assert [a for a in answers if a[1] != alone[a[0]]] == []
    assert all(shop.customers.get_by_email("buyer%d@example.com" % i) is not None for i in range(WRITES))
