// The bridge's loop driven round by round on a clock of the test's own.
#include "tools/ambx-bridge/bridge.h"

#include "tests/support/temp_fifo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ambx::bridge::Bridge;
using ambx::bridge::Input;
using ambx::bridge::Offer;

constexpr int64_t ms = 1'000'000;

// Live from the start until `stops_ns`, as a sender that goes quiet and is
// then lost.
class SenderUntil final : public Input {
  public:
    explicit SenderUntil(int64_t stops_ns) : stops_ns_(stops_ns) {}
    void advance(int64_t now_ns) override { live_ = now_ns < stops_ns_; }
    int64_t next_change_ns() const override { return live_ ? stops_ns_ : ambx::frames::never; }
    int offer_slots() const override { return 1; }
    bool offer(int, Offer &offer) const override
    {
        offer.colours[2] = {255, 0, 0};
        return live_;
    }
    void describe(int, char *text, size_t size) const override
    {
        snprintf(text, size, "test sender");
    }
    const char *kind() const override { return "test"; }

  private:
    int64_t stops_ns_;
    bool live_ = true;
};

// Whether the round at each time turned the lights off for idle.
std::vector<bool> idle_blacks(Bridge &bridge, const std::vector<int64_t> &rounds_ns)
{
    std::vector<bool> blacks;
    for (int64_t now_ns : rounds_ns) {
        testing::internal::CaptureStderr();
        bridge.round(now_ns);
        const std::string said = testing::internal::GetCapturedStderr();
        blacks.push_back(said.find("idle: lights off") != std::string::npos);
    }
    return blacks;
}

// A sender that sends only on change is last seen long before it is lost;
// the idle time starts at the loss, not at the last round that saw it live.
TEST(BridgeLoopTest, IdleCountsFromTheMomentTheLastSenderStopped)
{
    ambx::test::TempFifo fifo;
    ambx::bridge::Poller poller;
    ambx::bridge::Output output(fifo.path().c_str(), {});
    ambx::bridge::StopSignals stop;
    SenderUntil sender(2500 * ms);
    const std::vector<Input *> inputs{&sender};
    Bridge bridge(inputs, output, poller, stop, {1000 * ms, true});

    const std::vector<int64_t> rounds{0, 1000 * ms, 2000 * ms, 2500 * ms, 3499 * ms, 3500 * ms};
    EXPECT_EQ(idle_blacks(bridge, rounds),
              (std::vector<bool>{false, false, false, false, false, true}));
}

} // namespace
