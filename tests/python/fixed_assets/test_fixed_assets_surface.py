"""The published surface of FixedAssets and its record classes: method table
order, text signatures and documentation, getter order, read-only snapshots."""
import inspect

import pytest

import kestrune_embedded as ke
from text_signatures import METHODS as SIGNATURES

METHODS = [
    ("is_supported", SIGNATURES["FixedAssets"]["is_supported"], "Whether the fixed-assets backend is available on this engine build."),
    ("create",
     SIGNATURES["FixedAssets"]["create"],
     "Create a fixed asset (draft).\n\n`category` is one of land, building, machinery, equipment, vehicle,\n"
     "furniture_and_fixtures, computer_hardware, software,\nleasehold_improvement, other. "
     "`depreciation_method` is straight_line,\ndeclining_balance (requires `declining_balance_rate`), or\n"
     "units_of_production."),
    ("get", SIGNATURES["FixedAssets"]["get"], "Get a fixed asset by ID."),
    ("list", SIGNATURES["FixedAssets"]["list"], "List fixed assets matching the filter."),
    ("update", SIGNATURES["FixedAssets"]["update"],
     "Update a fixed asset's mutable fields."),
    ("place_in_service", SIGNATURES["FixedAssets"]["place_in_service"], "Place a draft asset in service on the given ISO date (YYYY-MM-DD)."),
    ("dispose", SIGNATURES["FixedAssets"]["dispose"],
     "Dispose of an asset for the given proceeds (exact decimal string),\nrecording gain/loss. `date` is an ISO "
     "date (YYYY-MM-DD); defaults to\ntoday."),
    ("write_off", SIGNATURES["FixedAssets"]["write_off"],
     "Write off an asset (disposal with zero proceeds). `date` is an ISO\ndate (YYYY-MM-DD); defaults to today."),
    ("generate_schedule", SIGNATURES["FixedAssets"]["generate_schedule"], "Generate and persist the depreciation schedule for an asset."),
    ("get_schedule", SIGNATURES["FixedAssets"]["get_schedule"], "Get the persisted depreciation schedule for an asset, if generated."),
    ("post_depreciation", SIGNATURES["FixedAssets"]["post_depreciation"], "Post the next `periods` scheduled depreciation entries."),
]

GETTERS = {
    "FixedAsset": ["id", "asset_number", "name", "description", "category", "acquisition_date",
                   "acquisition_cost", "salvage_value", "useful_life_months", "depreciation_method",
                   "declining_balance_rate", "status", "in_service_date", "location_id", "asset_account_id",
                   "accumulated_depreciation_account_id", "depreciation_expense_account_id",
                   "accumulated_depreciation", "book_value", "currency", "disposal", "created_at", "updated_at"],
    "AssetDisposal": ["disposal_date", "proceeds", "book_value_at_disposal", "gain_loss", "notes"],
    "DepreciationSchedule": ["asset_id", "method", "declining_balance_rate", "entries", "total_depreciation"],
    "DepreciationEntry": ["period", "amount", "accumulated", "book_value", "status"],
}


def own_names(cls):
    return [n for n in vars(cls) if not n.startswith("__")]


def test_method_table():
    assert own_names(ke.FixedAssets) == [m[0] for m in METHODS]


@pytest.mark.parametrize("name, signature, doc", METHODS)
def test_method_signature_and_doc(name, signature, doc):
    method = getattr(ke.FixedAssets, name)
    assert method.__text_signature__ == signature
    assert method.__doc__ == doc
    assert str(inspect.signature(method)).startswith("(self")


@pytest.mark.parametrize("name", sorted(GETTERS))
def test_record_getters_in_table_order(name):
    assert own_names(getattr(ke, name)) == GETTERS[name]


def test_records_are_read_only_and_not_constructible(make, fa):
    a = make(in_service_date="2024-02-01")
    with pytest.raises(AttributeError):
        a.name = "x"
    disposed = fa.write_off(a.id, "2024-06-01")
    with pytest.raises(AttributeError):
        disposed.disposal.notes = "x"
    for cls in (ke.FixedAssets, ke.FixedAsset, ke.AssetDisposal, ke.DepreciationSchedule, ke.DepreciationEntry):
        with pytest.raises(TypeError):
            cls()


def test_each_read_of_fixed_assets_is_a_new_api_object(commerce):
    assert commerce.fixed_assets is not commerce.fixed_assets
    assert type(commerce.fixed_assets) is ke.FixedAssets
