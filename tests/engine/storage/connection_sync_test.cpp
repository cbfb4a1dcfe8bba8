// The syncs a connection's setup lets SQLite ask of the disk: a file that
// outlives its process is synced at its checkpoints (synchronous NORMAL),
// while a file that dies with its process (an in-memory database's) is
// never synced at all, from the switch to WAL that writes its header through
// its writes, checkpoints and last close. Counted through a VFS over the
// platform's that counts every xSync (the directory syncs SQLite makes go
// through it too).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>

#include "engine/storage/connection.hpp"
#include "engine/storage/connection_setup.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace sync_counting {

constexpr const char* kVfsName = "kestrune_sync_counting";

std::atomic<int> g_syncs{0};
sqlite3_vfs* g_platform = nullptr;

// A file of the platform's VFS behind one that counts its syncs.
struct CountedFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file)->real; }

int counted_close(sqlite3_file* file) {
  sqlite3_file* real = real_of(file);
  const int rc = real->pMethods->xClose(real);
  sqlite3_free(real);
  return rc;
}
int counted_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, at);
}
int counted_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, at);
}
int counted_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int counted_sync(sqlite3_file* f, int flags) {
  g_syncs.fetch_add(1);
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int counted_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int counted_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int counted_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int counted_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int counted_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int counted_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int counted_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int counted_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int counted_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void counted_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int counted_shm_unmap(sqlite3_file* f, int remove) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}
int counted_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), at, n, out);
}
int counted_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), at, p);
}

const sqlite3_io_methods kCountedMethods = {
    3,           counted_close,      counted_read,          counted_write,        counted_truncate,
    counted_sync, counted_file_size, counted_lock,          counted_unlock,       counted_check_reserved,
    counted_file_control, counted_sector_size, counted_device, counted_shm_map,   counted_shm_lock,
    counted_shm_barrier, counted_shm_unmap, counted_fetch, counted_unfetch};

int counted_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* counted = reinterpret_cast<CountedFile*>(file);
  counted->base.pMethods = nullptr;
  counted->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_platform->szOsFile));
  if (counted->real == nullptr) return SQLITE_NOMEM;
  const int rc = g_platform->xOpen(g_platform, name, counted->real, flags, out_flags);
  // The platform's files are all of version 3; a file it could not open
  // has no methods and is never closed.
  if (counted->real->pMethods == nullptr) {
    sqlite3_free(counted->real);
    return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
  }
  counted->base.pMethods = &kCountedMethods;
  return rc;
}

// Registers the counting VFS once (never the default).
const char* counting_vfs() {
  static sqlite3_vfs vfs = [] {
    g_platform = sqlite3_vfs_find(nullptr);
    sqlite3_vfs made = *g_platform;
    made.szOsFile = static_cast<int>(sizeof(CountedFile));
    made.zName = kVfsName;
    made.pNext = nullptr;
    made.xOpen = counted_open;
    return made;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? kVfsName : nullptr;
}

long long pragma_value(Connection& c, const char* name) {
  return testing::query_int(c.handle(), std::string("PRAGMA ") + name);
}

std::string journal_mode(Connection& c) {
  sqlite3_stmt* stmt = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(c.handle(), "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return mode;
}

TEST(ConnectionSyncTest, AFileThatDiesWithItsProcessIsNeverSyncedAndOneThatOutlivesItIs) {
  struct Case {
    const char* what;
    FileLife life;
    long long synchronous;  // as PRAGMA synchronous reads it
    bool synced;
  };
  const Case cases[] = {
      {"outlives its process", FileLife::kOutlivesProcess, 1, true},
      {"dies with its process", FileLife::kProcessOnly, 0, false},
  };
  const char* vfs = counting_vfs();
  ASSERT_NE(vfs, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    g_syncs = 0;
    {
      auto opened = Connection::open(dir.file("a.db"), default_open_flags(), vfs);
      ASSERT_TRUE(opened.ok());
      Connection& connection = *opened.value();
      ASSERT_TRUE(setup_connection(connection, {}, c.life).ok());
      EXPECT_EQ(pragma_value(connection, "synchronous"), c.synchronous);
      // The rest of the setup is every file's.
      EXPECT_EQ(pragma_value(connection, "wal_autocheckpoint"), 10000);
      EXPECT_EQ(pragma_value(connection, "cache_size"), -16000);
      EXPECT_EQ(journal_mode(connection), "wal");
      // Writes, each its own transaction, then a checkpoint of all of them;
      // the close checkpoints again and removes the "-wal".
      ASSERT_TRUE(connection.execute_batch("CREATE TABLE t(x)").ok());
      for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(connection.execute_batch("INSERT INTO t VALUES (randomblob(3000))").ok());
      ASSERT_TRUE(connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)").ok());
    }
    if (c.synced) {
      EXPECT_GT(g_syncs.load(), 0);
    } else {
      EXPECT_EQ(g_syncs.load(), 0);
    }
  }
}

}  // namespace sync_counting
}  // namespace kestrune::storage
