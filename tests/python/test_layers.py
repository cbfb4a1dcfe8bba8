"""The layers of the source tree, read from the #include lines of engine/ and bindings/.

Dependencies point down only: bindings -> database -> kernel -> areas, sync -> events -> storage -> core;
inside storage, the opening (engine/storage/opening/) stands below the connection and the pool.
Code that several areas share lives in the layer below them (core, storage, events, bindings/runtime);
an area includes another area only to call its behaviour, never to borrow its helpers.
"""
import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc"}

# The opening of a shop's file: its checks, walk and guarded folder, which
# the connection, the pool and open_database (which makes the pool) use.
OPENING = "engine/storage/opening/"

LOWER_LAYERS = ("engine/core/", "engine/storage/", "engine/events/", "engine/sync/", "engine/domains/")

# The headers through which an area offers its behaviour to other areas: its
# records and rules, its repository interface and implementation, its services.
AREA_FACES = {"model.hpp", "repository.hpp", "sqlite_repository.hpp", "service.hpp"}

# Further headers of an area that other areas include to call its behaviour,
# with the behaviour they are included for. A header that only offers helpers
# (row binding, text rules, JSON readers) does not belong here: move the
# helper down into core, storage or events instead.
BEHAVIOUR_HEADERS = {
    "engine/domains/customers/customer_rows.hpp": "insert_customer: checkout creates the guest customer in its unit",
    "engine/domains/inventory/reservations.hpp": "reserve, confirm and release stock inside an order's unit",
    "engine/domains/ledger/entry_writes.hpp": "storing and posting a journal entry inside another area's unit",
    "engine/domains/ledger/unit_reads.hpp": "reading accounts and the auto-posting switch inside another area's unit",
    "engine/domains/payments/order_total_cap.hpp": "the check that payments stay within the order total",
    "engine/domains/payments/payment_writes.hpp": "recording a payment inside checkout's unit",
    "engine/domains/pricing/promotion_evaluation.hpp": "evaluating a cart's promotions",
    "engine/domains/pricing/promotion_rows.hpp": "find_coupon_by_code and find_promotion_by_id",
    "engine/domains/pricing/promotion_usage.hpp": "recording a code's use inside checkout's unit",
    "engine/domains/shipping/zone_rates.hpp": "the zone shipping rates a cart is quoted",
    "engine/domains/warehouse/bin_stock.hpp": "restocking a returned line into a bin inside the disposition's unit",
}

# Binding folders every area's binding code shares.
SHARED_BINDINGS = {"runtime", "registry", "commerce"}


def area_of(path):
    """The area folder of engine/domains/<area>/... or bindings/<area>/..., else None."""
    parts = path.split("/")
    if len(parts) >= 4 and parts[:2] == ["engine", "domains"]:
        return parts[2]
    if len(parts) >= 3 and parts[0] == "bindings":
        return parts[1]
    return None


def violation(path, target):
    """Why `path` may not include `target`, or None when the include keeps the layers."""
    if path.startswith("engine/") and target.startswith("bindings/"):
        return "the engine knows nothing of the Python binding"
    if path.startswith(LOWER_LAYERS) and target.startswith(("engine/kernel/", "engine/database/")):
        return "the kernel and the database facade stand above core, storage, events, sync and the areas"
    if path.startswith("engine/kernel/") and target.startswith("engine/database/"):
        return "the database facade stands above the kernel"
    if path.startswith("engine/core/") and target.startswith(LOWER_LAYERS[1:]):
        return "core includes nothing but core"
    if path.startswith("engine/storage/") and target.startswith("engine/") and not target.startswith(
        ("engine/core/", "engine/storage/")
    ):
        return "storage includes only core"
    if path.startswith(OPENING) and target.startswith("engine/") and not target.startswith(("engine/core/", OPENING)):
        return "the opening stands below the connection, the pool and what makes the pool: it includes only core"
    if path.startswith("engine/events/") and target.startswith(("engine/domains/", "engine/sync/")):
        return "the areas write their outbox rows through events, so events includes no area"
    source_area, target_area = area_of(path), area_of(target)
    if path.startswith("engine/domains/") and target.startswith("engine/domains/"):
        if source_area != target_area and target.rsplit("/", 1)[-1] not in AREA_FACES:
            if target not in BEHAVIOUR_HEADERS:
                return f"area {source_area} borrows a helper of area {target_area}: move it below the areas"
    if path.startswith("bindings/") and target.startswith("bindings/") and source_area is not None:
        if source_area == "runtime" and target_area != "runtime":
            return "the binding runtime includes nothing but itself"
        if target_area not in (source_area, *SHARED_BINDINGS):
            return f"bindings/{source_area} borrows from bindings/{target_area}: move it to bindings/runtime"
    return None


def project_includes():
    """(path, line number, included path) for every quoted include under engine/ and bindings/."""
    for top in ("engine", "bindings"):
        for file in sorted((ROOT / top).rglob("*")):
            if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
                continue
            path = file.relative_to(ROOT).as_posix()
            for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if match:
                    yield path, number, match.group(1)


def test_every_include_keeps_the_layers():
    scanned = list(project_includes())
    assert len(scanned) > 1000, "the scan found too few includes to have read the tree"
    broken = [
        f"{path}:{number}: #include \"{target}\": {why}"
        for path, number, target in scanned
        if (why := violation(path, target)) is not None
    ]
    assert broken == [], "includes that break the layers:\n" + "\n".join(broken)


def test_listed_behaviour_headers_exist():
    missing = [header for header in BEHAVIOUR_HEADERS if not (ROOT / header).is_file()]
    assert missing == []


@pytest.mark.parametrize(
    ("path", "target", "allowed"),
    [
        ("engine/core/money.cpp", "engine/core/decimal.hpp", True),
        ("engine/core/money.cpp", "engine/storage/statement.hpp", False),
        ("engine/core/money.cpp", "engine/domains/orders/model.hpp", False),
        ("engine/storage/row_support.cpp", "engine/core/time.hpp", True),
        ("engine/storage/row_support.cpp", "engine/events/outbox_row.hpp", False),
        ("engine/storage/row_support.cpp", "engine/sync/config.hpp", False),
        ("engine/storage/connection_pool.cpp", "engine/storage/opening/opening_checks.hpp", True),
        ("engine/storage/open_database.cpp", "engine/storage/connection_pool.hpp", True),
        ("engine/storage/opening/opening_checks.cpp", "engine/storage/opening/folder_rule.hpp", True),
        ("engine/storage/opening/commit_check.cpp", "engine/core/error.hpp", True),
        ("engine/storage/opening/opening_checks.cpp", "engine/storage/connection_pool.hpp", False),
        ("engine/storage/opening/commit_check.hpp", "engine/storage/connection.hpp", False),
        ("engine/storage/opening/guarded_open.cpp", "engine/storage/open_database.hpp", False),
        ("engine/events/outbox_row.cpp", "engine/storage/statement.hpp", True),
        ("engine/events/outbox_row.cpp", "engine/domains/orders/model.hpp", False),
        ("engine/sync/config.cpp", "engine/kernel/envelope.hpp", False),
        ("engine/sync/config.cpp", "bindings/runtime/errors.hpp", False),
        ("engine/domains/orders/sqlite_update.cpp", "engine/events/outbox_row.hpp", True),
        ("engine/domains/orders/sqlite_update.cpp", "engine/kernel/outbox_stamp.hpp", False),
        ("engine/domains/orders/json_forms.cpp", "engine/database/database.hpp", False),
        ("engine/domains/orders/json_forms.cpp", "engine/domains/orders/rows.hpp", True),
        ("engine/domains/orders/sqlite_create.cpp", "engine/domains/inventory/reservations.hpp", True),
        ("engine/domains/inventory/model.cpp", "engine/domains/catalog/products/model.hpp", True),
        ("engine/domains/pricing/price_entries.cpp", "engine/domains/customers/customer_rows.hpp", True),
        ("engine/domains/pricing/price_entries.cpp", "engine/domains/customers/row_support.hpp", False),
        ("engine/domains/backorders/sqlite_backorders.cpp", "engine/domains/fulfillment/sqlite_fulfillment_rows.hpp", False),
        ("engine/domains/catalog/channels/sqlite_channels.cpp", "engine/domains/catalog/sql_result.hpp", True),
        ("engine/kernel/governed_run.cpp", "engine/domains/catalog/products/rules.hpp", True),
        ("engine/kernel/governed_run.cpp", "engine/database/database.hpp", False),
        ("engine/database/sqlite_database.cpp", "engine/kernel/executor.hpp", True),
        ("engine/database/sqlite_database.cpp", "bindings/runtime/errors.hpp", False),
        ("bindings/orders/classes.cpp", "bindings/runtime/record_getters.hpp", True),
        ("bindings/orders/classes.cpp", "bindings/orders/bindings.hpp", True),
        ("bindings/orders/classes.cpp", "bindings/catalog/getters.hpp", False),
        ("bindings/commerce/kernel_entry.cpp", "bindings/registry/classes.hpp", True),
        ("bindings/runtime/arguments.cpp", "bindings/commerce/method_road.hpp", False),
        ("bindings/module.cpp", "bindings/catalog/bindings.hpp", True),
    ],
)
def test_each_rule_tells_a_kept_layer_from_a_broken_one(path, target, allowed):
    assert (violation(path, target) is None) == allowed, violation(path, target)
