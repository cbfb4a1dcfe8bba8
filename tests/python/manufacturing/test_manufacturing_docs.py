"""Documentation strings of the manufacturing classes and their methods, and
the Commerce attributes that hand the API objects out."""
import pytest

import kestrune_embedded as ke
from manufacturing_files_support import db_path, shop, raw  # noqa: F401 (fixtures)


@pytest.mark.parametrize("cls, doc", [
    ("BomApi", "Bill of Materials management operations."),
    ("Bom", "Bill of Materials data."),
    ("BomComponent", "BOM component data."),
    ("WorkOrders", "Work order management operations."),
    ("WorkOrder", "Work order data."),
    ("ProductionBatches", "Production batch operations. Timestamps are RFC 3339 strings, enums\nsnake_case strings."),
    ("ProductionBatch", "A batch grouping multiple work orders for coordinated production."),
])
def test_class_docs(cls, doc):
    assert getattr(ke, cls).__doc__ == doc
    assert cls in ke.__all__


@pytest.mark.parametrize("cls, method, doc", [
    ("BomApi", "get_components", "Get components for a BOM."),
    ("BomApi", "count", "Count BOMs."),
    ("WorkOrders", "list", "List work orders with optional filtering and pagination."),
    ("WorkOrders", "complete", "Complete a work order."),
    ("ProductionBatches", "is_supported", "Whether the production-batches backend is available on this engine\nbuild."),
    ("ProductionBatches", "update", "Update a production batch (partial). `status` is planned, in_progress,\n"
                                    "completed, or cancelled."),
    ("ProductionBatches", "remove_work_order", "Remove a work order from a batch."),
])
def test_method_docs(cls, method, doc):
    assert getattr(getattr(ke, cls), method).__doc__ == doc


@pytest.mark.parametrize("attribute, doc", [
    ("work_orders", "Get the work orders API."),
    ("production_batches", "Get the production batches API (grouping manufacturing work orders)."),
])
def test_commerce_attribute_docs(attribute, doc):
    assert getattr(ke.Commerce, attribute).__doc__ == doc


@pytest.mark.parametrize("attribute, doc", [("status", "planned, in_progress, completed, cancelled"),
                                            ("scheduled_start", "RFC 3339 timestamp"),
                                            ("scheduled_end", "RFC 3339 timestamp")])
def test_batch_attribute_docs(attribute, doc):
    assert getattr(ke.ProductionBatch, attribute).__doc__ == doc


@pytest.mark.parametrize("cls", ["BomApi", "Bom", "BomComponent", "WorkOrders", "WorkOrder", "ProductionBatches",
                                 "ProductionBatch"])
def test_not_constructible(cls):
    with pytest.raises(TypeError):
        getattr(ke, cls)()
