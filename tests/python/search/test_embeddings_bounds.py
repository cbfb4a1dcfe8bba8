"""What the embeddings client accepts from its service is bounded: the bytes
it reads of an answer, the masked prefix an error quotes, and the length
and values of every vector. A refused answer stores nothing."""
import json
import re
import subprocess
import sys
import textwrap
import urllib.parse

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
    total, fill = int(sys.argv[3]), sys.argv[4].encode()
    piece = fill * (1024 * 1024 // len(fill))

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.send_response(status)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            try:
                self.wfile.write(head)
                left = total - len(head)
                while left > 0:
                    self.wfile.write(piece[:left])
                    left -= len(piece)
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


def huge_answer(status, head, total=100 * 1024 * 1024, fill=" "):
    done = subprocess.run([sys.executable, "-c", HUGE_ANSWER, str(status), head, str(total), fill],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_a_100_mib_success_answer_is_refused_unread(service):
    result = huge_answer(200, '{"data": [')
    assert result["message"] == ("Indexing failed: " + EXT + "Failed to parse OpenAI response: response body larger"
                                 " than 8388608 bytes")
    assert result["stored"] == 0
    assert result["grew_kib"] < 48 * 1024, result


def test_an_answer_of_millions_of_values_is_refused_as_it_is_read(service):
    # Just under the byte bound: four million values where one text needs
    # 1,536. The answer is refused once it holds more values than two items
    # of that can need, long before it is whole, and nothing of it is parsed.
    result = huge_answer(200, '{"data": [{"index": 0, "embedding": [', total=8 * 1024 * 1024 - 1024, fill="0,")
    assert result["message"] == ("Indexing failed: " + EXT + "Failed to parse OpenAI response: response body holds"
                                 " more than 3456 JSON values")
    assert result["stored"] == 0
    assert result["grew_kib"] < 100 * 1024, result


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
    (vectors_answer([0.25] * 200000),
     "Failed to parse OpenAI response: response body holds more than 3456 JSON values"),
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


# A 34-character key, and what a failed answer may echo of it.
KEY = "proj_0123456789abcdefGHIJKLMNOPqrs"
ESCAPED = "".join("\\u%04x" % ord(c) for c in KEY)
PERCENT = "".join("%%%02X" % ord(c) for c in KEY)


def key_pieces_in(text):
    """The 8-character pieces of the key's letters and digits that `text`
    shows in any of the encodings above or in any letter case."""
    text = re.sub(r"\\u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), text)
    text = "".join(c for c in urllib.parse.unquote(text).lower() if c.isascii() and c.isalnum())
    key = "".join(c for c in KEY.lower() if c.isalnum())
    return [key[i:i + 8] for i in range(len(key) - 7) if key[i:i + 8] in text]


# Copies of the key, the last of them cut by the 4 KiB read bound after 20
# of its characters; masked whole, the copies before it leave that piece
# inside the 512 bytes an error quotes.
CUT_COPIES = "error: bad key: " + (KEY + " ") * 200
assert CUT_COPIES.encode()[:4096].endswith(KEY[:20].encode())


@pytest.mark.parametrize("body, quoted", [
    ('{"error": {"message": "Incorrect API key", "code": "invalid_api_key"}, "echo": "%s"}' % ESCAPED,
     "Incorrect API key (invalid_api_key)"),
    ('{"error": {"message": "Incorrect API key provided: %s"}}' % ESCAPED, "Incorrect API key provided: ***"),
    ('{"error": {"message": "Incorrect API key provided: %s.", "code": 401}}' % KEY.upper(),
     "Incorrect API key provided: *** (401)"),
    ("bad key %s" % PERCENT, "bad key ***"),
    ('{"error": "bad key", "echo": "%s"' % ESCAPED, '{"error": "bad key", "echo": "***"'),
    ("bad key %s" % KEY[:20], "bad key ***"),
    (CUT_COPIES, None),
])
def test_a_key_echoed_in_another_form_is_not_quoted(commerce, service, raw, body, quoted):
    vs = commerce.vector(KEY)
    service.answer = lambda texts: (401, body.encode())
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp")
    message = str(err.value)
    prefix = "Search failed: " + EXT + "OpenAI API error (401 Unauthorized): "
    assert message.startswith(prefix), message
    assert key_pieces_in(message) == [], message
    if quoted is not None:
        assert message == prefix + quoted
    else:
        assert message.endswith("... [truncated]") and "bad key" in message


@pytest.mark.parametrize("body", [
    '{"error": {"message": null, "type": "invalid_request_error"}}',
    '{"error": {"message": 401}}',
    '{"error": {"message": "", "code": null}}',
    '{"error": {"message": " \\n "}}',
])
def test_an_error_whose_message_says_nothing_quotes_its_body(vs, service, body):
    # The body is not empty, so the error never says it was.
    service.answer = lambda texts: (400, body.encode())
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp")
    assert str(err.value) == "Search failed: " + EXT + "OpenAI API error (400 Bad Request): " + body


# ---- A success answer that does not decode ----------------------------------
# The decoder quotes the value that did not fit, decoded and whole: the key the
# service echoes in any member, and megabytes of it.

def answer_with(where, value, escaped=False):
    """A success body whose member `where` holds the string `value` (written
    with \\u escapes when `escaped`) instead of what belongs there."""
    item = {"index": 0, "embedding": padded([1.0])}
    usage = {"prompt_tokens": 1, "total_tokens": 1}
    body = {"data": [item], "model": "m", "usage": usage}
    marker = "MARKER-VALUE"
    if where == "index":
        item["index"] = marker
    elif where == "prompt_tokens":
        usage["prompt_tokens"] = marker
    elif where == "embedding element":
        item["embedding"][3] = marker
    else:
        body["data"] = marker
    written = json.dumps(value)
    if escaped:
        written = '"%s"' % "".join("\\u%04x" % ord(c) for c in value)
    text = json.dumps(body).replace('"%s"' % marker, written)
    return lambda texts: (200, text.encode())


def pieces_of_key(key, text):
    """The 8-character pieces of `key` that `text` shows, as written or in
    its letters and digits alone in any letter case."""
    plain = "".join(c for c in text.lower() if c.isascii() and c.isalnum())
    key_plain = "".join(c for c in key.lower() if c.isalnum())
    return ([key[i:i + 8] for i in range(len(key) - 7) if key[i:i + 8] in text]
            + [key_plain[i:i + 8] for i in range(len(key_plain) - 7) if key_plain[i:i + 8] in plain])


LIVE_KEY = "sk-live-0123456789abcdef"
TWO_MB = 2 * 1000 * 1000
ECHOES = [
    ("index", lambda key: answer_with("index", key)),
    ("token count", lambda key: answer_with("prompt_tokens", key)),
    ("embedding element", lambda key: answer_with("embedding element", key)),
    ("data", lambda key: answer_with("data", key)),
    ("escaped index", lambda key: answer_with("index", key, escaped=True)),
    ("escaped token count", lambda key: answer_with("prompt_tokens", key, escaped=True)),
    ("2 MB index of copies", lambda key: answer_with("index", ((key + " ") * (TWO_MB // (len(key) + 1))))),
    ("2 MB index", lambda key: answer_with("index", "x" * TWO_MB)),
]


@pytest.mark.parametrize("call", ["search", "index"])
@pytest.mark.parametrize("key", [LIVE_KEY, KEY])
@pytest.mark.parametrize("name,answer", ECHOES, ids=[e[0] for e in ECHOES])
def test_a_success_answer_that_does_not_decode_quotes_no_key_and_stays_short(commerce, service, raw, call, key,
                                                                               name, answer):
    vs = commerce.vector(key)
    service.answer = answer(key)
    product = add_product(raw, "Lamp", "", "lamp")
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp", 3) if call == "search" else vs.index_product(product)
    message = str(err.value)
    prefix = ("Search failed: " if call == "search" else "Indexing failed: ") + EXT + \
        "Failed to parse OpenAI response: error decoding response body: invalid type: "
    assert message.startswith(prefix), message[:300]
    assert pieces_of_key(key, message) == [], message
    assert len(message) <= 1024, len(message)
    # What the decoder expected, and where, are still said.
    assert re.search(r", expected [a-z0-9 ]+ at line 1 column \d+$", message), message
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)


# A key spread out by characters that draw nothing, or that the decoder's
# quote writes as escapes ("\\u{200b}", "\\t"): read on a screen, it is the
# key. An error body holding the same text is masked, and so is this quote.
SPREADERS = {
    "zero-width space": "\u200b", "zero-width joiner": "\u200d", "soft hyphen": "\u00ad",
    "no-break space": "\u00a0", "byte-order mark": "\ufeff", "combining acute": "\u0301",
    "right-to-left override": "\u202e", "line separator": "\u2028", "next line": "\x85",
    "start of heading": "\x01", "delete": "\x7f", "tab": "\t", "line feed": "\n", "double quote": '"',
    "backslash": "\\",
}


def readable(text):
    """The letters and digits of `text` in lower case as its reader takes
    them in: the decoder's \\u{..} escapes and its one-letter escapes read
    as the characters they stand for."""
    text = re.sub(r"\\u\{([0-9a-fA-F]{1,6})\}", lambda m: chr(int(m.group(1), 16)), text)
    text = re.sub(r"\\[0trn\\\"']", " ", text)
    return "".join(c for c in text.lower() if c.isascii() and c.isalnum())


@pytest.mark.parametrize("call", ["search", "index"])
@pytest.mark.parametrize("spreader", list(SPREADERS.values()), ids=list(SPREADERS))
def test_a_key_spread_out_by_characters_that_draw_nothing_is_masked(commerce, service, raw, call, spreader):
    vs = commerce.vector(LIVE_KEY)
    product = add_product(raw, "Lamp", "", "lamp")
    spread = spreader.join(LIVE_KEY)
    plain_key = "".join(c for c in LIVE_KEY.lower() if c.isalnum())
    answers = [(200, answer_with("index", spread))]
    if spreader not in "\t\n\"":  # in a raw body these end a run: the rule looks for 8 in a row
        answers.append((401, lambda texts: (401, ("bad key " + spread).encode())))
    for status, answer in answers:
        service.answer = answer
        with pytest.raises(RuntimeError) as err:
            vs.search_products("lamp", 3) if call == "search" else vs.index_product(product)
        shown = readable(str(err.value))
        assert [plain_key[i:i + 8] for i in range(len(plain_key) - 7) if plain_key[i:i + 8] in shown] == [], \
            (status, str(err.value))


def test_a_short_value_that_does_not_fit_is_quoted_whole(vs, service):
    service.answer = answer_with("index", "three")
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp")
    assert str(err.value).startswith("Search failed: " + EXT + "Failed to parse OpenAI response: error decoding"
                                     ' response body: invalid type: string "three", expected usize at line 1 column')


# ---- The text sent to be embedded ---------------------------------------------

EMBEDDED_QUERY_BOUND = 32 * 1024


@pytest.mark.parametrize("query", [
    "lamp " * 200_000,          # 1 MB of ASCII
    "\u00e9" * 600_000,         # 1.2 MB of 2-byte characters: 32 KiB falls between the two bytes of none
    "a" + "\u20ac" * 400_000,   # 3-byte characters: the bound falls inside one, which is left out whole
])
def test_the_query_embedded_for_a_search_is_cut_at_32_kib(vs, service, query):
    assert vs.search_products(query, 3) == []
    [request] = service.requests
    [sent] = request["body"]["input"]
    assert query.startswith(sent)
    assert EMBEDDED_QUERY_BOUND - 3 < len(sent.encode()) <= EMBEDDED_QUERY_BOUND
    assert len(request["raw"]) <= EMBEDDED_QUERY_BOUND + 1024


def test_a_query_within_the_bound_is_embedded_as_given(vs, service):
    query = " Lamp \u00e9" + "x" * (EMBEDDED_QUERY_BOUND - 8)
    assert len(query.encode()) == EMBEDDED_QUERY_BOUND
    vs.search_customers(query)
    assert service.texts() == [[query]]


# ---- A success answer that decodes but names a text that was not sent -------
# Its index is quoted as a number: one the service wrote from the key's digits
# must not show them.

def answer_indexed(index):
    data = [{"index": 0, "embedding": padded([1.0])}, {"index": index, "embedding": padded([1.0])}]
    body = json.dumps({"data": data, "model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1}})
    return lambda texts: (200, body.encode())


DIGIT_KEY = "sk-live-1234567890abcdef"


@pytest.mark.parametrize("call", ["search", "index"])
@pytest.mark.parametrize("key, index, quoted", [
    (DIGIT_KEY, 1234567890, "***"),           # the key's ten digits
    (DIGIT_KEY, 9912345678, "***"),           # eight of them
    ("sk-9876543210123456789", 12345678901234567890, "***"),
    (DIGIT_KEY, 1234567, "1234567"),          # seven digits are no piece of it
    (DIGIT_KEY, 2, "2"),
])
def test_an_index_out_of_bounds_quotes_no_piece_of_the_key(commerce, service, raw, call, key, index, quoted):
    vs = commerce.vector(key)
    service.answer = answer_indexed(index)
    product = add_product(raw, "Lamp", "", "lamp")
    with pytest.raises(RuntimeError) as err:
        vs.search_products("lamp", 3) if call == "search" else vs.index_product(product)
    prefix = "Search failed: " if call == "search" else "Indexing failed: "
    assert str(err.value) == prefix + EXT + "OpenAI response index out of bounds: " + quoted
    assert pieces_of_key(key, str(err.value)) == []
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)
