// Result<T, E>: taking the value or the error out of a temporary Result. The
// temporary dies at the end of the full expression, so whatever the caller
// keeps (a range-for's range, a const reference) must own its contents; a
// reference into the dead Result reads memory that is gone, which
// AddressSanitizer reports (stack-use-after-scope for the Result itself,
// heap-use-after-free for what its members owned).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"

namespace kestrune {
namespace {

using Names = std::vector<std::string>;

// Strings past the small-string buffer, so each one owns heap memory that a
// dangling reference would read after it was freed.
Names long_names() {
  return {"first name long enough to live on the heap",
          "second name long enough to live on the heap",
          "third name long enough to live on the heap"};
}

Result<Names, CommerceError> found() { return long_names(); }

Result<Names, CommerceError> failed() {
  return Err(CommerceError::order_not_found("a name long enough to live on the heap"));
}

TEST(ResultTemporary, RangeForOverTheValueOfATemporary) {
  Names seen;
  for (const std::string& name : found().value()) seen.push_back(name);
  EXPECT_EQ(seen, long_names());
}

TEST(ResultTemporary, ConstReferenceToTheValueOfATemporary) {
  const Names& names = found().value();
  EXPECT_EQ(names, long_names());
}

TEST(ResultTemporary, ConstReferenceToTheErrorOfATemporary) {
  const CommerceError& error = failed().error();
  EXPECT_EQ(error.message(), "Order not found: a name long enough to live on the heap");
}

TEST(ResultTemporary, MovingTheValueOutLeavesMoveOnlyContentsWhole) {
  Result<std::unique_ptr<std::string>, CommerceError> held =
      std::make_unique<std::string>("kept through the move");
  std::unique_ptr<std::string> taken = std::move(held).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, "kept through the move");
}

}  // namespace
}  // namespace kestrune
