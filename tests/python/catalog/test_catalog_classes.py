"""The catalog's Python classes as classes: documentation, text signatures,
attributes, which classes can be constructed, and the input classes' setters."""

import inspect

import pytest

import kestrune_embedded as k
from text_signatures import METHODS

CLASS_DOCS = {
    "Products": "Product catalog operations.",
    "Product": "Product data returned from operations.",
    "ProductVariant": "Product variant data.",
    "CreateProductVariantInput": "Input for creating a product variant.",
    "CustomObjectsApi": "Custom objects API for defining schemas and storing typed records.",
    "CustomObjectType": "Custom object type (schema) output.",
    "CustomFieldDefinition": "Custom field definition (output).",
    "CustomFieldDefinitionInput": "Input for defining a custom field in a type schema.",
    "CustomObject": "Custom object record output.",
    "Channels": "Sales / fulfillment channel operations. Enums cross as snake_case strings,\n"
    "metadata as JSON strings, timestamps as RFC3339 strings.",
    "Channel": "A sales / fulfillment channel.",
    "ChannelProductMapping": "A mapping between a channel-specific SKU and an internal product SKU.",
    "UnitsOfMeasure": "Units of measure operations: unit classes, units, and conversion rules.\n"
    "Quantities and factors are exchanged as exact decimal strings.",
    "UnitClass": "A class of mutually-convertible units (e.g. Weight, Length).",
    "UnitOfMeasure": "A unit of measure within a unit class.",
    "UnitConversionRule": "An explicit conversion rule between two units of measure.",
}

SIGNATURES = {
    ("Products", "create"): METHODS["Products"]["create"],
    ("Products", "get"): METHODS["Products"]["get"],
    ("Products", "get_variant_by_sku"): METHODS["Products"]["get_variant_by_sku"],
    ("Products", "list"): METHODS["Products"]["list"],
    ("Products", "count"): METHODS["Products"]["count"],
    ("CustomObjectsApi", "create_type"): METHODS["CustomObjectsApi"]["create_type"],
    ("CustomObjectsApi", "update_type"): METHODS["CustomObjectsApi"]["update_type"],
    ("CustomObjectsApi", "list_types"): METHODS["CustomObjectsApi"]["list_types"],
    ("CustomObjectsApi", "create_object"): METHODS["CustomObjectsApi"]["create_object"],
    ("CustomObjectsApi", "get_object_by_handle"): METHODS["CustomObjectsApi"]["get_object_by_handle"],
    ("CustomObjectsApi", "update_object"): METHODS["CustomObjectsApi"]["update_object"],
    ("CustomObjectsApi", "list_objects"): METHODS["CustomObjectsApi"]["list_objects"],
    ("Channels", "create"): METHODS["Channels"]["create"],
    ("Channels", "list"): METHODS["Channels"]["list"],
    ("Channels", "sync_products"): METHODS["Channels"]["sync_products"],
    ("UnitsOfMeasure", "create_uom"): METHODS["UnitsOfMeasure"]["create_uom"],
    ("UnitsOfMeasure", "create_rule"): METHODS["UnitsOfMeasure"]["create_rule"],
    ("UnitsOfMeasure", "list_uoms"): METHODS["UnitsOfMeasure"]["list_uoms"],
}

METHOD_DOCS = {
    ("CustomObjectsApi", "delete_type"): "Delete a custom object type.",
    ("CustomObjectsApi", "get_object_by_handle"): "Get a custom object record by type handle and object handle.",
    ("Channels", "create"): "Create a channel.\n\n`channel_type` is one of sales_channel, fulfillment_channel,\n"
    "end_to_end_channel and cannot be changed afterwards.",
    ("Channels", "sync_products"): "Bulk upsert/delete channel SKU mappings. Returns the affected count.",
    ("UnitsOfMeasure", "create_rule"): "Create a conversion rule. `rule_type` is SYSTEM or SKU; SKU rules\n"
    "require `product_id` and SYSTEM rules must omit it.",
    ("UnitsOfMeasure", "set_base_uom"): "Mark a UOM as the base unit for its class.",
}


@pytest.mark.parametrize("name, doc", CLASS_DOCS.items())
def test_class_docs(name, doc):
    assert getattr(k, name).__doc__ == doc


@pytest.mark.parametrize("where, signature", SIGNATURES.items())
def test_method_signatures(where, signature):
    cls, method = where
    assert getattr(getattr(k, cls), method).__text_signature__ == signature


@pytest.mark.parametrize("where, doc", METHOD_DOCS.items())
def test_method_docs(where, doc):
    cls, method = where
    assert getattr(getattr(k, cls), method).__doc__ == doc


def test_attribute_docs():
    assert k.Channel.channel_type.__doc__ == "sales_channel, fulfillment_channel, end_to_end_channel"
    assert k.Channel.status.__doc__ == "active, paused, deleted"
    assert k.UnitOfMeasure.factor.__doc__ == "Exact decimal string relative to the class base unit"
    assert k.UnitConversionRule.rule_type.__doc__ == "SYSTEM or SKU"
    assert k.UnitConversionRule.factor.__doc__ == "Exact decimal string"


def test_commerce_hands_out_new_api_objects(commerce):
    assert type(commerce.products) is k.Products and commerce.products is not commerce.products
    assert type(commerce.custom_objects) is k.CustomObjectsApi
    assert type(commerce.custom_states) is k.CustomObjectsApi
    assert type(commerce.channels) is k.Channels
    assert type(commerce.units_of_measure) is k.UnitsOfMeasure
    assert k.Commerce.custom_objects.__doc__ == "Get the custom objects API (custom states / metaobjects)."


@pytest.mark.parametrize("name", [n for n in CLASS_DOCS if not n.endswith("Input")])
def test_only_input_classes_are_constructible(name):
    with pytest.raises(TypeError):
        getattr(k, name)()


def test_record_attributes_in_order(commerce):
    p = commerce.products.create("Order", variants=[k.CreateProductVariantInput("O-1", 1.5)])
    names = [n for n, v in inspect.getmembers(type(p)) if inspect.isdatadescriptor(v) and not n.startswith("__")]
    assert set(names) == {"id", "name", "slug", "description", "status", "created_at", "updated_at"}
    v = commerce.products.get_variant_by_sku("O-1")
    assert (v.compare_at_price, v.compare_at_price_exact) == (None, None)


def test_create_product_variant_input():
    i = k.CreateProductVariantInput("S", 2)
    assert (i.sku, i.price, i.name, i.compare_at_price) == ("S", 2.0, None, None)
    i.price = -5.0
    i.compare_at_price = float("inf")  # not checked here; create refuses it
    i.name = "N"
    i.name = None
    assert (i.price, i.compare_at_price, i.name) == (-5.0, float("inf"), None)
    with pytest.raises(TypeError):
        i.sku = 1
    with pytest.raises(TypeError):
        i.price = "1"
    with pytest.raises(TypeError):
        k.CreateProductVariantInput(1, 1.0)
    with pytest.raises(TypeError):
        k.CreateProductVariantInput("S")
    assert k.CreateProductVariantInput(sku="S", price=1.0, compare_at_price=3.0).compare_at_price == 3.0
