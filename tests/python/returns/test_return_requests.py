"""Requesting returns through Python: argument shapes, the request checks
in their order, the order and line rules with their texts, and what a
request leaves in the database."""
import uuid

import pytest
from return_requests_support import NIL, UUID4, count_rows, item, outbox, raises

import kestrune_embedded as ke
from return_requests_support import order_of, commerce, db_path, raw  # noqa: F401 (fixtures)
from text_signatures import CONSTRUCTORS, METHODS


# -- argument taking ---------------------------------------------------------

class Text(str):
    pass


@pytest.mark.parametrize("call, exc, text", [
    (lambda R: R.create(), TypeError,
     "Returns.create() missing 3 required positional arguments: 'order_id', 'reason', and 'items'"),
    (lambda R: R.create("a", "b"), TypeError, "Returns.create() missing 1 required positional argument: 'items'"),
    (lambda R: R.create("a", "b", [], None, None, 1), TypeError,
     "Returns.create() takes from 3 to 5 positional arguments but 6 were given"),
    (lambda R: R.create("a", "b", [], order_id="a"), TypeError,
     "Returns.create() got multiple values for argument 'order_id'"),
    (lambda R: R.create("a", "b", [], notes="x"), TypeError,
     "Returns.create() got an unexpected keyword argument 'notes'"),
    (lambda R: R.create("a", "b", "abc"), TypeError, "Can't extract `str` to `Vec`"),
    (lambda R: R.create("a", "b", Text("abc")), TypeError, "Can't extract `str` to `Vec`"),
    (lambda R: R.create("a", "b", {}), TypeError, "'dict' object is not an instance of 'Sequence'"),
    (lambda R: R.create("a", "b", iter([])), TypeError, "'list_iterator' object is not an instance of 'Sequence'"),
    (lambda R: R.create("a", "b", [1]), TypeError, "'int' object is not an instance of 'CreateReturnItemInput'"),
    (lambda R: R.create("a", None, []), TypeError, "'NoneType' object is not an instance of 'str'"),
    (lambda R: R.create("a", "b", [], reason_details=5), TypeError, "'int' object is not an instance of 'str'"),
    (lambda R: R.get(), TypeError, "Returns.get() missing 1 required positional argument: 'id'"),
    (lambda R: R.get(None), TypeError, "'NoneType' object is not an instance of 'str'"),
    (lambda R: R.reject("x"), TypeError, "Returns.reject() missing 1 required positional argument: 'reason'"),
    (lambda R: R.list(1), TypeError, "Returns.list() takes no arguments (1 given)"),
    (lambda R: R.create("not-a-uuid", "defective", []), ValueError, "Invalid order UUID"),
    (lambda R: R.get("nope"), ValueError, "Invalid UUID"),
    (lambda R: R.approve(""), ValueError, "Invalid UUID"),
    (lambda R: R.reject("zz", "r"), ValueError, "Invalid UUID"),
])
def test_argument_errors_have_fixed_types_and_texts(commerce, raw, call, exc, text):
    raises(exc, text, call, commerce.returns)
    assert count_rows(raw, "returns") == 0


def test_item_input_is_a_plain_mutable_pair_without_checks():
    assert ke.CreateReturnItemInput.__text_signature__ == CONSTRUCTORS["CreateReturnItemInput"]
    assert ke.CreateReturnItemInput.__doc__ == "Input for creating a return item."
    it = ke.CreateReturnItemInput(quantity=-5, order_item_id="not an id")
    assert (it.order_item_id, it.quantity) == ("not an id", -5)
    it.quantity, it.order_item_id = 2 ** 31 - 1, "x"
    assert (it.order_item_id, it.quantity) == ("x", 2 ** 31 - 1)
    it.quantity = -2 ** 31
    assert it.quantity == -2 ** 31
    raises(OverflowError, "out of range integral type conversion attempted", setattr, it, "quantity", 2 ** 31)
    raises(TypeError, "'NoneType' object is not an instance of 'str'", setattr, it, "order_item_id", None)
    raises(OverflowError, "out of range integral type conversion attempted", ke.CreateReturnItemInput, "x", 2 ** 31)
    with pytest.raises(TypeError):
        ke.CreateReturnItemInput("x", "1")
    with pytest.raises(TypeError):
        ke.CreateReturnItemInput("x")
    assert repr(it).startswith("<")  # no repr of its own


@pytest.mark.parametrize("cls", ["Return", "Returns", "Warranty", "WarrantyClaim", "Warranties"])
def test_records_and_api_objects_have_no_constructor(cls):
    with pytest.raises(TypeError):
        getattr(ke, cls)()


def test_docs_and_signatures_of_returns(commerce):
    assert ke.Returns.__doc__ == "Return processing operations."
    assert ke.Return.__doc__ == "Return request data."
    sigs = {m: getattr(ke.Returns, m).__text_signature__ for m in ("create", "get", "approve", "reject", "list", "count")}
    assert sigs == {
        "create": METHODS["Returns"]["create"],
        "get": METHODS["Returns"]["get"], "approve": METHODS["Returns"]["approve"], "reject": METHODS["Returns"]["reject"],
        "list": METHODS["Returns"]["list"], "count": METHODS["Returns"]["count"]}
    assert ke.Returns.create.__doc__ == (
        "Create a new return request.\n\nArgs:\n    order_id: Order UUID\n"
        "    reason: Return reason (defective, not_as_described, wrong_item, etc.)\n"
        "    items: List of CreateReturnItemInput\n    reason_details: Additional details (optional)\n\n"
        "Returns:\n    Return: The created return")
    assert ke.Returns.count.__doc__ == "Count returns.\n\nReturns:\n    int: Number of returns"
    assert commerce.returns is not commerce.returns
    assert type(commerce.returns) is ke.Returns


# -- request checks before storage, in their order ---------------------------

@pytest.mark.parametrize("order, items, text", [
    ("nil", [], "Invalid input: order_id - cannot be nil"),
    ("nil", [("line", 0)], "Invalid input: order_id - cannot be nil"),
    ("own", [], "Invalid input: items - cannot be empty"),
    ("own", [("nil", 0), ("line", 0)], "Invalid input: order_item_id - cannot be nil"),
    ("own", [("line", 0), ("nil", 1)], "Invalid input: quantity - must be positive"),
    ("own", [("line", 1), ("nil", -1)], "Invalid input: order_item_id - cannot be nil"),
    ("own", [("line", 1), ("line", -7)], "Invalid input: quantity - must be positive"),
    ("own", [("line", -2 ** 31)], "Invalid input: quantity - must be positive"),
    ("nil32", [("line", 1)], "Invalid input: order_id - cannot be nil"),
    ("own", [("nil32", 1)], "Invalid input: order_item_id - cannot be nil"),
])
def test_request_shape_is_refused_with_the_first_issue(commerce, raw, order_of, order, items, text):
    o = order_of([("A", 3, 19.99)])
    line = o.items[0].id
    nils = {"nil": NIL, "nil32": "0" * 32}
    order_id = nils.get(order, o.id)
    request = [item(nils.get(which, line), qty) for which, qty in items]
    raises(RuntimeError, "Failed to create return: " + text, commerce.returns.create, order_id, "defective", request)
    assert count_rows(raw, "returns") == 0
    assert outbox(raw, "returns.created.v1") == []


def test_unparsable_line_id_becomes_a_random_missing_line(commerce, raw, order_of):
    o = order_of([("A", 1, 2.0)])
    with pytest.raises(RuntimeError) as info:
        commerce.returns.create(o.id, "defective", [item("not-a-uuid", 1)])
    prefix, _, rest = str(info.value).partition("Validation error: Order item ")
    assert prefix == "Failed to create return: "
    assert rest.endswith(" not found") and UUID4.match(rest[:-len(" not found")])
    assert count_rows(raw, "returns") == 0


# -- order and line rules ----------------------------------------------------

@pytest.mark.parametrize("stored, shown", [
    ("pending", "pending"), ("confirmed", "confirmed"), ("processing", "processing"),
    ("cancelled", "cancelled"), ("canceled", "cancelled"), ("refunded", "refunded"), ("PENDING", "pending"),
])
def test_orders_not_shipped_refuse_returns(commerce, raw, order_of, stored, shown):
    o = order_of([("A", 2, 5.0)])
    raw.execute("UPDATE orders SET status = ? WHERE id = ?", (stored, o.id))
    raises(RuntimeError, "Failed to create return: Order %s must be shipped or delivered before a return can be "
           "requested (current status: %s)" % (o.id, shown), commerce.returns.create, o.id, "defective",
           [item(o.items[0].id, 1)])
    assert count_rows(raw, "returns") == 0


@pytest.mark.parametrize("stored", ["partially_shipped", "partiallyshipped", "Shipped", "DELIVERED"])
def test_shipped_order_statuses_accept_returns(commerce, raw, order_of, stored):
    o = order_of([("A", 2, 5.0)])
    raw.execute("UPDATE orders SET status = ? WHERE id = ?", (stored, o.id))
    r = commerce.returns.create(o.id, "defective", [item(o.items[0].id, 2)])
    assert r.status == "requested"


def test_unknown_stored_order_status_is_a_database_error(commerce, raw, order_of):
    o = order_of([("A", 2, 5.0)])
    raw.execute("UPDATE orders SET status = 'lost' WHERE id = ?", (o.id,))
    raises(RuntimeError, "Failed to create return: Database error: Invalid kestrune_core::models::order::OrderStatus "
           "for order.status: 'lost' - Matching variant not found", commerce.returns.create, o.id, "defective",
           [item(o.items[0].id, 1)])


def test_partially_shipped_order_returns_up_to_the_shipped_quantity(commerce, raw, order_of):
    o = order_of([("A", 5, 4.0)], ship=False)
    line = o.items[0].id
    raw.execute("UPDATE orders SET status = 'partially_shipped' WHERE id = ?", (o.id,))
    raw.execute("UPDATE order_items SET shipped_quantity = 2 WHERE id = ?", (line,))
    raises(RuntimeError, "Failed to create return: Cannot return 3 of order item %s: only 2 remain returnable "
           "(2 shipped, 0 already returned)" % line, commerce.returns.create, o.id, "defective", [item(line, 3)])
    commerce.returns.create(o.id, "defective", [item(line, 2)])
    raises(RuntimeError, "Failed to create return: Cannot return 1 of order item %s: only 0 remain returnable "
           "(2 shipped, 2 already returned)" % line, commerce.returns.create, o.id, "defective", [item(line, 1)])


def test_lines_of_one_request_count_together_and_nothing_stays(commerce, raw, order_of):
    o = order_of([("A", 3, 19.99), ("B", 1, 1.0)])
    a, b = o.items[0].id, o.items[1].id
    raises(RuntimeError, "Failed to create return: Cannot return 2 of order item %s: only 1 remain returnable "
           "(3 shipped, 2 already returned)" % a, commerce.returns.create, o.id, "defective",
           [item(b, 1), item(a, 2), item(a, 2)])
    assert [count_rows(raw, t) for t in ("returns", "return_items")] == [0, 0]
    assert outbox(raw, "returns.created.v1") == []


@pytest.mark.parametrize("status, free", [
    ("requested", False), ("approved", False), ("in_transit", False), ("received", False),
    ("inspecting", False), ("completed", False), ("rejected", True), ("cancelled", True),
])
def test_quantities_on_closed_returns_are_free_again(commerce, raw, order_of, status, free):
    o = order_of([("A", 2, 3.0)])
    line = o.items[0].id
    first = commerce.returns.create(o.id, "defective", [item(line, 2)])
    raw.execute("UPDATE returns SET status = ? WHERE id = ?", (status, first.id))
    if free:
        assert commerce.returns.create(o.id, "defective", [item(line, 2)]).id != first.id
    else:
        raises(RuntimeError, "Failed to create return: Cannot return 1 of order item %s: only 0 remain returnable "
               "(2 shipped, 2 already returned)" % line, commerce.returns.create, o.id, "defective", [item(line, 1)])


def test_line_of_another_order_and_missing_line_and_order(commerce, raw, order_of):
    o, other = order_of([("A", 1, 1.0)]), order_of([("B", 1, 1.0)])
    foreign, missing, nobody = other.items[0].id, str(uuid.uuid4()), str(uuid.uuid4())
    raises(RuntimeError, "Failed to create return: Validation error: Order item %s does not belong to order %s"
           % (foreign, o.id), commerce.returns.create, o.id, "defective", [item(foreign, 1)])
    raises(RuntimeError, "Failed to create return: Validation error: Order item %s not found" % missing,
           commerce.returns.create, o.id, "defective", [item(missing, 1)])
    raises(RuntimeError, "Failed to create return: Order not found: %s" % nobody,
           commerce.returns.create, nobody, "defective", [item(o.items[0].id, 1)])
    assert count_rows(raw, "returns") == 0


def test_order_read_failure_other_than_missing_row_is_not_order_not_found(commerce, raw, order_of):
    # A stored customer id that is no text cannot be read; that is a storage
    # failure, not a missing order.
    o = order_of([("A", 1, 1.0)])
    raw.execute("UPDATE orders SET customer_id = ? WHERE id = ?", (b"\xff\x00", o.id))
    with pytest.raises(RuntimeError) as info:
        commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)])
    assert str(info.value).startswith("Failed to create return: Database error: ")
    assert "Order not found" not in str(info.value)
    assert count_rows(raw, "returns") == 0


# -- what a request stores ---------------------------------------------------

@pytest.mark.parametrize("given, stored", [
    ("DEFECTIVE", "defective"), ("Wrong_Item", "wrong_item"), ("not_as_described", "not_as_described"),
    ("changed_mind", "changed_mind"), ("better_price_found", "better_price_found"),
    ("No_Longer_Needed", "no_longer_needed"), ("damaged", "damaged"), ("other", "other"), ("", "other"),
    ("wrongitem", "other"), ("wrong item", "other"), (" damaged", "other"),
])
def test_reason_texts(commerce, raw, order_of, given, stored):
    o = order_of([("A", 1, 1.0)])
    r = commerce.returns.create(o.id, given, [item(o.items[0].id, 1)])
    assert r.reason == stored
    assert raw.execute("SELECT reason FROM returns WHERE id = ?", (r.id,)).fetchone()[0] == stored


def test_created_return_rows_amounts_and_outbox(commerce, raw, order_of):
    o = order_of([("A", 3, 19.99), ("B", 2, 0.5)])
    a, b = o.items[0].id, o.items[1].id
    # standard UUID text forms are taken; ids come back hyphenated lower-case
    r = commerce.returns.create("{%s}" % o.id.upper(), "damaged",
                                (item(a.replace("-", ""), 3), item("urn:uuid:" + b, 1)), reason_details="dented")
    assert (r.order_id, r.status, r.reason, r.version, r.idempotency_key) == (o.id, "requested", "damaged", 1, None)
    assert repr(r) == "Return(id='%s', status='requested', reason='damaged')" % r.id
    assert UUID4.match(r.id)
    row = raw.execute("SELECT customer_id, refund_amount, reason_details, notes, refund_method, tracking_number, "
                      "created_at = updated_at FROM returns WHERE id = ?", (r.id,)).fetchone()
    assert row == (o.customer_id, "60.47", "dented", None, None, None, 1)
    lines = raw.execute("SELECT order_item_id, sku, name, quantity, condition, refund_amount, disposition "
                        "FROM return_items WHERE return_id = ? ORDER BY sku", (r.id,)).fetchall()
    assert lines == [(a, "A", "Item A", 3, "new", "59.97", None), (b, "B", "Item B", 1, "new", "0.5", None)] or \
        lines == [(a, "A", "Item A", 3, "new", "59.97", None), (b, "B", "Item B", 1, "new", "0.50", None)]
    [(aggregate, payload, text, key)] = outbox(raw, "returns.created.v1")
    assert aggregate == r.id and key is None
    assert payload == {"item_count": 2, "order_id": o.id, "refund_amount": row[1], "return_id": r.id,
                       "status": "requested"}
    assert list(payload) == sorted(payload)
    assert raw.execute("SELECT aggregate_type, command_id, principal_type, correlation_id FROM kernel_outbox "
                       "WHERE event_type = 'returns.created.v1'").fetchone() == ("return", None, None, None)


def test_missing_customer_row_breaks_the_foreign_key_and_stores_nothing(commerce, raw, order_of):
    o = order_of([("A", 1, 1.0)])
    raw.execute("UPDATE orders SET customer_id = ? WHERE id = ?", (str(uuid.uuid4()), o.id))
    with pytest.raises(RuntimeError) as info:
        commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)])
    assert str(info.value).startswith("Failed to create return: Validation error: ")
    assert [count_rows(raw, t) for t in ("returns", "return_items")] == [0, 0]
    assert outbox(raw, "returns.created.v1") == []


def test_unit_price_that_does_not_parse_fails_the_line(commerce, raw, order_of):
    o = order_of([("A", 1, 1.0)])
    raw.execute("UPDATE order_items SET unit_price = 'abc' WHERE id = ?", (o.items[0].id,))
    with pytest.raises(RuntimeError) as info:
        commerce.returns.create(o.id, "defective", [item(o.items[0].id, 1)])
    assert "Invalid decimal for order_item.unit_price: 'abc'" in str(info.value)
    assert count_rows(raw, "returns") == 0


def test_line_amount_overflow_fails_and_rolls_back(commerce, raw, order_of):
    o = order_of([("A", 1, 1.0)])
    raw.execute("UPDATE order_items SET unit_price = '79228162514264337593543950335', quantity = 9, "
                "shipped_quantity = 9 WHERE id = ?", (o.items[0].id,))
    with pytest.raises(RuntimeError) as info:
        commerce.returns.create(o.id, "defective", [item(o.items[0].id, 9)])
    assert str(info.value).startswith("Failed to create return: ")
    assert [count_rows(raw, t) for t in ("returns", "return_items")] == [0, 0]
    assert outbox(raw, "returns.created.v1") == []
    # the shared state stays usable
    assert commerce.returns.count() == 0


def test_line_amounts_keep_the_unit_price_scale(commerce, raw, order_of):
    o = order_of([("A", 3, 1.0), ("B", 2, 1.0), ("C", 1, 1.0)])
    a, b, c = (line.id for line in o.items)
    for line, price in ((a, "1.10"), (b, "0.125"), (c, "7")):
        raw.execute("UPDATE order_items SET unit_price = ? WHERE id = ?", (price, line))
    r = commerce.returns.create(o.id, "defective", [item(a, 3), item(b, 2), item(c, 1)])
    assert dict(raw.execute("SELECT sku, refund_amount FROM return_items WHERE return_id = ?", (r.id,))) == \
        {"A": "3.30", "B": "0.250", "C": "7"}
    assert raw.execute("SELECT refund_amount FROM returns").fetchone()[0] == "10.550"
    assert outbox(raw, "returns.created.v1")[0][1]["refund_amount"] == "10.550"


class Lines:
    """A sequence that is neither a list nor a tuple."""

    def __init__(self, *lines):
        self.lines = lines

    def __len__(self):
        return len(self.lines)

    def __getitem__(self, n):
        return self.lines[n]


def test_any_sequence_of_items_keeps_its_order(commerce, raw, order_of):
    o = order_of([("A", 1, 1.0), ("B", 1, 1.0)])
    a, b = o.items[0].id, o.items[1].id
    missing = str(uuid.uuid4())
    # the first failing line in input order is the one reported
    raises(RuntimeError, "Failed to create return: Validation error: Order item %s not found" % missing,
           commerce.returns.create, o.id, "defective", Lines(item(a, 1), item(missing, 1), item(b, 5)))
    r = commerce.returns.create(o.id, "defective", Lines(item(b, 1), item(a, 1)))
    assert raw.execute("SELECT COUNT(*) FROM return_items WHERE return_id = ?", (r.id,)).fetchone()[0] == 2
    with pytest.raises(TypeError):
        commerce.returns.create(o.id, "defective", range(2))


def test_module_exposes_the_classes_and_the_commerce_attributes(commerce):
    for name in ("Returns", "Return", "CreateReturnItemInput", "Warranties", "Warranty", "WarrantyClaim"):
        assert name in ke.__all__
    assert ke.Commerce.returns.__doc__ == "Get the returns API."
    assert ke.Commerce.warranties.__doc__ == "Get the warranties API."
    with pytest.raises(AttributeError):
        commerce.returns = None
