// SQLite lot split and merge: both create a lot out of existing ones in one
// lot unit and journal both directions of the move. Neither takes stock that
// reservations or quarantine hold: a split stays within the source's
// available quantity, and a merge refuses a source holding either, since
// closing it would leave reservations open on a consumed lot.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/domains/lots/repository.hpp"
#include "engine/domains/lots/rows.hpp"

namespace kestrune::lots {

namespace {

using storage::Connection;
using storage::SqliteAccessError;

// The row is copied inside SQL, so the new lot takes the source's sku, status, dates, supplier,
// orders, cost and attributes as stored. Bound in order are the new id, its number, the produced
// and remaining quantities, notes, both timestamps and last the source id. Reserved and
// quarantined start at zero.
constexpr std::string_view kInsertSplitLot =
    "INSERT INTO lots (id, lot_number, sku, status, quantity_produced, quantity_remaining, quantity_reserved, "
    "quantity_quarantined, production_date, expiration_date, best_before_date, supplier_lot, supplier_id, "
    "work_order_id, purchase_order_id, cost_per_unit, attributes, notes, created_at, updated_at) "
    "SELECT ?, ?, sku, status, ?, ?, '0', '0', production_date, expiration_date, best_before_date, supplier_lot, "
    "supplier_id, work_order_id, purchase_order_id, cost_per_unit, attributes, ?, ?, ? FROM lots WHERE id = ?";
constexpr std::string_view kLowerRemaining = "UPDATE lots SET quantity_remaining = ?, updated_at = ? WHERE id = ?";
// Unlike a split, a merged lot is built from bound values: it starts active, with empty
// attributes, and the supplier and order columns are not filled because its sources may differ in
// them.
constexpr std::string_view kInsertMergedLot =
    "INSERT INTO lots (id, lot_number, sku, status, quantity_produced, quantity_remaining, quantity_reserved, "
    "quantity_quarantined, production_date, expiration_date, best_before_date, cost_per_unit, attributes, notes, "
    "created_at, updated_at) VALUES (?, ?, ?, 'active', ?, ?, '0', '0', ?, ?, ?, ?, '{}', ?, ?, ?)";
// Overwrites the remaining quantity, so the amount needed for the journal must be read before this
// runs.
constexpr std::string_view kCloseSource =
    "UPDATE lots SET status = 'consumed', quantity_remaining = '0', updated_at = ? WHERE id = ?";

// Each of the two operations writes its reference type on both sides of the move, with the
// reference id pointing at the lot on the other side.
constexpr std::string_view kSplitReference = "lot_split";
constexpr std::string_view kMergeReference = "lot_merge";

// A merge source as it was read: what its journal row and the total need.
struct MergeSource {
  Uuid id;
  std::string lot_number;
  // Kept because closing the source sets its stored quantity to zero, while its journal row still
  // needs the amount that moved.
  Decimal remaining;
};

}  // namespace

Result<Lot, CommerceError> SqliteLotRepository::split(SplitLot input) const {
  // Refuses zero and negative quantities before the write lock is taken; a negative split would
  // add stock to the source.
  if (!input.quantity.is_positive()) return Err(CommerceError::validation_error("Split quantity must be positive"));
  auto unit = run_lot_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    auto read = query_lot_by_id(c, input.lot_id);
    if (!read.ok()) {
      if (read.error().kind() == SqliteAccessError::Kind::NoRow) return invalid("Lot not found");
      return Err(std::move(read).error());
    }
    const Lot source = std::move(read).value();
    KR_ASSIGN(Decimal available, checked(source.available_quantity()));
    // Splitting off exactly the available quantity is allowed. Reserved and quarantined stock
    // stays behind with the source.
    if (input.quantity > available) return invalid("Insufficient quantity to split");

    const Uuid id = Uuid::new_v4();
    const std::string number = input.new_lot_number ? *input.new_lot_number : source.lot_number + "-SPLIT";
    const std::string now = Instant::now().to_rfc3339();
    std::optional<std::string> notes;
    // The new lot does not inherit the source's notes. Without a reason the column is left empty.
    if (input.reason) notes = "Split from " + source.lot_number + ": " + *input.reason;
    const std::string quantity = input.quantity.to_string();
    const std::string source_id = source.id.to_string();
    // The quantity is bound twice, as produced and as remaining, so the new lot starts full.
    // Splitting 4 from a lot with 10 remaining creates one with 4 produced and 4 remaining.
    KR_TRY(storage::run_statement(c, kInsertSplitLot,
                                  {id.to_string(), number, quantity, quantity, storage::optional_text_param(notes),
                                   now, now, source_id}));
    // Only the source's remaining quantity drops, from 10 to 6 in the same case; its produced
    // quantity keeps recording what was made.
    KR_ASSIGN(Decimal remaining, checked(source.quantity_remaining.checked_sub(input.quantity)));
    KR_TRY(storage::run_statement(c, kLowerRemaining, {remaining.to_string(), now, source_id}));
    // The two journal rows balance, here -4 on the source and 4 on the new lot, and each names the
    // other lot as its reference.
    KR_TRY(insert_lot_transaction(c, source.id, LotTransactionType::Split, -input.quantity,
                                  std::string(kSplitReference), id, std::nullopt, std::nullopt, input.reason,
                                  std::nullopt));
    KR_TRY(insert_lot_transaction(c, id, LotTransactionType::Received, input.quantity,
                                  std::string(kSplitReference), source.id, std::nullopt, std::nullopt,
                                  "Split from lot " + source.lot_number, std::nullopt));
    return id;
  });
  // A failed unit returns here, so the lookup below runs only for a split that went through.
  KR_ASSIGN(Uuid new_id, std::move(unit));
  // Most columns were copied by SQL and never passed through this method, so the result has to be
  // read back to be complete.
  KR_ASSIGN(std::optional<Lot> created, get(new_id));
  if (!created) return Err(CommerceError::not_found());
  return std::move(*created);
}

Result<Lot, CommerceError> SqliteLotRepository::merge(MergeLots input) const {
  // Checked on the raw list, before duplicates are looked for; an empty list fails here too, so
  // front() is valid further down.
  if (input.lot_ids.size() < 2) return Err(CommerceError::validation_error("Need at least 2 lots to merge"));
  // A repeated id would be summed and closed twice, doubling its stock.
  std::set<Uuid> seen;
  for (const Uuid& id : input.lot_ids) {
    if (!seen.insert(id).second) {
      return Err(CommerceError::validation_error("Lot " + id.to_string() + " listed more than once"));
    }
  }
  auto unit = run_lot_unit(pool_, [&](Connection& c) -> Result<Uuid, SqliteAccessError> {
    // Taken once for the whole unit, so the new lot, the closed sources and a generated lot number
    // all carry the same time.
    const Instant now = Instant::now();
    const std::string now_text = now.to_rfc3339();
    std::vector<MergeSource> sources;
    sources.reserve(input.lot_ids.size());
    std::string sku;
    Decimal total;
    for (const Uuid& id : input.lot_ids) {
      auto read = query_lot_by_id(c, id);
      if (!read.ok()) {
        if (read.error().kind() == SqliteAccessError::Kind::NoRow) {
          return invalid("Lot " + id.to_string() + " not found");
        }
        return Err(std::move(read).error());
      }
      const Lot lot = std::move(read).value();
      // Every accepted lot is added to the list, so it is empty only on the first pass. The first
      // lot sets the SKU that the others must match.
      if (sources.empty()) {
        sku = lot.sku;
      } else if (lot.sku != sku) {
        return invalid("Cannot merge lots with different SKUs");
      }
      // This loop only reads. All sources are checked before the first write, so one unsuitable
      // lot stops the merge before any source is closed.
      if (!lot.quantity_reserved.is_zero() || !lot.quantity_quarantined.is_zero()) {
        return invalid("Lot " + lot.lot_number + " has reserved or quarantined quantity");
      }
      // Sums what is left in the lots, not what was produced: sources with 5 and 7 remaining give
      // 12.
      KR_ASSIGN(total, checked(total.checked_add(lot.quantity_remaining)));
      sources.push_back(MergeSource{lot.id, lot.lot_number, lot.quantity_remaining});
    }

    const Uuid id = Uuid::new_v4();
    const std::string number = input.new_lot_number ? *input.new_lot_number : "MERGED-" + now.format("%Y%m%d%H%M%S");
    // The first lot listed supplies the dates and the unit cost of the merged lot, so the order of
    // the ids matters. Reading it again is consistent, as nothing has been written in this unit
    // yet.
    KR_ASSIGN(Lot first, query_lot_by_id(c, input.lot_ids.front()));
    std::optional<std::string> notes;
    if (input.notes) notes = "Merged lots: " + *input.notes;
    const std::string total_text = total.to_string();
    KR_TRY(storage::run_statement(
        c, kInsertMergedLot,
        {id.to_string(), number, sku, total_text, total_text, instant_param(first.production_date),
         optional_instant_param(first.expiration_date), optional_instant_param(first.best_before_date),
         optional_decimal_param(first.cost_per_unit), storage::optional_text_param(notes), now_text, now_text}));
    for (const MergeSource& s : sources) {
      KR_TRY(storage::run_statement(c, kCloseSource, {now_text, s.id.to_string()}));
      // Uses the quantity saved in the first loop. For sources of 5 and 7 the rows are -5 and -7,
      // which balance the 12 received by the new lot.
      KR_TRY(insert_lot_transaction(c, s.id, LotTransactionType::Merged, -s.remaining,
                                    std::string(kMergeReference), id, std::nullopt, std::nullopt,
                                    "Merged into lot " + number, std::nullopt));
    }
    // A journal row holds a single reference id, so only the first source is named here. The
    // others can be traced through their own Merged rows, which point at this lot.
    KR_TRY(insert_lot_transaction(c, id, LotTransactionType::Received, total, std::string(kMergeReference),
                                  sources.front().id, std::nullopt, std::nullopt,
                                  std::string("Created from merge"), std::nullopt));
    return id;
  });
  KR_ASSIGN(Uuid merged_id, std::move(unit));
  KR_ASSIGN(std::optional<Lot> merged, get(merged_id));
  if (!merged) return Err(CommerceError::not_found());
  return std::move(*merged);
}

}  // namespace kestrune::lots
