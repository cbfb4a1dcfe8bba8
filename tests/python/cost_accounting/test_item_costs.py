"""Item costs through CostAccountingApi: the record as stored, the moving
average over the stock on hand, float conversion and the texts of refused
values and unreadable rows."""
import math
import re

import pytest
from cost_accounting_support import cost_row

RFC3339_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def test_unknown_sku_reads_none_and_match_is_case_sensitive(costs):
    costs.set_item_cost("Widget", standard_cost=2.0)
    assert costs.get_item_cost("nothing") is None
    assert costs.get_item_cost("widget") is None
    assert costs.get_item_cost("Widget").standard_cost == 2.0


def test_sku_alone_creates_average_zeros_usd(costs, raw):
    item = costs.set_item_cost("A-1")
    assert [item.standard_cost, item.average_cost, item.last_cost, item.material_cost, item.labor_cost,
            item.overhead_cost] == [0.0] * 6
    method, currency, effective, created, updated = cost_row(
        raw, "A-1", "cost_method", "currency", "effective_date", "created_at", "updated_at")
    assert (method, currency) == ("average", "USD")
    assert effective == created == updated
    assert RFC3339_UTC.match(created)


def test_creation_copies_standard_cost_to_average_and_last(costs, raw):
    costs.set_item_cost("A-2", standard_cost=12.5, material_cost=4.0)
    assert cost_row(raw, "A-2", "standard_cost", "average_cost", "last_cost", "material_cost") == (
        "12.5", "12.5", "12.5", "4")


def test_update_changes_only_given_fields(costs, raw):
    costs.set_item_cost("A-3", standard_cost=10.0, material_cost=1.0, labor_cost=2.0, overhead_cost=3.0)
    raw.execute("UPDATE item_costs SET cost_method = 'fifo', currency = 'EUR', average_cost = '9', "
                "effective_date = '2020-01-01T00:00:00+00:00' WHERE sku = 'A-3'")
    item = costs.set_item_cost("A-3", labor_cost=7.25)
    assert (item.standard_cost, item.average_cost, item.material_cost, item.labor_cost, item.overhead_cost) == (
        10.0, 9.0, 1.0, 7.25, 3.0)
    method, currency, effective = cost_row(raw, "A-3", "cost_method", "currency", "effective_date")
    assert (method, currency) == ("fifo", "EUR")
    assert not effective.startswith("2020")


def test_point_one_is_stored_exactly(costs, raw):
    item = costs.set_item_cost("A-4", standard_cost=0.1)
    assert cost_row(raw, "A-4", "standard_cost") == ("0.1",)
    assert item.standard_cost == 0.1


@pytest.mark.parametrize("kwargs, message", [
    (dict(labor_cost=math.nan), "Invalid labor_cost: expected a finite decimal value"),
    (dict(standard_cost=math.inf, material_cost=math.nan), "Invalid standard_cost: expected a finite decimal value"),
    (dict(overhead_cost=-math.inf), "Invalid overhead_cost: expected a finite decimal value"),
    (dict(material_cost=1e30), "Invalid material_cost: expected a finite decimal value"),
])
def test_set_item_cost_refuses_values_beyond_decimal(costs, raw, kwargs, message):
    with pytest.raises(ValueError, match="^%s$" % re.escape(message)):
        costs.set_item_cost("BAD", **kwargs)
    assert raw.execute("SELECT COUNT(*) FROM item_costs").fetchone() == (0,)


@pytest.mark.parametrize("quantity, unit_cost, message", [
    (1e30, 1.0, "Invalid quantity: expected a finite decimal value"),
    (math.nan, math.inf, "Invalid quantity: expected a finite decimal value"),
    (1.0, math.inf, "Invalid unit_cost: expected a finite decimal value"),
    (1.0, -1e30, "Invalid unit_cost: expected a finite decimal value"),
])
def test_update_average_cost_refuses_values_beyond_decimal(costs, raw, quantity, unit_cost, message):
    with pytest.raises(ValueError, match="^%s$" % re.escape(message)):
        costs.update_average_cost("BAD", quantity, unit_cost)
    assert raw.execute("SELECT COUNT(*) FROM item_costs").fetchone() == (0,)


def test_average_weighs_stock_on_hand_across_locations(costs, raw, stock):
    stock("AVG-1", "6", "4")
    costs.set_item_cost("AVG-1", standard_cost=5.0)
    item = costs.update_average_cost("AVG-1", 10.0, 7.0)
    assert (item.average_cost, item.last_cost, item.standard_cost) == (6.0, 7.0, 5.0)
    assert cost_row(raw, "AVG-1", "average_cost", "last_cost") == ("6", "7")


def test_average_is_not_rounded(costs, raw, stock):
    stock("AVG-2", "2")
    costs.set_item_cost("AVG-2", standard_cost=10.0)
    item = costs.update_average_cost("AVG-2", 1.0, 11.0)
    (average,) = cost_row(raw, "AVG-2", "average_cost")
    assert average.startswith("10.333333333333333333333333")
    assert len(average.split(".")[1]) >= 25
    assert item.average_cost == pytest.approx(31 / 3)


def test_new_sku_is_created_at_the_unit_cost(costs, raw):
    item = costs.update_average_cost("NEW-1", 3.0, 4.5)
    assert (item.standard_cost, item.average_cost, item.last_cost) == (4.5, 4.5, 4.5)
    assert cost_row(raw, "NEW-1", "cost_method", "currency") == ("average", "USD")


@pytest.mark.parametrize("on_hand, received", [("0", 5.0), ("-5", 5.0), ("-8", 2.0)])
def test_no_positive_stock_takes_the_unit_cost(costs, raw, stock, on_hand, received):
    stock("Z-1", on_hand)
    costs.set_item_cost("Z-1", standard_cost=100.0)
    assert costs.update_average_cost("Z-1", received, 9.0).average_cost == 9.0


def test_trigger_rewrites_updated_at_with_z(costs, raw):
    costs.set_item_cost("TRG", standard_cost=1.0)
    (updated,) = cost_row(raw, "TRG", "updated_at")
    assert updated.endswith("+00:00")
    costs.set_item_cost("TRG", standard_cost=2.0)
    (updated,) = cost_row(raw, "TRG", "updated_at")
    assert re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$", updated)


@pytest.mark.parametrize("stored", ["AVG", "Std", "FIFO", "Specific"])
def test_method_aliases_and_any_case_read(costs, raw, stored):
    costs.set_item_cost("M-1")
    raw.execute("UPDATE item_costs SET cost_method = ? WHERE sku = 'M-1'", (stored,))
    assert costs.get_item_cost("M-1").sku == "M-1"


@pytest.mark.parametrize("column, value, message", [
    ("cost_method", "weighted",
     "Invalid kestrune_core::models::cost_accounting::CostMethod for item_cost.cost_method: 'weighted' - "
     "Matching variant not found"),
    ("standard_cost", "abc", "Invalid decimal for item_cost.standard_cost: 'abc' - "),
    ("id", "not-a-uuid", "Invalid UUID for item_cost.id: 'not-a-uuid' - "),
    ("effective_date", "yesterday",
     "Invalid datetime for item_cost.effective_date: 'yesterday' - expected RFC3339 or SQLite datetime"),
])
def test_unreadable_row_raises_the_bare_message(costs, raw, column, value, message):
    costs.set_item_cost("C-1")
    raw.execute("DROP TRIGGER IF EXISTS item_costs_updated_at")
    raw.execute("UPDATE item_costs SET %s = ? WHERE sku = 'C-1'" % column, (value,))
    with pytest.raises(RuntimeError) as err:
        costs.get_item_cost("C-1")
    assert str(err.value).startswith("Database error: Conversion error from type Text at index: 0, " + message)


def test_argument_types_are_checked_before_the_call(costs):
    with pytest.raises(TypeError):
        costs.get_item_cost(5)
    with pytest.raises(TypeError):
        costs.update_average_cost("X", "1", 2.0)
    with pytest.raises(TypeError):
        costs.update_average_cost("X", 1.0)
