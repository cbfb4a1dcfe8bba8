// Who is of a group: the passwd database read whole, the group's own
// member list, and the name service's sources that say whether that is all.
#include "engine/storage/group_members.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::storage {

namespace {

constexpr const char* kNameServiceConfig = "/etc/nsswitch.conf";
std::atomic<const char*> g_name_service_config{kNameServiceConfig};
constexpr const char* kPasswdFile = "/etc/passwd";
// sssd's module answers through this socket; with none there it serves no
// user (a desktop that joined no directory).
constexpr const char* kSssdSocket = "/var/lib/sss/pipes/nss";
// An entry fits in the first; a larger one is read again with twice the
// room, up to the second.
constexpr std::size_t kEntryBuffer = 4096;
constexpr std::size_t kEntryBufferMax = 1u << 20;

// Whether enumerating `source` shows every user it serves.
bool enumerated_whole(const std::string& source) {
  if (source == "files" || source == "altfiles" || source == "systemd") return true;
  if (source == "sss") return ::access(kSssdSocket, F_OK) != 0 && errno == ENOENT;
  return false;
}

// Whether the passwd and group databases are served only by sources that
// enumerate whole. No configuration: the defaults are not relied on.
bool databases_enumerated_whole() {
  std::ifstream config(g_name_service_config.load(std::memory_order_acquire));
  if (!config) return false;
  bool passwd = false;
  bool group = false;
  std::string line;
  while (std::getline(config, line)) {
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string database;
    std::istringstream(line.substr(0, colon)) >> database;
    if (database != "passwd" && database != "group") continue;
    (database == "passwd" ? passwd : group) = true;
    std::istringstream sources(line.substr(colon + 1));
    std::string word;
    bool in_action = false;  // "[NOTFOUND=return]", which may hold spaces
    while (sources >> word) {
      if (in_action || word.front() == '[') {
        in_action = word.back() != ']';
        continue;
      }
      if (!enumerated_whole(word)) return false;
    }
  }
  return passwd && group;
}

// Reads entries with `next` into `uids` (those whose primary group is
// `gid`) until the end; false where a read fails.
template <typename Next>
bool add_primary_members(gid_t gid, std::set<uid_t>& uids, Next next) {
  std::vector<char> buffer(kEntryBuffer);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int failed = next(entry, buffer, found);
    if (failed == ERANGE && buffer.size() < kEntryBufferMax) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed == ENOENT || (failed == 0 && found == nullptr)) return true;
    if (failed != 0) return false;
    if (found->pw_gid == gid) uids.insert(found->pw_uid);
  }
}

// The users whose primary group is `gid`. The local file is read on a
// stream of its own, so that another thread enumerating the database at
// the same time (which moves the one position the name service keeps)
// cannot make it skip a user; the name service's enumeration adds the
// users of its other sources.
bool primary_members(gid_t gid, std::set<uid_t>& uids) {
  std::FILE* file = std::fopen(kPasswdFile, "re");
  if (file == nullptr) return false;
  const bool read = add_primary_members(gid, uids, [file](struct passwd& entry, std::vector<char>& buffer,
                                                          struct passwd*& found) {
    return ::fgetpwent_r(file, &entry, buffer.data(), buffer.size(), &found);
  });
  std::fclose(file);
  if (!read) return false;
  static std::mutex enumeration;
  std::lock_guard<std::mutex> lock(enumeration);
  ::setpwent();
  const bool listed = add_primary_members(gid, uids, [](struct passwd& entry, std::vector<char>& buffer,
                                                        struct passwd*& found) {
    return ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
  });
  ::endpwent();
  return listed;
}

// The users the group's member list names; false where the group has no
// entry or a name has no user.
bool listed_members(gid_t gid, std::set<uid_t>& uids) {
  std::vector<char> buffer(kEntryBuffer);
  struct group entry;
  struct group* found = nullptr;
  for (;;) {
    const int failed = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (failed == ERANGE && buffer.size() < kEntryBufferMax) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed != 0 || found == nullptr) return false;
    break;
  }
  std::vector<char> user_buffer(kEntryBuffer);
  for (char** name = found->gr_mem; name != nullptr && *name != nullptr; ++name) {
    struct passwd user;
    struct passwd* user_found = nullptr;
    for (;;) {
      const int failed = ::getpwnam_r(*name, &user, user_buffer.data(), user_buffer.size(), &user_found);
      if (failed == ERANGE && user_buffer.size() < kEntryBufferMax) {
        user_buffer.resize(user_buffer.size() * 2);
        continue;
      }
      if (failed != 0 || user_found == nullptr) return false;
      break;
    }
    uids.insert(user_found->pw_uid);
  }
  return true;
}

}  // namespace

void set_name_service_config(const char* path) {
  g_name_service_config.store(path == nullptr ? kNameServiceConfig : path, std::memory_order_release);
}

std::optional<uid_t> sole_member_of_group(gid_t gid) {
  if (!databases_enumerated_whole()) return std::nullopt;
  std::set<uid_t> uids;
  if (!listed_members(gid, uids) || !primary_members(gid, uids) || uids.size() != 1) return std::nullopt;
  return *uids.begin();
}

}  // namespace kestrune::storage
