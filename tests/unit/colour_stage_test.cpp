// The colour stage: neutral settings change nothing, and each setting moves
// colours the way its name promises.
#include "frames/colour_stage.h"
#include "tests/support/print_colours.h"

#include <gtest/gtest.h>

namespace ambx::frames {
namespace {

TEST(ColourStage, NeutralSettingsChangeNoLevelOfAnyChannel)
{
    const ColourStage stage;
    // The counter is an int because a uint8_t would wrap at 255 and the loop would not end.
    for (int level = 0; level < 256; ++level) {
        const auto l = static_cast<uint8_t>(level);
        // Each channel is tried alone, then as grey, then in a mix whose channels differ, so a
        // leak from one channel into another would show.
        for (const protocol::Rgb colour :
             {protocol::Rgb{l, 0, 0}, protocol::Rgb{0, l, 0}, protocol::Rgb{0, 0, l},
              protocol::Rgb{l, l, l}, protocol::Rgb{l, static_cast<uint8_t>(255 - l), 17}})
            ASSERT_EQ(stage.apply(colour), colour) << colour;
    }
}

// One colour sent through a stage built from `calibration`, with the exact result expected.
struct StageCase {
    const char *name;
    Calibration calibration;
    protocol::Rgb in;
    protocol::Rgb out;
};

// Changes a default calibration, so a case names only the settings it is about and the others stay
// neutral.
Calibration with(void (*change)(Calibration &))
{
    Calibration calibration;
    change(calibration);
    return calibration;
}

// Results are rounded and held within 0 to 255: half of 255 is 127.5 and comes out as 128, and 200
// at brightness 2 stops at 255. Saturation 2 doubles the distance from a grey of about 121, so 100
// falls to 79 and 200 would reach 279, which is held at 255. The minimum level looks at the
// brightest channel: {10, 5, 0} is scaled by 20 / 10 to {20, 10, 0}, while {100, 0, 0} is left
// alone.
const StageCase stage_cases[] = {
    {"GammaDarkensMidTones",
     with([](Calibration &c) {
         // 255 * (128 / 255)^2.2 is about 56, while 0 and 255 are fixed points of the curve.
         c.gamma = {2.2, 2.2, 2.2};
     }),
     {128, 255, 0},
     {56, 255, 0}},
    {"GammaOfOneChannel",
     with([](Calibration &c) { c.gamma[green] = 2.2; }),
     {128, 128, 128},
     {128, 56, 128}},
    {"GainBalancesWhite",
     with([](Calibration &c) { c.gain[blue] = 0.5; }),
     {255, 255, 255},
     {255, 255, 128}},
    {"BrightnessScales",
     with([](Calibration &c) { c.brightness = 0.5; }),
     {200, 100, 0},
     {100, 50, 0}},
    {"BrightnessClipsAtFull",
     with([](Calibration &c) { c.brightness = 2; }),
     {200, 100, 0},
     {255, 200, 0}},
    {"GainAndBrightnessMultiply",
     with([](Calibration &c) {
         // Red gets both factors, 200 * 0.5 * 0.5 = 50; the other two channels get brightness only
         // and end at 100.
         c.brightness = 0.5;
         c.gain[red] = 0.5;
     }),
     {200, 200, 200},
     {50, 100, 100}},
    {"NoSaturationIsGreyOfTheSameLuma",
     with([](Calibration &c) { c.saturation = 0; }),
     {255, 0, 0},
     {53, 53, 53}},
    {"MoreSaturationMovesAwayFromGrey",
     with([](Calibration &c) { c.saturation = 2; }),
     {200, 100, 100},
     {255, 79, 79}},
    {"SaturationLeavesGreyAlone",
     with([](Calibration &c) { c.saturation = 3; }),
     {90, 90, 90},
     {90, 90, 90}},
    {"MinimumLightsBlackAsGrey",
     with([](Calibration &c) { c.minimum_level = 20; }),
     {0, 0, 0},
     {20, 20, 20}},
    {"MinimumKeepsTheHueOfADarkColour",
     with([](Calibration &c) { c.minimum_level = 20; }),
     {10, 5, 0},
     {20, 10, 0}},
    {"MinimumLeavesBrightColours",
     with([](Calibration &c) { c.minimum_level = 20; }),
     {100, 0, 0},
     {100, 0, 0}},
    {"MinimumAppliesAfterTheCurves",
     with([](Calibration &c) {
         // Brightness 0 turns white into black, and the minimum then lifts it to 30. With the
         // steps the other way round the result would be 0.
         c.minimum_level = 30;
         c.brightness = 0;
     }),
     {255, 255, 255},
     {30, 30, 30}},
};

class Stage : public testing::TestWithParam<StageCase> {};

TEST_P(Stage, MovesColoursAsItsSettingSays)
{
    const StageCase &c = GetParam();
    EXPECT_EQ(ColourStage(c.calibration).apply(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(Settings, Stage, testing::ValuesIn(stage_cases),
                         [](const auto &info) { return info.param.name; });

TEST(ColourStage, AppliesToEveryTriplet)
{
    Calibration calibration;
    calibration.brightness = 0.5;
    protocol::Colours in;
    // The same colour goes into each triplet, so one that the stage skipped would still read 200
    // instead of 100.
    in.fill(protocol::Rgb{200, 200, 200});
    protocol::Colours out;
    out.fill(protocol::Rgb{100, 100, 100});
    EXPECT_EQ(ColourStage(calibration).apply(in), out);
}

} // namespace
} // namespace ambx::frames
