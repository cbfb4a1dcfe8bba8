// The database schema as the compiled-in scripts build it: every named table,
// view, trigger and index, the columns that later scripts add, the seed rows,
// the updated_at triggers, the full-text copies and their triggers, foreign
// keys, and the scripts that repair or convert rows written before them
// (034 x402 nonces and keys, 067 shipped quantities, 073 legacy disputes).
//
// Most tests apply the scripts directly with the SQLite C API, each in its own
// "BEGIN DEFERRED" / "COMMIT" with foreign keys on, so that a partial schema
// (scripts up to some point) can be built and filled before the next script
// runs. The legacy dispute conversion lives in the migration runner, so that
// test goes through run_migrations.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/connection.hpp"
#include "engine/storage/migration_list.hpp"
#include "engine/storage/migration_runner.hpp"

namespace kestrune::storage {
namespace {

// Both row readers put this text where SQL gave NULL, so a NULL and an empty string stay apart in
// the expected tables: the converted evidence row v1 expects an empty content, while v2 expects
// "<null>" as its description. Db::text also returns it when a query has no row, so a missing
// column or index shows up as a mismatch against the wanted name.
constexpr std::string_view kNull = "<null>";
constexpr std::string_view kFtsScript = "028_bm25_search";
// The script that rebuilds the full-text tables keyed by rowid; it needs FTS5 too.
constexpr std::string_view kFtsRowidScript = "074_fts_rowid_keys_and_list_indexes";
// The script that rebuilds them found through key tables; it needs FTS5 too.
constexpr std::string_view kFtsKeysScript = "076_fts_key_tables";
// Names the scripts to leave out where SQLite lacks FTS5. The builder, the per-script test and the
// count of recorded migrations all ask here, so a further script that needs the FTS5 module has to
// be added to this condition, or it would be run without the module and fail.
bool needs_fts5(std::string_view name) {
  return name == kFtsScript || name == kFtsRowidScript || name == kFtsKeysScript;
}
// RFC 3339 UTC with milliseconds and "Z", as the updated_at triggers write.
const std::regex kTriggerTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
// Ids the seed statements generate: random 128-bit ids in lower-case hex,
// plain (32 digits) or in the hyphenated UUID form.
const std::regex kSeedId("[0-9a-f]{32}|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

using Rows = std::vector<std::vector<std::string>>;

// One database connection with helpers that fail the running test on error.
class Db {
 public:
  Db() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("PRAGMA foreign_keys = ON");
  }
  // Closing discards the in-memory database. sqlite3_close refuses while a prepared statement is
  // still open, so rows() finalizes its statement before it returns.
  ~Db() { sqlite3_close(db_); }
  // The object owns one raw handle and closes it in its destructor; a copy would close the same
  // handle a second time.
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs `sql` (any number of statements); returns SQLite's message on failure.
  std::string try_exec(const std::string& sql) {
    // sqlite3_exec allocates the error message itself, so the text is copied into a string first
    // and the original is then given back with sqlite3_free. The pointer can stay null on an
    // error, hence the fallback text.
    char* message = nullptr;
    // Statements run in order up to the first that fails, and those before it keep their effect
    // unless a surrounding transaction is rolled back. An empty return value therefore means that
    // the whole text ran.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    return text;
  }
  // The expectation is not fatal: the test goes on after a failed statement and prints the SQL
  // with SQLite's message. Statements that are expected to fail go through try_exec instead, which
  // reports to the caller.
  void exec(const std::string& sql) {
    const std::string error = try_exec(sql);
    EXPECT_EQ(error, "") << sql;
  }

  // Every row of a query, each value as text (NULL as "<null>").
  Rows rows(const std::string& sql) {
    // Reads a single statement: the call that prepares it compiles the first statement of the text
    // and leaves the rest alone. Setup with several statements belongs in exec().
    Rows out;
    sqlite3_stmt* stmt = nullptr;
    // A query that does not compile fails the test and yields no rows. Callers that index into the
    // result guard it with an ASSERT on its size.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
      return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // SQLite converts the value to text on request, so an integer 5 reads "5" and a real 3
        // reads "3.0"; the expected tables are written in that form. The pointer is good only
        // until the next step or finalize, so the text is copied into the row at once.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(text != nullptr ? std::string(text) : std::string(kNull));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }
  // The first column of the first row ("<null>" when there is no row).
  std::string text(const std::string& sql) {
    // No row and a NULL value come out the same, which suits lookups such as "type of this
    // column", where both mean that the expected value is not there.
    const Rows r = rows(sql);
    return r.empty() || r[0].empty() ? std::string(kNull) : r[0][0];
  }
  // Meant for queries that give one number, such as COUNT(*), which returns a row even for an
  // empty table. On "<null>" std::stoll throws, which ends the test with an exception.
  long long integer(const std::string& sql) { return std::stoll(text(sql)); }

  // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE clauses stand in sqlite_master
  // with a NULL sql. Leaving them out makes the set of indexes match the CREATE INDEX statements,
  // which is what the script headers count.
  std::set<std::string> names(std::string_view type) {
    std::set<std::string> out;
    for (const auto& row : rows("SELECT name FROM sqlite_master WHERE type = '" +
                                std::string(type) + "' AND sql IS NOT NULL")) {
      out.insert(row[0]);
    }
    return out;
  }
  // Unlike names(), this looks at automatic indexes too. A name occurs at most once per type in
  // the schema, so the count is 0 or 1.
  bool has(std::string_view type, std::string_view name) {
    return integer("SELECT COUNT(*) FROM sqlite_master WHERE type = '" + std::string(type) +
                   "' AND name = '" + std::string(name) + "'") == 1;
  }
  std::vector<std::string> columns(std::string_view table) {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT name FROM pragma_table_info('" + std::string(table) + "')")) {
      out.push_back(row[0]);
    }
    return out;
  }

  // Lends the raw handle for calls that have no helper here, such as reading the last inserted
  // rowid. The Db still owns it and closes it.
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Asks the SQLite library in use how it was compiled; the option is named without its SQLITE_
// prefix. The answer decides both which scripts run and how many triggers and recorded migrations
// are expected.
bool has_fts5() { return sqlite3_compileoption_used("ENABLE_FTS5") == 1; }

// Applies one script in its own transaction, as the runner does.
std::string apply(Db& db, const Migration& script) {
  // Returns an empty string on success and otherwise the first error, from the opening statement,
  // the script or the commit. The caller decides whether that ends the test.
  std::string error = db.try_exec("BEGIN DEFERRED");
  if (!error.empty()) return error;
  // The copy into a std::string gives sqlite3_exec the terminated text it needs.
  error = db.try_exec(std::string(script.sql));
  // COMMIT is a check of its own: with foreign keys on, a deferred violation left by the script is
  // reported here and not by the statement that caused it.
  if (error.empty()) error = db.try_exec("COMMIT");
  // A failed COMMIT leaves the transaction open, just as a failed script does, so both need the
  // ROLLBACK before another BEGIN can succeed. Its own result is dropped, because SQLite may
  // already have rolled back by itself and would then complain that no transaction is active.
  if (!error.empty()) db.try_exec("ROLLBACK");
  return error;
}

// Applies the scripts from the current position through `last` (inclusive);
// the FTS5 script is skipped where SQLite lacks FTS5, like the runner does.
class Builder {
 public:
  // Holds a reference, so the Db must outlive the builder. The position is kept in the builder and
  // not in the database: a second builder on the same Db would start again from the first script.
  explicit Builder(Db& db) : db_(db) {}
  // Calls can be chained, with rows written between them: through("033_orders_cart_id"), then
  // inserts, then through("034_x402_nonce_integrity") runs just the scripts after 033. That is how
  // the repair scripts get old data to work on.
  void through(std::string_view last) {
    const auto all = migrations();
    while (next_ < all.size()) {
      // The position moves on before the script is applied, so a failed or skipped script is not
      // tried again by a later call.
      const Migration& script = all[next_++];
      if (!needs_fts5(script.name) || has_fts5()) {
        const std::string error = apply(db_, script);
        EXPECT_EQ(error, "") << "applying " << script.name;
      }
      if (script.name == last) return;
    }
    // The end of the list is the right place to stop only for all(), which passes an empty name. A
    // misspelt name, or one the builder has already passed, runs the remaining scripts and then
    // fails here.
    EXPECT_TRUE(last.empty()) << "no script named " << last;
  }
  void all() { through(""); }

 private:
  Db& db_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// What each script creates.

// The tables, views and triggers a script creates (or drops and re-creates),
// for the scripts that create any: a script of the runner's list that is not
// here creates none, and one that creates something it does not name fails.
// The indexes a script adds are counted in its header (below).
struct ScriptContents {
  // The name has to equal the script's name in the migration list, since entries are found by
  // comparing the two. The three lists are checked in both directions: what is named must exist
  // after the script, and what is new after it must be named.
  const char* name;
  std::vector<const char*> tables;
  std::vector<const char*> views;
  std::vector<const char*> triggers;
};

const std::vector<ScriptContents>& script_contents() {
  // Entries stand in the order of the migration list, which the first test checks. Objects that a
  // script drops and makes again under the same name are listed again, as 036 does with 22
  // triggers and 074 and 076 with the full-text tables. For these the before-and-after comparison
  // sees nothing new, so the entry is what has them looked up again.
  static const std::vector<ScriptContents> contents = {
      {"001_initial_schema",
       {"customers", "customer_addresses", "products", "product_variants", "orders",
        "order_items", "events"}, {}, {}},
      {"002_inventory",
       {"inventory_items", "inventory_locations", "inventory_balances",
        "inventory_transactions", "inventory_reservations"}, {}, {}},
      {"003_returns", {"returns", "return_items"}, {}, {}},
      {"004_manufacturing",
       {"manufacturing_boms", "manufacturing_bom_components", "manufacturing_work_orders",
        "manufacturing_work_order_tasks", "manufacturing_work_order_materials"}, {}, {}},
      {"005_shipments", {"shipments", "shipment_items", "shipment_events"}, {}, {}},
      {"006_payments_warranties_po_invoices",
       {"payment_methods", "payments", "refunds", "warranties", "warranty_claims", "suppliers",
        "purchase_orders", "purchase_order_items", "invoices", "invoice_items"}, {}, {}},
      {"007_carts", {"carts", "cart_items"}, {}, {}},
      {"008_multi_currency",
       {"exchange_rates", "store_currency_settings", "product_currency_prices",
        "exchange_rate_history"}, {}, {}},
      {"009_tax",
       {"tax_jurisdictions", "tax_rates", "tax_exemptions", "tax_settings", "tax_calculations"},
       {}, {}},
      {"010_promotions",
       {"promotions", "promotion_conditions", "coupon_codes", "promotion_usage"}, {}, {}},
      {"011_subscriptions",
       {"subscription_plans", "subscription_plan_items", "subscriptions", "subscription_items",
        "billing_cycles", "subscription_events"}, {}, {}},
      {"013_quality",
       {"defect_codes", "inspections", "inspection_items", "non_conformances", "quality_holds"},
       {}, {}},
      {"014_lots",
       {"lots", "lot_transactions", "lot_certificates", "lot_locations", "lot_reservations"},
       {}, {}},
      {"015_serials", {"serial_numbers", "serial_history", "serial_reservations"}, {}, {}},
      {"016_warehouse",
       {"warehouses", "warehouse_zones", "locations", "location_inventory",
        "inventory_movements"}, {},
       {"update_warehouses_timestamp", "update_locations_timestamp",
        "update_location_inventory_timestamp"}},
      {"017_receiving", {"receipts", "receipt_items", "put_aways"}, {},
       {"receipts_updated_at", "receipt_items_updated_at"}},
      {"018_fulfillment",
       {"waves", "wave_orders", "pick_tasks", "pack_tasks", "cartons", "carton_items",
        "ship_tasks"}, {},
       {"waves_updated_at", "pick_tasks_updated_at", "pack_tasks_updated_at",
        "ship_tasks_updated_at"}},
      {"019_accounts_payable",
       {"ap_bills", "ap_bill_items", "ap_payments", "ap_payment_allocations", "ap_payment_runs",
        "ap_payment_run_bills"}, {},
       {"ap_bills_updated_at", "ap_payments_updated_at", "ap_payment_runs_updated_at"}},
      {"020_cost_accounting",
       {"item_costs", "cost_layers", "cost_transactions", "cost_variances", "cost_adjustments",
        "cost_rollups"}, {}, {"item_costs_updated_at"}},
      {"021_credit",
       {"credit_accounts", "credit_holds", "credit_applications", "credit_transactions",
        "credit_reservations"}, {},
       {"credit_accounts_updated_at", "credit_applications_updated_at"}},
      {"022_backorder", {"backorders", "backorder_fulfillments", "backorder_allocations"}, {},
       {"backorders_updated_at"}},
      {"023_accounts_receivable",
       {"ar_collection_activities", "ar_write_offs", "ar_credit_memos",
        "ar_credit_memo_applications", "ar_payment_applications"},
       {"v_ar_aging"}, {"ar_credit_memos_updated_at"}},
      {"024_general_ledger",
       {"gl_accounts", "gl_periods", "gl_journal_entries", "gl_journal_entry_lines",
        "gl_auto_posting_config", "gl_account_balances"},
       {"v_trial_balance"},
       {"gl_accounts_updated_at", "gl_periods_updated_at", "gl_journal_entries_updated_at",
        "gl_auto_posting_config_updated_at", "gl_account_balances_updated_at"}},
      {"027_vector_search",
       {"product_embeddings", "customer_embeddings", "order_embeddings",
        "inventory_embeddings", "embedding_metadata"}, {}, {}},
      {"028_bm25_search", {"product_fts", "customer_fts", "order_fts", "inventory_fts"}, {},
       {"product_fts_ai", "product_fts_ad", "product_fts_au", "customer_fts_ai",
        "customer_fts_ad", "customer_fts_au", "order_fts_ai", "order_fts_ad", "order_fts_au",
        "inventory_fts_ai", "inventory_fts_ad", "inventory_fts_au"}},
      {"029_x402_a2a", {"x402_payment_intents", "agent_cards", "a2a_quotes", "a2a_purchases"},
       {}, {}},
      {"030_x402_credits", {"x402_credit_accounts", "x402_credit_transactions"}, {}, {}},
      {"031_erc8004",
       {"agent_identities", "agent_identity_metadata", "agent_feedback",
        "agent_feedback_responses", "agent_validation_requests", "agent_validation_responses"},
       {}, {}},
      {"032_custom_objects", {"custom_object_types", "custom_object_records"}, {}, {}},
      {"036_fix_updated_at_triggers", {}, {},
       {"update_warehouses_timestamp", "update_locations_timestamp",
        "update_location_inventory_timestamp", "receipts_updated_at", "receipt_items_updated_at",
        "waves_updated_at", "pick_tasks_updated_at", "pack_tasks_updated_at",
        "ship_tasks_updated_at", "ap_bills_updated_at", "ap_payments_updated_at",
        "ap_payment_runs_updated_at", "item_costs_updated_at", "credit_accounts_updated_at",
        "credit_applications_updated_at", "backorders_updated_at", "ar_credit_memos_updated_at",
        "gl_accounts_updated_at", "gl_periods_updated_at", "gl_journal_entries_updated_at",
        "gl_auto_posting_config_updated_at", "gl_account_balances_updated_at"}},
      {"037_commerce_entities",
       {"shipping_zones", "gift_cards", "gift_card_transactions", "reviews", "segments",
        "segment_memberships", "store_credits", "store_credit_transactions", "wishlists",
        "wishlist_items", "loyalty_programs", "loyalty_accounts", "loyalty_transactions"},
       {}, {}},
      {"038_fix_location_inventory_trigger", {}, {}, {"update_location_inventory_timestamp"}},
      {"039_b2b_erp_entities",
       {"channels", "channel_product_mappings", "companies", "company_shipping_addresses",
        "contacts", "company_price_overrides", "transfer_orders", "transfer_order_items",
        "unit_classes", "units_of_measure", "unit_conversion_rules", "production_batches"},
       {}, {}},
      {"040_supplier_skus", {"supplier_skus"}, {}, {}},
      {"041_vendor_returns", {"vendor_returns", "vendor_return_items"}, {}, {}},
      {"042_vendor_credits", {"vendor_credits", "vendor_credit_applications"}, {}, {}},
      {"043_payment_obligations", {"payment_obligations"}, {}, {}},
      {"044_price_levels", {"price_levels", "price_level_entries"}, {}, {}},
      {"045_prepayments", {"prepayments", "prepayment_applications"}, {}, {}},
      {"046_price_schedules", {"price_schedules", "price_schedule_entries"}, {}, {}},
      {"047_activity_logs", {"activity_logs"}, {}, {}},
      {"048_integration_mappings", {"integration_mappings"}, {}, {}},
      {"049_inbound_shipments", {"inbound_shipments", "inbound_shipment_items"}, {}, {}},
      {"050_purgatory", {"purgatory_orders", "purgatory_line_items"}, {}, {}},
      {"051_print_stations", {"print_stations", "print_jobs"}, {}, {}},
      {"052_edi_documents", {"edi_documents"}, {}, {}},
      {"053_integration_field_mappings", {"integration_field_mappings"}, {}, {}},
      {"054_topology_snapshots", {"topology_snapshots"}, {}, {}},
      {"055_stock_snapshots", {"stock_snapshots", "stock_snapshot_lines"}, {}, {}},
      {"056_rewards", {"rewards"}, {}, {}},
      {"059_fraud", {"fraud_assessments", "fraud_rules"}, {}, {}},
      {"060_fixed_assets_revrec",
       {"fixed_assets", "fixed_asset_depreciation_entries", "revenue_contracts",
        "performance_obligations", "revenue_schedule_entries"}, {}, {}},
      {"062_cycle_counts", {"cycle_counts", "cycle_count_lines"}, {}, {}},
      {"064_http_idempotency", {"http_idempotency_keys"}, {}, {}},
      {"065_zone_shipping_methods", {"zone_shipping_methods"}, {}, {}},
      {"066_search_configs", {"search_configs"}, {}, {}},
      {"068_warehouse_bins_return_disposition",
       {"warehouse_bins", "inventory_bin_levels", "inventory_bin_movements"}, {}, {}},
      {"069_kernel_outbox", {"kernel_outbox", "kernel_receipts"}, {}, {}},
      {"071_kernel_receipt_audit_chain", {"kernel_receipt_audit_log"}, {}, {}},
      {"072_a2a_escrow_kernel", {"a2a_escrows"}, {}, {}},
      {"073_a2a_dispute_kernel", {"a2a_disputes", "a2a_dispute_evidence"}, {}, {}},
      {"074_fts_rowid_keys_and_list_indexes",
       {"product_fts", "customer_fts", "order_fts", "inventory_fts"}, {},
       {"product_fts_ai", "product_fts_ad", "product_fts_au", "customer_fts_ai",
        "customer_fts_ad", "customer_fts_au", "order_fts_ai", "order_fts_ad", "order_fts_au",
        "inventory_fts_ai", "inventory_fts_ad", "inventory_fts_au"}},
      {"075_x402_store_settings", {"x402_store_settings"}, {}, {}},
      {"076_fts_key_tables",
       {"product_fts", "customer_fts", "order_fts", "inventory_fts", "product_fts_keys",
        "customer_fts_keys", "order_fts_keys"}, {},
       {"product_fts_ai", "product_fts_ad", "product_fts_au", "customer_fts_ai",
        "customer_fts_ad", "customer_fts_au", "order_fts_ai", "order_fts_ad", "order_fts_au",
        "inventory_fts_ai", "inventory_fts_ad", "inventory_fts_au"}},
      {"079_kernel_receipt_scope", {"kernel_receipts"}, {}, {}},
      {"081_kernel_approval_uses", {"kernel_approval_uses"}, {}, {}},
  };
  return contents;
}

// The entry of `name`, or null for a script that creates no table, view or
// trigger.
const ScriptContents* contents_of(std::string_view name) {
  // A plain search through the entries. The pointer leads into the static table, so it stays valid
  // for the whole run.
  for (const ScriptContents& c : script_contents())
    if (name == c.name) return &c;
  return nullptr;
}

// The indexes a script adds, as its header (the comment lines it opens with)
// states them: the sum of its "-- Indexes (N" lines (also "Indexes created
// (N", "Indexes of the second part (N", but not "Indexes dropped (N"),
// "-- Indexes: none", or the names of an "--   indexes  a, b, ..." list; a
// script that creates no index may say nothing. None when the header does
// not say, which fails the script.
std::optional<int> stated_index_count(std::string_view sql) {
  // Matches "-- Indexes (3", "-- Indexes created (3" and similar lines and captures the number.
  // The lookahead refuses a phrase that starts with "dropped", so the number of removed indexes is
  // not added to the number of new ones.
  static const std::regex count(R"(^-- Indexes(?: (?!dropped\b)[a-z ]+?)? \((\d+)\b)");
  static const std::regex none(R"(^-- Indexes: none\b)");
  static const std::regex list(R"(^--\s+indexes\s+(.*)$)");
  // A continued list line has at least six blanks after the dashes. With fewer, the line belongs
  // to the next item of the header and ends the list.
  static const std::regex list_continued(R"(^--\s{6,}\S.*$)");
  // In the list form only names that start with "idx_" are counted. A script that adds an index
  // with another prefix, such as "ux_", needs the form with a number.
  static const std::regex index_name(R"(\bidx_\w+)");
  // Consulted only for a script whose header says nothing: it tells a script without indexes,
  // which may stay silent, from one that forgot to count them. DROP INDEX alone does not match.
  static const std::regex creates(R"(\bCREATE\s+(UNIQUE\s+)?INDEX\b)", std::regex::icase);
  std::vector<std::string> header;
  std::string_view rest = sql;
  // The header is the unbroken run of lines that start with two dashes at the very top. The first
  // blank line or statement ends it, so comments further down are not read as counts.
  while (rest.substr(0, 2) == "--") {
    const std::size_t end = rest.find('\n');
    header.emplace_back(rest.substr(0, end));
    // The last line may have no newline. Then end is npos, and end + 1 would wrap round to 0 and
    // give the same line again without end, so that case sets the rest to empty.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // Several counting lines add up, for a header that describes its script in parts: "-- Indexes
  // (8" and "-- Indexes of the second part (4" give 12.
  int total = 0;
  // Kept apart from the total so that a header stating a count of 0 still counts as an answer and
  // does not fall through to the other forms.
  bool counted = false;
  for (const std::string& line : header) {
    std::smatch m;
    if (std::regex_search(line, m, count)) {
      total += std::stoi(m[1]);
      counted = true;
    }
  }
  if (counted) return total;
  // Without a number, the first line that says "none" or opens a list decides, and lines after it
  // are not looked at.
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (std::regex_search(header[i], none)) return 0;
    std::smatch m;
    if (!std::regex_search(header[i], m, list)) continue;
    std::string names = m[1];
    // Joins the continued lines to the first one before counting. With "idx_a, idx_b," on the
    // first line and "idx_c" on the next, the count below is 3.
    for (std::size_t j = i + 1; j < header.size() && std::regex_match(header[j], list_continued); ++j)
      names += " " + header[j];
    return static_cast<int>(std::distance(std::sregex_iterator(names.begin(), names.end(), index_name),
                                          std::sregex_iterator()));
  }
  // Nothing in the header speaks of indexes. The whole text, not just the header, is searched for
  // a CREATE INDEX: without one the answer is 0, with one it is "not stated" and the caller fails
  // the script.
  const std::string text(sql);
  if (!std::regex_search(text, creates)) return 0;
  return std::nullopt;
}

// Scripts whose header tells of their indexes in prose, with the count. Their
// text stays as released: a changed script fails the recorded checksum of
// every file that applied it. A new script states its count in its header.
constexpr std::pair<std::string_view, int> kIndexCountsInProse[] = {
    {"074_fts_rowid_keys_and_list_indexes", 3},
    {"076_fts_key_tables", 3},
    {"082_growth_first_pages", 148},  // the header counts the first part's 8
};

// The table of exceptions is asked first because the header can still parse to a number. For 082
// the header counts only the first part's 8, so reading it would give 8 where the script adds 148.
std::optional<int> expected_index_count(const Migration& script) {
  for (const auto& [name, n] : kIndexCountsInProse)
    if (script.name == name) return n;
  return stated_index_count(script.sql);
}

// Columns that scripts add to tables of earlier scripts.
struct AddedColumn {
  // One row per column, with the script after which it must exist. The type is compared as text
  // with the declared type, so TEXT and INTEGER have to be spelt as in the table definition.
  const char* script;
  const char* table;
  const char* column;
  const char* type;
};

const std::vector<AddedColumn>& added_columns() {
  // The order of the rows does not matter to the test that reads them: it goes through the scripts
  // and picks the rows of each by name. A script may have several rows, also on different tables,
  // as 008 has on orders, order_items and cart_items.
  static const std::vector<AddedColumn> columns = {
      {"008_multi_currency", "orders", "exchange_rate", "TEXT"},
      {"008_multi_currency", "orders", "base_currency_total", "TEXT"},
      {"008_multi_currency", "order_items", "currency", "TEXT"},
      {"008_multi_currency", "order_items", "unit_price_base", "TEXT"},
      {"008_multi_currency", "cart_items", "currency", "TEXT"},
      {"012_versioning", "orders", "version", "INTEGER"},
      {"012_versioning", "customers", "version", "INTEGER"},
      {"012_versioning", "products", "version", "INTEGER"},
      {"012_versioning", "product_variants", "version", "INTEGER"},
      {"012_versioning", "returns", "version", "INTEGER"},
      {"012_versioning", "payments", "version", "INTEGER"},
      {"023_accounts_receivable", "invoices", "collection_status", "TEXT"},
      {"023_accounts_receivable", "invoices", "last_dunning_date", "TEXT"},
      {"023_accounts_receivable", "invoices", "dunning_count", "INTEGER"},
      {"026_idempotency_keys", "payments", "idempotency_key", "TEXT"},
      {"026_idempotency_keys", "refunds", "idempotency_key", "TEXT"},
      {"026_idempotency_keys", "returns", "idempotency_key", "TEXT"},
      {"029_x402_a2a", "carts", "x402_payer_address", "TEXT"},
      {"029_x402_a2a", "carts", "x402_network", "TEXT"},
      {"029_x402_a2a", "carts", "x402_asset", "TEXT"},
      {"029_x402_a2a", "carts", "x402_intent_id", "TEXT"},
      {"029_x402_a2a", "carts", "x402_status", "TEXT"},
      {"033_orders_cart_id", "orders", "cart_id", "TEXT"},
      {"035_x402_pqc", "x402_payment_intents", "payer_signature_scheme", "TEXT"},
      {"035_x402_pqc", "x402_payment_intents", "payer_signature_bundle", "TEXT"},
      {"035_x402_pqc", "x402_payment_intents", "payer_public_key_bundle", "TEXT"},
      {"057_loyalty_tiers", "loyalty_programs", "tiers", "TEXT"},
      {"058_wishlist_item_fields", "wishlist_items", "variant_id", "TEXT"},
      {"058_wishlist_item_fields", "wishlist_items", "priority", "INTEGER"},
      {"058_wishlist_item_fields", "wishlist_items", "quantity", "INTEGER"},
      {"061_gl_auto_posting_flags", "gl_auto_posting_config", "auto_post_depreciation", "INTEGER"},
      {"061_gl_auto_posting_flags", "gl_auto_posting_config", "auto_post_revenue_recognition",
       "INTEGER"},
      {"063_gl_fx_revaluation", "gl_auto_posting_config", "fx_gain_loss_account_id", "TEXT"},
      {"067_order_item_shipped_quantity", "order_items", "shipped_quantity", "INTEGER"},
      {"068_warehouse_bins_return_disposition", "return_items", "disposition", "TEXT"},
      {"068_warehouse_bins_return_disposition", "return_items", "disposition_at", "TEXT"},
      {"068_warehouse_bins_return_disposition", "return_items", "disposition_by", "TEXT"},
      {"070_kernel_outbox_delivery", "kernel_outbox", "lease_owner", "TEXT"},
      {"070_kernel_outbox_delivery", "kernel_outbox", "lease_expires_at", "TEXT"},
      {"070_kernel_outbox_delivery", "kernel_outbox", "next_attempt_at", "TEXT"},
      {"070_kernel_outbox_delivery", "kernel_outbox", "dead_lettered_at", "TEXT"},
      {"073_a2a_dispute_kernel", "a2a_escrows", "tenant_id", "TEXT"},
      {"073_a2a_dispute_kernel", "a2a_escrows", "store_id", "TEXT"},
      {"077_x402_store_receiving_address", "x402_store_settings", "receiving_address", "TEXT"},
      {"079_kernel_receipt_scope", "kernel_receipts", "idempotency_scope", "TEXT"},
      {"087_wishlist_item_order", "wishlist_items", "added_sequence", "INTEGER"},
  };
  return columns;
}

// Indexes that scripts put on tables of earlier scripts.
struct AddedIndex {
  // Describes an index as the finished schema holds it. No script is named, since the test looks
  // after all scripts have run, so an index that a later script drops or renames must leave this
  // list.
  const char* name;
  const char* table;
  // The order is part of the check: an index on (status, created_at) serves a filter on status,
  // while one on (created_at, status) does not serve it in the same way.
  std::vector<std::string> columns;
  bool unique;
  const char* where;  // the partial-index condition, or nullptr
};

const std::vector<AddedIndex>& added_indexes() {
  // The conditions are searched for literally in the stored CREATE INDEX text, so spelling, case
  // and blanks have to be the script's own. Closing brackets count as well: "status NOT IN
  // ('paid', 'voided')" does not occur in the longer condition that goes on with 'written_off'.
  static const std::vector<AddedIndex> indexes = {
      {"idx_inventory_balances_item_location", "inventory_balances", {"item_id", "location_id"},
       false, nullptr},
      {"idx_credit_reservations_customer_order", "credit_reservations",
       {"customer_id", "order_id", "status"}, false, nullptr},
      {"idx_serial_reservations_serial_status", "serial_reservations",
       {"serial_id", "released_at", "confirmed_at"}, false, nullptr},
      {"idx_pick_tasks_order_status", "pick_tasks", {"order_id", "status"}, false, nullptr},
      {"idx_pack_tasks_order_status", "pack_tasks", {"order_id", "status"}, false, nullptr},
      {"idx_product_variants_product_active", "product_variants", {"product_id", "is_active"},
       false, nullptr},
      {"idx_exchange_rates_currencies", "exchange_rates", {"base_currency", "quote_currency"},
       false, nullptr},
      {"idx_orders_list_cover", "orders", {"status", "order_date", "customer_id"}, false,
       nullptr},
      {"idx_inventory_reservations_cover", "inventory_reservations",
       {"item_id", "status", "reference_type", "reference_id"}, false, nullptr},
      {"idx_backorders_fulfillment", "backorders", {"status", "priority", "expected_date", "sku"},
       false, nullptr},
      {"idx_serial_numbers_sku_status", "serial_numbers", {"sku", "status"}, false, nullptr},
      {"idx_location_inventory_picking", "location_inventory",
       {"sku", "location_id", "quantity_on_hand"}, false, nullptr},
      {"idx_cost_layers_sku_remaining", "cost_layers", {"sku", "remaining_quantity", "layer_date"},
       false, nullptr},
      {"idx_ap_bills_aging", "ap_bills", {"status", "due_date", "supplier_id"}, false, nullptr},
      {"idx_invoices_aging", "invoices", {"status", "due_date", "customer_id"}, false, nullptr},
      {"idx_subscriptions_billing", "subscriptions", {"status", "next_billing_date"}, false,
       nullptr},
      {"idx_quality_holds_active", "quality_holds", {"released_at", "sku", "location_id"}, false,
       nullptr},
      {"idx_work_orders_scheduling", "manufacturing_work_orders",
       {"status", "scheduled_start", "priority"}, false, nullptr},
      {"idx_payments_idempotency_key", "payments", {"idempotency_key"}, true, nullptr},
      {"idx_refunds_idempotency_key", "refunds", {"idempotency_key"}, true, nullptr},
      {"idx_returns_idempotency_key", "returns", {"idempotency_key"}, true, nullptr},
      {"idx_orders_cart_id_unique", "orders", {"cart_id"}, true, "cart_id IS NOT NULL"},
      {"ux_x402_intents_payer_nonce", "x402_payment_intents", {"payer_address", "nonce"}, true,
       nullptr},
      {"ux_x402_intents_idempotency_not_null", "x402_payment_intents", {"idempotency_key"}, true,
       "idempotency_key IS NOT NULL"},
      {"idx_kernel_outbox_delivery", "kernel_outbox", {"next_attempt_at", "created_at", "id"},
       false, "published_at IS NULL AND dead_lettered_at IS NULL"},
      {"idx_a2a_escrows_scope", "a2a_escrows", {"tenant_id", "store_id", "id"}, false, nullptr},
      {"idx_inventory_reservations_lapse", "inventory_reservations", {"item_id", "location_id", "expires_at"},
       false, "expires_at IS NOT NULL AND status IN ('pending', 'confirmed', 'allocated')"},
      {"idx_backorder_allocations_backorder_status", "backorder_allocations", {"backorder_id", "status"}, false,
       nullptr},
      {"idx_promotion_usage_customer_promotion", "promotion_usage", {"customer_id", "promotion_id"}, false,
       nullptr},
      {"idx_promotion_usage_customer_coupon", "promotion_usage", {"customer_id", "coupon_id"}, false, nullptr},
      {"idx_kernel_receipts_key_scope", "kernel_receipts", {"idempotency_key", "idempotency_scope"}, true,
       nullptr},
      {"idx_kernel_receipts_key_unscoped", "kernel_receipts", {"idempotency_key"}, true,
       "idempotency_scope IS NULL"},
      {"idx_return_items_order_item", "return_items", {"order_item_id"}, false, nullptr},
      {"idx_receipts_reference_created", "receipts", {"reference_id", "created_at"}, false, nullptr},
      {"idx_receipts_created", "receipts", {"created_at"}, false, nullptr},
      {"idx_payments_created", "payments", {"created_at"}, false, nullptr},
      {"idx_carts_created_id", "carts", {"created_at", "id"}, false, nullptr},
      {"idx_carts_customer_created_id", "carts", {"customer_id", "created_at", "id"}, false, nullptr},
      {"idx_gift_cards_created", "gift_cards", {"created_at"}, false, nullptr},
      {"idx_returns_created_id", "returns", {"created_at", "id"}, false, nullptr},
      {"idx_lots_created", "lots", {"created_at"}, false, nullptr},
      {"idx_serials_created", "serial_numbers", {"created_at"}, false, nullptr},
      {"idx_subscriptions_customer_created", "subscriptions", {"customer_id", "created_at"}, false, nullptr},
      {"idx_purchase_orders_supplier_date_id", "purchase_orders", {"supplier_id", "order_date", "id"}, false,
       nullptr},
      {"idx_lots_sku_status_created", "lots", {"sku", "status", "created_at"}, false, nullptr},
      {"idx_carts_customer_open", "carts", {"customer_id", "created_at", "id"}, false,
       "status = 'active' OR status = 'ready_for_payment' OR status = 'payment_pending'"},
      {"idx_orders_created_period", "orders", {"created_at", "status", "total_amount", "customer_id", "id"}, false,
       nullptr},
      {"idx_invoices_open_due", "invoices", {"due_date"}, false, "status NOT IN ('paid', 'voided')"},
      {"idx_subscriptions_created", "subscriptions", {"created_at"}, false, nullptr},
      {"idx_subscriptions_status_created", "subscriptions", {"status", "created_at"}, false, nullptr},
      {"idx_gift_cards_status_created", "gift_cards", {"status", "created_at"}, false, nullptr},
      {"idx_carts_status_created_id", "carts", {"status", "created_at", "id"}, false, nullptr},
      {"idx_invoices_open_aging", "invoices", {"due_date"}, false, "status NOT IN ('paid', 'voided', 'written_off')"},
      {"idx_invoices_created", "invoices", {"created_at"}, false, nullptr},
      {"idx_ap_bills_open_due", "ap_bills", {"due_date"}, false, "status NOT IN ('paid', 'cancelled')"},
      {"idx_inventory_transactions_created", "inventory_transactions", {"created_at"}, false, nullptr},
      {"idx_reviews_rating_page", "reviews", {"rating", "created_at"}, false, nullptr},
      {"idx_work_orders_overdue_page", "manufacturing_work_orders", {"created_at", "id"}, false,
       "scheduled_end IS NOT NULL AND status NOT IN ('completed', 'cancelled')"},
      {"idx_fixed_assets_location_id_page", "fixed_assets", {"location_id", "created_at", "id"}, false,
       "location_id IS NOT NULL"},
      {"idx_wishlist_items_wishlist_sequence", "wishlist_items", {"wishlist_id", "added_sequence"}, false, nullptr},
  };
  return indexes;
}

// The 22 tables whose updated_at a trigger rewrites, with the trigger name.
struct TimestampTrigger {
  // Pairs are needed because the names follow two patterns: update_warehouses_timestamp on one
  // side, receipts_updated_at on the other, so the trigger's name cannot be derived from the
  // table's.
  const char* table;
  const char* trigger;
};

const std::vector<TimestampTrigger>& timestamp_triggers() {
  // The number of rows here is the 22 that the per-script test adds into its total of triggers. A
  // new timestamp trigger changes both places and the contents entry of its script.
  static const std::vector<TimestampTrigger> triggers = {
      {"warehouses", "update_warehouses_timestamp"},
      {"locations", "update_locations_timestamp"},
      {"location_inventory", "update_location_inventory_timestamp"},
      {"receipts", "receipts_updated_at"},
      {"receipt_items", "receipt_items_updated_at"},
      {"waves", "waves_updated_at"},
      {"pick_tasks", "pick_tasks_updated_at"},
      {"pack_tasks", "pack_tasks_updated_at"},
      {"ship_tasks", "ship_tasks_updated_at"},
      {"ap_bills", "ap_bills_updated_at"},
      {"ap_payments", "ap_payments_updated_at"},
      {"ap_payment_runs", "ap_payment_runs_updated_at"},
      {"item_costs", "item_costs_updated_at"},
      {"credit_accounts", "credit_accounts_updated_at"},
      {"credit_applications", "credit_applications_updated_at"},
      {"backorders", "backorders_updated_at"},
      {"ar_credit_memos", "ar_credit_memos_updated_at"},
      {"gl_accounts", "gl_accounts_updated_at"},
      {"gl_periods", "gl_periods_updated_at"},
      {"gl_journal_entries", "gl_journal_entries_updated_at"},
      {"gl_auto_posting_config", "gl_auto_posting_config_updated_at"},
      {"gl_account_balances", "gl_account_balances_updated_at"},
  };
  return triggers;
}

// Returns what is in a and not in b: {x, y, z} without {y} gives {x, z}. The algorithm needs
// sorted input, which std::set provides. The order of the arguments carries the meaning in the
// callers: (after, before) gives what a script added, (before, after) what it dropped.
std::set<std::string> set_minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// ---------------------------------------------------------------------------

TEST(SchemaTest, ListHoldsTheScriptsInOrder) {
  // Guards the tables above against drifting from the migration list: a misspelt or misplaced
  // contents entry would otherwise be passed over, since the per-script test looks entries up by
  // the script's name and never meets one that matches no script.
  const auto all = migrations();
  ASSERT_FALSE(all.empty());
  // Every entry of the contents table names a script of the list, in the
  // list's order.
  std::size_t at = 0;
  // The position only moves forward, so an entry out of order is not found and leaves it at the
  // end of the list. All entries after it are then reported as well; the first message is the one
  // that names the cause.
  for (const ScriptContents& c : script_contents()) {
    while (at < all.size() && all[at].name != c.name) ++at;
    EXPECT_LT(at, all.size()) << c.name << " is not in the list, or out of its order";
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Room for three digits and the terminator. The expected prefix comes from the position, index
    // 0 giving "001", so a gap, a repeated number or two swapped scripts fails at the first name
    // that does not fit.
    char sequence[4];
    std::snprintf(sequence, sizeof sequence, "%03zu", i + 1);
    EXPECT_EQ(all[i].name.substr(0, 4), std::string(sequence) + "_");
    EXPECT_FALSE(all[i].sql.empty());
  }
}

// The pattern has to let trigger bodies through. A body opens with BEGIN followed by a statement,
// so BEGIN is refused only when a semicolon follows it, alone or with a transaction word. A body
// closes with a plain END, so END is refused only as END TRANSACTION.
TEST(SchemaTest, ScriptsHoldNoTransactionOrPragmaStatements) {
  // The runner owns the transaction; a script that commits or changes
  // connection settings would break the one-script-one-transaction rule.
  const std::regex forbidden(
      R"((^|;)\s*(BEGIN\s*(DEFERRED|IMMEDIATE|EXCLUSIVE|TRANSACTION)?\s*;|COMMIT|ROLLBACK|END\s+TRANSACTION|PRAGMA|SAVEPOINT|RELEASE))",
      std::regex::icase);
  for (const Migration& script : migrations()) {
    // Drop comment lines first.
    std::string code;
    std::string_view rest = script.sql;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      const std::size_t start = line.find_first_not_of(" \t");
      // A blank line has no first character, and substr with npos would throw, so that test has to
      // come first. Blank lines are kept and do no harm.
      if (start == std::string_view::npos || line.substr(start, 2) != "--") {
        code.append(line);
        code.push_back('\n');
      }
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string flat = code;
    // With the line breaks gone, the start anchor can match only at the beginning of the script. A
    // keyword then counts as a statement when it stands there or after a semicolon, and not when
    // it merely opens a line in the middle of a statement.
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_FALSE(std::regex_search(flat, forbidden)) << script.name;
  }
}

// The columns of an index, in their order.
std::vector<std::string> index_columns(Db& db, const std::string& index) {
  // seqno is the position within the index and not within the table. A part that is an expression
  // has no column name and comes out as "<null>".
  std::vector<std::string> out;
  for (const auto& row : db.rows("SELECT name FROM pragma_index_info('" + index + "') ORDER BY seqno"))
    out.push_back(row[0]);
  return out;
}

// The key columns of an index with their collations ("name/collation").
std::vector<std::string> index_keys(Db& db, const std::string& index) {
  std::vector<std::string> out;
  for (const auto& row :
       db.rows("SELECT name || '/' || coll FROM pragma_index_xinfo('" + index + "') WHERE key = 1 ORDER BY seqno"))
    out.push_back(row[0]);
  return out;
}

// Whether some index of `table` other than `index`, not partial, holds
// `keys` and more after them.
bool led_by_a_longer_index(Db& db, const std::string& table, const std::string& index,
                           const std::vector<std::string>& keys) {
  // Partial indexes are left out because they hold just the rows of their condition and could not
  // answer a query about the others. Automatic indexes of unique keys are in this list too and
  // count as longer ones.
  for (const auto& row : db.rows("SELECT name FROM pragma_index_list('" + table + "') WHERE partial = 0")) {
    if (row[0] == index) continue;
    const std::vector<std::string> held = index_keys(db, row[0]);
    // The longer index must have strictly more keys: (status) is led by (status, created_at), but
    // not by a second index on (status) alone. The size test also comes first for std::equal,
    // which reads as many elements of the second range as the first one has.
    if (held.size() > keys.size() && std::equal(keys.begin(), keys.end(), held.begin())) return true;
  }
  return false;
}

// Applies the scripts one at a time and compares the schema before and after each, so a surplus or
// missing object is blamed on the script that caused it. It calls apply() itself and not the
// builder, because the pictures have to be taken between two scripts.
TEST(SchemaTest, EachScriptCreatesItsNamedObjectsAndIndexCount) {
  Db db;
  const auto all = migrations();
  // Stands in for a script without a contents entry: its empty lists mean that a new table, view
  // or trigger fails the test.
  const ScriptContents nothing{};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ScriptContents* listed = contents_of(all[i].name);
    const ScriptContents& expected = listed != nullptr ? *listed : nothing;
    // Taken fresh for each script, since the one before it has changed the schema. An index that
    // is dropped and made again under its old name is in both pictures and counts neither as added
    // nor as dropped.
    const std::set<std::string> before = db.names("index");
    std::map<std::string, std::set<std::string>> named_before;
    for (const char* type : {"table", "view", "trigger"}) named_before[type] = db.names(type);
    // Leaves the schema as it is where FTS5 is missing. The next script then takes its own
    // picture, so nothing has to be undone.
    if (needs_fts5(all[i].name) && !has_fts5()) continue;
    const std::optional<int> index_count = expected_index_count(all[i]);
    // An assertion, because the value is read without a further test once the script has run.
    ASSERT_TRUE(index_count.has_value())
        << all[i].name << " creates indexes and its header does not count them (\"-- Indexes (N)\")";
    // The table and the columns of each index, before the script that
    // drops some of them as served by a wider one.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> indexes_before;
    // What an index covered can no longer be asked once it is dropped, so table and columns are
    // recorded for all of them before the script runs. Only the names that turn out to be dropped
    // are looked up later.
    if (all[i].name == std::string_view("084_filter_first_pages")) {
      for (const std::string& name : before)
        indexes_before[name] = {db.text("SELECT tbl_name FROM sqlite_master WHERE name = '" + name + "'"),
                                index_columns(db, name)};
    }
    // Before the script that drops the indexes a longer one leads with:
    // those of them neither unique nor partial, by table.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> led_before;
    // As for 084, the facts are taken while the indexes still exist, but here just those that may
    // go are kept. Any name dropped that is missing from this map fails below.
    if (all[i].name == std::string_view("086_indexes_a_longer_one_serves")) {
      for (const std::string& name : before) {
        const std::string table = db.text("SELECT tbl_name FROM sqlite_master WHERE name = '" + name + "'");
        const auto flags = db.rows("SELECT \"unique\", partial FROM pragma_index_list('" + table +
                                   "') WHERE name = '" + name + "'");
        const std::vector<std::string> keys = index_keys(db, name);
        if (flags.size() == 1 && flags[0][0] == "0" && flags[0][1] == "0" &&
            led_by_a_longer_index(db, table, name, keys))
          led_before[name] = {table, keys};
      }
    }
    // Fatal, because the scripts that follow build on this one and would only add failures that
    // follow from it.
    ASSERT_EQ(apply(db, all[i]), "") << all[i].name;
    const std::set<std::string> after = db.names("index");
    const auto added = set_minus(after, before);
    EXPECT_EQ(static_cast<int>(added.size()), *index_count) << all[i].name << ": the indexes its header counts";
    // What it creates besides indexes is named in the contents table (SQLite's
    // own tables and a full-text table's shadow tables aside).
    const std::regex own_table(R"(^sqlite_.*|.*_fts_(data|idx|content|docsize|config)$)");
    // Runs for tables, views and triggers alike; the pictures were stored under the type's name so
    // that one loop can serve the three.
    for (const auto& [type, names] : named_before) {
      const std::vector<const char*>& declared = type == "table"  ? expected.tables
                                                 : type == "view" ? expected.views
                                                                  : expected.triggers;
      for (const std::string& created : set_minus(db.names(type), names)) {
        // FTS5 keeps its data in tables of its own, so making product_fts also creates
        // product_fts_data and others of that kind. They are not the script's own wording and need
        // no entry. A table such as product_fts_keys does not match the pattern and has to be
        // named, as 076 does.
        if (type == "table" && std::regex_match(created, own_table)) continue;
        EXPECT_TRUE(std::any_of(declared.begin(), declared.end(), [&](const char* n) { return created == n; }))
            << all[i].name << " creates " << type << " " << created << ", which its contents entry does not name";
      }
    }
    // The other direction: whatever the entry names must exist once the script has run, including
    // objects that were there before and were dropped and made again.
    for (const char* table : expected.tables) {
      EXPECT_TRUE(db.has("table", table)) << all[i].name << " table " << table;
    }
    for (const char* view : expected.views) {
      EXPECT_TRUE(db.has("view", view)) << all[i].name << " view " << view;
    }
    for (const char* trigger : expected.triggers) {
      EXPECT_TRUE(db.has("trigger", trigger)) << all[i].name << " trigger " << trigger;
    }
    // From here on the dropped indexes are checked. A script that drops any needs a branch of its
    // own in this chain; the last branch demands that nothing is lost. The sets are compared
    // whole, so both an extra drop and a missing one fail.
    if (all[i].name == std::string_view("034_x402_nonce_integrity")) {
      EXPECT_EQ(set_minus(before, after),
                (std::set<std::string>{"idx_x402_intents_idempotency", "idx_x402_intents_nonce"}));
    } else if (all[i].name == std::string_view("082_growth_first_pages")) {
      // Indexes whose every read a wider (or the same unique) index serves.
      EXPECT_EQ(set_minus(before, after),
                (std::set<std::string>{"idx_carts_customer", "idx_carts_status", "idx_orders_number",
                                       "idx_payments_number", "idx_invoices_number", "idx_ap_bills_number",
                                       "idx_subscriptions_number", "idx_gift_cards_code", "idx_subscriptions_status",
                                       "idx_subscriptions_customer", "idx_subscriptions_plan",
                                       "idx_gift_cards_status"}));
    } else if (all[i].name == std::string_view("083_two_filter_pages")) {
      // Indexes no statement reads.
      EXPECT_EQ(set_minus(before, after),
                (std::set<std::string>{"idx_subscriptions_next_billing", "idx_subscriptions_trial_ends"}));
    } else if (all[i].name == std::string_view("084_filter_first_pages")) {
      // Indexes that a wider one, of the same leading columns, serves.
      EXPECT_EQ(set_minus(before, after),
                (std::set<std::string>{
                    "idx_store_credits_customer", "idx_store_credits_status", "idx_activity_logs_subject",
                    "idx_activity_logs_action", "idx_reviews_product", "idx_reviews_customer", "idx_reviews_status",
                    "idx_inspections_type", "idx_inspections_status", "idx_inspections_inspector",
                    "idx_revenue_contracts_customer", "idx_revenue_contracts_status", "idx_wishlists_customer",
                    "idx_work_orders_product_id", "idx_work_orders_bom_id", "idx_work_orders_status",
                    "idx_work_orders_priority", "idx_work_orders_assigned_to", "idx_loyalty_accounts_customer",
                    "idx_loyalty_accounts_program", "idx_fixed_assets_status", "idx_fixed_assets_category",
                    "idx_agent_feedback_client", "idx_agent_feedback_tag1", "idx_agent_feedback_tag2",
                    "idx_agent_feedback_revoked"}));
      // Each dropped index's columns lead a longer index of its table that remains.
      for (const std::string& dropped : set_minus(before, after)) {
        // Adds the index name to the failure messages inside the loop, since the expectation at
        // its end says only true or false.
        SCOPED_TRACE(dropped);
        const auto& [table, columns] = indexes_before.at(dropped);
        bool served = false;
        // Asked after the script has run, so only indexes that remain can count. Automatic ones
        // are included here, as the query does not filter on sql.
        for (const auto& row : db.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                                       table + "'")) {
          const std::vector<std::string> held = index_columns(db, row[0]);
          // The same rule of a strictly longer index as in led_by_a_longer_index, but on column
          // names alone. With dropped columns (status), an index on (status, created_at) serves
          // and one on (created_at, status) does not.
          served = served || (held.size() > columns.size() && std::equal(columns.begin(), columns.end(), held.begin()));
        }
        EXPECT_TRUE(served);
      }
    } else if (all[i].name == std::string_view("085_feedback_and_log_pages")) {
      // The feedback's page indexes, split into an active and a revoked
      // half; the activity log's, made again with the time ascending; the
      // lots' status, made again with the expiry; the registry and agent,
      // which the feedback's unique key leads with.
      EXPECT_EQ(set_minus(before, after),
                (std::set<std::string>{
                    "idx_lots_status", "idx_agent_feedback_agent", "idx_agent_feedback_page",
                    "idx_agent_feedback_agent_registry_page", "idx_agent_feedback_tag1_page",
                    "idx_agent_feedback_tag2_page", "idx_agent_feedback_is_revoked_page",
                    "idx_agent_feedback_client_address_page", "idx_agent_feedback_agent_id_page",
                    "idx_agent_feedback_agent_active_page", "idx_activity_logs_subject_type_page",
                    "idx_activity_logs_action_page", "idx_activity_logs_subject_page",
                    "idx_activity_logs_subject_id_page", "idx_activity_logs_actor_kind_page"}));
    } else if (all[i].name == std::string_view("086_indexes_a_longer_one_serves")) {
      // Only indexes a longer one leads with, and each such longer index
      // remains (the module's test checks that none is left without the
      // reason the script gives).
      const auto dropped = set_minus(before, after);
      // Makes sure the loop below has something to check: with an empty set it would pass without
      // testing anything.
      EXPECT_GT(dropped.size(), 100u);
      for (const std::string& name : dropped) {
        SCOPED_TRACE(name);
        // Fatal, because the lookup on the next line needs the entry. It fails for a dropped index
        // that was unique, partial or not led by a longer one when the script started.
        ASSERT_EQ(led_before.count(name), 1u) << "not an index a longer one leads with";
        const auto& [table, keys] = led_before.at(name);
        // Asked again after the script, because the longer index found before may have been
        // dropped by the same script. Of (a), (a, b) and (a, b, c) the first two may both go, as
        // long as the third is still there to lead with their keys.
        EXPECT_TRUE(led_by_a_longer_index(db, table, name, keys)) << "no longer index of " << table << " remains";
      }
    } else {
      // The rule for the other scripts: one that removes an index without a branch above fails
      // here, so that a lost index is a stated decision and not a side effect of rebuilding a
      // table.
      EXPECT_TRUE(set_minus(before, after).empty()) << all[i].name << " dropped an index";
    }
  }
  // Nothing else besides the 22 timestamp triggers and the 12 FTS triggers.
  EXPECT_EQ(db.names("trigger").size(), 22u + (has_fts5() ? 12u : 0u));
  // Compared as a whole set, so a view that is left over fails just as a missing one does.
  EXPECT_EQ(db.names("view"), (std::set<std::string>{"v_ar_aging", "v_trial_balance"}));
  // Script 073 converts old tables through temporary names; none may remain.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%\\_legacy' "
                       "ESCAPE '\\'"),
            0);
  // Temporary objects are listed in a schema table of their own, which the query above does not
  // see. None may be left on the connection after the last script.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sqlite_temp_master"), 0);
}

// Each added column is looked at on both sides of its script. The check before it proves that the
// column really comes from that script and not from the original table definition.
TEST(SchemaTest, LaterScriptsAddTheirColumnsToEarlierTables) {
  Db db;
  Builder build(db);
  // The builder's position and this loop advance together: each pass applies exactly one script,
  // because through() stops at the name it is given.
  const auto all = migrations();
  for (const Migration& script : all) {
    // Before the script the columns it adds are absent; after it they exist
    // with the declared type.
    for (const AddedColumn& added : added_columns()) {
      if (script.name != added.script) continue;
      const auto columns = db.columns(added.table);
      EXPECT_EQ(std::count(columns.begin(), columns.end(), added.column), 0)
          << added.table << "." << added.column << " before " << script.name;
    }
    build.through(script.name);
    for (const AddedColumn& added : added_columns()) {
      if (script.name != added.script) continue;
      // The lookup gives "<null>" when the column is absent, so a missing column and one of
      // another type both show up as a mismatch with the wanted type.
      EXPECT_EQ(db.text("SELECT type FROM pragma_table_info('" + std::string(added.table) +
                        "') WHERE name = '" + added.column + "'"),
                added.type)
          << added.table << "." << added.column;
    }
  }
}

TEST(SchemaTest, IndexesOnEarlierTablesCoverTheirColumns) {
  Db db;
  // A temporary builder is enough here, since the schema stays in the Db and no further scripts
  // are to follow.
  Builder(db).all();
  for (const AddedIndex& index : added_indexes()) {
    SCOPED_TRACE(index.name);
    // Also proves that the index exists: for an unknown name the query has no row, and "<null>"
    // does not equal a table name.
    EXPECT_EQ(db.text("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = '" +
                      std::string(index.name) + "'"),
              index.table);
    std::vector<std::string> columns;
    for (const auto& row : db.rows("SELECT name FROM pragma_index_info('" +
                                   std::string(index.name) + "') ORDER BY seqno")) {
      columns.push_back(row[0]);
    }
    EXPECT_EQ(columns, index.columns);
    const auto flags = db.rows("SELECT \"unique\", partial FROM pragma_index_list('" +
                               std::string(index.table) + "') WHERE name = '" + index.name + "'");
    // Fatal, since the next lines read the first row.
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0][0], index.unique ? "1" : "0");
    EXPECT_EQ(flags[0][1], index.where != nullptr ? "1" : "0");
    if (index.where != nullptr) {
      const std::string sql = db.text("SELECT sql FROM sqlite_master WHERE name = '" +
                                      std::string(index.name) + "'");
      EXPECT_NE(sql.find(std::string("WHERE ") + index.where), std::string::npos) << sql;
    }
  }
}

// ---------------------------------------------------------------------------
// Column layouts of tables from different areas.

struct ColumnSpec {
  const char* name;
  const char* type;
  bool not_null;
  const char* default_value;  // as PRAGMA table_info shows it, or nullptr
  int pk;                     // position in the primary key, 0 when not part of it
};

struct TableSpec {
  const char* table;
  std::vector<ColumnSpec> columns;
};

// Looks at a handful of tables column by column, after all scripts, so columns appended by later
// scripts are part of the expected layout. The second half checks just the last columns of some
// larger tables.
TEST(SchemaTest, TablesHaveTheirColumnsTypesAndDefaults) {
  // Defaults are given as the SQL text of the definition. A text default therefore keeps its
  // quotes: cycle_count_lines has "'0'" where kernel_outbox has a bare "0" for attempts, and a
  // default of empty text reads "''". An expression such as datetime('now') appears unevaluated.
  const std::vector<TableSpec> specs = {
      {"http_idempotency_keys",
       {{"tenant", "TEXT", true, nullptr, 1},
        {"idempotency_key", "TEXT", true, nullptr, 2},
        {"request_fingerprint", "TEXT", true, nullptr, 0},
        {"response_status", "INTEGER", true, nullptr, 0},
        {"content_type", "TEXT", false, nullptr, 0},
        {"response_body", "BLOB", true, nullptr, 0},
        {"created_at", "INTEGER", true, nullptr, 0}}},
      {"a2a_escrows",
       {{"id", "TEXT", false, nullptr, 1},
        {"status", "TEXT", true, "'created'", 0},
        {"quote_id", "TEXT", false, nullptr, 0},
        {"payment_id", "TEXT", false, nullptr, 0},
        {"buyer_address", "TEXT", true, nullptr, 0},
        {"seller_address", "TEXT", true, nullptr, 0},
        {"amount", "INTEGER", true, nullptr, 0},
        {"amount_decimal", "TEXT", true, nullptr, 0},
        {"asset", "TEXT", true, "'USDC'", 0},
        {"network", "TEXT", true, "'kes_chain'", 0},
        {"release_conditions", "TEXT", true, "'[]'", 0},
        {"funded_at", "TEXT", false, nullptr, 0},
        {"released_at", "TEXT", false, nullptr, 0},
        {"disputed_at", "TEXT", false, nullptr, 0},
        {"dispute_id", "TEXT", false, nullptr, 0},
        {"expires_at", "TEXT", true, nullptr, 0},
        {"auto_release_after", "TEXT", false, nullptr, 0},
        {"metadata", "TEXT", false, nullptr, 0},
        {"created_at", "TEXT", true, nullptr, 0},
        {"updated_at", "TEXT", true, nullptr, 0},
        {"tenant_id", "TEXT", true, "'legacy'", 0},
        {"store_id", "TEXT", true, "'legacy'", 0}}},
      {"kernel_outbox",
       {{"id", "TEXT", true, nullptr, 1},
        {"event_type", "TEXT", true, nullptr, 0},
        {"aggregate_type", "TEXT", true, nullptr, 0},
        {"aggregate_id", "TEXT", true, nullptr, 0},
        {"payload", "TEXT", true, nullptr, 0},
        {"command_id", "TEXT", false, nullptr, 0},
        {"idempotency_key", "TEXT", false, nullptr, 0},
        {"principal_type", "TEXT", false, nullptr, 0},
        {"principal_id", "TEXT", false, nullptr, 0},
        {"correlation_id", "TEXT", false, nullptr, 0},
        {"causation_id", "TEXT", false, nullptr, 0},
        {"created_at", "TEXT", true, nullptr, 0},
        {"published_at", "TEXT", false, nullptr, 0},
        {"attempts", "INTEGER", true, "0", 0},
        {"last_error", "TEXT", false, nullptr, 0},
        {"lease_owner", "TEXT", false, nullptr, 0},
        {"lease_expires_at", "TEXT", false, nullptr, 0},
        {"next_attempt_at", "TEXT", false, nullptr, 0},
        {"dead_lettered_at", "TEXT", false, nullptr, 0}}},
      {"wishlist_items",
       {{"id", "TEXT", false, nullptr, 1},
        {"wishlist_id", "TEXT", true, nullptr, 0},
        {"product_id", "TEXT", true, nullptr, 0},
        {"added_at", "TEXT", true, "datetime('now')", 0},
        {"notes", "TEXT", false, nullptr, 0},
        {"variant_id", "TEXT", false, nullptr, 0},
        {"priority", "INTEGER", false, nullptr, 0},
        {"quantity", "INTEGER", true, "1", 0},
        {"added_sequence", "INTEGER", true, "0", 0}}},
      {"loyalty_programs",
       {{"id", "TEXT", false, nullptr, 1},
        {"name", "TEXT", true, nullptr, 0},
        {"description", "TEXT", false, nullptr, 0},
        {"points_per_dollar", "INTEGER", true, "1", 0},
        {"status", "TEXT", true, "'active'", 0},
        {"created_at", "TEXT", true, "datetime('now')", 0},
        {"updated_at", "TEXT", true, "datetime('now')", 0},
        {"tiers", "TEXT", false, nullptr, 0}}},
      {"warehouse_bins",
       {{"id", "INTEGER", false, nullptr, 1},
        {"warehouse_id", "INTEGER", true, nullptr, 0},
        {"code", "TEXT", true, nullptr, 0},
        {"zone", "TEXT", false, nullptr, 0},
        {"aisle", "TEXT", false, nullptr, 0},
        {"rack", "TEXT", false, nullptr, 0},
        {"shelf", "TEXT", false, nullptr, 0},
        {"position", "TEXT", false, nullptr, 0},
        {"bin_type", "TEXT", true, "'pick'", 0},
        {"is_active", "INTEGER", true, "1", 0},
        {"capacity", "TEXT", false, nullptr, 0},
        {"created_at", "TEXT", true, nullptr, 0},
        {"updated_at", "TEXT", true, nullptr, 0}}},
      {"embedding_metadata",
       {{"entity_type", "TEXT", true, nullptr, 1},
        {"entity_id", "TEXT", true, nullptr, 2},
        {"model", "TEXT", true, "'text-embedding-3-small'", 0},
        {"text_hash", "TEXT", true, nullptr, 0},
        {"created_at", "TEXT", true, "datetime('now')", 0}}},
      {"fraud_assessments",
       {{"order_id", "TEXT", false, nullptr, 1},
        {"risk_score", "REAL", true, "0.0", 0},
        {"signals", "TEXT", true, "'[]'", 0},
        {"decision", "TEXT", true, "'accept'", 0},
        {"reviewed_by", "TEXT", false, nullptr, 0},
        {"review_notes", "TEXT", false, nullptr, 0},
        {"created_at", "TEXT", true, "datetime('now')", 0},
        {"updated_at", "TEXT", true, "datetime('now')", 0}}},
      {"kernel_receipts",
       {{"command_id", "TEXT", true, nullptr, 1},
        {"idempotency_key", "TEXT", true, nullptr, 0},
        {"command_type", "TEXT", true, nullptr, 0},
        {"contract_version", "TEXT", true, nullptr, 0},
        {"request_hash", "TEXT", true, nullptr, 0},
        {"status", "TEXT", true, nullptr, 0},
        {"receipt", "TEXT", true, nullptr, 0},
        {"created_at", "TEXT", true, nullptr, 0},
        {"completed_at", "TEXT", true, nullptr, 0},
        {"idempotency_scope", "TEXT", false, nullptr, 0}}},
      {"cycle_count_lines",
       {{"id", "TEXT", false, nullptr, 1},
        {"cycle_count_id", "TEXT", true, nullptr, 0},
        {"sku", "TEXT", true, nullptr, 0},
        {"lot_id", "TEXT", true, "''", 0},
        {"expected_quantity", "TEXT", true, "'0'", 0},
        {"counted_quantity", "TEXT", false, nullptr, 0},
        {"variance", "TEXT", false, nullptr, 0}}},
  };
  Db db;
  Builder(db).all();
  for (const TableSpec& spec : specs) {
    SCOPED_TRACE(spec.table);
    // notnull is quoted because SQLite reads the bare word as an operator. Ordering by cid gives
    // the order of the definition, which the comparison by position needs.
    const Rows info = db.rows(std::string("SELECT name, type, \"notnull\", dflt_value, pk "
                                          "FROM pragma_table_info('") + spec.table + "') ORDER BY cid");
    // Fatal, as the loop below uses one index for both lists.
    ASSERT_EQ(info.size(), spec.columns.size());
    for (std::size_t i = 0; i < info.size(); ++i) {
      const ColumnSpec& column = spec.columns[i];
      EXPECT_EQ(info[i][0], column.name);
      EXPECT_EQ(info[i][1], column.type) << column.name;
      EXPECT_EQ(info[i][2], column.not_null ? "1" : "0") << column.name;
      EXPECT_EQ(info[i][3], column.default_value != nullptr ? std::string(column.default_value)
                                                          : std::string(kNull))
          << column.name;
      EXPECT_EQ(info[i][4], std::to_string(column.pk)) << column.name;
    }
  }
  // Tables of other areas: the columns later scripts appended come last.
  const std::vector<std::pair<const char*, std::vector<std::string>>> tails = {
      {"x402_payment_intents",
       {"created_at", "updated_at", "payer_signature_scheme", "payer_signature_bundle",
        "payer_public_key_bundle"}},
      {"order_items", {"shipped_quantity"}},
      {"gl_auto_posting_config",
       {"auto_post_depreciation", "auto_post_revenue_recognition", "fx_gain_loss_account_id"}},
      {"return_items", {"disposition", "disposition_at", "disposition_by"}},
      {"carts", {"x402_payer_address", "x402_network", "x402_asset", "x402_intent_id",
                 "x402_status"}},
  };
  // SQLite puts a column added by ALTER TABLE at the end, so the order of the scripts shows in the
  // tail: gl_auto_posting_config ends with the two flags of 061 and then the account of 063.
  for (const auto& [table, tail] : tails) {
    const auto columns = db.columns(table);
    // Has to hold before the subtraction from the end below, which would otherwise leave the range
    // of the vector.
    ASSERT_GE(columns.size(), tail.size()) << table;
    EXPECT_EQ(std::vector<std::string>(columns.end() - static_cast<long>(tail.size()),
                                       columns.end()),
              tail)
        << table;
  }
}

// ---------------------------------------------------------------------------
// Seed rows.

TEST(SchemaTest, SeedRowsArePresentWithTheirValues) {
  // Runs the scripts on an empty database, so the rows found are the ones the scripts insert. For
  // the larger tables a count is combined with a lookup of each expected row; together they rule
  // out both a missing row and an extra one.
  Db db;
  Builder(db).all();

  EXPECT_EQ(db.rows("SELECT id, name, code, is_active FROM inventory_locations"),
            (Rows{{"1", "Default Warehouse", "DEFAULT", "1"}}));

  const Rows rates = db.rows(
      "SELECT base_currency, quote_currency, rate, source, id FROM exchange_rates "
      "ORDER BY base_currency, quote_currency");
  // Listed in the order of the query, by base and then quote currency, because the rows are
  // compared by position. Rates are kept and compared as text, so the trailing zeros of "83.50"
  // and "149.50" have to be there.
  const Rows expected_rates = {
      {"EUR", "GBP", "0.86"}, {"EUR", "USD", "1.09"},   {"GBP", "EUR", "1.16"},
      {"GBP", "USD", "1.27"}, {"USD", "AUD", "1.53"},   {"USD", "BRL", "4.97"},
      {"USD", "CAD", "1.36"}, {"USD", "CHF", "0.88"},   {"USD", "CNY", "7.24"},
      {"USD", "EUR", "0.92"}, {"USD", "GBP", "0.79"},   {"USD", "INR", "83.50"},
      {"USD", "JPY", "149.50"}, {"USD", "MXN", "17.15"},
  };
  ASSERT_EQ(rates.size(), expected_rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // Compares the first three columns in one step. The id is random and can be checked only for
    // its form, so it stands last in the query, outside the part that is compared.
    EXPECT_EQ(std::vector<std::string>(rates[i].begin(), rates[i].begin() + 3), expected_rates[i]);
    EXPECT_EQ(rates[i][3], "seed");
    EXPECT_TRUE(std::regex_match(rates[i][4], kSeedId)) << rates[i][4];
  }

  // The query has no filter, so this also proves that there is exactly one settings row, the one
  // with the id "default".
  EXPECT_EQ(db.rows("SELECT id, base_currency, enabled_currencies, auto_convert, rounding_mode "
                    "FROM store_currency_settings"),
            (Rows{{"default", "USD", R"(["USD","EUR","GBP"])", "1", "half_up"}}));

  EXPECT_EQ(db.rows("SELECT id, enabled, calculation_method, tax_shipping, "
                    "default_product_category, compound_method, tax_handling, tax_gift_wrap, "
                    "rounding_mode, decimal_places, validate_addresses, origin_address, "
                    "tax_provider, provider_credentials FROM tax_settings"),
            (Rows{{"default", "1", "exclusive", "1", "standard", "combined", "1", "1", "half_up",
                   "2", "0", "<null>", "<null>", "<null>"}}));

  // 33 jurisdictions: states and provinces hang under their country.
  struct Jurisdiction {
    // The parent is given by its code, because the ids are generated when the script runs and
    // differ from one database to the next. "<null>" marks a country, which has neither state nor
    // parent.
    const char* code;
    const char* name;
    const char* level;
    const char* country;
    const char* state;
    const char* parent;
  };
  const std::vector<Jurisdiction> jurisdictions = {
      {"US", "United States", "country", "US", "<null>", "<null>"},
      {"US-AK", "Alaska", "state", "US", "AK", "US"},
      {"US-DE", "Delaware", "state", "US", "DE", "US"},
      {"US-MT", "Montana", "state", "US", "MT", "US"},
      {"US-NH", "New Hampshire", "state", "US", "NH", "US"},
      {"US-OR", "Oregon", "state", "US", "OR", "US"},
      {"US-CA", "California", "state", "US", "CA", "US"},
      {"US-TX", "Texas", "state", "US", "TX", "US"},
      {"US-FL", "Florida", "state", "US", "FL", "US"},
      {"US-NY", "New York", "state", "US", "NY", "US"},
      {"US-WA", "Washington", "state", "US", "WA", "US"},
      {"US-AZ", "Arizona", "state", "US", "AZ", "US"},
      {"US-CO", "Colorado", "state", "US", "CO", "US"},
      {"US-IL", "Illinois", "state", "US", "IL", "US"},
      {"US-PA", "Pennsylvania", "state", "US", "PA", "US"},
      {"US-OH", "Ohio", "state", "US", "OH", "US"},
      {"DE", "Germany", "country", "DE", "<null>", "<null>"},
      {"FR", "France", "country", "FR", "<null>", "<null>"},
      {"GB", "United Kingdom", "country", "GB", "<null>", "<null>"},
      {"IT", "Italy", "country", "IT", "<null>", "<null>"},
      {"ES", "Spain", "country", "ES", "<null>", "<null>"},
      {"NL", "Netherlands", "country", "NL", "<null>", "<null>"},
      {"IE", "Ireland", "country", "IE", "<null>", "<null>"},
      {"SE", "Sweden", "country", "SE", "<null>", "<null>"},
      {"CA", "Canada", "country", "CA", "<null>", "<null>"},
      {"CA-ON", "Ontario", "state", "CA", "ON", "CA"},
      {"CA-QC", "Quebec", "state", "CA", "QC", "CA"},
      {"CA-BC", "British Columbia", "state", "CA", "BC", "CA"},
      {"CA-AB", "Alberta", "state", "CA", "AB", "CA"},
      {"CA-NS", "Nova Scotia", "state", "CA", "NS", "CA"},
      {"CA-NB", "New Brunswick", "state", "CA", "NB", "CA"},
      {"CA-MB", "Manitoba", "state", "CA", "MB", "CA"},
      {"CA-SK", "Saskatchewan", "state", "CA", "SK", "CA"},
  };
  // With this count and one row found for each of the 33 different codes below, the table holds
  // these jurisdictions and no others.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM tax_jurisdictions"), 33);
  for (const Jurisdiction& j : jurisdictions) {
    SCOPED_TRACE(j.code);
    // Joins the table to itself to turn the parent's random id into a code: US-CA gives "US". It
    // is a left join so that a country, which has no parent, still returns its row.
    const Rows row = db.rows(
        "SELECT j.name, j.level, j.country_code, j.state_code, COALESCE(p.code, '<null>'), "
        "j.county, j.city, j.postal_codes, j.active, j.id "
        "FROM tax_jurisdictions j LEFT JOIN tax_jurisdictions p ON p.id = j.parent_id "
        "WHERE j.code = '" + std::string(j.code) + "'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], j.name);
    EXPECT_EQ(row[0][1], j.level);
    EXPECT_EQ(row[0][2], j.country);
    EXPECT_EQ(row[0][3], j.state);
    EXPECT_EQ(row[0][4], j.parent);
    EXPECT_EQ(row[0][5], "<null>");
    EXPECT_EQ(row[0][6], "<null>");
    EXPECT_EQ(row[0][7], "[]");
    EXPECT_EQ(row[0][8], "1");
    EXPECT_TRUE(std::regex_match(row[0][9], kSeedId)) << row[0][9];
  }

  struct Rate {
    // The code is that of the jurisdiction the rate belongs to; several rates can share it, as DE
    // has a standard and a reduced one. The name tells them apart and serves as the lookup key.
    const char* code;
    const char* tax_type;
    const char* category;
    const char* rate;
    const char* name;
    const char* compound;
  };
  // The rates are fractions of 1 kept as text, so "0.0725" means 7.25 percent, and "0.0600" and
  // "0.20" are expected with their zeros. Quebec is the one row marked as compound.
  const std::vector<Rate> tax_rates = {
      {"US-CA", "sales_tax", "standard", "0.0725", "California State Tax", "0"},
      {"US-TX", "sales_tax", "standard", "0.0625", "Texas State Tax", "0"},
      {"US-FL", "sales_tax", "standard", "0.0600", "Florida State Tax", "0"},
      {"US-NY", "sales_tax", "standard", "0.0400", "New York State Tax", "0"},
      {"US-WA", "sales_tax", "standard", "0.0650", "Washington State Tax", "0"},
      {"US-AZ", "sales_tax", "standard", "0.0560", "Arizona State Tax", "0"},
      {"US-CO", "sales_tax", "standard", "0.0290", "Colorado State Tax", "0"},
      {"US-IL", "sales_tax", "standard", "0.0625", "Illinois State Tax", "0"},
      {"US-PA", "sales_tax", "standard", "0.0600", "Pennsylvania State Tax", "0"},
      {"US-OH", "sales_tax", "standard", "0.0575", "Ohio State Tax", "0"},
      {"DE", "vat", "standard", "0.19", "Germany Standard VAT", "0"},
      {"FR", "vat", "standard", "0.20", "France Standard VAT", "0"},
      {"GB", "vat", "standard", "0.20", "United Kingdom Standard VAT", "0"},
      {"IT", "vat", "standard", "0.22", "Italy Standard VAT", "0"},
      {"ES", "vat", "standard", "0.21", "Spain Standard VAT", "0"},
      {"NL", "vat", "standard", "0.21", "Netherlands Standard VAT", "0"},
      {"IE", "vat", "standard", "0.23", "Ireland Standard VAT", "0"},
      {"SE", "vat", "standard", "0.25", "Sweden Standard VAT", "0"},
      {"DE", "vat", "reduced", "0.07", "Germany Reduced VAT", "0"},
      {"FR", "vat", "reduced", "0.10", "France Reduced VAT", "0"},
      {"GB", "vat", "reduced", "0.05", "United Kingdom Reduced VAT", "0"},
      {"IT", "vat", "reduced", "0.10", "Italy Reduced VAT", "0"},
      {"ES", "vat", "reduced", "0.10", "Spain Reduced VAT", "0"},
      {"NL", "vat", "reduced", "0.09", "Netherlands Reduced VAT", "0"},
      {"IE", "vat", "reduced", "0.135", "Ireland Reduced VAT", "0"},
      {"SE", "vat", "reduced", "0.12", "Sweden Reduced VAT", "0"},
      {"CA", "gst", "standard", "0.05", "Federal GST", "0"},
      {"CA-ON", "hst", "standard", "0.13", "Ontario HST", "0"},
      {"CA-NS", "hst", "standard", "0.15", "Nova Scotia HST", "0"},
      {"CA-NB", "hst", "standard", "0.15", "New Brunswick HST", "0"},
      {"CA-BC", "pst", "standard", "0.07", "British Columbia PST", "0"},
      {"CA-MB", "pst", "standard", "0.07", "Manitoba PST", "0"},
      {"CA-SK", "pst", "standard", "0.06", "Saskatchewan PST", "0"},
      {"CA-QC", "qst", "standard", "0.09975", "Quebec QST", "1"},
  };
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM tax_rates"), 34);
  // The seed rows take effect on the day the scripts ran. SQLite is asked for the day, because
  // date('now') counts in UTC and the machine's local date can be another one.
  const std::string today = db.text("SELECT date('now')");
  for (const Rate& r : tax_rates) {
    SCOPED_TRACE(r.name);
    // Found by name through the jurisdiction, so a rate attached to the wrong place shows up as a
    // wrong code. The assertion below also fails when two rates share a name.
    const Rows row = db.rows(
        "SELECT j.code, t.tax_type, t.product_category, t.rate, t.is_compound, t.priority, "
        "t.description, t.threshold_min, t.threshold_max, t.fixed_amount, t.effective_to, "
        "t.active, t.effective_from, t.id "
        "FROM tax_rates t JOIN tax_jurisdictions j ON j.id = t.jurisdiction_id "
        "WHERE t.name = '" + std::string(r.name) + "'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], r.code);
    EXPECT_EQ(row[0][1], r.tax_type);
    EXPECT_EQ(row[0][2], r.category);
    EXPECT_EQ(row[0][3], r.rate);
    EXPECT_EQ(row[0][4], r.compound);
    EXPECT_EQ(row[0][5], "0");
    // These five are the description, the two thresholds, the fixed amount and the end date. They
    // have to be NULL and not empty text or 0: the reader renders an empty text as "" and a number
    // as digits, so neither would pass.
    for (int i = 6; i <= 10; ++i) EXPECT_EQ(row[0][i], "<null>") << "column " << i;
    EXPECT_EQ(row[0][11], "1");
    EXPECT_EQ(row[0][12], today);
    EXPECT_TRUE(std::regex_match(row[0][13], kSeedId)) << row[0][13];
  }

  // Ordering by code fixes the places that the single checks below use: 0 is the annual plan, 1
  // the coffee box, 2 the wellness box and 3 the meal kit. A plan with a code in between would
  // shift them.
  const Rows plans = db.rows(
      "SELECT code, name, description, status, billing_interval, price, currency, trial_days, "
      "discount_percent, setup_fee, id FROM subscription_plans ORDER BY code");
  // Fatal, because those checks read the rows by number.
  ASSERT_EQ(plans.size(), 4u);
  // Plans name only the columns above; trial days, discount and setup fee of
  // the others keep the column defaults.
  const Rows expected_plans = {
      {"ANNUAL-PRO", "Pro Annual Plan", "Full access to all features, billed annually",
       "active", "annual", "199.00", "USD"},
      {"MONTHLY-COFFEE", "Monthly Coffee Box", "Get fresh roasted coffee beans delivered monthly",
       "active", "monthly", "29.99", "USD"},
      {"QUARTERLY-WELLNESS", "Quarterly Wellness Box",
       "Curated wellness products delivered quarterly", "active", "quarterly", "89.99", "USD"},
      {"WEEKLY-MEALS", "Weekly Meal Kit", "Fresh ingredients and recipes delivered weekly",
       "active", "weekly", "79.99", "USD"},
  };
  for (std::size_t i = 0; i < plans.size(); ++i) {
    // Compares the seven columns from code to currency. What follows them differs in which plan
    // sets it, so it is checked one value at a time below.
    EXPECT_EQ(std::vector<std::string>(plans[i].begin(), plans[i].begin() + 7), expected_plans[i]);
  }
  EXPECT_EQ(plans[0][8], "0.20");  // ANNUAL-PRO discount
  EXPECT_EQ(plans[1][7], "14");    // MONTHLY-COFFEE trial days
  EXPECT_EQ(plans[2][9], "9.99");  // QUARTERLY-WELLNESS setup fee
  EXPECT_EQ(plans[3][7], "7");     // WEEKLY-MEALS trial days
  for (const auto& plan : plans) EXPECT_TRUE(std::regex_match(plan[10], kSeedId)) << plan[10];
}

// ---------------------------------------------------------------------------
// updated_at triggers.

// Inserts one row into `table` with a value for every NOT NULL column that
// has no default, foreign keys switched off, and returns its rowid.
long long insert_minimal_row(Db& db, const std::string& table,
                             const std::vector<std::pair<std::string, std::string>>& given = {}) {
  // The two lists grow together through add(), which keeps each value at the place of its column.
  // Values go into the statement as they are, so a text passed in `given` has to bring its own
  // quotes, as in "'SKU-1'".
  std::string names;
  std::string values;
  auto add = [&](const std::string& name, const std::string& value) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") + value;
  };
  for (const auto& [name, value] : given) add(name, value);
  // Needed to recognise a rowid alias: only an INTEGER column that is the whole primary key is
  // one. In a key of several columns an INTEGER part is an ordinary value and has to be supplied.
  const long long key_columns =
      db.integer("SELECT COUNT(*) FROM pragma_table_info('" + table + "') WHERE pk > 0");
  for (const auto& column : db.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                    "pragma_table_info('" + table + "')")) {
    const std::string& name = column[0];
    const bool is_given = std::any_of(given.begin(), given.end(),
                                      [&](const auto& g) { return g.first == name; });
    // A column that was passed in is already in the list, and naming it twice would be an error.
    // One with a default is left to SQLite, so the row also shows that the default is usable.
    if (is_given || column[3] != kNull) continue;
    const bool key = column[4] != "0";
    // SQLite assigns the next free number to a rowid alias that is left out, which lets several
    // rows be inserted without choosing ids.
    if (key && key_columns == 1 && column[1] == "INTEGER") continue;  // rowid alias
    // Nullable columns are left out, but a key column is filled even without NOT NULL: SQLite
    // accepts NULL in a text primary key, and such a row would have no usable id.
    if (column[2] != "1" && !key) continue;
    // Numbers get 1, other types a text made of the column's name, so a NOT NULL text column
    // `reason` would get 'reason-value'. The values are the same on each call: a second row in a
    // table with a unique key needs a different value through `given`.
    add(name, column[1] == "INTEGER" || column[1] == "REAL" ? "1" : "'" + name + "-value'");
  }
  const std::string error =
      db.try_exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
  EXPECT_EQ(error, "") << table;
  // The rowid finds the row again whatever the table's own key looks like. It is read straight
  // after the insert, since it belongs to the connection and the next insert replaces it.
  return sqlite3_last_insert_rowid(db.handle());
}

TEST(SchemaTest, UpdatedAtTriggersOverwriteTheWrittenTimestamp) {
  Db db;
  Builder(db).all();
  // Takes effect because no transaction is open at this point; within one SQLite would ignore it.
  db.exec("PRAGMA foreign_keys = OFF");  // rows without parents keep this focused
  for (const TimestampTrigger& t : timestamp_triggers()) {
    SCOPED_TRACE(t.table);
    const std::string table = t.table;
    // Ties the trigger to its table, so that a trigger of the right name on the wrong table is
    // noticed.
    EXPECT_EQ(db.text("SELECT tbl_name FROM sqlite_master WHERE type = 'trigger' AND name = '" +
                      std::string(t.trigger) + "'"),
              table);
    const long long rowid = insert_minimal_row(db, table);
    const std::string where = " WHERE rowid = " + std::to_string(rowid);
    // Taken from SQLite's own clock in the same format that the trigger writes. All fields have a
    // fixed width and run from year to millisecond, so comparing the two texts compares the times.
    const std::string before = db.text("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
    // The written value is old and has a blank in place of the "T" and no milliseconds. If the
    // trigger did not run, the value would fail both the format check and the comparison with the
    // time before.
    db.exec("UPDATE " + table + " SET updated_at = '2001-02-03 04:05:06'" + where);
    const std::string stamp = db.text("SELECT updated_at FROM " + table + where);
    EXPECT_TRUE(std::regex_match(stamp, kTriggerTime)) << stamp;
    // The stamp is the time of the update, not the written value.
    EXPECT_GE(stamp, before);
    // The trigger has to change the row in place, without adding or removing one.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM " + table), 1);
  }
}

// The key of this table has three parts, and the lot may be empty. A trigger that matched on
// location and SKU alone would stamp the three lots together, and one that lost the empty lot
// would not stamp its row; the four rows tell these cases apart.
TEST(SchemaTest, LocationInventoryTriggerTouchesOnlyTheRowOfItsKey) {
  Db db;
  Builder(db).all();
  db.exec("PRAGMA foreign_keys = OFF");
  // Same location and SKU, three lots: none (''), 'LOT-A', 'LOT-B'; another
  // SKU without a lot.
  const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
      {{"location_id", "7"}, {"sku", "'SKU-1'"}, {"lot_id", "''"}},
      {{"location_id", "7"}, {"sku", "'SKU-1'"}, {"lot_id", "'LOT-A'"}},
      {{"location_id", "7"}, {"sku", "'SKU-1'"}, {"lot_id", "'LOT-B'"}},
      {{"location_id", "7"}, {"sku", "'SKU-2'"}, {"lot_id", "''"}},
  };
  // The key columns are passed in because the filler values would be the same for each row and
  // clash.
  for (const auto& given : rows) insert_minimal_row(db, "location_inventory", given);
  // Resets every stamp to 'old' with the trigger out of the way.
  const std::string trigger_sql = db.text(
      "SELECT sql FROM sqlite_master WHERE name = 'update_location_inventory_timestamp'");
  // With the trigger in place the resetting UPDATE would itself be stamped, so the trigger is
  // dropped first and then made again from its stored text. The test thus goes on with the
  // definition that the scripts left.
  auto reset = [&] {
    db.exec("DROP TRIGGER update_location_inventory_timestamp");
    db.exec("UPDATE location_inventory SET updated_at = 'old'");
    db.exec(trigger_sql);
  };
  // The condition picks the rows to write, the flags say which of the four are expected to change.
  // Their order is that of the query below: SKU-1 with '', LOT-A and LOT-B, then SKU-2.
  struct Case {
    const char* condition;
    std::vector<bool> touched;  // per row above
  };
  const std::vector<Case> cases = {
      {"lot_id = '' AND sku = 'SKU-1'", {true, false, false, false}},
      {"lot_id = 'LOT-B'", {false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // Clears what the previous case left, so a stamp found below comes from this case alone.
    reset();
    db.exec(std::string("UPDATE location_inventory SET updated_at = 'written' WHERE ") +
            c.condition);
    // Sorts the empty lot before 'LOT-A' and SKU-1 before SKU-2, which is the order in which the
    // rows were listed above, so place i means the same row in both.
    const Rows stamps = db.rows(
        "SELECT updated_at FROM location_inventory ORDER BY sku, COALESCE(lot_id, '')");
    ASSERT_EQ(stamps.size(), 4u);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      // A touched row must have a time in place of 'written', and the others must still read
      // 'old'. A trigger that did nothing fails the first check, one that reached too far the
      // second.
      if (c.touched[i]) {
        EXPECT_TRUE(std::regex_match(stamps[i][0], kTriggerTime)) << i << ": " << stamps[i][0];
      } else {
        EXPECT_EQ(stamps[i][0], "old") << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Full-text copies.

struct FtsSource {
  // Holds the life of one source row as statements, so that a single loop can run insert, update
  // and delete against the four pairs of tables.
  const char* fts;
  const char* source;
  const char* insert;      // one source row
  const char* key;         // its id as stored in entity_id
  const char* word;        // a word of its text
  const char* update;      // changes the text
  const char* new_word;    // a word only in the changed text
  const char* delete_row;  // removes the source row
};

const std::vector<FtsSource>& fts_sources() {
  // The old word has to vanish from the whole copy, so the product's update changes the slug along
  // with the name: both contain "walnut". The order's update removes the notes and sets the
  // status, so finding "shipped" shows that the status is indexed too. The inventory item has a
  // number as its id, which is expected as the text "42".
  static const std::vector<FtsSource> sources = {
      {"product_fts", "products",
       "INSERT INTO products (id, name, slug, description) VALUES "
       "('p-1', 'Walnut Desk', 'walnut-desk', 'solid hardwood')",
       "p-1", "walnut",
       "UPDATE products SET name = 'Maple Desk', slug = 'maple-desk' WHERE id = 'p-1'", "maple",
       "DELETE FROM products WHERE id = 'p-1'"},
      {"customer_fts", "customers",
       "INSERT INTO customers (id, email, first_name, last_name) VALUES "
       "('c-1', 'ada@example.com', 'Ada', 'Lovelace')",
       "c-1", "lovelace", "UPDATE customers SET last_name = 'Byron' WHERE id = 'c-1'", "byron",
       "DELETE FROM customers WHERE id = 'c-1'"},
      {"order_fts", "orders",
       "INSERT INTO orders (id, order_number, customer_id, notes) VALUES "
       "('o-1', 'ORD-1001', 'c-9', 'gift wrapping')",
       "o-1", "wrapping", "UPDATE orders SET notes = NULL, status = 'shipped' WHERE id = 'o-1'",
       "shipped", "DELETE FROM orders WHERE id = 'o-1'"},
      {"inventory_fts", "inventory_items",
       "INSERT INTO inventory_items (id, sku, name, description) VALUES "
       "(42, 'BOLT-8', 'Hex bolt', 'zinc plated')",
       "42", "zinc", "UPDATE inventory_items SET description = 'stainless' WHERE id = 42",
       "stainless", "DELETE FROM inventory_items WHERE id = 42"},
  };
  return sources;
}

// Matching against the table's own name searches all of its indexed columns. The word is placed in
// the query as it stands, so it has to be a plain word without quotes or FTS5 operators.
long long fts_hits(Db& db, const FtsSource& s, const std::string& word) {
  return db.integer(std::string("SELECT COUNT(*) FROM ") + s.fts + " WHERE " + s.fts +
                    " MATCH '" + word + "'");
}

// Goes through the three triggers of each table in turn, with the state checked after each step.
// The schema is the final one, so it is the triggers as last rebuilt that are tested, not those of
// the first full-text script.
TEST(SchemaTest, FullTextCopiesFollowInsertsUpdatesAndDeletes) {
  if (!has_fts5()) GTEST_SKIP() << "SQLite without FTS5";
  Db db;
  Builder(db).all();
  db.exec("PRAGMA foreign_keys = OFF");  // the order's customer need not exist
  for (const FtsSource& s : fts_sources()) {
    SCOPED_TRACE(s.fts);
    // The insert trigger must have copied the row before the search, since nothing else here
    // writes to the full-text table.
    db.exec(s.insert);
    EXPECT_EQ(fts_hits(db, s, s.word), 1);
    // Checks the link back to the source: a search hit is of use only if entity_id leads to the
    // row it was copied from.
    EXPECT_EQ(db.text(std::string("SELECT entity_id FROM ") + s.fts + " WHERE " + s.fts +
                      " MATCH '" + s.word + "'"),
              s.key);
    db.exec(s.update);
    // After an update the new word must be found, the old one must not, and there must still be a
    // single row. Together these rule out a copy that was added beside the old one instead of
    // replacing it.
    EXPECT_EQ(fts_hits(db, s, s.new_word), 1);
    EXPECT_EQ(fts_hits(db, s, s.word), 0);
    EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM ") + s.fts), 1);
    db.exec(s.delete_row);
    EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM ") + s.fts), 0);
  }
  // An order's missing notes are indexed as empty text.
  db.exec("INSERT INTO orders (id, order_number, customer_id) VALUES ('o-2', 'ORD-2', 'c-9')");
  // The reader gives "" for empty text and "<null>" for NULL, so this fails if the missing notes
  // were copied as NULL.
  EXPECT_EQ(db.text("SELECT notes FROM order_fts WHERE entity_id = 'o-2'"), "");
}

TEST(SchemaTest, FullTextScriptIndexesRowsWrittenBeforeIt) {
  if (!has_fts5()) GTEST_SKIP() << "SQLite without FTS5";
  Db db;
  Builder build(db);
  // Stops just before the first full-text script, when the source tables exist but no full-text
  // table or trigger does. The rows written now can reach the index only through the script's own
  // copying.
  build.through("027_vector_search");
  db.exec("PRAGMA foreign_keys = OFF");
  for (const FtsSource& s : fts_sources()) db.exec(s.insert);
  // Switched on again so that the script runs under the same setting as elsewhere. SQLite does not
  // look at existing rows when the setting changes, so the order without a customer stays as it
  // is.
  db.exec("PRAGMA foreign_keys = ON");
  build.through(kFtsScript);
  for (const FtsSource& s : fts_sources()) {
    SCOPED_TRACE(s.fts);
    // One hit and one row in total: the script must copy each row once, and not leave it out or
    // copy it twice.
    EXPECT_EQ(fts_hits(db, s, s.word), 1);
    EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM ") + s.fts), 1);
  }
}

// ---------------------------------------------------------------------------
// Foreign keys.

TEST(SchemaTest, ChildRowsWithoutParentFailAtCommit) {
  Db db;
  Builder(db).all();
  // Each insert fills what its table requires and points to a parent that does not exist, mostly
  // called 'missing', or warehouse 999. The tables start without such parents, so the foreign key
  // is the one rule these rows are meant to break.
  const std::vector<std::string> orphans = {
      "INSERT INTO x402_credit_transactions (id, account_id, payer_address, asset, network, "
      "direction, amount, balance_after, created_at) VALUES ('t', 'missing', 'p', 'usdc', "
      "'kes_chain', 'credit', 1, 1, 'now')",
      "INSERT INTO gift_card_transactions (id, gift_card_id, amount, balance_after, type) "
      "VALUES ('t', 'missing', '1', '1', 'charge')",
      "INSERT INTO custom_object_records (id, type_id, values_json, created_at, updated_at) "
      "VALUES ('r', 'missing', '{}', 'now', 'now')",
      "INSERT INTO warehouse_bins (warehouse_id, code, created_at, updated_at) "
      "VALUES (999, 'B1', 'now', 'now')",
      "INSERT INTO a2a_disputes (id, tenant_id, store_id, escrow_id, claimant_address, "
      "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
      "review_deadline, created_at, updated_at) VALUES ('d', 't', 's', 'missing', 'a', 'b', "
      "'r', 'c', '1', 'USDC', 'now', 'now', 'now', 'now')",
      "INSERT INTO performance_obligations (id, contract_id, description, allocated_amount, "
      "recognition_method) VALUES ('o', 'missing', 'd', '1', '{\"method\":\"milestone\"}')",
      "INSERT INTO orders (id, order_number, customer_id, cart_id) "
      "VALUES ('o', 'N', 'missing', NULL)",
  };
  for (const std::string& insert : orphans) {
    SCOPED_TRACE(insert);
    // Puts off the check of keys that would otherwise be tested at the statement itself. SQLite
    // turns this setting off again at each COMMIT or ROLLBACK, so it has to be set anew for each
    // insert.
    db.exec("PRAGMA defer_foreign_keys = ON");
    db.exec("BEGIN IMMEDIATE");
    EXPECT_EQ(db.try_exec(insert), "");  // deferred: the statement itself passes
    EXPECT_EQ(db.try_exec("COMMIT"), "FOREIGN KEY constraint failed");
    // The failed COMMIT leaves the transaction open with the orphan in it. Without this the next
    // BEGIN would fail, and the orphan would remain in the way.
    db.try_exec("ROLLBACK");
  }
}

// Follows a parent's deletion through its three outcomes: the children go with it, the reference
// in the child is cleared, or the deletion is refused. Foreign keys stay on here, since without
// them none of these would happen.
TEST(SchemaTest, DeleteActionsCascadeOrClearChildren) {
  Db db;
  Builder(db).all();
  // Runs as one text in order, so each parent is there before its child, and both deletions come
  // last.
  db.exec(
      "INSERT INTO custom_object_types (id, handle, display_name, fields_json, created_at, "
      "updated_at) VALUES ('t1', 'book', 'Book', '[]', 'now', 'now');"
      "INSERT INTO custom_object_records (id, type_id, values_json, created_at, updated_at) "
      "VALUES ('r1', 't1', '{}', 'now', 'now');"
      "INSERT INTO agent_cards (id, name, wallet_address, public_key, supported_networks, "
      "supported_assets, created_at, updated_at) VALUES ('c1', 'n', 'w', 'k', '[]', '[]', "
      "'now', 'now');"
      "INSERT INTO agent_identities (id, agent_registry, agent_id, agent_uri, agent_card_id, "
      "created_at, updated_at) VALUES ('i1', 'reg', '1', 'uri', 'c1', 'now', 'now');"
      "DELETE FROM custom_object_types WHERE id = 't1';"
      "DELETE FROM agent_cards WHERE id = 'c1';");
  // The two children meet different fates. The custom object record disappears with its type,
  // while the agent identity remains and only loses its card: the query still finds row i1, and
  // the column reads NULL.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM custom_object_records"), 0);
  EXPECT_EQ(db.text("SELECT agent_card_id FROM agent_identities WHERE id = 'i1'"), kNull);
  // A segment with members cannot be deleted (no delete action).
  db.exec("INSERT INTO segments (id, name) VALUES ('s1', 'vip');"
          "INSERT INTO segment_memberships (segment_id, customer_id) VALUES ('s1', 'c');");
  // The membership row inserted above still points to the segment, so the deletion is refused and
  // both rows stay.
  EXPECT_EQ(db.try_exec("DELETE FROM segments WHERE id = 's1'"), "FOREIGN KEY constraint failed");
}

TEST(SchemaTest, UniqueRulesHold) {
  Db db;
  Builder(db).all();
  // The rows name carts, escrows and customers that do not exist. Unique and check rules work
  // independently of foreign keys, so this leaves them in force.
  db.exec("PRAGMA foreign_keys = OFF");
  // Three steps per rule: a first row, a second that must be refused, and a third that differs
  // from it just enough to be let in. The third guards against a rule that is stricter than
  // intended.
  struct Case {
    const char* setup;
    const char* clash;   // must fail
    const char* allowed;  // must pass
  };
  // The clashing rows take a new primary key, so it is the rule under test that refuses them. The
  // x402 row also has another payer, p2, and clashes by its key 'k1' alone; the allowed one has
  // the first payer with the next nonce and no key. On the wishlist a different variant does not
  // make the product a second entry.
  const std::vector<Case> cases = {
      // One open dispute per escrow; closed ones do not count.
      {"INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
       "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
       "review_deadline, created_at, updated_at) VALUES ('d1', 't', 's', 'filed', 'e1', 'a', "
       "'b', 'r', 'c', '1', 'USDC', 'x', 'x', 'x', 'x')",
       "INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
       "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
       "review_deadline, created_at, updated_at) VALUES ('d2', 't', 's', 'under_review', 'e1', "
       "'a', 'b', 'r', 'c', '1', 'USDC', 'x', 'x', 'x', 'x')",
       "INSERT INTO a2a_disputes (id, tenant_id, store_id, status, escrow_id, claimant_address, "
       "respondent_address, reason, category, amount_decimal, asset, evidence_deadline, "
       "review_deadline, created_at, updated_at) VALUES ('d3', 't', 's', 'resolved', 'e1', "
       "'a', 'b', 'r', 'c', '1', 'USDC', 'x', 'x', 'x', 'x')"},
      // At most one order per cart; orders without a cart do not collide.
      {"INSERT INTO orders (id, order_number, customer_id, cart_id) VALUES ('o1', 'N1', 'c', "
       "'cart-1'); INSERT INTO orders (id, order_number, customer_id) VALUES ('o2', 'N2', 'c')",
       "INSERT INTO orders (id, order_number, customer_id, cart_id) VALUES ('o3', 'N3', 'c', "
       "'cart-1')",
       "INSERT INTO orders (id, order_number, customer_id) VALUES ('o4', 'N4', 'c')"},
      // One x402 intent per payer and nonce; keys unique when present.
      {"INSERT INTO x402_payment_intents (id, payer_address, payee_address, amount, "
       "amount_decimal, chain_id, created_at_unix, valid_until, nonce, idempotency_key, "
       "created_at, updated_at) VALUES ('i1', 'p', 'q', 1, '1', 1, 0, 0, 5, 'k1', 'x', 'x')",
       "INSERT INTO x402_payment_intents (id, payer_address, payee_address, amount, "
       "amount_decimal, chain_id, created_at_unix, valid_until, nonce, idempotency_key, "
       "created_at, updated_at) VALUES ('i2', 'p2', 'q', 1, '1', 1, 0, 0, 5, 'k1', 'x', 'x')",
       "INSERT INTO x402_payment_intents (id, payer_address, payee_address, amount, "
       "amount_decimal, chain_id, created_at_unix, valid_until, nonce, created_at, updated_at) "
       "VALUES ('i3', 'p', 'q', 1, '1', 1, 0, 0, 6, 'x', 'x')"},
      // A kernel receipt per key and scope: another scope is free, and the
      // unscoped receipts of older files stay one per key.
      {"INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at, idempotency_scope) VALUES ('c1', "
       "'k', 't', '1.0', 'h', 'succeeded', '{}', 'x', 'x', '[\"t1\",\"p1\"]')",
       "INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at, idempotency_scope) VALUES ('c2', "
       "'k', 't', '1.0', 'h', 'succeeded', '{}', 'x', 'x', '[\"t1\",\"p1\"]')",
       "INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at, idempotency_scope) VALUES ('c3', "
       "'k', 't', '1.0', 'h', 'succeeded', '{}', 'x', 'x', '[\"t2\",\"p1\"]')"},
      {"INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at) VALUES ('c4', 'old', 't', '1.0', "
       "'h', 'succeeded', '{}', 'x', 'x')",
       "INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at) VALUES ('c5', 'old', 't', '1.0', "
       "'h', 'succeeded', '{}', 'x', 'x')",
       "INSERT INTO kernel_receipts (command_id, idempotency_key, command_type, contract_version, "
       "request_hash, status, receipt, created_at, completed_at) VALUES ('c6', 'old-2', 't', "
       "'1.0', 'h', 'succeeded', '{}', 'x', 'x')"},
      // A product occurs once per wishlist.
      {"INSERT INTO wishlist_items (id, wishlist_id, product_id) VALUES ('w1', 'l', 'p')",
       "INSERT INTO wishlist_items (id, wishlist_id, product_id, variant_id) VALUES ('w2', 'l', "
       "'p', 'v')",
       "INSERT INTO wishlist_items (id, wishlist_id, product_id) VALUES ('w3', 'l2', 'p')"},
  };
  // The cases share one database, so their rows pile up. Ids and keys must therefore differ
  // between cases on the same table, as the receipts c1 to c6 do.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clash);
    db.exec(c.setup);
    // SQLite appends the columns or the index concerned to this message, so only its beginning is
    // searched for.
    EXPECT_NE(db.try_exec(c.clash).find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_EQ(db.try_exec(c.allowed), "");
  }
  // The rating of 6 is refused by a check on the column. Products and customers need not exist
  // here, because foreign keys are still off.
  EXPECT_NE(db.try_exec("INSERT INTO reviews (id, product_id, customer_id, rating) "
                        "VALUES ('r', 'p', 'c', 6)").find("CHECK constraint failed"),
            std::string::npos);
  // The outbox takes only payloads that are valid JSON, so a consumer can parse a row without
  // first testing it.
  EXPECT_NE(db.try_exec("INSERT INTO kernel_outbox (id, event_type, aggregate_type, "
                        "aggregate_id, payload, created_at) VALUES ('k', 'e', 'a', 'i', "
                        "'not json', 'x')").find("CHECK constraint failed"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Scripts that repair or convert existing rows.

TEST(SchemaTest, NonceIntegrityScriptRepairsClashingIntents) {
  Db db;
  Builder build(db);
  // Up to this script nothing forbids two intents with the same payer and nonce, or with the same
  // key, so the clashing rows can still be written.
  build.through("033_orders_cart_id");
  const std::string insert =
      "INSERT INTO x402_payment_intents (id, payer_address, payee_address, amount, "
      "amount_decimal, chain_id, created_at_unix, valid_until, nonce, idempotency_key, "
      "created_at, updated_at) VALUES ";
  // payer A: nonces 1 (x3), 2 (x2), 9; payer B: nonce 1 (x2) and none higher.
  // Keys: '' (empty), 'k1' three times, 'k2' once.
  db.exec(insert +
          "('a1', 'A', 'z', 1, '1', 1, 0, 0, 1, 'k1', '2024-01-01T00:00:01Z', 'x'),"
          "('a2', 'A', 'z', 1, '1', 1, 0, 0, 1, 'k1', '2024-01-01T00:00:00Z', 'x'),"
          "('a3', 'A', 'z', 1, '1', 1, 0, 0, 1, '',   '2024-01-01T00:00:02Z', 'x'),"
          "('a4', 'A', 'z', 1, '1', 1, 0, 0, 2, 'k2', '2024-01-01T00:00:00Z', 'x'),"
          "('a5', 'A', 'z', 1, '1', 1, 0, 0, 2, NULL, '2024-01-01T00:00:00Z', 'x'),"
          "('a6', 'A', 'z', 1, '1', 1, 0, 0, 9, 'k1', '2023-12-31T00:00:00Z', 'x'),"
          "('b1', 'B', 'z', 1, '1', 1, 0, 0, 1, NULL, '2024-01-01T00:00:05Z', 'x'),"
          "('b2', 'B', 'z', 1, '1', 1, 0, 0, 1, NULL, '2024-01-01T00:00:04Z', 'x')");
  // The rows cover the choice of the one that keeps its value: a2 keeps nonce 1 because it was
  // created a second before a1, although its id sorts after it, and a4 keeps nonce 2 by its lower
  // id, as a5 has the same time. A's highest nonce is 9, so its new ones start at 10. Among a1, a2
  // and a6, which share the key k1, a6 is from the day before and keeps it.
  build.through("034_x402_nonce_integrity");
  // Per pair the earliest (created_at, then id) keeps its nonce. A's
  // duplicates (a1, a3 of nonce 1; a5 of nonce 2) get 10, 11, 12 in order of
  // old nonce, then id; B's duplicate b1 gets 2.
  // Key k1: the earliest holder (a6) keeps it; '' became NULL.
  EXPECT_EQ(db.rows("SELECT id, nonce, COALESCE(idempotency_key, '<null>') "
                    "FROM x402_payment_intents ORDER BY id"),
            (Rows{{"a1", "10", "<null>"},
                  {"a2", "1", "<null>"},
                  {"a3", "11", "<null>"},
                  {"a4", "2", "k2"},
                  {"a5", "12", "<null>"},
                  {"a6", "9", "k1"},
                  {"b1", "2", "<null>"},
                  {"b2", "1", "<null>"}}));
  EXPECT_FALSE(db.has("index", "idx_x402_intents_nonce"));
  EXPECT_FALSE(db.has("index", "idx_x402_intents_idempotency"));
  // The old indexes give way to unique ones. These could not have been created while the
  // duplicates existed, so their presence also shows that the repair came first.
  EXPECT_TRUE(db.has("index", "ux_x402_intents_payer_nonce"));
  EXPECT_TRUE(db.has("index", "ux_x402_intents_idempotency_not_null"));
}

TEST(SchemaTest, ShippedQuantityScriptMarksLinesOfShippedOrders) {
  Db db;
  Builder build(db);
  // Stops before the script that adds shipped_quantity, so that the lines are written without the
  // column and get their value from the script.
  build.through("066_search_configs");
  db.exec("INSERT INTO customers (id, email, first_name, last_name) VALUES ('c', 'e', 'f', 'l')");
  // Each status with the shipped quantity expected for a line of 5 units. The three states in
  // which the goods have left, shipped, delivered and completed, count the whole line as shipped,
  // the others nothing. The status also serves as the order's id.
  const std::vector<std::pair<std::string, std::string>> orders = {
      {"pending", "0"},   {"processing", "0"}, {"shipped", "5"},
      {"delivered", "5"}, {"completed", "5"},  {"cancelled", "0"},
  };
  for (const auto& [status, expected] : orders) {
    db.exec("INSERT INTO orders (id, order_number, customer_id, status) VALUES ('" + status +
            "', 'N-" + status + "', 'c', '" + status + "')");
    db.exec("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, "
            "total) VALUES ('" + status + "-1', '" + status + "', 'p', 's', 'n', 5, '1', '5')");
  }
  build.through("067_order_item_shipped_quantity");
  for (const auto& [status, expected] : orders) {
    // Reads the value by order, which works because each order was given exactly one line.
    EXPECT_EQ(db.text("SELECT shipped_quantity FROM order_items WHERE order_id = '" + status +
                      "'"),
              expected)
        << status;
  }
  // New lines start at zero.
  db.exec("INSERT INTO order_items (id, order_id, product_id, sku, name, quantity, unit_price, "
          "total) VALUES ('new', 'shipped', 'p', 's', 'n', 3, '1', '3')");
  // The line belongs to an order that is already shipped and still starts at 0. The script's
  // conversion is a single pass over old rows and does not act on later inserts.
  EXPECT_EQ(db.text("SELECT shipped_quantity FROM order_items WHERE id = 'new'"), "0");
}

TEST(SchemaTest, ReceiptScopeScriptKeepsEveryReceiptUnscoped) {
  Db db;
  Builder build(db);
  // Script 079 makes the receipts table anew, so this test watches over the copying. The rows
  // differ in command, status and times, so mixed-up or lost columns would show.
  build.through("077_x402_store_receiving_address");
  // The nine columns from before the scope was added. Reading just these both times makes the two
  // results comparable, although the table has one more column afterwards.
  const std::string columns =
      "command_id, idempotency_key, command_type, contract_version, request_hash, status, receipt, "
      "created_at, completed_at";
  db.exec("INSERT INTO kernel_receipts (" + columns +
          ") VALUES ('c1', 'key-1', 'products.create', '1.0', 'h1', 'rejected', '{\"a\":1}', "
          "'2025-03-01T10:00:00+00:00', '2025-03-01T10:00:01+00:00'), ('c2', 'key-2', "
          "'orders.ship', '1.0', 'h2', 'previewed', '{}', '2025-03-02T10:00:00+00:00', "
          "'2025-03-02T10:00:00+00:00')");
  const Rows before = db.rows("SELECT " + columns + " FROM kernel_receipts ORDER BY command_id");
  build.through("079_kernel_receipt_scope");
  // Equal to the picture taken before, in number, order and text, so the rebuild neither lost nor
  // rewrote a receipt.
  EXPECT_EQ(db.rows("SELECT " + columns + " FROM kernel_receipts ORDER BY command_id"), before);
  EXPECT_EQ(db.rows("SELECT idempotency_scope FROM kernel_receipts"), (Rows{{std::string(kNull)},
                                                                           {std::string(kNull)}}));
  // This would be the name of the rebuilt table while it is filled; it may not stay behind.
  EXPECT_FALSE(db.has("table", "kernel_receipts_scoped"));
  // Every receipt still holds its key alone.
  EXPECT_NE(db.try_exec("INSERT INTO kernel_receipts (" + columns +
                        ") VALUES ('c3', 'key-1', 't', '1.0', 'h', 'succeeded', '{}', 'x', 'x')")
                .find("UNIQUE constraint failed"),
            std::string::npos);
}

// The dispute conversion runs inside the runner, around script 073.
class LegacyDisputeTest : public ::testing::Test {
 protected:
  // Brings the database to the state just before the conversion, through the runner and not the
  // builder, so that the scripts already run are recorded and finish() can go on from there. It
  // returns void because the ASSERT macros need that; if one fails, the test body is not run.
  void SetUp() override {
    auto opened = Connection::open(":memory:", default_open_flags());
    ASSERT_TRUE(opened.ok());
    connection_ = std::move(opened).value();
    ASSERT_TRUE(connection_->execute_batch("PRAGMA foreign_keys = ON").ok());
    const auto all = migrations();
    // Every script before the dispute conversion.
    std::size_t before = 0;
    while (before < all.size() && all[before].name != "073_a2a_dispute_kernel") ++before;
    // If the script were renamed, the search would stop at the end of the list. All scripts would
    // then run here, and the old tables would be created too late to be converted.
    ASSERT_LT(before, all.size());
    const auto status = run_migrations(*connection_, all.first(before));
    ASSERT_TRUE(status.ok()) << status.error().message();
  }

  // A failed assertion leaves this helper but not the test that called it; the test goes on and is
  // reported as failed.
  void exec(const std::string& sql) {
    const auto status = connection_->execute_batch(sql);
    ASSERT_TRUE(status.ok()) << sql;
  }
  // The same reading as Db::rows, on the handle that the Connection owns, so both kinds of test
  // compare values in one notation.
  Rows rows(const std::string& sql) {
    Rows out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection_->handle(), sql.c_str(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sql;
    // After a failed prepare there is no statement, so the loop is skipped and the result is
    // empty. Finalizing a null statement does nothing.
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(text != nullptr ? std::string(text) : std::string(kNull));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }
  // Hands the runner the whole list once more. The scripts recorded in SetUp are already in place,
  // so the work starts with the dispute script and goes on to the end.
  void finish() {
    const auto status = run_migrations(*connection_, migrations());
    ASSERT_TRUE(status.ok()) << status.error().message();
  }

  // The disputes table as databases held it before tenants and exact money.
  static constexpr const char* kOldDisputes =
      "CREATE TABLE a2a_disputes (id TEXT PRIMARY KEY, escrow_id TEXT NOT NULL, quote_id TEXT, "
      "filed_by TEXT NOT NULL, filed_against TEXT NOT NULL, amount_disputed INTEGER NOT NULL, "
      "amount_decimal REAL NOT NULL, asset TEXT NOT NULL, status TEXT NOT NULL, "
      "reason TEXT NOT NULL, category TEXT NOT NULL, resolution_type TEXT, "
      "resolution_amount REAL, resolution_note TEXT, resolved_by TEXT, evidence_deadline TEXT, "
      "review_deadline TEXT, metadata TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
      "resolved_at TEXT)";
  // Evidence points to the old disputes table by foreign key, and foreign keys are on, so disputes
  // have to be inserted before their evidence. The conversion has to carry that link over to the
  // new table.
  static constexpr const char* kOldEvidence =
      "CREATE TABLE a2a_dispute_evidence (id TEXT PRIMARY KEY, dispute_id TEXT NOT NULL "
      "REFERENCES a2a_disputes(id), submitted_by TEXT NOT NULL, evidence_type TEXT NOT NULL, "
      "title TEXT NOT NULL, description TEXT, content TEXT, content_hash TEXT, "
      "created_at TEXT NOT NULL)";

  // Created anew in SetUp for each test and released with the fixture, which also discards the
  // in-memory database.
  std::unique_ptr<Connection> connection_;
};

// The two disputes are chosen as opposites: d1 is open, has its deadlines and an escrow that
// exists; d2 is resolved, has neither deadlines nor an escrow, and names an amount to refund.
TEST_F(LegacyDisputeTest, OldDisputesAndEvidenceMoveIntoTheNewTables) {
  exec(kOldDisputes);
  exec(kOldEvidence);
  // An escrow that already exists keeps its row; d1's escrow e1 is it.
  exec("INSERT INTO a2a_escrows (id, status, buyer_address, seller_address, amount, "
       "amount_decimal, expires_at, created_at, updated_at) VALUES ('e1', 'funded', 'buyer-0', "
       "'seller-0', 5, '5', 'x-exp', 'x-created', 'x-updated')");
  exec("INSERT INTO a2a_disputes VALUES "
       "('d1', 'e1', 'q1', 'alice', 'bob', 1250, 12.5, 'USDC', 'open', 'late', 'delivery', "
       "NULL, NULL, NULL, NULL, '2024-02-01', '2024-03-01', '{\"k\":1}', '2024-01-01', "
       "'2024-01-05', NULL),"
       "('d2', 'e2', NULL, 'carol', 'dave', 300, 3, 'USDT', 'resolved', 'broken', 'quality', "
       "'refund', 1.5, 'ok', 'arbiter', NULL, NULL, NULL, '2024-01-02', '2024-01-09', "
       "'2024-01-09')");
  exec("INSERT INTO a2a_dispute_evidence VALUES "
       "('v1', 'd1', 'alice', 'document', 'Receipt', 'scan', NULL, NULL, '2024-01-03'),"
       "('v2', 'd2', 'carol', 'image', 'Photo', NULL, 'data', 'h', '2024-01-04')");
  // The conversion runs here. All that follows reads its result, and the later scripts have been
  // applied on top of it.
  finish();

  // Escrows: e1 untouched; e2 created from d2.
  EXPECT_EQ(rows("SELECT id, status, buyer_address, network, tenant_id FROM a2a_escrows "
                 "ORDER BY id"),
            (Rows{{"e1", "funded", "buyer-0", "kes_chain", "legacy"},
                  {"e2", "resolved", "carol", "legacy", "legacy"}}));
  // The new escrow takes its parties from the dispute: who filed it, carol, is the buyer, and
  // dave, against whom it was filed, the seller. The whole amount stays 300, and the decimal one,
  // kept as a real number before, becomes the text "3.0". With no expiry to take over, it ends on
  // 2024-01-09.
  EXPECT_EQ(rows("SELECT quote_id, seller_address, amount, amount_decimal, asset, "
                 "release_conditions, disputed_at, dispute_id, expires_at, metadata, "
                 "created_at, updated_at, store_id FROM a2a_escrows WHERE id = 'e2'"),
            (Rows{{"<null>", "dave", "300", "3.0", "USDT", "[]", "2024-01-09", "d2",
                   "2024-01-09", "<null>", "2024-01-02", "2024-01-09", "legacy"}}));

  // Missing deadlines are filled from the dispute's own times: d2 gets its creation date as the
  // evidence deadline and its last update as the review deadline, while d1 keeps the ones it had.
  // The 1.5 of d2's refund moves to the buyer's amount, and the seller's stays NULL.
  EXPECT_EQ(rows("SELECT id, tenant_id, store_id, status, escrow_id, quote_id, "
                 "claimant_address, respondent_address, reason, category, amount_decimal, "
                 "asset, resolution_type, buyer_amount_decimal, seller_amount_decimal, "
                 "resolution_note, resolved_by, evidence_deadline, review_deadline, metadata, "
                 "created_at, updated_at, resolved_at FROM a2a_disputes ORDER BY id"),
            (Rows{{"d1", "legacy", "legacy", "open", "e1", "q1", "alice", "bob", "late",
                   "delivery", "12.5", "USDC", "<null>", "<null>", "<null>", "<null>", "<null>",
                   "2024-02-01", "2024-03-01", "{\"k\":1}", "2024-01-01", "2024-01-05",
                   "<null>"},
                  {"d2", "legacy", "legacy", "resolved", "e2", "<null>", "carol", "dave",
                   "broken", "quality", "3.0", "USDT", "refund", "1.5", "<null>", "ok",
                   "arbiter", "2024-01-02", "2024-01-09", "<null>", "2024-01-02", "2024-01-09",
                   "2024-01-09"}}));
  // NULL is treated differently by column: a missing content or hash becomes empty text, as in v1,
  // while a missing description stays NULL, as in v2.
  EXPECT_EQ(rows("SELECT id, tenant_id, store_id, dispute_id, submitted_by, evidence_type, "
                 "title, description, content, content_hash, created_at "
                 "FROM a2a_dispute_evidence ORDER BY id"),
            (Rows{{"v1", "legacy", "legacy", "d1", "alice", "document", "Receipt", "scan", "",
                   "", "2024-01-03"},
                  {"v2", "legacy", "legacy", "d2", "carol", "image", "Photo", "<null>", "data",
                   "h", "2024-01-04"}}));
  // The conversion may not leave a helper table, index or trigger behind that has "legacy" in its
  // name. The value 'legacy' in tenant_id and store_id is data and does not show up here.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%legacy%'"),
            (Rows{{"0"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pragma_foreign_key_check"), (Rows{{"0"}}));
}

// A database may hold the disputes table alone, and the conversion must not depend on the evidence
// table being there. The dispute has no deadlines and no escrow, so the filled-in values are
// checked again with other dates.
TEST_F(LegacyDisputeTest, OldDisputesWithoutEvidenceTableConvert) {
  exec(kOldDisputes);
  exec("INSERT INTO a2a_disputes VALUES ('d1', 'e9', NULL, 'a', 'b', 1, 1, 'USDC', 'open', "
       "'r', 'c', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '2024-01-01', '2024-01-02', NULL)");
  finish();
  // The deadlines come from the creation date, 2024-01-01, and the last update, 2024-01-02. The
  // two dates differ, so swapped sources would show.
  EXPECT_EQ(rows("SELECT id, escrow_id, evidence_deadline, review_deadline FROM a2a_disputes"),
            (Rows{{"d1", "e9", "2024-01-01", "2024-01-02"}}));
  // The escrow made for an open dispute gets the status "disputed", where the resolved dispute of
  // the test above led to "resolved".
  EXPECT_EQ(rows("SELECT id, status, expires_at FROM a2a_escrows"),
            (Rows{{"e9", "disputed", "2024-01-02"}}));
  // The new evidence table exists although there was no old one; without it this query would not
  // compile and the expectation on the prepare call would fail.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM a2a_dispute_evidence"), (Rows{{"0"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%legacy%'"),
            (Rows{{"0"}}));
}

// The ordinary case, with no old tables to convert: the runner goes through the same steps and
// must not invent rows.
TEST_F(LegacyDisputeTest, FreshDatabaseGetsTheCurrentTablesAndNoRows) {
  finish();
  EXPECT_EQ(rows("SELECT COUNT(*) FROM a2a_disputes"), (Rows{{"0"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM a2a_escrows"), (Rows{{"0"}}));
  // claimant_address belongs to the current layout, where the old one had filed_by, so finding it
  // proves which of the two tables was created.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pragma_table_info('a2a_disputes') "
                 "WHERE name = 'claimant_address'"),
            (Rows{{"1"}}));
  // The runner records each script it applied in _migrations. Where FTS5 is missing, the scripts
  // that need it are skipped and leave no record, so the expected number is smaller by as many as
  // needs_fts5 picks out of the list.
  const auto all = migrations();
  const auto fts_scripts = std::count_if(all.begin(), all.end(), [](const Migration& m) { return needs_fts5(m.name); });
  EXPECT_EQ(rows("SELECT COUNT(*) FROM _migrations"),
            (Rows{{std::to_string(has_fts5() ? all.size() : all.size() - static_cast<std::size_t>(fts_scripts))}}));
}

}  // namespace
}  // namespace kestrune::storage
