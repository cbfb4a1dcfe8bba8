// A companion's name given as a shop's: "shop.db-wal", "shop.db-shm" or
// "shop.db-journal" with shop.db beside it.
//
// SQLite names a database file's log, its index and its journal after the
// file, and binds each to it by that name alone. Opened as a shop of its
// own, the live log of a shop waits on that shop's locks until the wait
// for a connection ends (30 s) and then fails naming nothing; an empty
// journal is taken for a new shop and made one beside the other, and the
// next opening of that other shop reads the new shop's pages as its
// journal (or removes them). So a name that ends so, where a file stands
// beside it under the name before that ending, is refused at once, whether
// the companion exists yet or not; a name that ends so with no such file
// beside it is an ordinary name.
//
// The text judges by what the files are, not by their names alone. A
// shop made under such a name before it was refused (its own header a
// database's, database_header.hpp) is lost by any opening of the file beside, which takes it for
// its companion: its text asks to move it away first. Opening the file
// beside is advised only where that file is a shop and what is at the name
// is not. A link beside is no file's name for SQLite, which names the
// companions after the file a link leads to, but a file put in its place
// would take the name for its own companion: the text names the link and
// where it leads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::storage {

// The names SQLite gives a database file's companions, and what each is.
struct CompanionKind {
  std::string_view suffix;
  std::string_view what;  // as the texts name it
  std::string_view short_name;
};
inline constexpr CompanionKind kCompanionKinds[] = {
    {"-wal", "write-ahead log", "log"},
    {"-shm", "shared-memory index", "index"},
    {"-journal", "rollback journal", "journal"},
};

// The text of an opening of `path` (absolute, no link in it) whose name is
// that of a companion of a file beside it: "the database file <shown> is
// not opened: its name is the one SQLite gives the write-ahead log (-wal)
// of the database file <file> beside it (owned by ..., mode 0600), ...",
// or "... is not opened: it is a shop (an SQLite database) under the name
// SQLite gives ...".
// The file beside is looked up in `folder` (a descriptor of the folder of
// `path`, the one the opening holds), never by its path. None where the
// name does not end in "-wal", "-shm" or "-journal", or where no file
// (a regular file, or a link to anything but a folder) stands under the
// name before that ending.
std::optional<std::string> companion_as_shop_text(int folder, const std::string& path, const std::string& shown);

// The text of an opening through the link `shown` to `target` beside which
// `shown`-wal is a shop of its own: not the target's log, and lost by a
// file put in place of the link. That shop is the entry `wal_name` of the
// folder `dir` (held_name's). Its way out ends as then_open_after_the_move's,
// judging `target`.
std::string shop_beside_link_text(const std::string& shown, const std::string& target, int dir,
                                  const std::string& wal_name);

// The clauses every text of a shop under a companion's name says in the
// same words.
//
// What SQLite does to what it takes for a companion: a journal that is not
// one it deletes, a log or an index it overwrites.
inline constexpr std::string_view kMayBeLost = "may delete or overwrite it";
// "a shop (an SQLite database) under the name SQLite gives the <what>
// (<suffix>) of ", followed by the file it gives that name to.
std::string shop_under_name_given(std::string_view what, std::string_view suffix);
// "any opening of <file> (by this engine, sqlite3 or another program) would
// take it for that file's <short_name> and may delete or overwrite it".
std::string taken_and_lost(const std::string& file, std::string_view short_name);
// The way out for such a shop, the entry `name` of the folder `dir` that
// texts name `named`, taken before anything takes it for the other file's
// companion: "with every connection of it closed, move it, with its own
// -wal and -shm (<named>-wal, <named>-shm), to a name that does not end in
// "<suffix>"", naming only those of its own -wal and -shm that are there.
std::string move_it_away(int dir, const std::string& name, const std::string& named, std::string_view suffix);
// What such a way out ends with once the shop is moved: ", then open
// <shown> again" where the file whose companion's name it had (the entry
// `name` of the folder `dir`, named `file` in the text) is a shop; else,
// as that opening would find no shop (SQLite fails on a file that is not
// one after its wait, and makes a new, empty shop where nothing or an
// empty file is), the moved shop is the one to open: ", then open it by
// its new name, as <file> is not an SQLite database" ("as <file> is an
// empty file, not a shop", "as there is no file at <file>", "as this
// process could not read <file> to tell whether it is a shop").
std::string then_open_after_the_move(int dir, const std::string& name, const std::string& file,
                                     const std::string& shown);

}  // namespace kestrune::storage
