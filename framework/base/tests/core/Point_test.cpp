/*
 * Checks point arithmetic through one table whose results are computed while it is built, then
 * compared coordinate by coordinate.
 */
#include <base/core/Point.h>

#include <gtest/gtest.h>

// -3 * 1.5 = -4.5 must give -4; rounding down would give -5.
TEST(PointTest, ArithmeticTruncatesTowardZero) {
  struct Case {
    Point result;
    Point expected;
  } cases[] = {
      {scale_point({3, -3}, 1.5), {4, -4}},   {scale_point({7, 0}, 2.0), {14, 0}},
      {divide_point({10, 10}, 3.0), {3, 3}},  {divide_point({-9, 5}, 2.0), {-4, 2}},
      {max_point({1, 9}, {5, -2}), {5, 9}},   {min_point({1, 9}, {5, -2}), {1, -2}},
      {Point{2, 3} + Point{10, -1}, {12, 2}}, {Point{2, 3} - Point{10, -1}, {-8, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.x, c.expected.x);
    EXPECT_EQ(c.result.y, c.expected.y);
  }
}
