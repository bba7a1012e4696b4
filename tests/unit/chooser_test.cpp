/*
 * Checks how one offer is chosen out of all the slots of several inputs. FixedInput serves
 * prepared offers and never changes with time, so the choice depends only on rank, then on how
 * recent the offer is.
 */
#include "tools/ambx-bridge/chooser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using ambx::bridge::choose;
using ambx::bridge::Input;
using ambx::bridge::Offer;

// An input with fixed offers; an empty slot offers nothing.
class FixedInput final : public Input {
  public:
    explicit FixedInput(std::vector<std::optional<Offer>> offers) : offers_(std::move(offers)) {}
    void advance(int64_t) override {}
    int64_t next_change_ns() const override { return ambx::frames::never; }
    int offer_slots() const override { return static_cast<int>(offers_.size()); }
    bool offer(int slot, Offer &offer) const override
    {
        // Returns before touching the caller's offer, so an empty slot leaves it as it was.
        if (!offers_[slot]) return false;
        offer = *offers_[slot];
        return true;
    }
    void describe(int, char *, size_t) const override {}
    const char *kind() const override { return "fixed"; }

  private:
    std::vector<std::optional<Offer>> offers_;
};

Offer offer(int rank, int64_t since) { return Offer{{}, rank, since}; }

TEST(ChooserTest, LowestRankWinsAndAmongEqualsTheLatest)
{
    // Rank 50 is the lowest and is offered twice, since 1 in `a` and since 2 in `b`, so slot 0 of
    // `b` wins. The offer since 9 is the latest but loses on its rank of 128.
    FixedInput a({offer(100, 5), std::nullopt, offer(50, 1)});
    FixedInput b({offer(50, 2), offer(128, 9)});
    const std::vector<Input *> inputs{&a, &b};
    const auto choice = choose(inputs);
    EXPECT_EQ(choice.input, &b);
    EXPECT_EQ(choice.slot, 0);
    EXPECT_EQ(choice.offer.rank, 50);
}

TEST(ChooserTest, NothingOfferedIsNoChoice)
{
    FixedInput empty({std::nullopt, std::nullopt});
    const std::vector<Input *> inputs{&empty};
    EXPECT_EQ(choose(inputs).input, nullptr);
    // No inputs at all must end like inputs with nothing to offer: with a null input.
    EXPECT_EQ(choose(std::vector<Input *>{}).input, nullptr);
}

} // namespace
