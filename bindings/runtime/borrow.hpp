// The borrow word of a Python object that owns a native value: 0 free, n > 0
// reads in progress, all bits one while a write holds it. Neither side waits:
// a read meeting a write fails with "Already mutably borrowed", a write
// meeting anything fails with "Already borrowed". Under the interpreter lock
// these never happen between threads; without it they keep readers from
// seeing a half-written value.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

namespace kestrune::py {

inline constexpr std::string_view kMutablyBorrowedMessage = "Already mutably borrowed";
inline constexpr std::string_view kAlreadyBorrowedMessage = "Already borrowed";

class BorrowWord {
 public:
  static constexpr std::uintptr_t kWriting = std::numeric_limits<std::uintptr_t>::max();

  bool try_read() {
    std::uintptr_t seen = word_.load(std::memory_order_relaxed);
    while (true) {
      if (seen == kWriting) return false;
      if (word_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
        return true;
      }
    }
  }
  void end_read() { word_.fetch_sub(1, std::memory_order_release); }

  bool try_write() {
    std::uintptr_t expected = 0;
    return word_.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel,
                                         std::memory_order_relaxed);
  }
  void end_write() { word_.store(0, std::memory_order_release); }

 private:
  std::atomic<std::uintptr_t> word_{0};
};

// A shared borrow held for one scope; check ok() before using the value.
class ReadBorrow {
 public:
  explicit ReadBorrow(BorrowWord& word) : word_(word), ok_(word.try_read()) {}
  ~ReadBorrow() {
    if (ok_) word_.end_read();
  }
  ReadBorrow(const ReadBorrow&) = delete;
  ReadBorrow& operator=(const ReadBorrow&) = delete;
  bool ok() const { return ok_; }

 private:
  BorrowWord& word_;
  bool ok_;
};

}  // namespace kestrune::py
