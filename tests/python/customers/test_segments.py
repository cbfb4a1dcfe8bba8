import time

import pytest

import kestrune_embedded as k
from customers_support import new_id
from text_signatures import CONSTRUCTORS


def rule(field="accepts_marketing", op="eq", value="true"):
    return k.SegmentRuleInput(field, op, value)


def test_rule_input_is_a_plain_settable_value():
    r = k.SegmentRuleInput(field="f", operator="Whatever", value="v")
    assert (r.field, r.operator, r.value) == ("f", "Whatever", "v")
    r.value = "w"
    assert r.value == "w"
    with pytest.raises(TypeError):
        r.value = None
    with pytest.raises(TypeError):
        k.SegmentRuleInput("f", None, "v")
    assert k.SegmentRuleInput.__doc__ == "A segment rule (field/operator/value) passed to create/update."
    assert k.SegmentRuleInput.__text_signature__ == CONSTRUCTORS["SegmentRuleInput"]


def test_create_defaults_and_rules_round_trip(commerce, raw):
    s = commerce.segments.create("Everyone")
    assert (s.segment_type, s.rules, s.description, s.member_count) == ("static", [], None, 0)
    assert s.created_at == s.updated_at
    d = commerce.segments.create("Hot", "desc", "DYNAMIC",
                                 [rule(op="GTE", value='5 "quoted" \\ é'), rule("tier", "Starts_With", "g")])
    assert d.segment_type == "dynamic"
    assert [(r.field, r.operator, r.value) for r in d.rules] == [
        ("accepts_marketing", "gte", '5 "quoted" \\ é'), ("tier", "starts_with", "g")]
    stored = raw.execute("SELECT rules FROM segments WHERE id = ?", (d.id,)).fetchone()[0]
    assert stored == ('[{"field":"accepts_marketing","operator":"gte","value":"5 \\"quoted\\" \\\\ é"},'
                      '{"field":"tier","operator":"starts_with","value":"g"}]')
    again = commerce.segments.get(d.id)
    assert [(r.field, r.operator, r.value) for r in again.rules] == [
        (r.field, r.operator, r.value) for r in d.rules]
    assert again.rules is not again.rules


def test_rule_inputs_are_copied_at_the_call(commerce):
    r = rule()
    s = commerce.segments.create("S", rules=[r])
    r.value = "changed"
    assert commerce.segments.get(s.id).rules[0].value == "true"


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({"rules": None}, TypeError, None),
        ({"rules": "eq"}, TypeError, None),
        ({"rules": [("a", "eq", "b")]}, TypeError, None),
        ({"rules": [rule(op="like")]}, ValueError, "Invalid segment operator 'like'"),
        ({"segment_type": "both"}, ValueError, "Invalid segment_type (use static or dynamic)"),
        ({"segment_type": "both", "rules": [rule(op="like")]}, ValueError,
         "Invalid segment_type (use static or dynamic)"),
    ],
)
def test_create_refusals_store_nothing(commerce, kwargs, error, text):
    with pytest.raises(error) as e:
        commerce.segments.create("S", **kwargs)
    if text:
        assert str(e.value) == text
    assert commerce.segments.list() == []


def test_update_changes_only_what_is_given(commerce):
    s = commerce.segments.create("S", "d", rules=[rule()])
    u = commerce.segments.update(s.id)
    assert (u.name, u.description, len(u.rules), u.created_at) == ("S", "d", 1, s.created_at)
    assert u.updated_at >= s.updated_at
    u = commerce.segments.update(s.id, name="T", description=None, rules=None)
    assert (u.name, u.description, len(u.rules)) == ("T", "d", 1)
    assert commerce.segments.update(s.id, rules=[]).rules == []
    with pytest.raises(RuntimeError) as e:
        commerce.segments.update(new_id(), name="x")
    assert str(e.value) == "Failed to update segment: Record not found"
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.segments.update("nope", rules=[rule(op="bad")])
    with pytest.raises(ValueError, match="^Invalid segment operator 'bad'$"):
        commerce.segments.update(s.id, rules=[rule(op="bad")])


def test_list_filters_newest_first_and_limits(commerce, raw):
    a = commerce.segments.create("alpha one")
    b = commerce.segments.create("Alpha_two", segment_type="dynamic")
    raw.execute("UPDATE segments SET created_at = '2024-01-01T00:00:00+00:00' WHERE id = ?", (a.id,))
    assert [s.id for s in commerce.segments.list()] == [b.id, a.id]
    assert [s.id for s in commerce.segments.list(segment_type="Dynamic")] == [b.id]
    assert [s.id for s in commerce.segments.list(name="ALPHA_")] == [b.id, a.id]  # "_" is a wildcard
    assert [s.id for s in commerce.segments.list(name="pha%two")] == [b.id]
    assert commerce.segments.list(segment_type="static", name="two") == []
    assert commerce.segments.list(limit=0) == []
    with pytest.raises(OverflowError):
        commerce.segments.list(limit=-1)
    with pytest.raises(OverflowError):
        commerce.segments.list(offset=2**32)
    with pytest.raises(ValueError) as e:
        commerce.segments.list(segment_type="both")
    assert str(e.value) == "Invalid segment_type"


def test_hand_written_row_with_defaults_maps(commerce, raw):
    sid = new_id()
    raw.execute("INSERT INTO segments (id, name) VALUES (?, 'Manual')", (sid,))
    s = commerce.segments.get(sid)
    assert (s.segment_type, s.rules, s.member_count) == ("static", [], 0)
    raw.execute("UPDATE segments SET rules = '[{\"field\":\"a\",\"operator\":\"GTE\",\"value\":\"1\"}]'")
    with pytest.raises(RuntimeError, match="Invalid JSON for segment.rules: '"):
        commerce.segments.get(sid)
    raw.execute("UPDATE segments SET rules = '[[\"a\",{\"eq\":null},\"1\"],"
                "{\"value\":\"2\",\"extra\":3,\"operator\":\"lt\",\"field\":\"b\"}]'")
    assert [(r.field, r.operator, r.value) for r in commerce.segments.get(sid).rules] == [
        ("a", "eq", "1"), ("b", "lt", "2")]
    raw.execute("UPDATE segments SET rules = '[{\"field\":\"a\",\"operator\":\"eq\",\"value\":1}]'")
    with pytest.raises(RuntimeError, match="Invalid JSON for segment.rules"):
        commerce.segments.get(sid)


def test_memberships_count_and_time_stamps(commerce):
    s = commerce.segments.create("S", segment_type="dynamic")
    customer = new_id()  # no such customer: memberships name any id
    m1 = commerce.segments.add_member(s.id.upper(), customer)
    assert (m1.segment_id, m1.customer_id) == (s.id, customer)
    after_first = commerce.segments.get(s.id)
    assert after_first.member_count == 1
    assert after_first.updated_at == m1.joined_at
    time.sleep(0.002)
    m2 = commerce.segments.add_member(s.id, customer)
    assert m2.joined_at == m1.joined_at
    after_second = commerce.segments.get(s.id)
    assert after_second.member_count == 1
    assert after_second.updated_at > after_first.updated_at
    assert commerce.segments.is_member(s.id, customer) is True
    assert commerce.segments.is_member(new_id(), customer) is False

    other = new_id()
    commerce.segments.add_member(s.id, other)
    assert commerce.segments.get(s.id).member_count == 2
    assert [m.customer_id for m in commerce.segments.list_members(s.id)] == [other, customer]
    assert commerce.segments.list_members(s.id, limit=0) == []
    assert [m.customer_id for m in commerce.segments.list_members(s.id, offset=1)] == [customer]

    before = commerce.segments.get(s.id)
    assert commerce.segments.remove_member(s.id, new_id()) is None
    unchanged = commerce.segments.get(s.id)
    assert unchanged.member_count == 2 and unchanged.updated_at >= before.updated_at
    commerce.segments.remove_member(s.id, customer)
    assert commerce.segments.get(s.id).member_count == 1
    assert commerce.segments.remove_member(new_id(), customer) is None


def test_membership_errors(commerce):
    s = commerce.segments.create("S")
    with pytest.raises(RuntimeError) as e:
        commerce.segments.add_member(new_id(), new_id())
    assert str(e.value) == "Failed to add segment member: Validation error: FOREIGN KEY constraint failed"
    with pytest.raises(ValueError) as e:
        commerce.segments.add_member("bad", "worse")
    assert str(e.value) == "Invalid segment UUID"
    with pytest.raises(ValueError) as e:
        commerce.segments.is_member(s.id, "worse")
    assert str(e.value) == "Invalid customer UUID"
    with pytest.raises(OverflowError):
        commerce.segments.list_members(s.id, limit=-1)
    assert commerce.segments.get(s.id).member_count == 0


def test_delete_removes_the_segment_and_only_its_memberships(commerce, raw):
    s = commerce.segments.create("S")
    t = commerce.segments.create("T")
    c = new_id()
    commerce.segments.add_member(s.id, c)
    commerce.segments.add_member(t.id, c)
    assert commerce.segments.delete(s.id) is None
    assert commerce.segments.get(s.id) is None
    assert raw.execute("SELECT COUNT(*) FROM segment_memberships WHERE segment_id = ?", (s.id,)).fetchone()[0] == 0
    assert commerce.segments.is_member(t.id, c) is True
    assert commerce.segments.delete(new_id()) is None
    with pytest.raises(ValueError, match="^Invalid UUID$"):
        commerce.segments.delete("x")
