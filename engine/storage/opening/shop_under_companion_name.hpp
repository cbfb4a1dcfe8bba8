// A shop kept under a companion's name of the file an opening is given:
// "books-journal", "books-wal" or "books-shm" beside "books", a database of
// its own (made by a build that opened such names, or renamed there).
//
// SQLite binds those names to "books" alone. Its opening of "books" takes
// "books-journal" for a hot journal, "books-wal" for the file's log and
// "books-shm" for its index; finding them invalid, it deletes the journal
// and overwrites the log and the index, every row of that shop with them.
// So an opening of "books" is refused, before SQLite opens anything, where
// a file under one of those names is an SQLite database (its header and
// its size, database_header.hpp): the shop is moved away first, with its
// own "-wal" and "-shm", and nothing of it is lost. The text then advises
// opening "books" again only where "books" is a shop; beside a file that
// is none (a list of books, an empty file, nothing), whose opening would
// fail or make a new, empty shop, the moved shop is the one to open, by
// its new name. A log, an index or a journal of "books" itself never
// starts so (theirs are headers of their own), so the companions of a live
// or a killed connection are never refused here.
#pragma once

#include <optional>
#include <string>

namespace kestrune::storage {

// The text of an opening of `path` beside which "<path>-wal", "<path>-shm"
// or "<path>-journal" (named as SQLite names them: after the file a link at
// `path` leads to, looked up through the held folder) is an SQLite database
// of its own: "the database file <shown> is not opened: <shown>-journal
// beside it is a shop (an SQLite database) under the name SQLite gives the
// rollback journal (-journal) of <shown>, ..., then open <shown> again"
// (", then open it by its new name, as <shown> is not an SQLite database"
// where it is no shop). None where none is. The
// companions are read in one child look (database_header.hpp), and none is
// started where no companion has a byte to read.
std::optional<std::string> shop_under_companion_name_text(const std::string& path, const std::string& shown);

}  // namespace kestrune::storage
