// The opening's chain of checks: the stages an opening of a shop's file
// runs before SQLite is given the path, in the order they run, each with a
// short stable name. The first stage that refuses gives the opening's
// text; an opening that none refuses may go on. The chain is one table
// (opening_checks.cpp), which the engine runs and the docs list.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::storage {

class GroupMembers;  // group_members.hpp

// An opening whose connection asks whether the file is held itself, once
// SQLite has opened it and before anything is read (a pool's first
// connection does, on SQLite's own descriptor: in this process, where a
// check before the opening needs a child, log_of_another_file.hpp). Where
// no "-shm" is beside the file, the chain leaves that question to it and
// says so in `left`; where a stage after it refuses, the chain asks it
// after all, and its text comes first, as in the chain's order. A caller
// that runs more stages after the chain does the same for theirs.
struct LocksAskedOnOpen {
  bool left = false;
};

// What every stage is given: the path the checks work on (no link in it
// once the walk resolved it), the path the texts name, the group members
// read once for the whole opening (none: each stage that needs them reads
// them), and where to put the folder the folder rule's walk found holding
// the file (none: not wanted).
struct OpeningCheckInput {
  const std::string& path;
  const std::string& shown;
  GroupMembers* members = nullptr;
  struct stat* reached = nullptr;
  LocksAskedOnOpen* on_open = nullptr;  // none: every question is asked here
};

// One stage: its name and the check it runs (its refusal text, or none).
struct OpeningCheck {
  std::string_view name;
  std::optional<std::string> (*run)(const OpeningCheckInput& input);
};

// The stages in the order unsafe_opening_text runs them.
std::span<const OpeningCheck> opening_checks();

// The stages' names, in that order.
std::span<const std::string_view> opening_check_names();

// The text of the first stage that refuses, none when the opening may go
// on. `reached`, where given, is set to the folder the folder rule's walk
// found holding the file (folder_rule.hpp); left alone where no walk got
// there. `on_open`: as LocksAskedOnOpen above.
std::optional<std::string> unsafe_opening_text(const std::string& path, const std::string& shown,
                                               GroupMembers* members = nullptr, struct stat* reached = nullptr,
                                               LocksAskedOnOpen* on_open = nullptr);

}  // namespace kestrune::storage
