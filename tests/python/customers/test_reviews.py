import pytest

from customers_support import new_id


def test_create_and_get(commerce):
    product, customer = new_id(), new_id()
    r = commerce.reviews.create(product.upper(), customer, 4)
    assert (r.product_id, r.customer_id, r.rating, r.status) == (product, customer, 4, "pending")
    assert (r.verified_purchase, r.title, r.body, r.helpful_count, r.reported_count) == (False, None, None, 0, 0)
    assert r.created_at == r.updated_at
    again = commerce.reviews.create(product, customer, 5, title="", body="b", verified_purchase=True)
    assert (again.title, again.verified_purchase) == ("", True)
    assert commerce.reviews.get(r.id).rating == 4
    assert commerce.reviews.get(new_id()) is None
    assert commerce.reviews.is_supported() is True


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.reviews.create(new_id(), new_id(), 0), ValueError, "rating must be between 1 and 5"),
    (lambda c: c.reviews.create(new_id(), new_id(), 6), ValueError, "rating must be between 1 and 5"),
    (lambda c: c.reviews.create(new_id(), new_id(), 300), ValueError, "rating must be between 1 and 5"),
    (lambda c: c.reviews.create(new_id(), new_id(), -1), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda c: c.reviews.create(new_id(), "bad", 3), ValueError, "Invalid customer UUID"),
    (lambda c: c.reviews.create("bad", "bad", 3), ValueError, "Invalid product UUID"),
    (lambda c: c.reviews.create(new_id(), new_id(), 3, verified_purchase=None), TypeError, None),
    (lambda c: c.reviews.get("bad"), ValueError, "Invalid UUID"),
    (lambda c: c.reviews.list(min_rating=256), ValueError, "min_rating out of range"),
    (lambda c: c.reviews.list(status="approve"), ValueError, "Invalid review status"),
    (lambda c: c.reviews.list(limit=-1), OverflowError, "out of range integral type conversion attempted"),
    (lambda c: c.reviews.get_summary("bad"), ValueError, "Invalid product UUID"),
])
def test_argument_errors(commerce, call, error, text):
    with pytest.raises(error) as e:
        call(commerce)
    if text:
        assert str(e.value) == text
    assert commerce.reviews.list() == []


def test_update_moderation_and_counters(commerce):
    r = commerce.reviews.create(new_id(), new_id(), 3, title="t", body="b")
    same = commerce.reviews.update(r.id)
    assert (same.rating, same.title, same.body, same.status) == (3, "t", "b", "pending")
    assert same.updated_at >= r.updated_at
    for status, shown in (("flagged", "flagged"), ("APPROVED", "approved"), ("Pending", "pending")):
        assert commerce.reviews.update(r.id, status=status).status == shown
    assert commerce.reviews.update(r.id, rating=5, title=None).title == "t"
    with pytest.raises(ValueError, match="^rating must be between 1 and 5$"):
        commerce.reviews.update(r.id, rating=7)
    with pytest.raises(ValueError, match="^Invalid review status$"):
        commerce.reviews.update(r.id, status="approve")
    with pytest.raises(RuntimeError) as e:
        commerce.reviews.update(new_id(), rating=2)
    assert str(e.value) == "Failed to update review: Record not found"

    assert commerce.reviews.mark_helpful(r.id) is None
    commerce.reviews.mark_helpful(r.id)
    commerce.reviews.mark_reported(r.id)
    got = commerce.reviews.get(r.id)
    assert (got.helpful_count, got.reported_count) == (2, 1)
    assert commerce.reviews.mark_helpful(new_id()) is None
    assert commerce.reviews.mark_reported(new_id()) is None
    assert commerce.reviews.delete(r.id) is None
    assert commerce.reviews.get(r.id) is None
    assert commerce.reviews.delete(r.id) is None


def test_list_filters_newest_first(commerce, raw):
    product, customer = new_id(), new_id()
    made = []
    for i, (rating, verified) in enumerate([(5, True), (4, False), (2, True), (4, True)]):
        r = commerce.reviews.create(product if i < 3 else new_id(), customer if i != 1 else new_id(),
                                    rating, verified_purchase=verified)
        raw.execute("UPDATE reviews SET created_at = ? WHERE id = ?", (f"2024-01-0{i + 1}T00:00:00+00:00", r.id))
        made.append(r.id)
    assert [r.id for r in commerce.reviews.list()] == list(reversed(made))
    assert [r.id for r in commerce.reviews.list(min_rating=4)] == [made[3], made[1], made[0]]
    assert [r.id for r in commerce.reviews.list(verified_only=False)] == [made[1]]
    assert [r.id for r in commerce.reviews.list(verified_only=True, product_id=product)] == [made[2], made[0]]
    assert [r.id for r in commerce.reviews.list(customer_id=customer.upper())] == [made[3], made[2], made[0]]
    assert commerce.reviews.list(min_rating=6) == []
    commerce.reviews.update(made[2], status="approved")
    assert [r.id for r in commerce.reviews.list(status="APPROVED")] == [made[2]]
    assert commerce.reviews.list(limit=0) == []


def test_list_limits(commerce, raw):
    raw.executemany("INSERT INTO reviews (id, product_id, customer_id, rating) VALUES (?, ?, ?, 3)",
                    [(new_id(), new_id(), new_id()) for _ in range(1100)])
    assert len(commerce.reviews.list()) == 500
    assert len(commerce.reviews.list(limit=5000)) == 1000


def test_summary_counts_only_approved_reviews(commerce):
    product = new_id()
    for rating, status in [(5, "approved"), (5, "approved"), (2, "approved"), (1, "pending"),
                           (1, "rejected"), (3, "flagged")]:
        r = commerce.reviews.create(product, new_id(), rating)
        if status != "pending":
            commerce.reviews.update(r.id, status=status)
    commerce.reviews.update(commerce.reviews.create(new_id(), new_id(), 1).id, status="approved")
    s = commerce.reviews.get_summary(product.upper())
    assert (s.product_id, s.total_reviews, s.average_rating) == (product, 3, 4.0)
    assert s.rating_distribution == [0, 1, 0, 0, 2]
    s.rating_distribution.append(9)
    assert s.rating_distribution == [0, 1, 0, 0, 2]
    empty = commerce.reviews.get_summary(new_id())
    assert (empty.total_reviews, empty.average_rating, empty.rating_distribution) == (0, 0.0, [0, 0, 0, 0, 0])


def test_summary_average_is_not_rounded(commerce):
    product = new_id()
    for rating in (5, 3, 1 + 1):
        commerce.reviews.update(commerce.reviews.create(product, new_id(), rating).id, status="approved")
    s = commerce.reviews.get_summary(product)
    assert s.average_rating == pytest.approx(10 / 3)
    assert s.rating_distribution == [0, 1, 1, 0, 1]


def test_summary_buckets_are_assigned_by_rating_rows(commerce, raw):
    # Rows written from outside, past the table's rating check: each distinct
    # rating row assigns its clamped bucket (9 after 7 wins the last bucket),
    # and a rating beyond 32 bits is skipped, not an error.
    product = new_id()
    raw.execute("PRAGMA ignore_check_constraints = ON")
    for rating in (7, 7, 9, 9, 9, 2 ** 40):
        raw.execute("INSERT INTO reviews (id, product_id, customer_id, rating, status) "
                    "VALUES (?, ?, ?, ?, 'approved')", (new_id(), product, new_id(), rating))
    s = commerce.reviews.get_summary(product)
    assert s.rating_distribution == [0, 0, 0, 0, 3]
    assert s.total_reviews == 6
    # A rating below 1 lands in the first bucket, and a text rating is skipped.
    for rating in (0, -3, -3, "x"):
        raw.execute("INSERT INTO reviews (id, product_id, customer_id, rating, status) "
                    "VALUES (?, ?, ?, ?, 'approved')", (new_id(), product, new_id(), rating))
    assert commerce.reviews.get_summary(product).rating_distribution == [1, 0, 0, 0, 3]


def _walk(commerce, first, rest, **filters):
    """Every review of the list read a first page of `first`, then pages of
    `rest`, until a short page."""
    seen = [r.id for r in commerce.reviews.list(**filters, limit=first)]
    offset = first
    while True:
        page = commerce.reviews.list(**filters, limit=rest, offset=offset)
        seen += [r.id for r in page]
        offset += rest
        if len(page) < rest:
            return seen


@pytest.mark.parametrize("min_rating", [0, 1])
@pytest.mark.parametrize("first, rest", [(20, 5), (5, 20)])
def test_reviews_of_one_instant_walked_by_pages_of_two_sizes_are_each_shown_once(commerce, raw, min_rating,
                                                                                   first, rest):
    # A minimum of the lowest rating or below keeps every review: it is read
    # as no minimum, one walk whatever the page's size (imports, host SQL or
    # a coarse clock write reviews of one instant).
    made = [commerce.reviews.create(new_id(), new_id(), 1 + i % 5).id for i in range(40)]
    raw.execute("UPDATE reviews SET created_at = '2024-01-01T00:00:00+00:00'")
    seen = _walk(commerce, first, rest, min_rating=min_rating)
    assert sorted(seen) == sorted(made)
    assert seen == _walk(commerce, first, rest)
