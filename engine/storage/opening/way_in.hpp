// The opening's way in: what refuses a caller's path before anything is
// walked, and the walk of it with the refusals around the chain of checks
// (opening_checks.hpp). Both are tables of named stages in the order they
// run, the first that refuses giving the opening's text; the docs list
// them beside the chain.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/storage/opening/opening_checks.hpp"

namespace kestrune::storage {

class GroupMembers;     // group_members.hpp
class GuardedShopPath;  // guarded_open.hpp

// The failure text for an empty path, which cannot back a shared pool.
inline constexpr std::string_view kEmptyPathMessage = "database path cannot be empty";
// The failure text for a path holding a NUL byte: SQLite would stop at the
// NUL and open another file.
inline constexpr std::string_view kNulInPathMessage = "embedded null byte";

// The text of the first stage that refuses the path as given (an empty
// one, one holding a NUL, one ending in "/"), none when it may be walked.
std::optional<std::string> unwalkable_path_text(const std::string& path);

// The stages of unwalkable_path_text, in the order it runs them.
std::span<const std::string_view> path_check_names();

// The walk of the caller's path and what its stages found: the path
// SQLite is given and the folder it is held to, or the refusal.
struct WayIn {
  std::string path;
  std::shared_ptr<GuardedShopPath> guarded;
  std::optional<std::string> refusal;
  // Whether the file is held, left by the chain to the first connection
  // (opening_checks.hpp), which asks it on SQLite's descriptor.
  LocksAskedOnOpen on_open;
};

// Walks `absolute` (the caller's path made absolute; `shown` as given) and
// runs the way's stages on what the walk saw, the chain among them, for an
// opening of `connections` connections; `members` as opening_checks.hpp.
WayIn walk_the_way_in(const std::string& absolute, const std::string& shown, unsigned connections,
                      GroupMembers* members);

// The stages of walk_the_way_in, in the order it runs them.
std::span<const std::string_view> way_check_names();

// Tests only: called as an opening of a file path has resolved it and
// walked its folder (kResolved) and once its checks have judged it
// (kChecked), before it asks whether the path still leads there; a test
// changes the names on the way there. Null: nothing is called.
enum class OpeningStep { kResolved, kChecked };
using OpeningStepHook = void (*)(OpeningStep);
void set_opening_step(OpeningStepHook hook);
// The hook set now (a test puts back what it found).
OpeningStepHook opening_step();

}  // namespace kestrune::storage
