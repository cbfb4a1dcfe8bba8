"""Disk that governed commands leave behind: the kernel outbox rows, the
stored receipts and the audit chain, per command, by command type.

Runs N commands of each of four types on a fresh database file
(inventory.item.create, payments.create, checkout.commit of a two-line cart of stocked items,
a2a.escrow.create), then reads the page sizes of every table and index from
SQLite's dbstat table and divides the growth by N. The baseline beside each
figure is the JSON text the rows hold (outbox payloads, receipts): the
bytes a host would budget if rows cost only their text. Last, it relays and
prunes every outbox row as docs/kernel_outbox.md's recipe does (marks them
published, deletes them) and reports what the outbox then holds: the freed
pages stay in the file for later rows (VACUUM returns them).

    python bench/kernel_outbox_disk_bench.py [commands per type]
"""
import datetime
import json
import os
import sqlite3
import sys
import tempfile
import uuid

import kestrune_embedded as ke

COMMANDS = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
GROUPS = {
    "outbox": ("kernel_outbox",),
    "receipts": ("kernel_receipts",),
    "audit chain": ("kernel_receipt_audit_log",),
}
POLICY = json.dumps({"version": "bench", "commands": {name: {} for name in (
    "inventory.item.create", "payments.create", "checkout.commit", "a2a.escrow.create")}})


def envelope(command_type, payload):
    return json.dumps({
        "contract_version": "1.0", "command_id": str(uuid.uuid4()), "idempotency_key": str(uuid.uuid4()),
        "command_type": command_type, "store_id": "main", "mode": "apply",
        "issued_at": "2026-01-01T00:00:00Z",
        "principal": {"id": "bench-bot", "kind": "system", "tenant_id": "demo"}, "payload": payload})


def pages(db):
    """Bytes of every table and index, by the table each belongs to."""
    owner = dict(db.execute("SELECT name, tbl_name FROM sqlite_master WHERE type IN ('table', 'index')"))
    sizes = {}
    for name, size in db.execute("SELECT name, SUM(pgsize) FROM dbstat GROUP BY name"):
        sizes[owner.get(name, name)] = sizes.get(owner.get(name, name), 0) + size
    return sizes


def texts(db):
    return {
        "outbox": db.execute("SELECT COALESCE(SUM(LENGTH(payload)), 0), COUNT(*) FROM kernel_outbox").fetchone(),
        "receipts": db.execute("SELECT COALESCE(SUM(LENGTH(receipt)), 0), COUNT(*) FROM kernel_receipts").fetchone(),
        "audit chain": db.execute(
            "SELECT COALESCE(SUM(LENGTH(receipt)), 0), COUNT(*) FROM kernel_receipt_audit_log").fetchone(),
    }


def run_type(shop, name, make_payload):
    for n in range(COMMANDS):
        receipt = json.loads(shop.execute_kernel_command(envelope(name, make_payload(n)), POLICY))
        assert receipt["status"] == "succeeded", receipt


def main():
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "shop.db")
    shop = ke.Commerce(path)
    db = sqlite3.connect(path, isolation_level=None, timeout=30)

    def cart(n):
        # Stocked items, so that the checkout holds them: a reservation row per line.
        shop.inventory.create_item(f"MUG-{n}", "Mug", initial_quantity=5)
        shop.inventory.create_item(f"CUP-{n}", "Cup", initial_quantity=5)
        made = shop.carts.create(customer_email=f"c{n}@example.com", currency="USD")
        shop.carts.add_item(made.id, ke.AddCartItemInput(f"MUG-{n}", "Mug", 1, "12.00"))
        shop.carts.add_item(made.id, ke.AddCartItemInput(f"CUP-{n}", "Cup", 2, "4.50"))
        shop.carts.set_shipping_address(made.id, ke.CartAddress("Ann", "Lee", "1 Main St", "Springfield",
                                                                "62701", "US"))
        return {"cart_id": made.id}

    types = [
        ("inventory.item.create", lambda n: {"sku": f"ITEM-{n}", "name": "Item", "initial_quantity": "10"}),
        ("payments.create", lambda n: {"amount": "24.00", "currency": "USD"}),
        ("checkout.commit", cart),
        ("a2a.escrow.create", lambda n: {"buyer_address": "0xB0B0", "seller_address": "0x5E11",
                                         "amount": "120.00", "asset": "USDC", "network": "base",
                                         "expires_at": "2036-06-01T00:00:00Z"}),
    ]
    print(f"{COMMANDS} commands of each type; bytes per command (pages of the table and its indexes,"
          " beside the JSON text its rows hold)")
    print(f"{'command':24} {'outbox rows':>11} " + " ".join(f"{g:>22}" for g in GROUPS) + f" {'total':>7}")
    for name, make_payload in types:
        before_pages, before_texts = pages(db), texts(db)
        if name == "checkout.commit":
            payloads = [make_payload(n) for n in range(COMMANDS)]  # carts made first: not the command's disk
            before_pages, before_texts = pages(db), texts(db)
            run_type(shop, name, lambda n: payloads[n])
        else:
            run_type(shop, name, make_payload)
        after_pages, after_texts = pages(db), texts(db)
        cells, total = [], 0
        for group, tables in GROUPS.items():
            grown = sum(after_pages.get(t, 0) - before_pages.get(t, 0) for t in tables) / COMMANDS
            text = (after_texts[group][0] - before_texts[group][0]) / COMMANDS
            total += grown
            cells.append(f"{grown:9.0f} (text {text:6.0f})")
        rows = (after_texts["outbox"][1] - before_texts["outbox"][1]) / COMMANDS
        print(f"{name:24} {rows:11.1f} " + " ".join(f"{c:>22}" for c in cells) + f" {total:7.0f}")

    # The relay's end state: every row published, then pruned.
    stamp = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="microseconds")
    db.execute("UPDATE kernel_outbox SET published_at = ? WHERE published_at IS NULL", (stamp,))
    db.execute("DELETE FROM kernel_outbox WHERE published_at IS NOT NULL")
    left = pages(db)
    freelist = db.execute("PRAGMA freelist_count").fetchone()[0] * db.execute("PRAGMA page_size").fetchone()[0]
    print(f"after relaying and pruning: outbox {left.get('kernel_outbox', 0)} bytes;"
          f" {freelist} bytes of free pages kept in the file for later rows")


if __name__ == "__main__":
    main()
