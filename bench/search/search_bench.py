"""VectorSearch.search_products over 20,000 stored vectors against the same
search through Python's sqlite3.

One database file made by Commerce holds 20,000 products, each with a
stored 1536-element embedding (random, little-endian f32 BLOBs) and its
full-text row. A loopback embeddings service in this process answers at
once with a precomputed vector for the query. Both sides embed the query
through that service, score every stored vector by cosine similarity, keep
the best `limit`, rank the query's words with FTS5 bm25 (LIMIT `limit`) and
fuse both rankings by reciprocal rank (1 / (rank + 60)). The baseline reads
the rows through sqlite3 and does the cosine and the fusion in Python
(struct.unpack and sums over the floats). Goal: 3 times as fast. Prints
the times and the ratio:

    python bench/search/search_bench.py [products] [rounds]
"""
import json
import math
import os
import random
import sqlite3
import struct
import sys
import tempfile
import time
import urllib.request
import uuid

from fake_embeddings import start_service

DIMS = 1536
LIMIT = 10



def seed(path, count, rng):
    words = ["lamp", "chair", "desk", "wool", "oak", "steel", "soft", "red", "blue", "light", "table", "rug"]
    conn = sqlite3.connect(path, isolation_level=None)
    conn.execute("BEGIN")
    for i in range(count):
        pid = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        name = " ".join(rng.choice(words) for _ in range(3))
        conn.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, 'active')",
                     (pid, name, "p-%d" % i, " ".join(rng.choice(words) for _ in range(8))))
        vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
        conn.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                     " VALUES (?, ?, 'x', 'x')", (pid, struct.pack("<%df" % DIMS, *vector)))
    conn.execute("COMMIT")
    conn.close()


def baseline(conn, url, query):
    request = urllib.request.Request(
        url + "/v1/embeddings", method="POST", headers={"Authorization": "Bearer k", "Content-Type": "application/json"},
        data=json.dumps({"model": "text-embedding-3-small", "input": [query], "dimensions": DIMS}).encode())
    q = json.loads(urllib.request.urlopen(request).read())["data"][0]["embedding"]
    nq = math.sqrt(sum(x * x for x in q))
    scored = []
    unpack = struct.Struct("<%df" % DIMS).unpack
    for pid, name, blob in conn.execute(
            "SELECT p.id, p.name, pe.embedding FROM product_embeddings pe JOIN products p ON p.id = pe.product_id"):
        s = unpack(blob)
        dot = sum(a * b for a, b in zip(q, s))
        ns = math.sqrt(sum(b * b for b in s))
        scored.append((1 - (dot / (nq * ns) if nq * ns else 0.0), pid, name))
    scored.sort(key=lambda t: t[0])
    vectors = scored[:LIMIT]
    words = conn.execute(
        "SELECT p.id, p.name FROM product_fts JOIN products p ON p.id = product_fts.entity_id WHERE product_fts MATCH ?"
        " ORDER BY bm25(product_fts) LIMIT ?", (" ".join('"%s"' % t for t in query.split()), LIMIT)).fetchall()
    sums = {}
    for rank, (_, pid, name) in enumerate(vectors, 1):
        sums[pid] = sums.get(pid, 0.0) + 1 / (rank + 60)
    for rank, (pid, name) in enumerate(words, 1):
        sums[pid] = sums.get(pid, 0.0) + 1 / (rank + 60)
    top = max(sums.values()) if sums else 0
    return sorted(((v / top, pid) for pid, v in sums.items()), reverse=True)[:LIMIT]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rng = random.Random(11)
    query_vector = [rng.uniform(-1, 1) for _ in range(DIMS)]
    url = start_service(lambda text: query_vector)
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = url
    import kestrune_embedded as ke

    path = os.path.join(tempfile.mkdtemp(prefix="kestrune_search_"), "shop.db")
    shop = ke.Commerce(path)
    seed(path, count, rng)
    vs = shop.vector("k")
    conn = sqlite3.connect(path)
    query = "oak desk lamp"
    engine_ids = [r.id for r in vs.search_products(query, limit=LIMIT)]
    base_ids = [pid for _, pid in baseline(conn, url, query)]
    assert engine_ids[0] == base_ids[0], (engine_ids, base_ids)
    engine_time = base_time = 0.0
    for _ in range(rounds):
        t = time.perf_counter()
        vs.search_products(query, limit=LIMIT)
        engine_time += time.perf_counter() - t
        t = time.perf_counter()
        baseline(conn, url, query)
        base_time += time.perf_counter() - t
    print("search_products over %d vectors of %d: engine %.1f ms, sqlite3+Python %.1f ms, ratio %.2fx (goal 3x)" % (
        count, DIMS, 1000 * engine_time / rounds, 1000 * base_time / rounds, base_time / engine_time))


if __name__ == "__main__":
    main()
