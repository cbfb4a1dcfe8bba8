// What SQLite's own opening of a shop's files may do, whatever happens to
// their names meanwhile.
//
// SQLite names a shop's files by the full path it was given. Whoever may
// rename an entry on the way (a member of the shop's group in its folder or a team
// folder above it, the owner in the owner's home) could, between the checks
// and SQLite's calls, put a link or a folder of its own there: SQLite would
// open, make, write and at its last close remove files in another folder
// (another shop's "-wal" and "-shm", say). So the unix VFS's own `open`,
// `access`, `stat`, `lstat`, `unlink`, `readlink`, `mkdir` and
// `openDirectory` pass through here, and for the files of a registered shop
// (its main file and its "-wal", "-shm" and "-journal") they go through the
// descriptor of the folder its checks walked (GuardedShopPath), never
// through the path; the folders of the name SQLite is given are shown to
// its making of a full path as folders. No link in the last part of such a
// name is followed, and the opening of a pool's connection learns which
// file SQLite's own descriptor holds (its device and inode, from SQLite's
// own fstat of it), to hold it to the file the checks saw. The engine never
// opens the main file itself: closing any descriptor of it would drop the
// locks SQLite holds.
//
// A companion SQLite would create is made by the engine instead, with the
// main file's group and mode before it has its name: under a temporary name
// in the same folder, given them, then renamed into place (never over a
// file another opener made first, which is then the one opened). SQLite
// makes them with its own user's group and a mode the umask may narrow, so
// a member of the shop's group starting meanwhile would be refused, and one
// killed in between would lock every other member out. Killed at any
// point, an opener leaves at most a file under a temporary name
// (".kestrune-companion-<hex>"), never a companion that refuses anyone who
// may write the shop.
//
// SQLite is given a name of the held folder's own for the file
// (GuardedShopPath::sqlite_name), and only calls on such names are served
// so. Other users of SQLite in the process (Python's sqlite3 module, say)
// pass through unchanged, the shop's own path among them: a host's
// connection of it opens what the path leads to, which after a move of a
// folder on the way is not the held folder's file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/opening/file_identity.hpp"

namespace kestrune::storage {

// Puts the hooks in place in SQLite's unix VFS. Called once, as SQLite
// starts (connection.cpp), with `before_sqlite` true before SQLite's own
// fork handlers are set (the registry's mutex is then taken after SQLite's
// at a fork, in the order an opening nests them) and false once SQLite is
// initialised.
void install_guarded_open(bool before_sqlite);

struct HeldFolder;

// A shop file path (absolute, no link in it) whose folder is walked part by
// part (each opened from the one before without following a link, and
// looked at through its own descriptor) and held open for as long as one of
// these lives. From then on every step on the shop's files goes through
// that folder's descriptor, never through the path again: SQLite's own
// opens, existence checks, removals and folder syncs of the main file and
// its "-wal", "-shm" and "-journal" (by the name sqlite_name() gives, whose
// folders SQLite's making of a full path finds to be folders, no links),
// and the engine's checks, making, renaming
// and marking of them (held_name below). So nobody who may rename a
// folder on the way (a member of the shop's group, the owner in the
// owner's own home) can send any of them to another folder: whatever the
// path leads to meanwhile, the files are the held folder's. That binds an
// opening to the folder its checks saw, not a later opening to the log the
// live workers use: a user who may write the shop may still lead one to
// another name of the file, or rename the companions it made, and is
// trusted with the shop as with every byte of it.
//
// One folder per path in the process: a path registered again while an
// earlier registration of its folder lives must lead to the same folder
// (held() is false otherwise, and the opening is refused as a name
// changed while it opened).
class GuardedShopPath {
 public:
  explicit GuardedShopPath(std::string path);
  // The same with the folder already walked and held (callers_path.hpp):
  // registered as it is, with no second walk.
  GuardedShopPath(std::string path, std::shared_ptr<HeldFolder> walked);
  ~GuardedShopPath();
  GuardedShopPath(const GuardedShopPath&) = delete;
  GuardedShopPath& operator=(const GuardedShopPath&) = delete;

  // Whether the folder was walked and is held.
  bool held() const { return held_; }
  // Why it is not: a link or something else than a folder met where the
  // way needs a folder (ELOOP, ENOTDIR), another folder than the one held
  // already under the path (EXDEV), or what the walk met (ENOENT, EACCES).
  int walk_error() const { return walk_error_; }
  // The name SQLite is to open the file by while this lives (held() only):
  // a name of the held folder's own that SQLite's calls reach only through
  // its descriptor, for the file and each companion SQLite names after it.
  const std::string& sqlite_name() const { return sqlite_name_; }

 private:
  // Registers `walked` as the folder of this path, unless another folder is
  // held under it already (EXDEV).
  void hold(std::shared_ptr<HeldFolder> walked);

  std::string path_;
  std::string sqlite_name_;
  bool held_ = false;
  int walk_error_ = 0;
};

// A name in a held shop folder (any name whose folder is one: the shop's
// files and temporary names beside them), to be reached through
// the folder's descriptor: `dir()` and `name()` for the *at calls. Where the
// path's folder is held by no GuardedShopPath, `dir()` is AT_FDCWD and
// `name()` the path itself. The folder stays open while this lives.
class HeldName {
 public:
  HeldName() = default;
  int dir() const;
  const char* name() const { return name_.c_str(); }
  bool held() const { return folder_ != nullptr; }
  // Whether it is a registered shop's main file or one of its companions:
  // those are never looked up through a link (a link there was put in
  // their place after the checks); any other name in the folder (a link
  // the caller gave beside the file it leads to) is followed as before.
  bool shop_file() const { return shop_file_; }

 private:
  friend HeldName held_name(const std::string& path, bool while_there);
  std::shared_ptr<const HeldFolder> folder_;
  std::string name_;
  bool shop_file_ = false;
};
// `while_there`: a held folder that was removed (no name leads to it any
// more, and no file can be made in it) holds nothing, and the path is used
// by its name again (the sync runtime's files, whose folder may be removed
// and made anew while a runtime lives).
HeldName held_name(const std::string& path, bool while_there = false);

// What this process holds under the folder path `folder` for a live shop
// (fstat of its descriptor now); false where it holds none there.
bool held_folder_under(const std::string& folder, struct stat* st);

// The link a held folder's walk followed last before it entered the folder
// `folder` on its way (its path and owner); false where it followed none.
bool held_way_link(const std::string& folder, std::string* link, uid_t* owner);

struct PassedFolder;
// The folders the walk of the held folder `folder` passed and left
// (held_folder.hpp), of its latest registration; none where none is held.
std::vector<PassedFolder> held_passed_folders(const std::string& folder);

// Whether an open of SQLite's on this thread failed for want of a
// descriptor (EMFILE, ENFILE) since the last call; the note is cleared.
bool take_descriptors_ran_out();

// "/" as the walk of the held folder of the shop file `path` saw it: the
// root the path was resolved from, which a later chroot changes; false
// where no such folder is held.
bool held_way_root(const std::string& path, struct stat* st);

// A descriptor of the held folder `folder` (a copy the caller closes),
// opened for reading; -1 where no such folder is held, it is held by a
// path descriptor only (this user may not read it), or it was removed
// (above).
int held_folder_copy(const std::string& folder);

// lstat, stat, readlink and faccessat (AT_EACCESS) as a shop's checks see
// them: a name in a held folder through its descriptor (no link followed
// where it is a shop file, above); a held folder itself through its
// descriptor, and the folders on its way as its walk saw them (each of them
// entered by the walk); any other path by name.
int held_lstat(const std::string& path, struct stat* st);
int held_stat(const std::string& path, struct stat* st);
ssize_t held_readlink(const std::string& path, char* buffer, std::size_t size);
int held_access(const std::string& path, int mode);

// While one lives on a thread, every file SQLite opens on that thread is
// opened without following a link in its last part, and the file behind
// each descriptor SQLite asks about is noted. Scope it to one
// sqlite3_open_v2 of a main file, which asks only about that file's
// descriptor.
class OpenedFileCapture {
 public:
  OpenedFileCapture();
  ~OpenedFileCapture();
  OpenedFileCapture(const OpenedFileCapture&) = delete;
  OpenedFileCapture& operator=(const OpenedFileCapture&) = delete;

  // The one file SQLite's descriptors held; none when it asked about none,
  // or about more than one.
  std::optional<FileIdentity> file() const;
  // SQLite's descriptor of that file (-1 where file() is none), which it
  // keeps open for its connection.
  int descriptor() const;
  // Notes the file behind a descriptor SQLite asked about.
  void note(const FileIdentity& file, int descriptor);
  // Whether an open of a registered shop file, or SQLite's look at its
  // name before the open, met a link there (a name changed as it opened),
  // and notes that one did.
  bool link_met() const { return link_met_; }
  void note_link();

 private:
  std::optional<FileIdentity> file_;
  int descriptor_ = -1;
  bool several_ = false;
  bool link_met_ = false;
  OpenedFileCapture* outer_;
};

// Tests only: called at each step of the making of a companion (a test
// kills its process there). Null: nothing is called.
enum class CompanionStep {
  kTemporaryMade,  // under its temporary name, before its group and mode
  kModeGiven,      // its group and mode given, not yet under its name
  kInPlace,        // under its name, before SQLite opens it
};
using CompanionStepHook = void (*)(CompanionStep);
void set_companion_step(CompanionStepHook hook);
// The hook set now (a test puts back what it found).
CompanionStepHook companion_step();

}  // namespace kestrune::storage
