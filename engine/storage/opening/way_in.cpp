// The stages of the opening's way in, as two tables, and the runs of them.
#include "engine/storage/opening/way_in.hpp"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "engine/storage/opening/callers_path.hpp"
#include "engine/storage/opening/companion_as_shop.hpp"
#include "engine/storage/opening/file_gone.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/log_of_another_file.hpp"
#include "engine/storage/opening/opening_checks.hpp"
#include "engine/storage/opening/opening_reach.hpp"

namespace kestrune::storage {

namespace {

std::atomic<OpeningStepHook> g_opening_step{nullptr};

void step(OpeningStep at) {
  if (const OpeningStepHook hook = g_opening_step.load(std::memory_order_acquire)) hook(at);
}

// One stage of a table below: its name and its check (its refusal text,
// or none).
template <typename Input>
struct Stage {
  std::string_view name;
  std::optional<std::string> (*run)(Input& input);
};

template <typename Input, std::size_t N>
constexpr std::array<std::string_view, N> names_of(const std::array<Stage<Input>, N>& stages) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = stages[i].name;
  return names;
}

// ---- the path as given -----------------------------------------------------

std::optional<std::string> empty_path(const std::string& path) {
  // SQLite gives every connection opened on "" a private temporary
  // database, so a pool over it would migrate one connection and leave
  // the others without tables.
  if (path.empty()) return std::string(kEmptyPathMessage);
  return std::nullopt;
}
std::optional<std::string> nul_in_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::string(kNulInPathMessage);
  return std::nullopt;
}
std::optional<std::string> trailing_slash(const std::string& path) {
  // A name that ends in "/" can only be a folder's: said at once, before
  // anything is walked or made.
  if (path.size() > 1 && path.back() == '/') return trailing_slash_text(path);
  return std::nullopt;
}

constexpr std::array<Stage<const std::string>, 3> kPathChecks{{
    {"empty path", empty_path},
    {"NUL in path", nul_in_path},
    {"trailing slash", trailing_slash},
}};
constexpr auto kPathCheckNames = names_of(kPathChecks);

// ---- the walk and the stages around the chain ------------------------------

// The folder of the absolute path `path`.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The longest path SQLite's unix VFS opens: its MAX_PATHNAME (512) less
// the room its pager keeps for "-journal" (8). The engine's connections
// reach the file by a shorter name of the held folder's own, but every host
// tool of SQLite's (the sqlite3 shell, Python's sqlite3, the docs' backup and
// restore) opens the shop by its path, links followed, and fails past it:
// a shop nothing else could read, copy or repair is refused at once.
constexpr std::size_t kSqlitePathLimit = 504;

std::string path_past_sqlite_limit_text(const std::string& shown, std::size_t length) {
  return "the database file " + shown + " is not opened: its path, every link on it followed, is " +
         std::to_string(length) + " bytes long, and SQLite opens a file by a path of at most " +
         std::to_string(kSqlitePathLimit) + " bytes, so no host tool of SQLite's (the sqlite3 shell, Python's " +
         "sqlite3, a backup) could open this shop: put it where its path is shorter (a folder nearer \"/\", " +
         "shorter names)";
}

// What the way's stages are given: the opening, the walk of its path and
// what the stages have found so far.
struct WayLook {
  const std::string& absolute;
  const std::string& shown;
  unsigned connections;
  GroupMembers* members;
  const CallersPathWalk& walk;
  WayIn& seen;
};

std::optional<std::string> foreign_link(WayLook& in) {
  if (in.walk.foreign) return foreign_link_text(in.shown, *in.walk.foreign);
  return std::nullopt;
}
std::optional<std::string> out_of_descriptors(WayLook& in) {
  if (in.walk.error == EMFILE || in.walk.error == ENFILE) return out_of_descriptors_text(in.shown, in.connections);
  return std::nullopt;
}
std::optional<std::string> too_many_links(WayLook& in) {
  if (in.walk.error == ELOOP) return too_many_links_text(in.shown);
  return std::nullopt;
}
std::optional<std::string> slash_after_a_link(WayLook& in) {
  // As the kernel resolves it, the name leads to a folder or nowhere. Where
  // it does lead to a folder, that folder's own text (name a file in it)
  // is the advice, as for a link without the "/".
  if (in.walk.slash_link && !in.walk.names_folder) return trailing_slash_text(in.shown, in.walk.slash_link);
  return std::nullopt;
}
std::optional<std::string> held_folder_moved(WayLook& in) {
  // A folder this process holds under the path's folder name for a live
  // shop, renamed away meanwhile: whatever the way shows now, the texts
  // after this would read the held folder under that name.
  struct stat held_st;
  if (!held_folder_under(folder_of(in.seen.path), &held_st)) return std::nullopt;
  const bool there = in.walk.folder && in.walk.folder->way.back().second.st_dev == held_st.st_dev &&
                     in.walk.folder->way.back().second.st_ino == held_st.st_ino;
  if (there || !(in.walk.folder || in.walk.error == ENOENT)) return std::nullopt;
  return held_folder_moved_text(in.shown, folder_of(in.seen.path), !in.walk.folder && in.walk.error == ENOENT);
}
std::optional<std::string> way_not_walked(WayLook& in) {
  if (in.walk.folder) return std::nullopt;
  // The way stopped where it cannot be walked (a folder missing, one this
  // user may not enter, a file where a folder goes): the checks of the
  // way as given say which, with the caller's names; one they find sound
  // changed as it was walked.
  if (std::optional<std::string> text = unsafe_opening_text(in.absolute, in.shown, in.members)) return text;
  // The checks read the folders a live shop of this process holds as its
  // walk saw them then: a folder its user may no longer enter is told by
  // this walk's own look-up, which the kernel refused.
  if (in.walk.error == EACCES && !in.walk.not_entered.empty())
    return not_entered_text(in.shown, in.walk.not_entered, in.walk.not_entered_st);
  return name_changed_while_opening_text(in.shown);
}
std::optional<std::string> names_a_folder(WayLook& in) {
  if (in.walk.names_folder) return names_a_folder_text(in.shown, in.absolute);
  return std::nullopt;
}
std::optional<std::string> path_past_sqlite_limit(WayLook& in) {
  if (in.seen.path.size() > kSqlitePathLimit) return path_past_sqlite_limit_text(in.shown, in.seen.path.size());
  return std::nullopt;
}
std::optional<std::string> folder_not_held(WayLook& in) {
  in.seen.guarded = std::make_shared<GuardedShopPath>(in.seen.path, in.walk.folder);
  if (!in.seen.guarded->held()) return held_folder_moved_text(in.shown, folder_of(in.seen.path), false);
  return std::nullopt;
}
std::optional<std::string> names_a_companion(WayLook& in) {
  // Looked up in the folder the walk holds, as every check after it.
  std::optional<std::string> text = companion_as_shop_text(in.walk.folder->fd, in.seen.path, in.shown);
  if (!text) return text;
  // What is beside the name tells nothing in a folder that users who may
  // not write the shop may write: any of them may have put it there. The
  // folder rule's text, as the chain would give it, comes first.
  if (std::optional<std::string> folder = shop_folder_text(in.seen.path, in.shown, in.members)) return folder;
  return text;
}
std::optional<std::string> chain_of_checks(WayLook& in) {
  // The checks read what the walk saw: the shop's folder through its
  // descriptor and the folders above as the walk met them.
  return unsafe_opening_text(in.seen.path, in.shown, in.members, nullptr, &in.seen.on_open);
}
std::optional<std::string> link_beside_own_wal(WayLook& in) {
  if (in.walk.last_part_link) return link_beside_own_wal_text(in.shown, *in.walk.last_part_link, in.seen.path);
  return std::nullopt;
}

// Why this order: what the walk itself stopped at (a link of another
// user's, no descriptor left, a loop of links, a "/" after a link) comes
// first, as nothing it saw can be judged then; a held folder renamed away
// next, as every text after it would read that folder under the path's
// name; then a way that stopped short (with the chain's texts for the way
// as given), a path naming a folder, a path SQLite's tools could not open,
// and the folder's hold. A companion's name given as the shop's, the chain
// and the link beside its own log judge the held folder: from the first of
// them on, a refusal is looked at once more (walk_the_way_in). The
// companion's name comes before the chain, whose texts would judge the
// companion as a shop of its own (its log, its owner) where the caller
// meant the file beside it; but where the folder rule refuses the folder,
// the companion's stage gives that rule's text, as the chain would first.
constexpr std::array<Stage<WayLook>, 12> kWayChecks{{
    {"foreign link", foreign_link},
    {"out of descriptors", out_of_descriptors},
    {"too many links", too_many_links},
    {"slash after a link", slash_after_a_link},
    {"held folder moved", held_folder_moved},
    {"way not walked", way_not_walked},
    {"names a folder", names_a_folder},
    {"path past SQLite's limit", path_past_sqlite_limit},
    {"folder not held", folder_not_held},
    {"names a companion", names_a_companion},
    {"chain of checks", chain_of_checks},
    {"link beside own wal", link_beside_own_wal},
}};
constexpr auto kWayCheckNames = names_of(kWayChecks);
// The first stage that judges the held folder.
constexpr std::size_t kFirstOnTheHeldFolder = 9;
static_assert(kWayChecks[kFirstOnTheHeldFolder].name == "names a companion");

}  // namespace

std::optional<std::string> unwalkable_path_text(const std::string& path) {
  for (const Stage<const std::string>& check : kPathChecks)
    if (std::optional<std::string> refusal = check.run(path)) return refusal;
  return std::nullopt;
}

std::span<const std::string_view> path_check_names() { return kPathCheckNames; }

std::span<const std::string_view> way_check_names() { return kWayCheckNames; }

WayIn walk_the_way_in(const std::string& absolute, const std::string& shown, unsigned connections,
                      GroupMembers* members) {
  WayIn seen;
  const CallersPathWalk walk = walk_callers_path(absolute);
  seen.path = walk.path;
  step(OpeningStep::kResolved);
  WayLook in{absolute, shown, connections, members, walk, seen};
  std::size_t at = 0;
  for (; at < kWayChecks.size() && !seen.refusal; ++at) {
    seen.refusal = kWayChecks[at].run(in);
    if (seen.refusal && at < kFirstOnTheHeldFolder) return seen;
  }
  // A stage after the chain refused: the question the chain left for the
  // first connection comes first, in the chain's order.
  if (seen.refusal && seen.on_open.left) {
    seen.on_open.left = false;
    if (std::optional<std::string> held = log_of_another_file_text(seen.path, shown)) seen.refusal = std::move(held);
  }
  step(OpeningStep::kChecked);
  // The checks look at the shop's own name in the held folder as it is
  // now: where that is no longer what the walk found (a link or another
  // file put there meanwhile), a refusal was read from what the name led
  // to for a moment. A look that can only refuse.
  if (seen.refusal) {
    struct stat now;
    const bool there = held_lstat(seen.path, &now) == 0;
    const bool moved = walk.last_seen ? !there || S_ISLNK(now.st_mode) || now.st_dev != walk.last_seen->st_dev ||
                                            now.st_ino != walk.last_seen->st_ino
                                      : there;
    if (moved) seen.refusal = name_changed_while_opening_text(shown);
  }
  return seen;
}

void set_opening_step(OpeningStepHook hook) { g_opening_step.store(hook, std::memory_order_release); }

OpeningStepHook opening_step() { return g_opening_step.load(std::memory_order_acquire); }

}  // namespace kestrune::storage
