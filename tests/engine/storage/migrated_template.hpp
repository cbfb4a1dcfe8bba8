// A migrated, empty database file to copy for tests that only need an empty
// shop on a file: laying down every schema script costs far more than most
// tests that then run on it. ctest runs each test in a process of its own, so
// the file is kept in a folder of the build that every test process shares
// (KESTRUNE_TEST_TEMPLATE_DIR), named for the script set and the UTC day its
// seeded rows carry; a build without that folder makes it once per process.
// Tests about creating, migrating or opening databases keep making their own
// files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/storage/migration_list.hpp"
#include "engine/storage/open_database.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage::testing {

// The folder the build names for the shared template (template_folder.cpp),
// or null where it names none.
const char* migrated_template_folder();

namespace template_detail {

inline std::string utc_day() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// FNV-1a over every script's name and text: another script set (a rebuilt
// binary with a new or changed script) never picks up an older template.
inline std::string script_set_key() {
  std::uint64_t h = 1469598103934665603ULL;
  auto add = [&h](std::string_view text) {
    for (unsigned char c : text) {
      h ^= c;
      h *= 1099511628211ULL;
    }
    h ^= 0xff;
    h *= 1099511628211ULL;
  };
  for (const Migration& m : migrations()) {
    add(m.name);
    add(m.sql);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Lays down every script on a new file at `path` and folds the write-ahead
// log into it, so that the one file is the whole database and a plain copy
// of it is complete. False (with a test failure) when that failed.
inline bool make_template(const std::string& path) {
  {
    auto pool = open_database(default_database_config(path));
    if (!pool.ok()) {
      ADD_FAILURE() << "migrating the template database: " << pool.error();
      return false;
    }
  }
  {
    RawDb raw(path);
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::error_code ec;
  if (std::filesystem::exists(path + "-wal", ec) && std::filesystem::file_size(path + "-wal", ec) > 0) {
    ADD_FAILURE() << "the template database kept a write-ahead log";
    return false;
  }
  return true;
}

// A template made in `folder` under a name of its own and then renamed into
// place, so that a process copying it never sees half a file; processes
// making it at the same time each rename an identical file.
inline std::string shared_template(const std::string& folder, const std::string& name) {
  const std::string target = folder + "/" + name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(target, ec)) return target;
  std::filesystem::create_directories(folder, ec);
  TempDir work;
  const std::string made = work.file("template.db");
  if (!make_template(made)) return made;
  const std::string staged = target + ".part-" + std::to_string(::getpid());
  std::filesystem::copy_file(made, staged, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(staged, target, ec);
  if (ec) {
    std::filesystem::remove(staged, ec);
    ADD_FAILURE() << "storing the template database in " << folder;
  }
  return target;
}

inline std::string process_template() {
  static TempDir dir;
  const std::string file = dir.file("template.db");
  make_template(file);
  return file;
}

}  // namespace template_detail

// The path of the migrated template (made again in the rare case that
// midnight passed while it was made).
inline std::string migrated_template() {
  const char* folder = migrated_template_folder();
  if (folder == nullptr) {
    static const std::string path = template_detail::process_template();
    return path;
  }
  static const std::string key = template_detail::script_set_key();
  while (true) {
    const std::string day = template_detail::utc_day();
    std::string path = template_detail::shared_template(folder, "template-" + key + "-" + day + ".db");
    if (template_detail::utc_day() == day) return path;
  }
}

// Puts a copy of the migrated template at `path` (a new file).
inline void copy_migrated_template(const std::string& path) {
  std::error_code ec;
  std::filesystem::copy_file(migrated_template(), path, ec);
  if (ec) ADD_FAILURE() << "copying the template database to " << path << ": " << ec.message();
}

}  // namespace kestrune::storage::testing
