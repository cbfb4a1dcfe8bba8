// A companion's name given as a shop's (companion_as_shop.hpp).
#include "engine/storage/opening/companion_as_shop.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/storage/opening/database_header.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

namespace {

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string described(const struct stat& st) {
  return "owned by " + user_text(st.st_uid) + ", " + group_text(st.st_gid) + ", mode " +
         file_mode_text(st.st_mode & 07777);
}

// What the file beside is, where the bytes at the name do not settle the
// text: as its description opens.
std::string_view beside_kind(FileHead head) {
  switch (head) {
    case FileHead::kDatabase: return "an SQLite database";
    case FileHead::kEmpty: return "an empty file";
    case FileHead::kOther: return "not an SQLite database";
    default: return "which this process could not read";
  }
}

// Where the link `name` of the folder `dir` (the folder of `path`) leads,
// as SQLite follows it: its first step read through the held folder, any
// link after that as every text names a link's target.
std::string link_leads_to(int dir, const std::string& name, const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(dir, name.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
  const std::string to(target, static_cast<std::size_t>(length));
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  return file_sqlite_opens(to.front() == '/' ? to : folder + to);
}

}  // namespace

std::string shop_under_name_given(std::string_view what, std::string_view suffix) {
  return "a shop (an SQLite database) under the name SQLite gives the " + std::string(what) + " (" +
         std::string(suffix) + ") of ";
}

std::string taken_and_lost(const std::string& file, std::string_view short_name) {
  return "any opening of " + file + " (by this engine, sqlite3 or another program) would take it for that file's " +
         std::string(short_name) + " and " + std::string(kMayBeLost);
}

std::string move_it_away(int dir, const std::string& name, const std::string& named, std::string_view suffix) {
  struct stat st;
  const bool wal = ::fstatat(dir, (name + "-wal").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool shm = ::fstatat(dir, (name + "-shm").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  std::string own;
  if (wal && shm) own = ", with its own -wal and -shm (" + named + "-wal, " + named + "-shm),";
  else if (wal) own = ", with its own -wal (" + named + "-wal),";
  else if (shm) own = ", with its own -shm (" + named + "-shm),";
  return "with every connection of it closed, move it" + own + " to a name that does not end in \"" +
         std::string(suffix) + "\"";
}

std::string then_open_after_the_move(int dir, const std::string& name, const std::string& file,
                                     const std::string& shown) {
  switch (file_head_at(dir, name)) {
    case FileHead::kDatabase: return ", then open " + shown + " again";
    case FileHead::kMissing: return ", then open it by its new name, as there is no file at " + file;
    case FileHead::kEmpty: return ", then open it by its new name, as " + file + " is an empty file, not a shop";
    case FileHead::kOther: return ", then open it by its new name, as " + file + " is not an SQLite database";
    default:
      return ", then open it by its new name, as this process could not read " + file +
             " to tell whether it is a shop";
  }
}

std::string shop_beside_link_text(const std::string& shown, const std::string& target, int dir,
                                  const std::string& wal_name) {
  const std::string named = shown + "-wal";
  const HeldName leads_to = held_name(target);
  return "the database file " + shown + " is a link to " + target + " but " + named + " beside the link is " +
         shop_under_name_given("write-ahead log", "-wal") + "a file at " + shown + ", not " + target +
         "-wal: a file put in place of the link would take it for its log and " + std::string(kMayBeLost) +
         ", so " + move_it_away(dir, wal_name, named, "-wal") +
         then_open_after_the_move(leads_to.dir(), leads_to.name(), target, shown);
}

std::optional<std::string> companion_as_shop_text(int folder, const std::string& path, const std::string& shown) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string name = path.substr(slash + 1);
  for (const CompanionKind& kind : kCompanionKinds) {
    if (!ends_with(name, kind.suffix) || name.size() == kind.suffix.size()) continue;
    const std::string file = name.substr(0, name.size() - kind.suffix.size());
    // Through the held folder: the name beside is the one SQLite would
    // pair the companion with, whatever a path to it leads to now.
    struct stat entry;
    if (::fstatat(folder, file.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    struct stat target;
    const bool link = S_ISLNK(entry.st_mode);
    const bool leads_somewhere = link && ::fstatat(folder, file.c_str(), &target, 0) == 0;
    if (leads_somewhere && S_ISDIR(target.st_mode)) return std::nullopt;
    if (!S_ISREG(entry.st_mode) && !link) return std::nullopt;
    // Named as the caller named the companion where its path was given
    // as it is, else by the path the opening resolved.
    const std::string named = files_named_as(path, shown);
    const std::string beside = named.substr(0, named.size() - kind.suffix.size());
    const std::string suffix(kind.suffix);
    const std::string short_name(kind.short_name);
    const std::string head = "the database file " + shown + " is not opened: ";
    const std::string its_name = "SQLite gives the " + std::string(kind.what) + " (" + suffix + ") of ";
    // What is at the name decides first: a database there is a shop of its
    // own, which any opening of the file beside would take for that file's
    // companion (and may delete), so the one way out is to move it away.
    const FileHead at_name = file_head_at(folder, name);
    const bool shop_at_name = at_name == FileHead::kDatabase;
    if (link) {
      // SQLite names a file's companions after the file a link leads to,
      // so this name is nobody's companion while the link stands; a file
      // put in its place would take it for its own.
      const std::string to = link_leads_to(folder, file, path.substr(0, slash + 1) + file);
      const std::string premise = "a database file at " + beside + ", and " + beside +
                                  " beside it is a link, made by " + user_text(entry.st_uid) + ", to " + to +
                                  (leads_somewhere ? "" : ", which does not exist") +
                                  ": through the link SQLite takes " + to + suffix + " for the " + short_name +
                                  ", not this file, but a file put in place of the link would take ";
      if (shop_at_name)
        return head + "it is " + shop_under_name_given(kind.what, suffix) + premise + "it for its " + short_name +
               " and " + std::string(kMayBeLost) + ": " + move_it_away(folder, name, named, suffix) +
               " before a file is put in place of the link";
      return head + "its name is the one " + its_name + premise + "whatever is under this name for its " +
             short_name + ": give this one a name that does not end in \"" + suffix + "\"";
    }
    if (shop_at_name)
      return head + "it is " + shop_under_name_given(kind.what, suffix) + "the file " + beside + " beside it (" +
             described(entry) + "), and " + taken_and_lost(beside, short_name) + ": " +
             move_it_away(folder, name, named, suffix) + " before anything opens " + beside;
    const FileHead file_head = file_head_at(folder, file);
    // The file beside is opened by its own path only where it is a shop
    // and what is at the name is not (a log, an index, a journal, nothing).
    // Another name is offered only where nothing but an empty file is
    // there: a log or a journal renamed away would take from that shop the
    // writes it holds.
    if (file_head == FileHead::kDatabase && at_name != FileHead::kUnknown)
      return head + "its name is the one " + its_name + "the database file " + beside + " beside it (" +
             described(entry) + "), and SQLite takes whatever is under that name for that file's " + short_name +
             ": open that shop by its own path (" + beside + ")" +
             (at_name == FileHead::kOther ? ""
                                          : ", or give this one a name that does not end in \"" + suffix + "\"");
    return head + "its name is the one " + its_name + "the file " + beside + " beside it (" +
           std::string(beside_kind(file_head)) + ", " + described(entry) +
           "), and SQLite takes whatever is under that name for that file's " + short_name +
           (at_name == FileHead::kUnknown ? " (this process could not read " + named + " to tell what it is)" : "") +
           ": give this one a name that does not end in \"" + suffix + "\"";
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
