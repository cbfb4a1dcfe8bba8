// The price the method road pays for letting other threads run: one release
// and reacquisition of the interpreter lock per call, measured in an embedded
// interpreter with no other thread (the common case), beside the shared
// mutex's own lock/unlock pair that every call already paid.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kPairs = 2'000'000;

template <typename F>
double ns_per_pair(F&& pair) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) pair();
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count() / kPairs;
    if (ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main() {
  Py_Initialize();
  const double gil = ns_per_pair([] {
    PyThreadState* state = PyEval_SaveThread();
    PyEval_RestoreThread(state);
  });
  std::mutex mutex;
  const double lock = ns_per_pair([&] {
    mutex.lock();
    mutex.unlock();
  });
  std::printf("interpreter lock release + reacquire: %.1f ns per call\n", gil);
  std::printf("shared mutex lock + unlock:           %.1f ns per call\n", lock);
  Py_Finalize();
  return 0;
}
