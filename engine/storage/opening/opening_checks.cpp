// The opening's chain of checks as one table, and the run of it.
#include "engine/storage/opening/opening_checks.hpp"

#include <array>

#include "engine/storage/opening/companion_files.hpp"
#include "engine/storage/opening/companions_left_behind.hpp"
#include "engine/storage/opening/file_identity.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/opening/log_of_another_file.hpp"
#include "engine/storage/opening/opening_reach.hpp"
#include "engine/storage/opening/shop_under_companion_name.hpp"

namespace kestrune::storage {

namespace {

// A stage whose check needs only the paths: the row names the check itself.
template <std::optional<std::string> (*check)(const std::string& path, const std::string& shown)>
std::optional<std::string> on_paths(const OpeningCheckInput& in) {
  return check(in.path, in.shown);
}
// The folder rule is given the file SQLite opens and the opening's look-ups
// of who is of a group, and says which folder held the file.
std::optional<std::string> folder_rule(const OpeningCheckInput& in) {
  return shop_folder_text(in.path, in.shown, file_sqlite_opens(in.path), in.members, in.reached);
}
// Whether the file is held: left to a connection that asks it on SQLite's
// descriptor where there is no "-shm" beside it (a shop open nowhere, the
// common case). With a "-shm" there, its lock is asked too, which needs a
// child whoever asks: asked here then.
std::optional<std::string> log_of_another_file(const OpeningCheckInput& in) {
  if (in.on_open && !file_identity_at(file_sqlite_opens(in.path) + "-shm")) {
    in.on_open->left = true;
    return std::nullopt;
  }
  return log_of_another_file_text(in.path, in.shown);
}

// Why this order (the first refusal wins, so each stage may take for
// granted what the ones before it found sound):
// - unreachable way: a way that does not lead to the file, or a link where
//   a companion goes (opening_reach.hpp), is said before anything waits,
//   and nothing after it could be judged without a way to the file;
// - folder rule: a folder that users who may not write the shop may write
//   (folder_rule.hpp) comes next, as nothing beside the file can be
//   trusted then;
// - shop under a companion's name: a "-wal", "-shm" or "-journal" beside
//   the file that is an SQLite database of its own
//   (shop_under_companion_name.hpp), which SQLite's opening of the file
//   would delete or overwrite; before every stage that judges what is
//   under those names as the file's companions, as their texts would have
//   it removed (foreign companions, missing main file, companions left
//   marked) or kept beside the file as its log;
// - foreign companions: companions owned by a user who may not write the
//   file (file_ownership.hpp), next as no other way on helps while they
//   are there;
// - missing main file: companions with no main file beside them, whose
//   writes are lost if a new file is made there;
// - companions of another file, companions left marked: companions a
//   live connection of this process uses for another file, or that a
//   release left marked beside another file, in use or holding frames
//   (companion_files.hpp), whose own texts say more
//   than that this user cannot open them;
// - log of another file: companions that live connections of any process
//   use for another file than the one at the path (a "-shm" held beside a
//   file nobody holds, log_of_another_file.hpp), and the other way round,
//   a file that live connections have open by another name or one holds
//   alone in exclusive locking mode (its lock held with no "-shm" held
//   beside it), judged together as one child asks of both (a file open by
//   another name through a link beside a log of its own is left to link
//   beside wal, whose text says more); after the two above,
//   whose texts say more of this process's own and of a release's mark,
//   and before the files this user cannot open (where it cannot open them
//   the kernel cannot be asked, and it lets the opening on to that stage);
// - unopenable files: the file or a companion this user cannot open
//   (file_ownership.hpp), on which SQLite would wait and fail naming
//   nothing;
// - link beside wal: a link at the shop's name beside a "-wal" that is not
//   its target's, last as it only asks whether SQLite, given a sound way,
//   would pick up the wrong log.
constexpr std::array kOpeningChecks{
    OpeningCheck{"unreachable way", on_paths<unreachable_shop_text>},
    OpeningCheck{"folder rule", folder_rule},
    OpeningCheck{"shop under a companion's name", on_paths<shop_under_companion_name_text>},
    OpeningCheck{"foreign companions", on_paths<foreign_companions_text>},
    OpeningCheck{"missing main file", on_paths<missing_main_file_text>},
    OpeningCheck{"companions of another file", on_paths<companions_of_another_file_text>},
    OpeningCheck{"companions left marked", on_paths<marked_companions_text>},
    OpeningCheck{"log of another file", log_of_another_file},
    OpeningCheck{"unopenable files", on_paths<unopenable_files_text>},
    OpeningCheck{"link beside wal", on_paths<link_beside_wal_text>},
};

constexpr std::array<std::string_view, kOpeningChecks.size()> names_of(const decltype(kOpeningChecks)& checks) {
  std::array<std::string_view, kOpeningChecks.size()> names{};
  for (std::size_t i = 0; i < checks.size(); ++i) names[i] = checks[i].name;
  return names;
}
constexpr auto kOpeningCheckNames = names_of(kOpeningChecks);

}  // namespace

std::span<const OpeningCheck> opening_checks() { return kOpeningChecks; }

std::span<const std::string_view> opening_check_names() { return kOpeningCheckNames; }

std::optional<std::string> unsafe_opening_text(const std::string& path, const std::string& shown,
                                               GroupMembers* members, struct stat* reached,
                                               LocksAskedOnOpen* on_open) {
  const OpeningCheckInput input{path, shown, members, reached, on_open};
  for (const OpeningCheck& check : kOpeningChecks) {
    std::optional<std::string> refusal = check.run(input);
    if (!refusal) continue;
    // A stage after the question left for the connection: the question's
    // own refusal comes first, as in the chain's order.
    if (on_open && on_open->left) {
      on_open->left = false;
      if (std::optional<std::string> held = log_of_another_file_text(path, shown)) return held;
    }
    return refusal;
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
