#include "engine/sync/runtime.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/process_id.hpp"
#include "engine/storage/opening/folder_rule.hpp"
#include "engine/storage/opening/group_members.hpp"
#include "engine/storage/opening/guarded_open.hpp"
#include "engine/storage/opening/opening_reach.hpp"

namespace kestrune::sync {

namespace {

void warn_trust_downgrades(const CommitmentTrustPolicy& trust) {
  std::string chosen;
  auto add = [&](const char* what) {
    if (!chosen.empty()) chosen += ", ";
    chosen += what;
  };
  if (trust.signer_trust == CommitmentSignerTrust::AllowAnySigner) add("allow_any_signer");
  if (trust.signer_trust == CommitmentSignerTrust::TrustOnFirstUse) add("trust_on_first_use");
  if (!trust.require_manifest) add("require_manifest=false");
  if (chosen.empty()) return;
  std::string line = "WARN kestrune_sync: commitment trust weakened by configuration (" + chosen +
                     "); remote state is not authenticated against pinned signer keys\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Releases the engine lock for one exchange and takes it back on leaving,
// also when the exchange unwinds.
class Released {
 public:
  explicit Released(std::unique_lock<std::mutex>& lock) : lock_(lock) { lock_.unlock(); }
  ~Released() { lock_.lock(); }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
};

struct SyncFile {
  const char* what;
  std::optional<std::string> path;
};

std::vector<SyncFile> sync_files(const SyncConfig& config) {
  std::optional<std::string> state = config.state_path;
  if (!state && config.outbox_path) state = derive_state_path(*config.outbox_path);
  return {{"outbox", config.outbox_path},
          {"sync state", state},
          {"pulled-events buffer", state ? std::optional(derive_buffer_path(*state)) : std::nullopt}};
}

using HeldFolders = std::vector<std::shared_ptr<storage::GuardedShopPath>>;

// Walks and holds the folder of each sync file given by an absolute path
// whose folder is there and not held yet; the checks and every later step
// on the files then go through it, whatever the path leads to meanwhile.
// A path that leads to another folder than the one this process holds
// under it already is refused; one the walk cannot hold (a link the caller
// gave on the way, a folder yet to be made) is used by its name.
SyncStatus_ hold_sync_folders(const SyncConfig& config, HeldFolders& held, std::vector<std::string>& done) {
  for (const SyncFile& file : sync_files(config)) {
    if (!file.path || file.path->empty() || file.path->front() != '/') continue;
    if (std::find(done.begin(), done.end(), *file.path) != done.end()) continue;
    auto guarded = std::make_shared<storage::GuardedShopPath>(*file.path);
    if (guarded->held()) {
      held.push_back(std::move(guarded));
      done.push_back(*file.path);
    } else if (guarded->walk_error() == EXDEV) {
      return Err(SyncError::storage("the " + std::string(file.what) + " file " + *file.path +
                                    " is not opened: its folder's name was changed while it opened (it leads to "
                                    "another folder than the one this process holds under that name): release "
                                    "what this process opened there, then open it again"));
    }
  }
  return Unit{};
}

// The sync files are this user's alone (file_store.hpp), and so must be
// their folders: a user who may write one could remove or replace the
// outbox, and a recorded sale would never be sent (folder_rule.hpp).
SyncStatus_ refuse_shared_sync_folders(const SyncConfig& config) {
  storage::GroupMembers members;  // the databases read once for the three
  for (const SyncFile& file : sync_files(config)) {
    if (!file.path) continue;
    const std::string head = "the " + std::string(file.what) + " file " + *file.path + " is not opened: ";
    if (auto unreachable =
            storage::unreachable_folder(*file.path, storage::MissingFolders::kMadeByCaller, "the sync files"))
      return Err(SyncError::storage(head + unreachable->clause + ": " + unreachable->fix));
    const auto folders = storage::untrusted_folders(*file.path, {}, storage::MissingFolders::kMadeByCaller, &members);
    if (folders.empty()) continue;
    return Err(SyncError::storage(head + storage::untrusted_folders_clause(folders, *file.path) +
                                  ", and a user who may not write " + *file.path +
                                  " could remove or replace it there: " +
                                  storage::untrusted_folders_fix(folders, "the sync files", "this user",
                                                                 "this user and root")));
  }
  return Unit{};
}

}  // namespace

SyncResult<PushResult> ReleasingTransport::push(const std::vector<SyncEvent>& events) {
  Released released(lock_);
  return inner_.push(events);
}

SyncResult<PullPage> ReleasingTransport::pull_page(std::uint64_t since, std::uint64_t limit) {
  Released released(lock_);
  return inner_.pull_page(since, limit);
}

SyncResult<SequencerHead> ReleasingTransport::head() {
  Released released(lock_);
  return inner_.head();
}

SyncStatus_ ReleasingTransport::health() {
  Released released(lock_);
  return inner_.health();
}

SyncResult<std::shared_ptr<SyncRuntimeCore>> open_sync_runtime(const SyncRuntimeConfig& config) {
  KR_TRY(config.validate());
  HeldFolders held;
  std::vector<std::string> done;
  KR_TRY(hold_sync_folders(config.engine, held, done));
  KR_TRY(refuse_shared_sync_folders(config.engine));
  KR_ASSIGN(auto transport, HttpTransport::create(config));
  KR_ASSIGN(SyncEngine engine, SyncEngine::open(config.engine));
  // The folders the engine has just made, held from now on.
  KR_TRY(hold_sync_folders(config.engine, held, done));
  warn_trust_downgrades(config.engine.commitment_trust);
  std::shared_ptr<SyncRuntimeCore> core(new SyncRuntimeCore(std::move(engine), std::move(transport)),
                                        [](SyncRuntimeCore* core) {
                                          if (core->owner_pid == current_process_id()) delete core;
                                        });
  core->held_folders = std::move(held);
  return core;
}

std::string made_in_another_process_text(pid_t maker) {
  return "this SyncRuntime was made in another process (pid " + std::to_string(static_cast<long long>(maker)) +
         ") and its outbox and state files are that process's, held by it while that runtime lives: make a new "
         "SyncRuntime in this process on sync files of its own";
}

}  // namespace kestrune::sync
