"""A record attribute that reads one of a fixed set of texts is typed with
that set's alias, and so is every parameter that takes one: a program that
compares a read-back text with one the attribute never reads, or passes a
text the parameter does not take, is flagged by mypy --strict and pyright
strict at that line. A serial number reads its status by the status's name
("Available"), while change_status takes "available": the two sets are
aliases of their own. The same program with the texts the record reads and
the parameter takes passes both checkers; its texts are read from the
module's own aliases, so the check is about the spelling alone."""
import typing

import pytest

import kestrune_embedded as ke
from typing_support import pyright_errors, strict_mypy_files

PROGRAM = '''\
import kestrune_embedded as ke


def sell(shop: ke.Commerce, frame: ke.SerialNumber, claim_id: str) -> bool:
    shop.warranties.complete_claim(claim_id, {resolution!r})
    sold = [s for s in shop.serials.list() if s.status == {sold!r}]
    return frame.status == {available!r} and len(sold) > 0
'''
# The lines (from 1) of the program that each checker must flag when the
# texts are wrong.
FLAGGED = [5, 6, 7]
WRONG = {"resolution": "fixed", "sold": "sold", "available": "available"}
RIGHT = {"resolution": "repair", "sold": "Sold", "available": "Available"}


def test_the_texts_are_the_aliases_own():
    # What the wrong program writes is outside the alias its line is typed
    # with, what the right one writes inside, as the module names them.
    assert set(typing.get_args(ke.SerialStatusName)) >= {"Available", "Sold"}
    assert not {"available", "sold"} & set(typing.get_args(ke.SerialStatusName))
    assert {"available", "sold"} <= set(typing.get_args(ke.SerialStatus))
    assert "repair" in typing.get_args(ke.ClaimCompletion)
    assert not {"fixed", "denied", "none"} & set(typing.get_args(ke.ClaimCompletion))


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
