"""A till of a shop with several tills: it books its sales in its own
Commerce file, sends them to the shop's sequencer through a SyncRuntime, and
books the other tills' sales it pulls back, so that after a full sync every
till's file holds every sale of the shop, each once.

    python examples/sync_tills/till.py --name till-a --folder DIR \\
        --sequencer http://127.0.0.1:PORT --signer KEY --token TOKEN \\
        --secret SECRET --sales 12

DIR holds the till's shop file (shop.db) and its sync folder (sync/, private
to the user). Sales 1 to --sales are booked (those already booked are not
booked again), each one pushed as it is made; then the till pushes until
nothing is pending, runs a full sync, books what it pulled, checks the
sequencer's signed head against the pinned key (--signer, the key the
sequencer printed) and prints one JSON line of what it holds.

The Commerce file and the sync outbox are two stores, and no transaction
spans both. Every write is therefore made so that it can be made again:
- a sale is booked first, as a payment whose idempotency key is the sale's
  name ("sale/<till>/<n>"), then recorded in the outbox under an event id
  made from that name. A crash between the two leaves the newest booked sale
  without its event; at start the till records it again. The runtime refuses
  an id while it holds the event (pending, dead-lettered, or confirmed and
  its confirmation not yet drained), so the till keeps its newest
  confirmations (a small confirmation_capacity, never drained) and a sale
  recorded and acknowledged is not recorded again. Once its confirmation is
  gone (drained, or dropped for newer ones), the runtime takes the id again
  and the push sends the sale again: the sequencer, which must deduplicate
  by event id, acknowledges it under its first number.
- the sequencer deduplicates by event id, so an event pushed again after a
  lost answer (the till stopped while its push waited) is stored once.
- pulled sales are booked under their own idempotency keys before the
  buffer is drained; a crash between the two books them again, which the
  idempotency key turns into the payment already made.
"""

from __future__ import annotations

import argparse
import datetime
import hashlib
import hmac
import json
import os
import sys
import uuid

import kestrune_embedded as ke

SALE_EVENT = "sale.recorded"
SALE_ENTITY = "sale"
# Event ids are made from sale names under this namespace, so that a sale
# offered twice is offered under one id.
SALE_NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "https://example.com/kestrune/till-sale")


def sale_name(till: str, number: int) -> str:
    return f"{till}/{number}"


def sale_total(till: str, number: int) -> str:
    # Any amount will do; this one differs per till and sale.
    cents = 100 + (number * 37 + sum(till.encode())) % 9000
    return f"{cents // 100}.{cents % 100:02d}"


def book_sale(shop: ke.Commerce, name: str, total: str) -> ke.Payment:
    """Books one sale in the till's shop file; booking it again returns the
    payment already made."""
    return shop.payments.create_exact(total, "USD", payment_method="other", idempotency_key="sale/" + name)


def booked_sales(shop: ke.Commerce) -> dict[str, ke.Payment]:
    """Every sale the shop file holds, by sale name."""
    return {p.idempotency_key.removeprefix("sale/"): p for p in shop.payments.list()
            if p.idempotency_key and p.idempotency_key.startswith("sale/")}


def sign(secret: str, payload_hash: str) -> str:
    # The signature the sequencer checks: the engine carries it unchecked.
    return "hmac-sha256:" + hmac.new(secret.encode(), payload_hash.encode(), hashlib.sha256).hexdigest()


def record_sale(sync: ke.SyncRuntime, till: str, name: str, total: str, secret: str) -> bool:
    """Records the sale's event in the outbox; False when the runtime holds
    that event already."""
    payload = json.dumps({"sale": name, "till": till, "total": total, "currency": "USD"})
    payload_hash = ke.payload_plain_hash(payload).hex()
    event = {
        "id": str(uuid.uuid5(SALE_NAMESPACE, name)),
        "sequence": 0,
        "event_type": SALE_EVENT,
        "entity_type": SALE_ENTITY,
        "entity_id": name,
        "payload": json.loads(payload),
        "hash": payload_hash,
        "signature": sign(secret, payload_hash),
        "source_agent_id": till,
        "timestamp": datetime.datetime.now(datetime.timezone.utc).isoformat(),
    }
    try:
        sync.record_event_json(json.dumps(event))
    except RuntimeError as fault:
        if str(fault).startswith("Failed to record sync event: duplicate event id: "):
            return False
        raise
    return True


def runtime_config(args: argparse.Namespace) -> str:
    folder = os.path.join(args.folder, "sync")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    return json.dumps({
        "sequencer_base_url": args.sequencer,
        "agent_key_id": 1,
        "auth": {"type": "bearer_token", "value": args.token},
        "engine": {
            "agent_id": args.name, "tenant_id": "demo", "store_id": "main",
            "buffer_capacity": 1000, "batch_size": args.batch_size, "outbox_capacity": 10000,
            # The newest confirmations, no more: the one of the newest sale makes
            # the runtime refuse it at the next start, and the state file that
            # every push rewrites stays small without draining them.
            "confirmation_capacity": args.batch_size,
            "outbox_path": os.path.join(folder, "outbox.json"),
            "commitment_trust": {"signer_trust": "pinned_keys", "trusted_signer_public_keys": [args.signer]},
        },
    })


def push_all(sync: ke.SyncRuntime) -> None:
    """One push sends one batch of at most batch_size events: push until
    nothing is pending. A push that meets an event the sequencer could never
    take (one without a signature) moves it to the dead letters and raises;
    the next push goes on with the others. Transport failures raise."""
    while sync.pending_count > 0:
        before = sync.pending_count
        try:
            sync.push()
        except RuntimeError as fault:
            if "invalid event: " not in str(fault):
                raise
            print(f"push: {fault}", file=sys.stderr)
        if sync.pending_count >= before:
            return  # refused for now (retryable): a later push sends them again


def book_pulled(shop: ke.Commerce, sync: ke.SyncRuntime, till: str) -> int:
    """Books the other tills' sales the runtime has pulled, then drains the
    buffer; returns how many it booked."""
    booked = 0
    for event in sync.buffered_events():
        sale = json.loads(event.payload_json)
        if event.event_type != SALE_EVENT or sale.get("till") == till:
            continue
        book_sale(shop, sale["sale"], sale["total"])
        booked += 1
    sync.drain_buffer()
    return booked


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True, help="the till's agent id, e.g. till-a")
    parser.add_argument("--folder", required=True, help="the till's own folder")
    parser.add_argument("--sequencer", required=True, help="the sequencer's base URL")
    parser.add_argument("--signer", required=True, help="the sequencer's public key, as it printed it")
    parser.add_argument("--token", required=True, help="the credential the sequencer takes")
    parser.add_argument("--secret", required=True, help="the tills' shared signing secret")
    parser.add_argument("--sales", type=int, default=10, help="book sales 1 to this number")
    parser.add_argument("--batch-size", type=int, default=5, help="the most events one push sends")
    args = parser.parse_args(argv)

    os.makedirs(args.folder, mode=0o700, exist_ok=True)
    shop = ke.Commerce(os.path.join(args.folder, "shop.db"))
    sync = ke.SyncRuntime(runtime_config(args))

    # A crash between the two stores leaves at most the newest booked sale
    # without its event: offer it again under its id (refused while the
    # runtime still holds its confirmation).
    booked = booked_sales(shop)
    own = sorted(int(name.rsplit("/", 1)[1]) for name in booked if name.startswith(args.name + "/"))
    if own:
        name = sale_name(args.name, own[-1])
        record_sale(sync, args.name, name, booked[name].amount_exact, args.secret)

    for number in range((own[-1] if own else 0) + 1, args.sales + 1):
        name = sale_name(args.name, number)
        total = sale_total(args.name, number)
        book_sale(shop, name, total)
        record_sale(sync, args.name, name, total, args.secret)
        try:
            sync.push()
        except RuntimeError as fault:  # offline: the sale waits in the outbox
            print(f"push: {fault}", file=sys.stderr)

    push_all(sync)
    while True:
        result = sync.full_sync()
        book_pulled(shop, sync, args.name)
        if not result.pull.has_more:
            break
    push_all(sync)
    head = sync.refresh_remote_head()
    print(json.dumps({
        "till": args.name, "sales_booked": len(booked_sales(shop)), "pending": sync.pending_count,
        "dead_letters": sync.dead_letter_count, "remote_head": head.remote_head, "state_root": head.state_root,
    }), flush=True)
    # Dead letters stay in the state file until drained, and every save
    # rewrites that file: a till that keeps them slows down. Confirmations are
    # kept (at most confirmation_capacity), for the check at the next start.
    for letter in sync.drain_dead_letters():
        print(f"dead letter {letter.event.id}: {letter.rejection.reason}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
