"""A credit memo is applied to no invoice, as the README's "What it does
not do" says: creating one leaves every invoice's balance and status as
they were, no application is stored, and no method of the receivables API
applies one."""
import re
from pathlib import Path

import kestrune_embedded as ke
from receivables_support import ar, ann, commerce, db_path, raw, seed_invoice  # noqa: F401 (fixtures)

README = Path(__file__).resolve().parents[3] / "README.md"


def test_a_credit_memo_is_applied_to_no_invoice(ar, ann, raw):
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert "A credit memo is applied to no invoice: `AccountsReceivableApi.create_credit_memo` records it" in text
    invoice_id = seed_invoice(raw, ann.id, "50.00")
    before = raw.execute("SELECT status, balance_due, amount_paid FROM invoices WHERE id = ?",
                         (invoice_id,)).fetchone()
    memo = ar.create_credit_memo(ann.id, 10.0, "goodwill")
    assert memo.status == "Open"
    assert raw.execute("SELECT status, balance_due, amount_paid FROM invoices WHERE id = ?",
                       (invoice_id,)).fetchone() == before
    assert raw.execute("SELECT COUNT(*) FROM ar_credit_memo_applications").fetchone() == (0,)
    methods = [name for name in vars(ke.AccountsReceivableApi) if not name.startswith("_")]
    assert methods and [name for name in methods if re.search("appl", name)] == []
