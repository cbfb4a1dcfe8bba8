"""Quick start: a tour of kestrune_embedded.

Canonicalises a JSON document the way the event-sync protocol does, hashes it,
and prints the Merkle root over a few payload hashes.
"""
import kestrune_embedded as ke

document = '{"sku": "TEE-RED-M", "price": "19.99", "tags": ["cotton", "red"], "qty": 3}'
canonical = ke.jcs_canonicalize(document)
print("canonical JSON:", canonical.decode())

payloads = [document, '{"sku": "MUG-01", "qty": 1}', '{"sku": "CAP-02", "qty": 2}']
hashes = [ke.payload_plain_hash(p) for p in payloads]
for p, h in zip(payloads, hashes):
    print("payload hash:", h.hex(), "<-", p)
print("Merkle root: ", ke.merkle_root(hashes).hex())
