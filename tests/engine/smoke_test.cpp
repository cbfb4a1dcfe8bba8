/*
 * Chains two halvings through KR_ASSIGN to check that an odd value's error reaches the caller
 * unchanged.
 */
#include <gtest/gtest.h>

#include "engine/core/result.hpp"

namespace kestrune {
namespace {

Result<int, int> half(int x) {
  if (x % 2) return Err(x);
  return x / 2;
}

Result<int, int> quarter(int x) {
  KR_ASSIGN(int h, half(x));
  return half(h);
}

TEST(ResultTest, PropagatesTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  // 6 halves to 3, which the second step refuses.
  EXPECT_EQ(quarter(6).error(), 3);
  EXPECT_EQ(quarter(5).error(), 5);
}

}  // namespace
}  // namespace kestrune
