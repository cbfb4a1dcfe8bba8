// A companion's name given as a shop's: "shop.db-wal", "shop.db-shm" or
// "shop.db-journal" with shop.db beside it.
//
// SQLite names a database file's log, its index and its journal after the
// file, and binds each to it by that name alone. Opened as a shop of its
// own, the live log of a shop waits on that shop's locks until the wait
// for a connection ends (30 s) and then fails naming nothing; an empty
// journal is taken for a new shop and made one beside the other, and the
// next opening of that other shop reads the new shop's pages as its
// journal (or removes them). So a name that ends so, where the file its
// prefix names stands beside it, is refused at once, naming that file,
// whether the companion exists yet or not. A name that ends so with no
// such file beside it is an ordinary name.
#pragma once

#include <optional>
#include <string>

namespace kestrune::storage {

// The text of an opening of `path` (absolute, no link in it) whose name is
// that of a companion of a file beside it: "the database file <shown> is
// not opened: its name is the one SQLite gives the write-ahead log (-wal)
// of the database file <file> beside it (owned by ..., mode 0600), ...".
// The file beside is looked up in `folder` (a descriptor of the folder of
// `path`, the one the opening holds), never by its path. None where the
// name does not end in "-wal", "-shm" or "-journal", or where no file
// (a regular file, or a link to anything but a folder) stands under the
// name before that ending.
std::optional<std::string> companion_as_shop_text(int folder, const std::string& path, const std::string& shown);

}  // namespace kestrune::storage
