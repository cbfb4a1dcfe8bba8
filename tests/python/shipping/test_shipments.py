import re
import urllib.parse

import pytest

from shipping_support import new_id

ADDRESS = "1 Main St, Springfield"
NUMBER = re.compile(r"^SHP-\d{14}-[0-9A-F]{8}$")

# Every carrier's tracking page, as each write builds it.
LINKS = {
    "ups": "https://www.ups.com/track?tracknum=",
    "fed_ex": "https://www.fedex.com/apps/fedextrack/?tracknumbers=",
    "usps": "https://tools.usps.com/go/TrackConfirmAction?tLabels=",
    "dhl": "https://www.dhl.com/us-en/home/tracking/tracking-express.html?submit=1&tracking-id=",
    "on_trac": "https://www.ontrac.com/tracking/?number=",
    "laser_ship": "https://www.lasership.com/track/",
}


def make(commerce, **kw):
    return commerce.shipments.create(new_id(), "Ann", ADDRESS, **kw)


def test_create_returns_a_pending_shipment_with_a_number(commerce, raw):
    order = new_id()
    s = commerce.shipments.create(order, "Ann", ADDRESS)
    assert NUMBER.match(s.shipment_number), s.shipment_number
    assert (s.order_id, s.status, s.carrier, s.shipping_method) == (order, "pending", "other", "standard")
    assert (s.tracking_number, s.tracking_url, s.version) == (None, None, 1)
    assert (s.recipient_name, s.shipping_address) == ("Ann", ADDRESS)
    assert s.created_at == s.updated_at and s.created_at.endswith("+00:00")
    assert repr(s) == "Shipment(number='%s', status='pending', carrier='other')" % s.shipment_number
    stored = raw.execute("SELECT status, carrier, shipping_method, tracking_url, signature_required, shipped_at"
                         " FROM shipments WHERE id = ?", (s.id,)).fetchone()
    assert stored == ("pending", "other", "standard", None, 0, None)
    # Numbers made within one second share everything up to the random part.
    other = make(commerce)
    assert other.shipment_number != s.shipment_number
    got = commerce.shipments.get(s.id)
    assert (got.id, got.shipment_number, got.created_at) == (s.id, s.shipment_number, s.created_at)
    assert not hasattr(got, "items") and not hasattr(got, "weight_kg")
    assert commerce.shipments.get(new_id()) is None


@pytest.mark.parametrize(
    "carrier, method, shown",
    [
        ("FedEx", None, ("fed_ex", "standard")),
        ("FEDEX", "Overnight", ("fed_ex", "overnight")),
        ("fed_ex", "two_day", ("other", "standard")),
        ("OnTrac", "EXPRESS", ("other", "express")),
        ("lasership", "ground", ("other", "ground")),
        ("UPS", "freight", ("ups", "standard")),
        ("usps", "same_day", ("usps", "standard")),
        ("Dhl", "international", ("dhl", "standard")),
        (" ups", "standard", ("other", "standard")),
    ],
)
def test_python_create_reads_carrier_and_method_loosely(commerce, raw, carrier, method, shown):
    s = make(commerce, carrier=carrier, shipping_method=method)
    assert (s.carrier, s.shipping_method) == shown
    assert raw.execute("SELECT carrier, shipping_method FROM shipments WHERE id = ?", (s.id,)).fetchone() == shown


def test_links_per_carrier_through_create_and_ship(commerce, raw):
    for carrier, shown in (("ups", "ups"), ("fedex", "fed_ex"), ("usps", "usps"), ("dhl", "dhl")):
        s = make(commerce, carrier=carrier, tracking_number="1Z999")
        assert s.tracking_url == LINKS[shown] + "1Z999"
        assert make(commerce, carrier=carrier, tracking_number="").tracking_url == LINKS[shown]
    assert make(commerce, carrier="other", tracking_number="1Z999").tracking_url is None
    # The two carriers Python's create cannot name get their link when shipped.
    for stored in ("on_trac", "laser_ship"):
        s = make(commerce)
        raw.execute("UPDATE shipments SET carrier = ? WHERE id = ?", (stored, s.id))
        shipped = commerce.shipments.ship(s.id, "C123")
        assert (shipped.carrier, shipped.tracking_url) == (stored, LINKS[stored] + "C123")
        assert commerce.shipments.ship(s.id, "").tracking_url == LINKS[stored]


@pytest.mark.parametrize("number", ["1Z 99&x=1", "a/../b?c#d", "ü€", "100%", "x@evil.example/"])
def test_tracking_numbers_are_percent_encoded_in_links(commerce, number):
    s = make(commerce, carrier="ups", tracking_number=number)
    assert s.tracking_number == number
    assert s.tracking_url == LINKS["ups"] + urllib.parse.quote(number, safe="-._~")
    parsed = urllib.parse.urlsplit(s.tracking_url)
    assert (parsed.netloc, parsed.path, parsed.fragment) == ("www.ups.com", "/track", "")
    assert urllib.parse.parse_qs(parsed.query) == {"tracknum": [number]}
    shipped = commerce.shipments.ship(make(commerce, carrier="dhl").id, number)
    assert urllib.parse.parse_qs(urllib.parse.urlsplit(shipped.tracking_url).query)["tracking-id"] == [number]


def test_ship_deliver_cancel(commerce, raw):
    sh = commerce.shipments
    s = make(commerce, carrier="ups", tracking_number="N1")
    shipped = sh.ship(s.id)
    assert (shipped.status, shipped.tracking_number, shipped.tracking_url) == ("shipped", "N1", LINKS["ups"] + "N1")
    assert raw.execute("SELECT shipped_at FROM shipments WHERE id = ?", (s.id,)).fetchone()[0] is not None
    renumbered = sh.ship(s.id, tracking_number="N2")
    assert (renumbered.tracking_number, renumbered.tracking_url) == ("N2", LINKS["ups"] + "N2")
    # Carrier other: the number changes, no link appears.
    o = make(commerce, tracking_number="X")
    assert (sh.ship(o.id, "Y").tracking_number, sh.ship(o.id, "Y").tracking_url) == ("Y", None)

    delivered = sh.mark_delivered(s.id)
    assert delivered.status == "delivered"
    assert raw.execute("SELECT delivered_at FROM shipments WHERE id = ?", (s.id,)).fetchone()[0] is not None
    # No status machine: a delivered or cancelled shipment can be cancelled and shipped again.
    assert sh.cancel(s.id).status == "cancelled"
    assert sh.ship(s.id).status == "shipped"
    assert sh.cancel(s.id).status == "cancelled"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda sh, i: sh.ship(i), "Failed to ship: Record not found"),
        (lambda sh, i: sh.ship(i, "T"), "Failed to ship: Record not found"),
        (lambda sh, i: sh.mark_delivered(i), "Failed to deliver: Record not found"),
        (lambda sh, i: sh.cancel(i), "Failed to cancel shipment: Record not found"),
    ],
)
def test_unknown_shipments(commerce, raw, call, message):
    with pytest.raises(RuntimeError) as e:
        call(commerce.shipments, new_id())
    assert str(e.value) == message
    assert raw.execute("SELECT COUNT(*) FROM shipments").fetchone()[0] == 0


def test_argument_errors(commerce):
    sh = commerce.shipments
    with pytest.raises(ValueError) as e:
        sh.create("abc", "Ann", ADDRESS)
    assert str(e.value) == "Invalid order UUID"
    for call in (sh.get, sh.ship, sh.mark_delivered, sh.cancel):
        with pytest.raises(ValueError) as e:
            call("abc")
        assert str(e.value) == "Invalid UUID"
    with pytest.raises(TypeError):
        sh.create(new_id(), 5, ADDRESS)
    with pytest.raises(TypeError):
        sh.list(1)
    # Any standard UUID form is accepted.
    s = make(commerce)
    assert sh.get(s.id.upper().replace("-", "")).id == s.id
    assert sh.get("{%s}" % s.id).id == s.id


def test_list_pages_by_one_hundred_newest_first(commerce, raw):
    sh = commerce.shipments
    assert sh.list() == [] and sh.count() == 0
    made = [make(commerce) for _ in range(150)]
    # Distinct instants, oldest first, so the order is known.
    for i, s in enumerate(made):
        raw.execute("UPDATE shipments SET created_at = ? WHERE id = ?",
                    ("2026-01-01T00:%02d:%02d+00:00" % (i // 60, i % 60), s.id))
    listed = sh.list()
    assert [s.id for s in listed] == [s.id for s in reversed(made)][:100]
    assert sh.count() == 150


def test_stored_values_read_back(commerce, raw):
    s = make(commerce)
    raw.execute("UPDATE shipments SET status = 'canceled', carrier = 'FEDEX', shipping_method = 'TwoDay',"
                " weight_kg = '', signature_required = 2 WHERE id = ?", (s.id,))
    got = commerce.shipments.get(s.id)
    assert (got.status, got.carrier, got.shipping_method) == ("cancelled", "fed_ex", "two_day")


@pytest.mark.parametrize(
    "column, value, message",
    [
        ("carrier", "bogus", "Database error: Invalid kestrune_core::models::shipment::ShippingCarrier for "
                             "shipment.carrier: 'bogus' - Matching variant not found"),
        ("status", "gone", "Database error: Invalid kestrune_core::models::shipment::ShipmentStatus for "
                           "shipment.status: 'gone' - Matching variant not found"),
        ("weight_kg", "heavy", "Database error: Invalid decimal for shipment.weight_kg: 'heavy' - "),
        ("created_at", "yesterday", "Database error: Invalid datetime for shipment.created_at: 'yesterday' - "
                                    "expected RFC3339 or SQLite datetime"),
    ],
)
def test_a_bad_stored_value_fails_every_read(commerce, raw, column, value, message):
    s = make(commerce)
    raw.execute("UPDATE shipments SET %s = ? WHERE id = ?" % column, (value, s.id))
    for call, prefix in ((lambda: commerce.shipments.get(s.id), "Failed to get shipment: "),
                         (commerce.shipments.list, "Failed to list shipments: ")):
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value).startswith(prefix + message), str(e.value)
    if column != "status":
        # A status write's read-back fails too, while the write stays done.
        with pytest.raises(RuntimeError) as e:
            commerce.shipments.cancel(s.id)
        assert str(e.value).startswith("Failed to cancel shipment: " + message)
        assert raw.execute("SELECT status FROM shipments WHERE id = ?", (s.id,)).fetchone()[0] == "cancelled"


def test_a_duplicate_number_is_a_database_error(commerce, raw):
    raw.execute("CREATE TRIGGER same_number BEFORE INSERT ON shipments BEGIN "
                "SELECT RAISE(ABORT, 'UNIQUE constraint failed: shipments.shipment_number'); END")
    with pytest.raises(RuntimeError) as e:
        make(commerce)
    assert str(e.value) == ("Failed to create shipment: Database error: "
                            "UNIQUE constraint failed: shipments.shipment_number")
