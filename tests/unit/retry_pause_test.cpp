// The pauses between tries to reach a server: none before the first failure,
// doubling from a quarter second, and never past the longest however long the
// server stays away (no overflow after days of failures).
#include "frames/retry_pause.h"

#include <gtest/gtest.h>

#include <climits>

namespace ambx::frames {
namespace {

TEST(RetryPause, DoublesUpToTheLongest)
{
    struct Case {
        int failures;
        int64_t pause_ms;
    };
    const Case cases[] = {
        {-1, 0},   {0, 0},    {1, 250},     {2, 500},        {3, 1000},
        {4, 2000}, {5, 2000}, {1000, 2000}, {INT_MAX, 2000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(retry_pause_ns(c.failures), c.pause_ms * 1'000'000) << c.failures << " failures";
}

} // namespace
} // namespace ambx::frames
