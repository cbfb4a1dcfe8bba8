"""CostAccountingApi on a database file: item costs created and changed,
the moving average over stocked balances, float arguments refused in order,
valuation by method word, corrupt stored rows, and what each call stored."""
import math
import re

import pytest

import kestrune_embedded as ke
from cost_revenue_search_support import RFC3339_UTC, raises, scalar, seed_item
from cost_revenue_search_support import service, vs, commerce, db_path, raw  # noqa: F401 (fixtures)

ITEM_COLUMNS = "cost_method, standard_cost, average_cost, last_cost, material_cost, labor_cost, overhead_cost, currency"


@pytest.fixture
def costs(commerce):
    return commerce.cost_accounting


def stored(raw, sku, columns=ITEM_COLUMNS):
    return raw.execute("SELECT %s FROM item_costs WHERE sku = ?" % columns, (sku,)).fetchone()


def values(cost):
    return (cost.sku, cost.standard_cost, cost.average_cost, cost.last_cost, cost.material_cost, cost.labor_cost,
            cost.overhead_cost)


def test_unknown_sku_reads_none_and_the_match_is_exact(costs):
    assert costs.get_item_cost("A-1") is None
    costs.set_item_cost("A-1", 1.0)
    assert costs.get_item_cost("a-1") is None
    assert costs.get_item_cost("A-1 ") is None


def test_sku_alone_creates_a_zero_record_with_one_instant(costs, raw):
    cost = costs.set_item_cost("BOLT")
    assert values(cost) == ("BOLT", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    assert stored(raw, "BOLT") == ("average", "0", "0", "0", "0", "0", "0", "USD")
    effective, created, updated = stored(raw, "BOLT", "effective_date, created_at, updated_at")
    assert effective == created == updated
    assert RFC3339_UTC.match(created), created


@pytest.mark.parametrize("given, text, back", [
    (12.5, "12.5", 12.5),
    (0.1, "0.1", 0.1),
    (-3.25, "-3.25", -3.25),
    (7, "7", 7.0),
])
def test_a_new_standard_cost_is_also_the_average_and_last_cost(costs, raw, given, text, back):
    cost = costs.set_item_cost("NUT", standard_cost=given)
    assert (cost.standard_cost, cost.average_cost, cost.last_cost) == (back, back, back)
    assert stored(raw, "NUT")[1:4] == (text, text, text)


def test_a_later_set_changes_only_the_given_parts(costs, raw):
    costs.set_item_cost("GEAR", 10.0, 1.0, 2.0, 3.0)
    before = stored(raw, "GEAR", "effective_date, created_at, updated_at")
    raw.execute("UPDATE item_costs SET cost_method = 'lifo', currency = 'EUR' WHERE sku = 'GEAR'")
    cost = costs.set_item_cost("GEAR", labor_cost=9.5)
    assert values(cost) == ("GEAR", 10.0, 10.0, 10.0, 1.0, 9.5, 3.0)
    assert stored(raw, "GEAR") == ("lifo", "10", "10", "10", "1", "9.5", "3", "EUR")
    effective, created, updated = stored(raw, "GEAR", "effective_date, created_at, updated_at")
    assert created == before[1]
    assert effective >= before[0]
    # The row's update trigger rewrites the time after every UPDATE, ending in "Z".
    assert updated.endswith("Z") and len(updated) == 24, updated


def test_a_float_argument_is_refused_before_anything_is_stored(costs, raw):
    cases = [
        (dict(labor_cost=math.nan), "Invalid labor_cost: expected a finite decimal value"),
        (dict(standard_cost=math.inf, material_cost=math.nan), "Invalid standard_cost: expected a finite decimal value"),
        (dict(material_cost=-math.inf, overhead_cost=math.nan), "Invalid material_cost: expected a finite decimal value"),
        (dict(overhead_cost=1e30), "Invalid overhead_cost: expected a finite decimal value"),
        (dict(standard_cost=-2.0 ** 96), "Invalid standard_cost: expected a finite decimal value"),
    ]
    for kwargs, text in cases:
        raises(ValueError, text, costs.set_item_cost, "FLOAT", **kwargs)
    assert scalar(raw, "SELECT COUNT(*) FROM item_costs") == 0


@pytest.mark.parametrize("quantity, unit_cost, text", [
    (math.nan, 1.0, "Invalid quantity: expected a finite decimal value"),
    (1e30, math.nan, "Invalid quantity: expected a finite decimal value"),
    (1.0, math.inf, "Invalid unit_cost: expected a finite decimal value"),
    (1.0, -1e29, "Invalid unit_cost: expected a finite decimal value"),
])
def test_update_average_cost_refuses_non_finite_and_huge_floats(costs, raw, quantity, unit_cost, text):
    raises(ValueError, text, costs.update_average_cost, "AVG", quantity, unit_cost)
    assert scalar(raw, "SELECT COUNT(*) FROM item_costs") == 0


@pytest.mark.parametrize("call", [
    lambda c: c.get_item_cost(5),
    lambda c: c.set_item_cost(None),
    lambda c: c.set_item_cost("X", "1.0"),
    lambda c: c.update_average_cost("X", "1", 1.0),
    lambda c: c.update_average_cost("X", 1.0),
    lambda c: c.get_inventory_valuation(3),
    lambda c: c.get_total_inventory_value(1),
    lambda c: c.set_item_cost("X", price=1.0),
])
def test_wrong_arguments_are_type_errors(costs, call):
    with pytest.raises(TypeError):
        call(costs)


# ----------------------------------------------------- the moving average


@pytest.mark.parametrize("on_hand, average, quantity, unit_cost, new_average, new_average_text", [
    (("10",), 5.0, 10.0, 7.0, 6.0, "6"),
    (("4", "6"), 5.0, 10.0, 7.0, 6.0, "6"),        # balances of all locations count
    ((), 5.0, 3.0, 8.0, 8.0, "8"),                  # no balance: on hand is 0
    (("-10",), 5.0, 10.0, 7.0, 7.0, "7"),           # on hand + quantity = 0: the unit cost
    (("-20",), 5.0, 10.0, 7.0, 7.0, "7"),           # negative: the unit cost
])
def test_receipts_fold_into_the_average(costs, raw, on_hand, average, quantity, unit_cost, new_average,
                                        new_average_text):
    seed_item(raw, "WIDGET", *on_hand)
    costs.set_item_cost("WIDGET", standard_cost=average)
    cost = costs.update_average_cost("WIDGET", quantity, unit_cost)
    assert (cost.average_cost, cost.last_cost, cost.standard_cost) == (new_average, unit_cost, average)
    assert stored(raw, "WIDGET", "average_cost")[0] == new_average_text


def test_the_average_is_not_rounded_to_money(costs, raw):
    seed_item(raw, "THIRD", "2")
    costs.set_item_cost("THIRD", standard_cost=10.0)
    cost = costs.update_average_cost("THIRD", 1.0, 11.0)
    assert cost.average_cost == pytest.approx(31 / 3, abs=1e-12)
    text = stored(raw, "THIRD", "average_cost")[0]
    assert text.startswith("10.333333333333333333333333"), text
    assert stored(raw, "THIRD", "last_cost")[0] == "11"


def test_a_receipt_for_a_new_sku_creates_its_record(costs, raw):
    seed_item(raw, "FRESH", "5")
    cost = costs.update_average_cost("FRESH", 2.0, 4.5)
    # the new record's average (4.5) weighs the 5 on hand: (4.5*5 + 4.5*2)/7
    assert values(cost) == ("FRESH", 4.5, 4.5, 4.5, 0.0, 0.0, 0.0)
    assert stored(raw, "FRESH")[0] == "average"
    assert stored(raw, "FRESH")[-1] == "USD"


def test_a_bad_stored_quantity_fails_the_receipt_and_changes_no_cost(costs, raw):
    seed_item(raw, "BROKEN", "lots")
    costs.set_item_cost("BROKEN", standard_cost=2.0)
    with pytest.raises(RuntimeError) as info:
        costs.update_average_cost("BROKEN", 1.0, 3.0)
    # which error kind carries the parse failure is not fixed; its text and the missing prefix are
    assert "Invalid decimal for inventory_balance.quantity_on_hand: 'lots' - " in str(info.value)
    assert not str(info.value).startswith("Failed to")
    assert stored(raw, "BROKEN")[1:4] == ("2", "2", "2")


# ------------------------------------------------------------- stored rows


@pytest.mark.parametrize("word, reads", [("AVG", True), ("Std", True), ("FIFO", True), ("Specific", True),
                                         ("weighted", False), ("", False)])
def test_a_stored_method_word_reads_or_fails_with_its_text(costs, raw, word, reads):
    costs.set_item_cost("M", 1.0)
    raw.execute("UPDATE item_costs SET cost_method = ? WHERE sku = 'M'", (word,))
    if reads:
        assert costs.get_item_cost("M").standard_cost == 1.0
        return
    with pytest.raises(RuntimeError) as info:
        costs.get_item_cost("M")
    text = str(info.value)
    assert not text.startswith("Failed to"), text
    assert text.endswith("Invalid kestrune_core::models::cost_accounting::CostMethod for item_cost.cost_method: '%s'"
                         " - Matching variant not found" % word), text


def test_records_expose_floats_only(costs):
    cost = costs.set_item_cost("F", 12.5, 1.25, 2.5, 0.125)
    names = [n for n in dir(cost) if not n.startswith("_")]
    assert sorted(names) == sorted(["sku", "standard_cost", "average_cost", "last_cost", "material_cost",
                                    "labor_cost", "overhead_cost"])
    for name in names[1:]:
        assert isinstance(getattr(cost, name), (float, str))
    with pytest.raises(AttributeError):
        cost.standard_cost = 1.0
    with pytest.raises(TypeError):
        ke.ItemCost()


# ---------------------------------------------------------------- valuation


@pytest.fixture
def stocked(costs, raw):
    """Two SKUs with costs (standard 3 / average 5 / last 9 and 2 / 4 / 8),
    one without a cost record, and one without balances."""
    seed_item(raw, "A", "10", "2")
    seed_item(raw, "B", "3")
    seed_item(raw, "NOCOST", "5")
    seed_item(raw, "EMPTY")
    for sku, std, avg, last in (("A", 3, 5, 9), ("B", 2, 4, 8), ("EMPTY", 100, 100, 100)):
        costs.set_item_cost(sku, standard_cost=float(std))
        raw.execute("UPDATE item_costs SET average_cost = ?, last_cost = ? WHERE sku = ?", (str(avg), str(last), sku))
    return costs


@pytest.mark.parametrize("word, value", [
    (None, 72.0), ("average", 72.0), ("FIFO", 72.0), ("lifo", 72.0), ("Average", 72.0),
    ("standard", 42.0), ("STANDARD", 42.0),
    ("specific", 72.0), ("", 72.0), ("weighted", 72.0), ("\u017ftandard", 72.0), (" standard", 72.0),
])
def test_valuation_by_method_word(stocked, word, value):
    valuation = stocked.get_inventory_valuation(word) if word is not None else stocked.get_inventory_valuation()
    assert valuation.total_quantity == 20.0
    assert valuation.total_value == value
    assert valuation.average_unit_cost == value / 20.0
    assert stocked.get_total_inventory_value() == 72.0


def test_valuation_of_no_stock_is_zero(costs):
    valuation = costs.get_inventory_valuation("standard")
    assert (valuation.total_value, valuation.total_quantity, valuation.average_unit_cost) == (0.0, 0.0, 0.0)
    total = costs.get_total_inventory_value()
    assert type(total) is float and total == 0.0
    assert sorted(n for n in dir(valuation) if not n.startswith("_")) == [
        "average_unit_cost", "total_quantity", "total_value"]


def test_negative_stock_leaves_the_average_at_zero(costs, raw):
    seed_item(raw, "NEG", "-4")
    costs.set_item_cost("NEG", 2.0)
    valuation = costs.get_inventory_valuation()
    assert (valuation.total_quantity, valuation.total_value, valuation.average_unit_cost) == (-4.0, -8.0, 0.0)


def test_a_bad_stored_cost_fails_the_valuation_without_a_prefix(stocked, raw):
    raw.execute("UPDATE item_costs SET standard_cost = 'n/a' WHERE sku = 'B'")
    for call in (lambda: stocked.get_inventory_valuation("standard"), stocked.get_total_inventory_value):
        with pytest.raises(RuntimeError) as info:
            call()
        text = str(info.value)
        assert re.match(r"^(Database error: )?Invalid decimal for item_costs.standard_cost: 'n/a' - ", text), text


@pytest.mark.parametrize("given, text", [
    (1 / 3, "0.3333333333333333"),
    (2 / 3, "0.666666666666667"),
    (0.1 + 0.2, "0.3"),
    (123456.789, "123456.789"),
    (1.1, "1.1"),
    (-0.5, "-0.5"),
    (0.0, "0"),
    (1e-30, "0"),
    (2.0 ** 60, "1152921504606846976"),
    (2.0 ** 95, "39614081257132168796771975168"),
    (True, "1"),
])
def test_floats_become_the_shortest_fitting_decimal(costs, raw, given, text):
    costs.set_item_cost("DEC", overhead_cost=given)
    assert stored(raw, "DEC", "overhead_cost")[0] == text


@pytest.mark.parametrize("text, back", [("12.50", 12.5), ("0.1", 0.1), ("-7.125", -7.125),
                                        ("1152921504606846976", 2.0 ** 60)])
def test_stored_decimals_read_as_floats(costs, raw, text, back):
    costs.set_item_cost("RD")
    raw.execute("UPDATE item_costs SET material_cost = ? WHERE sku = 'RD'", (text,))
    assert costs.get_item_cost("RD").material_cost == back


def test_a_record_created_by_a_failing_receipt_stays(costs, raw):
    seed_item(raw, "NEWBAD", "lots")
    with pytest.raises(RuntimeError):
        costs.update_average_cost("NEWBAD", 1.0, 3.0)
    cost = costs.get_item_cost("NEWBAD")
    assert (cost.standard_cost, cost.average_cost, cost.last_cost) == (3.0, 3.0, 3.0)


def test_storage_failures_carry_no_prefix(costs, raw):
    raw.execute("DROP TABLE item_costs")
    for call in (lambda: costs.get_item_cost("X"), lambda: costs.set_item_cost("X", 1.0),
                 lambda: costs.update_average_cost("X", 1.0, 1.0), costs.get_total_inventory_value):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value).startswith("Database error: "), str(info.value)
        assert "item_costs" in str(info.value)
