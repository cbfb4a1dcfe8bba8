"""Rows changed behind the engine's back come out through the same road:
a summary skips or clamps odd ratings, an unreadable currency is an error
carrying the method's prefix."""
import sqlite3

import kestrune_embedded as ke

PRODUCT = "11111111-1111-1111-1111-111111111111"
CUSTOMER = "22222222-2222-2222-2222-222222222222"


def test_summary_assigns_clamped_buckets_and_skips_huge_ratings(tmp_path):
    path = str(tmp_path / "rows.db")
    c = ke.Commerce(path)
    ids = [c.reviews.create(PRODUCT, CUSTOMER, 5).id for _ in range(6)]
    db = sqlite3.connect(path)
    db.execute("PRAGMA ignore_check_constraints = ON")
    for review_id, rating in zip(ids, [7, 7, 9, 9, 9, 2**40]):
        db.execute("UPDATE reviews SET rating = ?, status = 'approved' WHERE id = ?", (rating, review_id))
    db.commit()
    db.close()
    assert c.reviews.get_summary(PRODUCT).rating_distribution == [0, 0, 0, 0, 3]


def test_stored_currency_is_read_by_bytes(tmp_path):
    path = str(tmp_path / "rows.db")
    c = ke.Commerce(path)
    wide = c.companies.create("Wide")
    accented = c.companies.create("Accented")
    db = sqlite3.connect(path)
    db.execute("UPDATE companies SET currency = ? WHERE id = ?", ("ÜSD", wide.id))
    db.execute("UPDATE companies SET currency = ? WHERE id = ?", ("ÉU", accented.id))
    db.commit()
    db.close()
    for company_id, reason in [
        (wide.id, "'ÜSD' - currency code must be exactly 3 characters, got 4"),
        (accented.id, "'ÉU' - currency code must contain only ASCII letters"),
    ]:
        try:
            c.companies.get(company_id)
        except RuntimeError as e:
            assert str(e).startswith("Failed to get company: ")
            assert str(e).endswith(reason)
        else:
            raise AssertionError("an unreadable currency was accepted")
    # the failure leaves the object usable
    assert c.companies.get("00000000-0000-0000-0000-000000000000") is None
