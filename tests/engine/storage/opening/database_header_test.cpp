// A file is a database where SQLite itself would open it as one: the
// fields of its header that SQLite checks before it reads a page, and a
// size of whole pages. Each field is held on its own (a header sound but
// for it), and the look at a file judges the size the file has. (What the
// openings' texts make of it is tested from Python, tests/python/commerce.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/opening/database_header.hpp"
#include "tests/engine/storage/storage_test_support.hpp"

namespace kestrune::storage {
namespace {

using testing::TempDir;

// A header as SQLite writes it for a shop of `page`-byte pages in WAL mode
// (the page size 65536 stored as 1).
std::vector<unsigned char> header_of_pages(std::uint32_t page) {
  std::vector<unsigned char> bytes(kDatabaseHeaderBytes, 0);
  const std::string magic = "SQLite format 3";
  std::copy(magic.begin(), magic.end(), bytes.begin());  // its NUL is bytes[15]
  const std::uint32_t stored = page == 65536 ? 1 : page;
  bytes[16] = static_cast<unsigned char>(stored >> 8);
  bytes[17] = static_cast<unsigned char>(stored & 0xff);
  bytes[18] = 2;
  bytes[19] = 2;
  bytes[20] = 0;
  bytes[21] = 64;
  bytes[22] = 32;
  bytes[23] = 32;
  bytes[47] = 4;  // schema format 4
  bytes[59] = 1;  // UTF-8
  return bytes;
}

struct HeaderCase {
  const char* what;
  std::uint32_t page;
  std::size_t at;     // the byte changed (0: none)
  unsigned value;     // its value
  std::uint64_t size;  // the file's size
  bool database;
};

const HeaderCase kHeaderCases[] = {
    {"a shop of 4096-byte pages", 4096, 0, 0, 4096 * 3, true},
    {"a shop of 512-byte pages", 512, 0, 0, 512, true},
    {"a shop of 65536-byte pages, stored as 1", 65536, 0, 0, 65536 * 2, true},
    {"rollback mode (versions 1)", 4096, 18, 1, 4096, true},
    {"a WAL read version beside a rollback write version", 4096, 19, 1, 4096, true},
    {"reserved space leaving 480 bytes", 512, 20, 32, 512, true},
    {"schema format 1", 4096, 47, 1, 4096, true},
    {"schema format 0 (no table made yet)", 4096, 47, 0, 4096, true},
    {"the magic's last letter", 4096, 14, 'X', 4096, false},
    {"the magic's NUL", 4096, 15, ' ', 4096, false},
    {"a page size of 256", 4096, 16, 1, 4096, false},  // with byte 17 0: 256
    {"a page size that is no power of two", 4096, 17, 1, 4096, false},  // 4097
    {"a page size of 65536 written out (as 0)", 4096, 16, 0, 4096, false},
    {"write version 0", 4096, 18, 0, 4096, false},
    {"write version 3", 4096, 18, 3, 4096, false},
    {"read version 0", 4096, 19, 0, 4096, false},
    {"read version 3", 4096, 19, 3, 4096, false},
    {"reserved space leaving 479 bytes", 512, 20, 33, 512, false},
    {"a maximum payload fraction of 63", 4096, 21, 63, 4096, false},
    {"a minimum payload fraction of 0", 4096, 22, 0, 4096, false},
    {"a leaf payload fraction of 33", 4096, 23, 33, 4096, false},
    {"schema format 5", 4096, 47, 5, 4096, false},
    {"schema format past a byte", 4096, 44, 1, 4096, false},
    {"a file of the header alone", 4096, 0, 0, 100, false},
    {"a file shorter than its first page", 4096, 0, 0, 4095, false},
    {"a file between pages", 4096, 0, 0, 4096 + 2048, false},
    {"an empty file", 4096, 0, 0, 0, false},
};

TEST(DatabaseHeaderTest, EveryFieldSQLiteChecksAndTheFilesSizeAreJudged) {
  for (const HeaderCase& c : kHeaderCases) {
    std::vector<unsigned char> bytes = header_of_pages(c.page);
    if (c.at != 0) bytes[c.at] = static_cast<unsigned char>(c.value);
    EXPECT_EQ(is_database_header(bytes, c.size), c.database) << c.what;
  }
}

TEST(DatabaseHeaderTest, FewerBytesThanAHeaderAreNone) {
  const std::vector<unsigned char> whole = header_of_pages(4096);
  for (std::size_t n : {std::size_t{0}, std::size_t{16}, std::size_t{30}, kDatabaseHeaderBytes - 1}) {
    const std::vector<unsigned char> first(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(is_database_header(first, 4096)) << n << " bytes";
  }
}

// The look at a file reads its header and takes its size from the file
// itself.
TEST(DatabaseHeaderTest, AFileIsJudgedByItsHeaderAndItsOwnSize) {
  const TempDir dir;
  const std::string folder = dir.path() + "/";
  const std::vector<unsigned char> header = header_of_pages(4096);
  struct Made {
    const char* name;
    std::size_t bytes;  // of the header, then zeros
    std::size_t size;
    FileHead head;
  };
  const Made made[] = {
      {"whole", kDatabaseHeaderBytes, 8192, FileHead::kDatabase},
      {"between pages", kDatabaseHeaderBytes, 8192 + 1, FileHead::kOther},
      {"thirty bytes", 30, 30, FileHead::kOther},
      {"sixteen bytes and a page of zeros", 16, 4096, FileHead::kOther},
      {"empty", 0, 0, FileHead::kEmpty},
  };
  std::vector<FileHeadLook> looks;
  for (const Made& m : made) {
    std::vector<unsigned char> data(m.size, 0);
    std::copy(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(m.bytes), data.begin());
    const std::string path = folder + m.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
    looks.push_back(FileHeadLook{AT_FDCWD, path});
  }
  looks.push_back(FileHeadLook{AT_FDCWD, folder + "nothing"});
  const std::vector<FileHead> heads = file_heads_at(looks);
  ASSERT_EQ(heads.size(), std::size(made) + 1);
  for (std::size_t i = 0; i < std::size(made); ++i) {
    EXPECT_EQ(heads[i], made[i].head) << made[i].name;
    EXPECT_EQ(file_head_at(AT_FDCWD, looks[i].name), made[i].head) << made[i].name;
  }
  EXPECT_EQ(heads.back(), FileHead::kMissing);
}

}  // namespace
}  // namespace kestrune::storage
