// The cached process id (see process_id.hpp).
#include "engine/core/process_id.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace kestrune {
namespace {

std::atomic<pid_t> g_process_id{0};

void renew_process_id() noexcept { g_process_id.store(::getpid(), std::memory_order_relaxed); }

// Set once the handler is in place; until then (and if it cannot be
// registered) every question is a getpid().
const bool g_renewed_in_children = [] {
  renew_process_id();
  return ::pthread_atfork(nullptr, nullptr, &renew_process_id) == 0;
}();

}  // namespace

pid_t current_process_id() noexcept {
  if (!g_renewed_in_children) return ::getpid();
  return g_process_id.load(std::memory_order_relaxed);
}

}  // namespace kestrune
