"""What the embeddings client accepts from its service is bounded: the bytes
it reads of an answer, the masked prefix an error quotes, and the length
and values of every vector. A refused answer stores nothing."""
import json
import subprocess
import sys
import textwrap

import pytest
from search_support import add_product, padded

EXT = "External service error: "

# Runs in a fresh interpreter, so that its peak memory belongs to this one
# exchange: a loopback service streams a 100 MiB answer in 1 MiB pieces
# (the service itself never holds it), the client indexes one product, and
# the growth of the peak RSS, the error text and the stored rows come back.
HUGE_ANSWER = textwrap.dedent('''
    import json, os, resource, sqlite3, sys, tempfile, threading, uuid
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    status, head = int(sys.argv[1]), sys.argv[2].encode()
    total = 100 * 1024 * 1024
    piece = b" " * (1024 * 1024)

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.send_response(status)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            try:
                self.wfile.write(head)
                for _ in range((total - len(head)) // len(piece)):
                    self.wfile.write(piece)
            except OSError:
                pass  # the client stopped reading

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    os.environ["KESTRUNE_EMBEDDINGS_URL"] = "http://127.0.0.1:%d" % server.server_address[1]
    import kestrune_embedded as ke

    path = os.path.join(tempfile.mkdtemp(), "shop.db")
    shop = ke.Commerce(path)
    raw = sqlite3.connect(path, isolation_level=None)
    pid = str(uuid.uuid4())
    raw.execute("INSERT INTO products (id, name, slug) VALUES (?, 'Lamp', 'lamp')", (pid,))
    vs = shop.vector("sk-live-0123456789abcdef")
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    try:
        vs.index_product(pid)
        message = None
    except RuntimeError as e:
        message = str(e)
    grew = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    stored = raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone()[0]
    print(json.dumps({"message": message, "grew_kib": grew, "stored": stored}))
''')


def huge_answer(status, head):
    done = subprocess.run([sys.executable, "-c", HUGE_ANSWER, str(status), head], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_a_100_mib_success_answer_is_refused_unread(service):
    result = huge_answer(200, '{"data": [')
    assert result["message"] == ("Indexing failed: " + EXT + "Failed to parse OpenAI response: response body larger"
                                 " than 8388608 bytes")
    assert result["stored"] == 0
    assert result["grew_kib"] < 48 * 1024, result


def test_a_100_mib_error_answer_is_quoted_short_and_masked(service):
    head = ('{"error": "bad key", "echo": "Authorization: Bearer sk-live-0123456789abcdef", '
            '"other": "sk-proj-ABCdef123_-xyz", "again": "sk-live-0123456789abcdef"}')
    result = huge_answer(401, head)
    message = result["message"]
    assert message.startswith("Indexing failed: " + EXT + "OpenAI API error (401 Unauthorized): "), message
    assert message.endswith("... [truncated]")
    assert "0123456789abcdef" not in message and "ABCdef123" not in message
    assert '"echo": "Authorization: Bearer ***", "other": "sk-***", "again": "***"}' in message
    quoted = message[len("Indexing failed: " + EXT + "OpenAI API error (401 Unauthorized): "):-len("... [truncated]")]
    assert len(quoted.encode()) <= 512
    assert result["stored"] == 0
    assert result["grew_kib"] < 48 * 1024, result


def vectors_answer(*embeddings, raw_numbers=None):
    """A success body whose vectors are written as given; `raw_numbers`
    puts a number text JSON writers would not produce (1e39) in vector 0."""
    data = [{"index": i, "embedding": e} for i, e in enumerate(embeddings)]
    body = json.dumps({"data": data, "model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1}})
    if raw_numbers:
        body = body.replace("12345.0", raw_numbers, 1)
    return lambda texts: (200, body.encode())


@pytest.mark.parametrize("answer, message", [
    (vectors_answer([0.5] * 1535), "OpenAI response embedding 0 has 1535 values, expected 1536"),
    (vectors_answer([0.5] * 1537), "OpenAI response embedding 0 has 1537 values, expected 1536"),
    (vectors_answer([0.25] * 200000), "OpenAI response embedding 0 has 200000 values, expected 1536"),
    (vectors_answer([]), "OpenAI response embedding 0 has 0 values, expected 1536"),
    (vectors_answer(padded([12345.0]), raw_numbers="1e39"),
     "OpenAI response embedding 0 holds a value that is not a finite 32-bit float"),
    (vectors_answer(padded([12345.0]), raw_numbers="-3.5e38"),
     "OpenAI response embedding 0 holds a value that is not a finite 32-bit float"),
])
def test_vectors_not_of_the_dimensions_or_not_finite_are_refused(vs, raw, service, answer, message):
    product = add_product(raw, "Lamp", "", "lamp")
    service.answer = answer
    with pytest.raises(RuntimeError) as err:
        vs.index_product(product)
    assert str(err.value) == "Indexing failed: " + EXT + message
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)
    assert raw.execute("SELECT COUNT(*) FROM embedding_metadata").fetchone() == (0,)
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp")
    assert str(err.value) == "Search failed: " + EXT + message


def test_one_bad_vector_in_a_batch_stores_none_of_it(vs, raw, service):
    add_product(raw, "A", "", "a")
    add_product(raw, "B", "", "b")
    service.answer = vectors_answer(padded([1.0]), [1.0, 2.0])
    with pytest.raises(RuntimeError, match="embedding 1 has 2 values, expected 1536$"):
        vs.index_all_products()
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)
