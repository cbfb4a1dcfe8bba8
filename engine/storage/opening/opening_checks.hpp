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
// there.
std::optional<std::string> unsafe_opening_text(const std::string& path, const std::string& shown,
                                               GroupMembers* members = nullptr, struct stat* reached = nullptr);

}  // namespace kestrune::storage
