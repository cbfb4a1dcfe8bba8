// Who is of a group: the passwd and group databases read whole, the
// member lists of every entry with the group's id, /etc/gshadow's where it
// may be read, and the name service's sources that say whether that is all.
#include "engine/storage/opening/group_members.hpp"

#include <grp.h>
#include <gshadow.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::storage {

namespace {

constexpr const char* kNameServiceConfig = "/etc/nsswitch.conf";
std::atomic<const char*> g_name_service_config{kNameServiceConfig};
constexpr UserDatabaseFiles kSystemFiles{"/etc/passwd", "/etc/group", "/etc/gshadow"};
std::atomic<const UserDatabaseFiles*> g_fixture_files{nullptr};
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
// enumerate whole. No configuration: the defaults are not relied on. An
// "initgroups" line is held to the same: glibc gives a login its groups
// from the sources it names, so a directory there may put another user in
// a group the files show as one user's. None: glibc takes the group line's.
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
    if (database != "passwd" && database != "group" && database != "initgroups") continue;
    if (database == "passwd") passwd = true;
    if (database == "group") group = true;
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

// Reads entries with `next` until the end, handing each to `take`; false
// where a read fails.
template <typename Entry, typename Next, typename Take>
bool read_entries(Next next, Take take) {
  std::vector<char> buffer(kEntryBuffer);
  for (;;) {
    Entry entry;
    Entry* found = nullptr;
    const int failed = next(entry, buffer, found);
    if (failed == ERANGE && buffer.size() < kEntryBufferMax) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (failed == ENOENT || (failed == 0 && found == nullptr)) return true;
    if (failed != 0) return false;
    take(*found);
  }
}

std::vector<std::string> names_of(char** list) {
  std::vector<std::string> names;
  for (char** name = list; name != nullptr && *name != nullptr; ++name) names.emplace_back(*name);
  return names;
}

}  // namespace

struct GroupMembers::Databases {
  struct User {
    std::string name;
    uid_t uid;
    gid_t gid;
  };
  struct Group {
    std::string name;
    gid_t gid;
    std::vector<std::string> members;
  };
  // Every source read whole.
  bool whole = false;
  std::vector<User> users;
  std::vector<Group> groups;
  // /etc/gshadow's entries (their members and administrators, who may add
  // themselves), by name; none where this user may not read it.
  std::vector<Group> shadow;

  void take_user(const struct passwd& entry) { users.push_back({entry.pw_name, entry.pw_uid, entry.pw_gid}); }
  void take_group(const struct group& entry) {
    groups.push_back({entry.gr_name, entry.gr_gid, names_of(entry.gr_mem)});
  }

  // The local file is read on a stream of its own, so that another thread
  // enumerating the database at the same time (which moves the one
  // position the name service keeps) cannot make it skip an entry; the
  // name service's enumeration adds the entries of its other sources.
  bool read_users(const char* file_path, bool name_service) {
    std::FILE* file = std::fopen(file_path, "re");
    if (file == nullptr) return false;
    const bool read = read_entries<struct passwd>(
        [file](struct passwd& entry, std::vector<char>& buffer, struct passwd*& found) {
          return ::fgetpwent_r(file, &entry, buffer.data(), buffer.size(), &found);
        },
        [this](const struct passwd& entry) { take_user(entry); });
    std::fclose(file);
    if (!read || !name_service) return read;
    static std::mutex enumeration;
    std::lock_guard<std::mutex> lock(enumeration);
    ::setpwent();
    const bool listed = read_entries<struct passwd>(
        [](struct passwd& entry, std::vector<char>& buffer, struct passwd*& found) {
          return ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        },
        [this](const struct passwd& entry) { take_user(entry); });
    ::endpwent();
    return listed;
  }

  bool read_groups(const char* file_path, bool name_service) {
    std::FILE* file = std::fopen(file_path, "re");
    if (file == nullptr) return false;
    const bool read = read_entries<struct group>(
        [file](struct group& entry, std::vector<char>& buffer, struct group*& found) {
          return ::fgetgrent_r(file, &entry, buffer.data(), buffer.size(), &found);
        },
        [this](const struct group& entry) { take_group(entry); });
    std::fclose(file);
    if (!read || !name_service) return read;
    static std::mutex enumeration;
    std::lock_guard<std::mutex> lock(enumeration);
    ::setgrent();
    const bool listed = read_entries<struct group>(
        [](struct group& entry, std::vector<char>& buffer, struct group*& found) {
          return ::getgrent_r(&entry, buffer.data(), buffer.size(), &found);
        },
        [this](const struct group& entry) { take_group(entry); });
    ::endgrent();
    return listed;
  }

  // False only where the file was opened and then failed to read: one
  // missing, or that this user may not read, adds nobody.
  bool read_shadow(const char* file_path) {
    if (file_path == nullptr) return true;
    std::FILE* file = std::fopen(file_path, "re");
    if (file == nullptr) return errno == ENOENT || errno == EACCES || errno == EPERM;
    const bool read = read_entries<struct sgrp>(
        [file](struct sgrp& entry, std::vector<char>& buffer, struct sgrp*& found) {
          return ::fgetsgent_r(file, &entry, buffer.data(), buffer.size(), &found);
        },
        [this](const struct sgrp& entry) {
          std::vector<std::string> members = names_of(entry.sg_mem);
          for (std::string& admin : names_of(entry.sg_adm)) members.push_back(std::move(admin));
          shadow.push_back({entry.sg_namp, 0, std::move(members)});
        });
    std::fclose(file);
    return read;
  }

  void read() {
    if (!databases_enumerated_whole()) return;
    const UserDatabaseFiles* fixture = g_fixture_files.load(std::memory_order_acquire);
    const UserDatabaseFiles& files = fixture != nullptr ? *fixture : kSystemFiles;
    const bool name_service = fixture == nullptr;
    whole = read_users(files.passwd, name_service) && read_groups(files.group, name_service) &&
            read_shadow(files.gshadow);
  }

  // Adds the uids of every user named `name`; false where none is.
  bool add_named(const std::string& name, std::set<uid_t>& uids) const {
    bool any = false;
    for (const User& user : users) {
      if (user.name != name) continue;
      uids.insert(user.uid);
      any = true;
    }
    return any;
  }

  std::optional<uid_t> sole_member(gid_t gid) const {
    if (!whole) return std::nullopt;
    std::set<uid_t> uids;
    std::set<std::string> names;
    for (const Group& group : groups) {
      if (group.gid != gid) continue;
      names.insert(group.name);
      for (const std::string& member : group.members)
        if (!add_named(member, uids)) return std::nullopt;
    }
    if (names.empty()) return std::nullopt;
    for (const Group& group : shadow) {
      if (names.count(group.name) == 0) continue;
      for (const std::string& member : group.members)
        if (!add_named(member, uids)) return std::nullopt;
    }
    for (const User& user : users)
      if (user.gid == gid) uids.insert(user.uid);
    if (uids.size() != 1) return std::nullopt;
    return *uids.begin();
  }
};

GroupMembers::GroupMembers() = default;
GroupMembers::~GroupMembers() = default;

std::optional<uid_t> GroupMembers::sole_member(gid_t gid) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!read_) {
    read_ = std::make_unique<Databases>();
    read_->read();
  }
  return read_->sole_member(gid);
}

void set_name_service_config(const char* path) {
  g_name_service_config.store(path == nullptr ? kNameServiceConfig : path, std::memory_order_release);
}

void set_user_database_files(const UserDatabaseFiles* files) {
  g_fixture_files.store(files, std::memory_order_release);
}

const char* name_service_config() { return g_name_service_config.load(std::memory_order_acquire); }

const UserDatabaseFiles* user_database_files() { return g_fixture_files.load(std::memory_order_acquire); }

std::optional<uid_t> sole_member_of_group(gid_t gid) { return GroupMembers().sole_member(gid); }

}  // namespace kestrune::storage
