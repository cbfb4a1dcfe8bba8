// SQLite vendor returns and their lines.
#include <unordered_map>
#include <utility>

#include "engine/domains/payables/list_sql.hpp"
#include "engine/domains/payables/ap_rows.hpp"
#include "engine/domains/payables/repository.hpp"
#include "engine/storage/columns.hpp"
#include "engine/storage/row_parse.hpp"
#include "engine/storage/row_support.hpp"
#include "engine/storage/sql_text.hpp"
#include "engine/storage/write_unit.hpp"

namespace kestrune::payables {

namespace {

using storage::Connection;
using storage::SqliteAccessError;
using storage::SqlParams;
using storage::Statement;
using storage::text_of, storage::opt_text, storage::uuid_of, storage::opt_uuid_of, storage::decimal_of,
    storage::instant_of, storage::opt_instant_of, storage::enum_failure;

// Stores vendor returns with their lines in SQLite and moves a return between its draft, pending,
// processed and cancelled states. The create method writes a header and its lines in one write
// unit; submit, process and cancel each read the current status, refuse certain states and update
// the row, also in one write unit. These four finish by reading the return back, so the caller
// gets the stored values. The get and list methods only read, and both build their results with
// the same row mappers, which stop at the first column that cannot be read.
constexpr std::string_view kReturn = "vendor_return";
constexpr std::string_view kItem = "vendor_return_item";
constexpr std::string_view kInsert =
    "INSERT INTO vendor_returns (id, number, supplier_id, purchase_order_id, status, currency, credit_generated, "
    "notes, created_at, updated_at)\n"
    "VALUES (?, ?, ?, ?, 'draft', ?, 0, ?, ?, ?)";
constexpr std::string_view kInsertItem =
    "INSERT INTO vendor_return_items (id, vendor_return_id, product_id, sku, quantity, unit_cost, reason)\n"
    "VALUES (?, ?, ?, '', ?, ?, ?)";
constexpr std::string_view kSelect = "SELECT * FROM vendor_returns WHERE id = ?";
constexpr std::string_view kSelectItems = "SELECT * FROM vendor_return_items WHERE vendor_return_id = ? ORDER BY sku";
constexpr std::string_view kStatus = "SELECT status FROM vendor_returns WHERE id = ?";
constexpr std::string_view kSubmit = "UPDATE vendor_returns SET status = 'pending', updated_at = ? WHERE id = ?";
// Binds in order: credit flag, processed_at, updated_at, id. This is the only statement here that
// sets processed_at.
constexpr std::string_view kProcess =
    "UPDATE vendor_returns SET status = 'processed', credit_generated = ?, processed_at = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kCancel = "UPDATE vendor_returns SET status = 'cancelled', updated_at = ? WHERE id = ?";
// Upper bound on ids in one IN list of the list method, since SQLite limits the bound parameters
// of a statement.
constexpr std::size_t kItemChunk = 500;

// Shared by the row mapper and read_status, so an unknown status text fails the same way in both:
// with an error carrying the column and the offending text, not a default status.
Result<VendorReturnStatus, SqliteAccessError> status_of(std::string_view text) {
  if (auto status = parse_vendor_return_status(text)) return *status;
  return Err(enum_failure(kVendorReturnStatusTypePath, kReturn, "status", text, kMatchingVariantNotFound));
}

// Fills the header columns only and leaves items empty; load_return and list attach the lines
// afterwards. Columns are looked up by name, so the SELECT * queries do not depend on column
// order.
Result<VendorReturn, SqliteAccessError> map_return_row(const Statement& row) {
  VendorReturn r;
  KR_ASSIGN(r.id, uuid_of(row, kReturn, "id"));
  KR_ASSIGN(std::string_view number, text_of(row, "number"));
  // Copied into an owned string because the view refers to the current row, while the mapped
  // return outlives it.
  r.number = std::string(number);
  KR_ASSIGN(r.supplier_id, uuid_of(row, kReturn, "supplier_id"));
  KR_ASSIGN(r.purchase_order_id, opt_uuid_of(row, kReturn, "purchase_order_id"));
  KR_ASSIGN(std::string_view status, text_of(row, "status"));
  KR_ASSIGN(r.status, status_of(status));
  KR_ASSIGN(std::string_view currency, text_of(row, "currency"));
  KR_ASSIGN(r.currency, storage::parse_currency_code_field(currency, kReturn));
  KR_ASSIGN(r.credit_generated, storage::flag_column(row, "credit_generated"));
  KR_ASSIGN(r.notes, opt_text(row, "notes"));
  KR_ASSIGN(r.processed_at, opt_instant_of(row, kReturn, "processed_at"));
  KR_ASSIGN(r.created_at, instant_of(row, kReturn, "created_at"));
  KR_ASSIGN(r.updated_at, instant_of(row, kReturn, "updated_at"));
  return r;
}

Result<VendorReturnItem, SqliteAccessError> map_item_row(const Statement& row) {
  VendorReturnItem i;
  KR_ASSIGN(i.id, uuid_of(row, kItem, "id"));
  KR_ASSIGN(i.vendor_return_id, uuid_of(row, kItem, "vendor_return_id"));
  KR_ASSIGN(i.product_id, uuid_of(row, kItem, "product_id"));
  KR_ASSIGN(std::string_view sku, text_of(row, "sku"));
  i.sku = std::string(sku);
  KR_ASSIGN(i.quantity, decimal_of(row, kItem, "quantity"));
  KR_ASSIGN(i.unit_cost, decimal_of(row, kItem, "unit_cost"));
  KR_ASSIGN(std::string_view reason, text_of(row, "reason"));
  auto parsed = parse_vendor_return_reason(reason);
  if (!parsed) return Err(enum_failure(kVendorReturnReasonTypePath, kItem, "reason", reason, kMatchingVariantNotFound));
  i.reason = *parsed;
  return i;
}

// Two queries: the header first, then its lines. An id without a header ends at the first query
// with an error, so the lines are never looked up for it.
Result<VendorReturn, SqliteAccessError> load_return(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kSelect));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(VendorReturn r, storage::single_row<VendorReturn>(s, map_return_row));
  s.reset();
  KR_ASSIGN(r.items, storage::select_rows<VendorReturnItem>(c, kSelectItems, {id.to_string()}, map_item_row));
  return r;
}

// Reads the status alone, as the guard that submit, process and cancel run before their UPDATE.
Result<VendorReturnStatus, SqliteAccessError> read_status(Connection& c, const Uuid& id) {
  KR_ASSIGN(Statement s, c.prepare_cached(kStatus));
  s.bind_text(1, id.to_string());
  KR_ASSIGN(bool has_row, s.step());
  // An UPDATE with an unknown id would match no row and still succeed in SQLite, so the missing
  // return has to be reported here.
  if (!has_row) return Err(SqliteAccessError::no_row());
  // SQLite counts result columns from 0 but bound parameters from 1, hence index 0 here and 1 in
  // the bind above.
  KR_ASSIGN(std::string text, s.get_text(0));
  return status_of(text);
}

}  // namespace

Result<VendorReturn, CommerceError> SqliteVendorReturnRepository::create(CreateVendorReturn input) const {
  // Checked before any id is made or connection used, so a return without lines leaves no trace in
  // the database.
  if (input.items.empty()) return Err(CommerceError::validation_error("a vendor return requires at least one item"));
  const Uuid id = Uuid::new_v4();
  // Taken once and bound to both created_at and updated_at, so the two are equal on a new return.
  const std::string now = Instant::now().to_rfc3339();
  const SqlParams params = {id.to_string(),
                            short_number("VR-", id),
                            input.supplier_id.to_string(),
                            storage::optional_uuid_param(input.purchase_order_id),
                            input.currency ? input.currency->to_string() : std::string("USD"),
                            storage::optional_text_param(input.notes),
                            now,
                            now};
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorReturn, SqliteAccessError> {
    // The header goes in before its lines, which refer to it by id.
    KR_TRY(storage::run_statement(c, kInsert, params));
    for (const CreateVendorReturnItem& item : input.items) {
      KR_TRY(storage::run_statement(c, kInsertItem,
                                    {Uuid::new_v4().to_string(), id.to_string(), item.product_id.to_string(),
                                     item.quantity.to_string(), item.unit_cost.to_string(),
                                     std::string(vendor_return_reason_text(item.reason))}));
    }
    return load_return(c, id);
  });
}

Result<std::optional<VendorReturn>, CommerceError> SqliteVendorReturnRepository::get(const Uuid& id) const {
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::optional<VendorReturn>, SqliteAccessError> {
        auto found = load_return(c, id);
        if (!found.ok()) {
          // Only a missing row turns into an empty optional. Other failures, such as a status text
          // that does not parse, still reach the caller as errors.
          if (found.error().kind() == SqliteAccessError::Kind::NoRow) return std::optional<VendorReturn>();
          return Err(std::move(found).error());
        }
        return std::optional<VendorReturn>(std::move(found).value());
      });
}

Result<std::vector<VendorReturn>, CommerceError> SqliteVendorReturnRepository::list(VendorReturnFilter filter) const {
  // The always-true condition means the WHERE clause exists even without filters, so further
  // conditions can simply be appended.
  std::string sql = "SELECT * FROM vendor_returns WHERE 1=1";
  SqlParams params;
  append_supplier_status(sql, params, filter.supplier_id,
                         filter.status ? std::optional<std::string_view>(vendor_return_status_text(*filter.status)) : std::nullopt);
  sql += " ORDER BY created_at DESC";
  // Has to come after ORDER BY, as SQL requires; the limit therefore counts returns, not lines,
  // because lines are fetched separately below.
  storage::append_limit_offset(sql, filter.limit, filter.offset);
  return storage::run_on_pooled_connection(
      pool_, [&](Connection& c) -> Result<std::vector<VendorReturn>, SqliteAccessError> {
        KR_ASSIGN(std::vector<VendorReturn> page, storage::select_rows<VendorReturn>(c, sql, params, map_return_row));
        if (page.empty()) return page;
        std::unordered_map<std::string, std::vector<VendorReturnItem>> groups;
        // Loads the lines of the whole page in batches instead of one query per return. A page of
        // 1200 returns takes three queries, covering indexes 0 to 499, 500 to 999 and 1000 to
        // 1199.
        for (std::size_t start = 0; start < page.size(); start += kItemChunk) {
          const std::size_t end = std::min(page.size(), start + kItemChunk);
          std::string in = "SELECT * FROM vendor_return_items WHERE vendor_return_id IN (";
          SqlParams ids;
          for (std::size_t i = start; i < end; ++i) {
            in += i == start ? "?" : ", ?";
            ids.emplace_back(page[i].id.to_string());
          }
          in += ") ORDER BY sku";
          KR_ASSIGN(Statement s, c.prepare_cached(in));
          storage::bind_params(s, ids);
          for (;;) {
            KR_ASSIGN(bool has_row, s.step());
            if (!has_row) break;
            KR_ASSIGN(std::string owner, storage::text_column(s, "vendor_return_id"));
            KR_ASSIGN(VendorReturnItem item, map_item_row(s));
            // Each return's id falls in exactly one batch, so appending in row order keeps its
            // lines sorted by sku, as in load_return.
            groups[owner].push_back(std::move(item));
          }
        }
        for (VendorReturn& r : page) {
          // The key is the id in the same text form that create binds for the lines. A return with
          // no group keeps its empty items.
          auto found = groups.find(r.id.to_string());
          if (found != groups.end()) r.items = std::move(found->second);
        }
        return page;
      });
}

Result<VendorReturn, CommerceError> SqliteVendorReturnRepository::submit(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorReturn, SqliteAccessError> {
    KR_ASSIGN(VendorReturnStatus status, read_status(c, id));
    // The status is read and changed in the same write unit, so the check still holds when the
    // UPDATE runs.
    if (status != VendorReturnStatus::Draft) {
      // The lambda must return a SqliteAccessError, so the domain conflict is boxed to travel
      // through it.
      return Err(boxed(CommerceError::conflict("only draft vendor returns can be submitted")));
    }
    KR_TRY(storage::run_statement(c, kSubmit, {now, id.to_string()}));
    return load_return(c, id);
  });
}

Result<VendorReturn, CommerceError> SqliteVendorReturnRepository::process(const Uuid& id, bool generate_credit) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorReturn, SqliteAccessError> {
    KR_ASSIGN(VendorReturnStatus status, read_status(c, id));
    // Both draft and pending pass this check, so a return can be processed without being submitted
    // first.
    if (status == VendorReturnStatus::Processed || status == VendorReturnStatus::Cancelled) {
      return Err(boxed(CommerceError::conflict("vendor return is already in a terminal state")));
    }
    // The flag is stored as given and comes back as credit_generated; nothing else is written for
    // the credit here. The same instant fills processed_at and updated_at.
    KR_TRY(storage::run_statement(c, kProcess, {storage::flag_param(generate_credit), now, now, id.to_string()}));
    return load_return(c, id);
  });
}

Result<VendorReturn, CommerceError> SqliteVendorReturnRepository::cancel(const Uuid& id) const {
  const std::string now = Instant::now().to_rfc3339();
  return storage::run_write_unit(pool_, [&](Connection& c) -> Result<VendorReturn, SqliteAccessError> {
    KR_ASSIGN(VendorReturnStatus status, read_status(c, id));
    // Processed is the one status refused; the UPDATE leaves processed_at and credit_generated as
    // they were.
    if (status == VendorReturnStatus::Processed) {
      return Err(boxed(CommerceError::conflict("processed vendor returns cannot be cancelled")));
    }
    KR_TRY(storage::run_statement(c, kCancel, {now, id.to_string()}));
    return load_return(c, id);
  });
}

}  // namespace kestrune::payables
