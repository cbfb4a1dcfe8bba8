"""What a reservation, an order and a checkout cost beside a best-seller's open orders.

One SKU ("HOT", ten million on hand) and one customer; before each row the
shop gets OPEN open orders of HOT through Orders.create (each keeps its
reservation of HOT, as a best-seller's unshipped orders do). Then, on that
file, the median of:

- reserve + release: Inventory.reserve of one unit of HOT and
  Inventory.release_reservation of it (two write units);
- orders.create: an order of one unit of HOT (order row, line, the
  reservation with its lapsed-reservation sweep, outbox rows);
- checkout: Carts.complete of a cart holding one unit of HOT (the order it
  makes, with its reservation, and the cart's completion).

Goal: at 5,000 open orders each call costs at most 2x what it costs at none
(the reads inside the write unit do not grow with the item's reservations).
Baseline, the build before idx_inventory_reservations_lapse (script 078),
on the machine these figures were taken on (medians, ms):

    open orders            0     5,000    20,000
    reserve + release   0.59      4.88     28.16
    orders.create       0.73      5.65     30.88
    checkout            1.35      6.17     31.45

    python bench/hot_sku_bench.py [open orders ...]   (default 0 5000 20000)

Filling is most of the run: 20,000 orders take under a minute on this build
and about five on the baseline, whose orders slow down as they accumulate. Another build is
measured by putting its extension first on PYTHONPATH.
"""
import os
import statistics
import sys
import tempfile
import time

import kestrune_embedded as ke

CALLS = {"reserve + release": 400, "orders.create": 400, "checkout": 150}
GOAL = 2.0
BASELINE = {
    "reserve + release": {0: 0.59, 5000: 4.88, 20000: 28.16},
    "orders.create": {0: 0.73, 5000: 5.65, 20000: 30.88},
    "checkout": {0: 1.35, 5000: 6.17, 20000: 31.45},
}
ADDRESS = ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield", "62701", "US")


def hot_line():
    return ke.CreateOrderItemInput("HOT", "Best seller", 1, 9.99)


def shop_with_open_orders(work, open_orders):
    shop = ke.Commerce(os.path.join(work, "hot-%d.db" % open_orders))
    shop.inventory.create_item("HOT", "Best seller", initial_quantity=10_000_000)
    customer = shop.customers.create("best@example.com", "Best", "Buyer").id
    started = time.perf_counter()
    for _ in range(open_orders):
        shop.orders.create(customer, [hot_line()])
    return shop, customer, time.perf_counter() - started


def median_ms(calls, prepare, call):
    """Median wall time of `call(prepare())` in milliseconds; prepare is not timed."""
    times = []
    for _ in range(calls):
        arg = prepare()
        start = time.perf_counter()
        call(arg)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000


def measure(shop, customer):
    def reserve_release(_):
        r = shop.inventory.reserve("HOT", 1, "cart", "bench")
        shop.inventory.release_reservation(r.id)

    def ready_cart():
        cart = shop.carts.create(customer_id=customer, currency="USD")
        shop.carts.add_item(cart.id, ke.AddCartItemInput("HOT", "Best seller", 1, 9.99))
        shop.carts.set_shipping_address(cart.id, ADDRESS)
        return cart.id

    return {
        "reserve + release": median_ms(CALLS["reserve + release"], lambda: None, reserve_release),
        "orders.create": median_ms(CALLS["orders.create"], lambda: None,
                                   lambda _: shop.orders.create(customer, [hot_line()])),
        "checkout": median_ms(CALLS["checkout"], ready_cart, shop.carts.complete),
    }


def main():
    levels = [int(a) for a in sys.argv[1:]] or [0, 5000, 20000]
    work = tempfile.mkdtemp(prefix="hot_sku_bench_")
    rows = {}
    for level in levels:
        shop, customer, fill = shop_with_open_orders(work, level)
        rows[level] = measure(shop, customer)
        print(f"  {level:,} open orders filled in {fill:.1f} s", file=sys.stderr)
        del shop
    print("median ms per call; baseline = the build before script 078")
    print(f"{'open orders of HOT':<22}" + "".join(f"{level:>12,}" for level in levels) + "   goal")
    for name in CALLS:
        figures = "".join(f"{rows[level][name]:>12.2f}" for level in levels)
        verdict = ""
        if 0 in rows and 5000 in rows:
            ratio = rows[5000][name] / rows[0][name]
            verdict = f"   5,000/0 = {ratio:.2f} (<= {GOAL:.0f}: {'met' if ratio <= GOAL else 'MISSED'})"
        print(f"{name:<22}{figures}{verdict}")
        base = "".join(f"{BASELINE[name][level]:>12.2f}" if level in BASELINE[name] else f"{'-':>12}"
                       for level in levels)
        print(f"{'  baseline':<22}{base}")


if __name__ == "__main__":
    main()
