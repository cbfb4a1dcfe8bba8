// The stages that look at the companions beside the shop's name.
#include "engine/storage/opening/companions_left_behind.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/opening/file_gone.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/lock_probe.hpp"

namespace kestrune::storage {

std::optional<std::string> missing_main_file_text(const std::string& path, const std::string& shown) {
  // The companions are looked at first: SQLite makes them after the main
  // file and the engine never removes that, so a companion seen before a
  // main file found missing means it went (an opener making a new database
  // meanwhile is not taken for one).
  std::vector<std::string> companions;
  std::vector<LockProbeFile> files;
  const std::string named = files_named_as(path, shown);
  for (const char* suffix : {"-wal", "-shm"}) {
    if (const std::optional<FileIdentity> file = file_identity_at(path + suffix)) {
      companions.push_back(named + suffix);
      files.push_back(LockProbeFile{path + suffix, *file});
    }
  }
  if (companions.empty() || file_identity_at(path) || errno != ENOENT) return std::nullopt;
  // The main file may have been moved (then it goes back) or removed (then
  // what the companions hold is lost: a backup put in its place, or a new
  // database, must not find them beside it).
  const bool one = companions.size() == 1;
  const std::string listed = one ? companions[0] : companions[0] + " and " + companions[1];
  // Removing them is said only where no process holds them: a process that
  // has the main file open (moved away, or its name swapped for a moment)
  // writes into them still, and holds a lock on the "-shm" (every live
  // connection does); a lock on a "-wal" tells another user of it. The
  // kernel is asked about the files themselves (lock_probe.hpp).
  const LockAnswer locks = locks_on_files(files);
  if (locks == LockAnswer::kHeld)
    return "the database file " + shown + " is missing but " + listed + (one ? " is" : " are") +
           " there and in use by a process that may still have the moved file open: put the main file back " +
           "beside " + (one ? "it" : "them") + ", or release the shop in every process that has it open and open " +
           shown + " again";
  // Where nobody can tell, nothing is said that would lose writes a live
  // process still makes.
  if (locks == LockAnswer::kUnknown)
    return "the database file " + shown + " is missing but " + listed + (one ? " is" : " are") +
           " there and may be in use (this process could not ask whether a process holds " + (one ? "it" : "them") +
           ") by a process that may still have the moved file open: put the main file back beside " +
           (one ? "it" : "them") + ", or release the shop in every process that may have it open and open " + shown +
           " again";
  std::string text = "the database file " + shown + " is missing but " + listed + (one ? " is" : " are") +
                     " there: put the main file back beside " + (one ? "it" : "them") +
                     ", or, if it is lost, remove " + listed;
  if (one && companions[0] == named + "-shm")
    text += " (a -shm alone holds no writes, but a process may still have the moved file open through it)";
  else
    text += std::string(" (losing the writes ") + (one ? "it holds)" : "they hold)");
  return text + " and then restore a backup to " + shown + " or let the next opening make a new, empty database";
}

std::optional<std::string> link_beside_wal_text(const std::string& path, const std::string& shown) {
  const std::optional<PathEntry> entry = path_entry_at(path);
  if (!entry || !entry->is_link) return std::nullopt;
  // An opening's resolved path has no link in it: a link at its name in the
  // folder the checks hold was put there as it opened.
  if (held_name(path).shop_file()) return name_changed_while_opening_text(shown);
  // Not an opening's held name: the path as a caller gave it. SQLite names
  // the "-wal" after the file the link leads to, as it names every
  // companion (file_sqlite_opens); a link that leads nowhere gets SQLite's
  // own error.
  const std::string target = file_sqlite_opens(path);
  if (!file_identity_at(target)) return std::nullopt;
  return link_beside_own_wal_text(shown, path, target);
}

std::optional<std::string> others_marked_companions_text(const std::string& path, const std::string& beside,
                                                         const std::vector<const char*>& suffixes,
                                                         const struct stat& main, LockAnswer held,
                                                         const std::string& shown) {
  const uid_t self = ::geteuid();
  std::vector<std::string> names;
  std::vector<uid_t> owners;
  bool holds_frames = false;
  for (const char* suffix : suffixes) {
    struct stat st;
    if (held_lstat(path + suffix, &st) != 0 || (st.st_mode & 07777) != 0) continue;
    if (st.st_uid == 0 || st.st_uid == self || st.st_uid == main.st_uid) continue;
    names.push_back(beside + suffix);
    owners.push_back(st.st_uid);
    if (std::strcmp(suffix, "-wal") == 0 && st.st_size > 0) holds_frames = true;
  }
  if (names.empty()) return std::nullopt;
  const bool one = names.size() == 1;
  const bool same_owner = one || owners[0] == owners[1];
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) listed += " and ";
    listed += names[i] + (same_owner ? "" : " (owned by " + user_text(owners[i]) + ")");
  }
  const std::string whose = same_owner ? user_text(owners[0]) : "their owners";
  const std::string them = one ? "it" : "them";
  const std::string text =
      "the database file " + shown + " is not opened: " + listed + (one ? " beside it has" : " beside it have") +
      " no permissions at all (mode 0000), the mark a release leaves beside a file that was replaced under a live " +
      "Commerce, but " + (one ? "it is" : "they are") +
      (same_owner ? " owned by " + user_text(owners[0]) + ", who is" : " owned by users who are") +
      " neither this process's user, root nor the owner of " + shown + " (" + user_text(main.st_uid) +
      "), so only " + whose + " or root may change or remove " + them + ", and opening " + shown + " beside " +
      them + " could lay a log that is not its own over it; ";
  const std::string in_use = ", so another connection may still use " + them + ": ";
  const std::string until_ended = " once every connection that uses " + them + " has ended (the last one writes " +
                                  "the log into its own file and removes " + them + ")";
  // A lock seen: the companions are in use, and waiting for their last
  // user is the step; whatever stays after that is their owner's.
  if (held == LockAnswer::kHeld)
    return text + "a process holds a lock on " + beside + "-shm" + in_use + "open " + shown + " again" +
           until_ended + "; " + (one ? "one that stays after that is" : "those that stay after that are") +
           " for " + whose + " or root to remove";
  std::string none_held;
  if (one && names[0] == beside + "-shm") none_held = "an index holds no writes";
  else none_held = one ? "it is empty, so it holds no writes" : "the log is empty, so they hold no writes";
  const std::string step =
      !holds_frames
          ? none_held + ": have " + whose + " or root remove " + them + " (rm " + names[0] +
                (one ? "" : " " + names[1]) + "), then open " + shown + " again"
          : "the log holds writes of the file it was written for that may be nowhere else: have " + whose +
                " or root give it its mode back (chmod --reference=" + shown + " " + beside + "-wal) if " + shown +
                " is that file, or else move " + them + " beside that file, then open " + shown +
                " again (removing the log loses those writes)";
  if (held == LockAnswer::kNone) return text + step;
  // Nobody is known to hold them (of no mode, the index cannot be asked):
  // the step their owner or root takes leads, and the wait for a
  // connection that may still use them is its condition.
  return text + step + "; this process cannot ask whether a process holds a lock on " + beside + "-shm" + in_use +
         "take that step only" + until_ended;
}

}  // namespace kestrune::storage
