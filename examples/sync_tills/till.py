"""A till of a shop with several tills: it books its sales in its own
Commerce file, sends them to the shop's sequencer through a SyncRuntime, and
books the other tills' sales it pulls back, so that after a full sync every
till's file holds every sale of the shop, each once.

    SYNC_TILLS_TOKEN=... SYNC_TILLS_SECRET=... python examples/sync_tills/till.py \\
        --name till-a --folder DIR --sequencer http://127.0.0.1:PORT --signer KEY --sales 12

The sequencer's token and the tills' shared secret come from the
environment (SYNC_TILLS_TOKEN, SYNC_TILLS_SECRET) or from files of mode 0600
(--token-file, --secret-file); --token and --secret take them on the
command line, where every local user reads them in the process list, for a
throwaway run only.

DIR holds the till's shop file (shop.db) and its sync folder (sync/, private
to the user), and belongs to this till alone: a copy of it is not a new till
(it has the same agent id and makes the same event ids). Sales 1 to --sales
are booked (those already booked are not booked again), each one pushed as
it is made once the sequencer's signed head has verified against the pinned
key (--signer, the key the sequencer printed); then the till pushes until
nothing is pending, runs a full sync, checks the signed head again, books
what it pulled and prints one JSON line of what it holds. A sync error other than the sequencer being out of reach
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
  sequencer's commitment against the pinned key. The till therefore pushes
  and pulls nothing before a head refresh has verified (a server at the URL
  that is not the sequencer and cannot sign takes no sale and moves no
  cursor), and books pulled sales only after a refresh whose verified
  commitment covers every event it pulled. A covering commitment says only
  that the holder of the pinned key signed a head at or above the numbers
  pulled: it does not say that the pulled events are the ones it holds
  (the runtime does not recompute the state root from them). A server that
  passes the sequencer's signed head on and serves pages of its own can
  change a pulled sale's payload (its payload hash to match); so the till
  also checks each pulled sale's signature with the shared secret, as the
  sequencer checks it, and books none that does not verify.
- such a server can also move the cursor: an unsigned event at sequence
  1,000,000 is taken in by the pull, and the head refresh after it stops
  the till with "sequencer lost events it had acknowledged: it reports
  head <head>, below sequence 1000000 ...", as does every later run against
  the real sequencer: the runtime cannot take a cursor back. Nothing pulled
  in that run is booked. The operator stops the till (one runtime at a
  time may hold a sync folder), moves the till's sync folder aside and
  starts the till again, with a --sales at least that of its last run.
  What its pull buffer still holds was pulled with no verified head
  covering it, so it is not booked and goes aside with the folder: every
  till records its own sales again on new sync files, so they are pulled
  again from there. (A host that books its buffer before the head check
  books and drains it first: docs/sync.md, "Moving a till to new sync
  files".) On a new sync folder the till keeps its shop file (every
  sale booked) and nothing else: own_sales.json, the outbox, the state file
  and refused_sales.json are gone, so it counts from 0 again, books sales 1
  to --sales again (each idempotency key returns the payment already made),
  records each again under its event id (the sequencer acknowledges those it
  holds under their first numbers and stores the others) and pulls
  everything from 1 (booking a pulled sale again returns its payment). The
  same holds for recovering from a sequencer that lost events.
- a sale the sequencer refused for good (signed with a mistyped --secret)
  is a dead letter, which no other till has. The till keeps its dead
  letters and reports them; at the next start it discards each of its own
  and records the sale again under the same id with the secret of that run
  (a requeue would send the refused signature again: it is inside the
  event). The sequencer never stored the refused event, so it takes the id
  as new. A sale refused again (its id held with other content) is a dead
  letter again and reported at every run.
- each event is signed over its event id, entity type and id, event type,
  tenant, store and source agent together with its payload hash (sign), and
  the sequencer checks all of them: a signed payload cannot be sent again
  under another event id (this till's next ones, say), entity or source by
  a peer that holds only the sequencer's token.
- a pulled sale is booked only when its name (the event's entity id), its
  payload's sale and till and the event's source_agent_id agree, and never
  under this till's own name. With one secret shared by every till, as
  here, any holder of it can still pose as another till (a real sequencer
  checks each till's own key against source_agent_id); a sale that comes
  again with another total than the one booked is refused, not booked.
- every value of a pulled event is outside input, also here: a sale whose
  number has 5,000 digits, a payload Python cannot read, a member of
  another type or missing, or a total that is not an amount as the tills
  write them (12.34: negative, zero, NaN, 1e400, beyond 12 digits) is
  reported on standard error and drained with the other pulled events,
  never booked, and the till goes on. Only a failure of the shop file
  itself stops it, with the buffer kept to book again.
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
import re
import stat
import sys
import uuid
from typing import cast

import kestrune_embedded as ke

SALE_EVENT = "sale.recorded"
SALE_ENTITY = "sale"
# Event ids are made from sale names under this namespace, so that a sale
# offered twice is offered under one id.
SALE_NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "https://example.com/kestrune/till-sale")
TENANT_ID, STORE_ID = "demo", "main"
# Where the token and the secret are read from when no option gives them.
TOKEN_ENV = "SYNC_TILLS_TOKEN"
SECRET_ENV = "SYNC_TILLS_SECRET"
# How the shop file refuses a pulled sale it cannot book as sent.
REFUSED_BOOKINGS = ("Failed to create payment: Conflict: ", "Failed to create payment: Invalid input: ")
# What a pulled sale must be to be booked: a sale number (no leading zero, at most 18 digits) of a till
# whose name is one a till may have, and a total as sale_total writes it.
SALE_NUMBER = re.compile(r"[1-9][0-9]{0,17}", re.ASCII)
MAX_TILL_NAME = 100
# A till's name, its own (--name) and a pulled sale's alike: ASCII letters, digits and "._-", starting
# with a letter or digit, so that no name can pose as another by look-alike or invisible characters
# ("t\u0456ll-a" for till-a) or carry a line break or a control character into the shop file and the
# reports.
TILL_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,%d}" % (MAX_TILL_NAME - 1), re.ASCII)
AMOUNT = re.compile(r"(0|[1-9][0-9]{0,11})\.[0-9]{2}", re.ASCII)
AMOUNT_ZERO = re.compile(r"0\.00", re.ASCII)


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


def write_whole(path: str, document: object) -> None:
    """Written whole to a new file that then takes the old one's place, so a crash leaves one or the other."""
    staged = path + ".new"
    descriptor = os.open(staged, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as file:
        json.dump(document, file)
        file.flush()
        os.fsync(file.fileno())
    os.replace(staged, path)
    folder_descriptor = os.open(os.path.dirname(path), os.O_RDONLY)
    try:
        os.fsync(folder_descriptor)
    finally:
        os.close(folder_descriptor)


def begin_sale(folder: str, number: int, total: str) -> None:
    """Notes the sale as this till's newest before it is booked anywhere."""
    write_whole(own_sales_path(folder), {"last": number, "total": total})


def refused_sales_path(folder: str) -> str:
    return os.path.join(folder, "sync", "refused_sales.json")


def sign(secret: str, event_id: str, entity_type: str, entity_id: str, event_type: str, source_agent_id: str,
         payload_hash: str, tenant_id: str = TENANT_ID, store_id: str = STORE_ID) -> str:
    """The signature the sequencer checks (the engine carries it unchecked): over the event's id, entity,
    type, tenant, store and source agent with its payload hash, so that it holds for this event alone."""
    message = json.dumps([event_id, entity_type, entity_id, event_type, tenant_id, store_id, source_agent_id,
                          payload_hash], separators=(",", ":")).encode("utf-8")
    return "hmac-sha256:" + hmac.new(secret.encode(), message, hashlib.sha256).hexdigest()


def record_sale(sync: ke.SyncRuntime, till: str, name: str, total: str, secret: str) -> bool:
    """Records the sale's event in the outbox; False when the runtime holds
    that event already."""
    payload = json.dumps({"sale": name, "till": till, "total": total, "currency": "USD"})
    payload_hash = ke.payload_plain_hash(payload).hex()
    event_id = str(uuid.uuid5(SALE_NAMESPACE, name))
    event = {
        "id": event_id,
        "sequence": 0,
        "event_type": SALE_EVENT,
        "entity_type": SALE_ENTITY,
        "entity_id": name,
        "payload": json.loads(payload),
        "hash": payload_hash,
        "signature": sign(secret, event_id, SALE_ENTITY, name, SALE_EVENT, till, payload_hash),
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
            "agent_id": args.name, "tenant_id": TENANT_ID, "store_id": STORE_ID,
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


def signed_by_a_till(event: ke.SyncEvent, secret: str) -> bool:
    """The event's signature is the one a till holding the shared secret makes for it, as the sequencer
    checks it: a payload rewritten on the way (with a payload hash to match), or a signed payload under
    another id, entity or source, does not verify."""
    if event.signature is None or event.source_agent_id is None:
        return False
    try:
        expected = sign(secret, str(event.id), event.entity_type, event.entity_id, event.event_type,
                        event.source_agent_id, ke.payload_plain_hash(event.payload_json).hex())
        return hmac.compare_digest(expected.encode(), event.signature.encode())
    except (ValueError, UnicodeError):
        return False  # a payload or signature no till could have made


def shown(text: str) -> str:
    """A pulled text as a report line shows it: its first 60 characters, quoted and escaped, so that
    what another till sent can neither flood the report nor pose as lines of its own."""
    return json.dumps(text if len(text) <= 60 else text[:60] + "...")


def sale_of(event: ke.SyncEvent) -> tuple[str, str, str] | None:
    """The name, till and total of the sale an event carries, when the event's name, its payload's sale
    and till and the event's source_agent_id agree; None for anything else. Every value of a pulled
    event is outside input: a payload that Python cannot read (a number past its digit limit), a
    member of another type, a sale number of 5,000 digits or a till name no till may have (TILL_NAME) is no
    sale, never an exception."""
    if event.event_type != SALE_EVENT or event.entity_type != SALE_ENTITY:
        return None
    try:
        sale: object = json.loads(event.payload_json)
    except (ValueError, RecursionError):
        return None
    if not isinstance(sale, dict):
        return None
    fields = cast("dict[str, object]", sale)
    name, owner, total = fields.get("sale"), fields.get("till"), fields.get("total")
    if not (isinstance(name, str) and isinstance(owner, str) and isinstance(total, str)):
        return None
    number = name.removeprefix(owner + "/")
    if not TILL_NAME.fullmatch(owner) or number == name or not SALE_NUMBER.fullmatch(number):
        return None  # not a sale name of the till it names
    if event.entity_id != name or event.source_agent_id != owner:
        return None
    return name, owner, total


def amount_refusal(total: str) -> str | None:
    """Why a pulled sale's total is not booked, or None for an amount as the tills write them (digits, a
    point and two decimals, above zero, at most 12 digits before the point): a negative or zero total,
    NaN, 1e400 or an amount beyond any till's are outside input, never booked as given."""
    if not AMOUNT.fullmatch(total):
        return f"its total {shown(total)} is not an amount of the form 12.34"
    if AMOUNT_ZERO.fullmatch(total):
        return "its total is zero"
    return None


def pulled_sale(event: ke.SyncEvent, till: str, secret: str) -> tuple[str, str] | None:
    """The name and total of another till's sale, when its event agrees with itself (sale_of) and its
    signature verifies under the shared secret; None for this till's own sales and anything else."""
    sale = sale_of(event)
    if sale is None or sale[1] == till or not signed_by_a_till(event, secret):
        return None
    return sale[0], sale[2]


def verify_head(sync: ke.SyncRuntime, while_selling: bool = False) -> bool:
    """Push and pull take what the server at the URL serves: before the till pushes or pulls, and
    before it books what it pulled, the head's commitment must verify against the pinned key and cover
    every event pulled. True once it does; False only while selling with the sequencer out of reach
    (the sales wait in the outbox). Anything else stops the till."""
    try:
        head = json.loads(sync.refresh_remote_head_json())
    except RuntimeError as fault:
        if while_selling and offline(fault):
            return False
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
    return True


def book_pulled(shop: ke.Commerce, sync: ke.SyncRuntime, till: str, secret: str) -> int:
    """Books the other tills' sales the runtime has pulled, then drains the
    buffer; returns how many it booked. A pulled event it cannot read or
    book is reported and drained with the others: what one event holds
    never stops the till. Only a failure of the shop file itself stops it,
    with the buffer kept, to book again."""
    booked = 0
    for event in sync.buffered_events():
        sale = pulled_sale(event, till, secret)
        if sale is None:
            if event.source_agent_id != till:
                print(f"pulled: not a sale of the till it names, or not signed with the shared secret, not "
                      f"booked: {shown(event.entity_id)} from {shown(event.source_agent_id or '')}",
                      file=sys.stderr)
            continue
        name, total = sale
        why = amount_refusal(total)
        if why is not None:
            print(f"pulled: sale {shown(name)} refused: {why}", file=sys.stderr)
            continue
        try:
            book_sale(shop, name, total)
        except (RuntimeError, ValueError) as fault:
            # Booked before with another total: not this sale. Any other
            # failure stops the till with the buffer kept, to book again.
            if not (isinstance(fault, ValueError) or str(fault).startswith(REFUSED_BOOKINGS)):
                raise
            print(f"pulled: sale {shown(name)} refused: {fault}", file=sys.stderr)
            continue
        booked += 1
    sync.drain_buffer()
    return booked


def record_refused_again(sync: ke.SyncRuntime, folder: str, till: str, secret: str) -> None:
    """The sequencer refused these sales for good (signed with a mistyped secret, say), so no other till
    has them. The signature is inside the event, so sending it again would be refused again: each of
    this till's own sales among the dead letters is discarded and recorded anew, under its id, signed
    with the secret of this run. The sequencer stored none of them, so it takes the id as new; a sale it
    refuses again (its id held with other content) is a dead letter again, reported at the end.
    The runtime takes the id again only once its dead letter is gone, so the sales are first noted in
    a file of the sync folder: a crash between discarding and recording records them at the next start."""
    path = refused_sales_path(folder)
    try:
        with open(path, encoding="utf-8") as file:
            noted = [(str(name), str(total)) for name, total in json.load(file)]
    except FileNotFoundError:
        noted = []
    letters = []
    for letter in sync.dead_letters():
        sale = sale_of(letter.event)
        if sale is not None and sale[1] == till:
            letters.append(letter.event.id)
            noted.append((sale[0], sale[2]))
    if not noted:
        return
    write_whole(path, noted)
    for event_id in letters:
        sync.discard_dead_letter(event_id)
    for name, total in noted:
        record_sale(sync, till, name, total, secret)  # False: recorded before a crash, still held
    os.remove(path)


def read_private_file(path: str) -> str:
    """A secret kept in a file of the user's own that no one else may read
    (mode 0600), its trailing line break dropped."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError as error:
        raise SystemExit(f"{path}: cannot be read ({error.strerror}; a link is not followed)")
    with os.fdopen(descriptor, encoding="utf-8") as file:
        facts = os.fstat(file.fileno())
        if not stat.S_ISREG(facts.st_mode):
            raise SystemExit(f"{path}: not a regular file")
        if facts.st_uid != os.getuid():
            raise SystemExit(f"{path}: belongs to another user")
        if facts.st_mode & 0o077:
            raise SystemExit(f"{path}: mode {stat.S_IMODE(facts.st_mode):04o} lets others read it; "
                             f"make it 0600 (chmod 600 {path})")
        text = file.read().rstrip("\r\n")
    if not text:
        raise SystemExit(f"{path}: empty")
    return text


def secret_from(parser: argparse.ArgumentParser, given: str | None, path: str | None, variable: str,
                what: str) -> str:
    """The option's value (a throwaway run), else the file's, else the environment's."""
    if given is not None:
        return given
    if path is not None:
        return read_private_file(path)
    value = os.environ.get(variable)
    if not value:
        parser.error(f"{what} is needed: set {variable}, or give a file of mode 0600")
    return value


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    parser.add_argument("--name", required=True, help="the till's agent id, e.g. till-a")
    parser.add_argument("--folder", required=True, help="the till's own folder")
    parser.add_argument("--sequencer", required=True, help="the sequencer's base URL")
    parser.add_argument("--signer", required=True, help="the sequencer's public key, as it printed it")
    token = parser.add_mutually_exclusive_group()
    token.add_argument("--token-file", help=f"a file of mode 0600 holding the credential the sequencer takes "
                                            f"(else the variable {TOKEN_ENV})")
    token.add_argument("--token", help="the credential on the command line, where every local user reads it in "
                                       "the process list: for a throwaway run only")
    secret = parser.add_mutually_exclusive_group()
    secret.add_argument("--secret-file", help=f"a file of mode 0600 holding the tills' shared signing secret "
                                              f"(else the variable {SECRET_ENV})")
    secret.add_argument("--secret", help="the tills' shared signing secret on the command line, where every "
                                         "local user reads it: for a throwaway run only")
    parser.add_argument("--sales", type=int, default=10, help="book sales 1 to this number")
    parser.add_argument("--batch-size", type=int, default=5, help="the most events one push sends")
    args = parser.parse_args(argv)
    if not TILL_NAME.fullmatch(args.name):
        parser.error(f"--name {json.dumps(args.name)} is not a till's name: at most {MAX_TILL_NAME} ASCII letters, "
                     f"digits, '.', '_' or '-', starting with a letter or digit")
    args.token = secret_from(parser, args.token, args.token_file, TOKEN_ENV, "the sequencer's token")
    args.secret = secret_from(parser, args.secret, args.secret_file, SECRET_ENV, "the tills' secret")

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
    record_refused_again(sync, args.folder, args.name, args.secret)
    last, total = last_own_sale(args.folder)
    if last:
        name = sale_name(args.name, last)
        book_sale(shop, name, total)
        record_sale(sync, args.name, name, total, args.secret)

    # Nothing goes to the server at the URL before its head verifies: one that is not the
    # sequencer would take the sales (acknowledged, they are never sent again) and move the cursor.
    verified = False
    for number in range(last + 1, args.sales + 1):
        name = sale_name(args.name, number)
        total = sale_total(args.name, number)
        begin_sale(args.folder, number, total)
        book_sale(shop, name, total)
        record_sale(sync, args.name, name, total, args.secret)
        verified = verified or verify_head(sync, while_selling=True)
        if not verified:
            continue  # the sequencer is out of reach: the sale waits in the outbox
        try:
            report_refusals(sync.push())
        except RuntimeError as fault:
            if not (offline(fault) or "invalid event: " in str(fault)):
                raise TillStopped(str(fault)) from None
            print(f"push: {fault}", file=sys.stderr)  # the sale waits in the outbox

    if not verified:
        verify_head(sync)
    push_all(sync)
    while True:
        try:
            result = sync.full_sync()
        except RuntimeError as fault:
            raise TillStopped(str(fault)) from None
        verify_head(sync)
        book_pulled(shop, sync, args.name, args.secret)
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
    # The dead letters are kept, not drained: the next start records this
    # till's own refused sales again (record_refused_again). Confirmations are
    # kept (at most confirmation_capacity), for the check at the next start.
    for letter in sync.dead_letters():
        print(f"dead letter {letter.event.id} ({letter.event.entity_id}): {letter.rejection.code} "
              f"{letter.rejection.reason}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
