"""A default a member's signature shows is a value the member takes: a
caller that passes on what `inspect.signature` lists (a wrapper that fills
in every default with `BoundArguments.apply_defaults`, as decorators and
forwarding helpers do) gets the call a caller leaving the argument out
gets, not a refusal of the default itself."""
import inspect

import pytest

import kestrune_embedded as ke


def shown(member):
    """What a call with every defaulted parameter left out is, spelled out:
    the parameters and the defaults the member's signature shows."""
    return {p.name: p.default for p in inspect.signature(member).parameters.values()
            if p.default is not inspect.Parameter.empty}


def fields(record):
    out = {name: getattr(record, name) for name in ("name", "min_points", "multiplier", "perks", "status",
                                                    "description", "segment_type", "member_count")
           if hasattr(record, name)}
    for name in ("tiers", "rules"):
        if hasattr(record, name):
            out[name] = len(getattr(record, name))
    return out


CASES = [
    # (member, how to call it with the required arguments and some keywords)
    ("Loyalty.create_program", lambda shop, **kw: shop.loyalty.create_program("Club", 1, **kw),
     ke.Loyalty.create_program),
    ("Segments.create", lambda shop, **kw: shop.segments.create("Riders", **kw), ke.Segments.create),
    ("LoyaltyTierInput", lambda shop, **kw: ke.LoyaltyTierInput("Gold", **kw), ke.LoyaltyTierInput),
]


@pytest.mark.parametrize("label,call,member", CASES, ids=[c[0] for c in CASES])
def test_a_shown_default_passed_is_the_default_left_out(label, call, member):
    left_out = fields(call(ke.Commerce(":memory:")))
    defaults = shown(member)
    try:
        passed = fields(call(ke.Commerce(":memory:"), **defaults))
    except TypeError as e:
        pytest.fail(f"{label}: the defaults its signature shows, {defaults!r}, passed as shown: {e}")
    assert passed == left_out, label
