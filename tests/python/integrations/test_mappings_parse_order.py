"""Which value is reported when several are wrong, and values that are only
read when they are used."""
import pytest
from analytics_fraud_mappings_support import new_id, raises
from analytics_fraud_mappings_support import safe_clock, seed, analytics, fraud, mappings, field_mappings, commerce, db_path, raw  # noqa: F401 (fixtures)


@pytest.mark.parametrize("call, start", [
    (lambda f: f.review_assessment("bad", "maybe", "kim"), "Invalid order_id UUID: "),
    (lambda f: f.update_rule("bad", action="block"), "Invalid fraud_rule UUID: "),
    (lambda f: f.list_rules(signal_type="nope", action="block"), "Invalid fraud signal type: nope"),
    (lambda f: f.list_assessments(decision="Maybe"), "Invalid fraud decision: Maybe"),
    (lambda f: f.update_rule(new_id(), action="Block"), "Invalid fraud decision: Block"),
])
def test_fraud_reports_the_first_bad_value(fraud, call, start):
    with pytest.raises(ValueError) as info:
        call(fraud)
    assert str(info.value).startswith(start)


def test_field_mapping_reports_the_id_before_the_transform(field_mappings):
    with pytest.raises(ValueError) as info:
        field_mappings.update("bad", transform="shout")
    assert str(info.value).startswith("Invalid integration_field_mapping UUID: ")
    m = field_mappings.create("a", "g", "s", "d")
    raises(ValueError, "Invalid field transform: shout", field_mappings.update, m.id, transform="shout")
    assert field_mappings.get(m.id).updated_at == m.updated_at


def test_value_mapping_update(mappings):
    m = mappings.create("i", "g", "f", "e", "v")
    u = mappings.update(m.id, internal_value="w")
    assert (u.internal_value, u.is_active, u.external_value) == ("w", True, "e")
    assert mappings.resolve("i", "g", "f", "e") == "w"
    assert [x.id for x in mappings.list(integration="i", field_name="f")] == [m.id]
    assert mappings.list(integration="I") == []
    mappings.delete(m.id)
    assert mappings.get(m.id) is None and mappings.resolve("i", "g", "f", "e") is None


def test_reorder_point_read_only_for_listed_items(analytics, seed):
    full = seed.stock_item("FULL")
    seed.balance(full, "100", reorder_point="abc")
    low = seed.stock_item("LOW")
    seed.balance(low, "1", reorder_point="2")
    assert [(r.sku, r.reorder_point) for r in analytics.low_stock_items()] == [("LOW", 2.0)]
    seed.balance(low, "1", reorder_point="x", location_id=2)
    with pytest.raises(RuntimeError) as info:
        analytics.low_stock_items()
    assert str(info.value).startswith(
        "Failed to get low stock items: Database error: Invalid decimal for analytics.reorder_point: 'x' - ")


def test_bad_on_hand_text(analytics, seed):
    seed.balance(seed.stock_item("BAD"), "lots")
    with pytest.raises(RuntimeError) as info:
        analytics.low_stock_items()
    assert str(info.value).startswith("Failed to get low stock items: Database error: ")
