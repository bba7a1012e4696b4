// A running effect as the chooser sees it: the effect's colours at the
// loop's times, a frame's worth apart, gone after its time or a release,
// and beaten by a sender that ranks better only for as long as that sender
// sends.
#include "tools/ambx-bridge/chooser.h"
#include "tools/ambx-bridge/effect_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ambx::bridge::EffectInput;
using ambx::bridge::EffectRun;
using ambx::bridge::Offer;

constexpr int64_t ms = 1'000'000;
constexpr int64_t start_ns = 1000 * ms;

EffectRun rainbow(int rank = 50, int64_t duration_ns = 0)
{
    EffectRun run;
    run.kind = ambx::effects::find_effect("rainbow");
    run.parameters = run.kind->defaults;
    run.rank = rank;
    run.duration_ns = duration_ns;
    return run;
}

TEST(EffectInputTest, OffersTheEffectsColoursAtTheLoopsTimes)
{
    EffectInput effect;
    effect.start(rainbow(), start_ns);
    for (const int64_t after_ns : {int64_t{0}, 12 * ms, 5000 * ms}) {
        SCOPED_TRACE(after_ns / ms);
        effect.advance(start_ns + after_ns);
        Offer offer;
        ASSERT_TRUE(effect.offer(0, offer));
        EXPECT_EQ(offer.colours, ambx::effects::effect_colours(*effect.run().kind,
                                                               effect.run().parameters, after_ns));
        EXPECT_EQ(offer.rank, 50);
        EXPECT_EQ(effect.next_change_ns(), start_ns + after_ns + ambx::protocol::reader_tick_ns);
    }
}

TEST(EffectInputTest, EndsAfterItsTimeOrARelease)
{
    EffectInput effect;
    Offer offer;
    EXPECT_FALSE(effect.offer(0, offer)) << "an effect before any start";
    EXPECT_EQ(effect.next_change_ns(), ambx::frames::never);

    effect.start(rainbow(50, 20 * ms), start_ns);
    effect.advance(start_ns + 10 * ms);
    EXPECT_EQ(effect.next_change_ns(), start_ns + 20 * ms) << "the end comes before the next frame";
    effect.advance(start_ns + 20 * ms);
    EXPECT_FALSE(effect.offer(0, offer));
    EXPECT_EQ(effect.next_change_ns(), ambx::frames::never);

    effect.start(rainbow(), start_ns);
    effect.release();
    EXPECT_FALSE(effect.offer(0, offer));
    EXPECT_EQ(effect.next_change_ns(), ambx::frames::never);
}

// A sender that ranks better shows while it sends; the effect comes back.
TEST(EffectInputTest, ABetterSenderWinsAndTheEffectComesBack)
{
    class Film final : public ambx::bridge::Input {
      public:
        bool playing = true;
        void advance(int64_t) override {}
        int64_t next_change_ns() const override { return ambx::frames::never; }
        int offer_slots() const override { return 1; }
        bool offer(int, Offer &offer) const override
        {
            offer = Offer{{}, 10, 0};
            return playing;
        }
        void describe(int, char *, size_t) const override {}
        const char *kind() const override { return "film"; }
    } film;
    EffectInput effect;
    effect.start(rainbow(), start_ns);
    const std::vector<ambx::bridge::Input *> inputs{&film, &effect};
    EXPECT_EQ(ambx::bridge::choose(inputs).input, &film);
    film.playing = false;
    EXPECT_EQ(ambx::bridge::choose(inputs).input, &effect);
}

} // namespace
