"""A record attribute that reads one of a fixed set of texts is typed with
that set's alias, and so is every parameter that takes one: a program that
compares a read-back text with one the attribute never reads, or passes a
text the parameter does not take, is flagged by mypy --strict and pyright
strict at that line. A serial number reads its status by the status's name
("Available"), while change_status takes "available": the two sets are
aliases of their own. The same program with the texts the record reads and
the parameter takes passes both checkers; its texts are read from the
module's own aliases, so the check is about the spelling alone."""
import ast
import typing

import pytest

import kestrune_embedded as ke
from stub_file import stub_text
from typing_support import pyright_errors, strict_mypy_files

PROGRAM = '''\
import kestrune_embedded as ke


def sell(shop: ke.Commerce, frame: ke.SerialNumber, claim_id: str) -> bool:
    shop.warranties.complete_claim(claim_id, {resolution!r})
    shop.accounts_receivable.create_credit_memo(frame.id, 5.0, {memo_reason!r})
    sold = [s for s in shop.serials.list() if s.status == {sold!r}]
    return frame.status == {available!r} and len(sold) > 0
'''
# The lines (from 1) of the program that each checker must flag when the
# texts are wrong.
FLAGGED = [5, 6, 7, 8]
WRONG = {"resolution": "fixed", "memo_reason": "refund", "sold": "sold", "available": "available"}
RIGHT = {"resolution": "repair", "memo_reason": "return", "sold": "Sold", "available": "Available"}


def test_the_texts_are_the_aliases_own():
    # What the wrong program writes is outside the alias its line is typed
    # with, what the right one writes inside, as the module names them.
    assert set(typing.get_args(ke.SerialStatusName)) >= {"Available", "Sold"}
    assert not {"available", "sold"} & set(typing.get_args(ke.SerialStatusName))
    assert {"available", "sold"} <= set(typing.get_args(ke.SerialStatus))
    assert "repair" in typing.get_args(ke.ClaimCompletion)
    assert not {"fixed", "denied", "none"} & set(typing.get_args(ke.ClaimCompletion))
    assert "return" in typing.get_args(ke.CreditMemoReason)
    assert "refund" not in typing.get_args(ke.CreditMemoReason)


def test_a_serial_reads_its_status_by_the_names_the_alias_lists():
    shop = ke.Commerce(":memory:")
    serial = shop.serials.create("FRAME-1", "F-0001")
    assert serial.status in typing.get_args(ke.SerialStatusName)
    for status in ("sold", "quarantined"):
        assert shop.serials.change_status(serial.id, status).status in typing.get_args(ke.SerialStatusName)


@pytest.mark.parametrize("texts, flagged", [(WRONG, FLAGGED), (RIGHT, [])], ids=["wrong texts", "right texts"])
def test_mypy_strict_flags_each_wrong_text(tmp_path, texts, flagged):
    reported, stderr = strict_mypy_files(tmp_path, {"shop.py": PROGRAM.format(**texts)})
    assert stderr == ""
    assert sorted({line for line, _ in reported.get("shop.py", [])}) == flagged, reported


@pytest.mark.parametrize("texts, flagged", [(WRONG, FLAGGED), (RIGHT, [])], ids=["wrong texts", "right texts"])
def test_pyright_strict_flags_each_wrong_text(tmp_path, texts, flagged):
    reported = pyright_errors(tmp_path, {"shop.py": PROGRAM.format(**texts)})
    assert sorted({line for line, _ in reported.get("shop.py", [])}) == flagged, reported


# Attributes that read one of a fixed set, by the set they read: a status
# spelled as the methods take it bears the methods' set name; one spelled
# otherwise (a variant's name, a stored text where the methods also take
# joined spellings, a printed name without underscores) has a set of its own.
READ_SETS = [
    ("Shipment", "status", "ShipmentStatus"),
    ("Shipment", "carrier", "ShipmentRecordCarrier"),
    ("Shipment", "shipping_method", "ShipmentRecordMethod"),
    ("InboundShipment", "status", "InboundShipmentStatus"),
    ("Channel", "status", "ChannelStatus"),
    ("Channel", "channel_type", "ChannelType"),
    ("Promotion", "status", "PromotionStatus"),
    ("Promotion", "promotion_type", "PromotionRecordType"),
    ("Coupon", "status", "CouponStatus"),
    ("GlAccount", "status", "GlAccountStatusName"),
    ("GlAccount", "account_type", "GlAccountTypeName"),
    ("GlPeriod", "status", "GlPeriodStatus"),
    ("JournalEntry", "status", "JournalEntryStatusName"),
    ("CloseMonthStep", "status", "CloseMonthStepStatus"),
    ("CloseMonthReport", "period_status", "GlPeriodStatus"),
    ("FixedAsset", "status", "FixedAssetStatus"),
    ("FixedAsset", "category", "FixedAssetCategory"),
    ("DepreciationEntry", "status", "DepreciationEntryStatus"),
    ("ZoneShippingMethod", "method_type", "ShippingMethodType"),
    ("FraudRule", "action", "FraudDecision"),
    ("AgentIdentity", "wallet_proof_type", "WalletProofRecordType | None"),
    ("TaxRate", "tax_type", "TaxType"),
    ("TaxExemption", "exemption_type", "TaxExemptionTypeName"),
    ("Payment", "payment_method", "PaymentRecordMethod"),
    ("StoreCredit", "reason", "StoreCreditReason"),
    ("NonConformance", "severity", "NcrSeverityName"),
    ("Backorder", "priority", "BackorderPriorityName"),
    ("WarehouseLocation", "location_type", "WarehouseLocationTypeName"),
    ("SubscriptionPlan", "billing_interval", "BillingRecordInterval"),
    ("SyncEvent", "sequence_authority", "SequenceAuthority"),
    ("CreditMemo", "reason", "CreditMemoReasonName"),
    ("PerformanceObligation", "recognition_method", "RevenueRecognitionMethod"),
    ("Segment", "segment_type", "SegmentType"),
    ("ActivityLogEntry", "actor_kind", "ActorKind"),
    ("VendorReturnItem", "reason", "VendorReturnReason"),
    ("VendorCreditApplication", "target_type", "ApplicationTargetType"),
    ("SegmentRule", "operator", "SegmentOperator"),
    ("RevaluationLine", "normal_balance", "NormalBalance"),
    ("AppliedPromotion", "discount_type", "PromotionRecordType"),
]


def stub_annotation(cls_name, attr):
    tree = ast.parse(stub_text())
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == cls_name)
    for node in cls.body:
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.target.id == attr:
            return ast.unparse(node.annotation)
        if isinstance(node, ast.FunctionDef) and node.name == attr:
            return ast.unparse(node.returns)
    raise AssertionError(f"{cls_name}.{attr} is not in the stub")


@pytest.mark.parametrize("cls_name, attr, alias", READ_SETS, ids=lambda v: str(v))
def test_the_attribute_is_typed_with_the_set_it_reads(cls_name, attr, alias):
    assert stub_annotation(cls_name, attr) == alias


def test_records_read_texts_of_their_sets():
    # Each text a record of the areas typed here reads is one of its set's,
    # through the module's own aliases.
    shop = ke.Commerce(":memory:")
    promo = shop.promotions.create("Sale", promotion_type="buy_x_get_y")
    account = shop.general_ledger.create_account("1000", "Cash", "asset")
    period = shop.general_ledger.create_period("Jan", 2027, 1, "2027-01-01", "2027-01-31")
    order = shop.orders.create(shop.customers.create("a@example.com", "A", "B").id,
                               [ke.CreateOrderItemInput("T-1", "T", 1, 1.0)])
    parcel = shop.shipments.create(order.id, "A B", "1 Main St", carrier="fedex", shipping_method="two_day")
    memo = shop.accounts_receivable.create_credit_memo(order.customer_id, 5.0, "SERVICE")
    location = shop.warehouse.create_location(shop.warehouse.create_warehouse("W", "Main").id, "A-1",
                                              location_type="staging")
    plan = shop.subscriptions.create_plan("P", "Plan", 9.5, billing_interval="yearly")
    seen = [(memo.reason, ke.CreditMemoReasonName), (location.location_type, ke.WarehouseLocationTypeName),
            (plan.billing_interval, ke.BillingRecordInterval), (promo.promotion_type, ke.PromotionRecordType), (promo.status, ke.PromotionStatus),
            (account.account_type, ke.GlAccountTypeName), (account.status, ke.GlAccountStatusName),
            (period.status, ke.GlPeriodStatus), (parcel.status, ke.ShipmentStatus),
            (parcel.carrier, ke.ShipmentRecordCarrier), (parcel.shipping_method, ke.ShipmentRecordMethod)]
    for text, alias in seen:
        assert text in typing.get_args(alias), (text, typing.get_args(alias))
