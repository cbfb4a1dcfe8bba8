"""The embedding index through VectorSearch, against a loopback embeddings
service: what is sent, how answers are read, what is stored, and stats and
clear."""
import hashlib
import json
import struct

import pytest
from search_support import add_customer, add_product, add_products, blob, new_id, padded

def test_request_headers_and_compact_body(vs, raw, service):
    product = add_product(raw, "Lamp", "Warm light", "lamp")
    vs.index_product(product)
    (request,) = service.requests
    assert request["path"] == "/v1/embeddings"
    assert request["headers"]["Authorization"] == "Bearer sk-test"
    assert request["headers"]["Content-Type"] == "application/json"
    assert request["raw"] == b'{"model":"text-embedding-3-small","input":["Lamp Warm light lamp"],"dimensions":1536}'


def test_stored_blob_is_little_endian_f32_with_the_text_hash(vs, raw, service):
    service.vector_of = lambda text: [0.5 + i for i in range(1536)]
    product = add_product(raw, "Lamp", "", "lamp")
    vs.index_product(product)
    (blob,) = raw.execute("SELECT embedding FROM product_embeddings WHERE product_id = ?", (product,)).fetchone()
    assert len(blob) == 6144
    assert blob[:4] == struct.pack("<f", 0.5)
    entity, model, text_hash = raw.execute(
        "SELECT entity_type, model, text_hash FROM embedding_metadata WHERE entity_id = ?", (product,)).fetchone()
    assert (entity, model) == ("product", "text-embedding-3-small")
    assert text_hash == hashlib.sha256("Lamp  lamp".encode()).hexdigest()
    assert vs.stats().dimensions == 1536


def test_index_all_sends_batches_of_one_hundred_and_pages_past_five_hundred(vs, raw, service):
    add_products(raw, 650)
    add_products(raw, 3, status="archived")
    assert vs.index_all_products() == 650
    assert [len(texts) for texts in service.texts()] == [100] * 6 + [50]
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (650,)
    stats = vs.stats()
    assert (stats.product_count, stats.customer_count, stats.total_count) == (650, 0, 650)


def test_index_all_with_nothing_sends_nothing(vs, service):
    assert vs.index_all_customers() == 0
    assert service.requests == []


def test_unknown_or_malformed_id_sends_no_request(vs, service):
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        vs.index_product("nope")
    with pytest.raises(ValueError, match="^Product not found$"):
        vs.index_product(new_id())
    with pytest.raises(ValueError, match="^Customer not found$"):
        vs.index_customer(new_id())
    assert service.requests == []


def test_customer_text_and_deleted_customer_by_id(vs, raw, service):
    customer = add_customer(raw, "", "", "a@example.com", status="deleted")
    vs.index_customer(customer)
    assert service.texts() == [["  a@example.com"]]
    assert vs.index_all_customers() == 0


def answer(data, **extra):
    body = {"data": data, "model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 2}}
    body.update(extra)
    return lambda texts: (200, json.dumps(body).encode())


def test_reversed_indexes_land_on_their_own_texts(vs, raw, service):
    a = add_product(raw, "A", "", "a")
    b = add_product(raw, "B", "", "b")
    service.answer = answer([{"index": 1, "embedding": padded([2.0])}, {"index": 0, "embedding": padded([1, 0])}])
    assert vs.index_all_products() == 2
    rows = dict(raw.execute("SELECT p.name, e.embedding FROM product_embeddings e JOIN products p"
                            " ON p.id = e.product_id").fetchall())
    assert rows == {"A": blob(1.0, 0.0), "B": blob(2.0)}
    hashes = dict(raw.execute("SELECT entity_id, text_hash FROM embedding_metadata").fetchall())
    assert hashes == {a: hashlib.sha256(b"A  a").hexdigest(), b: hashlib.sha256(b"B  b").hexdigest()}


@pytest.mark.parametrize("data, message", [
    ([{"index": 0, "embedding": [1]}, {"index": 0, "embedding": [2]}], "OpenAI response missing embeddings"),
    ([{"index": 0, "embedding": [1]}, {"index": 1, "embedding": [2]}, {"index": 2, "embedding": [3]}],
     "OpenAI response index out of bounds: 2"),
    ([], "OpenAI response missing embeddings"),
])
def test_bad_index_sets_fail_the_batch(vs, raw, service, data, message):
    add_product(raw, "A", "", "a")
    add_product(raw, "B", "", "b")
    service.answer = answer(data)
    with pytest.raises(RuntimeError, match="^Indexing failed: External service error: %s$" % message):
        vs.index_all_products()
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)


def test_duplicate_index_keeps_the_last(vs, raw, service):
    add_product(raw, "A", "", "a")
    add_product(raw, "B", "", "b")
    service.answer = answer([{"index": 0, "embedding": padded([1])}, {"index": 1, "embedding": padded([2])},
                             {"index": 1, "embedding": padded([3])}])
    vs.index_all_products()
    blobs = {row[0] for row in raw.execute("SELECT embedding FROM product_embeddings")}
    assert blobs == {blob(1.0), blob(3.0)}


@pytest.mark.parametrize("status, body, message", [
    (401, b'{"error": {"message": "Incorrect API key", "code": "invalid_api_key"}}\n',
     'OpenAI API error (401 Unauthorized): Incorrect API key (invalid_api_key)'),
    (500, b"  \r\n\t ", "OpenAI API error (500 Internal Server Error) with empty response body"),
    (429, b"slow down", "OpenAI API error (429 Too Many Requests): slow down"),
    (599, b"odd", "OpenAI API error (599 <unknown status code>): odd"),
])
def test_error_answers_are_quoted(vs, raw, service, status, body, message):
    product = add_product(raw, "A", "", "a")
    service.answer = lambda texts: (status, body)
    with pytest.raises(RuntimeError) as err:
        vs.index_product(product)
    assert str(err.value) == "Indexing failed: External service error: " + message


@pytest.mark.parametrize("extra", [dict(usage=None), dict(model=None)])
def test_answer_without_usage_or_model_does_not_parse(vs, raw, service, extra):
    product = add_product(raw, "A", "", "a")
    body = {"data": [{"index": 0, "embedding": [1]}], "model": "m", "usage": {"prompt_tokens": 1, "total_tokens": 1}}
    for key in extra:
        del body[key]
    service.answer = lambda texts: (200, json.dumps(body).encode())
    with pytest.raises(RuntimeError, match="^Indexing failed: External service error: Failed to parse OpenAI "
                                           "response: "):
        vs.index_product(product)


def test_second_batch_failure_keeps_the_first(vs, raw, service):
    add_products(raw, 150)
    calls = []

    def flaky(texts):
        calls.append(len(texts))
        return service.vectors(texts) if len(calls) == 1 else (503, b"busy")

    service.answer = flaky
    with pytest.raises(RuntimeError, match=r"^Indexing failed: External service error: OpenAI API error \(503 "):
        vs.index_all_products()
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (100,)


def test_vector_and_metadata_are_stored_together(vs, raw, service):
    product = add_product(raw, "A", "", "a")
    raw.execute("CREATE TRIGGER no_meta BEFORE INSERT ON embedding_metadata BEGIN SELECT RAISE(ABORT, 'no'); END")
    with pytest.raises(RuntimeError, match="^Indexing failed: "):
        vs.index_product(product)
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (0,)


def test_clear_is_all_or_nothing(vs, raw, service):
    a, b = add_product(raw, "A", "", "a"), add_product(raw, "B", "", "b")
    vs.index_product(a)
    vs.index_product(b)
    raw.execute("CREATE TRIGGER keep_meta BEFORE DELETE ON embedding_metadata BEGIN SELECT RAISE(ABORT, 'no'); END")
    with pytest.raises(RuntimeError, match="^Clear failed: "):
        vs.clear("products")
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings").fetchone() == (2,)
    raw.execute("DROP TRIGGER keep_meta")
    assert vs.clear("Products") == 2
    assert vs.stats().product_count == 0
    assert vs.clear_all() == 0


@pytest.mark.parametrize("word", ["inventory-items", "product ", "Produkt"])
def test_clear_refuses_unknown_kinds_before_anything(vs, service, word):
    with pytest.raises(ValueError, match="^Unknown entity type: %s$" % word):
        vs.clear(word)


def test_stats_of_an_empty_index(commerce, monkeypatch):
    monkeypatch.delenv("KESTRUNE_EMBEDDINGS_URL", raising=False)
    stats = commerce.vector("").stats()
    assert (stats.product_count, stats.customer_count, stats.order_count, stats.inventory_count,
            stats.total_count, stats.model, stats.dimensions) == (0, 0, 0, 0, 0, "text-embedding-3-small", 1536)


@pytest.mark.parametrize("url", ["http://example.com:80", "https://127.0.0.1:443", "http://127.0.0.1",
                                 "http://127.0.0.1:8080/v1", "http://localhost:8080", "http://127.0.0.2:80"])
def test_only_a_loopback_address_may_replace_the_service(commerce, monkeypatch, url):
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", url)
    with pytest.raises(RuntimeError) as err:
        commerce.vector("k").stats()
    assert str(err.value).startswith("Vector init failed: ")
    assert url in str(err.value)


# A refused address is quoted with its user information and what stands in its port's place masked, its query
# and fragment shown only as there, and bounded.
@pytest.mark.parametrize("url,quoted", [
    ("http://example.com/?api_key=sk-live-0123456789", "http://example.com/?\u2026"),
    ("http://example.com/v1#token=sk-live-0123456789", "http://example.com/v1#\u2026"),
    ("http://example.com/?user=a@b.example&k=sk-live-0123456789#live", "http://example.com/?\u2026#\u2026"),
    # A key after any character is masked.
    ("http://example.com/key=sk-live-0123456789", "http://example.com/key=sk-***"),
    ("http://example.com/xsk-live-0123456789", "http://example.com/xsk-***"),
    ("http://user:sk-live-0123456789@127.0.0.1:1", "http://***@127.0.0.1:1"),
    ("http://127.0.0.1:sk-live-0123456789", "http://127.0.0.1:***"),
    ("http://[::1]:sk-live-0123456789/v1", "http://[::1]:***/v1"),
    # One slash or three after the scheme name the host as two do.
    ("http:/127.0.0.1:sk-live-0123456789", "http:/127.0.0.1:***"),
    ("http:///127.0.0.1:sk-live-0123456789", "http:///127.0.0.1:***"),
    ("http:/user:sk-live-0123456789@127.0.0.1:1", "http:/***@127.0.0.1:1"),
    # A "?" or "#" ahead of the path may be part of a pasted password.
    ("http://live0123456789#x@127.0.0.2:1/", "http://***@127.0.0.2:1/"),
    ("http://user:live?0123456789@127.0.0.2:1/v1?q", "http://***@127.0.0.2:1/v1?\u2026"),
    ("http://example.com/" + "a" * 100000, "http://example.com/" + "a" * 237 + "... [truncated]"),
])
def test_a_refused_address_is_quoted_masked(commerce, monkeypatch, url, quoted):
    monkeypatch.setenv("KESTRUNE_EMBEDDINGS_URL", url)
    with pytest.raises(RuntimeError) as err:
        commerce.vector("k").stats()
    assert str(err.value).endswith(" not '%s'" % quoted)
    assert "live" not in str(err.value)


def test_empty_key_still_sends_the_header_and_archived_products_index_by_id(commerce, raw, service):
    archived = add_product(raw, "Old", "gone", "old", status="archived")
    commerce.vector("").index_product(archived)
    # The server trims the value's trailing blank; the header itself is sent.
    assert service.requests[0]["headers"]["Authorization"].rstrip() == "Bearer"
    assert service.requests[0]["raw"].startswith(b'{"model":"text-embedding-3-small","input":["Old gone old"]')
    assert raw.execute("SELECT COUNT(*) FROM product_embeddings WHERE product_id = ?", (archived,)).fetchone() == (1,)
    assert commerce.vector("").index_all_products() == 0


def test_indexing_again_replaces_both_rows(vs, raw, service):
    product = add_product(raw, "A", "", "a")
    vs.index_product(product)
    service.vector_of = lambda text: [9.0]
    vs.index_product(product)
    assert raw.execute("SELECT COUNT(*), MIN(embedding) FROM product_embeddings").fetchone() == (1, blob(9.0))
    assert raw.execute("SELECT COUNT(*) FROM embedding_metadata").fetchone() == (1,)
