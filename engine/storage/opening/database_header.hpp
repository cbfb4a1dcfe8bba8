// What a file is by its own first bytes: an SQLite database, an empty
// file, or another.
//
// A file is taken for a database where SQLite itself would open it as one:
// its first 100 bytes are a database header as SQLite checks it before it
// reads a page (what fails those checks SQLite refuses, "file is not a
// database"), and the file holds whole pages. So, of the header: the 16
// bytes "SQLite format 3\0"; a page size (bytes 16-17) that is a power of
// two from 512 to 32768, or 1 for 65536; write and read versions (bytes
// 18, 19) of 1 (rollback journal) or 2 (WAL), the only ones SQLite writes
// (it opens a higher write version only to read, and no higher read
// version at all); reserved space at each page's end (byte 20) that leaves
// at least 480 usable bytes; the payload fractions (bytes 21-23) 64, 32
// and 32, which SQLite requires; and a schema format (bytes 44-47) of at
// most 4, the newest SQLite reads. And the file's size is a whole number of
// those pages, at least one: SQLite writes a database a page at a time, so
// a file shorter than its first page, or between pages, is none it made
// (a stranger's few bytes that begin as a header are no shop). What the
// header says of the pages after it (how many there are, which are free,
// the schema) is not judged: a shop whose later pages are damaged is still
// a shop to keep, and a look that read them would cost every opening
// beside a live shop what a look at 100 bytes does not.
//
// SQLite binds a "-wal", "-shm" or "-journal" to a database file by name
// alone, so a name tells only what SQLite would take a file for; the bytes
// tell whether it is a shop of its own under that name. They are read in a
// child look (child_look.hpp): the file may be a database that this
// process has open, or the "-shm" of one, and a descriptor of it closed
// here would drop the locks SQLite holds on it.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrune::storage {

// The bytes of a database header.
inline constexpr std::size_t kDatabaseHeaderBytes = 100;

// Whether a file of `size` bytes whose first bytes are `first` (as many of
// its first kDatabaseHeaderBytes as it has) is a database as above.
bool is_database_header(std::span<const unsigned char> first, std::uint64_t size);

enum class FileHead {
  kMissing,   // nothing under the name
  kDatabase,  // an SQLite database, by its header and its size (above)
  kEmpty,     // a regular file of no bytes
  kOther,     // a regular file that is not one (a header cut short among them)
  kUnknown,   // something else than a regular file, or it could not be read
};

// The entry `name` of the folder `dir` (a held folder's descriptor; a link
// there is not followed) by its first bytes.
FileHead file_head_at(int dir, const std::string& name);

// An entry to look at: as file_head_at's.
struct FileHeadLook {
  int dir = AT_FDCWD;
  std::string name;
};

// Each of `files` by its first bytes, in their order, all read in one
// child; none is started where no file there has a byte to read.
std::vector<FileHead> file_heads_at(std::span<const FileHeadLook> files);

}  // namespace kestrune::storage
