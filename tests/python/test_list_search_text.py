"""The text of a list's LIKE filter is bounded by one shared rule: past 1,000
characters the list refuses it with its own error naming the argument and
the limit (SQLite would fail at 50,000 bytes of pattern with "LIKE or GLOB
pattern too complex"); up to the limit it filters as before."""
import os

import pytest

import kestrune_embedded as ke
from db_template import migrated_copy

LISTS = [
    ("companies", "list", "search"),
    ("segments", "list", "name"),
    ("custom_objects", "list_types", "search"),
    ("revenue_recognition", "list_contracts", "search"),
    ("fixed_assets", "list", "search"),
    ("search_config", "list", "name"),
]


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    return ke.Commerce(migrated_copy(os.path.join(str(tmp_path_factory.mktemp("lists")), "shop.db")))


@pytest.mark.parametrize("area, method, argument", LISTS)
@pytest.mark.parametrize("text", ["x" * 1001, "é" * 1001, "%" * 60000])
def test_a_filter_text_past_the_limit_is_refused_by_name(shop, area, method, argument, text):
    with pytest.raises(Exception) as err:
        getattr(getattr(shop, area), method)(**{argument: text})
    message = str(err.value)
    assert "%s - must be at most 1000 characters" % argument in message, message
    assert "too complex" not in message


@pytest.mark.parametrize("area, method, argument", LISTS)
def test_a_filter_text_at_the_limit_filters(shop, area, method, argument):
    assert getattr(getattr(shop, area), method)(**{argument: "é" * 1000}) == []
