import pytest

from customers_support import new_id


def test_record_defaults_and_round_trip(commerce, raw):
    subject = new_id()
    e = commerce.activity_logs.record("sales_order", subject.upper(), "status_changed", "Paid")
    assert (e.subject_type, e.subject_id, e.actor_kind, e.actor, e.metadata) == (
        "sales_order", subject, "user", None, "null")
    got = commerce.activity_logs.get(e.id)
    assert [getattr(got, a) for a in ("id", "subject_type", "subject_id", "action", "summary",
                                      "actor_kind", "actor", "metadata", "created_at")] == [
        getattr(e, a) for a in ("id", "subject_type", "subject_id", "action", "summary",
                                "actor_kind", "actor", "metadata", "created_at")]
    assert raw.execute("SELECT metadata FROM activity_logs").fetchone()[0] == "null"
    assert commerce.activity_logs.is_supported() is True


@pytest.mark.parametrize("metadata, shown", [
    ('{ "z": 1, "a": {"y": [1, 2], "b": true} }', '{"a":{"b":true,"y":[1,2]},"z":1}'),
    ("[3, 1]", "[3,1]"),
    ('"text"', '"text"'),
    ("12.5", "12.5"),
])
def test_metadata_is_stored_compact_and_sorted(commerce, metadata, shown):
    e = commerce.activity_logs.record("t", new_id(), "a", "s", actor_kind="SYSTEM", metadata=metadata)
    assert e.metadata == shown
    assert e.actor_kind == "system"


def test_record_checks_values_in_order_and_stores_nothing(commerce):
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.record("t", "bad", "a", "s", actor_kind="robot")
    assert str(e.value) == "Invalid actor kind: robot"
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.record("t", "bad", "a", "s", metadata="{x")
    assert str(e.value).startswith("Invalid metadata JSON: ")
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.record("t", "bad", "a", "s")
    assert str(e.value).startswith("Invalid subject_id UUID: ")
    with pytest.raises(TypeError):
        commerce.activity_logs.record("t", new_id(), "a", None)
    assert commerce.activity_logs.list() == []
    empty = commerce.activity_logs.record("", new_id(), "", "")
    assert (empty.subject_type, empty.action, empty.summary) == ("", "", "")


def test_get_and_list_errors(commerce):
    assert commerce.activity_logs.get(new_id()) is None
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.get("x")
    assert str(e.value).startswith("Invalid activity_log UUID: ")
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.list(subject_id="x")
    assert str(e.value) == "Invalid subject_id UUID"
    with pytest.raises(ValueError) as e:
        commerce.activity_logs.history_for_subject("t", "x")
    assert str(e.value).startswith("Invalid subject_id UUID: ")
    with pytest.raises(ValueError, match="^Invalid actor kind: bot$"):
        commerce.activity_logs.list(actor_kind="bot")
    with pytest.raises(OverflowError):
        commerce.activity_logs.list(limit=-1)


def test_list_and_history_filters_newest_first(commerce, raw):
    a, b = new_id(), new_id()
    ids = []
    for i, (stype, sid, kind) in enumerate([("order", a, "agent"), ("order", a, "user"),
                                            ("shipment", a, "user"), ("order", b, "system"),
                                            ("", b, "user")]):
        e = commerce.activity_logs.record(stype, sid, f"act{i}", "s", actor_kind=kind)
        raw.execute("UPDATE activity_logs SET created_at = ? WHERE id = ?",
                    (f"2024-01-01T00:00:0{i}+00:00", e.id))
        ids.append(e.id)
    assert [e.id for e in commerce.activity_logs.list()] == list(reversed(ids))
    assert [e.id for e in commerce.activity_logs.list(actor_kind="Agent")] == [ids[0]]
    assert [e.id for e in commerce.activity_logs.list(subject_type="")] == [ids[4]]
    assert [e.id for e in commerce.activity_logs.list(action="act3")] == [ids[3]]
    by_subject = commerce.activity_logs.list(subject_type="order", subject_id=a)
    assert [e.id for e in by_subject] == [ids[1], ids[0]]
    assert [e.id for e in commerce.activity_logs.history_for_subject("order", a)] == [ids[1], ids[0]]
    assert [e.id for e in commerce.activity_logs.history_for_subject("shipment", a)] == [ids[2]]
    assert commerce.activity_logs.list(limit=0) == []
    assert [e.id for e in commerce.activity_logs.list(offset=3)] == [ids[1], ids[0]]


def test_list_limits_but_history_does_not(commerce, raw):
    subject = new_id()
    raw.executemany(
        "INSERT INTO activity_logs (id, subject_type, subject_id, action, summary, actor_kind, metadata, created_at) "
        "VALUES (?, 'order', ?, 'a', 's', 'user', 'null', ?)",
        [(new_id(), subject, f"2024-01-01T00:{i // 60:02d}:{i % 60:02d}+00:00") for i in range(1200)])
    assert len(commerce.activity_logs.list()) == 500
    assert len(commerce.activity_logs.list(limit=2000)) == 1000
    history = commerce.activity_logs.history_for_subject("order", subject)
    assert len(history) == 1200
    assert history[0].created_at > history[-1].created_at


def test_entries_of_one_instant_come_in_one_order_under_every_filter(commerce, raw):
    # The whole log gives entries of one instant newest first (the last
    # written first); each filter's page gives them in that order too.
    subject = new_id()
    ids = [commerce.activity_logs.record("order", subject, "updated", f"s{i}", actor_kind="agent").id
           for i in range(5)]
    raw.execute("UPDATE activity_logs SET created_at = '2024-01-01T00:00:00+00:00'")
    newest_first = list(reversed(ids))
    assert [e.id for e in commerce.activity_logs.list()] == newest_first
    for filters in ({"subject_id": subject}, {"actor_kind": "agent"}, {"subject_type": "order"},
                    {"action": "updated"}, {"subject_type": "order", "subject_id": subject},
                    {"action": "updated", "actor_kind": "agent"}):
        assert [e.id for e in commerce.activity_logs.list(**filters)] == newest_first, filters
        assert [e.id for e in commerce.activity_logs.list(**filters, limit=2, offset=1)] == newest_first[1:3], filters
    assert [e.id for e in commerce.activity_logs.history_for_subject("order", subject)] == newest_first
