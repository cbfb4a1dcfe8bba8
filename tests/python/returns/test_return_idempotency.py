"""Idempotency keys on return requests: a replay of the same request gives
the stored return, any other request under a used key is a conflict that
stores nothing."""
import threading
import uuid

import pytest
from return_requests_support import count_rows, item, outbox, raises

import kestrune_embedded as ke
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)

CONFLICT = "Failed to create return: Conflict: idempotency key was used for a different request"


@pytest.fixture
def shop(commerce, raw, order_of):
    o = order_of([("A", 3, 19.99), ("B", 2, 5.0)])
    other = order_of([("C", 3, 1.0)])
    first = commerce.returns.create(o.id, "defective", [item(o.items[0].id, 2), item(o.items[1].id, 1)],
                                    reason_details="scratched", idempotency_key="k-1")
    return commerce, raw, o, other, first


def state(raw):
    return [count_rows(raw, t) for t in ("returns", "return_items", "kernel_outbox")]


def test_replay_in_any_line_order_and_any_reason_spelling_gives_the_stored_return(shop):
    commerce, raw, o, _, first = shop
    before = state(raw)
    a, b = o.items[0].id, o.items[1].id
    for reason, lines, details in [
        ("defective", [item(a, 2), item(b, 1)], "scratched"),
        ("DEFECTIVE", [item(b, 1), item(a.upper(), 2)], None),
        ("Defective", (item(b.replace("-", ""), 1), item(a, 2)), "other details"),
    ]:
        again = commerce.returns.create(o.id.upper(), reason, lines, reason_details=details, idempotency_key="k-1")
        assert (again.id, again.version, again.status, again.idempotency_key, again.created_at) == \
            (first.id, 1, "requested", "k-1", first.created_at)
    assert state(raw) == before
    assert len(outbox(raw, "returns.created.v1")) == 1


def test_replay_gives_the_return_as_it_is_stored_now(shop):
    commerce, raw, o, _, first = shop
    commerce.returns.approve(first.id)
    # the order was cancelled meanwhile: a replay does not check it again
    raw.execute("UPDATE orders SET status = 'cancelled' WHERE id = ?", (o.id,))
    again = commerce.returns.create(o.id, "defective", [item(o.items[1].id, 1), item(o.items[0].id, 2)],
                                    idempotency_key="k-1")
    assert (again.id, again.status, again.version) == (first.id, "approved", 2)


@pytest.mark.parametrize("change", [
    "reason", "order", "unknown_order", "quantity", "fewer_lines", "more_lines", "other_line", "split_line",
])
def test_a_different_request_under_a_used_key_is_a_conflict(shop, change):
    commerce, raw, o, other, first = shop
    a, b = o.items[0].id, o.items[1].id
    order_id, reason, lines = o.id, "defective", [item(a, 2), item(b, 1)]
    if change == "reason":
        reason = "damaged"
    elif change == "order":
        order_id, lines = other.id, [item(other.items[0].id, 1)]
    elif change == "unknown_order":
        order_id = str(uuid.uuid4())
    elif change == "quantity":
        lines = [item(a, 1), item(b, 1)]
    elif change == "fewer_lines":
        lines = [item(a, 2)]
    elif change == "more_lines":
        lines = [item(a, 2), item(b, 1), item(b, 1)]
    elif change == "other_line":
        lines = [item(a, 2), item(other.items[0].id, 1)]
    elif change == "split_line":
        lines = [item(a, 1), item(a, 1), item(b, 1)]
    before = state(raw)
    raises(RuntimeError, CONFLICT, commerce.returns.create, order_id, reason, lines, idempotency_key="k-1")
    assert state(raw) == before
    assert commerce.returns.get(first.id).version == 1


def test_request_checks_run_before_the_key_is_looked_up(shop):
    commerce, raw, o, _, _ = shop
    raises(RuntimeError, "Failed to create return: Invalid input: items - cannot be empty",
           commerce.returns.create, o.id, "defective", [], idempotency_key="k-1")
    raises(RuntimeError, "Failed to create return: Invalid input: quantity - must be positive",
           commerce.returns.create, o.id, "defective", [item(o.items[0].id, 0)], idempotency_key="k-1")


def test_the_same_request_under_another_key_or_none_is_a_new_return(shop):
    commerce, raw, o, _, first = shop
    a = o.items[0].id
    second = commerce.returns.create(o.id, "defective", [item(a, 1)], idempotency_key="k-2")
    third = commerce.returns.create(o.id, "defective", [item(o.items[1].id, 1)])
    assert len({first.id, second.id, third.id}) == 3
    assert (second.idempotency_key, third.idempotency_key) == ("k-2", None)
    keys = [k for _, _, _, k in outbox(raw, "returns.created.v1")]
    assert keys == ["k-1", "k-2", None]
    # the key of a failed request stays free
    raises(RuntimeError, "Failed to create return: Cannot return 1 of order item %s: only 0 remain returnable "
           "(3 shipped, 3 already returned)" % a, commerce.returns.create, o.id, "defective", [item(a, 1)],
           idempotency_key="k-3")
    assert raw.execute("SELECT COUNT(*) FROM returns WHERE idempotency_key = 'k-3'").fetchone()[0] == 0


def test_reasons_that_all_read_as_other_replay_and_an_empty_key_is_a_key(commerce, raw, order_of):
    o = order_of([("A", 3, 1.0)])
    line = o.items[0].id
    first = commerce.returns.create(o.id, "broken", [item(line, 1)], idempotency_key="")
    assert (first.reason, first.idempotency_key) == ("other", "")
    again = commerce.returns.create(o.id, "", [item(line, 1)], idempotency_key="")
    assert again.id == first.id
    raises(RuntimeError, CONFLICT, commerce.returns.create, o.id, "damaged", [item(line, 1)], idempotency_key="")
    assert count_rows(raw, "returns") == 1


def test_two_shops_racing_with_one_key_get_one_return(db_path, commerce, raw, order_of):
    # two Commerce objects on one file do not share a lock, so both may look
    # the key up before either has stored it
    o = order_of([("A", 100, 1.0)])
    line = o.items[0].id
    other = ke.Commerce(db_path)
    for n in range(40):
        gate, results = threading.Barrier(2), [None, None]

        def request(slot, shop):
            gate.wait()
            try:
                results[slot] = shop.returns.create(o.id, "defective", [item(line, 1)], idempotency_key="r-%d" % n).id
            except RuntimeError as exc:
                results[slot] = str(exc)

        threads = [threading.Thread(target=request, args=(k, shop)) for k, shop in enumerate((commerce, other))]
        [t.start() for t in threads]
        [t.join() for t in threads]
        assert results[0] == results[1], results
    assert count_rows(raw, "returns") == 40
    assert len(outbox(raw, "returns.created.v1")) == 40
