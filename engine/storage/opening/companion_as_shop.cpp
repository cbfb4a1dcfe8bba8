// A companion's name given as a shop's (companion_as_shop.hpp).
#include "engine/storage/opening/companion_as_shop.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "engine/storage/opening/file_ownership.hpp"

namespace kestrune::storage {

namespace {

// The names SQLite gives a database file's companions, and what each is.
struct CompanionKind {
  std::string_view suffix;
  std::string_view what;  // as the text names it
  std::string_view short_name;
};
constexpr CompanionKind kCompanions[] = {
    {"-wal", "write-ahead log", "log"},
    {"-shm", "shared-memory index", "index"},
    {"-journal", "rollback journal", "journal"},
};

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::optional<std::string> companion_as_shop_text(int folder, const std::string& path, const std::string& shown) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string name = path.substr(slash + 1);
  for (const CompanionKind& kind : kCompanions) {
    if (!ends_with(name, kind.suffix) || name.size() == kind.suffix.size()) continue;
    const std::string file = name.substr(0, name.size() - kind.suffix.size());
    // Through the held folder: the name beside is the one SQLite would
    // pair the companion with, whatever a path to it leads to now.
    struct stat entry;
    if (::fstatat(folder, file.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    struct stat target = entry;
    if (S_ISLNK(entry.st_mode) && ::fstatat(folder, file.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode))
      return std::nullopt;
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) return std::nullopt;
    // Named as the caller named the companion where its path was given
    // as it is, else by the path the opening resolved.
    const std::string named = files_named_as(path, shown);
    const std::string beside = named.substr(0, named.size() - kind.suffix.size());
    const std::string suffix(kind.suffix);
    return "the database file " + shown + " is not opened: its name is the one SQLite gives the " +
           std::string(kind.what) + " (" + suffix + ") of the database file " + beside + " beside it (owned by " +
           user_text(target.st_uid) + ", " + group_text(target.st_gid) + ", mode " +
           file_mode_text(target.st_mode & 07777) + "), and SQLite takes whatever is under that name for that " +
           "file's " + std::string(kind.short_name) + ": open that shop by its own path (" + beside +
           "), or give this one a name that does not end in \"" + suffix + "\"";
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
