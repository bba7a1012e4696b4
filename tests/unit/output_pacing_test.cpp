// When a frame source writes: changed colours at once but never faster than
// the reader takes them, unchanged colours only as a keep-alive, and nothing
// after the source stopped.
#include "frames/output_pacing.h"

#include <gtest/gtest.h>

namespace ambx::frames {
namespace {

constexpr int64_t ms = 1'000'000;
const protocol::Colours dark{};
const protocol::Colours red{protocol::Rgb{255, 0, 0}, protocol::Rgb{255, 0, 0},
                            protocol::Rgb{255, 0, 0}, protocol::Rgb{255, 0, 0},
                            protocol::Rgb{255, 0, 0}};
const protocol::Colours blue{protocol::Rgb{0, 0, 255}, protocol::Rgb{0, 0, 255},
                             protocol::Rgb{0, 0, 255}, protocol::Rgb{0, 0, 255},
                             protocol::Rgb{0, 0, 255}};

// One step of a run: at `at_ms`, the source sets its colours (or goes quiet), then the
// loop writes whatever is due.
struct Step {
    int64_t at_ms;
    const protocol::Colours *latest; // nullptr: the source goes quiet
    bool written;
};

struct PacingCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const PacingCase &c, std::ostream *os) { *os << c.name; }

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, WritesOnlyWhatIsDue)
{
    OutputPacing pacing;
    for (const Step &step : GetParam().steps) {
        if (step.latest != nullptr)
            pacing.set_latest(*step.latest);
        else
            pacing.go_quiet();
        const int64_t now = step.at_ms * ms;
        EXPECT_EQ(pacing.due(now), step.written) << "at " << step.at_ms << " ms";
        if (pacing.due(now)) {
            EXPECT_EQ(pacing.mark_written(now), *step.latest);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutputPacing, Pacing,
    testing::Values(
        PacingCase{"FirstColoursGoOutAtOnceEvenBlack", {{1000, &dark, true}}},
        PacingCase{"UnchangedColoursWaitForTheKeepAlive",
                   {{0, &red, true}, {40, &red, false}, {999, &red, false}, {1000, &red, true}}},
        PacingCase{"ChangesCloserThanTheFaderTickWait",
                   {{0, &red, true}, {12, &blue, false}, {13, &blue, true}, {20, &red, false}}},
        PacingCase{"ChangeBackBeforeItWentOutIsNoChange",
                   {{0, &red, true}, {5, &blue, false}, {10, &red, false}, {20, &red, false}}},
        PacingCase{"QuietSourceGetsNoKeepAlive",
                   {{0, &red, true}, {500, nullptr, false}, {5000, nullptr, false}}},
        PacingCase{
            "SourceBackFromQuietWritesAgain",
            {{0, &red, true}, {500, nullptr, false}, {600, &red, false}, {1000, &red, true}}}),
    [](const testing::TestParamInfo<PacingCase> &info) { return info.param.name; });

TEST(OutputPacing, DueTimeIsWhatAnEventLoopWaitsFor)
{
    OutputPacing pacing;
    EXPECT_EQ(pacing.due_ns(), ambx::frames::never);
    pacing.set_latest(red);
    pacing.mark_written(100 * ms);
    EXPECT_EQ(pacing.due_ns(), 100 * ms + OutputPacing::keep_alive_ns);
    pacing.set_latest(blue);
    EXPECT_EQ(pacing.due_ns(), 100 * ms + OutputPacing::shortest_gap_ns);
}

} // namespace
} // namespace ambx::frames
