/*
 * Checks that a StopFlag counts the signals recorded in it and keeps the latest, first by direct
 * calls and then from a real signal handler.
 */
#include "signals/stop_flag.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ambx::signals::StopFlag;

struct StopCase {
    const char *name;
    std::vector<int> signals; // recorded in this order
    bool requested;
    int last_signal;
    int count;
};

TEST(StopFlagTest, CountsStopsAndKeepsTheLastSignal)
{
    const StopCase cases[] = {
        {"no stop yet", {}, false, 0, 0},
        {"Ctrl-C", {SIGINT}, true, SIGINT, 1},
        {"SIGTERM after Ctrl-C", {SIGINT, SIGTERM}, true, SIGTERM, 2},
        {"the terminal closed three times", {SIGHUP, SIGHUP, SIGHUP}, true, SIGHUP, 3},
    };
    for (const StopCase &c : cases) {
        StopFlag flag;
        for (const int signal : c.signals) flag.record(signal);
        EXPECT_EQ(flag.requested(), c.requested) << c.name;
        EXPECT_EQ(flag.signal(), c.last_signal) << c.name;
        EXPECT_EQ(flag.count(), c.count) << c.name;
    }
}

// Has to live outside the test, because a handler of this form receives only the signal number and
// can reach nothing local.
StopFlag handled;

void record_in_handler(int signal) { handled.record(signal); }

TEST(StopFlagTest, IsSetFromASignalHandler)
{
    struct sigaction action = {};
    struct sigaction before = {};
    action.sa_handler = record_in_handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    // raise returns only after the handler has run, so the flag can be checked without waiting.
    raise(SIGUSR1);
    // Puts the previous handling back, so that later tests in this process are not affected.
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(handled.requested());
    EXPECT_EQ(handled.signal(), SIGUSR1);
}

} // namespace
