"""Black-box checks that `promotions.apply` always answers from the rows stored
at the moment of the call, however and by whom they were changed in between.

Every scenario first calls apply twice (so anything it keeps between calls is
warm), then changes the stored rows, then calls apply again.
"""

import datetime as dt
import sqlite3
import subprocess
import sys
import time
import uuid

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)

SUBTOTAL = 100.0
SHIPPING = 7.0

PREFIX = "Failed to apply promotions: "
CONVERSION = "Database error: Conversion error from type Text at index: 0, "


# ---------------------------------------------------------------- fixtures

@pytest.fixture
def db_path(tmp_path):
    return migrated_copy(tmp_path / "shop.db")


@pytest.fixture
def shop(db_path):
    return ke.Commerce(db_path)


@pytest.fixture
def raw(shop, db_path):
    """A plain sqlite3 connection beside the Commerce, in autocommit mode."""
    conn = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    conn.execute("PRAGMA foreign_keys = ON")
    yield conn
    conn.close()


_CREATED = iter(range(10**9))


def insert_promo(conn, **cols):
    """Insert one promotion row with plain defaults that make it apply: active,
    automatic, stackable, 10 % off the order, started long ago."""
    n = next(_CREATED)
    row = {
        "id": str(uuid.uuid4()),
        "code": f"R-{uuid.uuid4().hex[:12]}",
        "name": f"promo {n}",
        "promotion_type": "percentage_off",
        "trigger": "automatic",
        "target": "order",
        "stacking": "stackable",
        "status": "active",
        "percentage_off": "0.10",
        "starts_at": "2020-01-01 00:00:00",
        "priority": 0,
        # distinct creation instants keep the list order fully defined
        "created_at": f"2021-01-01T00:00:00.{n % 10**6:06d}+00:00",
        "updated_at": "2021-01-01T00:00:00+00:00",
    }
    row.update(cols)
    names = ", ".join(row)
    marks = ", ".join("?" for _ in row)
    conn.execute(f"INSERT INTO promotions ({names}) VALUES ({marks})", list(row.values()))
    return row["id"]


def insert_condition(conn, promotion_id, condition_type, operator, value, is_required=1):
    cid = str(uuid.uuid4())
    conn.execute(
        "INSERT INTO promotion_conditions (id, promotion_id, condition_type, operator, value, is_required)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        (cid, promotion_id, condition_type, operator, value, is_required),
    )
    return cid


def run_apply(c, codes=None, subtotal=SUBTOTAL, shipping=SHIPPING):
    return c.promotions.apply(subtotal, coupon_codes=codes, shipping_amount=shipping)


def outcome(c, codes=None):
    """What an apply call shows: the totals and each applied promotion."""
    r = run_apply(c, codes)
    return (
        r.total_discount,
        r.shipping_discount,
        [(a.promotion_id, a.coupon_code, a.discount_amount) for a in r.applied_promotions],
    )


def warm_outcome(c, codes=None):
    """apply twice, insisting the two answers agree, and return the answer."""
    first = outcome(c, codes)
    assert outcome(c, codes) == first
    return first


def applied_ids(c, codes=None, subtotal=SUBTOTAL):
    return [a.promotion_id for a in run_apply(c, codes, subtotal=subtotal).applied_promotions]


def active_ids(c):
    return [p.id for p in c.promotions.get_active()]


def iso(t, offset_hours=0, sep="T", suffix=None):
    """An instant as stored text: sep between date and time, and the offset
    written as +HH:MM (or `suffix` when given; "" for no offset)."""
    tz = dt.timezone(dt.timedelta(hours=offset_hours))
    local = t.astimezone(tz)
    text = local.strftime(f"%Y-%m-%d{sep}%H:%M:%S")
    if suffix is not None:
        return text + suffix
    sign = "+" if offset_hours >= 0 else "-"
    return text + f"{sign}{abs(offset_hours):02d}:00"


# ------------------------------------------------- one column changed in place

# (initial columns, UPDATE set clause with its values, expected before, expected after)
# expected: (total_discount, shipping_discount) with the promotion applied or not.
COLUMN_CASES = [
    pytest.param({}, ("percentage_off = ?", ["0.25"]), (10.0, 0.0, True), (25.0, 0.0, True), id="percentage_off"),
    pytest.param({}, ("status = ?", ["paused"]), (10.0, 0.0, True), (0.0, 0.0, False), id="status-paused"),
    pytest.param({"status": "draft"}, ("status = ?", ["active"]), (0.0, 0.0, False), (10.0, 0.0, True), id="status-activated"),
    pytest.param({}, ("status = ?", ["ACTIVE"]), (10.0, 0.0, True), (0.0, 0.0, False), id="status-capitals"),
    pytest.param({}, ("starts_at = ?", ["2999-01-01 00:00:00"]), (10.0, 0.0, True), (0.0, 0.0, False), id="start-moved-ahead"),
    pytest.param({"starts_at": "2999-01-01T00:00:00+00:00"}, ("starts_at = ?", ["2020-01-01T05:00:00+05:00"]),
                 (0.0, 0.0, False), (10.0, 0.0, True), id="start-moved-back-offset"),
    pytest.param({}, ("ends_at = ?", ["2020-06-01T00:00:00-03:00"]), (10.0, 0.0, True), (0.0, 0.0, False), id="end-in-past-offset"),
    pytest.param({"ends_at": "2020-06-01 00:00:00"}, ("ends_at = NULL", []), (0.0, 0.0, False), (10.0, 0.0, True), id="end-removed"),
    pytest.param({"ends_at": "2020-06-01 00:00:00"}, ("ends_at = ?", ["2999-12-31T23:59:59Z"]), (0.0, 0.0, False), (10.0, 0.0, True), id="end-extended-z"),
    pytest.param({}, ("starts_at = ?", ["2020-01-01t00:00:00+00:00"]), (10.0, 0.0, True), (0.0, 0.0, False), id="start-lowercase-t"),
    pytest.param({}, ("trigger = ?", ["coupon_code"]), (10.0, 0.0, True), (0.0, 0.0, False), id="trigger-coupon-only"),
    pytest.param({"trigger": "coupon_code"}, ("trigger = ?", ["both"]), (0.0, 0.0, False), (10.0, 0.0, True), id="trigger-both"),
    pytest.param({}, ("total_usage_limit = ?", [0]), (10.0, 0.0, True), (0.0, 0.0, False), id="total-limit-zero"),
    pytest.param({"total_usage_limit": 3}, ("usage_count = ?", [3]), (10.0, 0.0, True), (0.0, 0.0, False), id="usage-count-reaches-limit"),
    pytest.param({"total_usage_limit": 3, "usage_count": 3}, ("total_usage_limit = ?", [4]), (0.0, 0.0, False), (10.0, 0.0, True), id="limit-raised"),
    pytest.param({}, ("max_discount_amount = ?", ["3"]), (10.0, 0.0, True), (3.0, 0.0, True), id="max-discount"),
    pytest.param({}, ("applicable_product_ids = ?", [f'["{uuid.UUID(int=1)}"]']), (10.0, 0.0, True), (0.0, 0.0, False), id="targeted-products"),
    pytest.param({}, ("applicable_skus = ?", ['["SKU-1"]']), (10.0, 0.0, True), (0.0, 0.0, False), id="targeted-skus"),
    pytest.param({}, ("excluded_category_ids = ?", [f'["{uuid.UUID(int=2)}"]']), (10.0, 0.0, True), (0.0, 0.0, False), id="excluded-categories"),
    pytest.param({}, ("eligible_customer_ids = ?", [f'["{uuid.UUID(int=3)}"]']), (10.0, 0.0, True), (0.0, 0.0, False), id="eligible-customers"),
    pytest.param({"eligible_customer_ids": f'["{uuid.UUID(int=3)}"]'}, ("eligible_customer_ids = ?", ['[]']),
                 (0.0, 0.0, False), (10.0, 0.0, True), id="eligible-customers-lifted"),
    pytest.param({}, ("promotion_type = ?, fixed_amount_off = ?", ["fixed_amount_off", "4"]), (10.0, 0.0, True), (4.0, 0.0, True), id="type-fixed"),
    pytest.param({"promotion_type": "free_shipping"}, ("target = ?", ["shipping"]), (7.0, 0.0, True), (0.0, 7.0, True), id="target-shipping"),
    pytest.param({"promotion_type": "tiered_discount", "tiers": '[{"min_value":"0","percentage_off":"0.05"}]'},
                 ("tiers = ?", ['[{"min_value":"0","percentage_off":"0.3"}]']), (5.0, 0.0, True), (30.0, 0.0, True), id="tiers"),
    pytest.param({"promotion_type": "bundle_discount", "bundle_discount": "2"}, ("bundle_discount = ?", ["6"]),
                 (2.0, 0.0, True), (6.0, 0.0, True), id="bundle-discount"),
]


@pytest.mark.parametrize("initial, change, before, after", COLUMN_CASES)
def test_apply_follows_a_column_changed_beside_it(shop, raw, initial, change, before, after):
    pid = insert_promo(raw, **initial)
    clause, values = change

    def seen():
        total, ship, rows = warm_outcome(shop)
        return (total, ship, [r[0] for r in rows] == [pid])

    assert seen() == before
    raw.execute(f"UPDATE promotions SET {clause} WHERE id = ?", [*values, pid])
    assert seen() == after


def test_priority_and_stacking_changed_beside_apply(shop, raw):
    first = insert_promo(raw, percentage_off="0.10", priority=0, stacking="exclusive")
    second = insert_promo(raw, percentage_off="0.50", priority=1)
    assert warm_outcome(shop)[2] == [(first, None, 10.0), (second, None, 45.0)]

    raw.execute("UPDATE promotions SET priority = 5 WHERE id = ?", (first,))
    assert warm_outcome(shop)[2] == [(second, None, 50.0), (first, None, 5.0)]

    # two exclusive promotions: the later one is turned away
    raw.execute("UPDATE promotions SET stacking = 'exclusive' WHERE id = ?", (second,))
    assert warm_outcome(shop)[2] == [(second, None, 50.0)]

    raw.execute("UPDATE promotions SET stacking = 'selective_stack' WHERE id = ?", (second,))
    assert warm_outcome(shop)[2] == [(second, None, 50.0), (first, None, 5.0)]


# ------------------------------------------------------------------ conditions

CONDITION_STEPS = [
    # (sql with ? for the condition id or the promotion id, applied afterwards)
    ("insert:minimum_subtotal:greater_than:200", False),
    ("UPDATE promotion_conditions SET value = '50' WHERE id = :cid", True),
    ("UPDATE promotion_conditions SET operator = 'less_than' WHERE id = :cid", False),
    ("UPDATE promotion_conditions SET condition_type = 'cart_item_count', value = '0', operator = 'equals' WHERE id = :cid", True),
    ("UPDATE promotion_conditions SET condition_type = 'shipping_country', operator = 'not_equals', value = 'US' WHERE id = :cid", False),
    ("UPDATE promotion_conditions SET is_required = 0 WHERE id = :cid", False),
    ("insert-optional:minimum_subtotal:greater_than_or_equal:100", True),
    ("DELETE FROM promotion_conditions WHERE promotion_id = :pid", True),
    ("insert:first_order:equals:true", False),
    ("DELETE FROM promotion_conditions WHERE id = :cid", True),
]


def test_apply_follows_conditions_inserted_changed_and_deleted(shop, raw):
    pid = insert_promo(raw)
    cid = None
    assert warm_outcome(shop)[0] == 10.0
    for step, expect_applied in CONDITION_STEPS:
        if step.startswith("insert"):
            kind, ctype, op, value = step.split(":")
            cid = insert_condition(raw, pid, ctype, op, value, 0 if kind == "insert-optional" else 1)
        else:
            raw.execute(step, {"cid": cid, "pid": pid})
        total, _, rows = warm_outcome(shop)
        assert ([r[0] for r in rows] == [pid]) is expect_applied, step


def test_condition_value_made_unreadable_then_mended(shop, raw):
    pid = insert_promo(raw)
    cid = insert_condition(raw, pid, "minimum_subtotal", "greater_than", "50")
    assert warm_outcome(shop)[0] == 10.0
    raw.execute("UPDATE promotion_conditions SET value = 'lots' WHERE id = ?", (cid,))
    with pytest.raises(RuntimeError) as err:
        run_apply(shop)
    assert str(err.value).startswith(
        PREFIX + "Database error: Invalid promotion condition value for MinimumSubtotal: 'lots' - ")
    raw.execute("UPDATE promotion_conditions SET value = '150' WHERE id = ?", (cid,))
    assert warm_outcome(shop)[0] == 0.0


# ------------------------------------------------- rows deleted and re-inserted

def test_row_deleted_and_reinserted_with_the_same_id_and_times(shop, raw):
    pid = insert_promo(raw, percentage_off="0.10", updated_at="2022-02-02T00:00:00+00:00")
    cid = insert_condition(raw, pid, "minimum_subtotal", "greater_than_or_equal", "10")
    row = raw.execute("SELECT * FROM promotions WHERE id = ?", (pid,)).fetchone()
    cols = [d[0] for d in raw.execute("SELECT * FROM promotions LIMIT 0").description]
    assert warm_outcome(shop)[2] == [(pid, None, 10.0)]

    # same id, same created_at and updated_at, same usage count: only the share differs
    changed = dict(zip(cols, row))
    changed["percentage_off"] = "0.30"
    raw.execute("DELETE FROM promotions WHERE id = ?", (pid,))
    assert warm_outcome(shop)[2] == []
    raw.execute(f"INSERT INTO promotions ({', '.join(cols)}) VALUES ({', '.join('?' * len(cols))})",
                list(changed.values()))
    assert warm_outcome(shop)[2] == [(pid, None, 30.0)]

    # the condition went with the first row; a new one with the old id comes back
    insert_condition(raw, pid, "minimum_subtotal", "greater_than", "1000")
    raw.execute("UPDATE promotion_conditions SET id = ? WHERE promotion_id = ?", (cid, pid))
    assert warm_outcome(shop)[2] == []

    # delete and re-insert inside one transaction: readers never see the gap
    raw.execute("BEGIN IMMEDIATE")
    raw.execute("DELETE FROM promotions WHERE id = ?", (pid,))
    changed["percentage_off"] = "0.20"
    raw.execute(f"INSERT INTO promotions ({', '.join(cols)}) VALUES ({', '.join('?' * len(cols))})",
                list(changed.values()))
    raw.execute("COMMIT")
    assert warm_outcome(shop)[2] == [(pid, None, 20.0)]


# ------------------------------------------------------ transactions rolled back

def test_rolled_back_and_pending_writes_are_never_seen(shop, raw):
    pid = insert_promo(raw)
    assert warm_outcome(shop)[0] == 10.0

    raw.execute("BEGIN IMMEDIATE")
    raw.execute("UPDATE promotions SET percentage_off = '0.50' WHERE id = ?", (pid,))
    second = insert_promo(raw, percentage_off="0.20")
    # pending: apply still answers from what is committed
    assert warm_outcome(shop)[0] == 10.0
    raw.execute("ROLLBACK")
    assert warm_outcome(shop)[2] == [(pid, None, 10.0)]

    raw.execute("BEGIN IMMEDIATE")
    raw.execute("UPDATE promotions SET percentage_off = '0.50' WHERE id = ?", (pid,))
    assert warm_outcome(shop)[0] == 10.0
    raw.execute("COMMIT")
    assert warm_outcome(shop)[2] == [(pid, None, 50.0)]
    assert second not in active_ids(shop)

    # part of a committed transaction rolled back to a savepoint
    raw.execute("BEGIN IMMEDIATE")
    raw.execute("UPDATE promotions SET percentage_off = '0.40' WHERE id = ?", (pid,))
    raw.execute("SAVEPOINT inner_change")
    raw.execute("UPDATE promotions SET status = 'paused' WHERE id = ?", (pid,))
    insert_promo(raw, percentage_off="0.20")
    raw.execute("ROLLBACK TO inner_change")
    raw.execute("RELEASE inner_change")
    raw.execute("COMMIT")
    assert warm_outcome(shop)[2] == [(pid, None, 40.0)]


# --------------------------------------------------------- writes through the API

def test_api_writes_between_calls_are_seen_every_time(shop):
    api = shop.promotions
    made = api.create("api promo", percentage_off=0.2, starts_at="2020-01-01T00:00:00+00:00")
    assert warm_outcome(shop)[2] == []  # draft
    # several rounds so that every pooled connection has served apply and the writes
    for _ in range(8):
        api.activate(made.id)
        assert warm_outcome(shop)[2] == [(made.id, None, 20.0)]
        api.deactivate(made.id)
        assert warm_outcome(shop)[2] == []
    api.activate(made.id)
    other = api.create("second", percentage_off=0.5, priority=-1, starts_at="2020-01-01T00:00:00Z")
    api.activate(other.id)
    assert warm_outcome(shop)[2] == [(other.id, None, 50.0), (made.id, None, 10.0)]
    api.delete(other.id)
    assert warm_outcome(shop)[2] == [(made.id, None, 20.0)]


def test_usage_recorded_through_the_api_reaches_the_limits(shop):
    api = shop.promotions
    limited = api.create("limited", percentage_off=0.1, total_usage_limit=2,
                         starts_at="2020-01-01T00:00:00Z")
    api.activate(limited.id)
    coupon_promo = api.create("by code", trigger="coupon_code", percentage_off=0.5,
                              starts_at="2020-01-01T00:00:00Z", priority=5)
    api.activate(coupon_promo.id)
    coupon = api.create_coupon(coupon_promo.id, "half", usage_limit=1)

    assert warm_outcome(shop, ["half"])[2] == [(limited.id, None, 10.0), (coupon_promo.id, "half", 45.0)]
    api.record_usage(limited.id, 10.0, "USD")
    assert warm_outcome(shop, ["half"])[2] == [(limited.id, None, 10.0), (coupon_promo.id, "half", 45.0)]
    api.record_usage(limited.id, 10.0, "USD")
    assert warm_outcome(shop, ["half"])[2] == [(coupon_promo.id, "half", 50.0)]
    api.record_usage(coupon_promo.id, 50.0, "USD", coupon_id=coupon.id)
    assert warm_outcome(shop, ["half"])[2] == []


def test_coupon_rows_changed_beside_apply(shop, raw):
    api = shop.promotions
    pid = insert_promo(raw, trigger="coupon_code", percentage_off="0.30")
    coupon = api.create_coupon(pid, "spring")
    assert warm_outcome(shop, ["spring"])[2] == [(pid, "spring", 30.0)]
    steps = [
        ("UPDATE coupon_codes SET status = 'disabled' WHERE id = ?", False),
        ("UPDATE coupon_codes SET status = 'active' WHERE id = ?", True),
        ("UPDATE coupon_codes SET ends_at = '2020-01-01T00:00:00+00:00' WHERE id = ?", False),
        ("UPDATE coupon_codes SET ends_at = NULL, usage_limit = 0 WHERE id = ?", False),
        ("UPDATE coupon_codes SET usage_limit = NULL WHERE id = ?", True),
        ("UPDATE coupon_codes SET code = 'SUMMER' WHERE id = ?", False),
        ("UPDATE coupon_codes SET code = 'SPRING' WHERE id = ?", True),
    ]
    for sql, expect in steps:
        raw.execute(sql, (coupon.id,))
        assert (warm_outcome(shop, ["spring"])[2] == [(pid, "spring", 30.0)]) is expect, sql
    raw.execute("UPDATE promotions SET percentage_off = '0.40' WHERE id = ?", (pid,))
    assert warm_outcome(shop, ["spring"])[2] == [(pid, "spring", 40.0)]
    raw.execute("UPDATE promotions SET status = 'paused' WHERE id = ?", (pid,))
    assert warm_outcome(shop, ["spring"])[2] == []


# ------------------------------------------------- other writers on the same file

def test_writes_from_a_second_commerce_on_the_same_file(shop, db_path):
    other = ke.Commerce(db_path).promotions
    made = other.create("from elsewhere", percentage_off=0.15, starts_at="2020-01-01T00:00:00Z")
    assert warm_outcome(shop)[2] == []
    for _ in range(4):
        other.activate(made.id)
        assert warm_outcome(shop)[2] == [(made.id, None, 15.0)]
        other.deactivate(made.id)
        assert warm_outcome(shop)[2] == []
    other.activate(made.id)
    shop.promotions.record_usage(made.id, 1.0, "USD")
    assert warm_outcome(shop)[2] == [(made.id, None, 15.0)]
    other.delete(made.id)
    assert warm_outcome(shop)[2] == []


_CHILD_SQL = """
import sqlite3, sys
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
conn.execute(sys.argv[2], sys.argv[3:])
conn.close()
"""


_CHILD_ACTIVATE = """
import sys
import kestrune_embedded as ke
ke.Commerce(sys.argv[1]).promotions.activate(sys.argv[2])
"""


def test_writes_from_another_process(shop, raw, db_path):
    pid = insert_promo(raw, percentage_off="0.10")
    assert warm_outcome(shop)[0] == 10.0
    subprocess.run([sys.executable, "-c", _CHILD_SQL, db_path,
                    "UPDATE promotions SET percentage_off = ? WHERE id = ?", "0.35", pid], check=True)
    assert warm_outcome(shop)[2] == [(pid, None, 35.0)]
    subprocess.run([sys.executable, "-c", _CHILD_SQL, db_path,
                    "UPDATE promotions SET status = 'paused' WHERE id = ?", pid], check=True)
    assert warm_outcome(shop)[2] == []

    subprocess.run([sys.executable, "-c", _CHILD_ACTIVATE, db_path, pid], check=True)
    assert warm_outcome(shop)[2] == [(pid, None, 35.0)]


# ------------------------------------------------------ windows opening by time

WINDOW_FORMS = [
    pytest.param(lambda t: iso(t, sep=" ", suffix=""), id="sqlite-form"),
    pytest.param(lambda t: iso(t, offset_hours=5), id="rfc3339-plus-5"),
    pytest.param(lambda t: iso(t, offset_hours=-7), id="rfc3339-minus-7"),
    pytest.param(lambda t: iso(t, suffix="Z"), id="rfc3339-z"),
]


@pytest.mark.parametrize("form", WINDOW_FORMS)
def test_windows_open_and_close_by_time_alone(shop, raw, form):
    now = dt.datetime.now(dt.timezone.utc)
    edge = now.replace(microsecond=0) + dt.timedelta(seconds=2)
    opening = insert_promo(raw, percentage_off="0.10", starts_at=form(edge), priority=0)
    closing = insert_promo(raw, percentage_off="0.50", ends_at=form(edge), priority=1)
    # an active row with an unreadable share, whose window has not opened yet
    broken = insert_promo(raw, percentage_off="lots", starts_at=form(edge), priority=2)

    assert warm_outcome(shop)[2] == [(closing, None, 50.0)]
    assert active_ids(shop) == [closing]

    time.sleep(max(0.0, (edge - dt.datetime.now(dt.timezone.utc)).total_seconds()) + 0.15)
    with pytest.raises(RuntimeError) as err:
        run_apply(shop)
    assert str(err.value).startswith(
        PREFIX + CONVERSION + "Invalid decimal for promotion.percentage_off: 'lots' - ")
    raw.execute("DELETE FROM promotions WHERE id = ?", (broken,))
    assert warm_outcome(shop)[2] == [(opening, None, 10.0)]
    assert opening in active_ids(shop)


# --------------------------------------------------- only the first page counts

def _many(raw, count, start_priority=1):
    ids = []
    for i in range(count):
        ids.append(insert_promo(raw, percentage_off="0.0001", priority=start_priority + i))
    return ids


def test_only_the_first_five_hundred_active_promotions_take_part(shop, raw):
    raw.execute("BEGIN")
    ids = _many(raw, 501)
    # beyond the page: unreadable, must neither apply nor fail the call
    beyond = insert_promo(raw, percentage_off="lots", priority=10_000)
    beyond_condition = insert_promo(raw, priority=10_001)
    insert_condition(raw, beyond_condition, "minimum_subtotal", "within", "1")
    raw.execute("COMMIT")

    got = applied_ids(shop, subtotal=1_000_000.0)
    assert got == ids[:500]
    assert applied_ids(shop, subtotal=1_000_000.0) == got
    assert active_ids(shop) == ids[:500]

    raw.execute("UPDATE promotions SET priority = -1 WHERE id = ?", (ids[500],))
    assert applied_ids(shop, subtotal=1_000_000.0) == [ids[500]] + ids[:499]

    raw.execute("UPDATE promotions SET status = 'paused' WHERE id = ?", (ids[0],))
    assert applied_ids(shop, subtotal=1_000_000.0) == [ids[500]] + ids[1:500]

    # the unreadable row moves onto the page: now the call fails
    raw.execute("UPDATE promotions SET priority = 0 WHERE id = ?", (beyond,))
    with pytest.raises(RuntimeError) as err:
        run_apply(shop, subtotal=1_000_000.0)
    assert str(err.value).startswith(
        PREFIX + CONVERSION + "Invalid decimal for promotion.percentage_off: 'lots' - ")


# ---------------------------------------------------------------- corrupt rows

def _text(msg):
    return PREFIX + CONVERSION + msg


# (column or table, bad value, expected message start)
REACHED_CORRUPTIONS = [
    pytest.param("percentage_off", "lots",
                 _text("Invalid decimal for promotion.percentage_off: 'lots' - "), id="share"),
    pytest.param("promotion_type", "half_off",
                 _text("Invalid kestrune_core::models::promotion::PromotionType for promotion.promotion_type:"
                       " 'half_off' - Matching variant not found"), id="type"),
    pytest.param("stacking", "stacked",
                 _text("Invalid kestrune_core::models::promotion::StackingBehavior for promotion.stacking:"
                       " 'stacked' - Matching variant not found"), id="stacking"),
    pytest.param("tiers", "[1",
                 _text("Invalid JSON for promotion.tiers: '[1...' - "), id="tiers"),
    pytest.param("applicable_skus", "SKU-1",
                 _text("Invalid JSON for promotion.applicable_skus: 'SKU-1...' - "), id="skus"),
    pytest.param("starts_at", "2020-01-01",
                 _text("Invalid datetime for promotion.starts_at: '2020-01-01'"
                       " - expected RFC3339 or SQLite datetime"), id="start-date-only"),
    pytest.param("starts_at", "2458849.5",
                 _text("Invalid datetime for promotion.starts_at: '2458849.5'"
                       " - expected RFC3339 or SQLite datetime"), id="start-julian-day"),
    pytest.param("metadata", "{oops",
                 _text("Invalid JSON for promotion.metadata: '{oops...' - "), id="metadata"),
    pytest.param("bundle_product_ids", '["not-a-uuid"]',
                 _text("Invalid JSON for promotion.bundle_product_ids: '[\"not-a-uuid\"]...' - "), id="bundle-ids"),
    pytest.param("updated_at", "yesterday",
                 _text("Invalid datetime for promotion.updated_at: 'yesterday'"
                       " - expected RFC3339 or SQLite datetime"), id="updated"),
    pytest.param("condition.operator", "within",
                 _text("Invalid kestrune_core::models::promotion::ConditionOperator for promotion_condition.operator:"
                       " 'within' - Matching variant not found"), id="condition-operator"),
]


def _corrupt(raw, pid, cid, target, value):
    if target.startswith("condition."):
        raw.execute(f"UPDATE promotion_conditions SET {target.split('.')[1]} = ? WHERE id = ?", (value, cid))
    else:
        raw.execute(f"UPDATE promotions SET {target} = ? WHERE id = ?", (value, pid))


@pytest.mark.parametrize("target, bad, message", REACHED_CORRUPTIONS)
def test_corrupt_row_on_the_list_fails_the_call_until_mended(shop, raw, target, bad, message):
    pid = insert_promo(raw, percentage_off="0.10")
    cid = insert_condition(raw, pid, "minimum_subtotal", "greater_than", "1")
    good = raw.execute("SELECT * FROM promotions WHERE id = ?", (pid,)).fetchone()
    good_cond = raw.execute("SELECT operator FROM promotion_conditions WHERE id = ?", (cid,)).fetchone()[0]
    assert warm_outcome(shop)[2] == [(pid, None, 10.0)]

    _corrupt(raw, pid, cid, target, bad)
    for _ in range(2):
        with pytest.raises(RuntimeError) as err:
            run_apply(shop)
        assert str(err.value).startswith(message)

    if target.startswith("condition."):
        _corrupt(raw, pid, cid, target, good_cond)
    else:
        cols = [d[0] for d in raw.execute("SELECT * FROM promotions LIMIT 0").description]
        _corrupt(raw, pid, cid, target, good[cols.index(target)])
    assert warm_outcome(shop)[2] == [(pid, None, 10.0)]


# (columns of a row the active list never reaches, corrupt value included)
UNREACHED_CORRUPTIONS = [
    pytest.param({"status": "draft", "promotion_type": "half_off"}, id="draft-bad-type"),
    pytest.param({"status": "paused", "percentage_off": "lots"}, id="paused-bad-share"),
    pytest.param({"status": "wobbly"}, id="unknown-status"),
    pytest.param({"status": "active ", "percentage_off": "lots"}, id="status-trailing-blank"),
    pytest.param({"status": "Active"}, id="status-capitalised"),
    pytest.param({"starts_at": "2999-01-01 00:00:00", "tiers": "[1"}, id="future-bad-tiers"),
    pytest.param({"ends_at": "2020-06-01T00:00:00+00:00", "stacking": "stacked"}, id="ended-bad-stacking"),
    pytest.param({"starts_at": "soon", "percentage_off": "lots"}, id="unreadable-start"),
    pytest.param({"starts_at": "2020-01-01t00:00:00+00:00", "ends_at": "never", "updated_at": "yesterday"},
                 id="unreadable-end"),
]


@pytest.mark.parametrize("cols", UNREACHED_CORRUPTIONS)
def test_corrupt_row_off_the_list_neither_fails_nor_applies(shop, raw, cols):
    good = insert_promo(raw, percentage_off="0.10")
    assert warm_outcome(shop)[2] == [(good, None, 10.0)]
    bad = insert_promo(raw, priority=-5, **cols)
    insert_condition(raw, bad, "minimum_subtotal", "within", "x")
    assert warm_outcome(shop)[2] == [(good, None, 10.0)]
    assert active_ids(shop) == [good]


# ------------------------------------------------ instants finer than a second

def test_fractional_window_edges_are_judged_at_each_call(shop, raw):
    now = dt.datetime.now(dt.timezone.utc)
    second = now.replace(microsecond=0) + dt.timedelta(seconds=1)
    half = second + dt.timedelta(milliseconds=500)
    stamp = half.strftime("%Y-%m-%dT%H:%M:%S.500+00:00")
    opening = insert_promo(raw, percentage_off="0.10", starts_at=stamp, priority=0)
    closing = insert_promo(raw, percentage_off="0.50", ends_at=stamp, priority=1)

    def wait_until(t):
        time.sleep(max(0.0, (t - dt.datetime.now(dt.timezone.utc)).total_seconds()))

    wait_until(second + dt.timedelta(milliseconds=150))
    # inside the same whole second as both edges, before the half
    assert warm_outcome(shop)[2] == [(closing, None, 50.0)]
    wait_until(half + dt.timedelta(milliseconds=150))
    assert warm_outcome(shop)[2] == [(opening, None, 10.0)]


# --------------------------------------------- a writer racing with the calls

_RACER = """
import sqlite3, sys, time
conn = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
end = time.monotonic() + float(sys.argv[3])
seq = 1
while time.monotonic() < end:
    seq += 1
    conn.execute("UPDATE promotions SET percentage_off = ? WHERE id = ?", (f"{seq / 100000:.5f}", sys.argv[2]))
    time.sleep(0.0003 * (seq % 4))
print(seq)
"""


def test_apply_never_answers_older_than_what_was_committed_before_it(shop, raw, db_path):
    pid = insert_promo(raw, percentage_off="0.00001")
    reader = sqlite3.connect(db_path, isolation_level=None, timeout=30)

    def committed():
        text = reader.execute("SELECT percentage_off FROM promotions WHERE id = ?", (pid,)).fetchone()[0]
        return round(float(text) * 100000)

    racer = subprocess.Popen([sys.executable, "-c", _RACER, db_path, pid, "2.0"],
                             stdout=subprocess.PIPE, text=True)
    try:
        checked = 0
        while racer.poll() is None:
            low = committed()
            seen = run_apply(shop, subtotal=100000.0).total_discount
            high = committed()
            assert low <= seen <= high, (low, seen, high)
            checked += 1
        last = int(racer.stdout.read())
    finally:
        if racer.poll() is None:
            racer.kill()
        racer.wait()
        racer.stdout.close()
        reader.close()
    assert racer.returncode == 0 and checked > 10
    assert run_apply(shop, subtotal=100000.0).total_discount == last


# ------------------------------------- evaluation rules met while checking above
# Access rules the shop cannot check without the data are not granted blindly:
# a customer group is never known to match here, and conditions on the cart,
# the customer or the payment count as not met when the call carries no data.

@pytest.mark.parametrize("ids", ["[]", f'["{uuid.UUID(int=3)}"]'], ids=["groups-only", "groups-and-ids"])
def test_customer_groups_are_not_granted_without_a_known_group(shop, raw, ids):
    insert_promo(raw, eligible_customer_ids=ids, eligible_customer_groups='["vip"]')
    assert outcome(shop)[2] == []


@pytest.mark.parametrize("ctype", ["product_in_cart", "category_in_cart", "sku_in_cart", "customer_group",
                                   "customer_email_domain", "payment_method", "customer_id"])
@pytest.mark.parametrize("required", [1, 0], ids=["required", "optional"])
def test_conditions_without_their_data_are_not_met(shop, raw, ctype, required):
    pid = insert_promo(raw)
    insert_condition(raw, pid, ctype, "equals", "x", required)
    assert outcome(shop)[2] == []


def test_a_promotion_leaving_by_time_lets_the_next_one_onto_the_page(shop, raw):
    raw.execute("BEGIN")
    fillers = _many(raw, 500)
    raw.execute("COMMIT")
    edge = dt.datetime.now(dt.timezone.utc).replace(microsecond=0) + dt.timedelta(seconds=2)
    leaving = insert_promo(raw, percentage_off="0.0001", priority=0, ends_at=iso(edge, offset_hours=3))

    before = applied_ids(shop, subtotal=1_000_000.0)
    assert before == [leaving] + fillers[:499]
    assert applied_ids(shop, subtotal=1_000_000.0) == before

    def wait_until(t):
        time.sleep(max(0.0, (t - dt.datetime.now(dt.timezone.utc)).total_seconds()))

    # past the end but in the same whole second: still listed, turned away by its window
    wait_until(edge + dt.timedelta(milliseconds=100))
    if dt.datetime.now(dt.timezone.utc) < edge + dt.timedelta(milliseconds=900):
        assert applied_ids(shop, subtotal=1_000_000.0) == fillers[:499]
    # a second later it is off the list and the 500th filler is on it
    wait_until(edge + dt.timedelta(milliseconds=1100))
    assert applied_ids(shop, subtotal=1_000_000.0) == fillers[:500]


def test_each_database_keeps_its_own_answer(tmp_path):
    shops = []
    for share in (0.1, 0.3):
        for path in (str(tmp_path / f"shop{share}.db"), ":memory:"):
            c = ke.Commerce(path)
            made = c.promotions.create("same steps", percentage_off=share, starts_at="2020-01-01T00:00:00Z")
            c.promotions.activate(made.id)
            shops.append((c, made.id, round(100 * share, 2)))
    for _ in range(3):
        for c, pid, amount in shops:
            assert outcome(c)[2] == [(pid, None, amount)]
    # one database changes; the others keep their own answers
    c0, pid0, _ = shops[0]
    c0.promotions.deactivate(pid0)
    for c, pid, amount in shops:
        assert outcome(c)[2] == ([] if c is c0 else [(pid, None, amount)])


def test_a_start_written_as_a_julian_day_reaches_the_list_by_time(shop, raw):
    good = insert_promo(raw, percentage_off="0.10")
    edge = dt.datetime.now(dt.timezone.utc).replace(microsecond=0) + dt.timedelta(seconds=2)
    julian = f"{edge.timestamp() / 86400 + 2440587.5:.10f}"
    assert raw.execute("SELECT datetime(?)", (julian,)).fetchone()[0] == edge.strftime("%Y-%m-%d %H:%M:%S")
    insert_promo(raw, percentage_off="0.20", starts_at=julian)

    assert warm_outcome(shop)[2] == [(good, None, 10.0)]
    time.sleep(max(0.0, (edge - dt.datetime.now(dt.timezone.utc)).total_seconds()) + 0.15)
    # the SQL window now takes the row in; reading its start back cannot succeed
    with pytest.raises(RuntimeError) as err:
        run_apply(shop)
    assert str(err.value).startswith(_text(
        f"Invalid datetime for promotion.starts_at: '{julian}' - expected RFC3339 or SQLite datetime"))


def test_a_new_commerce_never_inherits_an_answer_from_a_dropped_one(tmp_path):
    import gc

    shares = ["0.10", "0.20", "0.30", "0.40", "0.50", "0.60"]
    paths = []
    for i, share in enumerate(shares):
        path = str(tmp_path / f"alike{i}.db")
        ke.Commerce(path)  # creates the schema, then goes away
        gc.collect()
        conn = sqlite3.connect(path, isolation_level=None)
        # the same promotion id everywhere: only the share tells the files apart
        insert_promo(conn, id=str(uuid.UUID(int=7)), code="ALIKE", name="alike",
                     created_at="2021-01-01T00:00:00+00:00", percentage_off=share)
        conn.close()
        paths.append(path)
    for _ in range(2):
        for path, share in zip(paths, shares):
            c = ke.Commerce(path)
            assert warm_outcome(c)[0] == round(100 * float(share), 2), path
            del c
            gc.collect()


def test_coupon_left_without_its_promotion_contributes_nothing_until_it_returns(shop, raw, db_path):
    pid = insert_promo(raw, trigger="coupon_code", percentage_off="0.30")
    shop.promotions.create_coupon(pid, "orphan")
    cols = [d[0] for d in raw.execute("SELECT * FROM promotions LIMIT 0").description]
    row = raw.execute("SELECT * FROM promotions WHERE id = ?", (pid,)).fetchone()
    assert warm_outcome(shop, ["orphan"])[2] == [(pid, "orphan", 30.0)]

    loose = sqlite3.connect(db_path, isolation_level=None, timeout=30)
    loose.execute("PRAGMA foreign_keys = OFF")
    loose.execute("DELETE FROM promotions WHERE id = ?", (pid,))
    assert warm_outcome(shop, ["orphan"])[2] == []
    changed = list(row)
    changed[cols.index("percentage_off")] = "0.25"
    loose.execute(f"INSERT INTO promotions VALUES ({', '.join('?' * len(cols))})", changed)
    loose.close()
    assert warm_outcome(shop, ["orphan"])[2] == [(pid, "orphan", 25.0)]


def test_coupon_windows_open_and_close_by_time_alone(shop, raw):
    api = shop.promotions
    pid = insert_promo(raw, trigger="coupon_code", percentage_off="0.10")
    edge = dt.datetime.now(dt.timezone.utc).replace(microsecond=0) + dt.timedelta(seconds=2)
    api.create_coupon(pid, "later", starts_at=iso(edge, offset_hours=2))
    api.create_coupon(pid, "sooner", ends_at=iso(edge, offset_hours=-4))
    codes = ["later", "sooner"]
    assert warm_outcome(shop, codes)[2] == [(pid, "sooner", 10.0)]
    time.sleep(max(0.0, (edge - dt.datetime.now(dt.timezone.utc)).total_seconds()) + 0.15)
    assert warm_outcome(shop, codes)[2] == [(pid, "later", 10.0)]
