// SyncRuntimeCore: one engine and its sequencer transport behind one lock,
// the object a Python SyncRuntime shares. The lock is this runtime's own; the
// caller decides what else to release while it waits for it.
#pragma once

#include <memory>
#include <mutex>

#include "engine/sync/config.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/http_transport.hpp"

namespace kestrune::sync {

struct SyncRuntimeCore {
  SyncEngine engine;
  std::unique_ptr<SequencerTransport> transport;
  std::mutex mutex;
  // Set when an operation ended abnormally while holding the lock: the engine
  // may be half-changed, so nobody may use it again.
  bool poisoned = false;

  SyncRuntimeCore(SyncEngine e, std::unique_ptr<SequencerTransport> t)
      : engine(std::move(e)), transport(std::move(t)) {}
};

// Validates the configuration, builds the HTTP transport (before any file is
// touched), opens the engine. A configuration that weakens the commitment
// trust (any signer, trust on first use, unsigned heads) is allowed, and
// said once on standard error.
SyncResult<std::shared_ptr<SyncRuntimeCore>> open_sync_runtime(const SyncRuntimeConfig& config);

}  // namespace kestrune::sync
