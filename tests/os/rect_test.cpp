/*
 * Checks that SetRect stores its four values in order, negative ones included, and returns 0 for a
 * null rectangle.
 */
#include <gtest/gtest.h>

#include "os_layer.h"

namespace {

TEST(SetRectTest, SetsTheFourFields) {
    RECT rect{9, 9, 9, 9};
    EXPECT_EQ(SetRect(&rect, 0, -5, 400, INT32_MIN), 1);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, -5);
    EXPECT_EQ(rect.right, 400);
    EXPECT_EQ(rect.bottom, INT32_MIN);
    EXPECT_EQ(SetRect(nullptr, 1, 2, 3, 4), 0);
}

} // namespace
