#include "engine/sync/runtime.hpp"

#include <cstdio>
#include <string>

#include "engine/core/process_id.hpp"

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
  KR_ASSIGN(auto transport, HttpTransport::create(config));
  KR_ASSIGN(SyncEngine engine, SyncEngine::open(config.engine));
  warn_trust_downgrades(config.engine.commitment_trust);
  return std::shared_ptr<SyncRuntimeCore>(new SyncRuntimeCore(std::move(engine), std::move(transport)),
                                          [](SyncRuntimeCore* core) {
                                            if (core->owner_pid == current_process_id()) delete core;
                                          });
}

std::string made_in_another_process_text(pid_t maker) {
  return "this SyncRuntime was made in another process (pid " + std::to_string(static_cast<long long>(maker)) +
         ") and its outbox and state files are that process's, held by it while that runtime lives: make a new "
         "SyncRuntime in this process on sync files of its own";
}

}  // namespace kestrune::sync
