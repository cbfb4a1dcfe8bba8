"""A shop on a database file for item costs, revenue contracts, search
profiles and vector search, with a plain sqlite3 connection beside it for
seeding what Python cannot write (inventory, customers, products, ledger
accounts, corrupt rows) and reading back what the engine stored; and a
scripted embeddings service on the loopback interface."""
import hashlib
import json
import re
import struct
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
from file_shop import commerce, db_path, new_id, raw  # noqa: F401

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.(?:\d{3}|\d{6}|\d{9}))?\+00:00$")
UUID_TEXT = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
CONVERSION = "Database error: Conversion error from type Text at index: 0, "


def raises(exc, text, fn, *args, **kwargs):
    """Calls fn and checks the exception type and its whole text."""
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert str(info.value) == text
    return info.value


def scalar(raw, sql, *args):
    return raw.execute(sql, args).fetchone()[0]


# ---------------------------------------------------------------- seeding


def seed_item(raw, sku, *quantities):
    """An inventory item with one balance per given on-hand quantity text."""
    cur = raw.execute("INSERT INTO inventory_items (sku, name) VALUES (?, ?)", (sku, "Item " + sku))
    item_id = cur.lastrowid
    for n, qty in enumerate(quantities):
        location = 1
        if n:
            location = raw.execute("INSERT INTO inventory_locations (name, code) VALUES (?, ?)",
                                   ("L" + new_id(), "C" + new_id())).lastrowid
        raw.execute("INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand) VALUES (?, ?, ?)",
                    (item_id, location, qty))
    return item_id


def seed_customer(raw, first="Ann", last="Lee", email=None, status="active"):
    cid = new_id()
    raw.execute("INSERT INTO customers (id, email, first_name, last_name, status) VALUES (?, ?, ?, ?, ?)",
                (cid, email or cid + "@example.com", first, last, status))
    return cid


def seed_product(raw, name="Beans", description="", slug=None, status="active"):
    pid = new_id()
    raw.execute("INSERT INTO products (id, name, slug, description, status) VALUES (?, ?, ?, ?, ?)",
                (pid, name, slug or "p-" + pid, description, status))
    return pid


def index_text(raw, pid):
    name, description, slug = raw.execute("SELECT name, description, slug FROM products WHERE id = ?",
                                          (pid,)).fetchone()
    return name + " " + description + " " + slug


def sha(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def blob_floats(blob):
    return list(struct.unpack("<%df" % (len(blob) // 4), blob[: len(blob) // 4 * 4]))


# ------------------------------------------------- the embeddings service


def vector_for(text, dims=8):
    """A deterministic vector per text: texts sharing a first word point alike."""
    word = (text.split() or [""])[0].lower()
    digest = b""
    while len(digest) < dims:
        digest += hashlib.sha256(word.encode() + bytes([len(digest) % 256])).digest()
    return [((b % 17) - 8) / 8.0 + 0.01 for b in digest[:dims]]


DIMENSIONS = 1536


def padded(values):
    return list(values) + [0.0] * (DIMENSIONS - len(values))


class Embeddings:
    """A loopback embeddings service. Each request is recorded; answers come
    from `script` (a list of callables or (status, body) pairs, used in
    turn) and, when it runs out, from `vector_for` over the request texts."""

    def __init__(self):
        self.requests = []
        self.script = []
        # Every answer the client accepts holds exactly its 1536 values;
        # short scripted vectors are padded with zeros (cosines unchanged).
        self.dims = DIMENSIONS
        self.vectors = {}
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                owner.requests.append({"path": self.path, "headers": dict(self.headers.items()), "body": body})
                status, answer, *extra = owner.answer(json.loads(body))
                if isinstance(answer, (dict, list)):
                    answer = json.dumps(answer)
                if isinstance(answer, str):
                    answer = answer.encode("utf-8")
                self.send_response(status)
                for name, value in (extra[0] if extra else {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def vector(self, text):
        return padded(self.vectors.get(text) or vector_for(text, self.dims))

    def ok(self, texts, data=None, **extra):
        body = {"object": "list", "model": "text-embedding-3-small",
                "data": data if data is not None else
                [{"object": "embedding", "index": i, "embedding": self.vector(t)} for i, t in enumerate(texts)],
                "usage": {"prompt_tokens": 3, "total_tokens": 3}}
        body.update(extra)
        return body

    def answer(self, request):
        texts = request["input"]
        if self.script:
            step = self.script.pop(0)
            if callable(step):
                return step(texts)
            return step
        return 200, self.ok(texts)

    def texts(self, n=None):
        bodies = [json.loads(r["body"])["input"] for r in self.requests]
        return bodies if n is None else bodies[n]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def service(monkeypatch):
    svc = Embeddings()
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", svc.url)
    yield svc
    svc.close()


@pytest.fixture
def vs(commerce, service):
    return commerce.vector("sk-test")
