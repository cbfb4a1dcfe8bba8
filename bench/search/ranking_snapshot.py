"""The answers of ordinary searches, to compare two builds on the same data.

Builds a deterministic shop (2,000 products, 1,000 customers, a stored
vector for every third product, words drawn from a skewed vocabulary so
that some are common and most are rare), runs about 100 ordinary queries
of one to six words through `VectorSearch.search_products` and
`search_customers`, and writes each query's answer (ids, in order, with
their rounded scores) to a JSON file. Run it once per build, then compare:

    python bench/search/ranking_snapshot.py old.json     # with one build
    python bench/search/ranking_snapshot.py new.json     # with the other
    python bench/search/ranking_snapshot.py --diff old.json new.json
"""
import json
import os
import random
import sqlite3
import struct
import sys
import tempfile
import uuid

from fake_embeddings import start_service

DIMS = 1536
PRODUCTS = 2000
CUSTOMERS = 1000
COMMON = ["oak", "lamp", "desk", "steel", "wool", "chair", "blue", "soft", "light", "table"]
RARE = ["walnut", "brass", "linen", "velvet", "marble", "copper", "bamboo", "rattan", "cedar", "slate", "teak",
        "jute", "amber", "ivory", "onyx", "pewter", "sage", "ochre", "indigo", "maple"]
FIRST = ["Ann", "Bob", "Cara", "Dan", "Eve", "Finn", "Gus", "Hana", "Ivo", "June", "Kai", "Lea"]
LAST = ["Lee", "Ray", "Stone", "Moss", "Vale", "Hart", "Dunn", "Frost", "Gale", "Pike"]


def vector_of(text):
    rng = random.Random(text)
    return [rng.uniform(-1, 1) for _ in range(DIMS)]


def word(rng):
    # A common word three times in four, a rare one otherwise.
    return rng.choice(COMMON) if rng.random() < 0.75 else rng.choice(RARE)


def seed(path):
    rng = random.Random(2024)
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("BEGIN")
    for i in range(PRODUCTS):
        pid = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        conn.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     (pid, " ".join(word(rng) for _ in range(3)).title(), "p-%d" % i,
                      " ".join(word(rng) for _ in range(rng.randrange(4, 12)))))
        if i % 3 == 0:
            vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
            conn.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                         " VALUES (?, ?, 'x', 'x')", (pid, struct.pack("<%df" % DIMS, *vector)))
    for i in range(CUSTOMERS):
        first, last = rng.choice(FIRST), rng.choice(LAST)
        conn.execute("INSERT INTO customers (id, email, first_name, last_name, status) VALUES (?, ?, ?, ?, 'active')",
                     (str(uuid.UUID(int=rng.getrandbits(128), version=4)),
                      "%s.%s%d@%s.example" % (first.lower(), last.lower(), i, rng.choice(["mail", "shop", "post"])),
                      first, last))
    conn.execute("COMMIT")
    conn.close()


def queries():
    rng = random.Random(7)
    products = []
    for n in range(70):
        words = [word(rng) for _ in range(1 + n % 4)]
        if n % 9 == 0:
            words = [w.upper() for w in words]
        products.append((", " if n % 7 == 0 else " ").join(words))
    products += ["oak desk lamp steel wool", "walnut brass linen velvet marble cedar", "Oak-lamp.", "teak",
                 "blue chair soft light table"]
    customers = []
    for n in range(44):
        kind = n % 4
        if kind == 0:
            customers.append(rng.choice(FIRST))
        elif kind == 1:
            customers.append("%s %s" % (rng.choice(FIRST), rng.choice(LAST)))
        elif kind == 2:
            customers.append("%s %s" % (rng.choice(LAST), rng.choice(["mail", "shop", "post"])))
        else:
            customers.append("%s@%s" % (rng.choice(FIRST).lower(), rng.choice(["mail", "shop"])))
    return products, customers


def snapshot(out_path):
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = start_service(vector_of)
    import kestrune_embedded as ke

    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_snapshot_"), "shop.db")
    shop = ke.Commerce(path)
    seed(path)
    vs = shop.vector("k")
    products, customers = queries()
    answers = {}
    for q in products:
        answers["products: " + q] = [(r.id, round(r.score, 5)) for r in vs.search_products(q, 20)]
    for q in customers:
        answers["customers: " + q] = [(r.id, round(r.score, 5)) for r in vs.search_customers(q, 20)]
    with open(out_path, "w") as f:
        json.dump(answers, f, indent=1, sort_keys=True)
    print("%d distinct queries written to %s" % (len(answers), out_path))


def diff(old_path, new_path):
    with open(old_path) as f:
        old = json.load(f)
    with open(new_path) as f:
        new = json.load(f)
    differing = [q for q in old if old[q] != new.get(q)]
    missing = [q for q in new if q not in old]
    for q in differing + missing:
        print("differs: %r" % q)
    print("%d queries compared, %d differ, %d hits in all" % (len(old), len(differing) + len(missing),
                                                             sum(len(v) for v in old.values())))
    return 1 if differing or missing else 0


if __name__ == "__main__":
    if sys.argv[1] == "--diff":
        sys.exit(diff(sys.argv[2], sys.argv[3]))
    sys.exit(snapshot(sys.argv[1]))
