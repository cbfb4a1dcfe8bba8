"""Writes that change several rows leave nothing behind when one statement fails.
A trigger on the file stands in for the failing statement."""
import pytest

import kestrune_embedded as ke
from pricing_files_support import db_path, com, raw  # noqa: F401 (fixtures)


def refuse(raw, table, when, timing="BEFORE"):
    raw.execute(f"CREATE TRIGGER refuse_{table} {timing} INSERT ON {table} WHEN {when} "
                f"BEGIN SELECT RAISE(ABORT, 'refused by test'); END")


def test_set_rate_without_its_history_row_stores_nothing(com, raw):
    refuse(raw, "exchange_rate_history", "NEW.quote_currency = 'NOK'")
    with pytest.raises(RuntimeError, match="^Failed to set rate: .*refused by test"):
        com.currency.set_rate("USD", "NOK", 10.0)
    assert com.currency.get_rate("USD", "NOK") is None


def test_set_rates_failing_late_stores_none(com, raw):
    refuse(raw, "exchange_rate_history", "NEW.quote_currency = 'NOK'")
    with pytest.raises(RuntimeError, match="^Failed to set rates: .*refused by test"):
        com.currency.set_rates([ke.SetExchangeRateInput("USD", "SEK", 10.0), ke.SetExchangeRateInput("USD", "NOK", 11.0)])
    assert com.currency.get_rate("USD", "SEK") is None
    assert raw.execute("SELECT COUNT(*) FROM exchange_rate_history").fetchone() == (0,)


def test_record_usage_failing_insert_keeps_counters(com, raw):
    refuse(raw, "promotion_usage", "NEW.currency = 'BAD'")
    p = com.promotions.activate(com.promotions.create("x", percentage_off=0.1).id)
    c = com.promotions.create_coupon(p.id, "ZZ")
    with pytest.raises(RuntimeError, match="^Failed to record usage: .*refused by test"):
        com.promotions.record_usage(p.id, 1.0, "BAD", c.id)
    assert com.promotions.get(p.id).usage_count == 0
    assert com.promotions.get_coupon(c.id).usage_count == 0


def test_price_level_create_rolls_back(com, raw):
    refuse(raw, "price_levels", "NEW.code = 'BAD'", timing="AFTER")
    with pytest.raises(RuntimeError, match="^Failed to create price level: .*refused by test"):
        com.price_levels.create("x", "BAD")
    assert com.price_levels.list() == []
