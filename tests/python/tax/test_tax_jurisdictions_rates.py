import pytest

from db_template import seeded_day
from tax_support import new_id


def test_seeded_jurisdictions_are_reached_by_id_code_and_as_parents(commerce):
    tax = commerce.tax
    us = tax.get_jurisdiction_by_code("US")
    texas = tax.get_jurisdiction_by_code("US-TX")
    assert texas.parent_id == us.id
    assert tax.get_jurisdiction(texas.id).name == "Texas"
    assert tax.get_jurisdiction_by_code("us") is None
    assert tax.get_jurisdiction(new_id()) is None

    county = tax.create_jurisdiction("Harris County", "US-TX-HAR", "US", parent_id=texas.id,
                                     level="County", state_code="TX", county="Harris")
    assert county.parent_id == texas.id
    assert county.level == "county"
    assert county.active is True
    assert county.postal_codes == []
    assert county.created_at == county.updated_at

    rate = tax.create_rate(texas.id, 0.01, "Harris Transit", "2020-01-01")
    assert rate.jurisdiction_id == texas.id
    assert [r.name for r in tax.list_rates(jurisdiction_id=texas.id)] == ["Harris Transit", "Texas State Tax"]


def test_create_jurisdiction_errors_and_lenient_arguments(commerce):
    tax = commerce.tax
    with pytest.raises(RuntimeError) as e:
        tax.create_jurisdiction("Again", "US", "US")
    assert str(e.value) == "Failed to create jurisdiction: Conflict: UNIQUE constraint failed: tax_jurisdictions.code"
    with pytest.raises(RuntimeError) as e:
        tax.create_jurisdiction("Orphan", "ZZ-1", "ZZ", parent_id=new_id())
    assert str(e.value) == "Failed to create jurisdiction: Validation error: FOREIGN KEY constraint failed"
    # A parent that is not a UUID is dropped, an unknown level reads as country.
    j = tax.create_jurisdiction("Zed", "ZZ", "ZZ", parent_id="nope", level="province",
                               postal_codes=["12345", "67890"])
    assert j.parent_id is None and j.level == "country"
    assert j.postal_codes == ["12345", "67890"]
    with pytest.raises(TypeError):
        tax.create_jurisdiction("Zed", "ZY", "ZY", postal_codes="12345")
    with pytest.raises(TypeError):
        tax.create_jurisdiction("Zed", "ZX")
    with pytest.raises(ValueError) as e:
        tax.get_jurisdiction("not-a-uuid")
    assert str(e.value) == "Invalid UUID"


def test_list_jurisdictions_filters(commerce):
    tax = commerce.tax
    everything = tax.list_jurisdictions()
    assert len(everything) == 33
    us_rows = [j.code for j in everything if j.country_code == "US"]
    assert us_rows[0] == "US"
    states = tax.list_jurisdictions(level="STATE")
    assert len(states) == 23 and {j.level for j in states} == {"state"}
    # An unrecognised level filters on country.
    assert {j.level for j in tax.list_jurisdictions(level="planet")} == {"country"}
    assert [j.code for j in tax.list_jurisdictions(country_code="CA", state_code="QC")] == ["CA-QC"]
    assert len(tax.list_jurisdictions(active_only=True)) == 33
    with pytest.raises(TypeError):
        tax.list_jurisdictions(active_only=1)


def test_create_rate_conversions(commerce):
    tax = commerce.tax
    de = tax.get_jurisdiction_by_code("DE")
    r = tax.create_rate(de.id, 0.055, "Books", "2024-01-01", tax_type="VAT", product_category="Educational",
                        description="books", is_compound=True, priority=-2, effective_to="2024-12-31")
    assert (r.tax_type, r.product_category, r.rate, r.is_compound, r.priority) == ("vat", "educational", 0.055, True, -2)
    assert (r.effective_from, r.effective_to, r.description, r.active) == ("2024-01-01", "2024-12-31", "books", True)
    assert tax.get_rate(r.id).name == "Books"

    other = tax.create_rate(de.id, 1, "Defaults", "2024-01-01", tax_type="excise", product_category="gadgets",
                            effective_to="soon")
    assert (other.tax_type, other.product_category, other.effective_to, other.priority, other.is_compound) == (
        "sales_tax", "standard", None, 0, False)
    assert other.rate == 1.0


@pytest.mark.parametrize(
    "args, exc, text",
    [
        (("nope", 0.1, "X", "2024-01-01"), ValueError, "Invalid jurisdiction UUID"),
        (("nope", 0.1, "X", "garbage"), ValueError, "Invalid jurisdiction UUID"),
        ((None, 0.1, "X", "abc"), RuntimeError, "Invalid date format: input contains invalid characters"),
        ((None, 0.1, "X", "2024-02-30"), RuntimeError, "Invalid date format: input is out of range"),
        ((None, 0.1, "X", "2024-02"), RuntimeError, "Invalid date format: premature end of input"),
        ((None, float("nan"), "X", "2024-01-01"), ValueError, "Invalid rate: expected a finite decimal value"),
        ((None, float("inf"), "X", "2024-01-01"), ValueError, "Invalid rate: expected a finite decimal value"),
    ],
)
def test_create_rate_argument_errors(commerce, args, exc, text):
    tax = commerce.tax
    jurisdiction = tax.get_jurisdiction_by_code("FR").id
    args = tuple(jurisdiction if a is None else a for a in args)
    before = len(tax.list_rates())
    with pytest.raises(exc) as e:
        tax.create_rate(*args)
    assert str(e.value) == text
    assert len(tax.list_rates()) == before


def test_create_rate_refusals(commerce):
    tax = commerce.tax
    with pytest.raises(RuntimeError) as e:
        tax.create_rate(new_id(), 0.1, "X", "2024-01-01")
    assert str(e.value) == "Failed to create rate: Validation error: FOREIGN KEY constraint failed"
    with pytest.raises(OverflowError):
        tax.create_rate(tax.get_jurisdiction_by_code("FR").id, 0.1, "X", "2024-01-01", priority=2**31)
    with pytest.raises(TypeError):
        tax.create_rate(tax.get_jurisdiction_by_code("FR").id, "0.1", "X", "2024-01-01")


def test_list_rates(commerce):
    tax = commerce.tax
    assert len(tax.list_rates()) == 34
    vat = tax.list_rates(tax_type="vat")
    assert len(vat) == 16 and {r.tax_type for r in vat} == {"vat"}
    reduced = tax.list_rates(tax_type="vat", product_category="reduced")
    assert len(reduced) == 8
    # A jurisdiction id that is not a UUID is dropped: every rate is listed.
    assert len(tax.list_rates(jurisdiction_id="nope")) == 34
    names = [r.name for r in tax.list_rates()]
    assert names == sorted(names)
    # Seeded on the day the database was made.
    assert {r.effective_from for r in tax.list_rates()} == {seeded_day()}
    quebec = tax.list_rates(jurisdiction_id=tax.get_jurisdiction_by_code("CA-QC").id)
    assert [(r.tax_type, r.rate, r.is_compound) for r in quebec] == [("qst", 0.09975, True)]


def test_tax_api_objects_are_distinct_views_of_one_database(commerce):
    a, b = commerce.tax, commerce.tax
    assert a is not b
    j = a.create_jurisdiction("Shared", "SH", "SH")
    assert b.get_jurisdiction(j.id).code == "SH"
