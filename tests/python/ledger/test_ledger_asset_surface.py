"""What Python sees of the ledger and asset classes before any data: method
tables, text signatures, documentation strings, getter tables and the fact
that none of the classes can be built or changed from Python."""
import pytest
import kestrune_embedded as ke

from ledger_asset_files_support import commerce, db_path, fa, gl  # noqa: F401
from text_signatures import METHODS

LEDGER_METHODS = [
    ("create_account", METHODS["GeneralLedgerApi"]["create_account"], None),
    ("get_account", METHODS["GeneralLedgerApi"]["get_account"], None),
    ("get_account_by_number", METHODS["GeneralLedgerApi"]["get_account_by_number"], None),
    ("list_accounts", METHODS["GeneralLedgerApi"]["list_accounts"], None),
    ("get_journal_entry", METHODS["GeneralLedgerApi"]["get_journal_entry"], None),
    ("post_journal_entry", METHODS["GeneralLedgerApi"]["post_journal_entry"], None),
    ("get_trial_balance", METHODS["GeneralLedgerApi"]["get_trial_balance"], None),
    ("initialize_chart_of_accounts", METHODS["GeneralLedgerApi"]["initialize_chart_of_accounts"], "Initialize the standard chart of accounts."),
    ("create_period", METHODS["GeneralLedgerApi"]["create_period"],
     "Create an accounting period. Dates are ISO strings (YYYY-MM-DD)."),
    ("open_period", METHODS["GeneralLedgerApi"]["open_period"], "Open a period (transition from future to open)."),
    ("revalue", METHODS["GeneralLedgerApi"]["revalue"],
     "Revalue foreign-currency account balances at the as-of exchange rate.\n\n`as_of_date` is an ISO date"
     " (YYYY-MM-DD); `base_currency` defaults to\nthe store's configured base currency."),
]

ASSET_METHODS = [
    ("is_supported", METHODS["FixedAssets"]["is_supported"], "Whether the fixed-assets backend is available on this engine build."),
    ("create", METHODS["FixedAssets"]["create"],
     "Create a fixed asset (draft).\n\n`category` is one of land, building, machinery, equipment, vehicle,\n"
     "furniture_and_fixtures, computer_hardware, software,\nleasehold_improvement, other. `depreciation_method`"
     " is straight_line,\ndeclining_balance (requires `declining_balance_rate`), or\nunits_of_production."),
    ("get", METHODS["FixedAssets"]["get"], "Get a fixed asset by ID."),
    ("list", METHODS["FixedAssets"]["list"], "List fixed assets matching the filter."),
    ("update", METHODS["FixedAssets"]["update"],
     "Update a fixed asset's mutable fields."),
    ("place_in_service", METHODS["FixedAssets"]["place_in_service"], "Place a draft asset in service on the given ISO date (YYYY-MM-DD)."),
    ("dispose", METHODS["FixedAssets"]["dispose"],
     "Dispose of an asset for the given proceeds (exact decimal string),\nrecording gain/loss. `date` is an ISO"
     " date (YYYY-MM-DD); defaults to\ntoday."),
    ("write_off", METHODS["FixedAssets"]["write_off"],
     "Write off an asset (disposal with zero proceeds). `date` is an ISO\ndate (YYYY-MM-DD); defaults to today."),
    ("generate_schedule", METHODS["FixedAssets"]["generate_schedule"], "Generate and persist the depreciation schedule for an asset."),
    ("get_schedule", METHODS["FixedAssets"]["get_schedule"], "Get the persisted depreciation schedule for an asset, if generated."),
    ("post_depreciation", METHODS["FixedAssets"]["post_depreciation"], "Post the next `periods` scheduled depreciation entries."),
]


@pytest.mark.parametrize("cls, table", [(ke.GeneralLedgerApi, LEDGER_METHODS), (ke.FixedAssets, ASSET_METHODS)])
def test_method_table_order_signatures_and_docs(cls, table):
    own = [name for name in vars(cls) if not name.startswith("__")]
    # close_month joins the ledger table at its end; everything before it is fixed
    assert own[: len(table)] == [name for name, _, _ in table]
    for name, signature, doc in table:
        method = getattr(cls, name)
        assert method.__text_signature__ == signature, name
        assert method.__doc__ == doc, name


RECORDS = [
    ("GlAccount", None, ["id", "account_number", "name", "account_type", "current_balance", "status"]),
    ("GlPeriod", "An accounting period.",
     ["id", "period_name", "fiscal_year", "period_number", "start_date", "end_date", "status", "closed_by"]),
    ("JournalEntry", None, ["id", "entry_number", "description", "status", "entry_date"]),
    ("TrialBalance", None, ["total_debits", "total_credits", "is_balanced"]),
    ("RevaluationLine", "One revalued account line. Money values are exact decimal strings.",
     ["account_id", "account_number", "account_name", "currency", "normal_balance", "foreign_balance",
      "carrying_value", "rate", "revalued_value", "adjustment", "unrealized_gain_loss"]),
    ("RevaluationResult", "Result of an FX revaluation run.",
     ["as_of_date", "base_currency", "total_unrealized_gain_loss", "lines", "journal_entry"]),
    ("FixedAsset", "A fixed asset. Money values are exact decimal strings.",
     ["id", "asset_number", "name", "description", "category", "acquisition_date", "acquisition_cost",
      "salvage_value", "useful_life_months", "depreciation_method", "declining_balance_rate", "status",
      "in_service_date", "location_id", "asset_account_id", "accumulated_depreciation_account_id",
      "depreciation_expense_account_id", "accumulated_depreciation", "book_value", "currency", "disposal",
      "created_at", "updated_at"]),
    ("AssetDisposal", "A recorded asset disposal. Money values are exact decimal strings.",
     ["disposal_date", "proceeds", "book_value_at_disposal", "gain_loss", "notes"]),
    ("DepreciationSchedule", "A depreciation schedule for a fixed asset.",
     ["asset_id", "method", "declining_balance_rate", "entries", "total_depreciation"]),
    ("DepreciationEntry", "One period in a depreciation schedule. Money values are decimal strings.",
     ["period", "amount", "accumulated", "book_value", "status"]),
]


@pytest.mark.parametrize("name, doc, getters", RECORDS, ids=[r[0] for r in RECORDS])
def test_record_class_doc_and_getter_table(name, doc, getters):
    cls = getattr(ke, name)
    assert name in ke.__all__
    assert cls.__doc__ == doc
    assert [n for n in vars(cls) if not n.startswith("__")] == getters
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("name", ["GeneralLedgerApi", "FixedAssets", "CloseMonthStep", "CloseMonthReport"])
def test_api_and_report_classes_cannot_be_built(name):
    assert name in ke.__all__
    with pytest.raises(TypeError):
        getattr(ke, name)()


def test_api_docs_and_fresh_objects(commerce):
    assert ke.GeneralLedgerApi.__doc__ is None
    assert ke.FixedAssets.__doc__ == (
        "Fixed asset operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.")
    assert commerce.general_ledger is not commerce.general_ledger
    assert commerce.fixed_assets is not commerce.fixed_assets
    assert commerce.fixed_assets.is_supported() is True


def test_records_are_read_only_snapshots(gl, fa):
    account = gl.create_account("1010", "Cash", "asset")
    with pytest.raises(AttributeError):
        account.name = "Other"
    with pytest.raises(AttributeError):
        account.extra = 1
    asset = fa.create("Desk", "equipment", "2024-01-15", "1000.00", "0", 3, "straight_line",
                      in_service_date="2024-01-15")
    asset = fa.dispose(asset.id, "10", "2024-02-01")
    assert asset.disposal is not asset.disposal
    with pytest.raises(AttributeError):
        asset.disposal.notes = "x"
    schedule = fa.generate_schedule(fa.create("Desk", "equipment", "2024-01-15", "1000.00", "0", 3,
                                              "straight_line").id)
    first, second = schedule.entries, schedule.entries
    assert first is not second
    assert [e.amount for e in first] == [e.amount for e in second]
