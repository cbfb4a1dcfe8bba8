"""A till of a shop with several tills: it books its sales in its own
Commerce file, sends them to the shop's sequencer through a SyncRuntime, and
books the other tills' sales it pulls back, so that after a full sync every
till's file holds every sale of the shop, each once.

    python examples/sync_tills/till.py --name till-a --folder DIR \\
        --sequencer http://127.0.0.1:PORT --signer KEY --token TOKEN \\
        --secret SECRET --sales 12

DIR holds the till's shop file (shop.db) and its sync folder (sync/, private
to the user), and belongs to this till alone: a copy of it is not a new till
(it has the same agent id and makes the same event ids). Sales 1 to --sales
are booked (those already booked are not booked again), each one pushed as
it is made; then the till pushes until nothing is pending, runs a full sync,
checks the sequencer's signed head against the pinned key (--signer, the key
the sequencer printed), books what it pulled and prints one JSON line of
what it holds. A sync error other than the sequencer being out of reach
while it sells stops the till, with the error's text and exit status 2.

The Commerce file and the sync outbox are two stores, and no transaction
spans both. Every write is therefore made so that it can be made again:
- the till counts its own sales in a file of its sync folder
  (own_sales.json: the number and total of the newest sale it began), never
  from the shop file, which fills with the other tills' sales. A sale is
  noted there first, then booked as a payment whose idempotency key is the
  sale's name ("sale/<till>/<n>"), then recorded in the outbox under an
  event id made from that name. A crash between these steps leaves at most
  the newest sale unbooked or unrecorded; at start the till books and
  records it again. The runtime refuses an id while it holds the event
  (pending, dead-lettered, or confirmed and its confirmation not yet
  drained), so the till keeps its newest confirmations (a small
  confirmation_capacity, never drained) and a sale recorded and
  acknowledged is not recorded again. Once its confirmation is gone
  (drained, or dropped for newer ones), the runtime takes the id again and
  the push sends the sale again: the sequencer, which must deduplicate by
  event id, acknowledges it under its first number.
- the sequencer deduplicates by event id, so an event pushed again after a
  lost answer (the till stopped while its push waited) is stored once.
- push and pull check no signature: only a head refresh checks the
  sequencer's commitment against the pinned key. The till books pulled
  sales only after a refresh whose verified commitment covers every event
  it pulled.
- a pulled sale is booked only when its name (the event's entity id), its
  payload's sale and till and the event's source_agent_id agree, and never
  under this till's own name. With one secret shared by every till, as
  here, any holder of it can still pose as another till (a real sequencer
  checks each till's own key against source_agent_id); a sale that comes
  again with another total than the one booked is refused, not booked.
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
from typing import cast

import kestrune_embedded as ke

SALE_EVENT = "sale.recorded"
SALE_ENTITY = "sale"
# Event ids are made from sale names under this namespace, so that a sale
# offered twice is offered under one id.
SALE_NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "https://example.com/kestrune/till-sale")
# How the shop file refuses a pulled sale it cannot book as sent.
REFUSED_BOOKINGS = ("Failed to create payment: Conflict: ", "Failed to create payment: Invalid input: ")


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


class TillStopped(Exception):
    """A sync error the till does not wait out: it stops with the error's text."""


def own_sales_path(folder: str) -> str:
    return os.path.join(folder, "sync", "own_sales.json")


def last_own_sale(folder: str) -> tuple[int, str]:
    """The number and total of the newest sale this till began; (0, "") for a new till."""
    try:
        with open(own_sales_path(folder), encoding="utf-8") as file:
            noted = json.load(file)
    except FileNotFoundError:
        return 0, ""
    return int(noted["last"]), str(noted["total"])


def begin_sale(folder: str, number: int, total: str) -> None:
    """Notes the sale as this till's newest before it is booked anywhere: written whole to a new
    file that then takes the old one's place, so a crash leaves one or the other."""
    path = own_sales_path(folder)
    staged = path + ".new"
    descriptor = os.open(staged, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as file:
        json.dump({"last": number, "total": total}, file)
        file.flush()
        os.fsync(file.fileno())
    os.replace(staged, path)
    folder_descriptor = os.open(os.path.dirname(path), os.O_RDONLY)
    try:
        os.fsync(folder_descriptor)
    finally:
        os.close(folder_descriptor)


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


def offline(fault: RuntimeError) -> bool:
    """The request failed or its answer did not fit (the sequencer out of reach, say): nothing
    changed, and the events wait in the outbox for a later push."""
    return ": transport error: " in str(fault)


def report_refusals(result: ke.SyncPushResult) -> None:
    # Refused for now (retryable: sent again) or for good (a dead letter).
    for rejection in result.rejections:
        print(f"push: refused {rejection.event_id}: {rejection.code} {rejection.reason}"
              f" (retryable: {rejection.retryable})", file=sys.stderr)


def push_all(sync: ke.SyncRuntime) -> None:
    """One push sends one batch of at most batch_size events: push until
    nothing is pending, printing what the sequencer refused. A push that meets an
    event the sequencer could never take (one without a signature) moves it
    to the dead letters and raises; the next push goes on with the others.
    Other failures stop the till."""
    while sync.pending_count > 0:
        before = sync.pending_count
        try:
            report_refusals(sync.push())
        except RuntimeError as fault:
            if "invalid event: " not in str(fault):
                raise TillStopped(str(fault)) from None
            print(f"push: {fault}", file=sys.stderr)
        if sync.pending_count >= before:
            return  # refused for now (retryable): a later push sends them again


def pulled_sale(event: ke.SyncEvent, till: str) -> tuple[str, str] | None:
    """The name and total of another till's sale, when the event's name, its payload's sale and till
    and the event's source_agent_id agree; None for this till's own sales and anything else."""
    if event.event_type != SALE_EVENT or event.entity_type != SALE_ENTITY:
        return None
    sale: object = json.loads(event.payload_json)
    if not isinstance(sale, dict):
        return None
    fields = cast("dict[str, object]", sale)
    name, owner, total = fields.get("sale"), fields.get("till"), fields.get("total")
    if not (isinstance(name, str) and isinstance(owner, str) and isinstance(total, str)) or owner == till:
        return None
    number = name.removeprefix(owner + "/")
    if not (number.isascii() and number.isdigit()) or name != sale_name(owner, int(number)) or number == "0":
        return None  # not a sale name of the till it names
    if event.entity_id != name or event.source_agent_id != owner:
        return None
    return name, total


def verify_head(sync: ke.SyncRuntime) -> None:
    """Push and pull take what the server at the URL serves: before the pulled sales are booked, the
    head's commitment must verify against the pinned key and cover every event pulled."""
    try:
        head = json.loads(sync.refresh_remote_head_json())
    except RuntimeError as fault:
        raise TillStopped(str(fault)) from None
    status = sync.status()
    if status.remote_rollback_from is not None:
        # Kept from an earlier run: the sequencer's later heads may be back
        # above the cursor, but the events it lost are still missing here.
        raise TillStopped(f"the sequencer lost events it had acknowledged (it reported head "
                          f"{status.remote_rollback_to}, below sequence {status.remote_rollback_from}): "
                          f"its events must be restored, or the tills moved to new sync folders")
    manifest = head.get("commitment_manifest")
    covered = manifest["remote_head"] if manifest else 0
    if covered < sync.remote_cursor:
        raise TillStopped(f"the sequencer's signed head covers events up to {covered}, but events up to "
                          f"{sync.remote_cursor} were pulled: they are not booked")


def book_pulled(shop: ke.Commerce, sync: ke.SyncRuntime, till: str) -> int:
    """Books the other tills' sales the runtime has pulled, then drains the
    buffer; returns how many it booked."""
    booked = 0
    for event in sync.buffered_events():
        sale = pulled_sale(event, till)
        if sale is None:
            if event.source_agent_id != till:
                print(f"pulled: not a sale of the till it names, not booked: {event.entity_id}"
                      f" from {event.source_agent_id}", file=sys.stderr)
            continue
        try:
            book_sale(shop, *sale)
        except (RuntimeError, ValueError) as fault:
            # Booked before with another total, or no amount: not this sale. Any
            # other failure stops the till with the buffer kept, to book again.
            if not (isinstance(fault, ValueError) or str(fault).startswith(REFUSED_BOOKINGS)):
                raise
            print(f"pulled: sale {sale[0]} refused: {fault}", file=sys.stderr)
            continue
        booked += 1
    sync.drain_buffer()
    return booked


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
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
    try:
        return run(args, shop, sync)
    except TillStopped as fault:
        print(f"{args.name} stopped: {fault}", file=sys.stderr, flush=True)
        return 2


def run(args: argparse.Namespace, shop: ke.Commerce, sync: ke.SyncRuntime) -> int:
    # A crash between the till's steps leaves at most its newest sale unbooked
    # or without its event: book it and offer it again under its id (booking
    # returns the payment already made; recording is refused while the
    # runtime still holds the event).
    last, total = last_own_sale(args.folder)
    if last:
        name = sale_name(args.name, last)
        book_sale(shop, name, total)
        record_sale(sync, args.name, name, total, args.secret)

    for number in range(last + 1, args.sales + 1):
        name = sale_name(args.name, number)
        total = sale_total(args.name, number)
        begin_sale(args.folder, number, total)
        book_sale(shop, name, total)
        record_sale(sync, args.name, name, total, args.secret)
        try:
            report_refusals(sync.push())
        except RuntimeError as fault:
            if not (offline(fault) or "invalid event: " in str(fault)):
                raise TillStopped(str(fault)) from None
            print(f"push: {fault}", file=sys.stderr)  # the sale waits in the outbox

    push_all(sync)
    while True:
        try:
            result = sync.full_sync()
        except RuntimeError as fault:
            raise TillStopped(str(fault)) from None
        verify_head(sync)
        book_pulled(shop, sync, args.name)
        if not result.pull.has_more:
            break
    push_all(sync)
    verify_head(sync)
    own, _ = last_own_sale(args.folder)
    print(json.dumps({
        "till": args.name, "own_sales": own, "sales_booked": shop.payments.count(), "pending": sync.pending_count,
        "dead_letters": sync.dead_letter_count, "remote_head": sync.remote_head,
        "state_root": sync.remote_state_root,
    }), flush=True)
    # Dead letters stay in the state file until drained, and every save
    # rewrites that file: a till that keeps them slows down. Confirmations are
    # kept (at most confirmation_capacity), for the check at the next start.
    for letter in sync.drain_dead_letters():
        print(f"dead letter {letter.event.id}: {letter.rejection.reason}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
