// SyncRuntimeCore: one engine and its sequencer transport, the object a
// Python SyncRuntime shares. Two locks: `mutex` guards the engine and is held
// only for the engine's own steps; `network_mutex` lets one sequencer
// exchange of the runtime run at a time. A network call takes both (network
// first), and releases `mutex` for each HTTP exchange through a
// ReleasingTransport, so a local call (record, status, the dead letters)
// never waits on the sequencer. The caller decides what else to release
// while it waits for either.
//
// The core belongs to the process that opened it: its outbox and state
// files, its locks and its HTTP connections are that process's. A forked
// child refuses every call on it (made_in_another_process_text) and, when
// its last handle goes there, leaves it unreleased (closing the transport
// would end the parent's connections; the parent may have held a lock at
// the fork).
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/process_id.hpp"
#include "engine/sync/config.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/http_transport.hpp"

namespace kestrune::storage {
class GuardedShopPath;
}  // namespace kestrune::storage

namespace kestrune::sync {

struct SyncRuntimeCore {
  // The folders of the sync files, walked part by part and held from the
  // checks on (storage/opening/guarded_open.hpp): every step on the files goes
  // through them. First, so that they close after the engine's last step.
  std::vector<std::shared_ptr<storage::GuardedShopPath>> held_folders;
  SyncEngine engine;
  std::unique_ptr<SequencerTransport> transport;
  std::mutex mutex;
  std::mutex network_mutex;
  // Set when an operation ended abnormally: the engine may be half-changed,
  // so nobody may use it again. Read and written under `mutex`.
  bool poisoned = false;
  // The process that opened the runtime.
  const pid_t owner_pid = current_process_id();

  SyncRuntimeCore(SyncEngine e, std::unique_ptr<SequencerTransport> t)
      : engine(std::move(e)), transport(std::move(t)) {}
};

// The runtime's transport as an engine road sees it while `engine_lock`
// (holding the core's `mutex`) is held: each exchange runs with the lock
// released and takes it back before the road goes on, also when the exchange
// throws. The engine roads take what they send before the exchange and read
// their state again after it (engine.hpp), so local calls may run meanwhile.
class ReleasingTransport final : public SequencerTransport {
 public:
  ReleasingTransport(SequencerTransport& inner, std::unique_lock<std::mutex>& engine_lock)
      : inner_(inner), lock_(engine_lock) {}

  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override;
  SyncResult<PullPage> pull_page(std::uint64_t since, std::uint64_t limit) override;
  SyncResult<SequencerHead> head() override;
  SyncStatus_ health() override;

 private:
  SequencerTransport& inner_;
  std::unique_lock<std::mutex>& lock_;
};

// The text of every call on a runtime in a process other than the one that
// opened it (`maker`).
std::string made_in_another_process_text(pid_t maker);

// Validates the configuration, builds the HTTP transport (before any file is
// touched), opens the engine. A configuration that weakens the commitment
// trust (any signer, trust on first use, unsigned heads) is allowed, and
// said once on standard error. The handle's last release destroys the core
// in the process that opened it only (above).
SyncResult<std::shared_ptr<SyncRuntimeCore>> open_sync_runtime(const SyncRuntimeConfig& config);

}  // namespace kestrune::sync
