/*
 * Feeds texts to parse_region and checks both things it gives back: the returned error, which is
 * null on success, and the region passed by reference, which is written only when the text is
 * taken. One test walks a table of good and bad texts, the other pins the wording of three errors.
 */
#include "tools/ambx-grab/regions.h"

#include <gtest/gtest.h>

namespace ambx::grab {
namespace {

TEST(RegionsTest, RegionsAreFourFractionsInOrder)
{
    struct Case {
        const char *text;
        bool valid;
        Region region;
    };
    const Case cases[] = {
        {"0,0,1,1", true, {0, 0, 1, 1}}, {"0.2,0.25,0.8,1.0", true, {0.2, 0.25, 0.8, 1.0}},
        {".5,0,1,.5", false, {}},        {"0,0,1", false, {}},
        {"0,0,1,1,1", false, {}},        {"0,0,1,1,", false, {}},
        {",0,1,1", false, {}},           {"0;0;1;1", false, {}},
        {"0,0,1.5,1", false, {}},        {"-0.1,0,1,1", false, {}},
        {"+0.1,0,1,1", false, {}},       {"0, 0,1,1", false, {}},
        {"0,0,nan,1", false, {}},        {"0,0,inf,1", false, {}},
        {"0,0,1e0,1", false, {}},        {"0.5,0,0.5,1", false, {}},
        {"0,0.6,1,0.4", false, {}},      {"", false, {}},
    };
    // Differs from both regions the good rows expect, so a parser that wrote nothing on success,
    // or wrote a part before it failed, would be noticed.
    const Region untouched{0.1, 0.1, 0.9, 0.9};
    for (const Case &c : cases) {
        Region region = untouched;
        const char *error = parse_region(c.text, region);
        EXPECT_EQ(error == nullptr, c.valid) << '"' << c.text << '"';
        EXPECT_EQ(region, c.valid ? c.region : untouched) << '"' << c.text << '"';
    }
}

TEST(RegionsTest, ErrorsSayWhatIsWrong)
{
    Region region;
    EXPECT_STREQ(parse_region("0,0,1", region), "wants four fractions X0,Y0,X1,Y1");
    EXPECT_STREQ(parse_region("0,0,2,1", region), "wants fractions from 0 to 1, such as 0.25");
    EXPECT_STREQ(parse_region("0,0.5,1,0.5", region), "wants X0 below X1 and Y0 below Y1");
}

} // namespace
} // namespace ambx::grab
