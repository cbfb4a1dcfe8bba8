/* The floor of the keyed reads: the statements the engine runs for
 * Products.get, Customers.get, Orders.get (the order row and its lines) and
 * Products.list (500 rows), through the SQLite C API, each prepared once on
 * one connection opened with the default flags and the engine's settings,
 * every column of every row read as text.
 *
 * Driven by bench/read_path/read_path_bench.py over pipes, so that its
 * rounds alternate with the Python sides on the same database file:
 *
 *   read_floor DB PRODUCT_IDS CUSTOMER_IDS ORDER_IDS
 *
 * The three files hold one id a line. Then, per line on standard input,
 * "<kind> <calls>" (kind: product, customer, order, list) runs that many
 * calls, walking the kind's ids from where the last round stopped, and
 * prints "<nanoseconds> <bytes>" (bytes: the column text read, so that no
 * read can be optimized away). "quit" or end of input ends it. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxIds = 100000 };

static const char* const kSetup =
    "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 30000; PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16000; PRAGMA temp_store = MEMORY;"
    "PRAGMA mmap_size = 268435456; PRAGMA wal_autocheckpoint = 10000;";
static const char* const kProduct =
    "SELECT id, name, slug, description, status, product_type, attributes, seo, created_at, "
    "updated_at FROM products WHERE id = ?";
static const char* const kCustomer =
    "SELECT id, email, first_name, last_name, phone, status, accepts_marketing, email_verified, "
    "tags, metadata, default_shipping_address_id, default_billing_address_id, created_at, "
    "updated_at FROM customers WHERE id = ?";
static const char* const kOrder = "SELECT * FROM orders WHERE id = ?";
static const char* const kOrderItems =
    "SELECT id, order_id, product_id, variant_id, sku, name, quantity, shipped_quantity, "
    "unit_price, discount, tax_amount, total FROM order_items WHERE order_id = ?";
static const char* const kList =
    "SELECT * FROM products WHERE 1=1 AND status != 'archived' ORDER BY name ASC, id ASC LIMIT 500";

struct Ids {
  char** items;
  int count;
  int next;
};

static void die(const char* what, sqlite3* db) {
  fprintf(stderr, "read_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
  exit(1);
}

static void load_ids(const char* path, struct Ids* ids) {
  FILE* f = fopen(path, "r");
  char line[128];
  if (!f) die(path, NULL);
  ids->items = malloc(sizeof(char*) * kMaxIds);
  ids->count = 0;
  ids->next = 0;
  while (ids->count < kMaxIds && fgets(line, sizeof line, f)) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] != '\0') ids->items[ids->count++] = strdup(line);
  }
  fclose(f);
  if (ids->count == 0) die("no ids", NULL);
}

static const char* next_id(struct Ids* ids) {
  const char* id = ids->items[ids->next];
  ids->next = (ids->next + 1) % ids->count;
  return id;
}

static sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = NULL;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, NULL) != SQLITE_OK)
    die(sql, db);
  return stmt;
}

/* Steps through every row, reading each column as text. */
static long long read_rows(sqlite3* db, sqlite3_stmt* stmt) {
  long long bytes = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      if (text) bytes += sqlite3_column_bytes(stmt, i);
    }
  }
  if (rc != SQLITE_DONE) die("step", db);
  sqlite3_reset(stmt);
  return bytes;
}

static long long keyed(sqlite3* db, sqlite3_stmt* stmt, const char* id) {
  sqlite3_bind_text(stmt, 1, id, -1, SQLITE_STATIC);
  return read_rows(db, stmt);
}

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
  sqlite3* db = NULL;
  struct Ids products, customers, orders;
  char line[128];
  if (argc != 5) {
    fprintf(stderr, "usage: read_floor DB PRODUCT_IDS CUSTOMER_IDS ORDER_IDS\n");
    return 2;
  }
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
    die("open", db);
  if (sqlite3_exec(db, kSetup, NULL, NULL, NULL) != SQLITE_OK) die("setup", db);
  load_ids(argv[2], &products);
  load_ids(argv[3], &customers);
  load_ids(argv[4], &orders);
  sqlite3_stmt* product = prepare(db, kProduct);
  sqlite3_stmt* customer = prepare(db, kCustomer);
  sqlite3_stmt* order = prepare(db, kOrder);
  sqlite3_stmt* items = prepare(db, kOrderItems);
  sqlite3_stmt* list = prepare(db, kList);

  while (fgets(line, sizeof line, stdin)) {
    char kind[32];
    int calls = 0;
    long long bytes = 0;
    if (strncmp(line, "quit", 4) == 0) break;
    if (sscanf(line, "%31s %d", kind, &calls) != 2 || calls <= 0) die("bad command", NULL);
    const long long start = now_ns();
    for (int i = 0; i < calls; ++i) {
      if (strcmp(kind, "product") == 0) {
        bytes += keyed(db, product, next_id(&products));
      } else if (strcmp(kind, "customer") == 0) {
        bytes += keyed(db, customer, next_id(&customers));
      } else if (strcmp(kind, "order") == 0) {
        const char* id = next_id(&orders);
        bytes += keyed(db, order, id);
        bytes += keyed(db, items, id);
      } else if (strcmp(kind, "list") == 0) {
        bytes += read_rows(db, list);
      } else {
        die("unknown kind", NULL);
      }
    }
    printf("%lld %lld\n", now_ns() - start, bytes);
    fflush(stdout);
  }
  sqlite3_finalize(product);
  sqlite3_finalize(customer);
  sqlite3_finalize(order);
  sqlite3_finalize(items);
  sqlite3_finalize(list);
  sqlite3_close(db);
  return 0;
}
