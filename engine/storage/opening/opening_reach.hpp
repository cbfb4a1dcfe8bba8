// Whether an opening can start at all: the way to its file leads there.
//
// SQLite refuses a file whose folder is missing, is not a folder or may
// not be entered, a new file in a folder this user may not write, and a
// "-wal" or "-shm" that is a link, with "unable to open database file" and
// nothing more (and the "-wal" and "-shm" it cannot make beside a file
// that exists with "attempt to write a readonly database"); the pool would try again until its wait for the first
// connection ended, 30 s later, a wait that is for another process's lock.
// So they are told before anything waits, naming the folder or the link
// and what is wrong, and before the folder rule (folder_rule.hpp): a user
// who may not enter a folder cannot see the file's owner, and the rule
// would blame the folder for a writer it cannot tell.
#pragma once

#include <optional>
#include <string>

#include "engine/storage/opening/folder_rule.hpp"

namespace kestrune::storage {

// What stops the way to `path` (absolute, or from the working folder),
// said for texts, and how to put it right.
struct UnreachableFolder {
  // "the folder /home/u/bikeshpo does not exist", "the link /srv/shop, made
  // by user ann (uid 1000), leads to /gone, which does not exist",
  // "/home/u/notes is not a folder", "user staff (uid 1002) may not enter
  // /home/u/private (owned by user u (uid 1001), group u (gid 1001), mode
  // 0700)", "user staff (uid 1002) may not make files in /srv (...)" (a new
  // file; "folders" where the caller makes the missing ones).
  std::string clause;
  // "check the path, or make the folder first (mkdir -p <folder>)", ...;
  // `kept` names what the files are ("the shop").
  std::string fix;
  // Nothing is at the path itself (the clause is of a new file's folder).
  bool nothing_there = false;
};

// None where every folder on the way exists, is one and may be entered,
// and the file exists or its folder (`missing`: the first folder to be
// made's) may be written by this user; also none where the system gives
// another reason (SQLite's own error then says it).
std::optional<UnreachableFolder> unreachable_folder(const std::string& path, MissingFolders missing,
                                                    const std::string& kept);

// The text of an opening of the shop at `path` that cannot start: "the
// database file <shown> is not opened: <clause>: <fix>" (after the folder
// rule's "there is no shop at <shown>, ...; " where nothing is at the
// path: no_shop_clause), "... is not
// opened: it is a folder: name a file in it (<path>/shop.db)", or, for links
// where the "-wal", "-shm" or "-journal" go, "the database file <shown> is
// not opened: <path>-wal beside it is a link to <target>, made by user ann
// (uid 1000), and SQLite opens no companion through a link: remove
// <path>-wal" (several: each named, with its maker), or, for a shop that
// exists without its "-wal" or "-shm" in a folder this user may not
// write, "... is not opened: user staff (uid 1002) may not make files in
// <folder> (...), where SQLite makes <path>-wal and <path>-shm beside it:
// keep the shop in a folder this user may write, or open the shop as a
// user who may write <folder>". None where it may.
std::optional<std::string> unreachable_shop_text(const std::string& path, const std::string& shown);

// "the database file <shown> is not opened: user staff (uid 1002) may not
// enter <folder> (...): open the shop as a user who may enter <folder>,
// ...": the way's look-up in `folder` (as `st` describes it) was refused.
std::string not_entered_text(const std::string& shown, const std::string& folder, const struct stat& st);

// "the database file <shown> is not opened: it is a folder: name a file in
// it (<path>/shop.db)": the path (absolute, as given) names a folder; the
// "." parts at its end ("sub/.") are left out of the path it shows.
std::string names_a_folder_text(const std::string& shown, const std::string& path);

}  // namespace kestrune::storage
