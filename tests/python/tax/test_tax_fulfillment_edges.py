import datetime
import re
import time

import pytest

import kestrune_embedded as ke
from fulfillment_tax_support import (RFC3339, execute, make_customer, make_location, make_pick_task, make_warehouse, new_uuid,
                          open_commerce, rows, table_snapshot)


@pytest.fixture
def env(tmp_path):
    return open_commerce(tmp_path)


@pytest.mark.parametrize("api, method, args, kwargs", [
    ("tax", "get_settings", (1,), {}),
    ("tax", "get_jurisdiction", (), {"ident": "x"}),
    ("tax", "list_rates", (), {"limit": 3}),
    ("fulfillment", "list_waves", (None,), {}),
    ("fulfillment", "create_wave", ("1",), {}),
    ("backorder", "get_summary", (), {"sku": "A"}),
    ("backorder", "create_backorder", (new_uuid(), new_uuid(), "S"), {}),
    ("print_stations", "pair", (), {"title": "A"}),
    ("print_stations", "list_jobs", (new_uuid(), None, None, None, None), {}),
])
def test_wrong_argument_shapes_raise_type_error(env, api, method, args, kwargs):
    commerce, _ = env
    with pytest.raises(TypeError):
        getattr(getattr(commerce, api), method)(*args, **kwargs)


@pytest.mark.parametrize("call", [
    lambda c: c.tax.create_jurisdiction("N", "C", 5),
    lambda c: c.tax.create_jurisdiction("N", "C", "CC", postal_codes=["1", 2]),
    lambda c: c.tax.create_jurisdiction("N", "C", "CC", postal_codes="12345"),
    lambda c: c.tax.list_jurisdictions(active_only="yes"),
    lambda c: c.backorder.fulfill_backorder(new_uuid(), "1"),
    lambda c: c.print_stations.enqueue_job(new_uuid(), b"bytes"),
])
def test_wrongly_typed_values_raise_type_error_and_write_nothing(env, call):
    commerce, path = env
    snap = table_snapshot(path, "tax_jurisdictions", "backorders", "print_jobs")
    with pytest.raises(TypeError):
        call(commerce)
    assert table_snapshot(path, "tax_jurisdictions", "backorders", "print_jobs") == snap


def test_jurisdiction_list_sorts_level_as_text_within_a_state(env):
    commerce, _ = env
    tax = commerce.tax
    ca = tax.get_jurisdiction_by_code("US-CA").id
    tax.create_jurisdiction("Zed City", "US-CA-ZC", "US", parent_id=ca, level="city", state_code="CA")
    tax.create_jurisdiction("Alpha County", "US-CA-AC", "US", parent_id=ca, level="county", state_code="CA")
    tax.create_jurisdiction("Beta District", "US-CA-BD", "US", level="District", state_code="CA")
    codes = [j.code for j in tax.list_jurisdictions(country_code="US", state_code="CA")]
    assert codes == ["US-CA-ZC", "US-CA-AC", "US-CA-BD", "US-CA"]
    off = tax.create_jurisdiction("Gone", "GN", "GN")
    from fulfillment_tax_support import execute as run
    _, path = env
    run(path, "UPDATE tax_jurisdictions SET active = 0 WHERE id = ?", (off.id,))
    assert [j.code for j in tax.list_jurisdictions(country_code="GN")] == ["GN"]
    assert tax.list_jurisdictions(country_code="GN", active_only=True) == []


def test_uuid_arguments_in_other_spellings_are_stored_hyphenated(env):
    commerce, path = env
    tax = commerce.tax
    us = tax.get_jurisdiction_by_code("US").id
    compact = us.replace("-", "").upper()
    child = tax.create_jurisdiction("Child", "US-XX", "US", parent_id=compact, level="state", state_code="XX")
    assert child.parent_id == us
    rate = tax.create_rate("urn:uuid:" + us, 0.02, "Urn", "2024-01-01")
    assert rate.jurisdiction_id == us
    assert tax.get_jurisdiction("{" + us.upper() + "}").id == us
    cust = make_customer(commerce)
    e = tax.create_exemption(cust.upper(), "resale", "2024-01-01", jurisdiction_ids=[compact])
    assert e.jurisdiction_ids == [us] and e.customer_id == cust
    assert rows(path, "SELECT customer_id, jurisdiction_ids FROM tax_exemptions WHERE id = ?", (e.id,)) == [(cust, f'["{us}"]')]


def test_settings_timestamps_are_rfc3339_and_updates_move_updated_at(env):
    commerce, path = env
    tax = commerce.tax
    s0 = tax.get_settings()
    assert RFC3339.match(s0.created_at) and RFC3339.match(s0.updated_at)
    execute(path, "UPDATE tax_settings SET updated_at = '2020-01-01 00:00:00', created_at = '2019-05-05 10:00:00'")
    s1 = tax.set_enabled(True)
    s2 = tax.set_enabled(True)
    assert s1.created_at == s2.created_at == "2019-05-05T10:00:00+00:00"
    assert s1.updated_at > "2020-01-01T00:00:00+00:00" and RFC3339.match(s1.updated_at)
    assert (s2.enabled, s2.decimal_places, s2.rounding_mode) == (True, 2, "half_up")


def test_rate_priority_bounds(env):
    commerce, _ = env
    tax = commerce.tax
    us = tax.get_jurisdiction_by_code("US").id
    assert tax.create_rate(us, 0.1, "Low", "2024-01-01", priority=-2**31).priority == -2**31
    assert tax.create_rate(us, 0.1, "High", "2024-01-01", priority=2**31 - 1).priority == 2**31 - 1
    with pytest.raises(OverflowError):
        tax.create_rate(us, 0.1, "N", "2024-01-01", priority=-2**31 - 1)


def test_complete_pick_is_one_unit_when_the_wave_cannot_be_counted(env):
    commerce, path = env
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    w = commerce.fulfillment.create_wave(str(wh), [])
    t = make_pick_task(path, wh, loc, wave_id=w.id)
    execute(path, "CREATE TRIGGER trev_block_wave BEFORE UPDATE OF completed_pick_count ON waves BEGIN SELECT RAISE(ABORT, 'wave locked'); END")
    snap = table_snapshot(path, "pick_tasks", "waves")
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.complete_pick(t, 1)
    assert "wave locked" in str(err.value)
    assert table_snapshot(path, "pick_tasks", "waves") == snap


def test_create_wave_is_one_unit_when_a_link_fails(env):
    commerce, path = env
    wh = make_warehouse(path)
    execute(path, "CREATE TRIGGER trev_block_link BEFORE INSERT ON wave_orders WHEN (SELECT COUNT(*) FROM wave_orders) >= 0 AND NEW.order_id LIKE 'ffffffff%' BEGIN SELECT RAISE(ABORT, 'link refused'); END")
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.create_wave(str(wh), [new_uuid(), "ffffffff-0000-4000-8000-000000000000"])
    assert "link refused" in str(err.value)
    assert table_snapshot(path, "waves", "wave_orders") == {"waves": [], "wave_orders": []}


@pytest.mark.parametrize("stored, requested, picked, shown", [
    ("assigned", "5", 2.5, 2.5), ("in_progress", "2.50", 2.5, 2.5), ("PENDING", "1", 1, 1.0),
])
def test_complete_pick_from_open_statuses(env, stored, requested, picked, shown):
    commerce, path = env
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    t = make_pick_task(path, wh, loc, status=stored, quantity=requested)
    done = commerce.fulfillment.complete_pick(t, picked)
    assert (done.status, done.quantity_picked) == ("Completed", shown)
    completed_at, updated_at = rows(path, "SELECT completed_at, updated_at FROM pick_tasks WHERE id = ?", (t,))[0]
    assert RFC3339.match(completed_at)
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z", updated_at)


def test_backorders_store_odd_quantities_without_checks(env):
    commerce, path = env
    zero = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "", 0)
    assert (zero.quantity_ordered, zero.quantity_remaining, zero.sku) == (0.0, 0.0, "")
    neg = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", -2)
    assert neg.quantity_remaining == -2.0
    half = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", 2.5)
    assert rows(path, "SELECT quantity_ordered FROM backorders WHERE id = ?", (half.id,)) == [("2.5",)]
    done = commerce.backorder.fulfill_backorder(half.id, 2.5)
    assert (done.status, done.quantity_remaining, done.quantity_fulfilled) == ("Fulfilled", 0.0, 2.5)


def test_summary_counts_every_open_status(env):
    commerce, path = env
    ids = []
    for status in ("pending", "allocated", "ready_to_ship", "partially_fulfilled", "fulfilled", "cancelled"):
        bo = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", 1, "critical")
        execute(path, "UPDATE backorders SET status = ? WHERE id = ?", (status, bo.id))
        ids.append(bo.id)
    s = commerce.backorder.get_summary()
    assert (s.total_backorders, s.total_quantity, s.critical_count, s.overdue_count) == (4, 4.0, 4, 0)


def test_print_job_status_filter_spellings_and_completion_keeps_pickup_time(env):
    commerce, _ = env
    ps = commerce.print_stations
    st = ps.pair("A", printers=("p1",)).station
    assert st.printers == ["p1"]
    j = ps.enqueue_job(st.id, "x", payload_kind="Zpl")
    assert j.payload_kind == "zpl"
    with pytest.raises(ValueError) as err:
        ps.enqueue_job(st.id, "x", payload_kind=" zpl")
    assert str(err.value) == "Invalid print payload kind:  zpl"
    picked = ps.next_job(st.id)
    assert [x.id for x in ps.list_jobs(st.id, status="Picked_Up")] == [j.id]
    done = ps.complete_job(j.id, False)
    assert (done.status, done.picked_up_at) == ("failed", picked.picked_up_at)
    for bad in ("picked up", "pickedup", "queued "):
        with pytest.raises(ValueError) as err:
            ps.list_jobs(st.id, status=bad)
        assert str(err.value) == "Invalid print job status: " + bad


def test_pairing_is_one_unit(env):
    commerce, path = env
    execute(path, "CREATE TRIGGER trev_block_pair AFTER INSERT ON print_stations BEGIN SELECT RAISE(ABORT, 'pairing refused'); END")
    with pytest.raises(RuntimeError) as err:
        commerce.print_stations.pair("A")
    assert str(err.value).startswith("Failed to pair print station: ") and "pairing refused" in str(err.value)
    assert rows(path, "SELECT COUNT(*) FROM print_stations") == [(0,)]


@pytest.mark.parametrize("code, expected", [("ſe", True), ("ﬁ", True), ("Gr", True), ("ĸ", False)])
def test_eu_membership_upper_cases_the_full_unicode_way(code, expected):
    assert ke.TaxApi.is_eu_country(code) is expected


def test_static_helpers_answer_through_an_instance_too(env):
    commerce, _ = env
    assert commerce.tax.get_us_state_info(state_code="tx").state_name == "Texas"
    assert commerce.tax.is_eu_country(country_code="de") is True


@pytest.mark.parametrize("args, exc, message", [
    (("J", float("nan"), "N", "bad"), RuntimeError, "Invalid date format: input contains invalid characters"),
    (("J", float("nan"), "N", "2024-01-01"), ValueError, "Invalid rate: expected a finite decimal value"),
])
def test_create_rate_checks_the_date_before_the_rate(env, args, exc, message):
    commerce, _ = env
    us = commerce.tax.get_jurisdiction_by_code("US").id
    with pytest.raises(exc) as err:
        commerce.tax.create_rate(us, *args[1:], tax_type="nonsense")
    assert str(err.value) == message


def test_create_exemption_checks_the_customer_before_the_date(env):
    commerce, _ = env
    with pytest.raises(ValueError) as err:
        commerce.tax.create_exemption("x", "resale", "bad")
    assert str(err.value) == "Invalid customer UUID"


def test_empty_end_date_means_no_end(env):
    commerce, _ = env
    us = commerce.tax.get_jurisdiction_by_code("US").id
    assert commerce.tax.create_rate(us, 0.1, "N", "2024-01-01", effective_to="").effective_to is None
    cust = make_customer(commerce)
    assert commerce.tax.create_exemption(cust, "resale", "2024-01-01", expires_at="").expires_at is None


def test_complete_pick_does_not_look_at_the_sign(env):
    commerce, path = env
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    t = make_pick_task(path, wh, loc, quantity="5")
    done = commerce.fulfillment.complete_pick(t, -1)
    assert (done.status, done.quantity_picked) == ("Completed", -1.0)


def test_api_objects_are_new_on_every_read(env):
    commerce, path = env
    wh = make_warehouse(path)
    a, b = commerce.fulfillment, commerce.fulfillment
    assert a is not b and type(a) is ke.FulfillmentApi
    w = a.create_wave(str(wh), [])
    assert [x.id for x in b.list_waves()] == [w.id]


def test_tax_lists_stop_at_500_rows_while_fulfilment_lists_have_no_page(env):
    import sqlite3
    commerce, path = env
    us = commerce.tax.get_jurisdiction_by_code("US").id
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    stamp = "2026-01-01T00:00:00+00:00"
    db = sqlite3.connect(path)
    db.executemany("INSERT INTO tax_jurisdictions (id, name, code, level, country_code) VALUES (?, ?, ?, 'city', 'QQ')",
                   [(new_uuid(), "J%d" % i, "QQ-%d" % i) for i in range(480)])
    db.executemany("INSERT INTO tax_rates (id, jurisdiction_id, rate, name, effective_from) VALUES (?, ?, '0.01', ?, '2024-01-01')",
                   [(new_uuid(), us, "R%d" % i) for i in range(480)])
    db.executemany("INSERT INTO backorders (id, backorder_number, order_id, customer_id, sku, quantity_ordered, quantity_remaining, created_at, updated_at)"
                   " VALUES (?, ?, ?, ?, 'S', '1', '1', ?, ?)",
                   [(new_uuid(), "BO-%d" % i, new_uuid(), new_uuid(), stamp, stamp) for i in range(1050)])
    db.executemany("INSERT INTO pick_tasks (id, order_id, order_item_id, warehouse_id, sku, source_location_id, quantity_requested, created_at, updated_at)"
                   " VALUES (?, ?, ?, ?, 'S', ?, '1', ?, ?)",
                   [(new_uuid(), new_uuid(), new_uuid(), wh, loc, stamp, stamp) for i in range(1050)])
    db.executemany("INSERT INTO waves (id, wave_number, warehouse_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                   [(new_uuid(), "WV-%d" % i, wh, stamp, stamp) for i in range(1050)])
    db.commit()
    db.close()
    assert len(commerce.tax.list_jurisdictions()) == 500
    assert len(commerce.tax.list_rates()) == 500
    assert len(commerce.backorder.list_backorders()) == 1050
    assert len(commerce.fulfillment.list_picks()) == 1050
    assert len(commerce.fulfillment.list_waves()) == 1050


def test_unreadable_json_columns_show_the_first_50_bytes(env):
    commerce, path = env
    tax = commerce.tax
    j = tax.create_jurisdiction("Json", "JS", "JS")
    bad = "[" + "1234567890" * 8
    execute(path, "UPDATE tax_jurisdictions SET postal_codes = ? WHERE id = ?", (bad, j.id))
    with pytest.raises(RuntimeError) as err:
        tax.get_jurisdiction(j.id)
    assert str(err.value).startswith("Failed to get jurisdiction: Database error: Conversion error from type Text at index: 0, "
                                     "Invalid JSON for tax_jurisdiction.postal_codes: '" + bad[:50] + "...' - ")
    execute(path, "UPDATE tax_settings SET origin_address = '{\"city\":\"Paris\"}'")
    with pytest.raises(RuntimeError) as err:
        tax.get_settings()
    assert str(err.value).startswith("Failed to get settings: Database error: Conversion error from type Text at index: 0, "
                                     "Invalid JSON for tax_settings.origin_address: '{\"city\":\"Paris\"}...' - ")


def test_seeded_rows_show_their_sqlite_timestamps_as_rfc3339(env):
    commerce, path = env
    j = commerce.tax.get_jurisdiction_by_code("FR")
    stored = rows(path, "SELECT created_at FROM tax_jurisdictions WHERE code = 'FR'")[0][0]
    assert j.created_at == stored.replace(" ", "T") + "+00:00"
    rate = commerce.tax.list_rates(jurisdiction_id=j.id, product_category="standard")[0]
    assert RFC3339.match(rate.created_at) and rate.name == "France Standard VAT" and rate.rate == 0.2


def test_tax_calculation_result_class_is_registered_without_a_constructor():
    cls = ke.TaxCalculationResult
    assert cls.__doc__ == "Tax calculation result."
    assert sorted(n for n in dir(cls) if not n.startswith("_")) == sorted(
        ["id", "total_tax", "subtotal", "total", "shipping_tax", "exemptions_applied", "calculated_at", "is_estimate"])
    assert "TaxCalculationResult" in ke.__all__
    try:
        cls()
    except TypeError:
        pass
    else:
        raise AssertionError("TaxCalculationResult must not be constructible")


def test_quantities_in_refusal_texts_keep_their_scale(env):
    commerce, path = env
    bo = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", 2)
    execute(path, "UPDATE backorders SET quantity_remaining = '2.00' WHERE id = ?", (bo.id,))
    with pytest.raises(RuntimeError) as err:
        commerce.backorder.fulfill_backorder(bo.id, 2.25)
    assert str(err.value) == "Validation error: Cannot fulfill 2.25 - only 2.00 remaining"
    after = commerce.backorder.fulfill_backorder(bo.id, 0.5)
    assert rows(path, "SELECT quantity_remaining, quantity_fulfilled FROM backorders WHERE id = ?", (bo.id,)) == [("1.50", "0.5")]
    assert after.quantity_remaining == 1.5
    wh = make_warehouse(path)
    loc = make_location(path, wh)
    t = make_pick_task(path, wh, loc, quantity="5.00")
    with pytest.raises(RuntimeError) as err:
        commerce.fulfillment.complete_pick(t, 6.5)
    assert str(err.value) == f"Validation error: Cannot pick 6.5 of pick task {t}: only 5.00 were requested"


@pytest.mark.parametrize("call, exc, start", [
    (lambda c: c.print_stations.enqueue_job("bad", "x", payload_kind="png"), ValueError, "Invalid print_station UUID: "),
    (lambda c: c.print_stations.list_jobs("bad", status="zzz"), ValueError, "Invalid print_station UUID: "),
    (lambda c: c.print_stations.enqueue_job(new_uuid(), "x", payload_kind="png"), ValueError, "Invalid print payload kind: png"),
    (lambda c: c.print_stations.list_jobs("bad", limit=-1), OverflowError, ""),
    (lambda c: c.fulfillment.create_wave("bad", "not-a-list"), TypeError, ""),
    (lambda c: c.fulfillment.complete_pick("bad", "2"), TypeError, ""),
    (lambda c: c.backorder.create_backorder("bad", "bad", "S", "5"), TypeError, ""),
    (lambda c: c.tax.create_rate("bad", "0.1", "N", "2024-01-01"), TypeError, ""),
])
def test_checks_run_in_order_extraction_then_ids_then_values(env, call, exc, start):
    commerce, _ = env
    with pytest.raises(exc) as err:
        call(commerce)
    assert str(err.value).startswith(start)


def test_records_are_registered_and_read_only(env):
    commerce, path = env
    names = ["TaxApi", "TaxJurisdiction", "TaxRate", "TaxExemption", "TaxSettings", "TaxCalculationResult", "UsStateTaxInfo",
             "EuVatInfo", "CanadianTaxInfo", "FulfillmentApi", "Wave", "PickTask", "BackorderApi", "Backorder", "BackorderSummary",
             "PrintStations", "PrintStation", "PrintJob", "PairStationResult"]
    for name in names:
        assert name in ke.__all__ and getattr(ke, name).__name__ == name
    wh = make_warehouse(path)
    records = [
        (commerce.tax.get_jurisdiction_by_code("US"), "code"), (commerce.tax.list_rates()[0], "rate"),
        (commerce.tax.get_settings(), "enabled"), (ke.TaxApi.get_eu_vat_info("DE"), "standard_rate"),
        (commerce.fulfillment.create_wave(str(wh), []), "status"),
        (commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", 1), "quantity_remaining"),
        (commerce.backorder.get_summary(), "total_quantity"), (commerce.print_stations.pair("A"), "token"),
    ]
    for record, attr in records:
        with pytest.raises(AttributeError):
            setattr(record, attr, None)


def test_returned_records_are_copies(env):
    commerce, path = env
    wh = make_warehouse(path)
    w = commerce.fulfillment.create_wave(str(wh), [])
    commerce.fulfillment.release_wave(w.id)
    assert w.status == "Draft"
    bo = commerce.backorder.create_backorder(new_uuid(), new_uuid(), "S", 2)
    commerce.backorder.fulfill_backorder(bo.id, 1)
    assert (bo.status, bo.quantity_remaining) == ("Pending", 2.0)


def test_more_unreadable_stored_values(env):
    commerce, path = env
    execute(path, "UPDATE tax_settings SET compound_method = 'stacked'")
    with pytest.raises(RuntimeError) as err:
        commerce.tax.get_settings()
    assert str(err.value) == ("Failed to get settings: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::tax::TaxCompoundMethod for tax_settings.compound_method: 'stacked' - Unknown tax compound method: stacked")
    cust = make_customer(commerce)
    e = commerce.tax.create_exemption(cust, "resale", "2024-01-01", exempt_categories=["food"])
    execute(path, "UPDATE tax_exemptions SET exempt_categories = '[\"food\",\"toys\"]' WHERE id = ?", (e.id,))
    with pytest.raises(RuntimeError) as err:
        commerce.tax.get_customer_exemptions(cust)
    assert str(err.value) == ("Failed to get exemptions: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::tax::ProductTaxCategory for tax_exemption.exempt_categories: 'toys' - Matching variant not found")
    ps = commerce.print_stations
    st = ps.pair("A").station
    job = ps.enqueue_job(st.id, "x")
    execute(path, "UPDATE print_jobs SET status = 'PRINTED' WHERE id = ?", (job.id,))
    assert ps.list_jobs(st.id)[0].status == "printed"
    execute(path, "UPDATE print_jobs SET status = 'printed ' WHERE id = ?", (job.id,))
    with pytest.raises(RuntimeError) as err:
        ps.list_jobs(st.id)
    assert str(err.value) == ("Failed to list print jobs: Database error: Conversion error from type Text at index: 0, "
                              "Invalid kestrune_core::models::print_station::PrintJobStatus for print_job.status: 'printed ' - Matching variant not found")
    execute(path, "UPDATE print_stations SET printers = 'zebra' WHERE id = ?", (st.id,))
    for call, prefix in ((lambda: ps.get_station(st.id), "Failed to get print station: "), (ps.list_stations, "Failed to list print stations: ")):
        with pytest.raises(RuntimeError) as err:
            call()
        assert str(err.value).startswith(prefix + "Database error: Conversion error from type Text at index: 0, Invalid JSON for print_station.printers: 'zebra")
