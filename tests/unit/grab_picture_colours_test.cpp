/*
 * Checks the way from a picture's pixels to its five region colours, which are averaged in linear
 * light and given back as sRGB codes. Painted pictures in several layouts go through a
 * PictureAnalyser, with its default regions or with ones set to hit awkward edges. The rest covers
 * how many pixels are read, the bytes that must stay unread, and descriptions that cannot be a
 * picture, for which the answer is black.
 */
#include "tests/support/picture_builder.h"
#include "tests/support/print_colours.h"
#include "tools/ambx-grab/linear_light.h"
#include "tools/ambx-grab/picture_analyser.h"

#include <gtest/gtest.h>

namespace ambx::grab {
namespace {

using protocol::Colours;
using protocol::Rgb;
using test::PictureBuilder;
namespace layouts = test::layouts;

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 255, 0};
constexpr Rgb blue{0, 0, 255};

Colours all(Rgb c) { return {c, c, c, c, c}; }

// Makes a new analyser for each call, so no bar remembered from one picture moves the regions of
// the next.
Colours analyse(const Picture &picture, AnalyserSettings settings = {})
{
    PictureAnalyser analyser(settings);
    return analyser.analyse(picture, 0);
}

TEST(LinearLightTest, EveryCodeComesBackFromItsLinearLight)
{
    const auto &linear = srgb_to_linear();
    // Neighbouring codes must stay apart even in the dark, where linear values lie closest, so the
    // way back is checked for all 256.
    for (int code = 0; code < 256; ++code) EXPECT_EQ(linear_to_srgb(linear[code]), code);
    EXPECT_EQ(linear[255], linear_white);
}

TEST(PictureColoursTest, OneColourPictureGivesItsColourInEveryLayout)
{
    struct Case {
        const char *name;
        PixelFormat format;
        Rgb colour;
        Rgb read; // what the layout keeps of it
    };
    // The fields are given as shift and bits. Between steps the nearest value counts: 130 * 31 /
    // 255 is close to 16, which reads as 132, and 4 comes to less than half a step and reads as 0.
    const Case cases[] = {
        {"rgb24", layouts::rgb24, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}},
        {"bgr24", layouts::bgr24, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56}},
        {"rgb0", layouts::rgb0, {0xFE, 0x01, 0x80}, {0xFE, 0x01, 0x80}},
        {"bgr0", layouts::bgr0, {0xFE, 0x01, 0x80}, {0xFE, 0x01, 0x80}},
        {"rgb565 white", layouts::rgb565le, {255, 255, 255}, {255, 255, 255}},
        {"rgb565 primaries", layouts::rgb565le, {255, 0, 255}, {255, 0, 255}},
        // 5 bits: 16/31 of full; 6 bits: 33/63.
        {"rgb565 steps", layouts::rgb565le, {132, 134, 0}, {132, 134, 0}},
        {"rgb565 between steps", layouts::rgb565le, {130, 130, 4}, {132, 130, 0}},
        // Read by their top 8 bits; the builder writes code * 1023 / 255.
        {"10-bit fields", {4, {20, 10}, {10, 10}, {0, 10}}, {0x40, 0x80, 0xC0}, {0x40, 0x80, 0xC0}},
    };
    for (const Case &c : cases) {
        const PictureBuilder built = PictureBuilder(64, 36, c.format).fill(c.colour);
        const Picture picture = built.picture();
        EXPECT_EQ(analyse(picture), all(c.read)) << c.name;
    }
}

TEST(PictureColoursTest, RegionsTakeTheirOwnPartOfThePicture)
{
    const int w = 320, h = 180;
    const PictureBuilder built = PictureBuilder(w, h)
                                     .paint(0, 0, w / 5, h, red)
                                     .paint(w / 5, 0, w * 4 / 5, h, green)
                                     .paint(w * 4 / 5, 0, w, h, blue);
    const Picture picture = built.picture();
    const Colours colours = analyse(picture);
    EXPECT_EQ(colours[1], red);
    EXPECT_EQ(colours[2], green);
    EXPECT_EQ(colours[3], blue);
    // The top-left quarter is 40 % red and 60 % green light: sRGB codes 170
    // and 203, where a mean of the codes would give 102 and 153.
    EXPECT_EQ(colours[0], (Rgb{170, 203, 0}));
    // The mirror image: 96 columns of green and 64 of blue in a half 160 wide.
    EXPECT_EQ(colours[4], (Rgb{0, 203, 170}));
}

TEST(PictureColoursTest, RegionsFollowTheSettings)
{
    AnalyserSettings settings;
    settings.regions = {{{0, 0, 1, 0.1},
                         {0, 0.9, 1, 1},
                         {0.5, 0.5, 0.501, 0.501},
                         {0, 0, 1, 1},
                         {0.9, 0.2, 1, 0.8}}};
    settings.detect_borders = false;
    const PictureBuilder built = PictureBuilder(1920, 1080)
                                     .paint(0, 0, 1920, 108, red)
                                     .paint(0, 972, 1920, 1080, blue)
                                     .paint(958, 538, 962, 542, green);
    const Picture picture = built.picture();
    const Colours colours = analyse(picture, settings);
    EXPECT_EQ(colours[0], red);
    EXPECT_EQ(colours[1], blue);
    EXPECT_EQ(colours[2], green) << "a region thinner than a step still has a pixel";
    EXPECT_EQ(colours[4], black);
}

// Another region's edge 5 pixels in, half a step of 10, splits a region into
// a cell of 5 pixels with one sample and one of 95 with ten. The thin cell is
// 5 % of the region's light, not the 1 in 11 of its samples: 5 % of red's
// linear light is sRGB 63, where 1 in 11 would read 85.
TEST(PictureColoursTest, ACellSplitMidStepCountsByItsShareOfTheRegion)
{
    struct Case {
        const char *name;
        int width, height;
        Region splitting;
    };
    const Case cases[] = {
        {"edge across", 100, 10, {0.05, 0, 1, 1}},
        {"edge down", 10, 100, {0, 0.05, 1, 1}},
    };
    for (const Case &c : cases) {
        AnalyserSettings settings;
        // 0.05 of 100 puts the extra edge at pixel 5. The other regions repeat the whole picture
        // and add no edges.
        settings.regions = {{{0, 0, 1, 1}, c.splitting, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}};
        settings.step = 10;
        settings.detect_borders = false;
        const bool across = c.width > c.height;
        const PictureBuilder built =
            PictureBuilder(c.width, c.height)
                .paint(0, 0, across ? 5 : c.width, across ? c.height : 5, red);
        const Picture picture = built.picture();
        const Colours colours = analyse(picture, settings);
        EXPECT_EQ(colours[0], (Rgb{63, 0, 0})) << c.name;
        // This region starts where the red ends, so one red sample would show.
        EXPECT_EQ(colours[1], black) << c.name;
    }
}

TEST(PictureColoursTest, ReadsAStridedFewOfTheLargePictures)
{
    struct Case {
        int width;
        int height;
        int step;
        int about; // pixels read, within 2 %
    };
    // Step 0 lets the analyser choose: 1920 / 240 is every 8th pixel and 3840 / 240 every 16th,
    // while a small picture is read whole.
    const Case cases[] = {
        {1920, 1080, 0, 240 * 135}, {3840, 2160, 0, 240 * 135},   {160, 90, 0, 160 * 90},
        {1920, 1080, 4, 480 * 270}, {1920, 1080, 1, 1920 * 1080},
    };
    for (const Case &c : cases) {
        AnalyserSettings settings;
        settings.step = c.step;
        PictureAnalyser analyser(settings);
        const PictureBuilder built = PictureBuilder(c.width, c.height).fill(blue);
        const Picture picture = built.picture();
        EXPECT_EQ(analyser.analyse(picture, 0), all(blue));
        // Two per cent leaves room for samples added at region edges, 648 on 32,400.
        EXPECT_NEAR(analyser.pixels_read(), c.about, c.about / 50)
            << c.width << 'x' << c.height << " step " << c.step;
    }
}

TEST(PictureColoursTest, LinePaddingIsNeverRead)
{
    for (const PixelFormat &format : {layouts::rgb24, layouts::rgb0, layouts::rgb565le}) {
        // With 13 bytes of 0xFF after each line, one padding byte taken for a pixel lifts the
        // black. The stride also stops being a multiple of the pixel size, such as 97 * 4 + 13 =
        // 401.
        const PictureBuilder built = PictureBuilder(97, 55, format, 13, 0xFF);
        const Picture picture = built.picture();
        EXPECT_EQ(analyse(picture), all(black));
    }
}

TEST(PictureColoursTest, PicturesNoSourceMakesAreBlack)
{
    const PictureBuilder white = PictureBuilder(8, 8).fill({255, 255, 255});
    struct Case {
        const char *name;
        void (*spoil)(Picture &);
    };
    const Case cases[] = {
        {"no pixels", [](Picture &p) { p.pixels = nullptr; }},
        {"no width", [](Picture &p) { p.width = 0; }},
        {"negative height", [](Picture &p) { p.height = -1; }},
        {"short lines", [](Picture &p) { p.stride = 23; }},
        {"one byte a pixel", [](Picture &p) { p.format.bytes_per_pixel = 1; }},
        {"five bytes a pixel", [](Picture &p) { p.format.bytes_per_pixel = 5; }},
        {"field past the pixel",
         [](Picture &p) {
             // Ends at bit 28 of a 24-bit pixel.
             p.format.blue = {20, 8};
         }},
        {"empty field", [](Picture &p) { p.format.green.bits = 0; }},
    };
    for (const Case &c : cases) {
        Picture picture = white.picture();
        // The picture as built must not be black, or the check after spoiling would prove nothing.
        ASSERT_NE(analyse(picture), all(black));
        c.spoil(picture);
        EXPECT_EQ(analyse(picture), all(black)) << c.name;
    }
}

} // namespace
} // namespace ambx::grab
