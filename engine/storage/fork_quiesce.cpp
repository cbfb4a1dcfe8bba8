// Thread parks and the fork-in-progress flag (see fork_quiesce.hpp). The
// flag and each park are read and written sequentially consistent: a thread
// that leaves its park then looks at the flag, and the fork sets the flag
// then looks at the parks, so one of them always sees the other.
#include "engine/storage/fork_quiesce.hpp"

#include <thread>

namespace kestrune::storage {

namespace {
std::atomic<bool> g_fork_in_progress{false};
}  // namespace

const std::shared_ptr<ThreadPark>& this_thread_park() {
  thread_local const std::shared_ptr<ThreadPark> park = std::make_shared<ThreadPark>();
  return park;
}

bool fork_in_progress() { return g_fork_in_progress.load(); }

void set_fork_in_progress(bool in_progress) { g_fork_in_progress.store(in_progress); }

void wait_out_fork() {
  while (g_fork_in_progress.load()) std::this_thread::sleep_for(kForkPollInterval);
}

ParkedForFork::ParkedForFork() : park_(*this_thread_park()) { park_.depth.fetch_add(1); }

ParkedForFork::~ParkedForFork() {
  for (;;) {
    if (park_.depth.fetch_sub(1) != 1) return;  // an outer park still holds
    if (!g_fork_in_progress.load()) return;
    // The fork may have counted this thread parked: stay so until it ends.
    park_.depth.fetch_add(1);
    wait_out_fork();
  }
}

std::string forked_during_call_text(const std::string& path, pid_t parent) {
  return "the database file " + path + " cannot be used in this process: it was forked from process " +
         std::to_string(static_cast<long long>(parent)) +
         " in the middle of a call on the file, and SQLite's record of that call's locks came with the fork "
         "(a fork waits up to " + std::to_string(kForkQuiesceWait.count()) +
         " ms for the calls in flight); use the file from a process forked while no call runs on it, or "
         "from a spawned one";
}

}  // namespace kestrune::storage
