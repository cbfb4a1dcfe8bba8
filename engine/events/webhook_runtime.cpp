// The webhook runtime's workers and timer queue.
#include "engine/events/webhook_runtime.hpp"

#include <system_error>

#include "engine/core/process_id.hpp"

namespace kestrune::events {

// Runs posted jobs on a fixed set of threads sharing one mutex, one condition variable and one
// queue ordered by due time. post() pushes a job and wakes a worker; work() sleeps until the
// earliest job is due and runs it with the mutex released. Setting stop_ ends each worker after
// the job in hand. available(), post() and stopping() compare process ids before touching the
// mutex.
WebhookRuntime::WebhookRuntime(std::size_t workers) : wanted_workers_(workers), owner_pid_(current_process_id()) {
  std::lock_guard lock(mutex_);
  ensure_started_locked();
}

bool WebhookRuntime::ensure_started_locked() {
  if (!started_) {
    started_ = true;
    std::string multi_error, single_error;
    if (!start(wanted_workers_, &multi_error) && !start(1, &single_error)) {
      failure_ = "Failed to create webhook runtime: " + multi_error + "; fallback failed: " + single_error;
    }
  }
  // A failed start is not repeated: started_ stays set and the empty worker list answers false
  // from then on.
  return !workers_.empty();
}

bool WebhookRuntime::started_here() const { return owner_pid_ == current_process_id(); }

bool WebhookRuntime::available() {
  if (!started_here()) return false;
  std::lock_guard lock(mutex_);
  return !stop_ && ensure_started_locked();
}

std::optional<std::string> WebhookRuntime::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

WebhookRuntime::~WebhookRuntime() { stop_and_join(); }

bool WebhookRuntime::start(std::size_t workers, std::string* error) {
  try {
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    return true;
  } catch (const std::system_error& e) {
    // Called with the mutex held: the workers already started wait on it and
    // see stop_ once it is released by the wait below.
    *error = e.what();
    stop_ = true;
    wake_.notify_all();
    std::vector<std::thread> started;
    // Leaves workers_ empty for the fallback. The mutex is let go because the threads need it to
    // see stop_ and leave, and retaken because the caller's guard will unlock it.
    started.swap(workers_);
    mutex_.unlock();
    for (std::thread& t : started) t.join();
    mutex_.lock();
    stop_ = false;
    return false;
  }
}

void WebhookRuntime::stop_and_join() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
  // Abandoned jobs are released here, after the workers are gone: their
  // destructors may give back dispatch permits.
  std::priority_queue<Timed, std::vector<Timed>, std::greater<>> dropped;
  {
    std::lock_guard lock(mutex_);
    std::swap(dropped, jobs_);
  }
}

bool WebhookRuntime::post(Job job, std::uint64_t delay_ms) {
  if (!started_here()) return false;
  {
    std::lock_guard lock(mutex_);
    if (stop_ || !ensure_started_locked()) return false;
    jobs_.push(Timed{std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), next_order_++,
                     std::move(job)});
  }
  wake_.notify_one();
  return true;
}

bool WebhookRuntime::stopping() const {
  if (!started_here()) return true;
  std::lock_guard lock(mutex_);
  return stop_;
}

void WebhookRuntime::work() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto due = jobs_.top().due;
    if (due > std::chrono::steady_clock::now()) {
      // A notify ends this wait early, and the loop then looks at the top again in case an earlier
      // job came.
      wake_.wait_until(lock, due);
      continue;
    }
    // top() is const, hence the cast. Only job is moved from, so due and order stay intact for the
    // comparisons in pop().
    Job job = std::move(const_cast<Timed&>(jobs_.top()).job);
    jobs_.pop();
    lock.unlock();
    job();
    // Destroys the captures before the mutex is retaken, so their destructors do not run under it.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace kestrune::events
