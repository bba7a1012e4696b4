/*
 * Steadies the bar readings of single pictures: one near the bar in use confirms it, a different
 * one must first last as candidate_, and an unconfirmed bar falls back to 0.
 */
#include "tools/ambx-grab/steady_bar.h"

#include "tools/ambx-grab/black_bars.h"

#include <cstdlib>

namespace ambx::grab {

SteadyBar::SteadyBar(int length) : tolerance_(bar_tolerance(length)) {}

bool SteadyBar::near(int a, int b) const { return std::abs(a - b) <= tolerance_; }

int SteadyBar::update(std::optional<int> seen, int64_t now_ns)
{
    if (seen && (!known_ || near(*seen, bar_))) {
        // Later readings that are merely near leave bar_ as it is, so small wobbles do not move
        // it.
        if (!known_) bar_ = *seen;
        known_ = true;
        confirmed_ns_ = now_ns;
        candidate_.reset();
    } else if (seen && candidate_ && near(*seen, *candidate_)) {
        if (now_ns - candidate_since_ns_ >= settle_ns) {
            bar_ = *seen;
            confirmed_ns_ = now_ns;
            candidate_.reset();
        }
    } else if (seen) {
        candidate_ = seen;
        candidate_since_ns_ = now_ns;
    }
    if (known_ && bar_ != 0 && now_ns - confirmed_ns_ >= forget_ns) {
        bar_ = 0;
        confirmed_ns_ = now_ns;
    }
    return bar_;
}

} // namespace ambx::grab
