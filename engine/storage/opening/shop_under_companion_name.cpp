// A shop kept under a companion's name of the file an opening is given
// (shop_under_companion_name.hpp).
#include "engine/storage/opening/shop_under_companion_name.hpp"

#include <array>
#include <iterator>

#include "engine/storage/opening/companion_as_shop.hpp"
#include "engine/storage/opening/database_header.hpp"
#include "engine/storage/opening/file_ownership.hpp"
#include "engine/storage/opening/guarded_open.hpp"

namespace kestrune::storage {

std::optional<std::string> shop_under_companion_name_text(const std::string& path, const std::string& shown) {
  const std::string opened = file_sqlite_opens(path);
  constexpr std::size_t kKinds = std::size(kCompanionKinds);
  // Each held name is kept for as long as its descriptor is used.
  std::array<HeldName, kKinds> held;
  std::array<FileHeadLook, kKinds> looks;
  for (std::size_t i = 0; i < kKinds; ++i) {
    held[i] = held_name(opened + std::string(kCompanionKinds[i].suffix));
    looks[i] = FileHeadLook{held[i].dir(), held[i].name()};
  }
  const std::vector<FileHead> heads = file_heads_at(looks);
  for (std::size_t i = 0; i < kKinds; ++i) {
    if (heads[i] != FileHead::kDatabase) continue;
    const CompanionKind& kind = kCompanionKinds[i];
    // Opening the file given is advised only where it is a shop: the move
    // leaves it as it is.
    const HeldName file = held_name(opened);
    // Named as SQLite names them: after the link's target when the path is one.
    const std::string named = (opened == path ? files_named_as(path, shown) : opened) + std::string(kind.suffix);
    return "the database file " + shown + " is not opened: " + named + " beside it is " +
           shop_under_name_given(kind.what, kind.suffix) + shown + ", and " + taken_and_lost(shown, kind.short_name) +
           ": " + move_it_away(looks[i].dir, looks[i].name, named, kind.suffix) +
           then_open_after_the_move(file.dir(), file.name(), shown, shown);
  }
  return std::nullopt;
}

}  // namespace kestrune::storage
