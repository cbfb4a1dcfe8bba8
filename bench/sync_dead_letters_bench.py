"""What undrained dead letters cost a till: every pull (like every push and
head refresh) rewrites the runtime's state file whole, dead letters and all.

A pull against the example loopback sequencer (examples/sync_tills/), with
no dead letters (the baseline), with DEAD_LETTERS of them held, and after
drain_dead_letters(). The dead letters are made the way a till makes them:
events recorded without a signature, which a push sets aside.

    .venv/bin/python bench/sync_dead_letters_bench.py
"""
import json
import os
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

import kestrune_embedded as ke

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples" / "sync_tills"))
import sequencer as loopback  # noqa: E402

DEAD_LETTERS = 7000
PULLS = 60


def open_runtime(url, key, folder):
    os.makedirs(folder, mode=0o700, exist_ok=True)
    return ke.SyncRuntime(json.dumps({"sequencer_base_url": url, "agent_key_id": 1, "engine": {
        "agent_id": "bench-till", "tenant_id": "demo", "store_id": "main", "buffer_capacity": 1000,
        "batch_size": 500, "outbox_capacity": DEAD_LETTERS + 1, "outbox_path": os.path.join(folder, "outbox.json"),
        "commitment_trust": {"signer_trust": "pinned_keys", "trusted_signer_public_keys": [key]}}}))


def pull_ms(rt):
    times = []
    for _ in range(PULLS):
        start = time.perf_counter()
        rt.pull()
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.99) - 1]


def main():
    key = loopback.Ed25519Key(os.urandom(32))
    server = loopback.Server(0, loopback.Sequencer(key, None, None, 0.0))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        folder = tempfile.mkdtemp()
        rt = open_runtime(url, key.public_key.hex(), folder)
        median, p99 = pull_ms(rt)
        print(f"pull, no dead letters (baseline): median {median:.2f} ms, p99 {p99:.2f} ms")
        for i in range(DEAD_LETTERS):
            rt.record("sale.recorded", "sale", f"s{i}", json.dumps({"sale": i, "note": "x" * 40}))
        while rt.pending_count:
            try:
                rt.push()
            except RuntimeError:
                pass  # each push sets its unsigned batch aside
        state_kb = os.path.getsize(os.path.join(folder, "outbox.state.json")) // 1024
        median, p99 = pull_ms(rt)
        print(f"pull, {rt.dead_letter_count} dead letters held ({state_kb} KB state file): "
              f"median {median:.2f} ms, p99 {p99:.2f} ms")
        rt.drain_dead_letters()
        median, p99 = pull_ms(rt)
        print(f"pull, after drain_dead_letters(): median {median:.2f} ms, p99 {p99:.2f} ms")
    finally:
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    main()
