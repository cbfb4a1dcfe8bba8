"""One API object and one input object shared by several threads while
calls run with the interpreter lock given up."""
import gc
import threading

import kestrune_embedded as ke
from db_template import migrated_copy


def run_all(targets, timeout=120):
    errors = []

    def wrap(fn):
        def inner():
            try:
                fn()
            except BaseException as exc:  # noqa: BLE001
                errors.append(exc)
        return inner

    threads = [threading.Thread(target=wrap(t)) for t in targets]
    for th in threads:
        th.start()
    for th in threads:
        th.join(timeout)
    assert not any(th.is_alive() for th in threads), "a thread did not finish"
    assert errors == [], errors


def test_one_api_object_shared_by_threads(tmp_path):
    c = ke.Commerce(migrated_copy(tmp_path / "shared.db"))
    companies = c.companies
    n = 25

    def writer(tag):
        def go():
            for i in range(n):
                made = companies.create(f"{tag}-{i:02d}", tags=[tag, str(i)], metadata='{"i": %d}' % i)
                got = companies.get(made.id)
                assert (got.name, got.tags, got.metadata) == (made.name, [tag, str(i)], '{"i":%d}' % i)
                if i % 5 == 0:
                    gc.collect()
        return go

    def reader():
        for _ in range(n):
            assert len(companies.list(limit=1000)) <= 4 * n
            assert companies.is_supported() is True

    run_all([writer("a"), writer("b"), writer("c"), writer("d"), reader, reader])
    assert len(companies.list(limit=1000)) == 4 * n


def test_input_object_changed_by_another_thread_is_read_whole(tmp_path):
    c = ke.Commerce(migrated_copy(tmp_path / "inputs.db"))
    rule = ke.SegmentRuleInput("email", "contains", "v0")
    stop = threading.Event()
    values = [f"v{i}" * 50 for i in range(8)]

    def mutator():
        i = 0
        while not stop.is_set():
            rule.value = values[i % len(values)]
            rule.field = "email" if i % 2 else "name"
            i += 1

    made = []

    def creator():
        try:
            for i in range(60):
                made.append(c.segments.create(f"s{i}", rules=[rule, rule]))
        finally:
            stop.set()

    run_all([mutator, creator])
    assert len(made) == 60
    for seg in made:
        assert len(seg.rules) == 2
        for r in seg.rules:
            assert r.operator == "contains"
            assert r.field in ("email", "name")
            assert r.value == "v0" or r.value in values
    assert len(c.segments.list(limit=1000)) == 60
