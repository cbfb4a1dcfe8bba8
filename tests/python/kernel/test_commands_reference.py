"""The reference of the governed commands (docs/kernel_commands.md): every
command type the kernel dispatches has its section, and each section's
example payload runs on a fresh shop and answers what the section says:
a succeeded receipt of the stated aggregate type (and escrow status), with
every field the table marks required refused when left out."""
import datetime
import json
import os
import re
import sqlite3
import sys
import uuid
from decimal import Decimal
from pathlib import Path

import pytest

import kestrune_embedded as ke

sys.path.insert(0, os.path.dirname(os.path.dirname(__file__)))
from file_shop import commerce, db_path, raw  # noqa: E402,F401

ROOT = Path(__file__).resolve().parents[3]
REFERENCE = ROOT / "docs" / "kernel_commands.md"
sys.path.insert(0, str(ROOT / "scripts"))
import write_stub  # noqa: E402

BUYER = {"id": "buyer-agent", "kind": "agent", "delegated_by": "0xB0B0"}
ARBITER = {"id": "arbiter-1", "kind": "human"}
# Who sends each command where a plain host system principal is refused.
PRINCIPALS = {"a2a.dispute.file": BUYER, "a2a.dispute.evidence.submit": BUYER, "a2a.dispute.resolve": ARBITER}


class Section:
    def __init__(self, name, text):
        self.name = name
        self.text = text
        blocks = re.findall(r"```json\n(.*?)```", text, flags=re.S)
        assert len(blocks) == 1, f"{name}: one example payload"
        self.example = blocks[0]
        self.required = [m.group(1) for m in re.finditer(r"^\| `(\w+)` \| [^|]+ \| yes \|", text, flags=re.M)]
        capability = re.search(r'Example\s+capability:\s+"([\w.]+)"', text)
        assert capability, f"{name}: an example capability"
        self.capability = capability.group(1)
        aggregate = re.search(r'[Aa]ggregate[\s_]type`?\s+"(\w+)"', text)
        self.aggregate = aggregate.group(1) if aggregate else None
        status = re.search(r'the\s+escrow\s+in\s+status\s+"(\w+)"', text)
        self.escrow_status = status.group(1) if status else None


def sections():
    text = REFERENCE.read_text(encoding="utf-8")
    parts = re.split(r"^### `([a-z0-9_.]+)`\n", text, flags=re.M)
    return {parts[i]: Section(parts[i], parts[i + 1].split("\n## ")[0]) for i in range(1, len(parts), 2)}


SECTIONS = sections()


def registered_commands():
    tables = write_stub.read_tables(ke.__file__)
    return tables["kernel_commands"]


def test_every_registered_command_has_its_section_and_no_other():
    registered = registered_commands()
    assert len(registered) == 22
    assert sorted(SECTIONS) == sorted(registered)
    for section in SECTIONS.values():
        assert section.aggregate, f"{section.name}: its receipt's aggregate type"


class Shop:
    """A fresh shop and the records the examples' placeholders name, each
    made when first asked for through the public methods or, where Python
    makes none (draft journal entries, x402 intents), as the host writes it."""

    def __init__(self, commerce, raw):
        self.commerce = commerce
        self.raw = raw
        self.values = {}

    def run(self, command_type, payload, principal=None, capability="cap"):
        policy = {"version": "ref-1", "commands": {command_type: {"required_capabilities": [capability]}}}
        who = {"id": "host-bot", "kind": "system", "tenant_id": "demo", "capabilities": [capability]}
        who.update(principal or {})
        envelope = {"contract_version": "1.0", "command_id": str(uuid.uuid4()),
                    "idempotency_key": str(uuid.uuid4()), "command_type": command_type, "store_id": "main",
                    "mode": "apply", "issued_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
                    "principal": who, "payload": payload}
        return json.loads(self.commerce.execute_kernel_command(json.dumps(envelope), json.dumps(policy)))

    def ok(self, command_type, payload, principal=None):
        receipt = self.run(command_type, payload, principal)
        assert receipt["status"] == "succeeded", receipt
        return receipt["result"]

    def __getitem__(self, name):
        if name not in self.values:
            self.values[name] = getattr(self, "make_" + name)()
        return self.values[name]

    def make_sku(self):
        self.ok("inventory.item.create", {"sku": "REF-SKU-1", "name": "Ref item", "initial_quantity": "10"})
        return "REF-SKU-1"

    def make_reservation_id(self):
        return self.ok("inventory.reserve", {"sku": self["sku"], "quantity": "1", "reference_type": "order",
                                             "reference_id": "ref-" + str(uuid.uuid4())})["id"]

    def order(self):
        customer = self.commerce.customers.create(f"c{uuid.uuid4().hex[:8]}@example.com", "Ann", "Lee")
        return self.commerce.orders.create(customer.id, [ke.CreateOrderItemInput("REF-1", "Ref", 2, 12.0)])

    def make_order_id(self):
        return self.order().id

    def make_processing_order_id(self):
        order = self.order()
        for status in ("confirmed", "processing"):
            self.ok("orders.transition", {"order_id": order.id, "status": status})
        return order.id

    def make_return_id(self):
        order = self.order()
        for status in ("confirmed", "processing"):
            self.ok("orders.transition", {"order_id": order.id, "status": status})
        self.ok("orders.ship", {"order_id": order.id})
        self.ok("orders.transition", {"order_id": order.id, "status": "delivered"})
        items = [ke.CreateReturnItemInput(order.items[0].id, 1)]
        return self.commerce.returns.create(order.id, "defective", items).id

    def make_cart_id(self):
        carts = self.commerce.carts
        cart = carts.create(customer_email="bob@example.com", currency="USD")
        carts.add_item(cart.id, ke.AddCartItemInput("MUG-01", "Café Mug", 2, 12.0))
        carts.set_shipping_address(cart.id, ke.CartAddress("Bob", "Stone", "2 Elm St", "Portland", "97201", "US"))
        return cart.id

    def make_payment_id(self):
        payment = self.commerce.payments.create_exact("24.00", currency="USD", payment_method="card")
        self.commerce.payments.complete(payment.id)
        return payment.id

    def subscription_cycle(self, skip_trial):
        """The first billing cycle of a new subscription to a sample plan,
        which has a trial."""
        subs = self.commerce.subscriptions
        plan = next(p for p in subs.list_plans(status="active") if p.trial_days > 0)
        customer = self.commerce.customers.create(f"s{uuid.uuid4().hex[:8]}@example.com", "Sue", "Bee")
        subscription = subs.subscribe(customer.id, plan.id, skip_trial=skip_trial)
        return subs.list_billing_cycles(subscription_id=subscription.id)[0].id

    def make_billing_cycle_id(self):
        return self.subscription_cycle(skip_trial=True)

    def make_journal_entry_id(self):
        ledger = self.commerce.general_ledger
        ledger.initialize_chart_of_accounts()
        cash, revenue = (a.id for a in ledger.list_accounts()[:2])
        now = datetime.datetime.now(datetime.timezone.utc)
        today = now.date()
        stamp = now.isoformat()
        period_id, entry_id = str(uuid.uuid4()), str(uuid.uuid4())
        self.raw.execute(
            "INSERT INTO gl_periods (id, period_name, fiscal_year, period_number, start_date, end_date, status,"
            " created_at, updated_at) VALUES (?, 'Ref', ?, 1, ?, ?, 'open', ?, ?)",
            (period_id, today.year, str(today - datetime.timedelta(days=15)),
             str(today + datetime.timedelta(days=15)), stamp, stamp))
        self.raw.execute(
            "INSERT INTO gl_journal_entries (id, entry_number, entry_date, period_id, entry_type, source,"
            " description, total_debits, total_credits, is_balanced, status, created_at, updated_at)"
            " VALUES (?, 'JE-REF-1', ?, ?, 'standard', 'manual', 'Cash sale', '50.00', '50.00', 1, 'draft', ?, ?)",
            (entry_id, str(today), period_id, stamp, stamp))
        for number, (account, debit, credit) in enumerate([(cash, "50.00", "0"), (revenue, "0", "50.00")], 1):
            self.raw.execute(
                "INSERT INTO gl_journal_entry_lines (id, journal_entry_id, line_number, account_id, description,"
                " debit_amount, credit_amount, currency, created_at) VALUES (?, ?, ?, ?, '', ?, ?, 'USD', ?)",
                (str(uuid.uuid4()), entry_id, number, account, debit, credit, stamp))
        return entry_id

    def make_intent_id(self):
        intent_id = str(uuid.uuid4())
        stamp = datetime.datetime.now(datetime.timezone.utc).isoformat()
        self.raw.execute(
            "INSERT INTO x402_payment_intents (id, version, status, payer_address, payee_address, amount,"
            " amount_decimal, asset, network, chain_id, created_at_unix, valid_until, nonce, sequence_number,"
            " sequenced_at, created_at, updated_at) VALUES (?, '1.0', 'sequenced', '0xpayer', '0xpayee', 2500000,"
            " '2.5', 'usdc', 'base', 8453, 1700000000, 1900000000, 7, 12, ?, ?, ?)",
            (intent_id, stamp, stamp, stamp))
        return intent_id

    def escrow(self):
        return self.ok("a2a.escrow.create", {"buyer_address": "0xB0B0", "seller_address": "0x5E11",
                                             "amount": "120.00", "asset": "USDC", "network": "base",
                                             "expires_at": "2036-06-01T00:00:00Z"})["id"]

    def make_escrow_id(self):
        return self.escrow()

    def make_funded_escrow_id(self):
        escrow_id = self.escrow()
        self.ok("a2a.escrow.fund", {"escrow_id": escrow_id})
        return escrow_id

    def make_dispute_id(self):
        return self.ok("a2a.dispute.file", {
            "escrow_id": self["funded_escrow_id"], "claimant_address": "0xB0B0", "reason": "not delivered",
            "category": "non_delivery", "evidence_deadline": "2036-01-01T00:00:00Z",
            "review_deadline": "2036-02-01T00:00:00Z"}, BUYER)["id"]


def filled(section, shop):
    return json.loads(re.sub(r'"\{(\w+)\}"', lambda m: json.dumps(shop[m.group(1)]), section.example))


@pytest.mark.parametrize("name", sorted(SECTIONS))
def test_example_runs_as_described(name, commerce, raw):
    section = SECTIONS[name]
    shop = Shop(commerce, raw)
    payload = filled(section, shop)
    receipt = shop.run(name, payload, PRINCIPALS.get(name), section.capability)
    assert receipt["status"] == "succeeded", receipt
    assert receipt["aggregate_type"] == section.aggregate
    if section.escrow_status:
        assert receipt["result"]["status"] == section.escrow_status
    # A field the table calls required is refused when left out.
    for field in section.required:
        if field not in payload:
            continue
        short = {k: v for k, v in payload.items() if k != field}
        with pytest.raises(RuntimeError, match=f"missing field `{field}`"):
            shop.run(name, short, PRINCIPALS.get(name), section.capability)


def test_the_charge_section_says_why_a_trial_cycle_is_refused(commerce, raw):
    # Subscribed without skip_trial, the sample plan's trial holds the first
    # cycle: the example is refused with the message the section quotes.
    section = SECTIONS["subscriptions.charge"]
    assert "skip_trial=True" in section.text
    quoted = re.search(r'`error_message`\s+"([^"]+)"', section.text)
    assert quoted, "the section quotes the refusal"
    # The sample plans it names as having a trial are exactly those that do.
    named = set(re.findall(r'"([A-Z][A-Z-]+)"', section.text))
    with_trial = {p.code for p in commerce.subscriptions.list_plans() if p.trial_days > 0}
    assert named and named == with_trial
    shop = Shop(commerce, raw)
    shop.values["billing_cycle_id"] = shop.subscription_cycle(skip_trial=None)
    receipt = shop.run(section.name, filled(section, shop), None, section.capability)
    assert receipt["status"] == "rejected"
    assert receipt["error_message"] == " ".join(quoted.group(1).split())


def test_unknown_command_type_is_refused(commerce, raw):
    with pytest.raises(RuntimeError, match="unsupported governed kernel command type: orders.delete"):
        Shop(commerce, raw).run("orders.delete", {})


def test_the_payment_section_says_what_amount_it_takes(commerce, raw):
    section = SECTIONS["payments.create"]
    row = re.search(r"^\| `amount` \|[^|]+\|[^|]+\| ([^|]+) \|$", section.text, flags=re.M)
    assert row and "0 (its default) or more" in row.group(1)
    refusal = re.search(r'rejected \("([^"]+)"\)', row.group(1))
    assert refusal, "the row quotes the refusal"
    shop = Shop(commerce, raw)
    assert shop.ok("payments.create", {"amount": "0"})["amount"] == "0"
    assert shop.ok("payments.create", {})["amount"] == "0"
    receipt = shop.run("payments.create", {"amount": "-0.01"})
    assert (receipt["status"], receipt["error_message"]) == ("rejected", refusal.group(1))


def test_the_reserve_and_checkout_sections_say_what_a_lapsed_hold_keeps(commerce, raw):
    reserve, checkout = SECTIONS["inventory.reserve"], SECTIONS["checkout.commit"]
    lifetime = re.search(r"^\| `expires_in_seconds` \|[^|]+\|[^|]+\| ([^|]+) \|$", reserve.text, flags=re.M)
    assert lifetime and "A lapsed hold keeps its quantity until the next reservation of its item" in lifetime.group(1)
    assert "the item's holds at location 1 that have lapsed are expired first" in " ".join(checkout.text.split())
    refusal = re.search(r'1 or more \("([^"]+)"\)', lifetime.group(1))
    assert refusal, "the row quotes the refusal"
    shop = Shop(commerce, raw)
    hold = {"sku": "MUG-01", "quantity": "10", "reference_type": "cart", "reference_id": "c-1"}
    receipt = shop.run("inventory.reserve", dict(hold, expires_in_seconds=0))
    assert (receipt["status"], receipt["error_message"]) == ("rejected", refusal.group(1))
    shop.ok("inventory.item.create", {"sku": "MUG-01", "name": "Mug", "initial_quantity": "10"})
    held = shop.ok("inventory.reserve", dict(hold, expires_in_seconds=3600))
    # An hour has passed, as the host's clock would say.
    raw.execute("UPDATE inventory_reservations SET expires_at = '2020-01-01T00:00:00+00:00' WHERE id = ?",
                (held["id"],))
    assert commerce.inventory.get_stock("MUG-01").total_available == 0
    # The cart's two mugs are held from the lapsed hold's stock, none backordered.
    order_id = shop.ok("checkout.commit", {"cart_id": shop["cart_id"]})["order_id"]
    assert raw.execute("SELECT status FROM inventory_reservations WHERE id = ?", (held["id"],)).fetchall() == [
        ("expired",)]
    assert raw.execute("SELECT quantity, status FROM inventory_reservations WHERE reference_id = ?",
                       (order_id,)).fetchall() == [("2", "pending")]
    assert raw.execute("SELECT COUNT(*) FROM backorders WHERE order_id = ?", (order_id,)).fetchone() == (0,)


def test_the_refund_section_says_what_a_left_out_payment_id_names(commerce, raw):
    section = SECTIONS["payments.create_refund"]
    row = re.search(r"^\| `payment_id` \|[^|]+\|([^|]+)\|", section.text, flags=re.M)
    nil = "00000000-0000-0000-0000-000000000000"
    assert row and f"the nil UUID `{nil}` when left out" in row.group(1), row
    refusal = re.search(r'rejected "([^"]+)"', row.group(1))
    assert refusal, "the row quotes the refusal"
    shop = Shop(commerce, raw)
    receipt = shop.run("payments.create_refund", {"amount": "1.00"}, None, section.capability)
    assert (receipt["status"], receipt["error_message"]) == ("rejected", refusal.group(1))
    # Left out, it is the nil UUID itself, not an id drawn at random: with a
    # payment stored under that id (as a host's SQL could store one) the
    # refund is refused for naming the nil UUID, not for naming no payment.
    raw.execute("UPDATE payments SET id = ? WHERE id = ?", (nil, shop["payment_id"]))
    receipt = shop.run("payments.create_refund", {"amount": "1.00"}, None, section.capability)
    assert (receipt["status"], receipt["error_message"]) == ("rejected", "Invalid input: payment_id - cannot be nil")
