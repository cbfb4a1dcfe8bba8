#include "engine/sync/runtime.hpp"

#include <cstdio>
#include <string>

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

}  // namespace

SyncResult<std::shared_ptr<SyncRuntimeCore>> open_sync_runtime(const SyncRuntimeConfig& config) {
  KR_TRY(config.validate());
  KR_ASSIGN(auto transport, HttpTransport::create(config));
  KR_ASSIGN(SyncEngine engine, SyncEngine::open(config.engine));
  warn_trust_downgrades(config.engine.commitment_trust);
  return std::make_shared<SyncRuntimeCore>(std::move(engine), std::move(transport));
}

}  // namespace kestrune::sync
