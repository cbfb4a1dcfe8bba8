"""VectorSearch against a scripted embeddings service on the loopback
interface: the request, batches over every record, the stored vectors and
their hashes, the service's answers in every shape, the hybrid ranking with
literal query terms, failures that are reported, stats and clearing."""
import json
import struct

import pytest

import kestrune_embedded as ke
from cost_revenue_search_support import blob_floats, padded, index_text, new_id, raises, scalar, seed_customer, seed_product, sha
from cost_revenue_search_support import service, vs, commerce, db_path, raw  # noqa: F401 (fixtures)
from stub_and_values_support import stub_doc

BODY_HEAD = '{"model":"text-embedding-3-small","input":['
BODY_TAIL = '],"dimensions":1536}'
EXT = "External service error: "


def product_rows(raw):
    return raw.execute("SELECT product_id, embedding, created_at, updated_at FROM product_embeddings").fetchall()


def meta_rows(raw, kind="product"):
    return raw.execute("SELECT entity_id, model, text_hash, created_at FROM embedding_metadata WHERE entity_type = ?",
                       (kind,)).fetchall()


# --------------------------------------------------------------- requests


def test_one_request_for_one_product(vs, service, raw):
    pid = seed_product(raw, "Red Kettle", "Boils water", "red-kettle")
    service.dims = 1536
    assert vs.index_product(pid) is None
    [request] = service.requests
    assert request["path"] == "/v1/embeddings"
    assert request["headers"]["Authorization"] == "Bearer sk-test"
    assert request["headers"]["Content-Type"] == "application/json"
    body = request["body"].decode()
    assert body == BODY_HEAD + '"Red Kettle Boils water red-kettle"' + BODY_TAIL
    [(stored_id, blob, created, updated)] = product_rows(raw)
    assert stored_id == pid and created == updated
    assert len(blob) == 6144
    expected = service.vector("Red Kettle Boils water red-kettle")
    assert blob[:4] == struct.pack("<f", expected[0])
    assert blob_floats(blob) == pytest.approx(expected, rel=1e-6)
    assert meta_rows(raw) == [(pid, "text-embedding-3-small", sha("Red Kettle Boils water red-kettle"), created)]


def test_texts_are_sent_as_they_are(commerce, service, raw):
    pid = seed_product(raw, 'Caf\u00e9 "N\u00b01"', "", "s\\lug")
    cid = seed_customer(raw, "", "", "x@example.com")
    vs = commerce.vector("")
    vs.index_product(pid)
    vs.index_customer(cid)
    assert service.requests[0]["headers"]["Authorization"] == "Bearer "
    assert json.loads(service.requests[0]["body"])["input"] == ['Caf\u00e9 "N\u00b01"  s\\lug']
    assert service.requests[0]["body"].decode().startswith(BODY_HEAD + '"Caf\u00e9 \\"N\u00b01\\"  s\\\\lug"')
    assert json.loads(service.requests[1]["body"])["input"] == ["  x@example.com"]
    assert meta_rows(raw, "customer") == [(cid, "text-embedding-3-small", sha("  x@example.com"),
                                           meta_rows(raw, "customer")[0][3])]


def test_the_key_is_the_argument_alone(commerce, service, raw, monkeypatch):
    # The runtime text asks for OPENAI_API_KEY; the stub says which holds.
    monkeypatch.setenv("OPENAI_API_KEY", "sk-from-the-environment")
    pid = seed_product(raw, "Lamp", "", "lamp")
    for key in ("sk-from-the-argument", ""):
        commerce.vector(key).index_product(pid)
    assert [r["headers"]["Authorization"] for r in service.requests] == ["Bearer sk-from-the-argument", "Bearer "]
    doc = stub_doc("Commerce.vector")
    assert ("The key is the openai_api_key argument alone: the OPENAI_API_KEY environment variable named above "
            "is not read, whether it is set or not") in doc
    assert 'an empty key goes out as the header "Authorization: Bearer "' in doc


def test_unknown_and_malformed_ids_send_nothing(vs, service, raw):
    raises(ValueError, "Invalid UUID", vs.index_product, "nope")
    raises(ValueError, "Invalid UUID", vs.index_customer, "")
    raises(ValueError, "Product not found", vs.index_product, new_id())
    raises(ValueError, "Customer not found", vs.index_customer, new_id())
    with pytest.raises(TypeError):
        vs.index_product(5)
    assert service.requests == []
    assert product_rows(raw) == []


def test_indexing_again_replaces_both_rows(vs, service, raw):
    pid = seed_product(raw, "Lamp")
    vs.index_product(pid)
    first = product_rows(raw)[0]
    raw.execute("UPDATE products SET name = 'Desk lamp' WHERE id = ?", (pid,))
    vs.index_product(pid)
    [again] = product_rows(raw)
    assert again[1] != first[1]
    [(_, _, text_hash, created)] = meta_rows(raw)
    assert text_hash == sha(index_text(raw, pid)) and created == again[2]
    assert scalar(raw, "SELECT COUNT(*) FROM embedding_metadata") == 1


@pytest.mark.parametrize("count, batches", [(0, []), (1, [1]), (100, [100]), (250, [100, 100, 50]),
                                            (601, [100] * 6 + [1])])
def test_index_all_products_pages_through_every_product(vs, service, raw, count, batches):
    rows = [(new_id(), "P%04d" % n, "p-%04d" % n) for n in range(count)]
    raw.executemany("INSERT INTO products (id, name, slug, status) VALUES (?, ?, ?, 'active')", rows)
    raw.execute("INSERT INTO products (id, name, slug, status) VALUES (?, 'Old', 'old', 'archived')", (new_id(),))
    assert vs.index_all_products() == count
    assert [len(t) for t in service.texts()] == batches
    sent = [t for batch in service.texts() for t in batch]
    assert sent == ["P%04d  p-%04d" % (n, n) for n in range(count)]  # by name
    assert scalar(raw, "SELECT COUNT(*) FROM product_embeddings") == count
    assert scalar(raw, "SELECT COUNT(*) FROM embedding_metadata WHERE entity_type = 'product'") == count


def test_index_all_customers_pages_through_every_customer(vs, service, raw):
    rows = [(new_id(), "c%d@example.com" % n, "F%d" % n, "L") for n in range(520)]
    raw.executemany("INSERT INTO customers (id, email, first_name, last_name) VALUES (?, ?, ?, ?)", rows)
    seed_customer(raw, status="deleted")
    assert vs.index_all_customers() == 520
    assert [len(t) for t in service.texts()] == [100] * 5 + [20]
    assert scalar(raw, "SELECT COUNT(*) FROM customer_embeddings") == 520
    hashes = dict(raw.execute("SELECT entity_id, text_hash FROM embedding_metadata"))
    assert hashes[rows[7][0]] == sha("F7 L c7@example.com")


def test_an_archived_product_is_indexed_by_id(vs, service, raw):
    pid = seed_product(raw, "Gone", status="archived")
    assert vs.index_all_products() == 0
    assert service.requests == []
    vs.index_product(pid)
    assert len(product_rows(raw)) == 1


# -------------------------------------------------------- service answers


def reversed_answer(service):
    def answer(texts):
        data = [{"index": i, "embedding": service.vector(t)} for i, t in enumerate(texts)]
        return 200, service.ok(texts, data=data[::-1])
    return answer


def test_reversed_data_keeps_each_vector_with_its_text(vs, service, raw):
    pids = [seed_product(raw, "N%d" % n, "", "s%d" % n) for n in range(3)]
    service.script = [reversed_answer(service)]
    vs.index_all_products()
    vectors = {r[0]: blob_floats(r[1]) for r in product_rows(raw)}
    hashes = {r[0]: r[2] for r in meta_rows(raw)}
    for pid in pids:
        text = index_text(raw, pid)
        assert vectors[pid] == pytest.approx(service.vector(text), rel=1e-6)
        assert hashes[pid] == sha(text)


def test_a_repeated_index_keeps_the_later_vector(vs, service, raw):
    pids = [seed_product(raw, "N%d" % n) for n in range(2)]
    service.script = [lambda texts: (200, service.ok(texts, data=[
        {"index": 0, "embedding": padded([1, 0])}, {"index": 1, "embedding": padded([0, 1])},
        {"index": 1, "embedding": padded([0.5, 0])}]))]
    vs.index_all_products()
    vectors = {r[0]: blob_floats(r[1]) for r in product_rows(raw)}
    assert vectors == {pids[0]: padded([1.0, 0.0]), pids[1]: padded([0.5, 0.0])}


def indexing_error(vs, raw, script, service, products=2):
    for n in range(products):
        seed_product(raw, "N%d" % n)
    # The service takes its steps off the list it is given: a copy, so the
    # case's own list stays whole for another run of it in this process.
    service.script = list(script)
    with pytest.raises(RuntimeError) as info:
        vs.index_all_products()
    return str(info.value)


@pytest.mark.parametrize("script, text", [
    ([lambda t: (200, {"model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1},
                       "data": [{"index": 0, "embedding": [1]}, {"index": 0, "embedding": [2]}]})],
     "OpenAI response missing embeddings"),
    ([lambda t: (200, {"model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1}, "data": []})],
     "OpenAI response missing embeddings"),
    ([lambda t: (200, {"model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1},
                       "data": [{"index": 0, "embedding": [1]}, {"index": 1, "embedding": [1]},
                                {"index": 2, "embedding": [1]}]})],
     "OpenAI response index out of bounds: 2"),
    ([(401, '{"error": {"message": "Incorrect API key",\n "type": "invalid_request_error"}}  ')],
     'OpenAI API error (401 Unauthorized): Incorrect API key'),
    ([(500, " \r\n\t ")], "OpenAI API error (500 Internal Server Error) with empty response body"),
    ([(500, "")], "OpenAI API error (500 Internal Server Error) with empty response body"),
    ([(429, "slow down")], "OpenAI API error (429 Too Many Requests): slow down"),
    ([(299, "x")], None),
])
def test_service_failures_are_reported_whole(vs, service, raw, script, text):
    message = indexing_error(vs, raw, script, service)
    if text is None:  # a 2xx status with a body that is no answer
        assert message.startswith("Indexing failed: " + EXT + "Failed to parse OpenAI response: "), message
    else:
        assert message == "Indexing failed: " + EXT + text
    assert "sk-test" not in message
    assert product_rows(raw) == []


@pytest.mark.parametrize("drop", ["usage", "model", "data"])
def test_an_answer_without_a_required_member_is_unreadable(vs, service, raw, drop):
    def answer(texts):
        body = service.ok(texts)
        del body[drop]
        return 200, body
    message = indexing_error(vs, raw, [answer], service)
    assert message.startswith("Indexing failed: " + EXT + "Failed to parse OpenAI response: "), message


def test_integers_are_accepted_and_other_lengths_refused(vs, service, raw):
    pid = seed_product(raw, "Z")
    service.script = [lambda t: (200, service.ok(t, data=[{"index": 0, "embedding": [0, 1, -2]}]))]
    raises(RuntimeError, "Indexing failed: " + EXT + "OpenAI response embedding 0 has 3 values, expected 1536",
           vs.index_product, pid)
    assert product_rows(raw) == []
    service.script = [lambda t: (200, service.ok(t, data=[{"index": 0, "embedding": padded([0, 1, -2])}]))]
    vs.index_product(pid)
    assert blob_floats(product_rows(raw)[0][1]) == padded([0.0, 1.0, -2.0])


def test_a_failing_second_batch_keeps_the_first(vs, service, raw):
    for n in range(150):
        seed_product(raw, "N%03d" % n)
    service.script = [lambda t: (200, service.ok(t)), (503, "busy")]
    raises(RuntimeError, "Indexing failed: " + EXT + "OpenAI API error (503 Service Unavailable): busy",
           vs.index_all_products)
    assert scalar(raw, "SELECT COUNT(*) FROM product_embeddings") == 100
    assert scalar(raw, "SELECT COUNT(*) FROM embedding_metadata") == 100


def test_an_embedding_and_its_metadata_are_stored_together(vs, service, raw):
    pid = seed_product(raw, "Pair")
    raw.execute("CREATE TRIGGER refuse_meta BEFORE INSERT ON embedding_metadata BEGIN"
                " SELECT RAISE(ABORT, 'metadata refused'); END")
    with pytest.raises(RuntimeError) as info:
        vs.index_product(pid)
    assert str(info.value).startswith("Indexing failed: "), str(info.value)
    assert "metadata refused" in str(info.value)
    assert product_rows(raw) == []


def test_an_unreachable_service(commerce, monkeypatch, raw):
    import socket

    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", "http://127.0.0.1:%d" % port)
    pid = seed_product(raw, "Far")
    with pytest.raises(RuntimeError) as info:
        commerce.vector("k").index_product(pid)
    assert str(info.value).startswith("Indexing failed: " + EXT + "OpenAI API request failed: "), str(info.value)


@pytest.mark.parametrize("url", ["https://example.com", "http://localhost:8080", "http://10.0.0.1:80",
                                 "http://127.0.0.2:80", "http://127.0.0.1", "ftp://127.0.0.1:21",
                                 "http://127.0.0.1:80/v1", "http://user@127.0.0.1:80", " http://127.0.0.1:80"])
def test_only_a_loopback_address_may_replace_the_service(commerce, monkeypatch, raw, url):
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", url)
    vs = commerce.vector("k")
    shown = url.replace("user@", "***@")  # user information is never quoted
    for call in (vs.stats, vs.clear_all, lambda: vs.search_products("x"), vs.index_all_products):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith("Vector init failed: ") and shown in str(info.value), str(info.value)
    # the entity type is checked before anything else
    raises(ValueError, "Unknown entity type: inventory-items", vs.clear, "inventory-items")


@pytest.mark.parametrize("url_form", ["http://127.0.0.1:{port}", "http://[::1]:{port}"])
def test_the_two_loopback_forms(commerce, monkeypatch, raw, url_form):
    import socket
    from http.server import HTTPServer
    from cost_revenue_search_support import Embeddings

    if "::1" in url_form:
        if not socket.has_ipv6:
            pytest.skip("no IPv6")
        try:
            probe = socket.socket(socket.AF_INET6)
            probe.bind(("::1", 0))
            probe.close()
        except OSError:
            pytest.skip("no IPv6 loopback")
    svc = Embeddings()
    try:
        if "::1" in url_form:
            class V6(type(svc.server)):
                address_family = socket.AF_INET6
            server = V6(("::1", 0), svc.server.RequestHandlerClass)
            import threading
            threading.Thread(target=server.serve_forever, daemon=True).start()
            port = server.server_address[1]
        else:
            server = None
            port = svc.server.server_address[1]
        monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", url_form.format(port=port))
        pid = seed_product(raw, "Loop")
        commerce.vector("k").index_product(pid)
        assert len(svc.requests) == 1
        if server:
            server.shutdown()
            server.server_close()
    finally:
        svc.close()


# ------------------------------------------------------------------ search


@pytest.fixture
def shelf(vs, service, raw):
    """Three indexed products whose vectors are set per text."""
    names = {"alpha": "Alpha widget", "beta": "Beta gadget", "gamma": "Gamma gizmo"}
    ids = {}
    for key, name in names.items():
        ids[key] = seed_product(raw, name, "", key)
    service.vectors.update({
        "Alpha widget  alpha": [1.0, 0.0, 0.0],
        "Beta gadget  beta": [0.0, 1.0, 0.0],
        "Gamma gizmo  gamma": [-1.0, 0.0, 0.0],
    })
    vs.index_all_products()
    service.requests.clear()
    return ids


def test_a_first_rank_in_both_lists_scores_one(vs, service, shelf):
    service.vectors["beta"] = [0.0, 1.0, 0.0]
    results = vs.search_products("beta")
    assert [r.id for r in results][:1] == [shelf["beta"]]
    top = results[0]
    assert (top.score, top.distance, top.name, top.description) == (1.0, 0.0, "Beta gadget", "")
    assert len(results) == 3
    # only in the vector list: half of the top sum or less
    assert all(r.score <= 0.5 + 1e-6 for r in results[1:])
    assert json.loads(service.requests[0]["body"])["input"] == ["beta"]


def test_a_blank_query_ranks_by_vectors_alone(vs, service, shelf):
    service.vectors[" "] = [1.0, 0.0, 0.0]
    results = vs.search_products(" ", limit=None)
    assert [r.id for r in results] == [shelf["alpha"], shelf["beta"], shelf["gamma"]]
    assert [(r.score, r.distance) for r in results] == [(1.0, 0.0), (0.5, 1.0), (0.0, 2.0)]
    assert json.loads(service.requests[0]["body"])["input"] == [" "]


def test_limit(vs, service, shelf):
    service.vectors["zzz"] = [1.0, 0.0, 0.0]
    assert vs.search_products("zzz", 0) == []
    assert len(service.requests) == 1
    assert [r.id for r in vs.search_products("zzz", limit=2)] == [shelf["alpha"], shelf["beta"]]
    with pytest.raises(OverflowError):
        vs.search_products("zzz", -1)
    with pytest.raises(TypeError):
        vs.search_products("zzz", 1.5)
    with pytest.raises(TypeError):
        vs.search_products(None)


@pytest.mark.parametrize("query, found", [
    ("gadget", ["Beta gadget"]),
    ("gadget\"", ["Beta gadget"]),                 # a quote is a literal, not a syntax error
    ("\"gadget", ["Beta gadget"]),
    ("gadg*", []),                                 # no prefix query
    ("beta OR gamma", []),                          # OR is a word like any other
    ("beta NOT gadget", []),
    ("name:gadget", ["Name gadget"]),              # no column filter: the words name and gadget
    ("NEAR(beta gadget)", []),                     # the words near(beta and gadget), no NEAR group
    ("beta gadget", ["Beta gadget"]),
    ("gadget beta", ["Beta gadget"]),
])
def test_query_words_are_taken_literally(vs, service, raw, query, found):
    seed_product(raw, "Beta gadget", "", "beta")
    seed_product(raw, "Thing", "name gadget", "thing")
    seed_product(raw, "Name gadget", "", "name-gadget")
    # nothing is indexed, so only the lexical ranking can find anything
    names = [r.name for r in vs.search_products(query)]
    expected = {"gadget": ["Beta gadget", "Name gadget", "Thing"], "gadget\"": ["Beta gadget", "Name gadget", "Thing"],
                "\"gadget": ["Beta gadget", "Name gadget", "Thing"],
                "name:gadget": ["Name gadget", "Thing"]}.get(query, found)
    assert sorted(names) == sorted(expected)


def test_lexical_scores_without_vectors(vs, service, raw):
    for n in range(3):
        seed_product(raw, "Kettle %d" % n, "kettle " * (3 - n), "k%d" % n)
    results = vs.search_products("kettle")
    assert len(results) == 3
    assert results[0].score == 1.0 and results[0].distance == 0.0
    assert results[1].score == pytest.approx(61 / 62, rel=1e-6)
    assert results[2].score == pytest.approx(61 / 63, rel=1e-6)
    for r in results:
        assert r.distance == pytest.approx(2 * (1 - r.score), abs=1e-6)


def test_archived_products_are_found(vs, service, raw):
    pid = seed_product(raw, "Retired kettle", status="archived")
    assert [r.id for r in vs.search_products("kettle")] == [pid]


def test_a_failing_lexical_query_is_reported(vs, service, shelf, raw):
    raw.execute("DROP TABLE product_fts")
    raw.execute("DROP TRIGGER IF EXISTS product_fts_ai")
    raw.execute("DROP TRIGGER IF EXISTS product_fts_au")
    raw.execute("DROP TRIGGER IF EXISTS product_fts_ad")
    with pytest.raises(RuntimeError) as info:
        vs.search_products("gadget")
    assert str(info.value).startswith("Search failed: "), str(info.value)
    # a blank query runs no lexical query
    service.vectors[""] = [1.0, 0.0, 0.0]
    assert len(vs.search_products("")) == 3


def test_unreadable_rows_are_skipped(vs, service, shelf, raw):
    raw.execute("UPDATE products SET attributes = '{bad' WHERE id = ?", (shelf["beta"],))
    service.vectors["beta"] = [0.0, 1.0, 0.0]
    ids = [r.id for r in vs.search_products("beta")]
    assert shelf["beta"] not in ids and len(ids) == 2


def test_search_failures(vs, service, shelf):
    service.script = [(401, "no")]
    raises(RuntimeError, "Search failed: " + EXT + "OpenAI API error (401 Unauthorized): no", vs.search_products, "x")
    service.script = [(401, "no")]
    raises(RuntimeError, "Search failed: " + EXT + "OpenAI API error (401 Unauthorized): no", vs.search_customers,
           "x")


def test_customer_search(vs, service, raw):
    cid = seed_customer(raw, "Zoe", "Quill", "zoe@example.com")
    seed_customer(raw, "Max", "Other", "max@example.com")
    vs.index_customer(cid)
    service.vectors["quill"] = service.vector("Zoe Quill zoe@example.com")
    [top, *rest] = vs.search_customers("quill")
    assert (top.id, top.name, top.email, top.score, top.distance) == (cid, "Zoe Quill", "zoe@example.com", 1.0, 0.0)
    assert rest == []
    assert sorted(n for n in dir(top) if not n.startswith("_")) == ["distance", "email", "id", "name", "score"]


# ------------------------------------------------------------ stats, clear


def test_stats_and_clear(vs, service, raw):
    stats = vs.stats()
    assert (stats.product_count, stats.customer_count, stats.order_count, stats.inventory_count, stats.total_count,
            stats.model, stats.dimensions) == (0, 0, 0, 0, 0, "text-embedding-3-small", 1536)
    assert vs.clear("Products") == 0 and vs.clear_all() == 0
    for n in range(2):
        seed_product(raw, "P%d" % n)
    cid = seed_customer(raw)
    vs.index_all_products()
    vs.index_customer(cid)
    raw.execute("INSERT INTO embedding_metadata (entity_type, entity_id, model, text_hash, created_at)"
                " VALUES ('order', 'o1', 'older-model', 'h', '2000-01-01T00:00:00+00:00')")
    stats = vs.stats()
    assert (stats.product_count, stats.customer_count, stats.order_count, stats.inventory_count, stats.total_count,
            stats.model, stats.dimensions) == (2, 1, 1, 0, 4, "text-embedding-3-small", 1536)
    assert vs.clear("PRODUCT") == 2
    assert vs.stats().product_count == 0
    assert scalar(raw, "SELECT COUNT(*) FROM product_embeddings") == 0
    assert vs.clear("order") == 0  # counts the embedding table, not the metadata
    assert scalar(raw, "SELECT COUNT(*) FROM embedding_metadata WHERE entity_type = 'order'") == 0
    assert vs.clear_all() == 1
    assert vs.stats().total_count == 0


@pytest.mark.parametrize("word", ["product", "products", "Customers", "ORDER", "orders", "inventory",
                                  "Inventory_Item", "inventory_items"])
def test_clear_words(vs, word):
    assert vs.clear(word) == 0


@pytest.mark.parametrize("word", ["inventory-items", "", "product ", "all"])
def test_unknown_clear_words(vs, service, word):
    raises(ValueError, "Unknown entity type: " + word, vs.clear, word)


def test_clearing_a_kind_is_all_or_nothing(vs, service, raw):
    pid = seed_product(raw, "Keep")
    vs.index_product(pid)
    raw.execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON embedding_metadata BEGIN"
                " SELECT RAISE(ABORT, 'delete refused'); END")
    with pytest.raises(RuntimeError) as info:
        vs.clear("product")
    assert str(info.value).startswith("Clear failed: ") and "delete refused" in str(info.value)
    assert len(product_rows(raw)) == 1


def test_stats_without_tables(vs, raw):
    raw.execute("DROP TABLE order_embeddings")
    with pytest.raises(RuntimeError) as info:
        vs.stats()
    # counts come from the metadata; the dimensions query reaches the missing table only without rows before it
    assert str(info.value).startswith("Stats failed: "), str(info.value)


def test_vector_takes_a_str_only(commerce):
    with pytest.raises(TypeError):
        commerce.vector(None)
    with pytest.raises(TypeError):
        commerce.vector()
    assert type(commerce.vector("")).__name__ == "VectorSearch"


# ------------------------------------------------------- more service edges


@pytest.mark.parametrize("status, body, headers, text", [
    (302, "", {"Location": "/v1/embeddings"}, "OpenAI API error (302 Found) with empty response body"),
    (301, "moved", {"Location": "/elsewhere"}, "OpenAI API error (301 Moved Permanently): moved"),
    (599, "odd", {}, "OpenAI API error (599 <unknown status code>): odd"),
    (400, b"bad \xff body", {}, "OpenAI API error (400 Bad Request): bad \ufffd body"),
    (404, "\u00a0\u2003\n", {}, "OpenAI API error (404 Not Found) with empty response body"),
])
def test_other_statuses_are_errors_and_redirects_are_not_followed(vs, service, raw, status, body, headers, text):
    message = indexing_error(vs, raw, [(status, body, headers)], service)
    assert message == "Indexing failed: " + EXT + text
    assert len(service.requests) == 1


@pytest.mark.parametrize("data", [
    [{"index": -1, "embedding": [1]}],
    [{"index": 0.0, "embedding": [1]}],
    [{"index": "0", "embedding": [1]}],
    [{"index": 0, "embedding": ["1"]}],
    [{"index": 0, "embedding": None}],
    [{"index": 0}],
    {"index": 0, "embedding": [1]},
])
def test_malformed_data_is_unreadable(vs, service, raw, data):
    script = [lambda t: (200, {"model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1}, "data": data})]
    message = indexing_error(vs, raw, script, service, products=1)
    assert message.startswith("Indexing failed: " + EXT + "Failed to parse OpenAI response: "), message


@pytest.mark.parametrize("usage", [{"prompt_tokens": 1}, {"prompt_tokens": -1, "total_tokens": 1},
                                   {"prompt_tokens": 2 ** 32, "total_tokens": 1}, None])
def test_usage_must_hold_two_counts(vs, service, raw, usage):
    script = [lambda t: (200, service.ok(t, usage=usage))]
    message = indexing_error(vs, raw, script, service, products=1)
    assert message.startswith("Indexing failed: " + EXT + "Failed to parse OpenAI response: "), message


def test_a_key_that_is_no_header_value_sends_nothing(commerce, service, raw):
    pid = seed_product(raw, "K")
    with pytest.raises(RuntimeError) as info:
        commerce.vector("sk-bad\nX-Injected: 1").index_product(pid)
    assert str(info.value).startswith("Indexing failed: " + EXT + "OpenAI API request failed: "), str(info.value)
    assert "sk-bad" not in str(info.value)
    assert service.requests == []
    commerce.vector("sk\tok").index_product(pid)
    assert service.requests[0]["headers"]["Authorization"] == "Bearer sk\tok"


@pytest.mark.parametrize("query", ["gad\"get", "gad\"\"get"])
def test_an_inner_quote_is_doubled(vs, service, raw, query):
    pid = seed_product(raw, "Gad get thing", "", "gg")
    seed_product(raw, "Other", "", "o")
    assert [r.id for r in vs.search_products(query)] == [pid]


@pytest.mark.parametrize("query", ["  beta   gadget ", "beta\tgadget", "beta\ngadget"])
def test_runs_of_white_space_separate_terms(vs, service, raw, query):
    pid = seed_product(raw, "Beta gadget", "", "b")
    assert [r.id for r in vs.search_products(query)] == [pid]


@pytest.mark.parametrize("query", ["\u3000", "\u00a0", " \u2003 "])
def test_a_query_of_unicode_white_space_runs_no_lexical_query(vs, service, shelf, query):
    service.vectors[query] = [1.0, 0.0, 0.0]
    results = vs.search_products(query)
    assert [(r.score, r.distance) for r in results] == [(1.0, 0.0), (0.5, 1.0), (0.0, 2.0)]


def test_a_huge_limit(vs, service, shelf):
    service.vectors["gadget"] = [0.0, 1.0, 0.0]
    results = vs.search_products("gadget", 2 ** 64 - 1)
    assert results[0].id == shelf["beta"] and results[0].score == 1.0
    assert len(results) == 3
    with pytest.raises(OverflowError):
        vs.search_products("gadget", 2 ** 64)


def test_stats_model_and_dimensions_come_from_what_is_stored(vs, service, raw):
    cid = seed_customer(raw)
    # A vector of 5 values, as an older file may hold: the client no longer
    # accepts one, so it is written directly.
    raw.execute("INSERT INTO customer_embeddings (customer_id, embedding, created_at, updated_at)"
                " VALUES (?, ?, 'now', 'now')", (cid, struct.pack("<5f", 1, 2, 3, 4, 5)))
    raw.execute("INSERT INTO embedding_metadata (entity_type, entity_id, model, text_hash, created_at)"
                " VALUES ('customer', ?, 'text-embedding-3-small', 'h', '2000-01-01T00:00:00+00:00')", (cid,))
    raw.execute("INSERT INTO embedding_metadata (entity_type, entity_id, model, text_hash, created_at)"
                " VALUES ('inventory_item', '1', 'future-model', 'h', '2999-01-01T00:00:00+00:00')")
    raw.execute("INSERT INTO product_embeddings (product_id, embedding, created_at, updated_at)"
                " VALUES ('p', x'', 'now', 'now')")
    stats = vs.stats()
    assert (stats.model, stats.dimensions, stats.customer_count, stats.inventory_count, stats.product_count) == (
        "future-model", 5, 1, 1, 0)
    with pytest.raises(TypeError):
        vs.clear(1)


@pytest.mark.parametrize("query", ["gadget\u00a0beta", "gadget\u3000beta", "gadget\u2003beta"])
def test_unicode_white_space_separates_terms_too(vs, service, raw, query):
    pid = seed_product(raw, "Beta gadget", "", "b")
    assert [r.id for r in vs.search_products(query)] == [pid]


@pytest.mark.parametrize("column, value", [
    ("default_shipping_address_id", "not-a-uuid"),
    ("default_billing_address_id", ""),
    ("phone", None),
])
def test_customer_rows_with_loose_columns_are_found(vs, service, raw, column, value):
    cid = seed_customer(raw, "Zed", "Quill", "zed@example.com")
    vs.index_customer(cid)
    # search reads an address id that is no UUID as absent, unlike the customers' own reads
    raw.execute("UPDATE customers SET %s = ? WHERE id = ?" % column, (value, cid))
    assert [r.id for r in vs.search_customers("quill")] == [cid]


def test_index_steps_run_in_order(commerce, monkeypatch, raw):
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", "https://elsewhere.example")
    vs = commerce.vector("k")
    raises(ValueError, "Invalid UUID", vs.index_product, "x")
    raises(ValueError, "Product not found", vs.index_product, new_id())
    raises(ValueError, "Customer not found", vs.index_customer, new_id())
    pid = seed_product(raw, "Broken")
    raw.execute("UPDATE products SET attributes = '{bad' WHERE id = ?", (pid,))
    with pytest.raises(RuntimeError) as info:
        vs.index_product(pid)
    assert str(info.value).startswith("Failed to get product: "), str(info.value)
    with pytest.raises(RuntimeError) as info:
        vs.index_all_products()
    assert str(info.value).startswith("Failed to list products: "), str(info.value)
    raw.execute("DELETE FROM products")
    with pytest.raises(RuntimeError) as info:
        vs.index_all_products()  # nothing to index, but the engine is still built
    assert str(info.value).startswith("Vector init failed: ")
    cid = seed_customer(raw)
    with pytest.raises(RuntimeError) as info:
        vs.index_customer(cid)
    assert str(info.value).startswith("Vector init failed: ")


def test_the_shop_stays_usable_while_the_service_answers(commerce, vs, service, raw):
    pid = seed_product(raw, "Busy")
    seen = []

    def answer(texts):
        # another call on the same shop while the request is open
        seen.append(commerce.search_config.list())
        seen.append(commerce.cost_accounting.get_item_cost("none"))
        return 200, service.ok(texts)

    service.script = [answer, answer, answer]
    vs.index_product(pid)
    vs.index_all_products()
    vs.search_products("busy")
    assert seen == [[], None] * 3


def test_the_default_limit_is_ten(vs, service, raw):
    for n in range(12):
        seed_product(raw, "Item %02d" % n)
    vs.index_all_products()
    assert len(vs.search_products("zzz")) == 10
    assert len(vs.search_products("item")) == 10
    assert len(vs.search_products("item", None)) == 10


def test_the_search_object_keeps_the_shop_alive(db_path, service):
    vs = ke.Commerce(db_path).vector("k")
    import gc

    gc.collect()
    assert vs.stats().total_count == 0
    assert vs.search_products("anything") == []


def test_deleted_customers_and_renamed_products_are_found(vs, service, raw):
    cid = seed_customer(raw, "Dee", "Gone", "dee@example.com", status="deleted")
    vs.index_customer(cid)
    assert [r.id for r in vs.search_customers("gone")] == [cid]
    pid = seed_product(raw, "Old name")
    vs.index_product(pid)
    raw.execute("UPDATE products SET name = 'Fresh kettle' WHERE id = ?", (pid,))
    assert [r.name for r in vs.search_products("fresh")] == ["Fresh kettle"]


def test_pages_of_equal_names_neither_repeat_nor_skip(vs, service, raw):
    rows = [(new_id(), "Same", "s-%04d" % n) for n in range(520)]
    raw.executemany("INSERT INTO products (id, name, slug, status) VALUES (?, ?, ?, 'active')", rows)
    assert vs.index_all_products() == 520
    sent = [t for batch in service.texts() for t in batch]
    assert len(sent) == len(set(sent)) == 520
    assert scalar(raw, "SELECT COUNT(*) FROM product_embeddings") == 520
