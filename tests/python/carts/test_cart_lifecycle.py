"""A cart's life from creation to the order it becomes, and the checkout's refusals."""
import json
import threading
import uuid

import pytest
import kestrune_embedded as ke

from cart_flow_helpers import address, line, ready_cart, shop, sql

NOT_READY = ("Failed to complete cart: Validation error: Cart is not ready for checkout - "
             "ensure items, customer info, and shipping address are set")


def _catalog(c, path):
    V = ke.CreateProductVariantInput
    c.products.create("Tee", variants=[V("TEE-1", 19.99, name="Tee"), V("MUG-1", 5.5, name="Mug")])
    tee = c.products.get_variant_by_sku("TEE-1")
    mug = c.products.get_variant_by_sku("MUG-1")
    c.inventory.create_item("TEE-1", "Tee", initial_quantity=10)
    c.inventory.create_item("MUG-1", "Mug", initial_quantity=10)
    return tee, mug


def test_whole_life_of_a_guest_cart_ends_in_a_confirmed_order(tmp_path):
    c, path = shop(tmp_path)
    tee, mug = _catalog(c, path)
    cart = c.carts.create(customer_email="guest@example.com")
    c.carts.add_item(cart.id, line("TEE-1", 2, "19.99", product_id=tee.product_id, variant_id=tee.id))
    c.carts.add_item(cart.id, line("MUG-1", 1, "5.50", product_id=mug.product_id, variant_id=mug.id))
    ship = address(state="IL", company="Acme", phone="555", email="ship@example.com")
    bill = address(first_name="Bob", line1="9 Bill Rd", line2="Suite 4", city="Billtown",
                   postal_code="99999", country="CA")
    c.carts.set_shipping_address(cart.id, ship)
    c.carts.set_billing_address(cart.id, bill)
    assert c.carts.mark_ready_for_payment(cart.id).status == "ready_for_payment"
    assert c.carts.mark_payment_pending(cart.id).status == "payment_pending"

    result = c.carts.complete(cart.id)
    assert (result.cart_id, result.currency, result.payment_id) == (cart.id, "USD", None)
    assert result.total_charged_exact == "45.48" and result.total_charged == 45.48

    done = c.carts.get(cart.id)
    assert done.status == "completed"
    assert (done.order_id, done.order_number) == (result.order_id, result.order_number)
    assert done.completed_at is not None

    order = c.orders.get(result.order_id)
    assert order.status == "confirmed" and order.currency == "USD"
    assert order.total_amount_exact == "45.48"
    assert sorted((i.sku, i.quantity, i.unit_price_exact) for i in order.items) == [
        ("MUG-1", 1, "5.50"), ("TEE-1", 2, "19.99")]

    assert sorted(sql(path, "SELECT sku, product_id, variant_id FROM order_items")) == [
        ("MUG-1", mug.product_id, mug.id), ("TEE-1", tee.product_id, tee.id)]
    (row,) = sql(path, "SELECT cart_id, customer_id, shipping_address, billing_address, currency,"
                       " order_number FROM orders")
    assert row[0] == cart.id and row[4] == "USD" and row[5] == result.order_number
    # The order keeps the street lines of the addresses and drops names, company, phone, e-mail.
    assert json.loads(row[2]) == {"line1": "1 Main St", "line2": None, "city": "Springfield",
                                  "state": "IL", "postal_code": "12345", "country": "US"}
    assert json.loads(row[3]) == {"line1": "9 Bill Rd", "line2": "Suite 4", "city": "Billtown",
                                  "state": None, "postal_code": "99999", "country": "CA"}
    # The guest became a customer named after nobody, found by the cart's e-mail.
    (cust,) = sql(path, "SELECT id, email FROM customers")
    assert cust == (row[1], "guest@example.com")
    assert done.customer_id == cust[0]
    # Stock is held for the order like for any other order.
    held = sql(path, "SELECT i.sku, r.quantity, r.reference_type, r.reference_id FROM inventory_reservations r"
                     " JOIN inventory_items i ON i.id = r.item_id ORDER BY i.sku")
    assert [(s, q, t, ref) for s, q, t, ref in held] == [
        ("MUG-1", "1", "order", result.order_id), ("TEE-1", "2", "order", result.order_id)]


def test_billing_same_as_shipping_gives_the_order_the_shipping_address_twice(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    c.carts.set_billing_address(cart.id, address(city="Elsewhere"))
    again = c.carts.set_billing_same_as_shipping(cart.id, True)
    assert again.billing_same_as_shipping is True and again.billing_address is None
    c.carts.complete(cart.id)
    ((ship, bill),) = sql(path, "SELECT shipping_address, billing_address FROM orders")
    assert json.loads(ship) == json.loads(bill)
    assert json.loads(ship)["city"] == "Springfield"


def test_completing_twice_returns_the_same_order(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    first = c.carts.complete(cart.id)
    second = c.carts.complete(cart.id)
    assert (second.order_id, second.order_number, second.total_charged_exact) == (
        first.order_id, first.order_number, first.total_charged_exact)
    assert sql(path, "SELECT COUNT(*) FROM orders") == [(1,)]


def test_two_threads_completing_one_cart_make_one_order(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c, lines=[line("A", 2, "3.00"), line("B", 1, "4.00")])
    results, errors = [], []
    barrier = threading.Barrier(4)

    def run():
        other = ke.Commerce(path)
        barrier.wait()
        try:
            results.append(other.carts.complete(cart.id))
        except Exception as exc:  # a loser must still see the same order, not fail
            errors.append(exc)

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len({r.order_id for r in results}) == 1
    assert sql(path, "SELECT COUNT(*) FROM orders WHERE cart_id = ?", (cart.id,)) == [(1,)]
    assert sql(path, "SELECT COUNT(*) FROM order_items") == [(2,)]
    assert sql(path, "SELECT COUNT(*) FROM customers") == [(1,)]


def test_checkout_reuses_the_customer_with_the_carts_email(tmp_path):
    c, path = shop(tmp_path)
    ann = c.customers.create("ann@example.com", "Ann", "Lee")
    cart = ready_cart(c, email="ann@example.com")
    result = c.carts.complete(cart.id)
    assert c.orders.get(result.order_id).customer_id == ann.id
    assert sql(path, "SELECT COUNT(*) FROM customers") == [(1,)]


def test_checkout_uses_the_attached_customer(tmp_path):
    c, path = shop(tmp_path)
    ann = c.customers.create("ann@example.com", "Ann", "Lee")
    cart = ready_cart(c, customer_id=ann.id)
    assert c.orders.get(c.carts.complete(cart.id).order_id).customer_id == ann.id


def test_a_cart_of_lines_that_need_no_shipping_checks_out_without_an_address(tmp_path):
    c, path = shop(tmp_path)
    cart = c.carts.create(customer_email="d@example.com")
    c.carts.add_item(cart.id, line("EBOOK", 1, "7.00", requires_shipping=False))
    assert c.carts.complete(cart.id).total_charged_exact == "7.00"


@pytest.mark.parametrize("setup", ["no_lines", "no_contact", "no_address"])
def test_an_incomplete_cart_is_not_ready_and_nothing_is_written(tmp_path, setup):
    c, path = shop(tmp_path)
    cart = c.carts.create(customer_email=None if setup == "no_contact" else "a@example.com")
    if setup != "no_lines":
        c.carts.add_item(cart.id, line())
    if setup != "no_address":
        c.carts.set_shipping_address(cart.id, address())
    with pytest.raises(RuntimeError) as err:
        c.carts.complete(cart.id)
    assert str(err.value) == NOT_READY
    assert c.carts.get(cart.id).status == "active"
    assert sql(path, "SELECT COUNT(*) FROM orders") == [(0,)]
    assert sql(path, "SELECT COUNT(*) FROM customers") == [(0,)]


@pytest.mark.parametrize("status", ["abandoned", "cancelled", "expired"])
def test_a_closed_cart_cannot_be_checked_out(tmp_path, status):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    if status == "abandoned":
        assert c.carts.abandon(cart.id).status == "abandoned"
    elif status == "cancelled":
        assert c.carts.cancel(cart.id).status == "cancelled"
    else:
        sql(path, "UPDATE carts SET expires_at = '2000-01-01T00:00:00+00:00' WHERE id = ?", (cart.id,))
        assert c.carts.expire_stale() == 1
        assert c.carts.get(cart.id).status == "expired"
    with pytest.raises(RuntimeError) as err:
        c.carts.complete(cart.id)
    assert str(err.value) == (
        "Failed to complete cart: Conflict: Cart cannot be checked out in status: " + status)
    assert sql(path, "SELECT COUNT(*) FROM orders") == [(0,)]


def test_completing_an_unknown_cart_fails(tmp_path):
    c, path = shop(tmp_path)
    with pytest.raises(RuntimeError, match="^Failed to complete cart: Record not found$"):
        c.carts.complete(str(uuid.uuid4()))
    with pytest.raises(ValueError, match="Invalid UUID"):
        c.carts.complete("nope")


@pytest.mark.parametrize("action", ["add_item", "cancel", "abandon", "reactivate", "delete", "clear",
                                    "apply_discount", "set_shipping_address", "set_shipping",
                                    "update_item_quantity", "remove_item", "set_notes", "extend_expiry",
                                    "mark_ready_for_payment", "remove_discount", "recalculate"])
def test_a_completed_cart_stays_as_it_was_checked_out(tmp_path, action):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    result = c.carts.complete(cart.id)
    call = {
        "add_item": lambda: c.carts.add_item(cart.id, line("NEW")),
        "cancel": lambda: c.carts.cancel(cart.id),
        "abandon": lambda: c.carts.abandon(cart.id),
        "reactivate": lambda: c.carts.reactivate(cart.id),
        "delete": lambda: c.carts.delete(cart.id),
        "clear": lambda: c.carts.clear(cart.id),
        "apply_discount": lambda: c.carts.apply_discount(cart.id, "ANY"),
        "set_shipping_address": lambda: c.carts.set_shipping_address(cart.id, address(city="X")),
        "set_shipping": lambda: c.carts.set_shipping(cart.id, "Air", "99.00"),
        "update_item_quantity": lambda: c.carts.update_item_quantity(cart.id, cart.items[0].id, 7),
        "remove_item": lambda: c.carts.remove_item(cart.id, cart.items[0].id),
        "set_notes": lambda: c.carts.set_notes(cart.id, "late"),
        "extend_expiry": lambda: c.carts.extend_expiry(cart.id, 5),
        "mark_ready_for_payment": lambda: c.carts.mark_ready_for_payment(cart.id),
        "remove_discount": lambda: c.carts.remove_discount(cart.id),
        "recalculate": lambda: c.carts.recalculate(cart.id),
    }[action]
    with pytest.raises(RuntimeError):
        call()
    after = c.carts.get(cart.id)
    assert after.status == "completed" and after.order_id == result.order_id
    assert len(after.items) == 1 and after.shipping_address.city == "Springfield"
    assert after.items[0].quantity == 1 and after.notes is None
    assert after.grand_total_exact == result.total_charged_exact


def test_status_moves_follow_the_documented_paths(tmp_path):
    c, path = shop(tmp_path)
    cart = c.carts.create(customer_email="a@example.com")
    c.carts.add_item(cart.id, line())
    with pytest.raises(RuntimeError, match="Cart is not ready for checkout"):
        c.carts.mark_ready_for_payment(cart.id)
    c.carts.set_shipping_address(cart.id, address())
    assert c.carts.mark_ready_for_payment(cart.id).status == "ready_for_payment"
    assert c.carts.mark_payment_pending(cart.id).status == "payment_pending"
    assert c.carts.reactivate(cart.id).status == "active"
    assert c.carts.abandon(cart.id).status == "abandoned"
    assert c.carts.reactivate(cart.id).status == "active"
    assert c.carts.cancel(cart.id).status == "cancelled"
    with pytest.raises(RuntimeError, match="Cannot move cart from cancelled to active"):
        c.carts.reactivate(cart.id)
    with pytest.raises(RuntimeError, match="Cart cannot be modified in status: cancelled"):
        c.carts.add_item(cart.id, line("B"))


def test_expire_stale_only_touches_open_carts_past_their_expiry(tmp_path):
    c, path = shop(tmp_path)
    old = c.carts.create()
    fresh = c.carts.create()
    done = ready_cart(c)
    c.carts.complete(done.id)
    sql(path, "UPDATE carts SET expires_at = '2000-01-01T00:00:00+00:00' WHERE id IN (?, ?)",
        (old.id, done.id))
    assert c.carts.expire_stale() == 1
    assert [c.carts.get(x.id).status for x in (old, fresh, done)] == ["expired", "active", "completed"]
    assert c.carts.expire_stale() == 0
    back = c.carts.reactivate(old.id)
    assert back.status == "active" and back.expires_at > "2001"


def test_delete_removes_an_open_cart_with_its_lines_and_refuses_a_completed_one(tmp_path):
    c, path = shop(tmp_path)
    open_cart = ready_cart(c)
    assert c.carts.delete(open_cart.id) is True
    assert c.carts.get(open_cart.id) is None
    assert sql(path, "SELECT COUNT(*) FROM cart_items") == [(0,)]
    assert c.carts.delete(open_cart.id) is False
    done = ready_cart(c)
    c.carts.complete(done.id)
    with pytest.raises(RuntimeError, match="A completed cart cannot be deleted"):
        c.carts.delete(done.id)
    assert c.carts.get(done.id).status == "completed"


@pytest.mark.parametrize("kwargs,message", [
    ({"currency": "XX"}, "Invalid currency code"),
    ({"customer_email": "not-an-email"}, "Failed to create cart: Validation error: "),
    ({"customer_id": "00000000-0000-4000-8000-000000000001"}, "Customer not found"),
    ({"customer_id": "bad"}, "Invalid"),
    ({"expires_in_hours": 0}, "expires_in_hours"),
])
def test_create_refuses_bad_input_and_stores_nothing(tmp_path, kwargs, message):
    c, path = shop(tmp_path)
    with pytest.raises((ValueError, RuntimeError), match=message):
        c.carts.create(**kwargs)
    assert sql(path, "SELECT COUNT(*) FROM carts") == [(0,)]


def test_create_sets_expiry_and_currency_as_documented(tmp_path):
    c, _ = shop(tmp_path)
    import datetime
    cart = c.carts.create(currency="jpy", expires_in_hours=2)
    assert cart.currency == "JPY"
    created = datetime.datetime.fromisoformat(cart.created_at[:26] + "+00:00")
    expires = datetime.datetime.fromisoformat(cart.expires_at[:26] + "+00:00")
    assert abs((expires - created).total_seconds() - 7200) < 5
    default = c.carts.create()
    created = datetime.datetime.fromisoformat(default.created_at[:26] + "+00:00")
    expires = datetime.datetime.fromisoformat(default.expires_at[:26] + "+00:00")
    assert abs((expires - created).total_seconds() - 72 * 3600) < 5


def test_listing_filters_by_customer_and_status_and_pages(tmp_path):
    c, _ = shop(tmp_path)
    ann = c.customers.create("ann@example.com", "Ann", "Lee")
    mine = [c.carts.create(customer_id=ann.id) for _ in range(3)]
    c.carts.create()
    c.carts.abandon(mine[0].id)
    assert {x.id for x in c.carts.list(customer_id=ann.id)} == {x.id for x in mine}
    assert [x.id for x in c.carts.list(status="abandoned")] == [mine[0].id]
    assert c.carts.count() == 4 and c.carts.count(status="active") == 3
    everything = [x.id for x in c.carts.list()]
    assert [x.id for x in c.carts.list(limit=2, offset=1)] == everything[1:3]
    newest_open = c.carts.get_active_for_customer(ann.id)
    assert newest_open.id == mine[2].id
    assert c.carts.get_active_for_customer(str(uuid.uuid4())) is None


def test_a_guest_email_that_fails_validation_at_checkout_writes_nothing(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    sql(path, "UPDATE carts SET customer_email = 'no-at-sign' WHERE id = ?", (cart.id,))
    with pytest.raises(RuntimeError, match="^Failed to complete cart: Validation error: "):
        c.carts.complete(cart.id)
    assert sql(path, "SELECT COUNT(*) FROM customers") == [(0,)]
    assert sql(path, "SELECT COUNT(*) FROM orders") == [(0,)]
    assert c.carts.get(cart.id).status == "active"


def test_lines_without_a_product_get_distinct_product_ids_on_the_order(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c, lines=[line("A", 1, "1.00"), line("B", 2, "2.00")])
    c.carts.complete(cart.id)
    ids = [row[0] for row in sql(path, "SELECT product_id FROM order_items")]
    assert len(ids) == 2 and len(set(ids)) == 2
    for value in ids:
        uuid.UUID(value)


def test_a_completed_cart_answers_with_its_order_even_after_the_order_moved_on(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    first = c.carts.complete(cart.id)
    c.orders.cancel(first.order_id)
    assert c.carts.complete(cart.id).order_id == first.order_id


def test_the_order_recorded_for_a_cart_is_reused_instead_of_made_again(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    first = c.carts.complete(cart.id)
    # The cart lost track of its order (as after a crash between the two writes).
    sql(path, "UPDATE carts SET status = 'active', order_id = NULL, order_number = NULL,"
              " completed_at = NULL WHERE id = ?", (cart.id,))
    again = c.carts.complete(cart.id)
    assert (again.order_id, again.order_number) == (first.order_id, first.order_number)
    assert sql(path, "SELECT COUNT(*) FROM orders WHERE cart_id = ?", (cart.id,)) == [(1,)]
    assert c.carts.get(cart.id).order_id == first.order_id


def test_reusing_an_order_that_cannot_be_confirmed_fails_and_leaves_the_cart_open(tmp_path):
    c, path = shop(tmp_path)
    cart = ready_cart(c)
    first = c.carts.complete(cart.id)
    c.orders.cancel(first.order_id)
    sql(path, "UPDATE carts SET status = 'active', order_id = NULL, order_number = NULL,"
              " completed_at = NULL WHERE id = ?", (cart.id,))
    with pytest.raises(RuntimeError, match="^Failed to complete cart: Invalid order status transition"):
        c.carts.complete(cart.id)
    assert c.carts.get(cart.id).status == "active"
    assert sql(path, "SELECT status FROM orders") == [("cancelled",)]


def test_concurrent_adds_of_one_line_from_two_connections_all_count(tmp_path):
    c, path = shop(tmp_path)
    cart = c.carts.create()
    errors = []

    def add():
        other = ke.Commerce(path)
        for _ in range(15):
            try:
                other.carts.add_item(cart.id, line("SAME", 1, "1.00"))
            except Exception as exc:
                errors.append(exc)

    threads = [threading.Thread(target=add) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    after = c.carts.get(cart.id)
    assert [(i.sku, i.quantity) for i in after.items] == [("SAME", 45)]
    assert after.subtotal_exact == "45.00"


def test_lines_added_while_checking_out_are_either_in_the_order_or_refused(tmp_path):
    c, path = shop(tmp_path)
    for _ in range(8):
        cart = ready_cart(c)
        other = ke.Commerce(path)

        def add():
            for j in range(4):
                try:
                    other.carts.add_item(cart.id, line("LATE%d" % j, 1, "1.00"))
                except RuntimeError:
                    return

        t = threading.Thread(target=add)
        t.start()
        result = c.carts.complete(cart.id)
        t.join()
        done = c.carts.get(cart.id)
        (count,) = sql(path, "SELECT COUNT(*) FROM order_items WHERE order_id = ?", (result.order_id,))[0]
        assert count == len(done.items)
        assert result.total_charged_exact == done.grand_total_exact


def test_list_returns_a_hundred_by_default_and_at_most_a_thousand(tmp_path):
    c, _ = shop(tmp_path)
    for _ in range(1001):
        c.carts.create()
    assert len(c.carts.list()) == 100
    assert len(c.carts.list(limit=5000)) == 1000
    assert len(c.carts.list(limit=0)) == 0
    assert c.carts.count() == 1001
