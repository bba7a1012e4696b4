/*
 * Checks how black bars are measured, held steady and cut away, on painted pictures. measure_bars
 * gives a depth per direction for one picture, SteadyBar turns a run of such sightings into the
 * bar in use, and PictureAnalyser lays its regions over the film that is left. Sightings go in by
 * order of time, because a bar settles or is forgotten by how long it was seen.
 */
#include "tests/support/picture_builder.h"
#include "tools/ambx-grab/black_bars.h"
#include "tools/ambx-grab/picture_analyser.h"
#include "tools/ambx-grab/steady_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ambx::grab {
namespace {

using protocol::Rgb;
using std::nullopt;
using test::PictureBuilder;

constexpr int w = 320, h = 180;
constexpr Rgb white{255, 255, 255};
constexpr Rgb film{40, 120, 200};
constexpr Rgb nearly_black{13, 13, 13};

TEST(BlackBarsTest, BarsAreMeasuredFromTheEdges)
{
    struct Case {
        const char *name;
        std::function<void(PictureBuilder &)> paint;
        // Zero is a finding, that the film reaches the edge; nullopt means the picture is no
        // evidence either way.
        std::optional<int> letterbox;
        std::optional<int> pillarbox;
    };
    // Opposite bars have to agree: 30 above and 31 below read as 30, but 50 and 0, or 70 and 30,
    // give nullopt. Bars of 70 lines are past a third of 180, which is 60, and count for nothing.
    const Case cases[] = {
        {"no bars", [](PictureBuilder &p) { p.fill(film); }, 0, 0},
        {"letterbox", [](PictureBuilder &p) { p.paint(0, 30, w, h - 30, film); }, 30, 0},
        {"pillarbox", [](PictureBuilder &p) { p.paint(40, 0, w - 40, h, film); }, 0, 40},
        {"both", [](PictureBuilder &p) { p.paint(40, 30, w - 40, h - 30, film); }, 30, 40},
        {"odd letterbox", [](PictureBuilder &p) { p.paint(0, 30, w, h - 31, film); }, 30, 0},
        {"noise in the bars",
         [](PictureBuilder &p) { p.fill(nearly_black).paint(0, 30, w, h - 30, film); }, 30, 0},
        {"subtitles in the bottom bar",
         [](PictureBuilder &p) {
             p.paint(0, 30, w, h - 30, film).paint(60, h - 20, w - 60, h - 8, white);
         },
         30, 0},
        {"subtitles touching the film",
         [](PictureBuilder &p) {
             // Now the text starts where the film ends, leaving 8 dark lines below against 30
             // above.
             p.paint(0, 30, w, h - 30, film).paint(60, h - 30, w - 60, h - 8, white);
         },
         nullopt, 0},
        {"dark sky over a bright ground", [](PictureBuilder &p) { p.paint(0, 50, w, h, film); },
         nullopt, 0},
        {"dark scene inside bars",
         [](PictureBuilder &p) { p.paint(0, 30, w, h - 30, film).paint(0, 30, w, 70, {}); },
         nullopt, 0},
        {"bars deeper than a third", [](PictureBuilder &p) { p.paint(0, 70, w, h - 70, film); },
         nullopt, nullopt},
        {"logo in a top corner",
         [](PictureBuilder &p) { p.paint(0, 30, w, h - 30, film).paint(10, 5, 60, 20, white); }, 30,
         0},
        {"black picture", [](PictureBuilder &) {}, nullopt, nullopt},
    };
    for (const Case &c : cases) {
        PictureBuilder builder(w, h);
        c.paint(builder);
        PixelChannels channels;
        ASSERT_TRUE(channels.use(test::layouts::rgb24));
        const BarEvidence seen = measure_bars(builder.picture(), channels);
        EXPECT_EQ(seen.letterbox, c.letterbox) << c.name;
        EXPECT_EQ(seen.pillarbox, c.pillarbox) << c.name;
    }
}

// Pictures at times in milliseconds, with what each showed of a bar.
struct Sighting {
    int64_t ms;
    std::optional<int> seen;
};

// Returns the last answer of a fresh SteadyBar, or -1 for an empty list. Times go in as
// nanoseconds, so 40 ms becomes 40,000,000.
int bar_after(const std::vector<Sighting> &sightings)
{
    SteadyBar bar(h);
    int in_use = -1;
    for (const Sighting &s : sightings) in_use = bar.update(s.seen, s.ms * 1'000'000);
    return in_use;
}

// The end is left out: from 1000 to 3040 by 40 the last sighting is at 3000, to 2940 it is at
// 2920.
std::vector<Sighting> every(int period_ms, int64_t from_ms, int64_t to_ms, std::optional<int> seen)
{
    std::vector<Sighting> sightings;
    for (int64_t ms = from_ms; ms < to_ms; ms += period_ms) sightings.push_back({ms, seen});
    return sightings;
}

std::vector<Sighting> then(std::vector<Sighting> a, const std::vector<Sighting> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SteadyBarTest, BarsChangeOnlyWhenTheyHaveSettled)
{
    struct Case {
        const char *name;
        std::vector<Sighting> sightings;
        int bar;
    };
    // A new bar wins after 2 s of time, not a number of pictures: at 40, 100 and 16 ms the runs
    // from 1000 end at 3000. Broken runs do not add up, so 0 seen twice for 1.5 s around 60
    // changes nothing. With nullopt the old bar still holds at 29960 and is gone at 31000.
    const Case cases[] = {
        {"the first bar is taken at once", {{0, 30}}, 30},
        {"nothing seen yet", {{0, nullopt}}, 0},
        {"a new bar seen for 1.9 s", then(every(40, 0, 1000, 30), every(40, 1000, 2940, 0)), 30},
        {"a new bar seen for 2 s", then(every(40, 0, 1000, 30), every(40, 1000, 3040, 0)), 0},
        {"the same at 10 pictures a second",
         then(every(100, 0, 1000, 30), every(100, 1000, 3100, 0)), 0},
        {"the same at 60 pictures a second", then(every(16, 0, 1000, 30), every(16, 1000, 3016, 0)),
         0},
        {"a short disagreement",
         then(then(every(40, 0, 1000, 30), every(40, 1000, 2000, 0)), every(40, 2000, 3500, 30)),
         30},
        {"two new bars that never settle",
         then(every(40, 0, 1000, 30),
              then(every(40, 1000, 2500, 0),
                   then(every(40, 2500, 4000, 60), every(40, 4000, 5500, 0)))),
         30},
        {"a bar within tolerance of the one in use",
         then(every(40, 0, 1000, 30), every(40, 1000, 9000, 32)), 30},
        {"nothing to go by for 29 s", then(every(40, 0, 1000, 30), every(40, 1000, 30000, nullopt)),
         30},
        {"nothing to go by for 30 s", then(every(40, 0, 1000, 30), every(40, 1000, 31040, nullopt)),
         0},
        {"a long time of bars that do not settle",
         then(every(40, 0, 1000, 30),
              [] {
                  std::vector<Sighting> s;
                  // Odd seconds show 0 and even ones 50, so neither lasts 2 s; after 30 s without
                  // a sighting of 30 the answer is 0.
                  for (int64_t ms = 1000; ms < 32000; ms += 40)
                      s.push_back({ms, (ms / 1000) % 2 ? 0 : 50});
                  return s;
              }()),
         0},
    };
    for (const Case &c : cases) EXPECT_EQ(bar_after(c.sightings), c.bar) << c.name;
}

TEST(BlackBarsTest, RegionsLieOverTheFilmBetweenItsBars)
{
    const Rgb left{255, 0, 0}, right{0, 0, 255};
    PictureBuilder letterboxed(w, h);
    letterboxed.paint(0, 30, w / 2, h - 30, left).paint(w / 2, 30, w, h - 30, right);
    PictureBuilder pillarboxed(w, h);
    pillarboxed.paint(40, 0, w / 2, h, left).paint(w / 2, 0, w - 40, h, right);
    for (const PictureBuilder *p : {&letterboxed, &pillarboxed}) {
        PictureAnalyser analyser({});
        // One picture is enough, as the first bar is taken at once. Any black left in a region
        // would spoil the pure colour.
        const protocol::Colours colours = analyser.analyse(p->picture(), 0);
        EXPECT_EQ(colours[0], left);
        EXPECT_EQ(colours[1], left);
        EXPECT_EQ(colours[3], right);
        EXPECT_EQ(colours[4], right);

        AnalyserSettings blind;
        blind.detect_borders = false;
        PictureAnalyser without(blind);
        // Region 1 now takes in black too, so the matches above do depend on cutting the bars.
        EXPECT_NE(without.analyse(p->picture(), 0)[1], left);
    }
}

TEST(BlackBarsTest, ANewPictureSizeForgetsTheBars)
{
    const PictureBuilder letterboxed = PictureBuilder(w, h).paint(0, 30, w, h - 30, film);
    const PictureBuilder smaller = PictureBuilder(w, 100).fill(film);
    PictureAnalyser analyser({});
    analyser.analyse(letterboxed.picture(), 0);
    EXPECT_EQ(analyser.area(), (PixelRect{0, 30, w, h - 30}));
    // At 40 ms, far short of the 2 s a changed bar needs, only the new size can explain a whole
    // area.
    analyser.analyse(smaller.picture(), 40'000'000);
    EXPECT_EQ(analyser.area(), (PixelRect{0, 0, w, 100}));
}

TEST(BlackBarsTest, TurnedOffLeavesThePictureWhole)
{
    AnalyserSettings settings;
    settings.detect_borders = false;
    PictureAnalyser analyser(settings);
    const PictureBuilder letterboxed = PictureBuilder(w, h).paint(0, 30, w, h - 30, film);
    analyser.analyse(letterboxed.picture(), 0);
    EXPECT_EQ(analyser.area(), (PixelRect{0, 0, w, h}));
}

} // namespace
} // namespace ambx::grab
