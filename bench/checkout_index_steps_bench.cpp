// What each index costs a checkout, counted in SQLite's virtual machine
// steps (sqlite3_stmt_status SQLITE_STMTSTATUS_VM_STEP) rather than in time,
// so that the figure is the same on a busy machine and a quiet one: keeping
// an index entry costs the steps that find its place and write it, and a
// partial index also those that test its WHERE on the row.
//
// A checkout is the one of bench/store_growth_bench.py through the
// repositories: a cart made, two lines added, the shipping and billing
// addresses set, the cart completed into an order, a payment made for it and
// completed. Each row of the table runs 20 checkouts on a new file to warm it
// and counts the next 10; a row without an index is a new file with that
// index dropped. Printed: the steps of a checkout with every index, with the
// indexes of 080_growth_indexes and 082_growth_first_pages dropped, on a file
// made as the build before 080 made it (082's dropped indexes made again,
// 080's and 082's own dropped), without the indexes of 083_two_filter_pages,
// and then what each index of the tables a checkout writes costs it (the
// steps with it over the steps without it).
//
//   bench_checkout_index_steps_bench
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "engine/database/sqlite_database.hpp"
#include "engine/domains/carts/repository.hpp"
#include "engine/domains/payments/repository.hpp"
#include "engine/storage/migration_list.hpp"
#include "engine/storage/open_database.hpp"

namespace {

using namespace kestrune;
using database::SqliteDatabase;

constexpr int kWarmCheckouts = 20;
constexpr int kCountedCheckouts = 10;
constexpr const char* kCustomer = "11111111-1111-4111-8111-111111111111";
// The tables a checkout writes, whose indexes it keeps.
constexpr const char* kTables[] = {"carts", "cart_items", "orders", "order_items", "payments", "kernel_outbox"};
// The indexes 082 dropped (made again for the file of the build before 080).
constexpr const char* kDroppedBy082[] = {
    "CREATE INDEX idx_carts_customer ON carts(customer_id)",
    "CREATE INDEX idx_carts_status ON carts(status)",
    "CREATE INDEX idx_orders_number ON orders(order_number)",
    "CREATE INDEX idx_payments_number ON payments(payment_number)",
};
constexpr const char* kOpenCartBefore082 =
    "CREATE INDEX idx_carts_customer_open ON carts(customer_id, created_at, id) "
    "WHERE status IN ('active', 'ready_for_payment', 'payment_pending')";

// Steps of every statement run on any connection opened while counting.
std::mutex g_mutex;
bool g_counting = false;
long long g_steps = 0;

int on_profile(unsigned, void*, void* statement, void*) {
  const long long steps = sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
  std::lock_guard lock(g_mutex);
  if (g_counting) g_steps += steps;
  return 0;
}
int attach(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &on_profile, nullptr);
  return SQLITE_OK;
}

std::vector<std::string> script_indexes(std::string_view script) {
  std::vector<std::string> out;
  static const std::regex kCreate(R"(CREATE INDEX IF NOT EXISTS (\w+))");
  for (const storage::Migration& m : storage::migrations()) {
    if (m.name != script) continue;
    const std::string text(m.sql);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kCreate); it != std::sregex_iterator(); ++it)
      out.push_back((*it)[1].str());
  }
  return out;
}

bool exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "?");
  sqlite3_free(message);
  return false;
}

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

bool one_checkout(SqliteDatabase& db) {
  const Uuid customer = Uuid::parse(kCustomer).value();
  auto carts = db.carts();
  auto payments = db.payments();
  carts::CreateCart in;
  in.customer_id = customer;
  auto cart = carts->create(in);
  if (!cart.ok()) return false;
  const Uuid id = cart.value().id;
  carts::AddCartItem line;
  line.sku = "HOT";
  line.name = "Best seller";
  line.quantity = 1;
  line.unit_price = dec("9.99");
  if (!carts->add_item(id, line).ok()) return false;
  line.sku = "SKU-01";
  line.name = "Item 1";
  line.quantity = 2;
  line.unit_price = dec("4.50");
  if (!carts->add_item(id, line).ok()) return false;
  carts::CartAddress address;
  address.first_name = "Ann";
  address.last_name = "Lee";
  address.line1 = "1 Main St";
  address.city = "Springfield";
  address.postal_code = "62701";
  address.country = "US";
  if (!carts->set_shipping_address(id, address).ok()) return false;
  if (!carts->set_billing_address(id, address).ok()) return false;
  auto done = carts->complete(id);
  if (!done.ok()) return false;
  payments::CreatePayment p;
  p.amount = dec("18.99");
  p.order_id = done.value().order_id;
  p.customer_id = customer;
  auto payment = payments->create(p);
  return payment.ok() && payments->complete(payment.value().id).ok();
}

// The steps of one checkout on a new file changed by `schema` first.
long long checkout_steps(const std::filesystem::path& dir, const std::vector<std::string>& schema) {
  static int file = 0;
  const std::string path = (dir / ("shop-" + std::to_string(++file) + ".db")).string();
  {
    auto pool = storage::open_database(storage::default_database_config(path));
    if (!pool.ok()) {
      fprintf(stderr, "open: %s\n", pool.error().message().c_str());
      return -1;
    }
  }
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  bool ok = exec(raw, std::string("INSERT INTO customers (id, email, first_name, last_name) VALUES ('") + kCustomer +
                          "', 'ann@example.com', 'Ann', 'Lee')");
  for (const std::string& sql : schema) ok = ok && exec(raw, sql);
  sqlite3_close(raw);
  if (!ok) return -1;
  auto pool = storage::open_database(storage::default_database_config(path));
  SqliteDatabase db(std::move(pool).value());
  for (int i = 0; i < kWarmCheckouts; ++i)
    if (!one_checkout(db)) return -1;
  {
    std::lock_guard lock(g_mutex);
    g_steps = 0;
    g_counting = true;
  }
  for (int i = 0; i < kCountedCheckouts; ++i)
    if (!one_checkout(db)) return -1;
  std::lock_guard lock(g_mutex);
  g_counting = false;
  return g_steps / kCountedCheckouts;
}

std::vector<std::string> drops(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back("DROP INDEX IF EXISTS " + n);
  return out;
}

}  // namespace

int main() {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&attach));
  char pattern[] = "/tmp/checkout_steps_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path dir(pattern);
  std::vector<std::string> growth = script_indexes("080_growth_indexes");
  for (const std::string& n : script_indexes("082_growth_first_pages")) growth.push_back(n);

  const long long all = checkout_steps(dir, {});
  const long long without_growth = checkout_steps(dir, drops(growth));
  std::vector<std::string> before_080 = drops(growth);
  for (const char* sql : kDroppedBy082) before_080.emplace_back(sql);
  const long long before = checkout_steps(dir, before_080);
  std::vector<std::string> after_080;
  for (const char* sql : kDroppedBy082) after_080.emplace_back(sql);
  after_080.emplace_back("DROP INDEX idx_carts_customer_open");
  after_080.emplace_back(kOpenCartBefore082);
  for (const std::string& n : script_indexes("082_growth_first_pages"))
    if (n != "idx_carts_customer_open") after_080.push_back("DROP INDEX " + n);
  const long long as_080 = checkout_steps(dir, after_080);
  const std::vector<std::string> newest = script_indexes("083_two_filter_pages");
  const long long before_083 = checkout_steps(dir, drops(newest));
  printf("steps per checkout (%d counted after %d)\n", kCountedCheckouts, kWarmCheckouts);
  printf("  %-58s %6lld  %.3fx\n", "the schema before 082 (080's indexes as 080 made them)", as_080,
         static_cast<double>(as_080) / before);
  printf("  %-58s %6lld  %.3fx (%.3fx of the schema before 083)\n", "this schema", all,
         static_cast<double>(all) / before, static_cast<double>(all) / before_083);
  printf("  %-58s %6lld  %.3fx\n", "the schema before 083 (this schema without 083's indexes)", before_083,
         static_cast<double>(before_083) / before);
  printf("  %-58s %6lld\n", "this schema without 080's and 082's indexes", without_growth);
  printf("  %-58s %6lld  1.000x\n", "the schema before 080", before);

  printf("what each index of the tables a checkout writes costs it (steps with it over without it):\n");
  sqlite3* db = nullptr;
  const std::string probe = (dir / "probe.db").string();
  { auto pool = storage::open_database(storage::default_database_config(probe)); }
  sqlite3_open(probe.c_str(), &db);
  for (const char* table : kTables) {
    sqlite3_stmt* list = nullptr;
    const std::string sql = std::string("SELECT name FROM pragma_index_list('") + table +
                            "') WHERE origin = 'c' ORDER BY name";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &list, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(list) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& name : names) {
      const long long without = checkout_steps(dir, {"DROP INDEX " + name});
      bool from_growth = false;
      for (const std::string& g : growth) from_growth = from_growth || g == name;
      bool from_083 = false;
      for (const std::string& g : newest) from_083 = from_083 || g == name;
      printf("  %-14s %-40s %5lld%s\n", table, name.c_str(), all - without,
             from_growth ? "  (080/082)" : from_083 ? "  (083)" : "");
    }
  }
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  return 0;
}
