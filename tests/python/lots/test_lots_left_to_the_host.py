"""What the README's "What it does not do" says of lots is what Python
reaches: LotsApi's six methods take nothing from a lot, release no
quarantined one and list no expired one, and a lot past its expiry still
reads "Active"."""
import datetime
import re
from pathlib import Path

import kestrune_embedded as ke

README = Path(__file__).resolve().parents[3] / "README.md"


def readme():
    return " ".join(README.read_text(encoding="utf-8").split())


def public_methods(cls):
    return sorted(name for name in vars(cls) if not name.startswith("_") and callable(getattr(cls, name)))


def test_the_readme_names_the_six_lot_methods_and_what_none_of_them_does():
    text = readme()
    named = re.search(r"`LotsApi` has six methods \(([^)]*)\)", text)
    assert named, "the README names LotsApi's methods"
    assert sorted(re.findall(r"`(\w+)`", named.group(1))) == public_methods(ke.LotsApi)
    assert len(public_methods(ke.LotsApi)) == 6
    assert ("none takes from a lot (its `quantity_remaining` stays what it was made with), none releases a "
            "quarantined one, and none lists the lots whose expiry has passed") in text
    assert 'a lot past its `expiration_date` still reads `status` "Active"' in text


def test_a_lot_past_its_expiry_reads_active_and_is_listed_by_its_sku(lots, make):
    past = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=3)).isoformat()
    lot = make(quantity=5.0, sku="MILK", expiration_date=past)
    assert lots.get_lot(lot.id).status == "Active"
    assert [l.id for l in lots.get_lots_by_sku("MILK")] == [lot.id]
    # Nothing is listed as expiring that has already expired days ago.
    assert lot.id not in [l.id for l in lots.get_expiring_lots(30)]
    quarantined = lots.quarantine_lot(lot.id, "spoiled")
    assert (quarantined.status, quarantined.quantity_remaining) == ("Quarantine", 5.0)
