// Bin adjustments per second: BinRepository::adjust_bin_level (one write
// unit: the bin read, its level changed within availability and capacity,
// the same change on the warehouse's inventory balance with its version
// raised and an 'adjustment' inventory transaction, one bin movement)
// against the same statements run straight through the SQLite C API.
//
// Both sides work on their own database file with the whole schema (made by
// open_database) and the engine's connection settings (open flags and
// PRAGMAs), holding one warehouse with kBins bins and kSkus inventory items.
// The baseline keeps one prepared statement per SQL text, reads only the
// columns it needs, and does the arithmetic with the engine's Decimal (and
// takes times and movement ids from the engine's Instant and Uuid), so the
// comparison is of the path to SQLite and back, not of decimal code. It
// leaves out the engine's "PRAGMA defer_foreign_keys" per unit, which none
// of these statements needs.
//
// Adjustments go round every bin and SKU, the passes adding +2, -1, +2 and
// again, so levels and balances are updated far more often than inserted.
// Blocks of kBlock adjustments alternate between the sides so that load on a
// shared machine falls on both. Goal: at least as fast as the baseline
// (ratio >= 1.0). Each side's CPU time per adjustment is printed beside it,
// which on a busy machine varies less than the rates.
//
//   bench_warehouse_bins_bench [ADJUSTMENTS] [engine|baseline]
//
// Naming one side runs that side alone and prints its rate (for profiling).
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"
#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/warehouse/bin_repository.hpp"
#include "engine/storage/open_database.hpp"

namespace {

using namespace kestrune;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultAdjustments = 20000;
constexpr int kBins = 20;
constexpr int kSkus = 50;
constexpr int kBlock = 100;
constexpr int kWarehouseId = 7;
constexpr double kGoal = 1.0;
constexpr const char* kCapacity = "1000000";

// The connection settings of the engine's pool (engine/storage).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
constexpr const char* kPragmas =
    "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 30000; PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;PRAGMA cache_size = -16000;PRAGMA temp_store = MEMORY;"
    "PRAGMA mmap_size = 268435456;PRAGMA wal_autocheckpoint = 10000;";

// The engine's SQL texts (engine/domains/warehouse/bin_stock.cpp).
constexpr const char* kSelectBin =
    "SELECT id, warehouse_id, code, zone, aisle, rack, shelf, position, bin_type, is_active, capacity, "
    "created_at, updated_at FROM warehouse_bins WHERE id = ?1";
constexpr const char* kSelectLevel =
    "SELECT quantity_on_hand, quantity_allocated FROM inventory_bin_levels WHERE bin_id = ?1 AND sku = ?2";
constexpr const char* kUpdateLevel =
    "UPDATE inventory_bin_levels SET quantity_on_hand = ?1, quantity_allocated = ?2, updated_at = ?3 "
    "WHERE bin_id = ?4 AND sku = ?5";
constexpr const char* kInsertLevel =
    "INSERT INTO inventory_bin_levels (bin_id, sku, quantity_on_hand, quantity_allocated, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kSelectItem = "SELECT id FROM inventory_items WHERE sku = ?1";
constexpr const char* kSelectWarehouse = "SELECT code, name FROM warehouses WHERE id = ?1";
constexpr const char* kInsertLocation = "INSERT OR IGNORE INTO inventory_locations (id, name, code) VALUES (?1, ?2, ?3)";
constexpr const char* kSelectBalance =
    "SELECT quantity_on_hand, quantity_allocated, version FROM inventory_balances "
    "WHERE item_id = ?1 AND location_id = ?2";
constexpr const char* kUpdateBalance =
    "UPDATE inventory_balances SET quantity_on_hand = ?1, quantity_allocated = ?2, quantity_available = ?3, "
    "version = version + 1, updated_at = ?4 WHERE item_id = ?5 AND location_id = ?6 AND version = ?7";
constexpr const char* kInsertBalance =
    "INSERT INTO inventory_balances (item_id, location_id, quantity_on_hand, quantity_allocated, "
    "quantity_available, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kInsertTransaction =
    "INSERT INTO inventory_transactions (item_id, location_id, transaction_type, quantity, reference_type, "
    "reference_id, reason, created_at) VALUES (?1, ?2, 'adjustment', ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kInsertMovement =
    "INSERT INTO inventory_bin_movements (id, movement_type, from_bin_id, to_bin_id, sku, quantity, reason, "
    "reference_type, reference_id, performed_by, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

[[noreturn]] void die(const std::string& what) {
  std::cerr << "warehouse bins bench: " << what << "\n";
  std::exit(1);
}

void remove_db(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

std::string sku_of(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "SKU-%03d", n);
  return text;
}

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// The quantity of the i-th adjustment: +2, -1, +2, ... per pass over every
// bin and SKU.
Decimal quantity_of(int i) { return (i / (kBins * kSkus)) % 3 == 1 ? dec("-1") : dec("2"); }
int bin_index_of(int i) { return i % kBins; }
std::string sku_at(int i) { return sku_of((i / kBins) % kSkus); }

// ---- the baseline: one connection, one prepared statement per text ----

class Raw {
 public:
  explicit Raw(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, kOpenFlags, nullptr) != SQLITE_OK) die("open " + path);
    exec(kPragmas);
  }
  ~Raw() {
    for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      die(std::string(sql) + ": " + text);
    }
  }
  // The statement of `sql`, reset and unbound, prepared on first use.
  sqlite3_stmt* get(const char* sql) {
    sqlite3_stmt*& stmt = statements_[sql];
    if (stmt == nullptr) {
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        die(std::string("prepare: ") + sqlite3_errmsg(db_));
    }
    return stmt;
  }
  // Steps once; true with a row.
  bool step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) die(std::string("step: ") + sqlite3_errmsg(db_));
    return false;
  }
  void done(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  void run(sqlite3_stmt* stmt) {
    step(stmt);
    done(stmt);
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

void bind_text(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void bind_optional_text(sqlite3_stmt* s, int i, const std::optional<std::string>& text) {
  if (text) bind_text(s, i, *text);
  else sqlite3_bind_null(s, i);
}
std::string column_text(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}
Decimal column_decimal(sqlite3_stmt* s, int i) {
  auto parsed = Decimal::parse(column_text(s, i));
  if (!parsed.ok()) die("stored quantity: " + parsed.error());
  return parsed.value();
}
Decimal sum(Result<Decimal, std::string> value) {
  if (!value.ok()) die(value.error());
  return value.value();
}

struct Level {
  std::int32_t bin_id = 0;
  std::int32_t warehouse_id = 0;
  std::string sku;
  Decimal on_hand, allocated, available;
  std::string updated_at;
};

// The failures of the engine's unit, as texts; the bench expects none.
struct Refused {
  std::string message;
};

Level baseline_adjust(Raw& raw, const warehouse::AdjustBinLevel& request) {
  if (request.quantity.is_zero()) throw Refused{"Adjustment quantity cannot be zero"};
  raw.exec("BEGIN IMMEDIATE");
  try {
    const std::string now = Instant::now().to_rfc3339();
    sqlite3_stmt* s = raw.get(kSelectBin);
    sqlite3_bind_int(s, 1, request.bin_id);
    if (!raw.step(s)) throw Refused{"Not found"};
    const std::int32_t warehouse_id = sqlite3_column_int(s, 1);
    const std::string code = column_text(s, 2);
    const bool active = sqlite3_column_int64(s, 9) == 1;
    std::optional<Decimal> capacity;
    if (sqlite3_column_type(s, 10) != SQLITE_NULL) capacity = column_decimal(s, 10);
    raw.done(s);
    if (!active) throw Refused{"Bin " + code + " is inactive"};

    // The bin's level.
    Decimal on_hand, allocated;
    s = raw.get(kSelectLevel);
    sqlite3_bind_int(s, 1, request.bin_id);
    bind_text(s, 2, request.sku);
    const bool exists = raw.step(s);
    if (exists) {
      on_hand = column_decimal(s, 0);
      allocated = column_decimal(s, 1);
    }
    raw.done(s);
    const Decimal new_on_hand = sum(on_hand.checked_add(request.quantity));
    const Decimal new_allocated = allocated;
    const Decimal new_available = sum(new_on_hand.checked_sub(new_allocated));
    if (new_on_hand.is_negative() || new_available.is_negative()) throw Refused{"Insufficient stock"};
    if (capacity && request.quantity.is_positive() && new_on_hand > *capacity) throw Refused{"capacity exceeded"};
    s = raw.get(exists ? kUpdateLevel : kInsertLevel);
    if (exists) {
      bind_text(s, 1, new_on_hand.to_string());
      bind_text(s, 2, new_allocated.to_string());
      bind_text(s, 3, now);
      sqlite3_bind_int(s, 4, request.bin_id);
      bind_text(s, 5, request.sku);
    } else {
      sqlite3_bind_int(s, 1, request.bin_id);
      bind_text(s, 2, request.sku);
      bind_text(s, 3, new_on_hand.to_string());
      bind_text(s, 4, new_allocated.to_string());
      bind_text(s, 5, now);
    }
    raw.run(s);

    // The warehouse's balance.
    s = raw.get(kSelectItem);
    bind_text(s, 1, request.sku);
    if (!raw.step(s)) throw Refused{"Inventory item " + request.sku + " not found"};
    const std::int64_t item_id = sqlite3_column_int64(s, 0);
    raw.done(s);
    std::string wh_code = "WH-" + std::to_string(warehouse_id);
    std::string wh_name = "Warehouse " + std::to_string(warehouse_id);
    s = raw.get(kSelectWarehouse);
    sqlite3_bind_int(s, 1, warehouse_id);
    if (raw.step(s)) {
      wh_code = column_text(s, 0);
      wh_name = column_text(s, 1);
    }
    raw.done(s);
    s = raw.get(kInsertLocation);
    sqlite3_bind_int(s, 1, warehouse_id);
    bind_text(s, 2, wh_name);
    bind_text(s, 3, wh_code);
    raw.run(s);
    Decimal balance_on_hand, balance_allocated;
    std::optional<std::int64_t> version;
    s = raw.get(kSelectBalance);
    sqlite3_bind_int64(s, 1, item_id);
    sqlite3_bind_int(s, 2, warehouse_id);
    if (raw.step(s)) {
      balance_on_hand = column_decimal(s, 0);
      balance_allocated = column_decimal(s, 1);
      version = sqlite3_column_int64(s, 2);
    }
    raw.done(s);
    const Decimal balance_new_on_hand = sum(balance_on_hand.checked_add(request.quantity));
    const Decimal balance_new_available = sum(balance_new_on_hand.checked_sub(balance_allocated));
    if (balance_new_on_hand.is_negative() || balance_new_available.is_negative()) throw Refused{"Insufficient stock"};
    s = raw.get(version ? kUpdateBalance : kInsertBalance);
    if (version) {
      bind_text(s, 1, balance_new_on_hand.to_string());
      bind_text(s, 2, balance_allocated.to_string());
      bind_text(s, 3, balance_new_available.to_string());
      bind_text(s, 4, now);
      sqlite3_bind_int64(s, 5, item_id);
      sqlite3_bind_int(s, 6, warehouse_id);
      sqlite3_bind_int64(s, 7, *version);
    } else {
      sqlite3_bind_int64(s, 1, item_id);
      sqlite3_bind_int(s, 2, warehouse_id);
      bind_text(s, 3, balance_new_on_hand.to_string());
      bind_text(s, 4, balance_allocated.to_string());
      bind_text(s, 5, balance_new_available.to_string());
      bind_text(s, 6, now);
    }
    raw.run(s);
    s = raw.get(kInsertTransaction);
    sqlite3_bind_int64(s, 1, item_id);
    sqlite3_bind_int(s, 2, warehouse_id);
    bind_text(s, 3, request.quantity.to_string());
    bind_optional_text(s, 4, request.reference_type);
    bind_optional_text(s, 5, request.reference_id);
    bind_text(s, 6, request.reason);
    bind_text(s, 7, now);
    raw.run(s);

    // The movement.
    s = raw.get(kInsertMovement);
    bind_text(s, 1, Uuid::new_v4().to_string());
    bind_text(s, 2, "adjustment");
    if (request.quantity.is_negative()) {
      sqlite3_bind_int(s, 3, request.bin_id);
      sqlite3_bind_null(s, 4);
    } else {
      sqlite3_bind_null(s, 3);
      sqlite3_bind_int(s, 4, request.bin_id);
    }
    bind_text(s, 5, request.sku);
    bind_text(s, 6, request.quantity.abs().to_string());
    bind_text(s, 7, request.reason);
    bind_optional_text(s, 8, request.reference_type);
    bind_optional_text(s, 9, request.reference_id);
    bind_optional_text(s, 10, request.performed_by);
    bind_text(s, 11, now);
    raw.run(s);
    raw.exec("COMMIT");
    return Level{request.bin_id, warehouse_id, request.sku, new_on_hand, new_allocated, new_available, now};
  } catch (...) {
    raw.exec("ROLLBACK");
    throw;
  }
}

// ---- set-up and checks ----

void seed(Raw& raw) {
  raw.exec("BEGIN");
  raw.exec(("INSERT INTO warehouses (id, code, name) VALUES (" + std::to_string(kWarehouseId) +
            ", 'MAIN', 'Main hall')")
               .c_str());
  for (int n = 0; n < kSkus; ++n)
    raw.exec(("INSERT INTO inventory_items (sku, name) VALUES ('" + sku_of(n) + "', 'Item')").c_str());
  raw.exec("COMMIT");
}

// The bins of the warehouse, made through the engine on both files so they
// are the same rows.
std::vector<std::int32_t> make_bins(const warehouse::SqliteBinRepository& bins) {
  std::vector<std::int32_t> ids;
  for (int n = 0; n < kBins; ++n) {
    warehouse::CreateWarehouseBin request;
    request.warehouse_id = kWarehouseId;
    request.code = "B-" + std::to_string(n);
    request.capacity = dec(kCapacity);
    auto made = bins.create(request);
    if (!made.ok()) die("bin: " + made.error().message());
    ids.push_back(made.value().id);
  }
  return ids;
}

warehouse::AdjustBinLevel request_of(const std::vector<std::int32_t>& bins, int i) {
  warehouse::AdjustBinLevel a;
  a.bin_id = bins[bin_index_of(i)];
  a.sku = sku_at(i);
  a.quantity = quantity_of(i);
  a.reason = "Cycle count";
  a.reference_type = "bench";
  a.performed_by = "bench";
  return a;
}

// What both files must hold alike afterwards.
std::string footprint(Raw& raw) {
  std::string out;
  for (const char* sql :
       {"SELECT group_concat(bin_id || '/' || sku || '=' || quantity_on_hand, ' ') FROM "
        "(SELECT * FROM inventory_bin_levels ORDER BY bin_id, sku)",
        "SELECT group_concat(item_id || '@' || location_id || '=' || quantity_on_hand || 'v' || version, ' ') FROM "
        "(SELECT * FROM inventory_balances ORDER BY item_id, location_id)",
        "SELECT COUNT(*) || ' transactions' FROM inventory_transactions",
        "SELECT COUNT(*) || ' movements' FROM inventory_bin_movements"}) {
    sqlite3_stmt* s = raw.get(sql);
    if (raw.step(s)) out += column_text(s, 0) + "\n";
    raw.done(s);
  }
  return out;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// This thread's CPU time: on a busy machine it shows each side's own work
// apart from the time spent waiting for a core.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int adjustments = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultAdjustments;
  const std::string only = argc > 2 ? argv[2] : "";
  if (!only.empty() && only != "engine" && only != "baseline") die("the side is engine or baseline");
  char tmpl[] = "/tmp/kestrune_bins_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string work_dir = tmpl;
  const std::string engine_path = work_dir + "/engine.db", base_path = work_dir + "/baseline.db";

  auto engine_pool = storage::open_database(storage::default_database_config(engine_path));
  auto base_pool = storage::open_database(storage::default_database_config(base_path));
  if (!engine_pool.ok() || !base_pool.ok()) die("open_database failed");
  const warehouse::SqliteBinRepository engine(engine_pool.value());
  Raw engine_raw(engine_path);
  std::vector<std::int32_t> engine_bins, base_bins;
  {
    Raw base_seed(base_path);
    seed(engine_raw);
    seed(base_seed);
    engine_bins = make_bins(engine);
    base_bins = make_bins(warehouse::SqliteBinRepository(base_pool.value()));
  }
  base_pool = Err(CommerceError::internal("closed"));  // the baseline's file is its own from here
  Raw base(base_path);

  double engine_s = 0, base_s = 0, engine_cpu = 0, base_cpu = 0;
  for (int start = 0, block = 0; start < adjustments; start += kBlock, ++block) {
    const int end = std::min(adjustments, start + kBlock);
    auto run_engine = [&] {
      const auto t = Clock::now();
      const double cpu = thread_cpu_seconds();
      for (int i = start; i < end; ++i) {
        auto level = engine.adjust_bin_level(request_of(engine_bins, i));
        if (!level.ok()) die("engine: " + level.error().message());
      }
      engine_s += seconds_since(t);
      engine_cpu += thread_cpu_seconds() - cpu;
    };
    auto run_base = [&] {
      const auto t = Clock::now();
      const double cpu = thread_cpu_seconds();
      for (int i = start; i < end; ++i) {
        try {
          (void)baseline_adjust(base, request_of(base_bins, i));
        } catch (const Refused& refused) {
          die("baseline: " + refused.message);
        }
      }
      base_s += seconds_since(t);
      base_cpu += thread_cpu_seconds() - cpu;
    };
    if (only == "engine") {
      run_engine();
    } else if (only == "baseline") {
      run_base();
    } else if (block % 2) {
      run_engine();
      run_base();
    } else {
      run_base();
      run_engine();
    }
  }
  if (!only.empty()) {
    const double seconds = only == "engine" ? engine_s : base_s;
    const double cpu = only == "engine" ? engine_cpu : base_cpu;
    std::printf("%s alone: %.0f adjustments/s, %.1f CPU us each\n", only.c_str(), adjustments / seconds,
                1e6 * cpu / adjustments);
    std::filesystem::remove_all(work_dir);
    return 0;
  }
  const std::string engine_rows = footprint(engine_raw), base_rows = footprint(base);
  if (engine_rows != base_rows) die("the two files differ:\n" + engine_rows + "---\n" + base_rows);

  const double engine_rate = adjustments / engine_s, base_rate = adjustments / base_s;
  const double ratio = engine_rate / base_rate;
  std::printf("%d bin adjustments over %d bins x %d SKUs, blocks of %d alternating\n", adjustments, kBins, kSkus,
              kBlock);
  std::printf("%-36s%10s%12s%8s\n", "operation", "engine/s", "C API/s", "ratio");
  std::printf("%-36s%10.0f%12.0f%8.2f  >= %.1f  %s\n", "BinRepository::adjust_bin_level", engine_rate, base_rate,
              ratio, kGoal, ratio >= kGoal ? "met" : "MISSED");
  std::printf("%-36s%10.1f%12.1f%8.2f  (CPU us per adjustment, user and system)\n", "  CPU time", 1e6 * engine_cpu / adjustments,
              1e6 * base_cpu / adjustments, base_cpu / engine_cpu);
  std::filesystem::remove_all(work_dir);
  return 0;
}
