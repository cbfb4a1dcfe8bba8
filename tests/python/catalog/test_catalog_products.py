"""Products: create with variants, get, variant lookup by SKU, list and count,
their errors and texts, Unicode slugs and persistence across engines."""

import math

import pytest

import kestrune_embedded
from kestrune_embedded import CreateProductVariantInput as VariantInput

from catalog_support import RFC3339_UTC


def test_create_minimal_product(commerce, sql):
    p = commerce.products.create("Blue Shirt")
    assert (p.name, p.slug, p.description, p.status) == ("Blue Shirt", "blue-shirt", "", "draft")
    assert repr(p) == "Product(name='Blue Shirt', slug='blue-shirt', status='draft')"
    assert RFC3339_UTC.match(p.created_at) and p.created_at == p.updated_at
    assert sql("SELECT product_type, attributes, seo, version FROM products") == [("simple", "[]", None, 1)]
    assert sql("SELECT COUNT(*) FROM product_variants") == [(0,)]
    assert sql("SELECT slug FROM product_fts WHERE entity_id = ?", (p.id,)) == [("blue-shirt",)]


def test_create_with_variants_makes_the_first_default(commerce, sql):
    p = commerce.products.create(
        "Tee", "Soft", [VariantInput("T-1", 19.99), VariantInput("T-2", 5.0, name="Second", compare_at_price=7.5)]
    )
    assert p.description == "Soft"
    rows = sql("SELECT sku, name, price, compare_at_price, is_default, is_active FROM product_variants ORDER BY sku")
    assert rows == [("T-1", "T-1", "19.99", None, 1, 1), ("T-2", "Second", "5", "7.5", 0, 1)]
    v = commerce.products.get_variant_by_sku("T-2")
    assert (v.product_id, v.name, v.price, v.price_exact) == (p.id, "Second", 5.0, "5")
    assert (v.compare_at_price, v.compare_at_price_exact, v.is_default) == (7.5, "7.5", False)
    assert commerce.products.create("Empty", variants=()).slug == "empty"


@pytest.mark.parametrize(
    "name, slug",
    [
        ("Hello, World!", "hello-world"),
        ("  Café  Crème_2 ", "café-crème-2"),
        ("ΟΔΟΣ ΣΑΣ", "οδος-σας"),
        ("Straße ½", "straße-½"),
        ("日本 製品", "日本-製品"),
    ],
)
def test_unicode_slugs(commerce, name, slug):
    assert commerce.products.create(name).slug == slug


@pytest.mark.parametrize(
    "args, message",
    [
        (("   ",), "Failed to create product: Invalid input: name - cannot be empty"),
        (("!!!",), "Failed to create product: Invalid input: slug - cannot be empty"),
        (("P", None, [VariantInput("A", -1.0)]), "Failed to create product: Invalid input: price - cannot be negative"),
        (
            ("P", None, [VariantInput("A", 1.0, compare_at_price=-0.5)]),
            "Failed to create product: Invalid input: compare_at_price - cannot be negative",
        ),
        (
            ("P", None, [VariantInput("bad sku", -1.0)]),
            "Failed to create product: Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)",
        ),
        (
            ("P", None, [VariantInput("x" * 101, 1.0)]),
            "Failed to create product: Invalid input: sku - must be a valid SKU (alphanumeric, hyphens, underscores)",
        ),
        (
            ("P", None, [VariantInput("ABC", 1.0), VariantInput(" ABC ", 2.0)]),
            "Failed to create product: Validation error: duplicate product variant SKU:  ABC ",
        ),
    ],
)
def test_create_validation_fails_before_storage(commerce, sql, args, message):
    with pytest.raises(RuntimeError) as e:
        commerce.products.create(*args)
    assert str(e.value) == message
    assert sql("SELECT COUNT(*) FROM products") == [(0,)]


def test_sku_case_and_length_limits(commerce):
    commerce.products.create("Cased", variants=[VariantInput("abc", 1.0), VariantInput("ABC", 1.0)])
    commerce.products.create("Long", variants=[VariantInput("y" * 100, 0.0)])
    assert commerce.products.get_variant_by_sku("y" * 100).price_exact == "0"


def test_duplicates_in_storage_leave_nothing_behind(commerce, sql):
    commerce.products.create("Blue Shirt", variants=[VariantInput("TS-1", 1.0)])
    with pytest.raises(RuntimeError, match=r"^Failed to create product: Duplicate product slug: blue-shirt$"):
        commerce.products.create("Blue Shirt")
    with pytest.raises(RuntimeError, match=r"^Failed to create product: Duplicate SKU: TS-1$"):
        commerce.products.create("Other", variants=[VariantInput("NEW-1", 1.0), VariantInput("TS-1", 1.0)])
    assert sql("SELECT COUNT(*) FROM products") == [(1,)]
    assert sql("SELECT COUNT(*) FROM product_variants") == [(1,)]
    assert sql("SELECT COUNT(*) FROM product_fts") == [(1,)]
    # An archived product keeps its slug taken.
    sql("UPDATE products SET status = 'archived'")
    with pytest.raises(RuntimeError, match="Duplicate product slug: blue-shirt"):
        commerce.products.create("blue shirt")


@pytest.mark.parametrize(
    "price, compare, message",
    [
        (math.nan, None, "Invalid price: expected a finite decimal value"),
        (math.inf, None, "Invalid price: expected a finite decimal value"),
        (1e30, None, "Invalid price: expected a finite decimal value"),
        (1.0, -math.inf, "Invalid compare_at_price: expected a finite decimal value"),
    ],
)
def test_unconvertible_floats_raise_value_error(commerce, sql, price, compare, message):
    with pytest.raises(ValueError) as e:
        commerce.products.create("P", variants=[VariantInput("A", price, compare_at_price=compare)])
    assert str(e.value) == message
    assert sql("SELECT COUNT(*) FROM products") == [(0,)]


def test_argument_types(commerce):
    with pytest.raises(TypeError):
        commerce.products.create("P", variants="A-1")
    with pytest.raises(TypeError):
        commerce.products.create("P", variants=[("A-1", 1.0)])
    with pytest.raises(TypeError):
        commerce.products.create(42)
    with pytest.raises(TypeError):
        commerce.products.create()
    with pytest.raises(TypeError):
        commerce.products.get(None)
    with pytest.raises(TypeError):
        commerce.products.get_variant_by_sku(1)
    with pytest.raises(TypeError):
        commerce.products.list(1)


def test_get_by_id(commerce):
    p = commerce.products.create("Lamp")
    for form in (p.id, p.id.upper(), "{" + p.id + "}", "urn:uuid:" + p.id, p.id.replace("-", "")):
        assert commerce.products.get(form).id == p.id
    assert commerce.products.get("6f9619ff-8b86-d011-b42d-00c04fc964ff") is None
    for bad in ("abc", "", p.id + " "):
        with pytest.raises(ValueError) as e:
            commerce.products.get(bad)
        assert str(e.value) == "Invalid UUID"


def test_get_variant_by_sku_is_exact(commerce, sql):
    p = commerce.products.create("Tee", variants=[VariantInput("TS-1", 1.0)])
    sql("UPDATE product_variants SET price = '20.00', compare_at_price = '25.50'")
    v = commerce.products.get_variant_by_sku("TS-1")
    assert (v.price, v.price_exact, v.compare_at_price_exact) == (20.0, "20.00", "25.50")
    assert repr(v) == "ProductVariant(sku='TS-1', price=20)"
    assert commerce.products.get_variant_by_sku("ts-1") is None
    assert commerce.products.get_variant_by_sku(" TS-1") is None
    sql("UPDATE product_variants SET price = '19.99', is_active = 0")
    v = commerce.products.get_variant_by_sku("TS-1")  # inactive variants are found too
    assert repr(v) == "ProductVariant(sku='TS-1', price=19.99)" and v.product_id == p.id


def test_list_and_count(commerce, sql):
    assert commerce.products.list() == [] and commerce.products.count() == 0
    for name in ("Cherry", "apple", "Banana"):
        commerce.products.create(name)
    assert [p.name for p in commerce.products.list()] == ["Banana", "Cherry", "apple"]
    sql("UPDATE products SET status = 'archived' WHERE name = 'Cherry'")
    sql("UPDATE products SET status = 'active' WHERE name = 'apple'")
    assert [(p.name, p.status) for p in commerce.products.list()] == [("Banana", "draft"), ("apple", "active")]
    assert commerce.products.count() == 2
    assert isinstance(commerce.products.count(), int)


def test_list_orders_equal_names_by_id(commerce, sql):
    ids = ["ffffffff-0000-4000-8000-000000000000", "00000000-0000-4000-8000-000000000000"]
    for i, pid in enumerate(ids):
        sql("INSERT INTO products (id, name, slug) VALUES (?, 'Same', ?)", (pid, f"same-{i}"))
    commerce.products.create("Aardvark")
    assert [p.id for p in commerce.products.list()][1:] == sorted(ids)


def test_list_returns_the_first_500(commerce, sql):
    sql(
        "INSERT INTO products (id, name, slug) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('P%04d', i), printf('p%04d', i) FROM n"
    )
    listed = commerce.products.list()
    assert len(listed) == 500 and listed[0].name == "P0001" and listed[-1].name == "P0500"
    assert commerce.products.count() == 600


def test_stored_rows_that_do_not_read(commerce, sql):
    p = commerce.products.create("Odd")
    sql("UPDATE products SET status = 'ACTIVE'")
    assert commerce.products.get(p.id).status == "active"
    sql("UPDATE products SET status = 'active '")
    with pytest.raises(RuntimeError) as e:
        commerce.products.get(p.id)
    assert str(e.value) == (
        "Failed to get product: Database error: Conversion error from type Text at index: 0, "
        "Invalid kestrune_core::models::product::ProductStatus for product.status: 'active ' - "
        "Matching variant not found"
    )
    with pytest.raises(RuntimeError, match="^Failed to list products: Database error: Conversion error"):
        commerce.products.list()


def test_products_persist_across_engines(db_path):
    first = kestrune_embedded.Commerce(db_path)
    made = first.products.create("Kept", variants=[VariantInput("K-1", 2.5)])
    del first
    second = kestrune_embedded.Commerce(db_path)
    assert second.products.get(made.id).slug == "kept"
    assert second.products.get_variant_by_sku("K-1").price_exact == "2.5"
    assert second.products.count() == 1


def test_records_are_copies(commerce):
    p = commerce.products.create("Copy")
    with pytest.raises(AttributeError):
        p.name = "changed"
    assert commerce.products.get(p.id).name == "Copy"
