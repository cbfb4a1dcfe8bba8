// The runtime webhook deliveries run on: worker threads that run posted jobs
// and timed jobs (back-off waits hold no thread). Built with several
// workers, or one when more cannot be started; when not even one thread can
// be started the runtime is unavailable, keeps the reason, and refuses jobs.
//
// Releasing the runtime abandons the jobs still waiting and stops the
// workers; jobs running at that moment are asked to stop (stopping()).
//
// The workers exist only in the process that started them. In a forked
// child the runtime refuses jobs and reports itself stopping without
// taking its mutex (a worker of the parent may have held it at the fork);
// its owner must not release it there (joining workers that do not exist,
// destroying a condition variable that counts the parent's waiters), but
// leave it as it is (Webhooks does).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::events {

inline constexpr std::size_t kWebhookRuntimeWorkers = 8;

class WebhookRuntime {
 public:
  using Job = std::function<void()>;

  explicit WebhookRuntime(std::size_t workers = kWebhookRuntimeWorkers);
  ~WebhookRuntime();
  WebhookRuntime(const WebhookRuntime&) = delete;
  WebhookRuntime& operator=(const WebhookRuntime&) = delete;

  // False when not even one worker could be started (failure() tells why).
  bool available();
  std::optional<std::string> failure() const;

  // Runs the job on a worker as soon as one is free (after `delay_ms`).
  // False when the runtime is unavailable or stopping: the job is dropped.
  bool post(Job job, std::uint64_t delay_ms = 0);
  // True once the runtime is being released, and always in a process other
  // than the one that started it.
  bool stopping() const;
  // Whether this process started the runtime (its workers are here).
  bool started_here() const;

 private:
  struct Timed {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order;
    Job job;
    bool operator>(const Timed& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  void work();
  bool ensure_started_locked();
  bool start(std::size_t workers, std::string* error);
  void stop_and_join();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<>> jobs_;
  std::uint64_t next_order_ = 0;
  bool stop_ = false;
  std::size_t wanted_workers_;
  bool started_ = false;
  std::vector<std::thread> workers_;
  std::optional<std::string> failure_;
  const pid_t owner_pid_;
};

}  // namespace kestrune::events
