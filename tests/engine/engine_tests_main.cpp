// The engine tests' main: GoogleTest's own, with a listener that fails any
// test after which a process-wide hook is not what it was before it (see
// process_hooks/process_wide_hooks.hpp). The hook is then put back, so the
// tests after it run as they would alone and only the test that changed it
// fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/process_hooks/process_wide_hooks.hpp"

namespace kestrune::test_hooks {
namespace {

class HooksPutBackCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { found_ = read_process_wide_hooks(); }

  // End events reach the listeners last appended first: a failure added here
  // is the test's own, and GoogleTest's printer reports the test failed.
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::vector<std::string> changed = hooks_changed(found_, read_process_wide_hooks());
    if (changed.empty()) return;
    std::string text = "this test left a process-wide hook changed (put back here for the tests after it):";
    for (const std::string& line : changed) text += "\n  " + line;
    ADD_FAILURE() << text;
    put_back_hooks(found_);
  }

 private:
  std::vector<HookValue> found_;
};

}  // namespace
}  // namespace kestrune::test_hooks

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new kestrune::test_hooks::HooksPutBackCheck);
  return RUN_ALL_TESTS();
}
