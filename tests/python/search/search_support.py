"""Search on a database file: the search configuration API, and a loopback
embeddings service scripted per test (KESTRUNE_EMBEDDINGS_URL names it)."""
import json
import struct
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401


@pytest.fixture
def sc(commerce):
    return commerce.search_config


# The length of every vector the client accepts; shorter test vectors are
# padded with zeros, which leaves every cosine unchanged.
DIMENSIONS = 1536


def padded(values):
    return list(values) + [0.0] * (DIMENSIONS - len(values))


def blob(*values):
    """The stored form of a padded vector."""
    return struct.pack("<%df" % DIMENSIONS, *padded(values))


class Service:
    """What the embeddings service answers and what it was asked.

    `answer(texts)` gives (status, body bytes) for one request; by default
    every text gets a vector from `vector_of`. `requests` keeps each
    request's headers and parsed body."""

    def __init__(self):
        self.requests = []
        self.answer = self.vectors
        self.vector_of = lambda text: [float(len(text)), 1.0, 0.0]

    def vectors(self, texts):
        data = [{"object": "embedding", "index": i, "embedding": padded(self.vector_of(t))}
                for i, t in enumerate(texts)]
        return 200, json.dumps({"object": "list", "data": data, "model": "text-embedding-3-small",
                                "usage": {"prompt_tokens": 1, "total_tokens": 1}}).encode()

    def texts(self):
        return [r["body"]["input"] for r in self.requests]


@pytest.fixture
def service(monkeypatch):
    state = Service()

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            raw_body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            body = json.loads(raw_body)
            state.requests.append({"path": self.path, "headers": dict(self.headers), "raw": raw_body, "body": body})
            status, payload = state.answer(body["input"])
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", "http://127.0.0.1:%d" % server.server_address[1])
    yield state
    server.shutdown()
    server.server_close()


@pytest.fixture
def vs(commerce, service):
    return commerce.vector("sk-test")


def add_product(raw, name, description="", slug=None, status="active"):
    product_id = new_id()
    raw.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, ?)",
                (product_id, name, slug or product_id, description, status))
    return product_id


def add_products(raw, count, status="active"):
    ids = [new_id() for _ in range(count)]
    rows = [(pid, "Item %05d" % i, pid, "") for i, pid in enumerate(ids)]
    raw.executemany("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, '%s')" % status,
                    rows)
    return [r[0] for r in rows]


def add_customer(raw, first, last, email, status="active"):
    customer_id = new_id()
    raw.execute("INSERT INTO customers (id, email, first_name, last_name, status) VALUES (?, ?, ?, ?, ?)",
                (customer_id, email, first, last, status))
    return customer_id


def store_vector(raw, product_id, vector):
    """Stores `vector` padded to the client's length, as indexing would."""
    raw.execute("INSERT OR REPLACE INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                " VALUES (?, ?, 'x', 'x')", (product_id, blob(*vector)))
