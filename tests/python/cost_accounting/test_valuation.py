"""Valuation of the stock on hand through CostAccountingApi: the unit cost
each method word selects, items without balances or costs, and the total."""
import pytest


@pytest.fixture
def shop(costs, raw, stock):
    """Two costed items and one without a cost record:
    A: 10 on hand, standard 2, average 3, last 4
    B: 5 on hand (2 + 3), standard 10, average 20, last 30
    C: 5 on hand, no item cost
    D: no balances, standard 1000"""
    stock("A", "10")
    stock("B", "2", "3")
    stock("C", "5")
    stock("D")
    for sku, standard, average, last in (("A", "2", "3", "4"), ("B", "10", "20", "30"), ("D", "1000", "1000", "1000")):
        costs.set_item_cost(sku, standard_cost=float(standard))
        raw.execute("UPDATE item_costs SET average_cost = ?, last_cost = ? WHERE sku = ?", (average, last, sku))
    return costs


@pytest.mark.parametrize("word, value", [
    (None, 130.0), ("average", 130.0), ("fifo", 130.0), ("FIFO", 130.0), ("Lifo", 130.0),
    ("standard", 70.0), ("STANDARD", 70.0),
    # "specific" and unknown words value at the average, without an error.
    ("specific", 130.0), ("weighted", 130.0), ("", 130.0),
])
def test_valuation_per_method_word(shop, word, value):
    valuation = shop.get_inventory_valuation(word) if word is not None else shop.get_inventory_valuation()
    assert valuation.total_value == value
    assert valuation.total_quantity == 20.0
    assert valuation.average_unit_cost == pytest.approx(value / 20.0)


def test_total_is_a_float_equal_to_the_average_valuation(shop):
    total = shop.get_total_inventory_value()
    assert isinstance(total, float)
    assert total == shop.get_inventory_valuation("average").total_value


def test_empty_inventory_values_zero(costs):
    valuation = costs.get_inventory_valuation()
    assert (valuation.total_value, valuation.total_quantity, valuation.average_unit_cost) == (0.0, 0.0, 0.0)


def test_stored_weighted_method_does_not_stop_the_valuation_but_fails_the_read(costs, raw, stock):
    stock("W", "2")
    costs.set_item_cost("W", standard_cost=3.0)
    raw.execute("UPDATE item_costs SET cost_method = 'weighted' WHERE sku = 'W'")
    assert costs.get_inventory_valuation().total_value == 6.0
    with pytest.raises(RuntimeError, match="CostMethod for item_cost.cost_method: 'weighted'"):
        costs.get_item_cost("W")


def test_bad_stored_quantity_fails_the_valuation(costs, raw, stock):
    stock("Q", "x1")
    with pytest.raises(RuntimeError) as err:
        costs.get_inventory_valuation()
    assert not str(err.value).startswith("Failed")


def test_bad_stored_cost_names_its_column(costs, raw, stock):
    stock("K", "1")
    costs.set_item_cost("K", standard_cost=1.0)
    raw.execute("UPDATE item_costs SET last_cost = 'oops' WHERE sku = 'K'")
    # All three costs are read whatever the method.
    for word in ("average", "standard"):
        with pytest.raises(RuntimeError, match=r"^Database error: Invalid decimal for item_costs\.last_cost: 'oops' - "):
            costs.get_inventory_valuation(word)
