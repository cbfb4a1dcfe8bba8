"""Outbound shipments through the Python surface: what create keeps of its
texts, tracking links, numbers, the status writers, errors and reprs."""
import re
import time
import urllib.parse
import uuid

import pytest

from shipping_files_support import INSTANT, UUID4, new_id, notes_of, raises

import kestrune_embedded as ke
from shipping_files_support import migrated_file, db_path, commerce, raw  # noqa: F401 (fixtures)

NUMBER = re.compile(r"^SHP-\d{14}-[0-9A-F]{8}$")


def make(commerce, carrier=None, method=None, tracking=None, order_id=None):
    return commerce.shipments.create(order_id or new_id(), "Ann Lee", "1 Main St", carrier, method, tracking)


@pytest.mark.parametrize("given, shown", [
    (None, "other"), ("ups", "ups"), ("UPS", "ups"), ("FedEx", "fed_ex"), ("FEDEX", "fed_ex"),
    ("usps", "usps"), ("Dhl", "dhl"),
    # Create knows only four words; the parser's other forms fall to other here.
    ("fed_ex", "other"), ("on_trac", "other"), ("OnTrac", "other"), ("ontrac", "other"),
    ("laser_ship", "other"), ("lasership", "other"), (" ups", "other"), ("ups ", "other"), ("", "other"),
    ("royal mail", "other"),
])
def test_create_maps_carrier_texts(commerce, given, shown):
    assert make(commerce, carrier=given).carrier == shown


@pytest.mark.parametrize("given, shown", [
    (None, "standard"), ("express", "express"), ("Overnight", "overnight"), ("GROUND", "ground"),
    ("standard", "standard"), ("two_day", "standard"), ("twoday", "standard"), ("international", "standard"),
    ("same_day", "standard"), ("freight", "standard"), (" express", "standard"), ("", "standard"),
])
def test_create_maps_shipping_method_texts(commerce, given, shown):
    assert make(commerce, method=given).shipping_method == shown


def test_create_returns_a_pending_record_with_fresh_values(commerce):
    order = new_id().upper()
    s = commerce.shipments.create(order, "", "", "ups", "express", None)
    assert UUID4.match(s.id)
    assert s.order_id == order.lower()
    assert NUMBER.match(s.shipment_number), s.shipment_number
    assert (s.status, s.carrier, s.shipping_method) == ("pending", "ups", "express")
    assert s.tracking_number is None and s.tracking_url is None
    assert (s.recipient_name, s.shipping_address, s.version) == ("", "", 1)
    assert INSTANT.match(s.created_at) and s.created_at == s.updated_at
    got = commerce.shipments.get(s.id)
    assert (got.shipment_number, got.created_at, got.updated_at) == (s.shipment_number, s.created_at, s.updated_at)


def test_numbers_of_one_second_share_the_stamp_and_differ_in_the_random_part(commerce):
    numbers = [make(commerce).shipment_number for _ in range(20)]
    assert len(set(numbers)) == 20
    stamps = {n[:19] for n in numbers}
    assert len(stamps) <= 2   # at most one second boundary crossed
    assert all(n[18] == "-" for n in numbers)


@pytest.mark.parametrize("carrier, path", [
    ("ups", "/track?tracknum="),
    ("fedex", "/apps/fedextrack/?tracknumbers="),
    ("usps", "/go/TrackConfirmAction?tLabels="),
    ("dhl", "/us-en/home/tracking/tracking-express.html?submit=1&tracking-id="),
])
@pytest.mark.parametrize("number", ["1Z999AA10123456784", "", "a-b.c_d~e"])
def test_tracking_links_per_carrier(commerce, carrier, path, number):
    s = make(commerce, carrier=carrier, tracking=number)
    assert s.tracking_number == number
    assert s.tracking_url.startswith("https://")
    host, _, rest = s.tracking_url[len("https://"):].partition("/")
    assert host and "/" + rest == path + number


@pytest.mark.parametrize("number", ["1Z 9", "a/b?c=d&e#f", "é", "100%", "x+y", "<script>"])
def test_tracking_link_percent_encodes_the_number_and_keeps_it_stored_as_given(commerce, number):
    s = make(commerce, carrier="ups", tracking=number)
    assert s.tracking_number == number
    assert s.tracking_url.endswith("/track?tracknum=" + urllib.parse.quote(number, safe="-._~"))
    assert commerce.shipments.get(s.id).tracking_number == number


@pytest.mark.parametrize("carrier", [None, "fed_ex", "ontrac"])
def test_carrier_other_has_no_link_even_with_a_number(commerce, carrier):
    s = make(commerce, carrier=carrier, tracking="N1")
    assert (s.carrier, s.tracking_number, s.tracking_url) == ("other", "N1", None)


def test_ship_keeps_or_replaces_number_and_link(commerce):
    s = make(commerce, carrier="ups", tracking="OLD")
    shipped = commerce.shipments.ship(s.id)
    assert (shipped.status, shipped.tracking_number) == ("shipped", "OLD")
    assert shipped.tracking_url == s.tracking_url
    again = commerce.shipments.ship(s.id, "NEW 1")
    assert again.tracking_number == "NEW 1"
    assert again.tracking_url.endswith("/track?tracknum=NEW%201")
    other = make(commerce, tracking="A")
    other = commerce.shipments.ship(other.id, "B")
    assert (other.tracking_number, other.tracking_url) == ("B", None)


def test_status_writers_follow_no_machine(commerce, raw):
    s = make(commerce)
    assert commerce.shipments.cancel(s.id).status == "cancelled"
    assert commerce.shipments.ship(s.id).status == "shipped"
    assert commerce.shipments.mark_delivered(s.id).status == "delivered"
    assert commerce.shipments.cancel(s.id).status == "cancelled"
    again = commerce.shipments.ship(s.id)
    assert again.status == "shipped"
    shipped_at, delivered_at = raw.execute(
        "SELECT shipped_at, delivered_at FROM shipments WHERE id = ?", (s.id,)).fetchone()
    assert shipped_at and delivered_at   # nothing clears them
    assert again.updated_at >= s.updated_at


@pytest.mark.parametrize("method, prefix", [
    ("ship", "Failed to ship: "), ("mark_delivered", "Failed to deliver: "),
    ("cancel", "Failed to cancel shipment: "),
])
def test_writes_on_an_unknown_id_raise_record_not_found(commerce, raw, method, prefix):
    raises(RuntimeError, prefix + "Record not found", getattr(commerce.shipments, method), new_id())
    assert raw.execute("SELECT COUNT(*) FROM shipments").fetchone()[0] == 0


@pytest.mark.parametrize("method", ["get", "ship", "mark_delivered", "cancel"])
@pytest.mark.parametrize("bad", ["abc", "", "12345678-1234-1234-1234-12345678901", "g" * 32,
                                 " 7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e", "7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e\n",
                                 "(7f1c3f0e-6b55-4d4c-9a55-0f1d2b3c4d5e)"])
def test_bad_ids_raise_the_fixed_uuid_text(commerce, method, bad):
    raises(ValueError, "Invalid UUID", getattr(commerce.shipments, method), bad)


@pytest.mark.parametrize("bad", ["abc", "", "not-a-uuid"])
def test_bad_order_id_raises_invalid_order_uuid(commerce, raw, bad):
    raises(ValueError, "Invalid order UUID", commerce.shipments.create, bad, "a", "b")
    assert raw.execute("SELECT COUNT(*) FROM shipments").fetchone()[0] == 0


def test_ids_in_every_standard_form(commerce):
    s = make(commerce)
    u = uuid.UUID(s.id)
    for form in [s.id.upper(), u.hex, u.hex.upper(), "{" + s.id + "}", "urn:uuid:" + s.id]:
        got = commerce.shipments.get(form)
        assert got is not None and got.id == s.id
    assert commerce.shipments.get(new_id()) is None


@pytest.mark.parametrize("call, arg", [
    (lambda sh: sh.create(new_id(), 5, "addr"), "recipient_name"),
    (lambda sh: sh.create(1, "a", "addr"), "order_id"),
    (lambda sh: sh.create(new_id(), "a", b"addr"), "shipping_address"),
    (lambda sh: sh.create(new_id(), "a", "addr", carrier=1), "carrier"),
    (lambda sh: sh.create(new_id(), "a", "addr", shipping_method=1.0), "shipping_method"),
    (lambda sh: sh.create(new_id(), "a", "addr", tracking_number=3), "tracking_number"),
    (lambda sh: sh.get(None), "id"),
    (lambda sh: sh.ship(new_id(), tracking_number=7), "tracking_number"),
])
def test_wrong_argument_types_name_the_argument(commerce, call, arg):
    with pytest.raises(TypeError) as info:
        call(commerce.shipments)
    assert notes_of(info.value) == ["while processing '%s'" % arg]


@pytest.mark.parametrize("call", [
    lambda sh: sh.create(new_id(), "a"),
    lambda sh: sh.get(),
    lambda sh: sh.list(1),
    lambda sh: sh.count(None),
    lambda sh: sh.cancel(new_id(), new_id()),
    lambda sh: sh.create(new_id(), "a", "b", bogus=1),
])
def test_wrong_argument_counts_raise_type_error(commerce, call):
    with pytest.raises(TypeError):
        call(commerce.shipments)


def test_type_errors_come_before_uuid_checks(commerce):
    with pytest.raises(TypeError):
        commerce.shipments.create("abc", 5, "addr")


def test_list_gives_the_hundred_newest_and_count_all(commerce, raw):
    ids = [make(commerce).id for _ in range(150)]
    # distinct creation instants, oldest first in list order
    for n, sid in enumerate(ids):
        raw.execute("UPDATE shipments SET created_at = ? WHERE id = ?",
                    ("2026-01-01T00:%02d:%02d+00:00" % (n // 60, n % 60), sid))
    listed = commerce.shipments.list()
    assert [s.id for s in listed] == list(reversed(ids))[:100]
    assert commerce.shipments.count() == 150
    assert isinstance(commerce.shipments.count(), int)


def test_list_and_count_on_an_empty_shop(commerce):
    assert commerce.shipments.list() == []
    assert commerce.shipments.count() == 0


def test_cancelled_rows_still_count_and_list(commerce):
    s = make(commerce)
    commerce.shipments.cancel(s.id)
    assert commerce.shipments.count() == 1
    assert [x.status for x in commerce.shipments.list()] == ["cancelled"]


def test_repr_is_unescaped(commerce, raw):
    s = make(commerce, carrier="UPS")
    assert repr(s) == "Shipment(number='%s', status='pending', carrier='ups')" % s.shipment_number
    raw.execute("UPDATE shipments SET shipment_number = ? WHERE id = ?", ("it's", s.id))
    assert repr(commerce.shipments.get(s.id)) == "Shipment(number='it's', status='pending', carrier='ups')"


def test_record_class_has_no_constructor_and_read_only_attributes(commerce):
    with pytest.raises(TypeError):
        ke.Shipment()
    s = make(commerce)
    for name in ["id", "status", "carrier", "version", "tracking_url"]:
        with pytest.raises(AttributeError):
            setattr(s, name, "x")
    assert not hasattr(s, "items") and not hasattr(s, "notes") and not hasattr(s, "weight_kg")


def test_stored_alias_forms_read_back_and_show_their_canonical_texts(commerce, raw):
    s = make(commerce)
    raw.execute("UPDATE shipments SET status = 'canceled', carrier = 'FEDEX', shipping_method = 'TwoDay'"
                " WHERE id = ?", (s.id,))
    got = commerce.shipments.get(s.id)
    assert (got.status, got.carrier, got.shipping_method) == ("cancelled", "fed_ex", "two_day")
    assert repr(got).endswith("status='cancelled', carrier='fed_ex')")


@pytest.mark.parametrize("column, text, message", [
    ("carrier", "royal", "Invalid kestrune_core::models::shipment::ShippingCarrier for shipment.carrier: 'royal'"
     " - Matching variant not found"),
    ("carrier", " ups", "Invalid kestrune_core::models::shipment::ShippingCarrier for shipment.carrier: ' ups'"
     " - Matching variant not found"),
    ("status", "lost", "Invalid kestrune_core::models::shipment::ShipmentStatus for shipment.status: 'lost'"
     " - Matching variant not found"),
    ("shipping_method", "slow", "Invalid kestrune_core::models::shipment::ShippingMethod for"
     " shipment.shipping_method: 'slow' - Matching variant not found"),
])
def test_unreadable_enumeration_columns(commerce, raw, column, text, message):
    s = make(commerce)
    raw.execute("UPDATE shipments SET %s = ? WHERE id = ?" % column, (text, s.id))
    raises(RuntimeError, "Failed to get shipment: Database error: " + message, commerce.shipments.get, s.id)
    raises(RuntimeError, "Failed to list shipments: Database error: " + message, commerce.shipments.list)
    if column == "status":
        return   # every status writer puts a readable status back
    # the write stays done although its read-back fails
    raises(RuntimeError, "Failed to cancel shipment: Database error: " + message, commerce.shipments.cancel, s.id)
    assert raw.execute("SELECT status FROM shipments WHERE id = ?", (s.id,)).fetchone()[0] == "cancelled"


def test_weight_and_signature_columns_read_leniently(commerce, raw):
    s = make(commerce)
    raw.execute("UPDATE shipments SET weight_kg = '', signature_required = 2 WHERE id = ?", (s.id,))
    assert commerce.shipments.get(s.id).id == s.id
    raw.execute("UPDATE shipments SET weight_kg = 'heavy' WHERE id = ?", (s.id,))
    with pytest.raises(RuntimeError) as info:
        commerce.shipments.get(s.id)
    assert str(info.value).startswith(
        "Failed to get shipment: Database error: Invalid decimal for shipment.weight_kg: 'heavy' - ")


def test_attribute_reads_give_new_objects(commerce):
    s = make(commerce, carrier="ups", tracking="T1")
    assert s.tracking_url == s.tracking_url and s.tracking_url is not s.tracking_url
    assert s.id == s.id and s.id is not s.id


def test_created_at_text_form(commerce, raw):
    s = make(commerce)
    for stored, shown in [("2026-01-02T03:04:05Z", "2026-01-02T03:04:05+00:00"),
                          ("2026-01-02 03:04:05", "2026-01-02T03:04:05+00:00"),
                          ("2026-01-02T03:04:05.120+00:00", "2026-01-02T03:04:05.120+00:00"),
                          ("2026-01-02T05:04:05.000001+02:00", "2026-01-02T03:04:05.000001+00:00"),
                          ("2026-01-02T03:04:05.000Z", "2026-01-02T03:04:05+00:00"),
                          ("2026-01-02T03:04:05.1234567Z", "2026-01-02T03:04:05.123456700+00:00"),
                          ("2026-01-02 03:04:05.5", "2026-01-02T03:04:05.500+00:00"),
                          ("2026-01-02T03:04:05", "2026-01-02T03:04:05+00:00"),
                          ("2026-01-01T23:30:00-01:00", "2026-01-02T00:30:00+00:00")]:
        raw.execute("UPDATE shipments SET created_at = ? WHERE id = ?", (stored, s.id))
        assert commerce.shipments.get(s.id).created_at == shown


BAD_CHILDREN = [
    ("INSERT INTO shipment_items (id, shipment_id, order_item_id, sku, name, quantity, created_at, updated_at)"
     " VALUES (?, ?, 'xx', 'k', 'n', 1, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
     "Conversion error from type Text at index: 0, Invalid UUID for shipment_item.order_item_id: 'xx' - "),
    ("INSERT INTO shipment_events (id, shipment_id, event_type, event_time, created_at)"
     " VALUES (?, ?, 'x', 'yesterday', '2026-01-01T00:00:00Z')",
     "Conversion error from type Text at index: 0, Invalid datetime for shipment_event.event_time: 'yesterday'"
     " - expected RFC3339 or SQLite datetime"),
]


@pytest.mark.parametrize("insert, message", BAD_CHILDREN)
def test_unreadable_lines_and_events_fail_the_reads(commerce, raw, insert, message):
    s = make(commerce)
    raw.execute(insert, (new_id(), s.id))
    full = "Database error: " + message
    for prefix, call in [("Failed to get shipment: ", lambda: commerce.shipments.get(s.id)),
                         ("Failed to list shipments: ", commerce.shipments.list),
                         ("Failed to ship: ", lambda: commerce.shipments.ship(s.id))]:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith(prefix + full), str(info.value)
    # ship reads before it writes; delivery writes and then reads back
    assert raw.execute("SELECT status FROM shipments").fetchone() == ("pending",)
    with pytest.raises(RuntimeError) as info:
        commerce.shipments.mark_delivered(s.id)
    assert str(info.value).startswith("Failed to deliver: " + full)
    assert raw.execute("SELECT status FROM shipments").fetchone() == ("delivered",)
    assert commerce.shipments.count() == 1


@pytest.mark.parametrize("column, text, message", [
    ("created_at", "bad", "Invalid datetime for shipment.created_at: 'bad' - expected RFC3339 or SQLite datetime"),
    ("order_id", "zz", "Invalid UUID for shipment.order_id: 'zz' - "),
    ("id", "qq", "Invalid UUID for shipment.id: 'qq' - "),
])
def test_unreadable_shipment_columns(commerce, raw, column, text, message):
    s = make(commerce)
    raw.execute("UPDATE shipments SET %s = ? WHERE id = ?" % column, (text, s.id))
    with pytest.raises(RuntimeError) as info:
        commerce.shipments.list()
    assert str(info.value).startswith("Failed to list shipments: Database error: " + message), str(info.value)


def test_ship_with_an_empty_number_links_to_the_fixed_text(commerce):
    s = make(commerce, carrier="fedex")
    shipped = commerce.shipments.ship(s.id, "")
    assert shipped.tracking_number == "" and shipped.tracking_url.endswith("/apps/fedextrack/?tracknumbers=")


def test_number_stamp_follows_the_creation_instant(commerce):
    import datetime
    s = make(commerce)
    created = datetime.datetime.fromisoformat(s.created_at[:19])
    stamp = datetime.datetime.strptime(s.shipment_number[4:18], "%Y%m%d%H%M%S")
    # the number reads the clock on its own, just before or after the record's instant
    assert abs(stamp - created) <= datetime.timedelta(seconds=1)


def test_ship_for_carrier_other_replaces_the_number_and_keeps_the_stored_link(commerce, raw):
    s = make(commerce, carrier="ups", tracking="T1")
    raw.execute("UPDATE shipments SET carrier = 'other' WHERE id = ?", (s.id,))
    shipped = commerce.shipments.ship(s.id, "T2")
    assert (shipped.carrier, shipped.tracking_number, shipped.tracking_url) == ("other", "T2", s.tracking_url)


def test_delivery_and_shipping_instants_are_written(commerce, raw):
    s = make(commerce)
    shipped = commerce.shipments.ship(s.id)
    first = raw.execute("SELECT shipped_at FROM shipments").fetchone()[0]
    assert first == shipped.updated_at
    time_delivered = commerce.shipments.mark_delivered(s.id).updated_at
    assert raw.execute("SELECT delivered_at FROM shipments").fetchone()[0] == time_delivered
    commerce.shipments.ship(s.id)
    assert raw.execute("SELECT shipped_at FROM shipments").fetchone()[0] >= first


def test_calls_from_threads_on_one_shop_all_land(commerce):
    import threading
    errors = []

    def work():
        try:
            for _ in range(10):
                s = make(commerce, carrier="dhl", tracking="x")
                commerce.shipments.ship(s.id)
        except Exception as exc:   # pragma: no cover - reported below
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert commerce.shipments.count() == 40
    assert {s.status for s in commerce.shipments.list()} == {"shipped"}


@pytest.mark.parametrize("stored, shown, path", [
    ("on_trac", "on_trac", "/tracking/?number="),
    ("OnTrac", "on_trac", "/tracking/?number="),
    ("laser_ship", "laser_ship", "/track/"),
    ("lasership", "laser_ship", "/track/"),
    ("fed_ex", "fed_ex", "/apps/fedextrack/?tracknumbers="),
    ("USPS", "usps", "/go/TrackConfirmAction?tLabels="),
])
@pytest.mark.parametrize("number", ["LS 1/2", "plain"])
def test_ship_links_for_carriers_that_create_cannot_name(commerce, raw, stored, shown, path, number):
    s = make(commerce)
    raw.execute("UPDATE shipments SET carrier = ? WHERE id = ?", (stored, s.id))
    shipped = commerce.shipments.ship(s.id, number)
    assert shipped.carrier == shown
    assert shipped.tracking_url.startswith("https://")
    host, _, rest = shipped.tracking_url[len("https://"):].partition("/")
    assert host and "/" + rest == path + urllib.parse.quote(number, safe="-._~")
