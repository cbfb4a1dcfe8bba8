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

# --- Catalog: a few products with variants on a database file -------------
import os
import tempfile

shop = ke.Commerce(os.path.join(tempfile.mkdtemp(prefix="kestrune_demo_"), "shop.db"))
Variant = ke.CreateProductVariantInput
shop.products.create("Classic Tee", "Soft cotton tee",
                     [Variant("TEE-RED-M", 19.99, name="Red / M"), Variant("TEE-BLU-L", 21.5, name="Blue / L")])
shop.products.create("Café Mug", variants=[Variant("MUG-01", 12.0, compare_at_price=15.0)])
shop.products.create("Canvas Cap", variants=[Variant("CAP-02", 24.0)])
print(f"\ncatalog: {shop.products.count()} products")
for product in shop.products.list():
    print(" ", product, "created", product.created_at)
variant = shop.products.get_variant_by_sku("TEE-RED-M")
print("  lookup TEE-RED-M:", variant, "exact price", variant.price_exact)
